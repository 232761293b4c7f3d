/*
 * Exercises the shared interface parts on two levels: pure functions for placement, sizes, wheel
 * steps and ban texts are checked against worked numbers, while widgets are shown in a window,
 * driven by mouse and key events and read back through geometry, results and grabbed pixels. The
 * window fixture puts motion settings, theme, navigator, overlay host and press recorder under one
 * root on a fake clock. A menu request there goes from a recorded press to an overlay layer and
 * ends as the result of a task. A test that opens several layers closes one before it opens the
 * next, because the checks read the top layer.
 */
#include "models/chat.h"
#include "models/user.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "theme/velmina_colors.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/glass/glass_backdrop.h"
#include "ui/glass/glass_scope.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/menu_layout.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/gate/administrative_ban_notice.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"

#include <QtTest/QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmina;
using namespace std::chrono_literals;
using velmina::testing::FakeClock;
using velmina::testing::EnglishInterface;
using velmina::testing::runTask;

namespace {

// ---- pure placement ----------------------------------------------------------

TEST(MenuPlacement, PlacesByHalfAndMovesUpNearTheBottom)
{
    // One row of the table. The anchor is a point written as an empty rectangle, padding is in the
    // left, top, right, bottom order of QMarginsF, and keyboard is a height taken off the window's
    // bottom. The name is printed when the row fails.
    struct Case {
        const char *name;
        QRectF anchor;
        QSizeF window, menu;
        QMarginsF padding;
        double keyboard;
        QPointF expected;
    };
    // The menu is 224 by 200 and keeps 8 px from the bounds. Right half: 1000 - 224 = 776. Near
    // the bottom: 800 - 8 - 200 = 592, and with a keyboard of 300 it is 292. In the last row 100 -
    // 8 - 200 = -108 would put the top outside the window, so the top bound of 8 is applied last
    // and the menu overflows downwards.
    const Case cases[] = {
        {"left half: at the pointer", {100, 100, 0, 0}, {1200, 800}, {224, 200}, {}, 0, {100, 100}},
        {"right half: right edge on the pointer", {1000, 100, 0, 0}, {1200, 800}, {224, 200}, {}, 0, {776, 100}},
        {"right half near the edge stays 8 inside", {1190, 100, 0, 0}, {1200, 800}, {224, 200}, {}, 0, {966, 100}},
        {"near the bottom: moves up, never flips", {100, 750, 0, 0}, {1200, 800}, {224, 200}, {}, 0, {100, 592}},
        {"keyboard inset counts at the bottom", {100, 500, 0, 0}, {1200, 800}, {224, 200}, {}, 300, {100, 292}},
        {"padding keeps it clear", {2, 2, 0, 0}, {1200, 800}, {224, 200}, {10, 20, 0, 0}, 0, {18, 28}},
        {"taller than the room: the top bound wins", {100, 300, 0, 0}, {400, 100}, {224, 200}, {}, 0, {100, 8}},
    };
    // The layout takes no widget, so a row needs just the window and menu sizes. Position and
    // expectation are compared as points, with no tolerance beyond that of QPointF.
    for (const Case &c : cases) {
        const MenuLayout layout{c.anchor, c.padding, c.keyboard};
        EXPECT_EQ(layout.position(c.window, c.menu), c.expected) << c.name;
    }
    // The side is chosen by the half of the window that holds the anchor: in a window 1200 wide,
    // 1000 lies right of the middle at 600 and 100 lies left of it.
    EXPECT_TRUE((MenuLayout{{1000, 100, 0, 0}, {}, 0}.alignsRight({1200, 800})));
    EXPECT_FALSE((MenuLayout{{100, 100, 0, 0}, {}, 0}.alignsRight({1200, 800})));
}

// Widths are rounded up to a multiple of 56 and then held between the minimum and maximum of the
// limits passed in, in that order: 290 becomes 336 and is cut to 300, which is no multiple of 56.
TEST(MenuPlacement, WidthStepsAndHeightLimit)
{
    EXPECT_EQ(glassMenuWidth(150, kMenuAtPointerWidth), 220); // 168, then the minimum
    EXPECT_EQ(glassMenuWidth(230, kMenuAtPointerWidth), 280); // the next step of 56
    EXPECT_EQ(glassMenuWidth(290, kMenuAtPointerWidth), 300); // the maximum caps the step
    EXPECT_EQ(glassMenuWidth(10, MenuWidthLimits{}), 112);
    EXPECT_EQ(glassMenuWidth(170, kMenuBelowAnchorWidth), 224);
    // The height limit is the window's height less 24, held between 48 and 560: 400 gives 376, 60
    // gives 36 and is lifted to 48, 1200 gives 1176 and is cut to 560.
    EXPECT_EQ(glassMenuMaxHeight(400, 0, 0), 376); // twelve entries on a 400-high window scroll
    EXPECT_EQ(glassMenuMaxHeight(60, 0, 0), 48);   // the floor
    EXPECT_EQ(glassMenuMaxHeight(1200, 0, 0), 560);
}

// A press on a child is noted by the recorder installed on its root, and the lookup starts from
// the child again. The position is kept in global coordinates, and its age is measured with the
// clock handed to the recorder, so the test can move time without waiting.
TEST(MousePress, CountsForTwoSeconds)
{
    // Declared before the root, so it is destroyed after the recorder that reads the time from it.
    FakeClock clock;
    QWidget root;
    auto *recorder = new MousePressRecorder(&root, clock);
    auto *child = new QWidget(&root);
    // Before the first press there is no position, which callers must tell apart from a press at
    // (0, 0); hence the optional.
    EXPECT_EQ(recentMousePressPosition(child), std::nullopt);
    root.resize(300, 200);
    root.show();
    QTest::mousePress(child, Qt::RightButton, {}, QPoint(5, 6));
    QTest::mouseRelease(child, Qt::RightButton, {}, QPoint(5, 6));
    ASSERT_TRUE(recentMousePressPosition(child).has_value());
    EXPECT_EQ(recentMousePressPosition(child)->toPoint(), child->mapToGlobal(QPoint(5, 6)));
    clock.advance(2s);
    EXPECT_TRUE(recentMousePressPosition(child).has_value()); // exactly 2 s still counts
    // One millisecond past the two seconds is enough to drop the press, which together with the
    // check before it pins the limit as inclusive.
    clock.advance(1ms);
    EXPECT_EQ(recentMousePressPosition(child), std::nullopt);
    // A position recorded by hand counts as a fresh press: it starts a new two seconds and
    // replaces the expired one. The window tests below use this to choose the pointer position
    // without clicking.
    recorder->record(QPointF(1, 2));
    EXPECT_EQ(recentMousePressPosition(child), std::optional<QPointF>(QPointF(1, 2)));
}

TEST(FrameMetrics, AppBarHeightSheetIconAndStatusHeight)
{
    // The bar stays at 56 up to a size of 22 and then grows by 1.2 for each unit: 56 + 18 × 1.2 =
    // 77.6 at 40. The growth stops at 113.6, which is why 200 does not give 269.6. Sizes below 22
    // do not shrink the bar.
    EXPECT_DOUBLE_EQ(scaledAppBarHeightFor(22), 56);
    EXPECT_NEAR(scaledAppBarHeightFor(40), 77.6, 1e-9);
    EXPECT_NEAR(scaledAppBarHeightFor(200), 113.6, 1e-9);
    EXPECT_DOUBLE_EQ(scaledAppBarHeightFor(15), 56);

    // Both arguments count. At a width of 380 the icon is kept at 28 and gone at 28.5, while at
    // 400 even a size of 60 keeps it.
    EXPECT_TRUE(sheetHeaderShowsIcon(22, 380));
    EXPECT_TRUE(sheetHeaderShowsIcon(28, 380));
    EXPECT_FALSE(sheetHeaderShowsIcon(28.5, 380));
    EXPECT_TRUE(sheetHeaderShowsIcon(60, 400));

    // The minimum height is the room left after the padding, 300 - 48 = 252, and it stops at 0
    // where the padding is larger than the room, so that no negative height reaches a layout.
    EXPECT_EQ(statusContentMinHeight(300, 48), 252);
    EXPECT_EQ(statusContentMinHeight(40, 48), 0);
}

// The function returns the new scroll value, or no value when the turn must be left for somebody
// else to handle. Returning the unchanged value at an end would look like a handled turn and keep
// the page around the list from moving.
TEST(WheelToHorizontal, ScrollsUnlessShiftOrAtThatEnd)
{
    struct Case {
        const char *name;
        int dx, dy;
        bool shift;
        int value;
        std::optional<int> expected;
    };
    // The range is 0 to 200 and a turn of 120 moves by 60, against the sign of dy: from 50, -120
    // gives 110, while +120 gives -10, clamped to 0. A double turn from 150 gives 270, clamped to
    // 200. A turn that can still move a little is therefore used up, and only one that starts at
    // the end is passed on.
    const Case cases[] = {
        {"down moves forward", 0, -120, false, 50, 110},
        {"up moves back", 0, 120, false, 50, 0},
        {"at the end: free for the outer area", 0, -120, false, 200, std::nullopt},
        {"at the start going up: free", 0, 120, false, 0, std::nullopt},
        {"shift held", 0, -120, true, 50, std::nullopt},
        {"a sideways turn is not ours", 30, -120, false, 50, std::nullopt},
        {"clamped to the end", 0, -240, false, 150, 200},
    };
    for (const Case &c : cases)
        EXPECT_EQ(wheelToHorizontalOffset(c.dx, c.dy, c.shift, c.value, 0, 200, 60), c.expected) << c.name;
    EXPECT_EQ(wheelToHorizontalOffset(0, -120, false, 0, 0, 0, 60), std::nullopt); // nothing to scroll
}

// A horizontal list of 1000 px in a 200 px window, inside a page that
// scrolls vertically.
struct WheelFixture {
    // The outer area is a member by value and the widgets are created on the heap: the list
    // belongs to the page, and setWidget gives the page to the outer area. The behavior object has
    // the outer area as its parent, so it must be declared after it.
    QScrollArea outer;
    QScrollArea *list = new QScrollArea;
    QWidget *page = new QWidget;
    DesktopScrollBehavior *behavior = new DesktopScrollBehavior(&outer);

    WheelFixture()
    {
        // The page is 1000 high in a window of 200, so there is a vertical range to scroll once
        // the list has reached its end. The list lies at the page's top left, under the point
        // where the turns are sent.
        outer.resize(200, 200);
        page->setFixedSize(180, 1000);
        list->setParent(page);
        list->setGeometry(0, 0, 180, 80);
        // Without a vertical bar the list scrolls sideways alone, which is what sets it apart from
        // the outer area.
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *row = new QWidget;
        row->setFixedSize(1000, 60);
        list->setWidget(row);
        outer.setWidget(page);
        outer.show();
        // The scroll ranges are worked out when layout and show events have been handled; before
        // that the maximum could still be 0 and the tests would have nothing to scroll.
        QCoreApplication::processEvents();
    }
    // Sends one wheel turn to the area's viewport, where Qt delivers wheel events of a scroll
    // area. The delta is the angle in eighths of a degree, so -120 is one notch towards the user;
    // the pixel delta stays null. The event is handled before the call returns, so the callers can
    // read the scroll bars at once.
    void turn(QAbstractScrollArea *area, QPoint delta, Qt::KeyboardModifiers modifiers = {})
    {
        QWheelEvent wheel(QPointF(10, 10), area->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), delta,
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        // As from the mouse: only such turns are handed on to outer widgets
        // (sendEvent would mark it as the program's own).
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        QCoreApplication::instance()->notify(area->viewport(), &wheel);
    }
};

TEST(DesktopScrollBehavior, WheelScrollsHorizontalListsThenThePageAroundThem)
{
    WheelFixture f;
    QScrollBar *across = f.list->horizontalScrollBar();
    QScrollBar *down = f.outer.verticalScrollBar();
    // Guards the checks that follow: without a horizontal range a list that ignores the wheel
    // could not be told from one at its end.
    ASSERT_GT(across->maximum(), 0);
    f.turn(f.list, QPoint(0, -120));
    EXPECT_GT(across->value(), 0);
    EXPECT_EQ(down->value(), 0);

    // Setting the bar directly puts the list at its right end, so the next identical turn can be
    // seen to pass through to the page instead of being swallowed.
    across->setValue(across->maximum());
    f.turn(f.list, QPoint(0, -120)); // at the right end the page scrolls instead
    EXPECT_EQ(across->value(), across->maximum());
    EXPECT_GT(down->value(), 0);

    // A vertical area is not touched.
    const int page = down->value();
    f.turn(&f.outer, QPoint(0, -120));
    EXPECT_GT(down->value(), page);
    EXPECT_TRUE(isHorizontalScrollArea(f.list));
    EXPECT_FALSE(isHorizontalScrollArea(&f.outer));
}

// Building happens inside the layout pass, and a request for a new build made during that pass may
// not run at once, as it would re-enter the builder. It is kept as a pending follow-up and carried
// out from the event loop.
TEST(StableLayoutBuilder, BuildsForNewSizesAndHonoursARebuildAskedDuringLayout)
{
    int builds = 0;
    bool askAgain = false;
    std::vector<QSize> seen;
    StableLayoutBuilder builder([&](StableLayoutBuilder *self, QSize constraints) -> QWidget * {
        ++builds;
        seen.push_back(constraints);
        EXPECT_TRUE(self->inLayout());
        // The flag is cleared before the request, so the follow-up build does not ask again;
        // otherwise each build would lead to the next one.
        if (askAgain) {
            askAgain = false;
            self->markNeedsBuild(); // a child reacting to its new size
            EXPECT_TRUE(self->followUpPending());
        }
        return new QLabel(QStringLiteral("%1").arg(builds));
    });
    // With nothing built yet the builder asks for no room. Its content depends on the size it is
    // given, so it has no size to report beforehand.
    EXPECT_EQ(builder.sizeHint(), QSize(0, 0));
    builder.resize(300, 200);
    builder.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(builds, 1);
    ASSERT_NE(builder.child(), nullptr);
    EXPECT_EQ(builder.child()->geometry(), QRect(0, 0, 300, 200));

    // Asking for the size it already has must not rebuild, since that would throw away the child
    // and the state it holds.
    builder.resize(300, 200); // the same constraints: nothing to build
    QCoreApplication::processEvents();
    EXPECT_EQ(builds, 1);

    askAgain = true;
    // The builder is visible now, so the resize lays it out inside the call: the count is 2 before
    // the event loop runs. The follow-up waits for processEvents, which brings it to 3 with the
    // same constraints of 400 by 200.
    builder.resize(400, 200);
    EXPECT_EQ(builds, 2);
    EXPECT_FALSE(builder.inLayout());
    QCoreApplication::processEvents();
    EXPECT_EQ(builds, 3); // the request was not lost, and honoured once
    EXPECT_FALSE(builder.followUpPending());
    EXPECT_EQ(seen.back(), QSize(400, 200));
}

// The wrap call returns a plain widget pointer because its result differs: the child itself for a
// duration of zero, otherwise a new box around it. Callers must use the returned widget and not
// assume that a box exists.
TEST(VelminaAnimatedSize, ZeroDurationNeverAnimatesOtherwiseTheBoxFollowsTheChild)
{
    auto *still = new QLabel(QStringLiteral("a"));
    QWidget *same = VelminaAnimatedSize::wrap(still, {.duration = std::chrono::milliseconds(0)});
    EXPECT_EQ(same, still); // the child itself: no box that could animate
    // With no box and no parent the label still belongs to the test, so it is deleted by hand.
    delete still;

    QWidget window;
    auto *child = new QLabel(QStringLiteral("short"));
    QWidget *wrapped = VelminaAnimatedSize::wrap(child, {.duration = std::chrono::milliseconds(250)});
    auto *box = qobject_cast<VelminaAnimatedSize *>(wrapped);
    ASSERT_NE(box, nullptr);
    // The box joins the window before the window is shown, so it becomes visible along with it.
    // From here the window owns it and, through it, the label.
    box->setParent(&window);
    window.show();
    const QSize before = box->sizeHint();
    // The longer text changes the label's size hint. The box learns of it through the event loop
    // and starts from its old size, so its own hint moves towards the new one instead of jumping
    // there.
    child->setText(QStringLiteral("a much longer line\nover two lines"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(box->animating());
    EXPECT_EQ(box->sizeHint(), before); // not there at once
    // Ending the animation by hand brings the box to the child's size without waiting the 250 ms,
    // which keeps the test independent of the machine's speed.
    box->finishAnimation();
    EXPECT_FALSE(box->animating());
    EXPECT_EQ(box->sizeHint(), child->sizeHint());
}

TEST(EmptyChatGreetingViewport, CentresAShortGreetingAndScrollsATallOne)
{
    auto *column = new QWidget;
    column->setFixedHeight(100);
    EmptyChatGreetingViewport viewport(column, 20);
    viewport.resize(400, 500);
    viewport.show();
    QCoreApplication::processEvents();
    const QRect placed(column->mapTo(viewport.viewport(), QPoint(0, 0)), column->size());
    // The column keeps 12 px free at both sides, so it is 376 wide in a viewport of 400. Its top
    // is the inset plus half of the room left over: 20 + 380 / 2 = 210. Centring in the full
    // height would give 200 and ignore the inset.
    EXPECT_EQ(placed.left(), 12);
    EXPECT_EQ(placed.width(), 400 - 24);
    EXPECT_EQ(placed.top(), 20 + (500 - 20 - 100) / 2); // centred below the top inset
    EXPECT_EQ(viewport.verticalScrollBar()->maximum(), 0);

    column->setFixedHeight(900);
    for (int i = 0; i < 3; ++i) // the column's layout, then the area's
        QCoreApplication::processEvents();
    // A column taller than the room starts below the inset and scrolls: 20 + 900 - 500 = 420.
    // Centring must stop here, as half of a negative rest would push the column's top out of
    // reach.
    EXPECT_EQ(viewport.verticalScrollBar()->maximum(), 20 + 900 - 500);
}

// ---- ban notice ----------------------------------------------------------------

TEST(BanNotice, KindsTextsAndReason)
{
    const QString me = QStringLiteral("u1");
    // The blanks around this reason are deliberate test data: they must be gone when the notice
    // takes the reason over from the peer.
    auto person = User::make({.id = QStringLiteral("u2"), .bannedReason = QStringLiteral("  спам ")});
    auto bot = User::make({.id = QStringLiteral("b1"), .isBot = true});
    auto self = User::make({.id = me});

    // The type is compared without regard to case, as the two spellings here show. A channel or
    // group is named after the chat itself, so no participants are needed.
    const auto channel = administrativeBanNoticeForChat(Chat{.type = QStringLiteral("CHANNEL")}, me);
    EXPECT_EQ(channel.kind(), "channel");
    EXPECT_EQ(channel.title(), QStringLiteral("Канал заблокирован"));
    EXPECT_EQ(administrativeBanNoticeForChat(Chat{.type = QStringLiteral("Group")}, me).title(),
              QStringLiteral("Группа заблокирована"));

    // A chat without a type is judged by its peer, the participant whose id is not mine. The list
    // holds self first, so taking the first participant would give the wrong kind.
    const auto withBot = administrativeBanNoticeForChat(Chat{.participants = {self, bot}}, me);
    EXPECT_EQ(withBot.kind(), "bot");
    EXPECT_EQ(withBot.title(), QStringLiteral("Бот заблокирован"));

    // The chat gives no reason: the peer's own, trimmed.
    const auto withPerson = administrativeBanNoticeForChat(Chat{.participants = {self, person}}, me);
    EXPECT_EQ(withPerson.title(), QStringLiteral("Пользователь заблокирован"));
    EXPECT_EQ(withPerson.reason(), QStringLiteral("спам"));
    // The body is the message, a blank line and the reason. The dialog test below relies on the
    // same form.
    EXPECT_EQ(withPerson.body(), withPerson.message() + QStringLiteral("\n\nПричина: спам"));

    // The chat's own reason wins over that of the peer, who has one too. It is trimmed, but its
    // angle brackets stay as written: the reason is text from outside and is not read as markup
    // here.
    const auto chatReason = administrativeBanNoticeForChat(
        Chat{.bannedReason = QStringLiteral(" <b>правила</b> "), .participants = {self, person}}, me);
    EXPECT_EQ(chatReason.reason(), QStringLiteral("<b>правила</b>"));

    // A reason made of blanks counts as none; otherwise the body would end in an empty reason
    // line.
    const auto plain = administrativeBanNoticeForKind(QStringLiteral("group"), QStringLiteral("   "));
    EXPECT_EQ(plain.body(), plain.message()); // no reason: only the message
}

// ---- widgets in a window ---------------------------------------------------------

class Widgets : public ::testing::Test {
protected:
    // Sets up the window for one test, and is called once, since it installs the root's layout.
    // The margins are 0, so the page fills the root and page coordinates can be compared with the
    // overlay's panel rectangles. The children are owned by the root.
    void build(int width, int height, const QString &themeKey = QStringLiteral("light"))
    {
        media = new MediaSettings(&root);
        // Reduced motion is the default of these tests: layers open and close without animation,
        // so the geometry can be read right after a call. The one test about the timing of menus
        // turns it off for itself.
        media->setReducedMotion(true);
        theme = new ThemeController(&root);
        theme->setThemeKey(themeKey);
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&root);
        layout->addWidget(navigator);
        overlays = new OverlayHost(&root, clock);
        recorder = new MousePressRecorder(&root, clock);
        page = new QWidget;
        // The push returns a task that ends when the page is closed. It is kept in a member so
        // that it stays alive for as long as the test uses the page.
        pushed.emplace(navigator->push(page));
        root.resize(width, height);
        root.show();
        QCoreApplication::processEvents();
    }
    void SetUp() override { build(1200, 800); }

    // Clicks at a point of the root as a user would: the event goes to the topmost child there, so
    // an open overlay receives it before the page does. A failed ASSERT leaves this helper and not
    // the calling test.
    void clickAt(QPoint pos, Qt::MouseButton button = Qt::LeftButton)
    {
        QWidget *target = root.childAt(pos);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, button, {}, target->mapFrom(&root, pos));
    }

    // Builds entries with the values v0, v1 and so on. The value is what a menu's task returns, so
    // clicking row 1 must give v1. The last field marks an entry as destructive, and is off here.
    QList<VelminaActionSheetItem> items(int count)
    {
        QList<VelminaActionSheetItem> list;
        for (int i = 0; i < count; ++i)
            list.append({QStringLiteral("v%1").arg(i), QStringLiteral("Действие %1").arg(i), {},
                         VelminaIcons::close(), VelminaColors::of(&root).accent, false});
        return list;
    }

    // Members are destroyed in reverse order: the pending push first, then the root with its
    // children, and the clock last, since the overlay host and the recorder under the root were
    // given it.
    FakeClock clock;
    QWidget root;
    MediaSettings *media = nullptr;
    ThemeController *theme = nullptr;
    Navigator *navigator = nullptr;
    OverlayHost *overlays = nullptr;
    MousePressRecorder *recorder = nullptr;
    QWidget *page = nullptr;
    std::optional<QCoro::Task<std::optional<QVariant>>> pushed;
};

// A part built and polished before its page joins the window takes the
// window's theme once it is shown there, not the fallback it saw alone.
TEST_F(Widgets, APartThatJoinsTheWindowLateTakesTheWindowsTheme)
{
    theme->setThemeKey(QStringLiteral("dark"));
    // The colours may still be on their way from one theme to the other; ending the change makes
    // the values compared below final.
    theme->finishAnimation();
    auto *content = new QWidget;
    auto *inner = new QWidget(content);
    auto *button = new QPushButton(QStringLiteral("Открыть"), inner);
    // Styled as the app's buttons are: a style sheet of the theme's colours,
    // which keeps the palette of the window from reaching the button.
    whenThemed(button, [](QWidget *w) {
        const QColor accent = VelminaColors::of(w).accent;
        w->setProperty("seenAccent", accent);
        w->setStyleSheet(QStringLiteral("QPushButton{background:%1;}").arg(accent.name()));
    });
    // Shown without a parent the part is a window of its own, which makes it take its colours
    // before it has a theme to look up.
    content->show();
    QCoreApplication::processEvents();
    // If the fallback had the same accent as the dark theme, the last check would pass even for a
    // part that never updates, so the test stops here in that case.
    ASSERT_NE(button->property("seenAccent").value<QColor>(), VelminaColors::of(&root).accent)
        << "alone, the part sees the fallback";
    content->setParent(page);
    // Changing the parent hides a widget in Qt, so it has to be shown again. That second showing
    // is the moment at which the part picks up the window's theme.
    content->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(button->property("seenAccent").value<QColor>(), VelminaColors::of(&root).accent);
}

// Whether the picture holds a pixel of exactly that colour (the solid core
// of a drawn letter or line).
bool holdsColour(const QImage &picture, const QColor &colour)
{
    // rgb() leaves the alpha out, so two colours that differ in opacity alone count as equal. The
    // first match ends the search, and an empty picture gives false.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixelColor(x, y).rgb() == colour.rgb())
                return true;
    return false;
}

// The outlined button is drawn in the theme it sees at each paint: after a
// change of theme its text is in the new accent, not the old one.
TEST_F(Widgets, AnOutlinedButtonFollowsAChangeOfTheme)
{
    QPushButton *button = makeOutlinedButton(QStringLiteral("Повторить"), page);
    // The page has no layout, so the button takes its preferred size by hand; grabbed at a default
    // size its text might be cut.
    button->resize(button->sizeHint());
    button->show();
    QCoreApplication::processEvents();
    // Copied as a value: the accent is needed again after the theme has changed, when the palette
    // gives another one.
    const QColor light = VelminaColors::of(button).accent;
    EXPECT_TRUE(holdsColour(button->grab().toImage(), light));
    EXPECT_GE(button->height(), 40);

    theme->setThemeKey(QStringLiteral("dark"));
    theme->finishAnimation();
    QCoreApplication::processEvents();
    const QColor dark = VelminaColors::of(button).accent;
    // Two equal accents would make the last two checks contradict each other, so they are ruled
    // out first.
    ASSERT_NE(dark.rgb(), light.rgb());
    const QImage drawn = button->grab().toImage();
    EXPECT_TRUE(holdsColour(drawn, dark));
    EXPECT_FALSE(holdsColour(drawn, light));
}

TEST_F(Widgets, RightClickGivesTheMenuAtThePointerOtherwiseTheSheet)
{
    // The press leaves the recorder with a fresh position, and that alone decides between menu and
    // sheet. At x = 900 it lies in the right half of the 1200 px window, so the menu grows to the
    // left.
    QTest::mouseClick(page, Qt::RightButton, {}, QPoint(900, 300));
    auto menu = showActionMenuAtPointer(page, items(3), QStringLiteral("Чат"));
    OverlayLayer *layer = overlays->topLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->kind(), OverlayLayer::Kind::menu);
    // Right half: the menu's right edge is at the pointer, its top there too.
    EXPECT_EQ(layer->panelRect().right() + 1, 900);
    EXPECT_EQ(layer->panelRect().top(), 300);
    EXPECT_GE(layer->panelRect().width(), 220);
    EXPECT_LE(layer->panelRect().width(), 300);
    auto *pane = qobject_cast<GlassMenuPane *>(layer->content());
    ASSERT_NE(pane, nullptr);
    // Choosing a row closes the menu and completes the task with the row's value. The task must be
    // run before the next menu opens, so that the top layer is the new one.
    pane->rows().at(1)->click();
    EXPECT_EQ(runTask(std::move(menu), 2000), std::optional<QString>(QStringLiteral("v1")));

    clock.advance(3s); // the click is too old now
    auto sheet = showActionMenuAtPointer(page, items(2), QStringLiteral("Чат"));
    layer = overlays->topLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->kind(), OverlayLayer::Kind::sheet);
    // Leaving without a choice gives no value, which callers can tell apart from a chosen entry.
    QTest::keyClick(layer, Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(sheet), 2000), std::nullopt);
}

// The menu at the pointer keeps what the sheet would show: its title over
// the rows, and each entry's second line under its label.
TEST_F(Widgets, TheMenuAtThePointerShowsItsTitleAndSecondLines)
{
    QList<VelminaActionSheetItem> list = items(2);
    // Just one of the two entries gets a second line, so the plain row serves as the measure for
    // the taller one.
    list[1].subtitle = QStringLiteral("Через сутки");
    QTest::mouseClick(page, Qt::RightButton, {}, QPoint(200, 200));
    auto menu = showActionMenuAtPointer(page, list, QStringLiteral("Автоудаление"));
    OverlayLayer *layer = overlays->topLayer();
    ASSERT_NE(layer, nullptr);
    auto *pane = qobject_cast<GlassMenuPane *>(layer->content());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->title(), QStringLiteral("Автоудаление"));
    auto *title = pane->findChild<QLabel *>(QStringLiteral("glass-menu-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->isVisible());
    EXPECT_LT(title->mapTo(pane, QPoint()).y(), pane->rows().at(0)->mapTo(pane, QPoint()).y()) << "over the rows";
    QAbstractButton *plain = pane->rows().at(0);
    QAbstractButton *twoLines = pane->rows().at(1);
    EXPECT_GT(twoLines->sizeHint().height(), plain->sizeHint().height()) << "room for the second line";
    EXPECT_EQ(twoLines->accessibleDescription(), QStringLiteral("Через сутки"));
    saveScreenshot(&root, QStringLiteral("glass_menu_title_and_second_line"));
    // The second line is drawn under the label: ink below the row's middle.
    const QImage shot = twoLines->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // A grabbed picture may have more pixels than the widget has units, so the bounds below are
    // multiplied by the ratio.
    const double ratio = shot.devicePixelRatio();
    int ink = 0;
    // Counts pixels in the lower half, away from the icon at the left and the edges. Each is
    // compared with a pixel near the right end of its own line, so a background that changes from
    // top to bottom does not count as ink.
    for (int y = int((twoLines->height() / 2 + 3) * ratio); y < int((twoLines->height() - 6) * ratio); ++y)
        for (int x = int(50 * ratio); x < shot.width() - int(20 * ratio); ++x)
            ink += shot.pixel(x, y) != shot.pixel(shot.width() - 2, y);
    EXPECT_GT(ink, 20) << "no second line under the label";
    twoLines->click();
    EXPECT_EQ(runTask(std::move(menu), 2000), std::optional<QString>(QStringLiteral("v1")));
}

// The sheet's closing button speaks the interface's language, as its
// entries do.
TEST_F(Widgets, TheSheetsCancelButtonReadsInTheInterfaceLanguage)
{
    // Russian comes first, while no language object exists yet. In the second pass the optional
    // keeps the English interface alive to the end of the pass, so it is in force when the sheet
    // is built and its button read.
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Russian");
        std::optional<EnglishInterface> language;
        if (english)
            language.emplace();
        clock.advance(3s); // no recent click: the bottom sheet opens
        auto sheet = showActionMenuAtPointer(page, items(2), QStringLiteral("Чат"));
        OverlayLayer *layer = overlays->topLayer();
        ASSERT_NE(layer, nullptr);
        auto *cancel = layer->findChild<QAbstractButton *>(QStringLiteral("velmina-action-sheet-cancel-glass"));
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), english ? QStringLiteral("Cancel") : QStringLiteral("Отмена"));
        cancel->click();
        EXPECT_EQ(runTask(std::move(sheet), 2000), std::nullopt);
    }
}

// The menu's body must hide what lies behind it: busy page content (here a
// loud fill) may only tint the entries' background, in either theme, with
// or without glass reading the page behind the menu.
TEST_F(Widgets, GlassMenuBodyHidesThePageBehindIt)
{
    // The page paints its background from the palette only with this flag on; without it the loud
    // fill would not appear and the test would prove nothing.
    page->setAutoFillBackground(true);
    QPalette loud = page->palette();
    loud.setColor(QPalette::Window, QColor(255, 0, 255));
    page->setPalette(loud);
    // Opens a menu over the loud page, samples its body and closes it again. The glass flag says
    // whether the surface is expected to read the page, so a setup without working glass fails
    // instead of passing as the plain case.
    auto check = [&](const QString &key, bool glass) {
        SCOPED_TRACE(key.toStdString() + (glass ? " glass" : " plain"));
        theme->setThemeKey(key);
        recorder->record(page->mapToGlobal(QPoint(300, 200)));
        auto menu = showActionMenuAtPointer(page, items(3), QString());
        OverlayLayer *layer = overlays->topLayer();
        ASSERT_NE(layer, nullptr);
        layer->finishAnimation();
        QCoreApplication::processEvents();
        auto *surface = layer->content()->findChild<VelminaGlassSurface *>();
        ASSERT_NE(surface, nullptr);
        // With glass the surface reads the loud page through the backdrop.
        GlassBackdrop *backdrop = GlassBackdrop::find(surface);
        // A missing backdrop makes the whole condition false, which is the expected answer in the
        // plain passes.
        EXPECT_EQ(backdrop && backdrop->hasSources() && surface->backdropActive(), glass);
        const QImage shot = root.grab().toImage();
        const QRect panel = layer->panelRect();
        // Right of the first entry's label, away from its text and the edge.
        const QColor seen = shot.pixelColor(panel.right() - 16, panel.top() + 24);
        const QColor body = VelminaColors::of(page).raised();
        // A difference of 18 per channel lets a slight tint through. On the white body of the
        // light theme a tenth of the magenta fill would lower the green channel by about 26 and
        // fail.
        EXPECT_LE(std::abs(seen.red() - body.red()), 18) << seen.name().toStdString();
        EXPECT_LE(std::abs(seen.green() - body.green()), 18) << seen.name().toStdString();
        EXPECT_LE(std::abs(seen.blue() - body.blue()), 18) << seen.name().toStdString();
        layer->close();
        EXPECT_EQ(runTask(std::move(menu), 2000), std::nullopt);
        // A layer that is still folding away would remain on top and be taken for the next menu,
        // so its animation is ended before the next pass.
        overlays->topLayer() ? overlays->topLayer()->finishAnimation() : void();
        QCoreApplication::processEvents();
    };
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")})
        check(key, false);

    // Scope and backdrop stay on the root from here on, so the plain passes have to come first.
    // The page must be registered as a source: a backdrop without sources leaves the glass
    // inactive.
    auto *scope = new VelminaGlassScope(&root, &clock);
    scope->set(VelminaPerformanceMode::maximumBeauty, std::nullopt);
    new GlassBackdrop(&root);
    GlassBackdrop::addSource(page);
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")})
        check(key, true);
}

TEST_F(Widgets, MenuBelowAnAnchorAndTwelveEntriesOnALowWindow)
{
    auto *button = new QWidget(page);
    button->setGeometry(40, 60, 100, 30);
    button->show();
    auto below = showActionMenuBelow(button, items(2));
    OverlayLayer *layer = overlays->topLayer();
    ASSERT_NE(layer, nullptr);
    // The menu starts at the anchor's left edge and right below it: 60 + 30 = 90.
    EXPECT_EQ(layer->panelRect().topLeft(), QPoint(40, 90));
    clickAt(QPoint(1100, 700)); // the barrier dismisses
    EXPECT_EQ(runTask(std::move(below), 2000), std::nullopt);

    // An empty list completes the task at once with no value and opens no layer, so callers need
    // not check for entries themselves.
    EXPECT_EQ(runTask(showActionMenuBelow(button, {}), 2000), std::nullopt); // nothing to offer
    EXPECT_EQ(overlays->topLayer(), nullptr);

    root.resize(1200, 400);
    QCoreApplication::processEvents();
    // At y = 50 the full height of 376 would end at 426, below the bound of 392. The menu moves up
    // to 400 - 8 - 376 = 16, which leaves it between the two bounds checked here.
    recorder->record(page->mapToGlobal(QPoint(100, 50)));
    auto many = showActionMenuAtPointer(page, items(12), QString());
    layer = overlays->topLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->panelRect().height(), 400 - 24);
    EXPECT_GE(layer->panelRect().top(), 8);
    EXPECT_LE(layer->panelRect().bottom() + 1, 400 - 8);
    layer->close();
    runTask(std::move(many), 2000);
}

// The sheet's texts are labels inside a button: they must draw in their own
// colours (the danger colour for a destructive entry, the secondary one for
// a subtitle), not in the button's text colour.
TEST_F(Widgets, TheDestructiveSheetRowDrawsItsLabelInTheDangerColour)
{
    // Adds up the differences of the three channels. The limit of 45 takes in the solid core of
    // the letters and shades close to it, but not the blended pixels at their edges.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 45;
    };
    // How many pixels of the label's box are near the colour.
    const auto inked = [&](const QImage &shot, const QLabel *label, QColor colour) {
        const QRect box(label->mapTo(&root, QPoint(0, 0)), label->size());
        int count = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                count += near(shot.pixelColor(x, y), colour) ? 1 : 0;
        return count;
    };
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        SCOPED_TRACE(key.toStdString());
        theme->setThemeKey(key);
        theme->finishAnimation();
        const VelminaColors &colors = VelminaColors::of(page);
        const QList<VelminaActionSheetItem> entries{{QStringLiteral("delete"), QStringLiteral("Удалить чат"),
                                                     QStringLiteral("История исчезнет у всех"), VelminaIcons::close(),
                                                     colors.danger(), true}};
        // Nothing was pressed in this test, so the recorder has no position and the request opens
        // the sheet. The check of the kind below makes sure of it.
        auto sheet = showActionMenuAtPointer(page, entries, QStringLiteral("Чат"));
        OverlayLayer *layer = overlays->topLayer();
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(layer->kind(), OverlayLayer::Kind::sheet);
        layer->finishAnimation();
        QCoreApplication::processEvents();
        const QLabel *label = nullptr;
        const QLabel *subtitle = nullptr;
        // The labels are found by their texts, which differ between the two lines. A text that is
        // not found leaves its pointer null and stops the test before the pictures are read.
        for (const QLabel *each : layer->findChildren<QLabel *>()) {
            label = each->text() == entries[0].label ? each : label;
            subtitle = each->text() == entries[0].subtitle ? each : subtitle;
        }
        ASSERT_TRUE(label && subtitle);
        const QImage shot = root.grab().toImage();
        EXPECT_GT(inked(shot, label, colors.danger()), 20);
        // The second half of the proof: finding the right colour is not enough, as a label could
        // be drawn twice. No pixel of the main text colour may remain in its box.
        EXPECT_EQ(inked(shot, label, colors.textMain), 0);
        EXPECT_GT(inked(shot, subtitle, colors.textSec), 10);
        EXPECT_EQ(inked(shot, subtitle, colors.textMain), 0);
        layer->close();
        EXPECT_EQ(runTask(std::move(sheet), 2000), std::nullopt);
        overlays->topLayer() ? overlays->topLayer()->finishAnimation() : void();
        QCoreApplication::processEvents();
    }
}

// The bottom sheet ends under its last row at any width: subtitles that
// wrap at the sheet's natural width but not at the window's left a band
// of empty sheet above the cancel button.
TEST_F(Widgets, AnActionSheetEndsUnderItsLastRow)
{
    QList<VelminaActionSheetItem> entries;
    for (int i = 0; i < 5; ++i)
        entries.append({QStringLiteral("v%1").arg(i), QStringLiteral("Выбор %1").arg(i),
                        QStringLiteral("Сообщения остаются, пока их не удалят"), VelminaIcons::close(),
                        VelminaColors::of(&root).accent, false});
    // The subtitle wraps differently at the two widths, so a row height worked out for one width
    // and used at the other would show up as a gap or an overlap.
    for (const int width : {400, 1200}) {
        SCOPED_TRACE(width);
        root.resize(width, 800);
        QCoreApplication::processEvents();
        auto shown = showActionMenuAtPointer(page, entries, QStringLiteral("Автоудаление"));
        OverlayLayer *layer = overlays->topLayer();
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(layer->kind(), OverlayLayer::Kind::sheet);
        layer->finishAnimation();
        QCoreApplication::processEvents();
        auto *sheet = layer->findChild<VelminaActionSheet *>();
        ASSERT_NE(sheet, nullptr);
        QWidget *last = sheet->rows().last();
        // The row's height is used as the y, so this is the edge below its last pixel, and a
        // difference of 0 means that row and button touch.
        const int lastBottom = last->mapTo(sheet, QPoint(0, last->height())).y();
        const int cancelTop = sheet->cancelButton()->mapTo(sheet, QPoint(0, 0)).y();
        // The list's own bottom margin, the divider and the cancel row's top margin.
        EXPECT_GE(cancelTop - lastBottom, 0) << "the last row runs under the cancel button";
        EXPECT_LE(cancelTop - lastBottom, 24);
        layer->close();
        EXPECT_EQ(runTask(std::move(shown), 2000), std::nullopt);
        if (overlays->topLayer())
            overlays->topLayer()->finishAnimation();
        QCoreApplication::processEvents();
    }
}

// A sheet taller than the window scrolls, and at the end of its range the
// last row stands whole at the list's edge, with no blank band under it; a
// sheet that fits has no range and no scroll bar.
TEST_F(Widgets, AScrollingActionSheetShowsItsLastRowWhole)
{
    QList<VelminaActionSheetItem> entries;
    for (int i = 0; i < 7; ++i)
        entries.append({QStringLiteral("v%1").arg(i), QStringLiteral("Выбор %1").arg(i),
                        QStringLiteral("Удалить сообщения выбранных чатов только у вас и больше нигде"),
                        VelminaIcons::close(), VelminaColors::of(&root).accent, false});
    // Seven entries with long subtitles are too high for the first window, while the second is
    // wide and high enough for them; the two sizes thus stand for the scrolling and the fitting
    // case.
    for (const auto &[width, height] : {std::pair{400, 760}, std::pair{1200, 900}}) {
        SCOPED_TRACE(width);
        root.resize(width, height);
        QCoreApplication::processEvents();
        auto shown = showActionMenuAtPointer(page, entries, QStringLiteral("Выбрано 3"));
        OverlayLayer *layer = overlays->topLayer();
        ASSERT_NE(layer, nullptr);
        layer->finishAnimation();
        QCoreApplication::processEvents();
        auto *sheet = layer->findChild<VelminaActionSheet *>();
        ASSERT_NE(sheet, nullptr);
        auto *area = sheet->findChild<QScrollArea *>();
        ASSERT_NE(area, nullptr);
        QScrollBar *bar = area->verticalScrollBar();
        if (width == 400)
            EXPECT_GT(bar->maximum(), 0) << "the narrow sheet scrolls";
        else
            EXPECT_FALSE(bar->isVisible()) << "the wide sheet fits";
        // For the sheet that fits the maximum is its resting place, so the same checks on the last
        // row hold for both passes.
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        QWidget *last = sheet->rows().last();
        const QRect inView(last->mapTo(area->viewport(), QPoint(0, 0)), last->size());
        // Both values come from QRect::bottom() and name the last pixel inside, so equal values
        // mean that the row ends at the viewport's edge. With the top at 0 or more the row is
        // visible as a whole.
        EXPECT_LE(inView.bottom(), area->viewport()->rect().bottom()) << "the last row is cut at the edge";
        EXPECT_GE(inView.top(), 0);
        // The range ends at the list's own bottom margin, not in a blank band.
        EXPECT_LE(area->viewport()->rect().bottom() - inView.bottom(), 8 + 1);
        layer->close();
        EXPECT_EQ(runTask(std::move(shown), 2000), std::nullopt);
        if (overlays->topLayer())
            overlays->topLayer()->finishAnimation();
        QCoreApplication::processEvents();
    }
}

// A menu unfolds from its corner over 260 ms and folds away over 170 ms (at
// once under reduced motion), and stays under its anchor when that moves.
TEST_F(Widgets, MenusUnfoldOverTheirTimesAndFollowTheirAnchor)
{
    media->setReducedMotion(false);
    auto *button = new QWidget(page);
    button->setGeometry(40, 60, 100, 30);
    button->show();
    auto below = showActionMenuBelow(button, items(2));
    // A guarded pointer, as the layer may be deleted while events run after it closes; it then
    // turns null instead of dangling.
    QPointer<OverlayLayer> layer = overlays->topLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->settings().forward, std::chrono::milliseconds(260));
    EXPECT_EQ(layer->settings().reverse, std::chrono::milliseconds(170));
    EXPECT_TRUE(layer->isAnimating());
    auto *unfold = qobject_cast<GlassUnfold *>(layer->content()->graphicsEffect());
    ASSERT_NE(unfold, nullptr) << "the menu unfolds";
    // Read before events run, so the unfolding has begun but cannot be complete.
    EXPECT_LT(unfold->progress(), 1.0);
    ASSERT_TRUE(velmina::testing::processEventsUntil([&] { return !layer->isAnimating(); }, 5000));
    // The effect is taken off once the menu is open and put back for closing. Left in place it
    // would send each repaint of the open menu through the effect.
    EXPECT_EQ(layer->content()->graphicsEffect(), nullptr) << "open, it paints as it is";

    button->move(300, 200);
    QCoreApplication::processEvents();
    // The menu is placed anew when the anchor moves: 200 + 30 = 230. In the next step the anchor
    // keeps its place within the page and the page moves by 20, so a menu that watches the button
    // alone would stay at 230 instead of 250.
    EXPECT_EQ(layer->panelRect().topLeft(), QPoint(300, 230));
    page->move(0, 20); // a view that holds the anchor moves
    QCoreApplication::processEvents();
    EXPECT_EQ(layer->panelRect().topLeft(), QPoint(300, 250));
    page->move(0, 0);

    layer->close();
    EXPECT_TRUE(layer->isAnimating()) << "closing takes its time too";
    EXPECT_NE(qobject_cast<GlassUnfold *>(layer->content()->graphicsEffect()), nullptr);
    EXPECT_EQ(runTask(std::move(below), 2000), std::nullopt);
    // The layer may be gone or still there with its animation finished; both mean that it no
    // longer stands in the way of the next menu.
    ASSERT_TRUE(velmina::testing::processEventsUntil([&] { return !layer || !layer->isAnimating(); }, 5000));

    media->setReducedMotion(true);
    // The setting is read when a menu opens, so this one has a forward time of zero and no effect,
    // although the same button opened an animated menu before.
    auto again = showActionMenuBelow(button, items(2));
    layer = overlays->topLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->settings().forward, Duration::zero());
    EXPECT_FALSE(layer->isAnimating());
    EXPECT_EQ(layer->content()->graphicsEffect(), nullptr);
    layer->close();
    EXPECT_FALSE(layer->isAnimating());
    EXPECT_EQ(runTask(std::move(again), 2000), std::nullopt);
}

TEST_F(Widgets, PopupButtonOpensOnceHighlightsItsValueAndIsQuietOnCancel)
{
    // Counts calls of the function that supplies the entries. It runs when the menu opens, not
    // when the button is made, so entries can depend on the state at that time.
    int built = 0;
    QList<QVariant> chosen;
    auto *button = new VelminaPopupMenuButton(
        [&] {
            ++built;
            return QList<GlassMenuEntry>{{QVariant(1), QStringLiteral("Один")}, {QVariant(2), QStringLiteral("Два")}};
        },
        [&](const QVariant &v) { chosen << v; }, QVariant(2), page);
    button->setGeometry(20, 20, 40, 40);
    button->show();
    button->click();
    button->click(); // while the menu shows: ignored
    EXPECT_EQ(built, 1);
    EXPECT_EQ(overlays->layers().size(), 1);
    auto *pane = qobject_cast<GlassMenuPane *>(overlays->topLayer()->content());
    ASSERT_NE(pane, nullptr);
    pane->resize(pane->sizeHint());
    const QImage shot = pane->grab().toImage();
    const QColor subtle = VelminaColors::of(pane).subtle();
    // The button was given 2 as its current value, so the second row carries the highlight. Both
    // samples lie 4 px below the top of their row, clear of the text, so a difference comes from
    // the background.
    const QColor second = shot.pixelColor(pane->rows().at(1)->geometry().center().x(),
                                          pane->rows().at(1)->mapTo(pane, QPoint(0, 4)).y());
    EXPECT_NE(second, shot.pixelColor(pane->rows().at(0)->mapTo(pane, QPoint(4, 4)))) << subtle.name().toStdString();

    overlays->topLayer()->close(); // cancel
    // The button learns of the menu's end through the event loop, so the results are read after it
    // has run. A cancelled menu calls no handler but must still clear the open state, or the next
    // click would be ignored.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_FALSE(button->isMenuOpen());

    button->click();
    // A second opening asks for the entries again instead of reusing the first list.
    EXPECT_EQ(built, 2);
    qobject_cast<GlassMenuPane *>(overlays->topLayer()->content())->rows().at(0)->click();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(chosen, QList<QVariant>{QVariant(1)});
}

// A destructive entry of a popup button's menu is drawn in the danger colour
// when it names no colour of its own.
TEST_F(Widgets, APopupButtonsDestructiveEntryIsInTheDangerColour)
{
    // No current value is given, so neither row is highlighted and the rows differ by the
    // destructive mark and the label alone.
    auto *button = new VelminaPopupMenuButton(
        [] {
            return QList<GlassMenuEntry>{{.value = QVariant(1), .label = QStringLiteral("Удалить"), .destructive = true},
                                         {.value = QVariant(2), .label = QStringLiteral("Оставить")}};
        },
        [](const QVariant &) {}, std::nullopt, page);
    button->setGeometry(20, 20, 40, 40);
    button->show();
    button->click();
    auto *pane = qobject_cast<GlassMenuPane *>(overlays->topLayer()->content());
    ASSERT_NE(pane, nullptr);
    pane->resize(pane->sizeHint());
    const QColor danger = VelminaColors::of(pane).danger();
    // Counts pixels whose channel differences add up to less than 60, which allows for smoothed
    // letter edges. The plain row serves as the counter-check: zero there shows that the tolerance
    // does not catch the normal text or the background.
    const auto dangerPixels = [&](QAbstractButton *row) {
        const QImage shot = row->grab().toImage();
        int count = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                count += std::abs(c.red() - danger.red()) + std::abs(c.green() - danger.green()) +
                             std::abs(c.blue() - danger.blue()) < 60;
            }
        return count;
    };
    EXPECT_GT(dangerPixels(pane->rows().at(0)), 20) << "the destructive label is not in " << danger.name().toStdString();
    EXPECT_EQ(dangerPixels(pane->rows().at(1)), 0);
    overlays->topLayer()->close();
    QCoreApplication::processEvents();
}

TEST_F(Widgets, DialogColoursActionsAndCappedField)
{
    VelminaDialogAction::Params danger;
    danger.label = QStringLiteral("Удалить");
    danger.destructive = true;
    danger.emphasized = true;
    // Built before the handler is set, and an action without a handler is disabled. The same
    // parameters with a handler then give the enabled one, so the two buttons differ in that point
    // alone.
    auto *disabled = new VelminaDialogAction(danger);
    danger.onPressed = [] {};
    auto *enabled = new VelminaDialogAction(danger);
    auto *field = new VelminaDialogTextField({.hintText = QStringLiteral("Название"), .maxLength = 200});
    VelminaAlertDialog::Params params;
    params.title = QStringLiteral("Переименовать");
    params.content = field;
    params.actions = {disabled, enabled};
    auto *dialog = new VelminaAlertDialog(params);
    auto shown = showVelminaDialog(page, dialog);
    const VelminaColors &colors = VelminaColors::of(dialog);
    EXPECT_EQ(dialog->backgroundColor(), colors.raised());
    // The value is in ARGB order, so this is opaque white. The check before it would also pass if
    // the palette and the dialog were wrong in the same way.
    EXPECT_EQ(dialog->backgroundColor().rgba(), 0xFFFFFFFFu); // the light palette's raised colour
    EXPECT_EQ(enabled->foreground(), colors.danger());
    EXPECT_EQ(enabled->labelWeight(), 700);
    EXPECT_FALSE(disabled->isEnabled());
    // Being disabled outranks being destructive: the label loses the danger colour, so it does not
    // look as if it could be pressed.
    EXPECT_EQ(disabled->foreground(), colors.textSec);
    EXPECT_GE(enabled->sizeHint().height(), 44);

    field->setFocus();
    // Typed characters beyond the limit are dropped, so 205 leave 200. The paste below replaces
    // the selected text and is cut to the same length, which a filter on key presses alone would
    // not do.
    QTest::keyClicks(field, QString(205, QLatin1Char('a')));
    EXPECT_EQ(field->text().size(), 200);
    field->selectAll();
    field->insertPlainText(QString(250, QLatin1Char('b'))); // a paste stops at the limit too
    EXPECT_EQ(field->text().size(), 200);
    EXPECT_TRUE(dialog->findChildren<QLabel *>(QRegularExpression(QStringLiteral("counter"))).isEmpty());
    QTest::keyClick(field, Qt::Key_Return); // one line: no line break
    EXPECT_FALSE(field->text().contains(QLatin1Char('\n')));

    // Closes the layer that contains the field, found from the widget inside it, and hands over
    // the value that the dialog's task returns.
    closeEnclosingLayer(field, QStringLiteral("ok"));
    EXPECT_EQ(runTask(std::move(shown), 2000), std::optional<QVariant>(QStringLiteral("ok")));
}

TEST_F(Widgets, BanDialogClosesOnlyWithItsButton)
{
    auto shown = showAdministrativeBanDialog(
        page, administrativeBanNoticeForKind(QStringLiteral("bot"), QStringLiteral("мошенничество")));
    OverlayLayer *layer = overlays->topLayer();
    ASSERT_NE(layer, nullptr);
    const QStringList texts = [&] {
        QStringList list;
        for (QLabel *label : layer->findChildren<QLabel *>())
            list << label->text();
        return list;
    }();
    EXPECT_TRUE(texts.contains(QStringLiteral("Бот заблокирован")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Этот бот заблокирован администрацией Velmina и недоступен.\n\n"
                                              "Причина: мошенничество")));
    // A click on the barrier in the corner and the Escape key close other layers, but not this
    // one: the same layer must still be on top afterwards.
    clickAt(QPoint(5, 5));
    QTest::keyClick(layer, Qt::Key_Escape);
    EXPECT_EQ(overlays->topLayer(), layer);
    auto *close = layer->findChild<QAbstractButton *>(QStringLiteral("velmina-ban-close"));
    ASSERT_NE(close, nullptr);
    EXPECT_GE(close->height(), 48);
    close->click();
    runTask(std::move(shown), 2000);
    EXPECT_EQ(overlays->topLayer(), nullptr);
}

TEST_F(Widgets, SwitchTogglesByClickKeysAndItsWholeArea)
{
    bool value = false;
    int calls = 0;
    // The switch reports the wanted value and does not change itself. Its owner has to pass the
    // value back with setValue, so an owner that refuses a change leaves the switch as it was.
    auto *control = new VelminaSwitch(value, [&](bool v) {
        ++calls;
        value = v;
    }, QStringLiteral("Звук"), page);
    control->move(10, 10);
    control->show();
    // 2 px outside the track, inside the 48 × 44 area.
    const QRectF track = control->trackRect();
    // The track is smaller than the area that takes clicks; a point 2 px left of it must still
    // toggle.
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(int(track.left()) - 2, int(track.center().y())));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(value);
    EXPECT_FALSE(control->value()); // the owner decides
    control->setValue(value);
    EXPECT_EQ(control->thumbPosition(), 1); // reduced motion: no animation
    control->setFocus();
    QTest::keyClick(control, Qt::Key_Space);
    QTest::keyClick(control, Qt::Key_Return);
    EXPECT_EQ(calls, 3);

    // Without a handler the switch is for display: it takes no focus and keeps the arrow cursor,
    // so it does not look as if it could be used. The click and the key are sent to show that they
    // are harmless to it.
    auto *inert = new VelminaSwitch(true, {}, QStringLiteral("Звук"), page);
    inert->show();
    QTest::mouseClick(inert, Qt::LeftButton, {}, inert->rect().center());
    QTest::keyClick(inert, Qt::Key_Space);
    EXPECT_EQ(inert->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(inert->cursor().shape(), Qt::ArrowCursor);

    int rowCalls = 0;
    auto *row = new VelminaSwitchListTile(QStringLiteral("Уведомления"), false, [&](bool) { ++rowCalls; }, {}, nullptr,
                                          page);
    row->setGeometry(0, 100, 400, 56);
    row->show();
    // Title and switch must each report one call. If a click on the switch were also handled by
    // the row, the count would be 3; if the switch swallowed it, 1.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(30, 28)); // on the title
    QTest::mouseClick(row, Qt::LeftButton, {}, row->control()->geometry().center()); // on the switch
    EXPECT_EQ(rowCalls, 2);
}

TEST_F(Widgets, ContentFrameAndStatusLayout)
{
    auto *child = new QWidget;
    auto *frame = new VelminaContentFrame(child, 720, page);
    frame->setGeometry(0, 0, 1400, 500);
    frame->show();
    // The child is held at 720 and centred: (1400 - 720) / 2 = 340. In a frame of 600, narrower
    // than the limit, it takes the full width.
    EXPECT_EQ(child->geometry(), QRect(340, 0, 720, 500));
    frame->resize(600, 500);
    EXPECT_EQ(child->width(), 600);

    auto *block = new QLabel(QStringLiteral("Пусто"));
    auto *status = new VelminaStatusLayout(block, 420, {24, 24, 24, 24}, page);
    status->setGeometry(0, 0, 500, 300);
    status->show();
    QCoreApplication::processEvents();
    // 48 is the top and bottom padding of 24 each. The width left between the sides is 500 - 48 =
    // 452, so the block is held at its limit of 420. At a height of 40 the padding exceeds the
    // room and the minimum stops at 0.
    EXPECT_EQ(status->contentMinHeight(), status->viewport()->height() - 48);
    EXPECT_EQ(block->width(), 420);
    status->resize(500, 40);
    QCoreApplication::processEvents();
    EXPECT_EQ(status->contentMinHeight(), 0);

    // The retry button comes with a handler and is missing without one, so a state that cannot be
    // retried offers no dead button.
    auto *load = new VelminaLoadState(QStringLiteral("Не удалось загрузить"), {}, true, [] {}, page);
    EXPECT_TRUE(load->showsSpinner());
    EXPECT_NE(load->retryButton(), nullptr);
    auto *error = new VelminaLoadState(QStringLiteral("Ошибка"), {}, false, {}, page);
    EXPECT_FALSE(error->showsSpinner());
    EXPECT_EQ(error->retryButton(), nullptr);
}

TEST_F(Widgets, CompactActivityNoticeIsAsNarrowAsItsTextAndElides)
{
    auto *notice = new CompactActivityNotice(QStringLiteral("Синхронизация…"), QStringLiteral("Этап 2 из 3"), page);
    // The second text is the accessible name where it is given; a notice with one text uses that
    // for both.
    EXPECT_EQ(notice->accessibleName(), QStringLiteral("Этап 2 из 3"));
    EXPECT_EQ(CompactActivityNotice(QStringLiteral("Переключаем аккаунт…")).accessibleName(),
              QStringLiteral("Переключаем аккаунт…"));
    notice->show();
    QCoreApplication::processEvents();
    const QSize natural = notice->sizeHint();
    notice->resize(natural);
    QCoreApplication::processEvents();
    EXPECT_EQ(notice->shownText(), QStringLiteral("Синхронизация…"));
    const QFontMetrics metrics(notice->findChild<QLabel *>()->font());
    // The fixed parts around the text add up to 49, so a text of 100 px asks for 149 to 151. The 2
    // px allow for rounding, and the label's own font is measured because the text would differ in
    // width in another.
    EXPECT_GE(natural.width(), 12 + 16 + 9 + metrics.horizontalAdvance(QStringLiteral("Синхронизация…")) + 12);
    EXPECT_LE(natural.width(), 12 + 16 + 9 + metrics.horizontalAdvance(QStringLiteral("Синхронизация…")) + 12 + 2);
    EXPECT_GE(natural.height(), 16 + 18);

    notice->resize(90, natural.height()); // squeezed: one line ending in an ellipsis
    QCoreApplication::processEvents();
    EXPECT_TRUE(notice->shownText().endsWith(QChar(0x2026)));
    // The full text ends in an ellipsis of its own, so the check before this one would pass for an
    // unshortened text as well. The two together show that it was cut.
    EXPECT_NE(notice->shownText(), QStringLiteral("Синхронизация…"));
}

TEST_F(Widgets, SystemChromeFollowsTheSidebarAndThePageBackground)
{
    auto *chrome = new VelminaSystemChrome(&root);
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        // The style is asked for after each change of theme from one and the same object, so a
        // style worked out once and kept would fail in the second pass.
        theme->setThemeKey(key);
        const VelminaColors &colors = VelminaColors::of(&root);
        const SystemBarStyle style = chrome->style();
        EXPECT_EQ(style.navigationBarColor, colors.bgBody) << key.toStdString();
        EXPECT_EQ(style.statusBarDarkBackground, key == QStringLiteral("dark")) << key.toStdString();
        // An alpha of 0 leaves the status bar see-through, so the flag for a dark background has
        // to follow the theme for its signs to stay readable.
        EXPECT_EQ(style.statusBarColor.alpha(), 0);
    }
}

} // namespace
