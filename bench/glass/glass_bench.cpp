// The glass work of one frame on the CPU: the backdrop blur and the liquid
// lens over a header (1400 x 64) and a side rail (72 x 800), at pixel ratio 1
// and 2, at full resolution and at the half resolution used while content
// scrolls under the glass (the budget there is 4 ms a frame).
#include "theme/gaussian_blur.h"
#include "ui/glass/liquid_lens.h"

#include <QtGui/QPainter>
#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

// Something list-like to blur: rows of text-coloured bars on a page colour.
QImage backdropOf(QSize logical, double scale)
{
    const QSize size = (QSizeF(logical) * scale).toSize();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(242, 244, 248));
    QPainter p(&image);
    p.scale(scale, scale);
    for (int y = 0; y < logical.height(); y += 22) {
        p.fillRect(QRectF(12, y + 4, logical.width() * 0.6, 8), QColor(40, 60, 90));
        p.fillRect(QRectF(12, y + 14, logical.width() * 0.3, 5), QColor(120, 140, 170));
    }
    return image;
}

// range(0): 0 header, 1 rail; range(1): pixel ratio x 10; range(2): 1 while scrolling.
struct Case {
    QSize logical;
    double scale;
};

Case caseOf(const benchmark::State &state)
{
    const QSize logical = state.range(0) == 0 ? QSize(1400, 64) : QSize(72, 800);
    double scale = state.range(1) / 10.0;
    if (state.range(2))
        scale /= 2;
    return {logical, scale};
}

void BM_Blur(benchmark::State &state)
{
    const Case c = caseOf(state);
    const QImage image = backdropOf(c.logical, c.scale);
    for (auto _ : state)
        benchmark::DoNotOptimize(fastGaussianBlur(image, 18 * c.scale));
    state.SetLabel(QStringLiteral("%1x%2").arg(image.width()).arg(image.height()).toStdString());
}

void BM_Lens(benchmark::State &state)
{
    const Case c = caseOf(state);
    const QImage image = backdropOf(c.logical, c.scale);
    const VelminaLiquidLensStyle style{true, false, CornerRadii::all(0), GlassShape::rectangle};
    const double s = lensSizeFactor(c.logical);
    for (auto _ : state) {
        const QImage diffused = LiquidLens::diffuse(image, true, s, c.scale);
        const LensUniforms u =
            style.applyTo(QRectF(QPointF(0, 0), QSizeF(image.size())), {-0.65, -0.85}, Qt::white, c.scale, 0.3);
        benchmark::DoNotOptimize(LiquidLens::shade(diffused, u));
    }
    state.SetLabel(QStringLiteral("%1x%2").arg(image.width()).arg(image.height()).toStdString());
}

void cases(benchmark::internal::Benchmark *b)
{
    for (int shape : {0, 1})
        for (int ratio : {10, 20})
            for (int scrolling : {0, 1})
                b->Args({shape, ratio, scrolling});
    b->ArgNames({"rail", "ratio_x10", "scrolling"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Blur)->Apply(cases);
BENCHMARK(BM_Lens)->Apply(cases);

} // namespace

BENCHMARK_MAIN();
