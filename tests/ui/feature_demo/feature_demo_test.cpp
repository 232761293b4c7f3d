// The demonstrations: the toolkit's blocks read at chosen moments, the
// player on a fake clock (passes, pauses, rest, fades, what stops it), and
// the sheet a setting's play button opens, with its switch.

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "platform/app_lifecycle.h"
#include "ui/feature_demo/demo_kit.h"
#include "ui/feature_demo/demo_painters.h"
#include "ui/feature_demo/feature_demo_player.h"
#include "ui/feature_demo/feature_demo_scene.h"
#include "ui/navigator_test_window.h"
#include "ui/widgets/feature_demo.h"
#include "ui/layout/snack_face.h"
#include "ui/widgets/velmina_switch.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <gtest/gtest.h>

using namespace velmina;
using namespace velmina::testing;

namespace {

// Builds a kit for one moment of a scene without any window: the palette comes from a null widget,
// both font lists name a plain "Sans", and the loop is 9 seconds unless told otherwise, so the
// times sampled below, up to 7, stay inside it. A kit describes a single moment, so a test that
// needs another moment builds another kit.
DemoKit kitAt(double t, double total = 9)
{
    VelminaColors colors = VelminaColors::of(nullptr);
    return DemoKit(t, total, colors, QColor(Qt::gray), false, {QStringLiteral("Sans")}, {QStringLiteral("Sans")});
}

TEST(DemoKitTiming, PhaseWindowAndPulseAtTheirEdges)
{
    struct Case {
        double t;
        double phase;  // phase(1, 2)
        double window; // window(1, 3)
        double pulse;  // pulse(5)
    };
    // The pulse is a triangle 0.18 s wide on each side of its moment: 4.91 lies 0.09 s before 5,
    // which gives 0.5, and 5.18 is already back at 0. The window is still 0 exactly at its start,
    // fully 1 by 1.5 and 0 again at 3.25, while the phase stays at 1 once its end has passed.
    for (const Case &c : {Case{0, 0, 0, 0}, Case{1, 0, 0, 0}, Case{1.5, 0.5, 1, 0}, Case{2, 1, 1, 0},
                          Case{3.25, 1, 0, 0}, Case{4.91, 1, 0, 0.5}, Case{5, 1, 0, 1}, Case{5.09, 1, 0, 0.5},
                          Case{5.18, 1, 0, 0}, Case{7, 1, 0, 0}}) {
        // The time is streamed into each expectation below because the loop runs ten cases through
        // the same lines, and a failure would otherwise not say which one broke.
        const DemoKit kit = kitAt(c.t);
        EXPECT_NEAR(kit.phase(1, 2), c.phase, 1e-9) << c.t;
        EXPECT_NEAR(kit.window(1, 3), c.window, 1e-9) << c.t;
        EXPECT_NEAR(kit.pulse(5), c.pulse, 1e-9) << c.t;
    }
}

TEST(DemoKitTiming, TypedTextNeverCutsAnEmojiAndIsEmptyAtItsStart)
{
    // In UTF-16 units the text is 3 for "Hi ", then 2 for the hand and 2 for its skin tone, then 3
    // for " ok": 10 in all. A cut after 4, 5 or 6 units would split a surrogate pair or part the
    // hand from its tone.
    const QString text = QStringLiteral("Hi 👋🏽 ok");
    EXPECT_EQ(kitAt(1).typed(text, 1, 2), QString());
    EXPECT_EQ(kitAt(0).typed(text, 1, 2), QString());
    EXPECT_EQ(kitAt(2).typed(text, 1, 2), text);
    // Every moment gives whole characters: a waving hand with its skin tone
    // appears all at once.
    for (double t = 1; t <= 2; t += 0.01) {
        const QString shown = kitAt(t).typed(text, 1, 2);
        EXPECT_TRUE(text.startsWith(shown));
        // Lengths 4 to 6 are the ones inside the emoji, so a valid prefix either stops at or
        // before "Hi " (3) or includes the whole hand (7 or more).
        EXPECT_TRUE(shown.size() <= 3 || shown.size() >= 7) << shown.toStdString();
    }
}

TEST(DemoKitPlacement, NothingAtZeroOpacityAndFullOpacityAboveOne)
{
    const DemoKit kit = kitAt(0);
    const DemoView child = kit.box({10, 10}, Qt::red, 0, QStringLiteral("thing"));
    // An invisible child yields no item at all rather than one with opacity 0, and a negative
    // opacity is treated the same way. Tests can therefore use the presence of an item to ask
    // whether something is drawn.
    EXPECT_TRUE(kit.place(child, {.left = 5, .top = 5, .opacity = 0}).isEmpty());
    EXPECT_TRUE(kit.place(child, {.left = 5, .top = 5, .opacity = -1}).isEmpty());
    // An opacity above 1 is clamped, so 3 is stored as 1; the child keeps its own 10 by 10 size at
    // the given left and top.
    const DemoView bright = kit.place(child, {.left = 5, .top = 7, .opacity = 3});
    ASSERT_EQ(bright.items.size(), 1);
    EXPECT_EQ(bright.items[0].opacity, 1);
    EXPECT_EQ(DemoView::placed(bright.items[0]), QRectF(5, 7, 10, 10));
    // From the right and the bottom, scaled about the centre.
    const DemoView corner = kit.place(child, {.right = 10, .bottom = 20, .scale = 2});
    // The stage is 340 by 300. Unscaled, the 10 by 10 child would start at 340 - 10 - 10 = 320 and
    // 300 - 20 - 10 = 270; doubling it about its centre moves each edge out by 5, which gives 315,
    // 265 and a side of 20.
    EXPECT_EQ(DemoView::placed(corner.items[0]), QRectF(340 - 20 - 5, 300 - 30 - 5, 20, 20));
}

TEST(DemoKitFinger, FadesAtItsEndsAndPressesAtTaps)
{
    // Each point is a time followed by x and y: the finger travels from x = 10 to x = 110 during
    // the second from 1 to 2, then rests there until 3.
    const QList<DemoFingerPoint> path{{1, 10, 10}, {2, 110, 10}, {3, 110, 10}};
    struct Case {
        double t;
        bool drawn;
        double opacity;
        double press;
    };
    // A tap at 2.5 presses within 0.16 s on each side, so 2.34 and 2.66 read 0 and 2.5 reads 1. At
    // the path's own ends, 1 and 3, the finger still has an item although its opacity is 0;
    // outside them, at 0.9 and 3.1, there is no item.
    for (const Case &c : {Case{0.9, false, 0, 0}, Case{1, true, 0, 0}, Case{2.34, true, 1, 0}, Case{2.5, true, 1, 1},
                          Case{2.66, true, 1, 0}, Case{3, true, 0, 0}, Case{3.1, false, 0, 0}}) {
        const DemoKit kit = kitAt(c.t);
        const DemoView finger = kit.finger(path, {}, {2.5});
        const DemoItem *item = finger.find(QStringLiteral("finger"));
        EXPECT_EQ(item != nullptr, c.drawn) << c.t;
        const DemoFingerState state = kit.fingerAt(path, {}, {2.5});
        EXPECT_NEAR(state.opacity, c.opacity, 1e-9) << c.t;
        EXPECT_NEAR(state.press, c.press, 1e-9) << c.t;
    }
    // Half-way along a segment in time is half-way in space (eased).
    EXPECT_NEAR(kitAt(1.5).fingerAt(path, {}, {}).position.x(), 60, 1e-9);
    // A hold presses in over 0.15 s and stays pressed.
    EXPECT_NEAR(kitAt(2.5).fingerAt(path, {{2.0, 2.8}}, {}).press, 1, 1e-9);
    const DemoView pointer = kitAt(2.5).finger(path);
    const DemoItem *centred = pointer.find(QStringLiteral("finger"));
    // A path point names the centre of the finger, not its corner: the 72 by 72 item around (110,
    // 10) starts at (74, -26) and so may reach past the stage's top edge.
    EXPECT_EQ(DemoView::placed(*centred), QRectF(110 - 36, 10 - 36, 72, 72));
}

TEST(DemoKitFrame, SheetRisesFromBelowTheStage)
{
    const DemoKit kit = kitAt(0);
    const DemoView content = kit.box({10, 10}, Qt::red, 0);
    // The progress moves the sheet and does not stretch it. With a height of 176 its top stands at
    // 300 - 88 = 212 half-way and at 300 - 176 = 124 when fully up, and the height stays 176 in
    // both cases. At 0 nothing is placed.
    EXPECT_TRUE(kit.sheet(content, 0, 176).isEmpty());
    for (const double p : {0.5, 1.0}) {
        const DemoItem *sheet = kit.sheet(content, p, 176).find(QStringLiteral("sheet"));
        ASSERT_NE(sheet, nullptr);
        EXPECT_NEAR(DemoView::placed(*sheet).top(), 300 - 176 * p, 1e-9) << p;
        EXPECT_NEAR(DemoView::placed(*sheet).height(), 176, 1e-9);
    }
}

TEST(DemoKitFrame, ScreenDrawsTheLastViewAboveOverAndTheBar)
{
    const DemoKit kit = kitAt(0);
    const DemoView first = kit.box({1, 1}, Qt::red, 0, QStringLiteral("first"));
    const DemoView last = kit.box({1, 1}, Qt::red, 0, QStringLiteral("last"));
    const DemoView over = kit.box({1, 1}, Qt::red, 0, QStringLiteral("over"));
    // The final entry of the list is treated apart from the others: it goes on top of everything,
    // which suits a finger or pointer, while the earlier ones go beneath the bar.
    const DemoView frame = kit.screen(QStringLiteral("Подарки"), {first, last}, true, over);
    QStringList order;
    // The order of the items is the order of painting. Icons, lines and items without a role are
    // left out, so the comparison covers just the layers whose stacking matters here.
    for (const DemoItem &item : frame.items)
        if (!item.role.isEmpty() && item.role != QStringLiteral("icon") && item.role != QStringLiteral("line"))
            order << item.role;
    EXPECT_EQ(order, (QStringList{QStringLiteral("background"), QStringLiteral("first"), QStringLiteral("app-bar"),
                                  QStringLiteral("text"), QStringLiteral("over"), QStringLiteral("last")}));
}

TEST(DemoKitFrame, SwitchButtonAndScrim)
{
    const DemoKit kit = kitAt(0);
    const DemoView half = kit.toggle(0.5);
    const DemoItem *knob = half.find(QStringLiteral("knob"));
    // The knob's own rectangle is read, before any placing, so 19 is measured from the toggle's
    // left edge: the middle of the knob's travel at half progress.
    EXPECT_NEAR(knob->rect.center().x(), 19, 1e-9);
    const DemoView pressed = kit.primaryButton(QStringLiteral("Go"), 1);
    // A full press shrinks the button to 95 %: 340 - 28 = 312 at rest, 296.4 when pressed. The
    // change is a scale, so it shows in the placed rectangle.
    EXPECT_NEAR(DemoView::placed(*pressed.find(QStringLiteral("primary-button"))).width(), (340 - 28) * 0.95, 1e-6);
    EXPECT_TRUE(kit.scrim(0).isEmpty());
    // The scrim's strongest opacity is 0.28, reached at progress 1; at 0 it leaves no item behind.
    EXPECT_NEAR(kit.scrim(1).find(QStringLiteral("scrim"))->opacity, 0.28, 1e-9);
}

TEST(DemoKitBlocks, DeliveryMarkAbsentSingleOrDouble)
{
    struct Case {
        std::optional<bool> read;
        int marks;
        double glyphs;
    };
    // The optional has three meanings: no value gives no mark, false a single glyph and true a
    // double one. A double mark is still one item, whose value counts the glyphs, so the number of
    // items never reaches 2.
    for (const Case &c : {Case{std::nullopt, 0, 0}, Case{false, 1, 1}, Case{true, 1, 2}}) {
        const DemoView bubble = kitAt(0).bubble(QStringLiteral("Привет"), {.read = c.read, .out = true});
        const QList<const DemoItem *> marks = bubble.all(QStringLiteral("delivery-mark"));
        // This has to be an assertion that ends the test, since the line after it takes the front
        // of the list, which must not be done on an empty one.
        ASSERT_EQ(marks.size(), c.marks) << c.marks;
        if (c.marks) {
            EXPECT_EQ(marks.front()->value, c.glyphs);
        }
        // The time stays at the end of the last line, the mark after it.
        EXPECT_NE(bubble.find(QStringLiteral("bubble")), nullptr);
    }
}

TEST(DemoKitBlocks, ATailOnlyInTheTailedStyle)
{
    struct Case {
        const char *accountStyle;
        bool tail;
        bool drawn;
    };
    // The bubble's own tail flag and the account's style must both allow the tail. "rounded" draws
    // it just as "tailed" does, and an unknown name falls back to drawing it; "classic", "outline"
    // and "card" leave it out even when the bubble asks for one.
    for (const Case &c : {Case{"tailed", true, true}, Case{"rounded", true, true}, Case{"tailed", false, false},
                          Case{"classic", true, false}, Case{"outline", true, false}, Case{"card", true, false},
                          Case{"no-such-style", true, true}}) {
        const DemoKit kit = kitAt(0).withBubbleStyle(QString::fromLatin1(c.accountStyle));
        const DemoView bubble = kit.bubble(QStringLiteral("Текст"), {.tail = c.tail});
        EXPECT_EQ(bubble.find(QStringLiteral("bubble-tail")) != nullptr, c.drawn) << c.accountStyle << c.tail;
    }
    // Without a style of its own the kit draws the tailed one.
    EXPECT_NE(kitAt(0).bubble(QStringLiteral("Текст")).find(QStringLiteral("bubble-tail")), nullptr);
}

TEST(DemoKitBlocks, BubbleIsAsWideAsItsTextUpToItsLimit)
{
    const DemoKit kit = kitAt(0);
    const double shortWidth = kit.bubble(QStringLiteral("Да")).size.width();
    // The phrase is 24 characters long and repeated six times, 144 in all, far more than one line
    // holds, so the text has to wrap at the limit.
    const double longWidth = kit.bubble(QString(QStringLiteral("очень длинное сообщение ")).repeated(6)).size.width();
    EXPECT_LT(shortWidth, 100);
    // The width is capped at 218 but a wrapped bubble still nearly fills it. The room between 200
    // and 218 allows for fonts whose words break at different places.
    EXPECT_LE(longWidth, 218);
    EXPECT_GT(longWidth, 200);
}

TEST(DemoKitBlocks, TheComposerShowsTheMicrophoneWheneverItsTextIsEmpty)
{
    struct Case {
        const char *text;
        bool sendReady;
        const char *button;
    };
    // The send button needs both a text and the ready flag. An empty text with the flag set still
    // gives the microphone, so a scene can leave the flag on while its text is being typed from
    // nothing.
    for (const Case &c : {Case{"", true, "microphone"}, Case{"", false, "microphone"}, Case{"Привет", false, "microphone"},
                          Case{"Привет", true, "send"}}) {
        const DemoView composer = kitAt(0).composer(QString::fromUtf8(c.text), {.sendReady = c.sendReady});
        const DemoItem *button = composer.find(QStringLiteral("send-button"));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text, QString::fromLatin1(c.button)) << c.text << c.sendReady;
    }
    // Fed by `typed` at its start, it shows the hint; a full press shrinks
    // the button to 84 %.
    const DemoKit kit = kitAt(1);
    // At second 1 the typing from 1 to 2 has just begun and yields an empty string, which the
    // composer must treat like any other empty text: hint shown, microphone on the button.
    const DemoView start = kit.composer(kit.typed(QStringLiteral("Привет"), 1, 2), {.sendPress = 1});
    QStringList texts;
    for (const DemoItem *item : start.all(QStringLiteral("text")))
        texts << item->text;
    EXPECT_TRUE(texts.contains(QStringLiteral("Сообщение…"))) << texts.join(u'|').toStdString();
    // The button is 38 wide at rest, so a press of 1 gives 38 * 0.84 = 31.92.
    EXPECT_NEAR(DemoView::placed(*start.find(QStringLiteral("send-button"))).width(), 38 * 0.84, 1e-6);
}

TEST(DemoKitBlocks, AnEmptyChatIsTheBackgroundTheHeaderAndTheComposer)
{
    const DemoKit kit = kitAt(0);
    // With no views there is no last one to lift above the header, and the frame must still come
    // out complete.
    const DemoView frame = kit.chat({}, {.composer = kit.composer({})});
    EXPECT_NE(frame.find(QStringLiteral("background")), nullptr);
    EXPECT_EQ(frame.find(QStringLiteral("chat-header"))->text, QStringLiteral("Анна"));
    const QRectF composer = DemoView::placed(*frame.find(QStringLiteral("composer")));
    // The composer stands 10 from the left edge and 8 above the stage's bottom, so its lower edge
    // lies at 292.
    EXPECT_NEAR(composer.left(), 10, 1e-9);
    EXPECT_NEAR(composer.bottom(), 300 - 8, 1e-9);
    EXPECT_EQ(frame.find(QStringLiteral("bubble")), nullptr);
    // The last view is drawn above the header.
    const DemoView finger = kit.box({1, 1}, Qt::red, 0, QStringLiteral("finger-probe"));
    const DemoView withFinger = kit.chat({kit.box({1, 1}, Qt::red, 0, QStringLiteral("first")), finger});
    // The items are listed from the bottom of the stack to the top: background, the ordinary
    // views, the header, then the last view. A scene that adds its finger anywhere but last would
    // see it pass under the header.
    EXPECT_EQ(withFinger.items.front().role, QStringLiteral("background"));
    EXPECT_EQ(withFinger.items.back().role, QStringLiteral("finger-probe"));
    EXPECT_EQ(withFinger.items[1].role, QStringLiteral("first"));
}

TEST(DemoKitBlocks, TheCaretBlinksEveryFiveEighthsOfASecond)
{
    // One blink lasts 0.625 s and the caret is seen in its first half, up to about 0.31. So 0.3 is
    // seen, 0.4 and 0.6 are not, and 0.63 already belongs to the next blink.
    for (const auto &[t, seen] : {std::pair{0.0, true}, std::pair{0.3, true}, std::pair{0.4, false}, std::pair{0.6, false},
                                  std::pair{0.63, true}}) {
        const DemoView caret = kitAt(t).caret();
        EXPECT_EQ(caret.find(QStringLiteral("caret")) != nullptr, seen) << t;
        // The size is the same while the caret is dark, so whatever is laid out beside it does not
        // shift with the blinking.
        EXPECT_EQ(caret.size, QSizeF(1.6, 16));
    }
}

TEST(DemoKitBlocks, MenuReactionsHighlightAndTheDeleteRowByItsLabel)
{
    const QList<DemoMenuRow> rows{{hugeIcon(0xF3E0), QStringLiteral("Ответить")},
                                  {hugeIcon(0xF659), QStringLiteral("Удалить")},
                                  {hugeIcon(0xF133), QStringLiteral("Копировать")}};
    const DemoKit kit = kitAt(0);
    // The reaction bar is there by default and goes away when the third argument is false.
    const DemoView alone = kit.actionMenu(rows, std::nullopt, false);
    EXPECT_EQ(alone.find(QStringLiteral("reaction-bar")), nullptr);
    const DemoView withBar = kit.actionMenu(rows, 0);
    ASSERT_NE(withBar.find(QStringLiteral("reaction-bar")), nullptr);
    // The bar ends above the menu's top with a gap, since the comparison is strict.
    EXPECT_LT(DemoView::placed(*withBar.find(QStringLiteral("reaction-bar"))).bottom(),
              DemoView::placed(*withBar.find(QStringLiteral("menu"))).top());
    // Both aligned to the right edge.
    EXPECT_NEAR(DemoView::placed(*withBar.find(QStringLiteral("reaction-bar"))).right(),
                DemoView::placed(*withBar.find(QStringLiteral("menu"))).right(), 1e-9);
    struct Case {
        std::optional<int> highlighted;
        bool tinted;
    };
    // An index that matches no row is ignored rather than clamped: with three rows, -1 and 3 tint
    // nothing, and only 1 here does.
    for (const Case &c : {Case{std::nullopt, false}, Case{-1, false}, Case{3, false}, Case{1, true}}) {
        const DemoView menu = kit.actionMenu(rows, c.highlighted);
        EXPECT_EQ(menu.all(QStringLiteral("menu-highlight")).size(), c.tinted ? 1 : 0);
        // Hairlines stand between rows and not around them, so three rows have two, whichever row
        // is highlighted.
        EXPECT_EQ(menu.all(QStringLiteral("menu-hairline")).size(), 2);
    }
    // The row named "Удалить" is the danger row wherever it stands.
    QList<DemoMenuRow> moved = rows;
    // The same rows with the delete row moved from the middle to the end; a menu that chose its
    // danger row by position would fail for one of the two orders.
    moved.move(1, 2);
    for (const QList<DemoMenuRow> &order : {rows, moved}) {
        const DemoView menu = kit.actionMenu(order, std::nullopt);
        // A row's value is 1 for the danger row and 0 for the others, so the label decides and the
        // position does not.
        for (const DemoItem *row : menu.all(QStringLiteral("menu-row")))
            EXPECT_EQ(row->value, row->text == QStringLiteral("Удалить") ? 1 : 0) << row->text.toStdString();
    }
    // A menu of a single row, highlighted and sharing its icon with the copy row above: neither
    // being the last row nor being highlighted may turn it into the danger row.
    const QList<DemoMenuRow> paste{{hugeIcon(0xF133), QStringLiteral("Вставить")}};
    const DemoView pasteMenu = kit.actionMenu(paste, 0);
    for (const DemoItem *row : pasteMenu.all(QStringLiteral("menu-row")))
        EXPECT_EQ(row->value, 0);
}

TEST(DemoKitBlocks, TheSnackCountsTheUndoWindowDown)
{
    struct Case {
        double left;
        const char *reads;
        double share;
    };
    // The share left is shown as seconds out of five: 0.59 * 5 = 2.95 reads "3", and 0.2 * 5 reads
    // "1". Below zero both the number and the ring stay at 0, so a scene may let its share run
    // past the end.
    for (const Case &c : {Case{1, "5", 1}, Case{0.59, "3", 0.59}, Case{0.2, "1", 0.2}, Case{0, "0", 0}, Case{-1, "0", 0}}) {
        const DemoView snack = kitAt(0).snack(QStringLiteral("Сообщение удалено"), QStringLiteral("Вернуть"), c.left);
        const DemoItem *ring = snack.find(QStringLiteral("snack-countdown"));
        ASSERT_NE(ring, nullptr);
        EXPECT_EQ(ring->text, QString::fromLatin1(c.reads)) << c.left;
        EXPECT_EQ(ring->value, c.share);
    }
    // Without an action there is nothing to undo, so the snack carries no countdown.
    const DemoView plain = kitAt(0).snack(QStringLiteral("Скопировано"));
    EXPECT_EQ(plain.find(QStringLiteral("snack-countdown")), nullptr);
    EXPECT_EQ(plain.find(QStringLiteral("snack"))->text, QStringLiteral("Скопировано"));
}

TEST(DemoKitBlocks, TheToolColumnTintsOnlyAButtonItHas)
{
    struct Case {
        int index;
        double strength;
        bool chosen;
        double tint; // 0: none
    };
    // The column has buttons 0 to 3, so 4 and -1 tint nothing, even when chosen. A press tints by
    // 0.22 times its strength, which gives 0.11 at half; a chosen button has a fixed 0.2 whatever
    // the strength, 0 included.
    for (const Case &c : {Case{4, 1, false, 0}, Case{-1, 1, true, 0}, Case{1, 0, false, 0}, Case{1, 1, false, 0.22},
                          Case{0, 0.5, false, 0.11}, Case{3, 0, true, 0.2}, Case{3, 1, true, 0.2}}) {
        const DemoView column = kitAt(0).toolColumn(c.index, c.strength, c.chosen);
        const QList<const DemoItem *> tints = column.all(QStringLiteral("tool-tint"));
        ASSERT_EQ(tints.size(), c.tint > 0 ? 1 : 0) << c.index << c.strength << c.chosen;
        if (c.tint > 0) {
            EXPECT_NEAR(tints.front()->value, c.tint, 1e-9);
            // The buttons stand 31 apart and begin at 2, so the tint of button 3 starts at 95.
            EXPECT_NEAR(DemoView::placed(*tints.front()).top(), 2 + 31 * c.index, 1e-9);
        }
    }
}

TEST(DemoKitBlocks, ChipsPillsPicturesAndWaves)
{
    const DemoKit kit = kitAt(0);
    const DemoView chip = kit.chip(QStringLiteral("Ответ"));
    const DemoView withIcon = kit.chip(QStringLiteral("Ответ"), {}, hugeIcon(0xF3E0));
    // An icon widens the chip by exactly 15 + 6 = 21 and changes nothing else about its width.
    EXPECT_NEAR(withIcon.size.width() - chip.size.width(), 15 + 6, 1e-9);
    EXPECT_EQ(kit.reaction(QStringLiteral("👍"), 3).find(QStringLiteral("reaction"))->text, QStringLiteral("👍 3"));
    // A reaction without a count reads as one.
    EXPECT_EQ(kit.reaction(QStringLiteral("👍")).find(QStringLiteral("reaction"))->text, QStringLiteral("👍 1"));
    // The height comes first in the call and the width second, the reverse of the size it is
    // compared with.
    EXPECT_EQ(kit.photo(90, 160).size, QSizeF(160, 90));
    EXPECT_EQ(kit.waveform(20, 0.5).find(QStringLiteral("waveform"))->value, 0.5);
    EXPECT_EQ(kit.replyPreview(QStringLiteral("Анна"), QStringLiteral("Длинная цитата")).find(QStringLiteral("reply-preview"))->text,
              QStringLiteral("Анна"));
}

TEST(DemoPainters, TheNoteRingAndTheSnowStandStill)
{
    // Sampled at the ring's right, a quarter turn from its start.
    const auto ringAt = [](double progress) {
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintDemoNoteRing(painter, QRectF(0, 0, 100, 100), progress, Qt::blue);
        painter.end();
        // The pixel at (97, 50) lies on the ring's right side. At progress 0 just the faint track
        // is there, hence a low alpha; at 1 the filled arc has passed over it. The wide limits
        // leave room for differences in antialiasing.
        return qAlpha(image.pixel(100 - 3, 50));
    };
    EXPECT_LT(ringAt(0), 90);
    EXPECT_GT(ringAt(1), 200);
    const auto snow = [](QSize size) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        paintDemoSnow(painter, QRectF(QPointF(), size));
        painter.end();
        return image;
    };
    EXPECT_EQ(snow({120, 90}), snow({120, 90}));
}

TEST(DemoSnackColours, LightTextOnADarkToastInALightTheme)
{
    FakeClock clock;
    NavigatorTestWindow window = showNavigatorTestWindow(clock, {400, 600}, QStringLiteral("light"));
    // Lightness runs from 0 to 255, so the two limits, above 160 and below 100, keep a clear gap
    // between text and toast without fixing the exact colours.
    const QColor content = snackContentColor(window.navigator);
    const QColor background = snackBackgroundColor(window.navigator);
    EXPECT_GT(content.lightness(), 160);
    EXPECT_LT(background.lightness(), 100);
}

// The mock chat's pieces together, as the scenes will put them, for a look.
TEST(DemoKitLooks, AMockChatInBothThemes)
{
    FakeClock clock;
    for (const bool dark : {false, true}) {
        NavigatorTestWindow window = showNavigatorTestWindow(clock, {400, 600}, dark ? QStringLiteral("dark") : QStringLiteral("light"));
        // Unlike the kits above, this one takes its look from a real widget, so the theme of the
        // window just opened decides the colours in the picture.
        const DemoKit kit = DemoKit::forWidget(window.navigator, 0.2, 6);
        const QList<DemoMenuRow> rows{{hugeIcon(0xF3E0), QStringLiteral("Ответить")},
                                      {hugeIcon(0xF133), QStringLiteral("Копировать")},
                                      {hugeIcon(0xF659), QStringLiteral("Удалить")}};
        // The finger is the last view and therefore lies above the header and the menu. Its two
        // points share one place, so it stands still at second 0.2.
        const DemoView frame = kit.chat(
            {kit.place(kit.bubble(QStringLiteral("Привет! Как дела?")), {.left = 12, .top = 60}),
             kit.place(kit.bubble(QStringLiteral("Отлично, спасибо"), {.read = true, .out = true}), {.top = 104, .right = 12}),
             kit.place(kit.reaction(QStringLiteral("👍"), 2), {.left = 20, .top = 150}),
             kit.place(kit.actionMenu(rows, 1), {.top = 150, .right = 14}),
             kit.place(kit.toolColumn(0, 1), {.top = 60, .right = 12}),
             kit.place(kit.snack(QStringLiteral("Сообщение удалено"), QStringLiteral("Вернуть"), 0.59), {.left = 14, .top = 176}),
             kit.place(kit.chip(QStringLiteral("Ответ"), {}, hugeIcon(0xF3E0)), {.left = 14, .top = 130}),
             kit.finger({{0, 200, 200}, {1, 200, 200}})},
            {.composer = kit.composer(QStringLiteral("Пишу"), {.above = kit.replyPreview(QStringLiteral("Анна"), QStringLiteral("Привет! Как дела?"))})});
        // Twice the 340 by 300 stage in each direction, with the frame painted to fill it, so
        // small details can be judged in the saved picture.
        QImage picture(680, 600, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        paintDemoFrame(painter, frame, QRectF(0, 0, 680, 600));
        painter.end();
        saveScreenshot(picture, QStringLiteral("feature_demo_kit_chat_%1").arg(dark ? u"dark" : u"light"));
        // The picture is there to be looked at; the one thing checked is that the mark of the
        // outgoing read bubble survives being placed in the chat.
        EXPECT_NE(frame.find(QStringLiteral("delivery-mark")), nullptr);
    }
}

// A scene that shows the moment it was built for.
DemoScene probeScene(int seconds = 6)
{
    return {.title = QStringLiteral("Проба"), .subtitle = QStringLiteral("Сцена"), .loopSeconds = seconds,
            .builder = [](const DemoKit &kit) {
                DemoView frame = kit.box(kDemoStage, kit.colors().bgBody, 0, QStringLiteral("background"));
                kit.text(QStringLiteral("Текст"), kit.style(14)).appendTo(frame, {20, 20});
                // The text item carries the moment it was built for in its value. The pause test
                // reads it back to tell whether the frame was rebuilt at another time, which the
                // unchanging words could not show.
                frame.items.back().value = kit.t();
                return frame;
            }};
}

// Runs a player inside a test window on a clock that moves only when a test advances it. The clock
// is declared before the window on purpose: members are destroyed in reverse order, so the window
// and the players it owns go while the clock they refer to still exists.
class DemoPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = showNavigatorTestWindow(clock, {400, 600}, QStringLiteral("light"));
        // Set explicitly because a player rests on its still frame under reduced motion, and most
        // tests here need it moving.
        window.media->setReducedMotion(false);
    }
    // Creates a player owned by the window's root and shows it; no value for the repeat means an
    // endless loop. The height of 303 is 3 more than the stage's 300. The events are processed
    // before returning so that the player has dealt with being shown before a test looks at it.
    FeatureDemoPlayer *show(std::optional<int> repeat, DemoScene scene = probeScene())
    {
        auto *player = new FeatureDemoPlayer(std::move(scene), {.clock = clock}, repeat, window.root.get());
        player->setGeometry(0, 0, 340, 303);
        player->show();
        QCoreApplication::processEvents();
        return player;
    }
    // Moves the clock by the given seconds in steps of 16 ms with a shorter last one: 0.04 becomes
    // 16, 16 and 8 ms. One large jump would not exercise the timer that is started anew between
    // frames. The small limit keeps a rounding remainder from adding another step.
    void advance(double seconds)
    {
        // In frame-sized steps, as the loop's timer fires.
        for (double left = seconds; left > 1e-9; left -= 0.016)
            clock.advance(std::chrono::microseconds(qint64(std::min(left, 0.016) * 1e6)));
    }
    FakeClock clock;
    NavigatorTestWindow window;
};

TEST_F(DemoPlayerTest, ReducedMotionRestsOnTheStillFrame)
{
    window.media->setReducedMotion(true);
    FeatureDemoPlayer *player = show(3);
    EXPECT_FALSE(player->isRunning());
    // The still frame is the one at 0.62 of the loop, 3.72 s into this scene of 6; the bar shows
    // the same share.
    EXPECT_NEAR(player->value(), 0.62, 1e-9);
    EXPECT_NEAR(player->barShare(), 0.62, 1e-9);
    EXPECT_NEAR(player->seconds(), 0.62 * 6, 1e-9);
    advance(1);
    EXPECT_NEAR(player->value(), 0.62, 1e-9);
    saveScreenshot(player, QStringLiteral("feature_demo_player_resting"));
    // A click plays it: the person asked for the motion.
    QTest::mouseClick(player, Qt::LeftButton);
    EXPECT_TRUE(player->isRunning());
    advance(0.6);
    // Playing goes on from the resting frame and not from the start: 0.62 + 0.6 / 6 = 0.72. The
    // tolerance of 0.01 is 0.06 s, a few frames.
    EXPECT_NEAR(player->value(), 0.72, 0.01);
}

TEST_F(DemoPlayerTest, ThreePassesThenRestAndATapPlaysThreeMore)
{
    FeatureDemoPlayer *player = show(3);
    EXPECT_TRUE(player->isRunning());
    // Two and a half passes leave the player in the middle of the third, so its value is 0.5 and
    // it still runs.
    advance(6 * 2.5);
    EXPECT_TRUE(player->isRunning());
    EXPECT_NEAR(player->value(), 0.5, 0.01);
    saveScreenshot(player, QStringLiteral("feature_demo_player_running"));
    // Now 3.1 passes have gone by, past the limit of three. The player does not stop where the
    // last pass ended but settles on the still frame at 0.62.
    advance(6 * 0.6);
    EXPECT_FALSE(player->isRunning());
    EXPECT_NEAR(player->value(), 0.62, 1e-9);
    int clicks = 0;
    QObject::connect(player, &QAbstractButton::clicked, player, [&] { ++clicks; });
    QTest::mouseClick(player, Qt::LeftButton);
    // The player acts on the click itself, yet the signal must still reach outside listeners, and
    // exactly once.
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(player->isRunning());
    // The pass in progress counts as the first: from 0.62, 2.38 loops.
    advance(6 * 2.3);
    EXPECT_TRUE(player->isRunning());
    // In all 2.4 loops since the click, just over the 2.38 that were left, so it rests again; at
    // 2.3 it was still short of that.
    advance(6 * 0.1);
    EXPECT_FALSE(player->isRunning());
    EXPECT_NEAR(player->value(), 0.62, 1e-9);
}

TEST_F(DemoPlayerTest, HiddenAndShownAgainItGoesOnCountingItsThreePasses)
{
    FeatureDemoPlayer *player = show(3);
    // Hidden in every pass (a topic scrolled out and back, a page covering
    // it): the passes played before still count.
    for (int pass = 0; pass < 2; ++pass) {
        // Each round plays 0.8 of a pass, hides, and plays the other 0.2 after being shown again,
        // so two rounds make two full passes.
        advance(6 * 0.8);
        player->hide();
        QCoreApplication::processEvents();
        const double kept = player->value();
        // Thirty seconds are five whole loops. They must count neither towards the position nor
        // towards the passes while the player is hidden.
        advance(30);
        EXPECT_EQ(player->value(), kept);
        player->show();
        QCoreApplication::processEvents();
        advance(6 * 0.2);
        EXPECT_TRUE(player->isRunning()) << "pass " << pass;
    }
    // With 2.9 passes played it still runs, and at 3.05 it rests. Had showing it started the count
    // again, it would still be running here.
    advance(6 * 0.9);
    EXPECT_TRUE(player->isRunning()) << "in its third pass";
    advance(6 * 0.15);
    EXPECT_FALSE(player->isRunning()) << "three passes played, it rests";
    EXPECT_NEAR(player->value(), 0.62, 1e-9);
}

TEST_F(DemoPlayerTest, ATapFreezesTheFrameAndAnotherResumesItWithoutJumping)
{
    FeatureDemoPlayer *player = show(3);
    advance(2.0);
    QTest::mouseClick(player, Qt::LeftButton);
    EXPECT_FALSE(player->isRunning());
    const double frozen = player->value();
    EXPECT_NEAR(frozen, 2.0 / 6, 0.01);
    // The scene's own record of the moment it was drawn for. Checking it next to the player's
    // value proves that the frame itself stands still, not just the number.
    const double shown = player->frame().all(QStringLiteral("text")).front()->value;
    advance(60);
    EXPECT_EQ(player->value(), frozen);
    EXPECT_EQ(player->frame().all(QStringLiteral("text")).front()->value, shown);
    saveScreenshot(player, QStringLiteral("feature_demo_player_paused"));
    QTest::mouseClick(player, Qt::LeftButton);
    EXPECT_TRUE(player->isRunning());
    advance(0.5);
    // The 60 paused seconds are left out: 2 s and then 0.5 s of a loop of 6 give about 0.333 +
    // 0.083 = 0.417.
    EXPECT_NEAR(player->value(), frozen + 0.5 / 6, 0.01);
}

TEST_F(DemoPlayerTest, EndlessLoopKeepsGoing)
{
    FeatureDemoPlayer *player = show(std::nullopt);
    // Ten full passes and a quarter, well beyond the three a limited player would run, so it must
    // be going and stand at 0.25.
    advance(6 * 10.25);
    EXPECT_TRUE(player->isRunning());
    EXPECT_NEAR(player->value(), 0.25, 0.01);
}

TEST_F(DemoPlayerTest, SeamFadeCoversTheStageAtBothEndsAndTheBarKeepsASliver)
{
    FeatureDemoPlayer *player = show(std::nullopt);
    EXPECT_NEAR(player->seamFade(), 1, 1e-9);
    // The bar never shrinks to nothing at the loop's start; a thousandth of its width remains.
    EXPECT_NEAR(player->barShare(), 0.001, 1e-12);
    saveScreenshot(player, QStringLiteral("feature_demo_player_bar_0"));
    advance(1);
    EXPECT_EQ(player->seamFade(), 0);
    // This is second 5.9 of 6, close to the seam, where the fade must already cover more than
    // half.
    advance(4.9);
    EXPECT_GT(player->seamFade(), 0.5);
}

TEST_F(DemoPlayerTest, AtTheSeamTheStageIsTheBackgroundAlone)
{
    // A scene that is all red: at t = 0 the fade covers it entirely.
    DemoScene red = probeScene();
    // Only the builder is replaced. A scene of one strong colour makes any part of the stage left
    // uncovered by the fade visible in a sampled pixel.
    red.builder = [](const DemoKit &kit) { return kit.box(kDemoStage, Qt::red, 0, QStringLiteral("red")); };
    FeatureDemoPlayer *player = show(std::nullopt, red);
    const QColor background = VelminaColors::of(player).bgBody;
    const QImage start = player->grab().toImage();
    for (const QPoint at : {QPoint(40, 40), QPoint(300, 260), QPoint(170, 20)})
        EXPECT_EQ(QColor(start.pixel(at)).rgb(), background.rgb()) << at.x() << at.y();
    // In the middle of the loop the fade is gone. Without this second look, a player that never
    // painted its scene would pass the check above.
    advance(3);
    EXPECT_EQ(QColor(player->grab().toImage().pixel(40, 40)).rgb(), QColor(Qt::red).rgb());
}

// A window that can be minimised on demand.
class SwitchableLifecycle : public AppLifecycle {
public:
    LifecycleState state() const override { return m_state; }
    void set(LifecycleState state)
    {
        m_state = state;
        Q_EMIT stateChanged(state);
    }

private:
    LifecycleState m_state = LifecycleState::resumed;
};

TEST_F(DemoPlayerTest, NoFrameWhileTheWindowIsMinimised)
{
    SwitchableLifecycle lifecycle;
    auto *player = new FeatureDemoPlayer(probeScene(), {.clock = clock, .lifecycle = &lifecycle}, std::nullopt,
                                         window.root.get());
    player->setGeometry(0, 0, 340, 303);
    player->show();
    QCoreApplication::processEvents();
    advance(1);
    const double before = player->value();
    lifecycle.set(LifecycleState::hidden);
    // Being hidden has to stop the timer itself; a player that kept waking up and merely skipped
    // the drawing would still have one pending.
    EXPECT_EQ(clock.pendingTimers(), 0);
    advance(2);
    EXPECT_EQ(player->value(), before);
    lifecycle.set(LifecycleState::resumed);
    advance(0.5);
    // The two hidden seconds are not caught up: after 0.5 s more the value has moved by 0.5 / 6
    // alone.
    EXPECT_NEAR(player->value(), before + 0.5 / 6, 0.01);
}

TEST_F(DemoPlayerTest, NoTimerWhileHidden)
{
    FeatureDemoPlayer *player = show(std::nullopt);
    EXPECT_TRUE(player->isRunning());
    player->hide();
    QCoreApplication::processEvents();
    EXPECT_FALSE(player->isRunning());
    // The count covers the whole clock, so it also shows that nothing else in this window is
    // waiting on it.
    EXPECT_EQ(clock.pendingTimers(), 0);
    player->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(player->isRunning());
}

TEST_F(DemoPlayerTest, OneImageButtonForAssistiveTechnology)
{
    FeatureDemoPlayer *player = show(3);
    // The spoken name joins a fixed word, the scene's title and its subtitle into one sentence.
    EXPECT_EQ(player->accessibleName(), QStringLiteral("Демонстрация: Проба. Сцена"));
    // With no child widgets there is nothing further for a screen reader to step into.
    EXPECT_TRUE(player->findChildren<QWidget *>().isEmpty());
}

TEST(DemoPlayerText, TwiceTheTextSizeLeavesTheStageAlone)
{
    FakeClock clock;
    QList<QRectF> sizes;
    // The window, and with it the player, is destroyed at the end of each round, so the rectangle
    // is copied into the list for the comparison afterwards. The player is never shown; its frame
    // can be asked for without that.
    for (const double scale : {1.0, 2.0}) {
        NavigatorTestWindow window = showNavigatorTestWindow(clock, {400, 600}, QStringLiteral("light"), scale);
        auto *player = new FeatureDemoPlayer(probeScene(), {.clock = clock}, 3, window.root.get());
        sizes << player->frame().all(QStringLiteral("text")).front()->rect;
    }
    // Equal rectangles mean that neither the place nor the size of the text followed the window's
    // text scale.
    EXPECT_EQ(sizes[0], sizes[1]);
}

// Opens the sheet in a window just 420 high, so that its content does not fit. As in the player's
// tests, the clock is declared before the window and so outlives the widgets that use it.
class DemoSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = showNavigatorTestWindow(clock, {400, 420}, QStringLiteral("light"));
        // Supplies the players for the sheet, so that they run on the fake clock instead of real
        // time. The root owns the object, which is why the pointer is not kept.
        new FeatureDemoPlayers(window.root.get(), [this](FeatureDemo demo) -> QWidget * {
            return new FeatureDemoPlayer(featureDemoScene(demo), {.clock = clock});
        });
        anchor = new QWidget(window.navigator);
    }
    // Looks the sheet up afresh on each call and returns null when no layer is open or the top one
    // holds no such sheet. Tests call it again after each step instead of keeping a pointer that
    // closing would leave behind.
    QWidget *sheet() const
    {
        OverlayLayer *layer = window.overlays->topLayer();
        return layer ? layer->findChild<QWidget *>(QStringLiteral("feature-demo-sheet")) : nullptr;
    }
    // Null both without a sheet and for a sheet that has no switch row, so a test that expects no
    // row first checks that the sheet is there.
    VelminaSwitch *control() const
    {
        return sheet() ? sheet()->findChild<VelminaSwitch *>(QStringLiteral("feature-demo-switch")) : nullptr;
    }
    // Handling one event can post others, so a single round may stop half-way through opening,
    // closing or laying out; five rounds let such follow-ups run.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    FakeClock clock;
    NavigatorTestWindow window;
    QWidget *anchor = nullptr;
};

TEST_F(DemoSheetTest, TheSwitchRowOnlyWithBothReaderAndChange)
{
    struct Case {
        bool value, change, row;
    };
    // A reader alone could show a value it cannot change, and a change alone would have no value
    // to show, so one without the other gives no row while the demonstration itself still appears.
    for (const Case &c : {Case{false, false, false}, Case{true, false, false}, Case{false, true, false},
                          Case{true, true, true}}) {
        showFeatureDemoSheet(anchor, FeatureDemo::readReceipts, c.value ? FeatureDemoValue([] { return true; }) : FeatureDemoValue(),
                             c.change ? FeatureDemoChange([](bool) {}) : FeatureDemoChange());
        settle();
        ASSERT_NE(sheet(), nullptr);
        EXPECT_EQ(control() != nullptr, c.row) << c.value << c.change;
        EXPECT_NE(sheet()->findChild<FeatureDemoPlayer *>(), nullptr);
        // Closed in each round, since the lookup goes by the top layer and the next case must find
        // its own sheet there.
        window.overlays->topLayer()->close();
        settle();
    }
}

TEST_F(DemoSheetTest, TheSwitchMovesOnlyOnceTheAwaitedChangeIsDone)
{
    bool setting = false;
    QList<bool> asked;
    showFeatureDemoSheet(anchor, FeatureDemo::readReceipts, [&] { return setting; },
                         [&](bool on) -> QCoro::Task<> {
                             asked << on;
                             // The change is suspended for one fake second before it writes the
                             // setting, which gives the test a moment to look at the switch while
                             // the change is still under way.
                             co_await clock.sleep(std::chrono::seconds(1));
                             setting = on;
                         });
    settle();
    ASSERT_NE(control(), nullptr);
    saveScreenshot(window.root.get(), QStringLiteral("feature_demo_sheet_switch_short"));
    QTest::mouseClick(control(), Qt::LeftButton);
    settle();
    EXPECT_EQ(asked, QList<bool>{true});
    // The click has been passed on but the change has not finished, so the switch still shows the
    // old value. Moving it at once would show a setting that is not yet stored.
    EXPECT_FALSE(control()->value());
    clock.advance(std::chrono::seconds(1));
    settle();
    EXPECT_TRUE(control()->value());
    // Still a single request: the switch moving to its new value must not be taken for another
    // click.
    EXPECT_EQ(asked, QList<bool>{true});
}

TEST_F(DemoSheetTest, ClosingWhileTheChangeRunsIsHarmless)
{
    bool setting = false;
    showFeatureDemoSheet(anchor, FeatureDemo::readReceipts, [&] { return setting; },
                         [&](bool on) -> QCoro::Task<> {
                             co_await clock.sleep(std::chrono::seconds(1));
                             setting = on;
                         });
    settle();
    QTest::mouseClick(control(), Qt::LeftButton);
    // The sheet goes while the change is suspended in its sleep, so the change resumes with no
    // switch left to update.
    window.overlays->topLayer()->close();
    settle();
    clock.advance(std::chrono::seconds(2));
    settle();
    // Closing does not cancel a change that has begun; the setting is still written when the time
    // comes.
    EXPECT_TRUE(setting);
}

TEST_F(DemoSheetTest, TheCapFollowsTheWindowAsItIsResized)
{
    showFeatureDemoSheet(anchor, FeatureDemo::readReceipts);
    settle();
    ASSERT_NE(sheet(), nullptr);
    QWidget *top = window.root->window();
    // Each height: the window's, and whether the sheet's whole content fits.
    const std::pair<int, bool> heights[] = {{420, false}, {900, true}, {300, false}, {700, true}};
    for (const auto &[height, fits] : heights) {
        top->resize(400, height);
        // A new window size may take a while to arrive, so the test waits until the overlay layer
        // has it before measuring the sheet.
        ASSERT_TRUE(processEventsUntil([&] { return window.overlays->topLayer()->height() == height; }));
        settle();
        const int most = int(height * 0.92);
        EXPECT_LE(sheet()->height(), most) << height;
        if (fits)
            EXPECT_LT(sheet()->height(), most) << height << ": as tall as its content, no taller";
        else
            EXPECT_GE(sheet()->height(), most - 1) << height << ": the cap of the window as it is now";
    }
}

TEST_F(DemoSheetTest, ThePageThatOpenedItClosedUnderTheOpenSheetLeavesTheSwitchDead)
{
    // The page's reader and change count their calls; neither may run once
    // the page is gone (they would read and write a freed page).
    int reads = 0, changes = 0;
    // The button belongs to the page, while the sheet it opens lives in an overlay layer and so
    // remains when the page is deleted.
    auto *page = new QWidget(window.navigator);
    auto *button = new FeatureDemoButton(FeatureDemo::readReceipts, [&reads] { ++reads; return false; },
                                         [&changes](bool) { ++changes; }, page);
    page->setGeometry(0, 0, 400, 100);
    page->show();
    settle();
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    ASSERT_NE(control(), nullptr);
    // Opening may read the setting any number of times, so the count is taken here and only later
    // reads are held against the sheet.
    const int readsWhileOpen = reads;
    // Takes the button and the objects it holds along with it, while the sheet stays open above.
    delete page;
    settle();
    QTest::mouseClick(control(), Qt::LeftButton);
    settle();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(reads, readsWhileOpen);
    // The switch stays visible but disabled, so the click above reached neither the reader nor the
    // change.
    EXPECT_FALSE(control()->isEnabled());
    window.overlays->topLayer()->close();
    settle();
}

TEST_F(DemoSheetTest, AtMostMostOfAShortWindowAndScrolling)
{
    showFeatureDemoSheet(anchor, FeatureDemo::readReceipts);
    settle();
    ASSERT_NE(sheet(), nullptr);
    // At 420 high the cap is 386.4, cut to 386, with one pixel allowed for rounding; the rest of
    // the content is reached by scrolling.
    EXPECT_LE(sheet()->height(), int(420 * 0.92) + 1);
    EXPECT_NE(sheet()->findChild<QScrollArea *>(QStringLiteral("feature-demo-scroll")), nullptr);
    for (const bool dark : {false, true}) {
        // The theme is changed under the open sheet instead of opening it anew, so the pictures
        // also show whether its colours follow.
        window.themes->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        settle();
        saveScreenshot(window.root.get(), QStringLiteral("feature_demo_sheet_short_%1").arg(dark ? u"dark" : u"light"));
    }
}

} // namespace
