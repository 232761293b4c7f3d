// The sticker image editor's two hot paths: background removal of a
// 512 × 512 picture whose whole field is one colour, run on a worker as the
// editor runs it (within 30 ms), and one canvas frame with 50 eraser strokes
// and a caption at the editor's width (within 8 ms).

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

void BM_CanvasFrameWithFiftyStrokes(benchmark::State &state)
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
    QImage canvas(400, 400, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&canvas);
        paintChecker(painter, QRectF(0, 0, 400, 400));
        paintSticker(painter, scene, 400);
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_CanvasFrameWithFiftyStrokes)->Unit(benchmark::kMillisecond);

} // namespace
