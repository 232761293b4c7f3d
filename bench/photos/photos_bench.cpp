// The private copy of a picked photo, as the send does it on its worker: a
// 12-megapixel JPEG (4000 x 3000, camera EXIF with a location) read, turned
// upright, scaled to 1920 on the longer side and written as JPEG with only
// the kept kinds of its EXIF. Within 300 ms a copy ("ms_per_copy").

#include "state/media/media_preparation.h"
#include "support/test_photo.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <benchmark/benchmark.h>
#include <random>

using namespace velmina;

namespace {

QString twelveMegapixelPhoto(const QTemporaryDir &dir)
{
    // Smooth colour with some grain, as a real photo compresses.
    QImage image(4000, 3000, QImage::Format_RGB32);
    std::mt19937 random(3);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random() % 24);
            line[x] = qRgb((x / 16 + grain) % 256, (y / 12 + grain) % 256, ((x + y) / 28 + grain) % 256);
        }
    }
    const QString path = dir.filePath(QStringLiteral("camera.jpg"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("no fixture photo");
    file.write(testing::makeTestPhoto({.image = image, .orientation = 1}));
    return path;
}

void BM_PrivateCopyOf12MegapixelJpeg(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString source = twelveMegapixelPhoto(dir);
    const QList<PhotoData> removal =
        state.range(0) ? QList<PhotoData>{PhotoData::location} : QList<PhotoData>{PhotoData::location, PhotoData::device,
                                                                                  PhotoData::date, PhotoData::other};
    int copy = 0;
    double totalMs = 0;
    for (auto _ : state) {
        const QString base = dir.filePath(QStringLiteral("copy_%1").arg(++copy));
        QElapsedTimer timer;
        timer.start();
        const QString extension =
            MediaPreparationService::writePrivatePhotoCopy(source, base, QStringLiteral("camera.jpg"), 1920, 84, removal);
        totalMs += double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        QFile::remove(base + QLatin1Char('.') + extension);
        state.ResumeTiming();
    }
    state.counters["ms_per_copy"] = totalMs / double(copy);
}

} // namespace

BENCHMARK(BM_PrivateCopyOf12MegapixelJpeg)->Arg(0)->Arg(1)->ArgName("keeps_tags")->Unit(benchmark::kMillisecond)->Iterations(5);
