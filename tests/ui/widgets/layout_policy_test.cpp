/*
 * Checks the rules that place a page in the window, from plain arithmetic up to live widgets. The
 * first tests feed sizes and padding to the layout decision and compare rail, split and list width
 * with fixed numbers. The later ones build small widget trees and run the event loop before they
 * look, because Qt delivers layout and showing through events. The right panel test joins the two
 * halves: its page must land on the very edge the arithmetic gives.
 */
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "ui/layout/adaptive_layout.h"
#include "ui/layout/navigator.h"
#include "ui/widgets/layout_utils.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmina;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The padding is passed on untouched, so width and height here are those of the whole window and
// not of the space left inside it.
AdaptiveLayoutDecision at(double width, double height, QMarginsF padding = {})
{
    return resolveAdaptiveLayout(BoxConstraints::tight(width, height), padding);
}

TEST(AdaptiveLayout, BandsAroundEachThreshold)
{
    struct Case {
        double width, height;
        bool large, rail, split;
    };
    // Large needs a width of 600 and a height of 500, so 1000 by 499 is still small. The rail
    // comes at 632, goes at 800 when the split takes its room, and returns at 872, which is 800
    // for the split plus 72 for the rail. Each threshold is tried at its own value and just below
    // it.
    const Case cases[] = {
        {599, 600, false, false, false}, {600, 600, true, false, false}, {631, 600, true, false, false},
        {632, 600, true, true, false},   {799, 600, true, true, false},  {800, 600, true, false, true},
        {871, 600, true, false, true},   {872, 600, true, true, true},   {1000, 450, false, false, false},
        {1000, 499, false, false, false}, {1000, 500, true, true, true},
    };
    for (const Case &c : cases) {
        const AdaptiveLayoutDecision d = at(c.width, c.height);
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(d.large, c.large);
        EXPECT_EQ(d.showRail, c.rail);
        EXPECT_EQ(d.split, c.split);
        // A hidden rail has width 0, so the width can be added up without asking showRail first.
        EXPECT_EQ(d.railWidth, c.rail ? 72 : 0);
    }
}

TEST(AdaptiveLayout, ListWidthStaysWithinItsBounds)
{
    struct Case {
        double width, listWidth;
    };
    // The list gets 0.3 of the width beside the rail, held between 320 and 380. At 1138 that is
    // 0.3 × 1066 = 319.8, raised to 320; at 1238 it is 349.8 and stands; at 1338.67 it is just
    // over 380 and is cut to it.
    const Case cases[] = {{400, 320}, {872, 320}, {1138, 320}, {1238, 0.3 * (1238 - 72)}, {1338.67, 380}, {2400, 380}};
    for (const Case &c : cases)
        EXPECT_NEAR(at(c.width, 900).listWidth, c.listWidth, 1e-6) << c.width;
}

TEST(AdaptiveLayout, UnboundedConstraintsUseTheMinimumAndPaddingNeverGoesNegative)
{
    // The fields are minimum and maximum width, then minimum and maximum height. The minimum of
    // 900 by 700 is past 872 and 500, so all three flags hold.
    const BoxConstraints loose{900, kInf, 700, kInf};
    const AdaptiveLayoutDecision d = resolveAdaptiveLayout(loose, {});
    EXPECT_TRUE(d.large);
    EXPECT_TRUE(d.split);
    EXPECT_TRUE(d.showRail);

    // Padding bigger than the window: no space at all, still a valid answer.
    const AdaptiveLayoutDecision squeezed = at(300, 300, QMarginsF(200, 200, 200, 200));
    EXPECT_FALSE(squeezed.large);
    // The lower bound holds even with no space left, so the list width can be more than the window
    // has.
    EXPECT_EQ(squeezed.listWidth, 320);

    // Padding is taken off before the bands: 832 wide less 40 is below 800.
    const AdaptiveLayoutDecision padded = at(832, 600, QMarginsF(20, 0, 20, 0));
    EXPECT_FALSE(padded.split);
    // The 792 left lies between 632 and 799, the band with a rail and no split.
    EXPECT_TRUE(padded.showRail);
}

TEST(AdaptiveLayout, RightPanelLeavesTheListUncovered)
{
    // The edge is left padding, rail, list and one pixel more. At 700 the rail shows, which gives
    // 393, although the window is not split. At 820 less 10 of padding the width is 810, in the
    // band without a rail, which gives 331.
    EXPECT_EQ(rightPanelLeftEdge({700, 600}, {}), std::optional<double>(0 + 72 + 320 + 1));
    EXPECT_EQ(rightPanelLeftEdge({820, 600}, QMarginsF(10, 0, 0, 0)), std::optional<double>(10 + 0 + 320 + 1));
    EXPECT_EQ(rightPanelLeftEdge({500, 800}, {}), std::nullopt); // small: an ordinary page
}

TEST(DetailPane, HandleBackAsksTheNewestFirst)
{
    DetailPaneController controller;
    EXPECT_FALSE(controller.handleBack()); // nothing registered

    QStringList asked;
    // Caught by reference, so the test can change B's answer later without registering it again
    // and losing its place in the order.
    bool bConsumes = true;
    controller.addBackHandler([&] {
        asked << "A";
        return true;
    });
    const auto b = controller.addBackHandler([&] {
        asked << "B";
        return bConsumes;
    });
    // A true answer ends the walk, so A is not asked.
    EXPECT_TRUE(controller.handleBack());
    EXPECT_EQ(asked, QStringList{"B"});

    asked.clear();
    bConsumes = false;
    // B declines, and the true answer now comes from A, the older one.
    EXPECT_TRUE(controller.handleBack());
    EXPECT_EQ(asked, (QStringList{"B", "A"}));

    // A handler that removes itself while running does not upset the walk.
    asked.clear();
    controller.removeBackHandler(b);
    DetailPaneController::HandlerId self = 0;
    // The id is known only once addBackHandler has returned, so the handler catches the variable
    // by reference and reads it when it runs.
    self = controller.addBackHandler([&] {
        asked << "C";
        controller.removeBackHandler(self);
        return false;
    });
    EXPECT_TRUE(controller.handleBack());
    EXPECT_EQ(asked, (QStringList{"C", "A"}));
    // Only A is left: B was removed above and C removed itself.
    EXPECT_EQ(controller.backHandlerCount(), 1);
}

// Counts how often it is given a new geometry.
class CountingView : public QWidget {
public:
    int layouts = 0;

protected:
    // Only a change of size arrives here; a move alone does not count.
    void resizeEvent(QResizeEvent *) override { ++layouts; }
};

TEST(RetainedPane, AHiddenPaneIsNotLaidOutWhileResizedAndLaysOutOnceWhenShown)
{
    QWidget window;
    auto *view = new CountingView;
    auto *pane = new RetainedPane(view, &window);
    pane->setGeometry(0, 0, 400, 300);
    window.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(view->size(), QSize(400, 300));

    pane->setOffstage(true);
    EXPECT_FALSE(view->isVisible());
    // Read after the pane went offstage, so that whatever hiding does is not counted against the
    // resizes.
    const int before = view->layouts;
    // Five sizes pass by, from 500 by 350 to 900 by 390.
    for (int w = 500; w <= 900; w += 100)
        pane->resize(w, 300 + w / 10);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->layouts, before);
    EXPECT_EQ(view->size(), QSize(400, 300)); // state kept, size untouched

    pane->setOffstage(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->isVisible());
    // The view goes straight to the last size, with one layout for all five.
    EXPECT_EQ(view->layouts, before + 1);
    EXPECT_EQ(view->size(), QSize(900, 390));
}

TEST(RetainedPane, AnOffstagePaneOverThePageShownLetsItsPressesThrough)
{
    // The shell keeps every tab's pane in one place, stacked; only the shown
    // tab may take a press, whichever pane was made last.
    QWidget window;
    auto *shown = new RetainedPane(new QWidget, &window);
    auto *above = new RetainedPane(new QWidget, &window);
    shown->setGeometry(0, 0, 400, 300);
    above->setGeometry(0, 0, 400, 300);
    // Made last, this pane lies on top of its sibling, so the press reaches the lower one only if
    // the offstage pane is out of the way.
    above->setOffstage(true);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.childAt(200, 150), shown->child());

    above->setOffstage(false);
    shown->setOffstage(true);
    EXPECT_EQ(window.childAt(200, 150), above->child());
}

TEST(PaneScopes, DefaultsOutsideAnyScope)
{
    QWidget root;
    auto *media = new MediaSettings(&root);
    // Every lookup starts at this child, while the settings and scopes hang on its parent. Scopes
    // added later must be found too.
    auto *child = new QWidget(&root);
    EXPECT_TRUE(PaneVisibilityScope::visibleOf(child));
    EXPECT_TRUE(AdaptiveNavigationScope::showsBottomNavigationOf(child));
    EXPECT_FALSE(AdaptiveNavigationScope::floatingOf(child));
    EXPECT_EQ(bottomNavBarHeight(child), 54);
    EXPECT_EQ(floatingNavBarInset(child, 12), 54 + 12);

    auto *scope = new AdaptiveNavigationScope(&root, true, true);
    // A floating bar adds 3 to its height of 54 and the gap of 12, which makes 69.
    EXPECT_EQ(floatingNavBarInset(child, 12), 54 + 3 + 12);
    scope->set(false, true);
    // Without a bottom bar the gap goes as well, so the result is 0 and not 12.
    EXPECT_EQ(floatingNavBarInset(child, 12), 0);

    new PaneVisibilityScope(&root, false);
    EXPECT_FALSE(PaneVisibilityScope::visibleOf(child));

    // A bigger text scale makes the bar taller: s = 12 × 1.5 = 18.
    TextScaler scaler;
    scaler.appFontScale = 1.5;
    media->setTextScaler(scaler);
    // At scale 1 the text part is 1.1 × 12 = 13.2 and cancels out, leaving 54. At 1.5 it is 19.8,
    // so the bar is 60.6 high.
    EXPECT_NEAR(bottomNavBarHeight(child), 54 + 1.1 * 18 - 13.2, 1e-9);
}

TEST(RightPanel, OpensOverTheDetailAreaAndKeepsTheListDrawn)
{
    QWidget window;
    auto *media = new MediaSettings(&window);
    media->setReducedMotion(true);
    auto *root = new Navigator(&window);
    auto *shell = new QWidget;
    window.resize(700, 600);
    root->setGeometry(window.rect());
    window.show();
    auto first = root->push(shell);
    QCoreApplication::processEvents();

    auto *page = new QWidget;
    auto opened = openInRightPanel(shell, page);
    QCoreApplication::processEvents();
    EXPECT_EQ(root->depth(), 2);
    EXPECT_TRUE(shell->isVisible()); // still drawn under the barrier
    // The same 72 + 320 + 1 that rightPanelLeftEdge gives for a window of 700 by 600.
    EXPECT_EQ(page->mapTo(&window, QPoint(0, 0)).x(), 393);
    EXPECT_EQ(page->width(), 700 - 393);

    // The page is popped before the task is run, because the task ends only with the page's
    // result.
    root->pop(QVariant(7));
    const std::optional<QVariant> result = velmina::testing::runTask(std::move(opened), 2000);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->toInt(), 7);
}

} // namespace

namespace {

// A reveal made before it is placed (a page building its column) must not
// open a window of its own: that takes the main window's activation and
// leaves no widget with the keyboard focus.
TEST(HeightRevealPlacing, ARevealShownBeforeItIsPlacedOpensNoWindowAndShowsWithItsColumn)
{
    for (const bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "at once");
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        window.show();
        auto *reveal = new HeightReveal(new QLabel(QStringLiteral("содержимое")), HeightReveal::Anchor::top);
        // Folded first, so that the call after it is a real change from hidden to shown.
        reveal->setRevealedNow(false);
        if (animated)
            reveal->setRevealed(true, std::chrono::milliseconds(200), QEasingCurve::OutCubic);
        else
            reveal->setRevealedNow(true);
        // A widget without a parent counts as a window in Qt, so isWindow() alone is true here;
        // only together with being visible does it mean a window on the screen.
        EXPECT_FALSE(reveal->isWindow() && reveal->isVisible()) << "the reveal opened a window of its own";
        column->addWidget(reveal);
        reveal->finishAnimation();
        QCoreApplication::processEvents();
        EXPECT_TRUE(reveal->isVisible()) << "the placed reveal did not show with its column";

        // The other side of the rule: a layout in a visible window shows what is added to it
        // unless that was hidden explicitly. It does so through a queued call, hence the events
        // run before the check.
        auto *folded = new HeightReveal(new QLabel(QStringLiteral("скрыто")), HeightReveal::Anchor::top);
        folded->setRevealedNow(false);
        column->addWidget(folded);
        QCoreApplication::processEvents();
        EXPECT_FALSE(folded->isVisible()) << "a folded reveal showed once placed";
    }
}

} // namespace
