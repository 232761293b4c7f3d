// The tree room's photos and its postcard. A picked camera photo of 24 or
// 48 megapixels made into a toy's 480 px copy (read at that size, never
// decoded whole; "ms_per_copy", within 150 ms, and "copied", 1: a 48 MP one
// is no longer refused). The postcard of a tree of 60 toys, 12 of them
// photos, drawn and encoded on a worker while the UI loop turns: the
// longest turn meanwhile ("ui_gap_ms", within 16 ms; it was the whole
// draw, 217-241 ms) and the worker's time ("render_ms").

#include "ui/winter_room/art/tree_toy_painter.h"
#include "ui/winter_room/tree_postcard.h"
#include "ui/winter_room/winter_tree_room.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <atomic>
#include <benchmark/benchmark.h>
#include <random>

using namespace velmina;

namespace {

// A sky, a hill and a low sun with some grain, as a camera's photo
// compresses.
bool writePhoto(const QString &path, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(40, 70, 140));
    sky.setColorAt(1, QColor(230, 180, 120));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 220, 160));
    painter.drawEllipse(QPointF(size.width() * 0.7, size.height() * 0.55), size.height() * 0.08, size.height() * 0.08);
    painter.setBrush(QColor(40, 80, 50));
    painter.drawEllipse(QRectF(-size.width() * 0.2, size.height() * 0.6, size.width() * 1.4, size.height()));
    painter.end();
    std::mt19937 noise(7);
    for (int y = 0; y < image.height(); y += 3) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = int(noise() % 3); x < image.width(); x += 3)
            line[x] = qRgb(qRed(line[x]) ^ int(noise() % 16), qGreen(line[x]), qBlue(line[x]));
    }
    QImageWriter writer(path, "jpeg");
    writer.setQuality(90);
    return writer.write(image);
}

void BM_ToyCopyOfACameraPhoto(benchmark::State &state)
{
    QTemporaryDir dir;
    const QSize size = state.range(0) == 48 ? QSize(8000, 6000) : QSize(6000, 4000);
    const QString picked = dir.filePath(QStringLiteral("camera.jpg"));
    if (!writePhoto(picked, size)) {
        state.SkipWithError("the photo could not be written");
        return;
    }
    const QString folder = dir.filePath(QStringLiteral("toys"));
    int n = 0;
    int copied = 0;
    QElapsedTimer timer;
    qint64 ns = 0;
    for (auto _ : state) {
        const QString path = QDir(folder).filePath(QString::number(++n) + QStringLiteral(".image"));
        timer.start();
        copied = copyWinterToyPhoto(picked, folder, path) ? 1 : 0;
        ns += timer.nsecsElapsed();
        QFile::remove(path);
    }
    state.counters["ms_per_copy"] = double(ns) / 1e6 / double(std::max(1, n));
    state.counters["copied"] = copied;
}
BENCHMARK(BM_ToyCopyOfACameraPhoto)->Arg(24)->Arg(48)->ArgName("megapixels")->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PostcardOffTheUiThread(benchmark::State &state)
{
    QTemporaryDir dir;
    WinterCardScene scene;
    scene.photoFolder = dir.path();
    const QList<TreeToyArt> &arts = treeFreeToys();
    for (int i = 0; i < 60; ++i) {
        TreeToy toy;
        toy.position = QPointF(0.2 + 0.6 * ((i * 37) % 60) / 60.0, 0.15 + 0.7 * (i % 12) / 12.0);
        toy.scale = 0.8 + 0.02 * (i % 10);
        if (i % 5 == 0) {
            toy.kind = TreeToyKind::photo;
            toy.value = QString::number(1000 + i) + QStringLiteral(".image");
            if (!writePhoto(dir.filePath(toy.value), QSize(480, 360))) {
                state.SkipWithError("a photo could not be written");
                return;
            }
        } else {
            toy.value = arts[i % arts.size()].art;
        }
        scene.tree.toys.append(toy);
    }
    double gapMs = 0;
    double renderMs = 0;
    for (auto _ : state) {
        std::atomic<bool> done = false;
        std::atomic<qint64> workNs = 0;
        QElapsedTimer turn;
        qint64 longest = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, turn.nsecsElapsed());
            turn.start();
        });
        turn.start();
        tick.start();
        QThreadPool::globalInstance()->start([&] {
            QElapsedTimer work;
            work.start();
            benchmark::DoNotOptimize(renderWinterCard(scene));
            workNs = work.nsecsElapsed();
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        tick.stop();
        gapMs = double(longest) / 1e6;
        renderMs = double(workNs) / 1e6;
    }
    state.counters["ui_gap_ms"] = gapMs;
    state.counters["render_ms"] = renderMs;
}
BENCHMARK(BM_PostcardOffTheUiThread)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
