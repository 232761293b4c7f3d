// Changing what was sent: correcting a message, reacting to one and pinning
// it, and scheduling a message for later.

#include "ui/learning/scenes/learning_scene_builders.h"

#include "theme/color_utils.h"
#include "ui/learning/scenes/scene_support.h"

#include <algorithm>
#include <cmath>

namespace velmina {

using namespace learning_scenes;

namespace {

// The composer field's room above its text row (its width less the button,
// the gap and the field's inner spacing).
constexpr double kAboveWidth = kDemoComposerWidth - 7 - 38 - 11 - 10;

// The label gets what the pencil, the closing cross and a gap of 8 beside either leave of the
// width.
DemoView editBar(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    const DemoView label = kit.line(sceneText("Изменение сообщения"), kit.style(12, colors.accent, 1.3, 600),
                                    kAboveWidth - 14 - 8 - 15 - 8);
    DemoView bar{{kAboveWidth, std::max(label.size.height(), 15.0) + 6}, {}};
    // The bar is 6 higher than its row, and that room stays free below, before the text being
    // edited. With a label 16 high the bar is 22 and the row 16, so the pencil is at 1 and the
    // cross at 0.5.
    const double row = bar.size.height() - 6;
    named(kit.icon(glyphs::pencil(), 14, colors.accent), QStringLiteral("edit-bar")).appendTo(bar, {0, (row - 14) / 2});
    label.appendTo(bar, {14 + 8, (row - label.size.height()) / 2});
    kit.icon(glyphs::close(), 15, colors.textSec).appendTo(bar, {kAboveWidth - 15, (row - 15) / 2});
    return bar;
}

DemoView pinnedBar(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    const double width = kDemoStage.width();
    DemoView bar = kit.box({width, 36}, colors.surface, 0, QStringLiteral("pinned-bar"));
    kit.box({2.5, 22}, colors.accent, 1.25).appendTo(bar, {12, 7});
    // The text gets 340 - 24 - 12.5 - 14 - 16 = 273.5. It starts at 24.5, after the accent stripe,
    // and ends by 298, which leaves 16 before the pin at 314.
    const DemoView text = kit.line(sceneText("Сбор в субботу в 9:00"), kit.style(12.5), width - 24 - 12.5 - 14 - 16);
    text.appendTo(bar, {12 + 2.5 + 10, (36 - text.size.height()) / 2});
    kit.icon(glyphs::pin(), 14, colors.accent).appendTo(bar, {width - 12 - 14, 11});
    return bar;
}

// The label comes as the Russian source text and is translated here. A tint marks the option with
// the accent colour at that strength; without one it keeps the body colour.
DemoView scheduleOption(const DemoKit &kit, const char *label, std::optional<double> tint)
{
    const VelminaColors &colors = kit.colors();
    constexpr double width = 312;
    const DemoView text = kit.line(sceneText(label), kit.style(13.5), width - 28 - 15 - 8);
    const double height = text.size.height() + 18;
    DemoView row = kit.box({width, height}, tint ? faded(colors.accent, *tint) : colors.bgBody, 14,
                           QStringLiteral("schedule-option"));
    row.items.front().text = sceneText(label);
    row.items.front().value = tint.value_or(0);
    text.appendTo(row, {14, 9});
    kit.icon(glyphs::clock(), 15, colors.accent).appendTo(row, {width - 14 - 15, (height - 15) / 2});
    // The gap of 6 below is part of the option, so the caller lists the options with no gaps
    // between them, and the last one has it too.
    return kit.column({row, gap(1, 6)});
}

} // namespace

DemoFrame editMessageScene(const DemoKit &kit)
{
    const double t = kit.t();
    // The whole scene hangs on 5.8, just after the press of the send button at 5.7: the bubble
    // takes the corrected text and its edited time, and the composer loses the draft, the caret
    // and the edit bar.
    const bool edited = t > 5.8;
    const bool editing = 2.9 < t && t < 5.8;
    const DemoView message = kit.bubble(edited ? sceneText("Завтра в семь") : sceneText("Завтро в семь"),
                                        {.read = true, .out = true,
                                         .time = edited ? sceneText("изм. 12:43") : QStringLiteral("12:41")});
    // Half a sine wave makes the bubble swell to 1.05 in the middle and return to exactly 1, so it
    // neither jumps at the start nor stays enlarged.
    const double swell = 1 + 0.05 * std::sin(M_PI * kit.phase(5.8, 6.3));
    DemoComposer parts{.caret = editing, .sendPress = kit.pulse(5.7)};
    if (editing)
        parts.above = editBar(kit);
    // The draft opens with the message as it was sent, mistake included, and is replaced by the
    // corrected one at 4.0 in one step.
    const QString draft = !editing ? QString() : t < 4.0 ? sceneText("Завтро в семь") : sceneText("Завтра в семь");
    const DemoView menu = kit.actionMenu({{glyphs::pencil(), sceneText("Изменить")},
                                          {glyphs::copy(), sceneText("Скопировать")},
                                          {glyphs::trash(), sceneText("Удалить")}},
                                         t > 2.4 ? std::optional<int>(0) : std::nullopt, false);
    // The first item lights up at 2.4, before the tap at 2.6, and the menu is gone by 2.8, ahead
    // of the editing at 2.9. It grows from its top right corner, near the pressed message.
    const DemoView over = kit.place(menu, {.top = 160, .right = 20, .opacity = kit.window(1.4, 2.8),
                                           .scale = 0.88 + 0.12 * kit.phase(1.4, 1.9, DemoCurve::easeOutBack),
                                           .origin = Qt::AlignTop | Qt::AlignRight});
    const DemoView finger = kit.finger({{0.4, 100, 240}, {1.0, 270, 136}, {1.6, 270, 136}, {2.2, 230, 178},
                                        {2.9, 230, 178}, {3.6, 120, 240}, {5.2, 311, 273}, {5.9, 311, 273},
                                        {6.4, 240, 220}},
                                       {}, {1.2, 2.6, 5.7});
    return kit.chat({kit.place(kit.bubble(sceneText("Когда приедешь?")), {.left = 12, .top = 64}),
                     kit.place(message, {.top = 118, .right = 14, .scale = swell, .origin = Qt::AlignRight | Qt::AlignVCenter}),
                     finger},
                    {.composer = kit.composer(draft, parts), .over = over});
}

DemoFrame reactAndPinScene(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    const double t = kit.t();
    const double h = kit.phase(6.5, 7.0);
    // l is the plain share of the burst's 1.3 s, and p the same share eased. The flames fly out by
    // p, fast at first, while l serves their fall and fading.
    const double l = std::clamp((t - 2.5) / 1.3, 0.0, 1.0);
    const double p = demoEase(DemoCurve::easeOutCubic, l);
    QList<DemoView> views;
    // The pinned bar slides from 12 down to 48. The message and its reaction below move by the
    // same 34 * h, so they stay 42 apart while making room for it.
    if (h > 0)
        views << kit.place(pinnedBar(kit), {.left = 0, .top = 48 - 36 * (1 - h), .opacity = h});
    views << kit.place(kit.bubble(sceneText("Сбор в субботу в 9:00")), {.left = 12, .top = 82 + 34 * h});
    views << kit.place(kit.popIn(kit.reaction(QStringLiteral("🔥")), 2.5, Qt::AlignCenter), {.left = 24, .top = 124 + 34 * h});
    // Over once its 1.3 s have run (l reaches 1 at 3.8).
    if (t > 2.5 && t < 3.8) {
        // Twelve flames leave in steps of 30 degrees, with sizes of 10, 14 and 18 in turn. They
        // spread over an ellipse of 70 by 54 and sink by up to 24: the one at i = 0 ends at left
        // 160 and top 124, fully faded.
        for (int i = 0; i < 12; ++i) {
            const double size = 10 + 4 * (i % 3);
            const double angle = i * M_PI / 6;
            DemoView flame = named(kit.text(QStringLiteral("🔥"), kit.style(size, colors.textMain, 1.2)),
                                   QStringLiteral("burst"));
            flame.items.front().value = size;
            views << kit.place(flame, {.left = 90 + 70 * std::cos(angle) * p,
                                       .top = 100 + 54 * std::sin(angle) * p + 24 * l * l, .opacity = 1 - l});
        }
    }
    // One menu serves both openings. Their windows don't overlap, so the larger value is that of
    // the opening in progress. The second item lights up only after 5.9, so the first opening, for
    // the reaction, shows none lit.
    const double shown = std::max(kit.window(1.3, 2.5), kit.window(5.0, 6.3));
    const DemoView menu = kit.actionMenu({{glyphs::reply(), sceneText("Ответить")},
                                          {glyphs::pin(), sceneText("Закрепить")},
                                          {glyphs::copy(), sceneText("Скопировать")}},
                                         t > 5.9 ? std::optional<int>(1) : std::nullopt);
    // The taps lead the changes by a little: 2.45 before the reaction pops in at 2.5, and 6.2
    // before the pinned bar starts at 6.5.
    views << kit.finger({{0.4, 260, 250}, {0.9, 90, 100}, {1.5, 90, 100}, {2.1, 130, 144}, {2.8, 130, 144},
                         {4.4, 90, 100}, {5.1, 90, 100}, {5.7, 90, 222}, {6.5, 90, 222}, {7.0, 240, 250}},
                        {}, {1.15, 2.45, 4.9, 6.2});
    return kit.chat(views, {.composer = kit.composer({}, {.caret = false}), .name = sceneText("Друзья"),
                            .over = kit.place(menu, {.left = 18, .top = 126, .opacity = shown, .scale = 0.9 + 0.1 * shown,
                                                     .origin = Qt::AlignTop | Qt::AlignLeft}),
                            .status = sceneText("12 участников")});
}

DemoFrame scheduleScene(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    const double t = kit.t();
    const QString wish = sceneText("С днём рождения!");
    // d shows the tool column above the composer and f the sheet with the times. The sheet opens
    // and closes entirely within the column's stay, so the column is there again for the sending
    // at 6.0.
    const double d = kit.phase(1.0, 1.4, DemoCurve::easeOutBack) * (1 - kit.phase(6.0, 6.3));
    const double f = kit.phase(2.6, 3.1) * (1 - kit.phase(4.6, 5.0));

    // The clock's colour is derived from the outgoing bubble's own colour, so it stays readable
    // when the theme changes.
    const DemoView meta = kit.icon(glyphs::clock(), 11, faded(readableTextOn(colors.msgOut), 0.66));
    const DemoView scheduled = kit.popIn(kit.bubble(wish, {.meta = meta, .out = true, .time = sceneText("завтра, 09:00")}), 6.1);

    DemoTextStyle title = kit.style(15, colors.textMain, 1.3, 700);
    // Only the third option carries a tint. It rests at 0.08 and rises to 0.28 with the tap at
    // 4.2, so the choice stands out before it is pressed.
    const DemoView sheetContent = kit.column({kit.text(sceneText("Отправить позже"), title), gap(1, 8),
                                              scheduleOption(kit, "Через час", {}),
                                              scheduleOption(kit, "Сегодня в 21:00", {}),
                                              scheduleOption(kit, "Завтра в 09:00", 0.08 + 0.2 * kit.pulse(4.2))});
    // The order decides what covers what: the scrim and the sheet come last and lie over the tool
    // column. The column's opacity is clamped because d can pass 1, and its scale is left to
    // overshoot.
    DemoView over{kDemoStage, {}};
    kit.place(kit.toolColumn(2, kit.pulse(2.5), t > 4.3),
              {.right = 13, .bottom = 54, .opacity = std::clamp(d, 0.0, 1.0), .scale = 0.9 + 0.1 * d,
               .origin = Qt::AlignBottom | Qt::AlignHCenter})
        .appendTo(over);
    const DemoView snack = kit.snack(sceneText("Запланировано на завтра, 09:00"));
    kit.place(snack, {.left = (340 - snack.size.width()) / 2, .bottom = 62, .opacity = kit.window(6.5, 8.2),
                      .shift = {0, 16 * (1 - kit.phase(6.5, 6.9))}})
        .appendTo(over);
    kit.scrim(f).appendTo(over);
    kit.sheet(sheetContent, f, 186).appendTo(over);
    const DemoView finger = kit.finger({{1.5, 200, 180}, {2.2, 311, 196}, {2.8, 311, 196}, {3.6, 130, 262},
                                        {4.5, 130, 262}, {5.2, 311, 273}, {6.2, 311, 273}, {6.7, 250, 200}},
                                       {}, {2.5, 4.2, 6.0});
    // The composer keeps the typed wish until 6.1, the moment the scheduled bubble pops in, so the
    // text seems to move from one to the other. A change of either time needs the same change in
    // the other.
    const bool holding = t <= 6.1;
    return kit.chat({kit.place(scheduled, {.top = 96, .right = 14}), finger},
                    {.composer = kit.composer(holding ? kit.typed(wish, 0.3, 1.5) : QString(),
                                              {.caret = holding, .sendPress = kit.pulse(6.0)}),
                     .over = over});
}

} // namespace velmina
