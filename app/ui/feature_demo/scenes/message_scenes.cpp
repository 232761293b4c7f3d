// How messages and posts are presented: the delivery and read ticks, a
// link's card, a channel post opened for reading and a voice message's
// evened-out volume.

#include "ui/feature_demo/scenes/feature_demo_scenes.h"

#include "l10n/tr.h"
#include "theme/color_utils.h"
#include "ui/feature_demo/demo_glyphs.h"
#include "ui/feature_demo/demo_kit_parts.h"
#include "ui/feature_demo/demo_scene_support.h"

#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace message_demo {

using demo_parts::faded;
using demo_parts::named;
using demo_parts::painted;
using demo_parts::spacer;

// A reserved example domain: the demonstration names no real site.
const QString kRecipeHost = QStringLiteral("recipes.example.com");

// The reading page's paper and inks, the same in both themes.
constexpr QRgb kPaper = 0xFFF8F2E6;
constexpr QRgb kPaperControls = 0xFF5B4B3A;
constexpr QRgb kPaperInk = 0xFF3A2E22;

// A link in the accent, underlined.
DemoView link(const DemoKit &kit, const QString &address)
{
    DemoView view = kit.text(address, kit.style(14, kit.colors().accent, 1.28));
    kit.box({view.size.width(), 1}, kit.colors().accent, 0, QStringLiteral("link-underline")).appendTo(view, {0, view.size.height() - 2});
    // The role goes on the first item, the address itself, so the link can be told from its
    // underline.
    view.items.front().role = QStringLiteral("link");
    return view;
}

DemoView linkCard(const DemoKit &kit, double width)
{
    const VelminaColors &colors = kit.colors();
    // The width less 8 of inset on either side, the 62 wide picture and a gap of 10. For the
    // scene's 228 this leaves 140 for the texts.
    const double textWidth = width - 16 - 62 - 10;
    const DemoView texts = kit.column({kit.line(kRecipeHost, kit.style(11, colors.textSec), textWidth),
                                       kit.text(l10n::tr(QStringLiteral("Яблочный пирог за 40 минут")),
                                                kit.style(13, colors.textMain, 1.3, 600), textWidth)});
    const DemoView row = kit.row({kit.photo(62, 62, 12), spacer(10, 1), texts});
    // The height follows the taller of picture and texts, plus 8 above and below, so a title that
    // wraps enlarges the card.
    return kit.panel(row, {width, row.size.height() + 16}, faded(colors.bgBody, 0.6), 13, QStringLiteral("link-card"),
                     QPointF(8, 8));
}

// The post in the channel: its picture, title, first line and the way to
// the reading page.
DemoView postCard(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    constexpr double width = 340 - 28, inner = width - 24;
    // The ink is derived from the bubble's own colour, so the title stays readable when the theme
    // changes it.
    const QColor ink = readableTextOn(colors.msgIn);
    const DemoView content = kit.column({kit.photo(76, 276), spacer(1, 8),
                                         kit.text(l10n::tr(QStringLiteral("Первый снег в городе")), kit.style(15, ink, 1.3, 700), inner),
                                         kit.line(l10n::tr(QStringLiteral("Утром дворы стали белыми, а дети…")), kit.style(13, colors.textSec), inner),
                                         spacer(1, 8),
                                         named(kit.text(l10n::tr(QStringLiteral("Режим чтения")), kit.style(13, colors.accent, 1.3, 600)),
                                               QStringLiteral("reading-mode-action"))});
    return kit.panel(content, {width, content.size.height() + 24}, colors.msgIn, 18, QStringLiteral("post"), QPointF(12, 12));
}

// The post as a book page: its controls, the title and the whole text,
// both enlarged by `f`.
DemoView readingPage(const DemoKit &kit, double f)
{
    // The inner width of 296 goes with the 22 inset given to the panel at the end; changing one
    // calls for changing the other.
    constexpr double width = 340, inner = width - 44;
    const QColor controls(kPaperControls), ink(kPaperInk);
    const DemoView size = kit.text(l10n::tr(QStringLiteral("А−   А+")), kit.style(14, controls, 1.3, 600));
    DemoView top{{inner, 20}, {}};
    kit.icon(demo_glyphs::close(), 18, controls).appendTo(top, {0, 1});
    // Placed from the right: the 18 wide icon, a gap of 16, then the label by its measured width,
    // so a wider label grows to the left and leaves the icon in place.
    size.appendTo(top, {inner - 18 - 16 - size.size.width(), (20 - size.size.height()) / 2});
    kit.icon(demo_glyphs::textSize(), 18, controls).appendTo(top, {inner - 18, 1});
    // Title and body grow by the same 4, from 20 to 24 and from 15 to 19; at f = 0.5 they are 22
    // and 17. The current size is also kept as the item's value.
    DemoView title = kit.text(l10n::tr(QStringLiteral("Первый снег в городе")), kit.style(20 + 4 * f, ink, 1.3, 700), inner);
    title.items.front().value = 20 + 4 * f;
    DemoView body = kit.text(l10n::tr(QStringLiteral("Утром дворы стали белыми, а дети вышли раньше обычного. Кто-то уже лепит первого снеговика.")),
                             kit.style(15 + 4 * f, ink, 1.55), inner);
    body.items.front().value = 15 + 4 * f;
    const DemoView column = kit.column({top, spacer(1, 14), title, spacer(1, 8), body});
    // The page's height is fixed at 300 instead of following the text, so enlarging the letters
    // does not resize the paper.
    return kit.panel(column, {width, 300}, QColor(kPaper), 0, QStringLiteral("reading-page"), QPointF(22, 18));
}

} // namespace message_demo

DemoFrame readReceiptsScene(const DemoKit &kit)
{
    using namespace message_demo;
    // One flag decides both the bubble's ticks and the chip, so the two change in the same frame.
    const bool read = kit.t() > 2.8;
    const DemoView chip = read ? kit.chip(l10n::tr(QStringLiteral("Анна прочитала")), {}, demo_glyphs::doubleCheck())
                               : kit.chip(l10n::tr(QStringLiteral("Доставлено")), {}, demo_glyphs::check());
    // The half sine is 0 at both ends and 1 in the middle, so the bubble swells to 1.04 at the
    // change and returns to exactly its own size.
    return kit.chat({kit.place(kit.bubble(l10n::tr(QStringLiteral("Завтра в семь?")), {.read = read, .out = true}),
                               {.top = 100, .right = 16, .scale = 1 + 0.04 * std::sin(M_PI * kit.phase(2.8, 3.2))}),
                     kit.place(kit.centerRow(chip), {.left = 0, .top = 182})},
                    {.composer = kit.composer({}, {.caret = false})});
}

DemoFrame compactLinksScene(const DemoKit &kit)
{
    using namespace message_demo;
    const double x = kit.phase(1.6, 2.2, DemoCurve::easeOutCubic);
    constexpr double inner = 250 - 22;
    // The address is put together from the same host that the card prints, so link and card cannot
    // name different sites.
    QList<DemoView> content{kit.text(l10n::tr(QStringLiteral("Смотри рецепт: ")), kit.style(14, readableTextOn(kit.colors().msgIn), 1.28), inner),
                            link(kit, QStringLiteral("https://") + kRecipeHost + QStringLiteral("/pirog"))};
    // Before it unrolls the card takes no room at all.
    if (x > 0) {
        const DemoView card = linkCard(kit, inner);
        // Gap and card grow by the same share, so the bubble opens without a jump. For a card 80
        // high, x = 0.5 gives a gap of 4 and 40 of visible card.
        content << spacer(1, 8 * x) << kit.clipped(card, card.size.height() * x);
    }
    return kit.chat({kit.place(kit.bubble({}, {.content = kit.column(content), .maxWidth = 250}), {.left = 12, .top = 80})},
                    {.composer = kit.composer({}, {.caret = false})});
}

DemoFrame readingModeScene(const DemoKit &kit)
{
    using namespace message_demo;
    // The page slides up from below as `e` grows, following the tap at 1.75. The tap at 3.95
    // precedes the enlargement, which starts at 4.0 when the page has long been in place.
    const double e = kit.phase(1.8, 2.5);
    const double f = kit.phase(4.0, 4.5);
    const DemoView finger = kit.finger({{0.8, 280, 270}, {1.4, 64, 218}, {2.0, 64, 218}, {3.4, 278, 28},
                                        {4.2, 278, 28}, {4.8, 220, 240}},
                                       {}, {1.75, 3.95});
    // The header is dropped at e = 0.9, when the page's top is 30 from the stage's edge, shortly
    // before the page covers it. Until the page starts moving, an empty view stands in its place.
    return kit.chat({kit.place(postCard(kit), {.left = 14, .top = 60}), finger},
                    {.header = e < 0.9,
                     .name = l10n::tr(QStringLiteral("Новости города")),
                     .over = e > 0 ? kit.place(readingPage(kit, f), {.left = 0, .top = 300 * (1 - e)}) : DemoView{},
                     .status = l10n::tr(QStringLiteral("4 812 подписчиков"))});
}

DemoFrame normalizeVoiceScene(const DemoKit &kit)
{
    using namespace message_demo;
    const VelminaColors &colors = kit.colors();
    // A rise multiplied by a fall: the evening-out is complete from 3.4 to 6.2 and is undone by
    // 6.8, so the loop can begin again from the uneven state.
    const double v = kit.phase(2.2, 3.4) * (1 - kit.phase(6.2, 6.8));
    // A bar is played once its place (index / 38) is reached: the first one
    // from the loop's start.
    constexpr int bars = 38;
    // At half the loop this is (19 + 1) / 38. At the very end the sum would give 39 / 38, which
    // the minimum holds at 1.
    const double played = std::min(1.0, (std::floor(bars * kit.t() / kit.total()) + 1) / bars);
    const DemoView button = kit.panel(kit.icon(demo_glyphs::pause(), 17, colors.onPrimary()), {34, 34}, colors.accent, 17,
                                      QStringLiteral("voice-play"));
    const DemoView content = kit.column({spacer(1, 8), kit.row({button, spacer(10, 1), kit.waveform(bars, played, {}, 0.75 * v)}),
                                         spacer(1, 8)});
    // The caption changes when the evening-out passes one half, in either direction, so it also
    // changes back before the loop ends.
    const DemoView chip = v > 0.5 ? kit.chip(l10n::tr(QStringLiteral("Громкость ровная")), {}, demo_glyphs::effect())
                                  : kit.chip(l10n::tr(QStringLiteral("Тихо и громко вперемешку")), {}, demo_glyphs::effect());
    return kit.chat({kit.place(kit.bubble({}, {.content = content, .maxWidth = 270}), {.left = 14, .top = 104}),
                     kit.place(kit.centerRow(chip), {.left = 0, .top = 190})},
                    {.composer = kit.composer({}, {.caret = false})});
}

} // namespace velmina
