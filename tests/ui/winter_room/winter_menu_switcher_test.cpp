// The winter menu's switcher: the pages' look along a transition, pages
// built only when shown, the current segment inert and back to the menu.

#include "ui/shell/winter_menu_switcher.h"

#include "support/fake_clock.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <cmath>
#include <gtest/gtest.h>

using namespace velmina;

namespace {

TEST(WinterMenuSwitcher, HalfWayFromTheMenuToTheGames)
{
    // A page's look follows from its distance to the position: opacity is 1 minus the distance,
    // and the shift is 36 px per step. Page 0 at 0.5 gives opacity 0.5 and 36 × (0 − 0.5) = −18.
    // Page 2 is 1.5 steps away there, so it is not shown at all.
    const WinterSwitcherPageLook menu = winterSwitcherPageLook(0, 0.5);
    EXPECT_TRUE(menu.visible);
    EXPECT_DOUBLE_EQ(menu.opacity, 0.5);
    EXPECT_DOUBLE_EQ(menu.shift, -18);
    EXPECT_DOUBLE_EQ(winterSwitcherThumb(0.5), -0.5);
    EXPECT_FALSE(winterSwitcherPageLook(2, 0.5).visible);
    EXPECT_DOUBLE_EQ(winterSwitcherPageLook(2, 1.5).shift, 18) << "a page above the position comes from the right";
    // The thumb sits at position − 1, so pages 0 to 2 map to −1 to 1. Position 3 would give 2 and
    // is held at 1.
    EXPECT_DOUBLE_EQ(winterSwitcherThumb(3), 1);
}

TEST(WinterMenuSwitcher, PagesAreBuiltWhenShownAndTheCurrentSegmentDoesNothing)
{
    int treeBuilds = 0, gameBuilds = 0;
    // The clock and the counters are declared before the window, so they outlive the switcher,
    // which the window deletes as its child.
    velmina::testing::FakeClock clock;
    QWidget window;
    auto *menu = new QWidget;
    // The callback before the parent returns true here, and the pages then change places without
    // the clock being advanced. The next test passes an empty one and gets the slide.
    auto *switcher = new WinterMenuSwitcher(
        clock, menu, [&] { ++treeBuilds; return new QWidget; }, [&] { ++gameBuilds; return new QWidget; },
        [] { return true; }, &window);
    window.resize(400, 700);
    switcher->resize(400, 700);
    window.show();
    QTest::mouseClick(static_cast<QWidget *>(switcher->segment(0)), Qt::LeftButton);
    EXPECT_EQ(switcher->index(), 0);
    QTest::mouseClick(switcher->segment(2), Qt::LeftButton);
    EXPECT_EQ(switcher->index(), 2);
    EXPECT_EQ(gameBuilds, 1);
    EXPECT_EQ(treeBuilds, 0) << "passing page 1 does not build it";
    // At 1.0 page 1 would be fully opaque, yet moving the position there does not build it.
    for (double p : {1.5, 1.0, 0.5})
        switcher->setPosition(p);
    EXPECT_EQ(treeBuilds, 0);
    switcher->setPosition(2);
    EXPECT_FALSE(menu->isVisible()) << "a hidden page stops its tickers";
    EXPECT_TRUE(switcher->page(2)->isVisible());
    QTest::keyClick(switcher, Qt::Key_Escape);
    EXPECT_EQ(switcher->index(), 0) << "back shows the menu";
    EXPECT_TRUE(menu->isVisible());
    EXPECT_FALSE(switcher->page(2)->isVisible());
    // keyClick does not hand back its event, so this one is sent directly. A key event starts out
    // accepted: false at the end means the switcher ignored it, and so did the plain window above
    // it.
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(switcher, &again);
    EXPECT_FALSE(again.isAccepted()) << "on the menu, back is not the switcher's";
}

// The slide on the injected clock: 340 ms, eased in and out, passing page 1
// without building it; a tap mid-slide turns back from where the pages
// stand; the mouse's back button shows the menu as Esc does.
TEST(WinterMenuSwitcher, TheSlideRunsOnTheClockAndBackTurnsItAround)
{
    int treeBuilds = 0;
    velmina::testing::FakeClock clock;
    QWidget window;
    auto *menu = new QWidget;
    auto *games = new QWidget;
    auto *switcher = new WinterMenuSwitcher(
        clock, menu, [&] { ++treeBuilds; return new QWidget; }, [&] { return games; }, {}, &window);
    window.resize(400, 700);
    switcher->resize(400, 700);
    window.show();
    QTest::mouseClick(switcher->segment(2), Qt::LeftButton);
    EXPECT_EQ(switcher->index(), 2);
    EXPECT_DOUBLE_EQ(switcher->position(), 0) << "nothing moves before the clock does";
    // Frames come every 16 ms; the eighth stands short of the middle of
    // the menu's fade.
    clock.advance(std::chrono::milliseconds(128));
    // A straight line would stand at 2 × 128 / 340, about 0.75, so the upper bound also demands
    // the slow start.
    const double early = switcher->position();
    ASSERT_GT(early, 0.3);
    ASSERT_LT(early, 0.5);
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(menu->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    EXPECT_NEAR(fade->opacity(), 1 - early, 1e-6);
    EXPECT_EQ(menu->x(), std::lround(-36 * early));
    EXPECT_TRUE(menu->isVisible());
    EXPECT_FALSE(games->isVisible()) << "a page a whole step away is not drawn";
    clock.advance(std::chrono::milliseconds(48));
    // 128 + 48 = 176 ms is just past half of 340 ms, where an even ease crosses position 1.
    const double late = switcher->position();
    ASSERT_GT(late, 1);
    EXPECT_FALSE(menu->isVisible()) << "past page 1 the menu is a whole step away";
    EXPECT_TRUE(games->isVisible());
    EXPECT_EQ(games->x(), std::lround(36 * (2 - late))) << "the games come in from the right";
    clock.advance(std::chrono::milliseconds(180));
    EXPECT_DOUBLE_EQ(switcher->position(), 2);
    EXPECT_TRUE(games->isVisible());
    EXPECT_EQ(games->graphicsEffect(), nullptr) << "a page at rest draws without an effect";
    EXPECT_EQ(treeBuilds, 0);
    EXPECT_EQ(switcher->page(1), nullptr);

    QTest::mouseClick(switcher, Qt::BackButton);
    EXPECT_EQ(switcher->index(), 0);
    clock.advance(std::chrono::milliseconds(100));
    // Without easing the position would already be near 1.4 after 100 ms.
    const double turning = switcher->position();
    EXPECT_GT(turning, 1.5);
    EXPECT_LT(turning, 2);
    // The index is 0 by now, so segment 2 is not the current one and its click counts.
    QTest::mouseClick(switcher->segment(2), Qt::LeftButton);
    clock.advance(std::chrono::milliseconds(32));
    EXPECT_GT(switcher->position(), turning) << "the slide turns from where it stood";
    clock.advance(std::chrono::milliseconds(340));
    EXPECT_DOUBLE_EQ(switcher->position(), 2);
}

} // namespace
