// The sticker picker's two hot paths: one scrolled frame of a grid of 120
// stickers, every picture at hand, painted at the panel's width (within
// 8 ms), and the 236 stored addresses of a full recent and favourite list
// found among 60 packs (within 1 ms); and a catalogue pack claiming 1e18
// stickers, read, its grid filled and painted once (within 16 ms: the
// count stops at what a pack may hold).

#include "models/sticker_shelf.h"
#include "support/fake_clock.h"
#include "ui/stickers/sticker_grid.h"
#include "ui/stickers/sticker_library.h"
#include "ui/widgets/picture_source.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

// Every sticker's picture already decoded, as after the first look.
class ReadyPictures final : public PictureSource {
public:
    ReadyPictures() : m_image(256, 256, QImage::Format_ARGB32_Premultiplied) { m_image.fill(QColor(200, 120, 40)); }
    QImage picture(const QString &, int) override { return m_image; }

private:
    QImage m_image;
};

StickerPackDefinition officialPack(int index, qint64 count)
{
    StickerPackDefinition pack;
    pack.id = QStringLiteral("pack%1").arg(index);
    pack.title = QStringLiteral("Pack %1").arg(index);
    pack.filePrefix = QStringLiteral("Pack%1_").arg(index);
    pack.count = count;
    pack.ext = QStringLiteral("png");
    pack.emoji = QStringLiteral("✨");
    return pack;
}

void BM_ScrolledStickerGridFrame(benchmark::State &run)
{
    testing::FakeClock clock;
    ReadyPictures pictures;
    QScrollArea scroll;
    scroll.setWidgetResizable(false);
    auto *grid = new StickerGridView(&pictures, clock,
                                     {.onTap = {}, .onHold = {},
                                      .imageUrl = [](const StickerEntry &entry) { return entry.url(); },
                                      .paintVideo = {}},
                                     84, 10);
    scroll.setWidget(grid);
    const int width = static_cast<int>(run.range(0));
    scroll.resize(width, 300);
    QList<StickerEntry> entries;
    const StickerPackDefinition pack = officialPack(1, 120);
    for (qint64 n = 1; n <= 120; ++n)
        entries.append(StickerEntry{n, pack});
    grid->setEntries(entries);
    grid->resize(scroll.viewport()->width(), grid->heightForWidth(scroll.viewport()->width()));
    scroll.show();
    QCoreApplication::processEvents();
    QImage frame(scroll.size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar *bar = scroll.verticalScrollBar();
    int step = 0;
    for (auto _ : run) {
        bar->setValue((step++ * 120) % std::max(1, bar->maximum()));
        frame.fill(Qt::white);
        QPainter painter(&frame);
        scroll.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(BM_ScrolledStickerGridFrame)->Arg(400)->Arg(1200)->Unit(benchmark::kMillisecond);

void BM_StoredAddressesResolved(benchmark::State &run)
{
    QList<StickerPackDefinition> packs;
    for (int p = 0; p < 60; ++p)
        packs.append(officialPack(p, 12));
    // Addresses from all over the shelf, the last pack's included, and a
    // few that no pack holds, so the walk goes to the end.
    QStringList stored;
    for (int i = 0; i < 230; ++i)
        stored << packs.at((i * 7) % 60).urlAt(1 + (i % 12));
    for (int i = 0; i < 6; ++i)
        stored << QStringLiteral("/public/stickers/Gone%1.png").arg(i);
    for (auto _ : run) {
        const QList<StickerEntry> entries = resolveLibraryList(packs, stored);
        benchmark::DoNotOptimize(entries.size());
    }
}
BENCHMARK(BM_StoredAddressesResolved)->Unit(benchmark::kMicrosecond);

void BM_OverstatedPackOpened(benchmark::State &run)
{
    testing::FakeClock clock;
    ReadyPictures pictures;
    const Json answer = Json::parse(R"({"id": "huge", "displayName": "Huge", "filePrefix": "Huge", "count": 1e18})");
    QImage frame(400, 300, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : run) {
        StickerGridView grid(&pictures, clock,
                             {.onTap = {}, .onHold = {},
                              .imageUrl = [](const StickerEntry &entry) { return entry.url(); }, .paintVideo = {}},
                             84, 10);
        grid.resize(400, 300);
        const std::optional<StickerPackDefinition> pack = StickerPackDefinition::fromServer(answer);
        QList<StickerEntry> entries;
        for (qint64 n = 1; n <= pack->count; ++n)
            entries.append(StickerEntry{n, *pack});
        grid.setEntries(std::move(entries));
        grid.render(&frame);
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(BM_OverstatedPackOpened)->Unit(benchmark::kMillisecond);

} // namespace
