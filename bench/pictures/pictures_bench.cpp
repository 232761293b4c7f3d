// Pictures in the chat's tiles. Five photos of 1440 x 18000 (about 100 MiB
// each decoded whole) sent to a chat whose tiles are 245 x 380 at a scale
// of two, painted as the chat paints them (every tile asked at each turn)
// until all five show, then for 200 turns more (ten seconds at twenty
// frames a second), within the picture cache's 96 MiB. The counters say how
// many decodes ran ("loads", five: each once), what one shown picture keeps
// ("kept_MiB", at most the tile's 490 x 760 at four bytes: 1.42 MiB) and how
// long until the last showed ("ms_to_all_shown"). Beside it, the same
// tiles asked as they were before by their width alone (`/0`).

#include "api/http_transport.h"
#include "services/media_image_cache.h"
#include "utils/clock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <benchmark/benchmark.h>
#include <vector>

using namespace velmina;

namespace {

bool writeTallPhoto(const QString &path)
{
    QImage tall(1440, 18000, QImage::Format_RGB32);
    for (int y = 0; y < tall.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(tall.scanLine(y));
        for (int x = 0; x < tall.width(); ++x)
            line[x] = qRgb((x / 8) % 256, (y / 16) % 256, ((x + y) / 32) % 256);
    }
    return tall.save(path, "PNG");
}

void BM_FiveTallPhotosInTilesAtTwiceTheScale(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("tall.png"));
    if (!writeTallPhoto(first)) {
        state.SkipWithError("the photo could not be written");
        return;
    }
    std::vector<MediaImageRequest> tiles;
    for (int i = 0; i < 5; ++i) {
        const QString path = dir.filePath(QStringLiteral("tall%1.png").arg(i));
        if (!QFile::copy(first, path)) {
            state.SkipWithError("the photos could not be copied");
            return;
        }
        MediaImageRequest tile;
        tile.localFile = path;
        tile.cacheKey = QStringLiteral("file:") + path;
        tile.decodeWidth = 490;
        if (state.range(0) == 1) {
            tile.decodeHeight = 760;
            tile.cover = true;
        }
        tiles.push_back(tile);
    }
    SystemClock clock;
    HttpTransport transport(clock);
    int loads = 0;
    double keptBytes = 0;
    double shownMs = 0;
    for (auto _ : state) {
        MediaImageCache cache(transport, dir.filePath(QStringLiteral("cache")));
        const auto paint = [&] {
            int shown = 0;
            qint64 bytes = 0;
            for (const MediaImageRequest &tile : tiles) {
                const MediaImageStatus status = cache.status(tile);
                if (status.phase == MediaImageStatus::Phase::loaded) {
                    ++shown;
                    bytes += status.image.sizeInBytes();
                }
            }
            keptBytes = double(bytes) / 5;
            return shown;
        };
        QElapsedTimer timer;
        timer.start();
        while (paint() < 5 && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        shownMs = double(timer.nsecsElapsed()) / 1e6;
        for (int frame = 0; frame < 200; ++frame) {
            QCoreApplication::processEvents();
            if (paint() < 5)
                state.SkipWithError("a photo went from its tile");
        }
        loads = cache.loadsStarted();
    }
    state.counters["loads"] = loads;
    state.counters["kept_MiB"] = keptBytes / (1 << 20);
    state.counters["ms_to_all_shown"] = shownMs;
}
BENCHMARK(BM_FiveTallPhotosInTilesAtTwiceTheScale)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("box")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
