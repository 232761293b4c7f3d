// The sticker image editor's two hot paths: background removal of a
// 512 × 512 picture whose whole field is one colour, run on a worker as the
// editor runs it (within 30 ms), and the canvas's frame with 50 eraser
// strokes and a caption at the editor's width (within 8 ms), as the canvas
// paints it while the picture is dragged and while a stroke grows; the
// first frame, which outlines every stroke, is measured beside them.

#include "ui/stickers/workshop/sticker_background.h"
#include "ui/stickers/workshop/sticker_painter.h"
#include "utils/worker.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <cmath>

using namespace velmina;

namespace {

QByteArray fieldWithDisc()
{
    QImage image(kStickerFrame, kStickerFrame, QImage::Format_RGBA8888);
    image.fill(QColor(240, 240, 240));
    QPainter painter(&image);
    painter.setBrush(QColor(40, 90, 200));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(256, 256), 60, 60);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

void BM_RemoveBackgroundOnWorker(benchmark::State &state)
{
    const QByteArray png = fieldWithDisc();
    for (auto _ : state) {
        const std::optional<QByteArray> result = QCoro::waitFor(runOnWorker<std::optional<QByteArray>>(
            [png] { return removeSampledBackground(png, std::nullopt); }));
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_RemoveBackgroundOnWorker)->Unit(benchmark::kMillisecond);

StickerScene fiftyStrokes()
{
    StickerScene scene;
    scene.image = QImage(900, 700, QImage::Format_ARGB32_Premultiplied);
    scene.image.fill(QColor(200, 120, 40));
    scene.scale = 1.4;
    scene.rotation = 0.3;
    scene.caption = QStringLiteral("Мяу");
    for (int i = 0; i < 50; ++i) {
        EraseStroke stroke{{}, 24};
        for (int j = 0; j < 12; ++j)
            stroke.points.append(QPointF(-200 + i * 8 + j * 3, -150 + 20 * std::sin(i + j)));
        scene.eraseStrokes.append(stroke);
    }
    return scene;
}

void paintCanvasFrame(QImage &canvas, const StickerScene &scene, EraseOutlines *outlines)
{
    QPainter painter(&canvas);
    paintChecker(painter, QRectF(0, 0, 400, 400));
    paintSticker(painter, scene, 400, outlines);
    painter.end();
    benchmark::DoNotOptimize(canvas.constBits());
}

// As the canvas paints while the picture is dragged: every frame moves it,
// the strokes' outlines stay.
void BM_CanvasFrameWithFiftyStrokes(benchmark::State &state)
{
    StickerScene scene = fiftyStrokes();
    QImage canvas(400, 400, QImage::Format_ARGB32_Premultiplied);
    EraseOutlines outlines;
    int frame = 0;
    for (auto _ : state) {
        scene.offset = QPointF(frame % 40, (frame / 2) % 30);
        ++frame;
        paintCanvasFrame(canvas, scene, &outlines);
    }
}
BENCHMARK(BM_CanvasFrameWithFiftyStrokes)->Unit(benchmark::kMillisecond);

// While rubbing: the fiftieth stroke gains a point every frame, so its
// outline is made again each time.
void BM_CanvasFrameWhileErasing(benchmark::State &state)
{
    StickerScene scene = fiftyStrokes();
    QImage canvas(400, 400, QImage::Format_ARGB32_Premultiplied);
    EraseOutlines outlines;
    int frame = 0;
    for (auto _ : state) {
        QList<QPointF> &points = scene.eraseStrokes.last().points;
        if (points.size() > 40)
            points.resize(12);
        points.append(QPointF(200 + frame % 50, -100 + frame % 70));
        ++frame;
        paintCanvasFrame(canvas, scene, &outlines);
    }
}
BENCHMARK(BM_CanvasFrameWhileErasing)->Unit(benchmark::kMillisecond);

// The first frame of a scene (and the saved sticker): every outline made.
void BM_CanvasFirstFrameWithFiftyStrokes(benchmark::State &state)
{
    const StickerScene scene = fiftyStrokes();
    QImage canvas(400, 400, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        paintCanvasFrame(canvas, scene, nullptr);
}
BENCHMARK(BM_CanvasFirstFrameWithFiftyStrokes)->Unit(benchmark::kMillisecond);

} // namespace
