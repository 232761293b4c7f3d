// Writing a message: the full-screen editor, pasting without the site's
// formatting, lists that number themselves, a poll made from copied lines
// and emoji offered for a word.

#include "ui/feature_demo/scenes/feature_demo_scenes.h"

#include "l10n/tr.h"
#include "theme/color_utils.h"
#include "ui/composer/emoji_suggestions.h"
#include "ui/feature_demo/demo_glyphs.h"
#include "ui/feature_demo/demo_kit_parts.h"
#include "ui/feature_demo/demo_scene_support.h"

#include <QtCore/QVariant>
#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace composing_demo {

using demo_parts::faded;
using demo_parts::named;
using demo_parts::spacer;

// Just under and over one half: an eased share that lands on one half by
// its timeline must not fall a rounding to either side.
constexpr double kBelowHalf = 0.5 - 1e-9;
// Paired with the value below one half, it settles which side the exact middle falls on: there the
// composer is still shown and the header already gone.
constexpr double kAboveHalf = 0.5 + 1e-9;

// A text on a box of its own colour, as a web page formats it.
DemoView siteText(const DemoKit &kit, const QString &text, const DemoTextStyle &style, QColor background)
{
    // The label is measured first and the box made 8 px wider and 2 px taller, so placing the text
    // at 4, 1 leaves equal margins.
    const DemoView label = kit.text(text, style);
    DemoView out = kit.box(label.size + QSizeF(8, 2), background, 4, QStringLiteral("site-mark"));
    // The item's number holds the background as a packed ARGB value, not a share as in most other
    // items here.
    out.items.front().value = background.rgba();
    label.appendTo(out, {4, 1});
    return out;
}

// The editor that covers the chat: its bar, the text with the first line
// selected and bolded, the picture popping in, and the toolbar.
DemoView editor(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    const double t = kit.t();
    // Runs over the same 0.3 s for the text's weight and the bold button's tint, so the button
    // lights as the line thickens.
    const double l = kit.phase(4.5, 4.8);
    constexpr double width = 340, height = 300;
    DemoView out = kit.box({width, height}, colors.bgBody, 0, QStringLiteral("editor"));

    DemoView bar = kit.box({width, 48}, colors.sidebar(), 0, QStringLiteral("editor-bar"));
    kit.icon(demo_glyphs::close(), 18, colors.textMain).appendTo(bar, {14, 15});
    // The send pill is built before the title, because the title may only take the width the pill
    // leaves.
    const DemoView send = kit.text(l10n::tr(QStringLiteral("Отправить")), kit.style(12, colors.onPrimary(), 1.3, 600));
    DemoView pill = kit.panel(send, send.size + QSizeF(24, 12), colors.accent, 14, QStringLiteral("editor-send"));
    pill.appendTo(bar, {width - 12 - pill.size.width(), (48 - pill.size.height()) / 2});
    // The title starts at 46 px and stops short of the pill by 12 px, the other 12 px being the
    // pill's right margin. With a pill of 90 px it gets 180 px.
    const DemoView title = kit.line(l10n::tr(QStringLiteral("Новое сообщение")), kit.style(14, colors.textMain, 1.3, 600),
                                    width - 46 - pill.size.width() - 24);
    title.appendTo(bar, {46, (48 - title.size.height()) / 2});
    bar.appendTo(out);

    // Goes from 400 to 800, passing 600 halfway. The clamp keeps the value in the range of font
    // weights whatever the share is.
    const int weight = std::clamp(int(std::lround(400 + 400 * l)), 100, 900);
    // Laid out anew for each moment, since a heavier line is wider; the selection box and the
    // lines below follow its measured size.
    const DemoView first = kit.text(l10n::tr(QStringLiteral("Список на поездку")), kit.style(15, colors.textMain, 1.45, weight));
    double top = 62;
    // The selection appears half a second before the line turns bold and goes when it is fully
    // bold. It is appended before the text to lie behind it, and reaches 2 px past it on either
    // side.
    if (4.0 < t && t < 4.8)
        kit.box(first.size + QSizeF(4, 0), faded(colors.accent, 0.2), 3, QStringLiteral("selection")).appendTo(out, {16, top});
    // A copy carries the weight and its own role, so this line can be told from other texts.
    DemoView firstLine = first;
    firstLine.items.front().value = weight;
    firstLine.items.front().role = QStringLiteral("editor-first-line");
    firstLine.appendTo(out, {18, top});
    top += first.size.height();
    // The list goes on under the first line: its leading break is that line's end.
    QString list = l10n::tr(QStringLiteral("\n1. Палатка\n2. Термос"));
    // Removed only if it is there, since a translation may come without the leading break; cutting
    // blindly would eat the first digit.
    if (list.startsWith(QLatin1Char('\n')))
        list.remove(0, 1);
    const DemoView rest = kit.text(list, kit.style(15, colors.textMain, 1.45), 300);
    rest.appendTo(out, {18, top});
    top += rest.size.height() + 8;
    // Not drawn at all before it pops (its scale 0 there).
    const double pop = kit.phase(5.4, 5.9, DemoCurve::easeOutBack);
    // The eased value overshoots 1 for a moment, so the picture briefly grows past its size; the
    // item keeps that raw value.
    if (pop > 0) {
        DemoView picture = kit.photo(58, 84);
        picture.items.front().value = pop;
        // Placed within the editor's own size and scaled from its left middle, so the left edge
        // stays in line with the text at 18 px.
        kit.place(picture, {.left = 18, .top = top, .scale = pop, .origin = Qt::AlignLeft | Qt::AlignVCenter}, {width, height})
            .appendTo(out);
    }

    DemoView tools = kit.box({width, 48}, colors.sidebar(), 0, QStringLiteral("editor-toolbar"));
    const char *formats[] = {"B", "I", "S", "<>"};
    for (int i = 0; i < 4; ++i) {
        // Only the first button, bold, reacts: its tint goes from 0.05 to 0.25, while the others
        // stay at 0.05.
        const double alpha = i == 0 ? 0.05 + 0.2 * l : 0.05;
        const DemoView label = kit.text(QString::fromLatin1(formats[i]), kit.style(14, colors.accent, 1.3, 700));
        DemoView button = kit.panel(label, {34, 30}, faded(colors.accent, alpha), 8, QStringLiteral("format-button"));
        button.items.front().text = QString::fromLatin1(formats[i]);
        button.items.front().value = alpha;
        // Buttons 34 px wide at a 40 px pitch. The first is centred at 34, 276 on the stage once
        // the editor is up, exactly where the finger of the expanding scene presses; move one and
        // the other must follow.
        button.appendTo(tools, {17 + 40.0 * i, 9});
    }
    // With a 53 px pitch the picture icon, the second, is centred at 258, 276, the finger's last
    // press before the photo pops in.
    const VelminaIcon icons[] = {demo_glyphs::emoji(), demo_glyphs::picture(), demo_glyphs::poll()};
    for (int i = 0; i < 3; ++i)
        kit.icon(icons[i], 19, colors.accent).appendTo(tools, {195.5 + 53.0 * i, 14.5});
    tools.appendTo(out, {0, height - 48});
    return out;
}

// The key that shows a press of Enter: lit fully at its moment, plain again
// 0.2 s either side.
DemoView key(const DemoKit &kit, const QString &label, double moment)
{
    const VelminaColors &colors = kit.colors();
    // A linear peak: 1 at the moment itself, 0.5 at 0.1 s before or after, and 0 from 0.2 s on, as
    // the distance is capped at 1.
    const double lit = 1 - std::min(std::abs(kit.t() - moment) / 0.2, 1.0);
    const DemoView text = kit.text(label, kit.style(14));
    DemoView cap = kit.panel(text, text.size + QSizeF(28, 16), lerpColor(colors.raised(), faded(colors.accent, 0.35), lit), 10,
                             QStringLiteral("key"));
    cap.items.front().value = lit;
    return cap;
}

// The poll the copied lines become: the question and one bar per line,
// filling with the votes' shares once voted.
DemoView poll(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    const QColor ink = readableTextOn(colors.msgOut);
    // The poll stands 60 px from the left and 14 px from the right of the 340 px stage, which
    // makes it 266 px wide and 242 px inside. The scene places it at left 60, so the two must
    // agree.
    constexpr double width = 340 - 60 - 14, inner = width - 24;
    // The vote: starts just after the finger's press at 5.3 s, and drives both the bars and the
    // numbers.
    const double e = kit.phase(5.4, 6.2);
    const char *options[] = {"Пятница", "Суббота", "Воскресенье"};
    const double shares[] = {0.25, 0.62, 0.13};
    // Whole percents matching the shares and adding up to 100, kept apart so that the final labels
    // do not depend on rounding a fraction.
    const int percents[] = {25, 62, 13};
    DemoView body{{inner, 0}, {}};
    double top = 0;
    const DemoView question = kit.text(l10n::tr(QStringLiteral("Когда встречаемся?")), kit.style(14, ink, 1.3, 700), inner);
    question.appendTo(body);
    top += question.size.height();
    for (int j = 0; j < 3; ++j) {
        top += 9;
        // Each option fades in 0.25 s after the one before; the third takes from 3.9 to 4.3 s.
        const double shown = kit.phase(3.4 + 0.25 * j, 3.8 + 0.25 * j);
        DemoView bar = kit.box({inner, 28}, faded(colors.accent, 0.1), 8, QStringLiteral("poll-option"));
        // The lower bound keeps a sliver of width before the vote, about 0.24 px, so the fill box
        // never has zero width.
        const double fill = std::clamp(shares[j] * e, 0.001, 1.0);
        DemoView filled = kit.box({inner * fill, 28}, faded(colors.accent, 0.28), 8, QStringLiteral("poll-fill"));
        filled.items.front().value = fill;
        // The fill goes into the bar before the label and the percent, so both are drawn over it.
        filled.appendTo(bar);
        const QString option = l10n::tr(QString::fromUtf8(options[j]));
        bar.items.front().text = option;
        const DemoView label = kit.text(option, kit.style(13, ink));
        label.appendTo(bar, {10, (28 - label.size.height()) / 2});
        // No numbers before the vote. Then they count up with the fill: at e = 0.5 the second
        // option reads 31%.
        if (e > 0) {
            DemoView percent = named(kit.text(QString::number(std::lround(percents[j] * e)) + QLatin1Char('%'), kit.style(12, ink)),
                                     QStringLiteral("poll-percent"));
            percent.appendTo(bar, {inner - 10 - percent.size.width(), (28 - percent.size.height()) / 2});
        }
        // An option takes its 28 px even while it is still transparent, so the poll keeps its full
        // height and nothing shifts as the options fade in.
        kit.place(bar, {.left = 0, .top = top, .opacity = shown}, {inner, top + 28}).appendTo(body);
        top += 28;
    }
    // The height is known only now: the question plus 37 px for each of the three options. The
    // panel then adds 12 px on every side.
    body.size = {inner, top};
    return kit.panel(body, {width, top + 24}, colors.msgOut, 16, QStringLiteral("poll"), QPointF(12, 12));
}

} // namespace composing_demo

DemoFrame expandComposerScene(const DemoKit &kit)
{
    using namespace composing_demo;
    const double t = kit.t();
    const double h = kit.phase(3.0, 3.6);
    // The tool column pops in and is gone by 3.1 s, as the editor starts to rise. The product lets
    // one value carry both moves.
    const double k = kit.phase(0.8, 1.1, DemoCurve::easeOutBack) * (1 - kit.phase(2.9, 3.1));
    // The press highlight, brightest at 2.8 s, when the finger taps the column.
    const double strength = 1 - std::min(std::abs(t - 2.8) / 0.2, 1.0);
    DemoView over{kDemoStage, {}};
    // The overshoot takes k above 1, which suits the scale but not an opacity, hence the clamp on
    // the latter alone.
    kit.place(kit.toolColumn(0, strength), {.right = 13, .bottom = 54, .opacity = std::clamp(k, 0.0, 1.0),
                                            .scale = 0.9 + 0.1 * k, .origin = Qt::AlignBottom | Qt::AlignHCenter})
        .appendTo(over);
    // The editor rises 260 px while fading in, and is not built before that.
    if (h > 0)
        kit.place(editor(kit), {.left = 0, .top = 260 * (1 - h), .opacity = h}).appendTo(over);
    // Points are a time and a position; two with the same position make the finger rest there. The
    // presses at 2.8, 4.5 and 5.4 s fall in such rests and start the editor, the bolding and the
    // picture, so shifting a time here means shifting its phase too.
    const DemoView finger = kit.finger({{1.6, 220, 180}, {2.5, 311, 134}, {3.2, 311, 134}, {4.0, 34, 276},
                                        {4.8, 34, 276}, {5.2, 258, 276}, {6.0, 258, 276}, {6.4, 300, 240}},
                                       {}, {2.8, 4.5, 5.4});
    // Header and composer belong to the chat, so both go about halfway through the rise, when the
    // editor takes over.
    const bool composing = h <= kAboveHalf;
    return kit.chat({kit.place(kit.bubble(l10n::tr(QStringLiteral("Что берём с собой?"))), {.left = 12, .top = 64}), finger},
                    {.composer = composing ? kit.composer(kit.typed(l10n::tr(QStringLiteral("Список на поездку")), 0.5, 2.0))
                                           : DemoView{},
                     .header = h < kBelowHalf,
                     .over = over});
}

DemoFrame plainPasteScene(const DemoKit &kit)
{
    using namespace composing_demo;
    const VelminaColors &colors = kit.colors();
    const double t = kit.t();
    // The card and the composer share this one string. The composer gets the bare text, so none of
    // the site's size, colour or background comes along.
    const QString offer = l10n::tr(QStringLiteral("СКИДКА 50%"));
    DemoTextStyle site = kit.style(22, QColor(0xFFE0457B), 1.2, 800);
    const DemoView card = kit.panel(kit.column({kit.text(l10n::tr(QStringLiteral("Скопировано с сайта")), kit.style(11, colors.textSec)),
                                                spacer(1, 6), siteText(kit, offer, site, QColor::fromRgba(0x33FFD54A))}),
                                    {300, 82}, colors.surface, 16, QStringLiteral("clipboard"), QPointF(14, 12));
    // The second entry lights up from 2.6 s, after the finger has reached it at 2.3 s and before
    // it presses at 2.8 s.
    const DemoView menu = kit.actionMenu({{demo_glyphs::paste(), l10n::tr(QStringLiteral("Вставить"))},
                                          {demo_glyphs::plainText(), l10n::tr(QStringLiteral("Только текст"))}},
                                         t > 2.6 ? std::optional<int>(1) : std::nullopt);
    // The text lands at 3.0 s, once the press is made and the menu's window has closed at 2.9 s.
    const bool pasted = t >= 3.0;
    // The span from 1.2 to 1.6 s is the finger held on the field; the menu's window opens as it
    // ends.
    const DemoView finger = kit.finger({{0.7, 280, 180}, {1.2, 100, 272}, {1.6, 100, 272}, {2.3, 110, 208},
                                        {3.0, 110, 208}, {3.4, 240, 160}},
                                       {{1.2, 1.6}}, {2.8});
    return kit.chat({kit.place(card, {.left = 20, .top = 66, .shift = {0, -6 * kit.phase(2.8, 3.2)}}), finger},
                    {.composer = kit.composer(pasted ? offer : QString()),
                     .over = kit.place(menu, {.left = 40, .bottom = 66, .opacity = kit.window(1.6, 2.9)})});
}

DemoFrame continueListsScene(const DemoKit &kit)
{
    using namespace composing_demo;
    const double t = kit.t();
    // Covers the time up to the first Enter at 2.0 s. The tests below go from the latest moment to
    // the earliest, because a late t satisfies the earlier conditions as well; reordered, the list
    // would stop at its second line.
    QString text = kit.typed(l10n::tr(QStringLiteral("1. Яблоки")), 0.4, 1.6);
    if (t > 4.0)
        text = l10n::trFormat(QStringLiteral("1. Яблоки\n2. Мёд\n3. {0}"), {kit.typed(l10n::tr(QStringLiteral("Орехи")), 4.0, 5.0)});
    else if (t > 3.6)
        text = l10n::tr(QStringLiteral("1. Яблоки\n2. Мёд\n3. "));
    else if (t > 2.4)
        text = l10n::trFormat(QStringLiteral("1. Яблоки\n2. {0}"), {kit.typed(l10n::tr(QStringLiteral("Мёд")), 2.4, 3.2)});
    else if (t > 2.0)
        text = l10n::tr(QStringLiteral("1. Яблоки\n2. "));
    // One cap serves both presses. It changes over at 3.0 s, when it is unlit for either moment,
    // so the switch cannot be seen.
    const DemoView cap = key(kit, l10n::tr(QStringLiteral("⏎ Новая строка")), t < 3.0 ? 2.0 : 3.6);
    return kit.chat({kit.place(kit.bubble(l10n::tr(QStringLiteral("Что купить?"))), {.left = 12, .top = 62}),
                     kit.place(kit.centerRow(cap), {.left = 0, .top = 128})},
                    {.composer = kit.composer(text)});
}

DemoFrame pollFromListScene(const DemoKit &kit)
{
    using namespace composing_demo;
    const VelminaColors &colors = kit.colors();
    // Carries the card 60 px right and 40 px down, towards the place where the poll appears.
    const double g = kit.phase(2.6, 3.2);
    QList<DemoView> lines{kit.text(l10n::tr(QStringLiteral("Скопировано")), kit.style(11, colors.textSec))};
    // The same three words as the poll's options, in the same order, so the card visibly turns
    // into the poll.
    for (const char *day : {"Пятница", "Суббота", "Воскресенье"})
        lines << kit.text(l10n::tr(QString::fromUtf8(day)), kit.style(14));
    const DemoView list = kit.column(lines, 2);
    const DemoView card = kit.panel(list, {150, list.size.height() + 20}, colors.surface, 14, QStringLiteral("clipboard"),
                                    QPointF(12, 10));
    const DemoView chip = kit.chip(l10n::tr(QStringLiteral("Опрос из списка")), {}, demo_glyphs::poll());
    const double pop = kit.phase(3.0, 3.6, DemoCurve::easeOutBack);
    // The first rest is on the chip, pressed at 2.5 s; the second is on the poll, pressed at 5.3
    // s, right before its bars fill.
    const DemoView finger = kit.finger({{1.2, 300, 260}, {2.0, 250, 112}, {2.8, 250, 112}, {4.6, 180, 152},
                                        {5.5, 180, 152}, {6.0, 260, 260}},
                                       {}, {2.5, 5.3});
    // The card fades until 3.2 s while the poll fades in from 3.0 s, so the two overlap briefly
    // and the chat is never empty between them.
    return kit.chat({kit.place(card, {.left = 20, .top = 64, .opacity = 1 - kit.phase(2.8, 3.2), .shift = {60 * g, 40 * g}}),
                     kit.place(chip, {.top = 96, .right = 16, .opacity = kit.window(0.8, 2.8)}),
                     kit.place(poll(kit), {.left = 60, .top = 70, .opacity = kit.phase(3.0, 3.3), .scale = 0.9 + 0.1 * pop}),
                     finger},
                    {.composer = kit.composer({}, {.caret = false}),
                     .name = l10n::tr(QStringLiteral("Друзья")),
                     .status = l10n::tr(QStringLiteral("12 участников"))});
}

DemoFrame emojiSuggestionsScene(const DemoKit &kit)
{
    using namespace composing_demo;
    const VelminaColors &colors = kit.colors();
    const double t = kit.t();
    // Used for both the opacity and the scale, so the strip shrinks back as it fades out.
    const double w = kit.window(1.5, 3.2);
    // The composer's own bar: its stadium and a cell per emoji.
    constexpr double inset = 4;
    // The composer's own cell size, so the strip here follows it if that changes.
    const QSizeF cell = kEmojiSuggestionCell;
    DemoView strip{{3 * cell.width() + 2 * inset, cell.height() + 3}, {}};
    // The fill is captured by value, since painting happens after this function is done.
    strip.items.push_back(demo_parts::painted(QRectF(QPointF(), strip.size), QStringLiteral("suggestions"),
                                              [fill = colors.raised()](QPainter &p, const QRectF &r) {
                                                  paintEmojiSuggestionBarFace(p, r, fill);
                                              }));
    int i = 0;
    for (const char *emoji : {"🎉", "🥳", "🌊"}) {
        const DemoView face = named(kit.text(QString::fromUtf8(emoji), kit.style(20, colors.textMain, 1.3)), QStringLiteral("suggestion"));
        // Centres each emoji in its cell by its measured size, because glyph widths differ. The
        // counter moves on in this very expression, so it must appear in it only once.
        face.appendTo(strip, {inset + cell.width() * i++ + (cell.width() - face.size.width()) / 2,
                              1 + (cell.height() - face.size.height()) / 2});
    }
    // The finished text replaces the typed word when the strip's window ends at 3.2 s, just after
    // the tap at 3.1 s.
    const QString text = t > 3.2 ? l10n::tr(QStringLiteral("Ура 🎉")) : kit.typed(l10n::tr(QStringLiteral("Ура")), 0.5, 1.3);
    const DemoView finger = kit.finger({{1.9, 260, 230}, {2.6, 68, 214}, {3.3, 68, 214}, {3.8, 200, 240}}, {}, {3.1});
    return kit.chat({kit.place(kit.bubble(l10n::tr(QStringLiteral("Едем на море!"))), {.left = 12, .top = 84}), finger},
                    {.composer = kit.composer(text),
                     .over = kit.place(strip, {.left = 40, .bottom = 66, .opacity = w, .scale = 0.85 + 0.15 * w,
                                               .origin = Qt::AlignBottom | Qt::AlignLeft})});
}

} // namespace velmina
