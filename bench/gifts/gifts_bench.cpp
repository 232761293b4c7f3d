// The received-gift dialog's burst: one frame of its 70 pieces mid-flight,
// painted over a dialog-sized area (within 2 ms).

#include "ui/gifts/gift_confetti.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

void BM_ConfettiFrame(benchmark::State &run)
{
    QImage canvas(800, 900, QImage::Format_ARGB32_Premultiplied);
    double t = 0.05;
    for (auto _ : run) {
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        paintGiftConfetti(painter, QSizeF(canvas.size()), t, QColor(0x3D, 0x7E, 0xFF));
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
        t = t >= 0.9 ? 0.05 : t + 0.01;
    }
}
BENCHMARK(BM_ConfettiFrame)->Unit(benchmark::kMillisecond);

} // namespace
