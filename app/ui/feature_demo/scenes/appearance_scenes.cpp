// How the chat screen and the window can look: the message field floating
// or attached, the bottom bar floating or at the edge, the list's density,
// new messages sliding in and where reactions sit.

#include "ui/feature_demo/scenes/feature_demo_scenes.h"

#include "l10n/tr.h"
#include "ui/feature_demo/demo_kit_parts.h"
#include "ui/feature_demo/demo_scene_support.h"
#include "theme/color_utils.h"
#include "ui/bubbles/reaction_row.h"
#include "ui/glass/glass_bottom_nav.h"

#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace appearance_demo {

using demo_parts::marker;
using demo_parts::named;
using demo_parts::shadow;
using demo_parts::spacer;

// The stage of a loop cut in three (held within 0..2 at its very end) and
// how far into it the moment is, 0..1.
struct Stage {
    // Picks the entry of each scene's three-long arrays, so it must stay within 0..2.
    int index;
    double into;
};
// Spreads the loop over 0..3 and splits that into a whole part and a rest. In a loop of 9 s, t = 4
// gives s = 1.33, so index 1 and into 0.33.
Stage stageOf(const DemoKit &kit)
{
    const double s = 3 * kit.t() / kit.total();
    // At t equal to the total, s is 3 and its floor would index past a three-entry array. The
    // clamp keeps index 2, and into then comes out as 1, the finished end of the last stage.
    const int k = std::clamp(int(std::floor(s)), 0, 2);
    return {k, s - k};
}

// An accent chip across the stage's middle.
DemoView accentChip(const DemoKit &kit, const QString &label)
{
    return kit.centerRow(kit.chip(label, kit.colors().accent, {}, kit.colors().onPrimary()));
}

// The bubbles' own reaction strip with one "❤️" of two, as a capsule
// (without its add button: a demonstration has nothing to add) or as the
// compact line beside the time.
DemoView heartStrip(const DemoKit &kit, ReactionRowForm form, QColor fill, QColor ink)
{
    // Only the emoji and its count are filled in; the layout works out every rectangle from them,
    // the form and the font.
    ReactionRowContent content;
    content.visible.push_back({.emoji = QString::fromUtf8("❤️"), .count = 2});
    ReactionRowLayout layout = layoutReactionRow(content, form, kit.fontFor(kit.style(form == ReactionRowForm::compact ? 10.5 : 13)), 1.0);
    // Cuts the capsule back to its last reaction. The gap before the first button is repeated
    // after the last one: with the strip from 0 and a button over 4..44, the right edge becomes
    // 48. The add rectangle is then made null, the same state this condition reads as having no
    // add button.
    if (form == ReactionRowForm::capsule && !layout.add.isNull() && !layout.buttons.empty()) {
        const double pad = layout.buttons.front().rect.left() - layout.rect.left();
        layout.rect.setRight(layout.buttons.back().rect.right() + pad);
        layout.add = QRectF();
    }
    const QColor border = kit.colors().border, accent = kit.colors().accent;
    // The lambda captures the layout and colours by value, because the item is painted after this
    // function has returned and its locals are gone.
    DemoItem item = demo_parts::painted(QRectF(QPointF(), layout.rect.size()), QStringLiteral("reaction"),
                                        [layout, fill, border, ink, accent](QPainter &p, const QRectF &r) {
                                            p.save();
                                            // The layout paints in its own coordinates; this moves
                                            // its top left corner onto the item's, wherever the
                                            // scene has placed it. The save and restore around it
                                            // keep the shift from reaching later items.
                                            p.translate(r.topLeft() - layout.rect.topLeft());
                                            layout.paint(p, fill, border, ink, accent);
                                            p.restore();
                                        });
    // The painting callback does not tell what it draws, so the item also carries its content as
    // text.
    item.text = QString::fromUtf8("❤️ 2");
    return {layout.rect.size(), {item}};
}

// A bubble sliding in from its own edge and rising 14 px over 0.45 s.
DemoView message(const DemoKit &kit, const QString &text, bool out, double start, double top)
{
    // One eased share drives opacity, shift and scale together, so they all settle at the same
    // moment, 0.45 s after the start.
    const double x = kit.phase(start, start + 0.45, DemoCurve::easeOutCubic);
    // Only an outgoing bubble gets a read state; an incoming one passes no value at all, which is
    // not the same as passing false.
    const DemoView bubble = kit.bubble(text, {.read = out ? std::optional<bool>(true) : std::nullopt, .out = out});
    // Outgoing starts 18 px to the right and incoming 18 px to the left, both 14 px low. At x =
    // 0.5 an outgoing bubble is still 9 px right and 7 px down.
    const QPointF shift((out ? 18 : -18) * (1 - x), 14 * (1 - x));
    const double scale = 0.92 + 0.08 * x;
    // The scale's origin is the bottom corner on the bubble's own side, so growing from 0.92 to 1
    // does not pull it off its margin.
    return out ? kit.place(bubble, {.top = top, .right = 12, .opacity = x, .shift = shift, .scale = scale,
                                    .origin = Qt::AlignBottom | Qt::AlignRight})
               : kit.place(bubble, {.left = 12, .top = top, .opacity = x, .shift = shift, .scale = scale,
                                    .origin = Qt::AlignBottom | Qt::AlignLeft});
}

// The chat list's rows, one under another from `top`; rows off the stage
// are not built.
DemoView chatList(const QList<DemoView> &rows, double top)
{
    // The result has the stage's size however many rows there are, so it can be laid over the
    // whole stage.
    DemoView out{kDemoStage, {}};
    for (const DemoView &row : rows) {
        // `top` may be negative when a scene scrolls the list. A row that only touches a stage
        // edge counts as outside.
        if (top < kDemoStage.height() && top + row.size.height() > 0)
            row.appendTo(out, {0, top});
        // Skipped rows advance the offset too; otherwise the rows after them would jump up as soon
        // as one left the stage.
        top += row.size.height();
    }
    return out;
}

} // namespace appearance_demo

DemoFrame attachedComposerScene(const DemoKit &kit)
{
    using namespace appearance_demo;
    // The product of a rise and a reversed fall: 0 until 1.6 s, 1 from 2.3 to 4.8 s, and 0 again
    // from 5.5 s, so the loop ends in the look it began with.
    const double a = kit.phase(1.6, 2.3) * (1 - kit.phase(4.8, 5.5));
    // The side margin shrinks from 10 px to 0, and the field widens by twice that, from 320 to 340
    // on the 340 px stage. The attached style is a yes or no, so it flips once the move is past
    // its middle.
    const double inset = 10 * (1 - a);
    const DemoView field = kit.composer(l10n::tr(QStringLiteral("Договорились")),
                                        {.attached = a > 0.5, .width = kDemoStage.width() - 2 * inset});
    // The chat with its header; the scene places its own field, last.
    return kit.chat({kit.place(kit.bubble(l10n::tr(QStringLiteral("Во сколько завтра?"))), {.left = 12, .top = 72}),
                     kit.place(kit.bubble(l10n::tr(QStringLiteral("В семь")), {.read = true, .out = true}), {.top = 130, .right = 12}),
                     kit.place(kit.box({kDemoStage.width(), 60}, kit.colors().raised(), 0, QStringLiteral("composer-band")),
                               {.left = 0, .bottom = 0, .opacity = a}),
                     kit.place(field, {.left = inset, .bottom = 8 * (1 - a)})});
}

DemoFrame floatingNavigationScene(const DemoKit &kit)
{
    using namespace appearance_demo;
    const VelminaColors &colors = kit.colors();
    // Share of floating: 0 is the bar at the edge, 1 the bar fully lifted. Everything that differs
    // between the two looks below is scaled by it.
    const double f = kit.phase(1.4, 2.2) * (1 - kit.phase(4.6, 5.4));
    const char *names[] = {"Анна", "Семья", "Игорь", "Работа", "Мария", "Клуб", "Олег"};
    const char *previews[] = {"Привет!", "Фото", "Договорились"};
    QList<DemoView> rows;
    // Seven rows are more than the three previews, so the previews repeat: row 6 shows the first
    // one again.
    for (int i = 0; i < 7; ++i)
        rows << kit.chatRow(l10n::tr(QString::fromUtf8(names[i])), l10n::tr(QString::fromUtf8(previews[i % 3])), {.at = {}});
    // The bar carries the app's own first five tabs.
    const QList<NavigationCatalogEntry> tabs = navigationItemCatalog({});
    // The bar loses 36 px in width while its left offset grows to 18 px, so it stays centred: 18 +
    // 304 + 18 = 340.
    const double width = kDemoStage.width() - 36 * f;
    constexpr double height = 54;
    DemoView bar{{width, height}, {}};
    // The shadow goes in before the face so that it lies beneath it, and is left out altogether
    // while the bar is at the edge.
    if (f > 0)
        bar.items.push_back(shadow(QRectF(0, 0, width, height), 27 * f, QColor::fromRgbF(0, 0, 0, float(0.18 * f)), {0, 6}, 18));
    QColor fill = colors.raised();
    // Scales the colour's own alpha, so a theme colour that is already translucent stays in
    // proportion. Fully floating, an opaque fill ends at 0.93.
    fill.setAlphaF(float(fill.alphaF() * (1 - 0.07 * f)));
    // The radius reaches 27, half of the 54 px height, which makes the ends full half circles.
    DemoView face = kit.box({width, height}, fill, 27 * f, QStringLiteral("navigation-bar"));
    face.items.front().value = f;
    face.appendTo(bar);
    // Slots are a fifth of the current width, so the icons draw closer as the bar narrows: 68 px
    // apart at the edge, 60.8 floating.
    const double slot = width / 5;
    // The second bound keeps a catalog with fewer than five entries from being read past its end;
    // the slots stay a fifth wide in that case.
    for (int i = 0; i < 5 && i < tabs.size(); ++i)
        named(kit.icon(tabs[i].item.icon, 21, i == 0 ? colors.accent : colors.textSec), QStringLiteral("navigation-icon"), tabs[i].id)
            .appendTo(bar, {slot * i + (slot - 21) / 2, (height - 21) / 2});
    // The list sways between 40 px above and 20 px below the stage's top, which shows rows passing
    // behind the bar.
    return demo_parts::onBackground(kit, {chatList(rows, 30 * std::sin(1.2 * kit.t()) - 10),
                                          kit.place(bar, {.left = 18 * f, .bottom = 14 * f})});
}

DemoFrame densityScene(const DemoKit &kit)
{
    using namespace appearance_demo;
    const Stage stage = stageOf(kit);
    // Wraps from the last density to the first, so the final moment has the same padding and
    // radius as the opening one and the loop has no jump.
    const int next = (stage.index + 1) % 3;
    // Each stage holds its density for 80% of its time and moves to the next in the last 20%. At
    // into = 0.9 the share is 0.5, which gives padding 7 and radius 18 between the first two.
    const double d = demoEase(DemoCurve::easeInOutCubic, std::clamp((stage.into - 0.8) / 0.2, 0.0, 1.0));
    const double paddings[] = {5, 9, 13};
    const double radii[] = {16, 20, 24};
    const double padding = paddings[stage.index] + (paddings[next] - paddings[stage.index]) * d;
    const double radius = radii[stage.index] + (radii[next] - radii[stage.index]) * d;
    struct Row {
        const char *name, *preview, *at;
    };
    const Row list[] = {{"Анна", "Смотри, какой снег!", "12:40"}, {"Семья", "Папа: купил ёлку", "11:05"},
                        {"Игорь", "Фото", "10:12"},               {"Работа", "Отчёт готов", "вчера"},
                        {"Мария", "До встречи!", "вчера"},        {"Клуб", "Новая запись", "пн"}};
    QList<DemoView> rows;
    for (const Row &row : list) {
        // The clock times are times, not words.
        const QString at = QString::fromUtf8(row.at).contains(QLatin1Char(':')) ? QString::fromUtf8(row.at)
                                                                                 : l10n::tr(QString::fromUtf8(row.at));
        // Padding and radius travel as one pair, in that order; both are interpolated with the
        // same share.
        rows << kit.chatRow(l10n::tr(QString::fromUtf8(row.name)), l10n::tr(QString::fromUtf8(row.preview)),
                            {.at = at, .density = QPair<double, double>(padding, radius)});
    }
    const char *labels[] = {"Компактная", "Обычная", "Крупная"};
    // The caption cannot be blended, so it changes to the next name once the rows are more than
    // halfway there.
    const int shown = d > 0.5 ? next : stage.index;
    const DemoView chip = accentChip(kit, l10n::tr(QString::fromUtf8(labels[shown])));
    // The marker records the exact padding and the stage it belongs to. Its index changes at the
    // stage's boundary, a little later than the caption.
    return demo_parts::onBackground(kit, {chatList(rows, 12), kit.place(chip, {.left = 0, .bottom = 12}),
                                          marker(QStringLiteral("density"), padding, QString::number(stage.index))});
}

DemoFrame messageAnimationScene(const DemoKit &kit)
{
    using namespace appearance_demo;
    // The lift begins at 3.6 s, the moment the fourth message starts, and makes room for it.
    const double p = kit.phase(3.6, 4.0) * 52;
    // The messages stand 50 px apart, and taking the same lift from each keeps that spacing: the
    // tops 66, 116, 166 and 216 end at 14, 64, 114 and 164.
    return kit.chat({message(kit, l10n::tr(QStringLiteral("Привет!")), false, 0.5, 66 - p),
                     message(kit, l10n::tr(QStringLiteral("Привет, как ты?")), true, 1.5, 116 - p),
                     message(kit, l10n::tr(QStringLiteral("Отлично, еду к тебе")), false, 2.5, 166 - p),
                     message(kit, l10n::tr(QStringLiteral("Жду!")), true, 3.6, 216 - p),
                     marker(QStringLiteral("conversation-lift"), p)},
                    {.composer = kit.composer({}, {.caret = false})});
}

DemoFrame reactionPlacementScene(const DemoKit &kit)
{
    using namespace appearance_demo;
    const Stage stage = stageOf(kit);
    // The strip pops in during the first quarter of its stage and overshoots its full size
    // slightly before settling; for the rest it stays at 1.
    const double g = demoEase(DemoCurve::easeOutBack, std::clamp(stage.into / 0.25, 0.0, 1.0));
    const QString text = l10n::tr(QStringLiteral("Отличная идея!"));
    const VelminaColors &colors = kit.colors();
    // Taken from the outgoing bubble's colour, so that what sits inside the bubble stays readable
    // on any theme.
    const QColor ink = readableTextOn(colors.msgOut);
    const DemoView pill = heartStrip(kit, ReactionRowForm::capsule, colors.raised(), colors.textMain);
    DemoBubble parts{.read = true, .out = true};
    // Inside the bubble the strip is handed over as part of its content, so the bubble is built
    // after it. Checking g > 0 leaves the strip out entirely before it starts to grow.
    if (stage.index == 1 && g > 0) {
        const DemoView inside = heartStrip(kit, ReactionRowForm::capsule, demo_parts::faded(ink, 0.12), ink);
        // The placing gets the strip's own size to work in, not the stage's, and scaling does not
        // change it, so the bubble has its final size while the strip grows.
        parts.below = kit.column({spacer(1, 4), kit.place(inside, {.scale = g, .origin = Qt::AlignLeft | Qt::AlignVCenter}, inside.size)});
    } else if (stage.index == 2 && g > 0) {
        const DemoView meta = heartStrip(kit, ReactionRowForm::compact, Qt::transparent, colors.textMain);
        parts.meta = kit.place(meta, {.scale = g, .origin = Qt::AlignRight | Qt::AlignVCenter}, meta.size);
    }
    const DemoView bubble = kit.bubble(text, parts);
    // The column starts as large as the bubble alone; just the outside stage makes it taller.
    DemoView column{bubble.size, {}};
    bubble.appendTo(column);
    if (stage.index == 0 && g > 0) {
        // Under the bubble, over its lower edge by 4 px, at its trailing end.
        kit.place(pill, {.scale = g, .origin = Qt::AlignTop | Qt::AlignRight}, pill.size)
            .appendTo(column, {bubble.size.width() - pill.size.width(), bubble.size.height() - 4});
        // Counts the overlap once: a 40 px bubble with a 26 px strip gives 62 px.
        column.size.setHeight(bubble.size.height() - 4 + pill.size.height());
    }
    const char *labels[] = {"Снаружи", "Внутри", "У времени"};
    return kit.chat({kit.place(column, {.top = 108, .right = 16}),
                     kit.place(accentChip(kit, l10n::tr(QString::fromUtf8(labels[stage.index]))), {.left = 0, .top = 206}),
                     marker(QStringLiteral("reaction-stage"), stage.index)},
                    {.composer = kit.composer({}, {.caret = false})});
}

} // namespace velmina
