// The received-gift dialog's burst: one frame of its 70 pieces mid-flight,
// painted over a dialog-sized area (within 2 ms). The shop: one frame of
// 60 tiles with their pictures, titles, prices and discount badges, the
// whole grid painted at a desktop width (within 8 ms).

#include "ui/gifts/gift_confetti.h"
#include "ui/gifts/gift_grids.h"
#include "ui/widgets/picture_source.h"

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

// Every picture already decoded, as a shop scrolled back to shows it.
class LoadedPictures final : public PictureSource {
public:
    QImage picture(const QString &, int pixels) override
    {
        if (m_image.width() != pixels) {
            m_image = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
            m_image.fill(QColor(0xFF, 0x8A, 0x65));
        }
        return m_image;
    }

private:
    QImage m_image;
};

void BM_ShopFrame(benchmark::State &run)
{
    QList<GiftItem> items;
    for (int i = 0; i < 60; ++i)
        items.append(GiftItem{.id = QStringLiteral("g-%1").arg(i),
                              .title = QStringLiteral("Подарок номер %1").arg(i),
                              .image = QStringLiteral("/uploads/gifts/%1.png").arg(i),
                              .price = 99.5 + i,
                              .oldPrice = i % 3 == 0 ? std::optional<double>(150 + i) : std::nullopt,
                              .discount = i % 3 == 0 ? 15 : 0});
    LoadedPictures pictures;
    SystemClock clock;
    GiftShopGrid grid(items, &pictures, clock);
    grid.resize(1200, grid.heightForWidth(1200));
    QImage canvas(grid.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : run) {
        canvas.fill(Qt::white);
        grid.render(&canvas);
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_ShopFrame)->Unit(benchmark::kMillisecond);

} // namespace
