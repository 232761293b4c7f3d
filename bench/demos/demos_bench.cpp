// One frame of the gifts scene, built and painted at twice the stage's size
// as a 2x screen paints it (budget 4 ms): the player does this on every
// frame while it plays.
#include "theme/velmina_colors.h"
#include "ui/feature_demo/demo_kit.h"
#include "ui/learning/learning_scenes.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

// range(0): the moment in hundredths of a second (the sheet open, the card up).
void BM_GiftsFrame(benchmark::State &state)
{
    QImage target(680, 600, QImage::Format_ARGB32_Premultiplied);
    const double t = double(state.range(0)) / 100;
    for (auto _ : state) {
        const DemoKit kit(t, 9, VelminaColors::of(nullptr), QColor(Qt::gray), false, {QStringLiteral("Sans")},
                          {QStringLiteral("Sans")});
        const DemoFrame frame = giftsScene(kit);
        QPainter painter(&target);
        paintDemoFrame(painter, frame, QRectF(0, 0, 680, 600));
        painter.end();
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(BM_GiftsFrame)->Arg(250)->Arg(500)->Arg(690)->Unit(benchmark::kMillisecond);

} // namespace
