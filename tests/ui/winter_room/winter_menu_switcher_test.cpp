// The winter menu's switcher: the pages' look along a transition, pages
// built only when shown, the current segment inert and back to the menu.

#include "ui/shell/winter_menu_switcher.h"

#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

using namespace velmina;

namespace {

TEST(WinterMenuSwitcher, HalfWayFromTheMenuToTheGames)
{
    const WinterSwitcherPageLook menu = winterSwitcherPageLook(0, 0.5);
    EXPECT_TRUE(menu.visible);
    EXPECT_DOUBLE_EQ(menu.opacity, 0.5);
    EXPECT_DOUBLE_EQ(menu.shift, -18);
    EXPECT_DOUBLE_EQ(winterSwitcherThumb(0.5), -0.5);
    EXPECT_FALSE(winterSwitcherPageLook(2, 0.5).visible);
    EXPECT_DOUBLE_EQ(winterSwitcherPageLook(2, 1.5).shift, 18) << "a page above the position comes from the right";
    EXPECT_DOUBLE_EQ(winterSwitcherThumb(3), 1);
}

TEST(WinterMenuSwitcher, PagesAreBuiltWhenShownAndTheCurrentSegmentDoesNothing)
{
    int treeBuilds = 0, gameBuilds = 0;
    QWidget window;
    auto *menu = new QWidget;
    auto *switcher = new WinterMenuSwitcher(
        menu, [&] { ++treeBuilds; return new QWidget; }, [&] { ++gameBuilds; return new QWidget; },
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
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(switcher, &again);
    EXPECT_FALSE(again.isAccepted()) << "on the menu, back is not the switcher's";
}

} // namespace
