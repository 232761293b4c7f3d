// Acting on a message: a deleted one brought back, words selected right in
// the bubble, a translation unfolding under the original and a reply to a
// chosen fragment.

#include "ui/feature_demo/scenes/feature_demo_scenes.h"

#include "l10n/tr.h"
#include "theme/color_utils.h"
#include "ui/bubbles/inline_translation_view.h"
#include "ui/feature_demo/demo_glyphs.h"
#include "ui/feature_demo/demo_kit_parts.h"
#include "ui/feature_demo/demo_scene_support.h"

#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <algorithm>
#include <cmath>
#include <memory>

namespace velmina {

namespace acting_demo {

using demo_parts::faded;
using demo_parts::named;
using demo_parts::painted;
using demo_parts::spacer;

// The text's wrapping width in a bubble 218 wide: 196. inlineTranslationScene takes the same 22
// off its own maximum of 240.
constexpr double kBubbleText = 218 - 22;

// A bubble's text with the characters from `from` up to `to` on the
// selection's tint, wrapped to the bubble's width; `to` below `from` shows
// no highlight at all.
DemoView selectedText(const DemoKit &kit, const QString &text, int from, int to, QColor ink)
{
    const QFont font = kit.fontFor(kit.style(14, ink, 1.28));
    // Shared because the paint callback below runs after this function has returned and needs the
    // finished layout, and because a QTextLayout can't be copied.
    auto layout = std::make_shared<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout->setTextOption(option);
    const double lineHeight = 14 * 1.28;
    double width = 0;
    int lines = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(kBubbleText);
        // QTextLayout doesn't stack lines by itself, so each gets its position here. Lines are 14
        // * 1.28 = 17.92 apart, and one whose font height is 16 sits 0.96 down in its slot, which
        // centres it.
        line.setPosition(QPointF(0, lines * lineHeight + (lineHeight - line.height()) / 2));
        width = std::max(width, line.naturalTextWidth());
        ++lines;
    }
    layout->endLayout();
    // Three cases: `to` above `from` gives a tint and a selection item, `to` equal to `from` gives
    // only an item of length 0, and `to` below `from` gives neither.
    const bool highlighted = to >= from;
    QList<QTextLayout::FormatRange> ranges;
    if (highlighted && to > from) {
        QTextLayout::FormatRange range;
        range.start = from;
        range.length = to - from;
        range.format.setBackground(faded(kit.colors().accent, 0.34));
        ranges << range;
    }
    // Takes the widest line's natural width, not the wrapping width, so a short text gets a narrow
    // view.
    const QRectF rect(0, 0, std::ceil(width), lines * lineHeight);
    DemoItem item = painted(rect, QStringLiteral("text"), [layout, ranges, ink](QPainter &p, const QRectF &r) {
        p.save();
        // The layout's formats set only a background, so the glyphs take their colour from the
        // painter's pen.
        p.setPen(ink);
        layout->draw(&p, r.topLeft(), QList<QTextLayout::FormatRange>(ranges));
        p.restore();
    });
    item.text = text;
    DemoView out{rect.size(), {item}};
    // Nothing is painted by this item; it tells a reader of the frame which characters are
    // selected. It goes after the text, so the text stays the view's first item, the one `named`
    // would rename.
    if (highlighted) {
        DemoItem selection;
        selection.role = QStringLiteral("selection");
        selection.text = text.mid(from, std::max(0, to - from));
        selection.value = std::max(0, to - from);
        out.items.push_back(selection);
    }
    return out;
}

// A bar of the accent beside a quoted text.
DemoView quote(const DemoKit &kit, const QString &text, QColor ink)
{
    // The text starts at 8.5: the bar's 2.5 and a gap of 6. The bar's radius of 1.25 is half its
    // width, which rounds its ends fully.
    const DemoView label = kit.text(text, kit.style(12, ink));
    DemoView out{{label.size.width() + 8.5, label.size.height()}, {}};
    kit.box({2.5, label.size.height()}, kit.colors().accent, 1.25, QStringLiteral("quote")).appendTo(out);
    label.appendTo(out, {8.5, 0});
    return out;
}

// The translation the app shows under a message, unfolded, at the bubble's width.
DemoView translation(const DemoKit &kit, const QString &text, double maxWidth)
{
    // A copy, not a reference, because the paint callback captures it and runs later.
    const VelminaColors colors = kit.colors();
    const QColor ink = readableTextOn(colors.msgIn);
    const InlineTranslationLayout layout =
        layoutInlineTranslation(text, ink, true, maxWidth, kit.fontFor(kit.style(14)), 14.0 / 15, colors);
    DemoItem item = painted(layout.rect, QStringLiteral("translation"), [layout, colors](QPainter &p, const QRectF &r) {
        p.save();
        // The layout paints in its own coordinates, so its corner is moved to the item's. With
        // layout.rect starting at (0, 4) and the item at (20, 50), the shift is (20, 46).
        p.translate(r.topLeft() - layout.rect.topLeft());
        paintInlineTranslation(p, layout, colors);
        p.restore();
    });
    item.text = text;
    return {layout.rect.size(), {item}};
}

} // namespace acting_demo

DemoFrame undoDeleteScene(const DemoKit &kit)
{
    using namespace acting_demo;
    const double t = kit.t();
    // How far the message is gone: up to 1 by 2.4 s, held, then back to 0 by 4.8 s. The product
    // joins both moves into one value for opacity and scale. easeOutBack runs past 1 before it
    // settles, so d dips below 0 on the return and the bubble swells slightly beyond its size.
    const double d = kit.phase(2.1, 2.4) * (1 - kit.phase(4.4, 4.8, DemoCurve::easeOutBack));
    const double c = kit.window(0.9, 2.0);
    const double f = kit.window(2.3, 4.5);
    // The third row, index 2, lights up from 1.8 s, when the finger arrives on it, and the tap
    // follows at 2.0 s.
    const DemoView menu = kit.actionMenu({{demo_glyphs::reply(), l10n::tr(QStringLiteral("Ответить"))},
                                          {demo_glyphs::copy(), l10n::tr(QStringLiteral("Копировать"))},
                                          {demo_glyphs::trash(), l10n::tr(QStringLiteral("Удалить"))}},
                                         t > 1.8 ? std::optional<int>(2) : std::nullopt);
    // The snack's remaining share of five seconds, counted from 2.3 s when it starts to show: at
    // 4.3 s it is (5 - 2) / 5 = 0.6. The clamp keeps it at 1 before that.
    const DemoView toast = kit.snack(l10n::tr(QStringLiteral("Сообщение удалено")), l10n::tr(QStringLiteral("Вернуть")),
                                     std::clamp(5 - (t - 2.3), 0.0, 5.0) / 5);
    // Stops are time, x, y. Each tap falls while the finger rests between two equal stops, and its
    // effect begins close to it: the tap at 2.0 s comes before the deletion at 2.1, the one at
    // 4.35 before the return at 4.4. Moving a time here means moving the matching phase above.
    const DemoView finger = kit.finger({{0.3, 300, 240}, {0.7, 268, 140}, {1.2, 268, 140}, {1.8, 240, 248},
                                        {2.2, 240, 248}, {3.8, 284, 216}, {4.6, 284, 216}, {5.0, 300, 280}},
                                       {}, {0.95, 2.0, 4.35});
    DemoView over{kDemoStage, {}};
    kit.place(menu, {.top = 118, .right = 20, .opacity = c, .scale = 0.9 + 0.1 * c, .origin = Qt::AlignTop | Qt::AlignRight})
        .appendTo(over);
    // Centred by its measured width, since the translated text decides how wide it is. It rises 20
    // units into place as f goes from 0 to 1.
    kit.place(toast, {.left = (340 - toast.size.width()) / 2, .bottom = 64, .opacity = f, .shift = {0, 20 * (1 - f)}})
        .appendTo(over);
    return kit.chat({kit.place(kit.bubble(l10n::tr(QStringLiteral("Когда встречаемся?"))), {.left = 12, .top = 62}),
                     kit.place(kit.bubble(l10n::tr(QStringLiteral("Завтра в семь")),
                                          {.read = true, .out = true, .time = QStringLiteral("12:41")}),
                               {.top = 122, .right = 12, .opacity = 1 - d, .scale = 1 - 0.2 * d,
                                .origin = Qt::AlignRight | Qt::AlignVCenter}),
                     finger},
                    {.composer = kit.composer({}, {.caret = false}), .over = over});
}

DemoFrame inlineSelectionScene(const DemoKit &kit)
{
    using namespace acting_demo;
    const VelminaColors &colors = kit.colors();
    const QString text = l10n::tr(QStringLiteral("Встречаемся у главного входа в семь вечера"));
    // The selection's end grows from 16 to 35: at phase 0.5, 9.5 rounds to 10 and k is 26. The cap
    // matters because a translated text can be shorter than 35. If it is shorter than 16, k drops
    // below the start and selectedText shows no highlight.
    const int k = std::min(16 + int(std::lround(19 * kit.phase(1.6, 3.0))), int(text.size()));
    const QColor ink = readableTextOn(colors.msgIn);
    // The toolbar waits until the selection has stopped growing at 3.0 s.
    const double e = kit.window(3.1, 5.2);
    QList<DemoView> actions;
    for (const char *label : {"Копировать", "Выбрать всё", "Ответить на фрагмент"})
        actions << kit.text(l10n::tr(QString::fromUtf8(label)), kit.style(12, colors.textMain, 1.3, 600));
    const DemoView row = kit.row(actions, 10);
    const DemoView toolbar = kit.panel(row, row.size + QSizeF(24, 20), colors.raised(), 22, QStringLiteral("selection-toolbar"));
    const DemoView toast = kit.snack(l10n::tr(QStringLiteral("Текст скопирован")));
    // The finger is held from 1.2 to 3.0 s and moves from 1.6 to 3.0, the same span in which k
    // grows, so the highlight seems to follow it. The tap at 4.3 s lands on the toolbar just
    // before the snack appears at 4.5.
    const DemoView finger = kit.finger({{0.6, 60, 270}, {1.2, 148, 116}, {1.6, 148, 116}, {3.0, 122, 134},
                                        {3.6, 122, 134}, {4.1, 64, 74}, {4.6, 64, 74}, {5.0, 100, 200}},
                                       {{1.2, 3.0}}, {4.3});
    DemoView over{kDemoStage, {}};
    kit.place(toolbar, {.left = 14, .top = 56, .opacity = e, .scale = 0.9 + 0.1 * e}).appendTo(over);
    kit.place(toast, {.left = (340 - toast.size.width()) / 2, .bottom = 64, .opacity = kit.window(4.5, 5.9)}).appendTo(over);
    return kit.chat({kit.place(kit.bubble(text, {.content = selectedText(kit, text, 16, k, ink)}), {.left = 12, .top = 96}),
                     finger},
                    {.composer = kit.composer({}, {.caret = false}), .over = over});
}

DemoFrame inlineTranslationScene(const DemoKit &kit)
{
    using namespace acting_demo;
    // One value opens and closes the translation: it sets the block's visible height, its opacity
    // and how far the next bubble is pushed down, so the three can't drift apart in time.
    const double r = kit.phase(1.8, 2.5) * (1 - kit.phase(5.2, 5.7));
    // A message in another language, as it came.
    const QString foreign = QStringLiteral("See you tomorrow at the station!");
    DemoBubble parts{.maxWidth = 240};
    // While r is 0 the bubble gets no lower part at all, and so keeps the plain height of its
    // text.
    if (r > 0) {
        const DemoView block = translation(kit, l10n::tr(QStringLiteral("До встречи завтра на вокзале!")), 240 - 22);
        // The block is laid out at full size on every frame and only clipped, so its lines don't
        // rewrap while it unfolds.
        DemoView below = kit.column({spacer(1, 7), block});
        parts.below = kit.place(kit.clipped(below, below.size.height() * r), {.opacity = r}, below.size);
        // The size is overwritten with the visible part, as this is what the bubble is to make
        // room for: a column 60 high counts as 30 at r = 0.5.
        parts.below.size = {below.size.width(), below.size.height() * r};
    }
    const DemoView finger = kit.finger({{0.8, 300, 270}, {1.5, 208, 134}, {2.0, 208, 134}, {4.6, 70, 112},
                                        {5.3, 70, 112}, {5.8, 200, 260}},
                                       {}, {1.8, 5.1});
    // The reply moves from 130 to 188 as the translation opens. The 58 is a constant, not the
    // block's measured height, so it has to suit how tall the translated text comes out.
    return kit.chat({kit.place(kit.bubble(foreign, parts), {.left = 12, .top = 70}),
                     kit.place(kit.bubble(l10n::tr(QStringLiteral("Хорошо!")), {.read = true, .out = true, .time = QStringLiteral("12:41")}),
                               {.top = 130 + 58 * r, .right = 12}),
                     kit.place(kit.chip(l10n::tr(QStringLiteral("Перевести")), {}, demo_glyphs::translate()),
                               {.left = 150, .top = 118, .opacity = kit.window(0.8, 1.8)}),
                     finger},
                    {.composer = kit.composer({}, {.caret = false})});
}

DemoFrame fragmentReplyScene(const DemoKit &kit)
{
    using namespace acting_demo;
    const VelminaColors &colors = kit.colors();
    const double t = kit.t();
    const QString text = l10n::tr(QStringLiteral("Купи молоко, хлеб и что-нибудь к чаю"));
    const int n = int(text.size());
    // In the Russian text, index 20 is the first letter of the fragment, which runs to the end at
    // 36; halfway through the phase k is 28. A translation needs the fragment last and starting at
    // 20 for the highlight to match the quote.
    const int k = 20 + int(std::lround((n - 20) * kit.phase(1.4, 2.4)));
    // Selecting and replying meet at 3.5 s without overlapping: at exactly 3.5 only `selecting`
    // holds. The highlight therefore goes in the same frame in which the reply preview and the
    // caret appear.
    const bool selecting = 1.3 < t && t <= 3.5;
    const QString fragment = l10n::tr(QStringLiteral("что-нибудь к чаю"));
    const bool replying = 3.5 < t && t <= 6.0;
    DemoComposer parts{.caret = replying};
    if (replying)
        parts.above = kit.replyPreview(l10n::tr(QStringLiteral("Анна")), fragment);
    // Built on every frame but transparent until 6.0 s, when `replying` ends and the composer
    // empties, so the typed text seems to leave the field and become the bubble. It quotes the
    // same `fragment` as the preview.
    const DemoView answer = kit.bubble(l10n::tr(QStringLiteral("Торт!")),
                                       {.above = kit.column({quote(kit, fragment, faded(readableTextOn(colors.msgOut), 0.75)),
                                                             spacer(1, 4)}),
                                        .read = true, .out = true, .time = QStringLiteral("12:42")});
    // The hold from 1.2 to 2.4 s drags along the line while k grows from 1.4 to 2.4. The taps come
    // just before their effects: 3.4 before the reply starts, 5.9 before the answer appears, with
    // typing finished at 5.2.
    const DemoView finger = kit.finger({{0.6, 260, 260}, {1.2, 62, 102}, {1.4, 62, 102}, {2.4, 170, 102},
                                        {2.8, 180, 144}, {3.6, 180, 144}, {4.2, 260, 220}, {5.4, 309, 270},
                                        {6.1, 309, 270}, {6.5, 260, 200}},
                                       {{1.2, 2.4}}, {3.4, 5.9});
    // Outside the selecting span -1 is passed as the end, which lies below 20 and leaves plain
    // text. Passing 20 would still add an empty selection item to the frame.
    return kit.chat({kit.place(kit.bubble(text, {.content = selectedText(kit, text, 20, selecting ? k : -1,
                                                                          readableTextOn(colors.msgIn))}),
                               {.left = 12, .top = 64}),
                     kit.place(kit.chip(l10n::tr(QStringLiteral("Ответить на фрагмент")), {}, demo_glyphs::reply()),
                               {.left = 90, .top = 128, .opacity = kit.window(2.5, 3.4)}),
                     kit.place(answer, {.top = 152, .right = 12, .opacity = kit.phase(6.0, 6.3),
                                        .scale = 0.9 + 0.1 * kit.phase(6.0, 6.4, DemoCurve::easeOutBack),
                                        .origin = Qt::AlignBottom | Qt::AlignRight}),
                     finger},
                    {.composer = kit.composer(replying ? kit.typed(l10n::tr(QStringLiteral("Торт!")), 4.2, 5.2) : QString(), parts)});
}

} // namespace velmina
