// Inside a chat: sending a text and seeing it read, one message's menu,
// selecting several messages and forwarding them, and replying.

#include "ui/learning/scenes/learning_scene_builders.h"

#include "theme/color_utils.h"
#include "ui/learning/scenes/scene_support.h"

namespace velmina {

using namespace learning_scenes;

namespace {

// A menu opening under its message: faded by the window, grown about its
// top left corner.
DemoView openingMenu(const DemoKit &kit, const DemoView &menu, double from, double to, QPointF at)
{
    // The growth takes half a second from `from`, whatever `to` is, and easeOutBack carries it a
    // little past full size before it settles. Opacity follows the whole window, so the menu fades
    // out at full size instead of shrinking.
    return kit.place(menu, {.left = at.x(), .top = at.y(), .opacity = kit.window(from, to),
                            .scale = 0.88 + 0.12 * kit.phase(from, from + 0.5, DemoCurve::easeOutBack),
                            .origin = Qt::AlignTop | Qt::AlignLeft});
}

// The mark beside a message in selection mode: an empty ring in the divider colour, or a filled
// accent disc with a check mark.
DemoView tickCircle(const DemoKit &kit, bool selected)
{
    const VelminaColors &colors = kit.colors();
    DemoView out{{22, 22}, {}};
    DemoItem circle;
    circle.rect = QRectF(0, 0, 22, 22);
    circle.role = QStringLiteral("tick-circle");
    circle.value = selected ? 1 : 0;
    circle.paint = [selected, accent = colors.accent, edge = selected ? colors.accent : kit.divider()](QPainter &p,
                                                                                                   const QRectF &r) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(selected ? accent : QColor(Qt::transparent));
        p.setPen(QPen(edge, 1.6));
        // The inset of 0.8 is half the pen's 1.6, so the ring's outer edge keeps to the 22 box in
        // both states.
        p.drawEllipse(r.adjusted(0.8, 0.8, -0.8, -0.8));
    };
    out.items.push_back(circle);
    if (selected)
        kit.icon(glyphs::check(), 13, colors.onPrimary()).appendTo(out, {4.5, 4.5});
    return out;
}

// Stands in for the chat's header while messages are selected. The count comes from the caller,
// which derives it from the same moments that tick the circles.
DemoView selectionBar(const DemoKit &kit, int count)
{
    const VelminaColors &colors = kit.colors();
    const double width = kDemoStage.width();
    DemoView bar = kit.box({width, 48}, colors.sidebar(), 0, QStringLiteral("selection-bar"));
    kit.icon(glyphs::close(), 20, colors.textMain).appendTo(bar, {12, 14});
    DemoTextStyle digits = kit.style(16);
    digits.display = true;
    const DemoView number = named(kit.text(QString::number(count), digits), QStringLiteral("selection-count"));
    // The number starts after the margin, the 20 icon and a space of 14, at x = 46.
    number.appendTo(bar, {12 + 20 + 14, (48 - number.size.height()) / 2});
    const VelminaIcon icons[] = {glyphs::trash(), glyphs::forward(), glyphs::more()};
    for (int i = 0; i < 3; ++i) {
        // The forward action alone lights up, with the tap at 5.7 in selectMessagesScene. The
        // other two get a flash of 0, so their circles are present but transparent.
        const double flash = i == 1 ? 0.24 * kit.pulse(5.7) : 0;
        DemoView circle = kit.box({36, 36}, faded(colors.accent, flash), 18, QStringLiteral("selection-action"));
        circle.items.front().value = flash;
        kit.icon(icons[i], 19, colors.textMain).appendTo(circle, {8.5, 8.5});
        // Counted from the right edge: on a stage 340 wide the circles start at 220, 256 and 292.
        // The middle one has its centre at (274, 24), the point the finger goes to in
        // selectMessagesScene.
        circle.appendTo(bar, {width - 12 - 36 * (3 - i), 6});
    }
    return bar;
}

// The texts are built first, since the bar takes their measured height. The view is declared 4
// higher than they are, which leaves a space before the message text that follows in the bubble.
DemoView quote(const DemoKit &kit)
{
    const VelminaColors &colors = kit.colors();
    const QColor ink = faded(readableTextOn(colors.msgOut), 0.75);
    const DemoView texts = kit.column({kit.text(sceneText("Анна"), kit.style(11.5, colors.accent, 1.3, 600)),
                                       kit.text(sceneText("Во сколько встреча?"), kit.style(12, ink))});
    DemoView out{{2.5 + 8 + texts.size.width(), texts.size.height() + 4}, {}};
    kit.box({2.5, texts.size.height()}, colors.accent, 1.25, QStringLiteral("quote-bar")).appendTo(out);
    texts.appendTo(out, {2.5 + 8, 0});
    return out;
}

} // namespace

// The text is typed by 1.7, sent with the tap at 2.6 and read after 4.6. One string serves both
// the composer and the bubble, so what is sent is what was typed.
DemoFrame sendTextScene(const DemoKit &kit)
{
    const double t = kit.t();
    const QString reply = sceneText("Привет! Да, заходи");
    const DemoView sent = kit.popIn(kit.bubble(reply, {.read = t > 4.6, .out = true, .time = QStringLiteral("12:41")}), 2.7);
    // The same limit as the bubble's read mark above, so the chip and the mark change in one
    // frame; move both together.
    const bool read = t > 4.6;
    const DemoView chip = kit.centerRow(read ? kit.chip(sceneText("Прочитано"), {}, glyphs::doubleCheck())
                                             : kit.chip(sceneText("Доставлено"), {}, glyphs::check()));
    const DemoView finger = kit.finger({{1.6, 220, 220}, {2.2, 311, 273}, {2.9, 311, 273}, {3.4, 240, 220}}, {}, {2.6});
    // The typed text stays in the composer up to and including 2.7, the moment the bubble starts
    // to pop in, so the text passes from one to the other without vanishing.
    return kit.chat({kit.place(kit.bubble(sceneText("Ты дома?")), {.left = 12, .top = 78}),
                     kit.place(sent, {.top = 138, .right = 14}),
                     kit.place(chip, {.left = 0, .top = 206, .opacity = kit.window(3.4, 6.2)}), finger},
                    {.composer = kit.composer(t <= 2.7 ? kit.typed(reply, 0.4, 1.7) : QString(), {.sendPress = kit.pulse(2.6)})});
}

// A long press opens the menu, the copy row lights up after 3.2, and the tap at 3.65 closes it.
// The snack starts at 3.9, after the menu has gone at 3.8, so the two don't overlap.
DemoFrame messageMenuScene(const DemoKit &kit)
{
    const double t = kit.t();
    // The highlighted row is given by its index in this list, and 2 is the copy row; a row put in
    // before it would shift the highlight. Without a value no row is lit.
    const DemoView menu = kit.actionMenu({{glyphs::reply(), sceneText("Ответить")},
                                          {glyphs::forward(), sceneText("Переслать")},
                                          {glyphs::copy(), sceneText("Скопировать")},
                                          {glyphs::selectText(), sceneText("Выделить текст")}},
                                         t > 3.2 ? std::optional<int>(2) : std::nullopt);
    const DemoView snack = kit.snack(sceneText("Скопировано"));
    DemoView over{kDemoStage, {}};
    openingMenu(kit, menu, 1.5, 3.8, {18, 108}).appendTo(over);
    // The snack is centred by its measured width, as the text is longer or shorter by language,
    // and rises the last 16 while it appears.
    kit.place(snack, {.left = (340 - snack.size.width()) / 2, .bottom = 62, .opacity = kit.window(3.9, 6.0),
                      .shift = {0, 16 * (1 - kit.phase(3.9, 4.3))}})
        .appendTo(over);
    const DemoView finger = kit.finger({{0.5, 260, 250}, {1.1, 90, 84}, {1.7, 90, 84}, {2.8, 100, 228},
                                        {3.9, 100, 228}, {4.4, 250, 200}},
                                       {}, {1.35, 3.65});
    return kit.chat({kit.place(kit.bubble(sceneText("Адрес: Лесная, 12")), {.left = 12, .top = 66}), finger},
                    {.composer = kit.composer({}, {.caret = false}), .over = over});
}

// Two motions run over the list: `e` opens selection mode and closes it again, `g` carries the
// messages away to the right once they are forwarded. The messages are placed by both, so the
// selection stays visible while they leave.
DemoFrame selectMessagesScene(const DemoKit &kit)
{
    const double t = kit.t();
    const double e = kit.phase(1.5, 1.9) * (1 - kit.phase(6.6, 7.0));
    const double g = kit.phase(5.9, 6.5);
    // The moment each message is ticked. The first falls into the long press from 1.1 to 1.8, the
    // other two are the taps at 2.9 and 3.8. The list is indexed alongside `messages`, so both
    // need the same length and order.
    constexpr double moments[] = {1.6, 2.9, 3.8};
    int count = 0;
    // Counts the moments already passed, strictly: at t = 3.0 the bar shows 2, and at 2.9 itself
    // still 1. The circles use the same comparison, so number and ticks agree.
    for (const double moment : moments)
        count += t > moment ? 1 : 0;

    // Plain pointers to literals, so the table can be constexpr; the texts are translated only
    // when the bubbles are made.
    struct Message {
        const char *text;
        bool out;
        const char *time;
    };
    constexpr Message messages[] = {{"Список готов", false, "12:40"}, {"Палатка у меня", true, "12:41"},
                                    {"Беру термос", false, "12:42"}};
    QList<DemoView> views;
    for (int i = 0; i < 3; ++i) {
        const Message &m = messages[i];
        DemoBubble parts{.out = m.out, .time = QString::fromLatin1(m.time)};
        if (m.out)
            parts.read = true;
        const DemoView bubble = kit.bubble(sceneText(m.text), parts);
        // The edge is left open here and set below by side. An outgoing bubble holds to the right
        // at 14 and doesn't move for the circles; an incoming one goes from 12 to 42, which clears
        // a circle that ends at 12 + 22 = 34.
        DemoPlace where{.top = 66 + 54.0 * i, .opacity = 1 - g, .shift = {260 * g, 0}};
        if (m.out)
            where.right = 14;
        else
            where.left = 12 + 30 * e;
        views << kit.place(bubble, where);
        // The circle starts 8 below the bubble's top. Its opacity is the product of both motions,
        // so it fades in with the mode and out with its message, but it doesn't slide along.
        views << kit.place(tickCircle(kit, t > moments[i]),
                           {.left = 12, .top = 74 + 54.0 * i, .opacity = (1 - g) * e, .scale = 0.7 + 0.3 * e});
    }
    // Header and bar swap at once in the middle of the motion, while the composer below fades
    // gradually with the same `e`.
    views << (e > 0.5 ? selectionBar(kit, count) : kit.header(sceneText("Друзья"), sceneText("3 участника")));
    views << kit.place(kit.composer({}, {.caret = false}), {.left = 10, .right = 10, .bottom = 8, .opacity = 1 - e});
    // The chip begins at 6.5, exactly when the messages have finished leaving, so it comes into
    // the emptied place.
    views << kit.place(kit.centerRow(kit.chip(sceneText("Переслано: 3"), {}, glyphs::forward())),
                       {.left = 0, .top = 130, .opacity = kit.window(6.5, 7.6)});
    // Added last, so that the finger is drawn over the bar and the bubbles.
    views << kit.finger({{0.5, 260, 250}, {1.0, 80, 84}, {1.9, 80, 84}, {2.7, 250, 138}, {3.1, 250, 138},
                         {3.6, 110, 192}, {4.2, 110, 192}, {5.2, 274, 24}, {6.0, 274, 24}, {6.4, 240, 220}},
                        {{1.1, 1.8}}, {2.9, 3.8, 5.7});
    // This scene lays its own header, bar and composer into `views`, so it is put on the plain
    // background and doesn't go through kit.chat as the others here do.
    return onBackground(kit, views);
}

DemoFrame replyScene(const DemoKit &kit)
{
    const double t = kit.t();
    // From just after 3.0 up to and including 5.9. That last moment is when the answer pops in, so
    // the preview strip, the caret and the typed text leave the composer as the bubble arrives.
    const bool replying = 3.0 < t && t <= 5.9;
    const DemoView menu = kit.actionMenu({{glyphs::reply(), sceneText("Ответить")},
                                          {glyphs::forward(), sceneText("Переслать")},
                                          {glyphs::copy(), sceneText("Скопировать")}},
                                         t > 2.5 ? std::optional<int>(0) : std::nullopt);
    DemoComposer parts{.caret = replying, .sendPress = kit.pulse(5.8)};
    if (replying) {
        const DemoView strip = kit.replyPreview(sceneText("Анна"), sceneText("Во сколько встреча?"));
        // The strip is uncovered by height from 0 to its full size between 3.0 and 3.4, so the
        // composer grows smoothly instead of jumping.
        parts.above = kit.clipped(strip, strip.size.height() * kit.phase(3.0, 3.4));
    }
    const QString answer = sceneText("В семь у входа");
    // The bubble carries the quote above its text, repeating the message replied to. Its moment
    // 5.9 has to match the end of `replying`.
    const DemoView sent = kit.popIn(
        kit.bubble(answer, {.above = quote(kit), .read = true, .out = true, .time = QStringLiteral("12:42")}), 5.9);
    const DemoView finger = kit.finger({{0.4, 260, 250}, {1.0, 90, 82}, {1.6, 90, 82}, {2.3, 90, 164}, {3.0, 90, 164},
                                        {3.6, 240, 220}, {5.1, 311, 273}, {6.0, 311, 273}, {6.5, 260, 210}},
                                       {}, {1.25, 2.75, 5.8});
    // The menu has faded out by 2.9 and the reply mode starts after 3.0, so the preview strip
    // isn't seen together with the menu.
    return kit.chat({kit.place(kit.bubble(sceneText("Во сколько встреча?")), {.left = 12, .top = 64}),
                     kit.place(sent, {.top = 128, .right = 14}), finger},
                    {.composer = kit.composer(replying ? kit.typed(answer, 3.6, 4.9) : QString(), parts),
                     .over = openingMenu(kit, menu, 1.4, 2.9, {18, 106})});
}

} // namespace velmina
