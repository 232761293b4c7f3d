// A chat's wallpaper on the CPU: composing a 1200 x 900 patterned wallpaper
// with its picture (budget 15 ms), repainting it from the composed pixmap
// (budget 1 ms), and working out the accent of a 4000 x 3000 picture
// (budget 150 ms).
#include "theme/chat_wallpaper_catalog.h"
#include "theme/wallpaper_accent_resolver.h"
#include "ui/chat_look/pattern_wallpaper.h"

#include <QtCore/QBuffer>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

const QSize kArea(1200, 900);

// Both ids must exist in the catalogue, because the result of the lookup is dereferenced at once.
// The returned reference points at the entry found, not at a copy.
const ChatWallpaperSpec &spec(std::int64_t dark)
{
    return *ChatPatternWallpapers::find(dark ? QStringLiteral("loc_ocean") : QStringLiteral("loc_icecave"));
}

// range(0): 1 for the dark preset (gradient base), 0 for the light one.
void BM_ComposeWallpaper(benchmark::State &state)
{
    const ChatWallpaperSpec &s = spec(state.range(0));
    // Rendered once ahead of the loop, so the timing covers laying the picture into the wallpaper
    // and not producing it.
    const QImage picture = PatternArtworks::renderArtwork(s.artwork, patternDecodeWidth(kArea.width(), 1.0));
    QPixmap target(kArea);
    for (auto _ : state) {
        // Wipes the previous pass, so each composition starts from transparent pixels instead of
        // blending over its own earlier result.
        target.fill(Qt::transparent);
        QPainter p(&target);
        paintPatternWallpaper(p, QSizeF(kArea), s, picture);
    }
    state.SetLabel(QStringLiteral("picture %1x%2").arg(picture.width()).arg(picture.height()).toStdString());
}

void BM_RepaintFromCache(benchmark::State &state)
{
    const ChatWallpaperSpec &s = spec(1);
    const QImage picture = PatternArtworks::renderArtwork(s.artwork, patternDecodeWidth(kArea.width(), 1.0));
    QPixmap composed(kArea);
    {
        // The inner scope ends this painter before the pixmap is used as a source in the timed
        // loop.
        QPainter p(&composed);
        paintPatternWallpaper(p, QSizeF(kArea), s, picture);
    }
    QImage window(kArea, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&window);
        p.drawPixmap(0, 0, composed);
    }
}

// The accent call gets encoded JPEG bytes, made once before timing, rather than a ready image.
void BM_ExtractAccent(benchmark::State &state)
{
    QImage photo(4000, 3000, QImage::Format_RGB32);
    {
        QPainter p(&photo);
        QLinearGradient sky(0, 0, 4000, 3000);
        sky.setColorAt(0, QColor(40, 90, 170));
        sky.setColorAt(1, QColor(230, 150, 80));
        p.fillRect(photo.rect(), sky);
        // Covers rows 2000 to 2999, the bottom third. The diagonal gradient stays visible above it
        // and gets to about 0.88 of its way at the right edge, so its end colour never shows in
        // full.
        p.fillRect(0, 2000, 4000, 1000, QColor(60, 120, 60));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPG", 85);
    for (auto _ : state)
        benchmark::DoNotOptimize(ChatWallpaperAccentResolver::extractWallpaperAccent(bytes, false, 0xFF486986));
    state.SetLabel(QStringLiteral("%1 KB jpeg").arg(bytes.size() / 1024).toStdString());
}

} // namespace

BENCHMARK(BM_ComposeWallpaper)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintFromCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractAccent)->Unit(benchmark::kMillisecond);
