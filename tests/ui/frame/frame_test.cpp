/*
 * Runs the navigator, the overlay host, the snack bars and the theme inside one real window and
 * checks them by geometry, visibility, pixels and results. Opening a page or a layer gives a task
 * that completes when it closes, with the value passed to the close or with none if it was
 * dismissed; runTask waits for it. The fixture builds the window at 1200 by 800 with reduced
 * motion, so changes land at once unless a test turns motion on. Snack times and the retry for
 * ended pages run on a fake clock that the tests advance.
 */
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/color_utils.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/layout/adaptive_modal_frame.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/layout/screen_utils.h"
#include "utils/async.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::FakeClock;
using velmina::testing::runTask;

namespace {

// A panel of a fixed size, standing in for a dialog's or a sheet's content.
class Panel : public QWidget {
public:
    // The hint is what the layers measure: a menu takes it whole, while a sheet takes its height
    // and stretches its width.
    explicit Panel(QSize hint = {320, 200}) : m_hint(hint) {}
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

// A page that refuses to be popped until allow is set, and counts how often it was asked.
class VetoPage : public NavigatorPage {
public:
    bool allow = false;
    int asked = 0;
    QCoro::Task<bool> willPop() override
    {
        // Counted before the answer, so a refused request counts too.
        ++asked;
        co_return allow;
    }
};

// The window that the tests share in form but not in state: gtest makes a new fixture for each
// test, so no page, layer or theme change carries over.
class Frame : public ::testing::Test {
protected:
    void SetUp() override
    {
        media = new MediaSettings(&root);
        // Slides and fades end at once by default. A test that looks at movement turns this off
        // itself, and it must do so before the push or the show it wants to watch.
        media->setReducedMotion(true);
        theme = new ThemeController(&root);
        auto *layout = new QVBoxLayout(&root);
        // Without margins the navigator fills the window, so page positions and widths can be
        // checked in the window's own coordinates.
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&root);
        layout->addWidget(navigator);
        overlays = new OverlayHost(&root, clock);
        root.resize(1200, 800);
        // The layout gives the navigator its size once the window is shown and its events have
        // run. Pages and layers opened earlier would be measured against the wrong size.
        root.show();
        QCoreApplication::processEvents();
    }

    // Clicks where a person would: on whatever widget is at the point.
    void clickAt(QPoint pos)
    {
        // childAt gives the deepest visible child at the point, so a barrier or a panel lying over
        // a page takes the click as it would on screen. The point is then mapped, since mouseClick
        // expects the target's own coordinates.
        QWidget *target = root.childAt(pos);
        // This ends the helper but not the calling test, which goes on after a missed click.
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&root, pos));
    }

    // Declared before root and so destroyed after it: the overlay host holds on to this clock, and
    // it has to outlive the window's children.
    FakeClock clock;
    QWidget root;
    MediaSettings *media = nullptr;
    ThemeController *theme = nullptr;
    Navigator *navigator = nullptr;
    OverlayHost *overlays = nullptr;
};

// ---- navigation ------------------------------------------------------------

TEST_F(Frame, AnOpaqueTopHidesEveryPageUnderItAndATranslucentOneShowsThemAgain)
{
    // The stack a right panel makes: the shell, a translucent panel over it,
    // then a whole-window page opened from the panel.
    struct Case {
        bool coverTranslucent;
        std::vector<bool> seen; // shell, panel, cover
    };
    for (const Case &c : {Case{false, {false, false, true}}, Case{true, {true, true, true}}}) {
        // The second round begins with the first round's shell and panel on the stack. This leaves
        // the shell alone there, for replace() to swap out.
        navigator->popToFirst();
        auto *shell = new QWidget;
        auto *panel = new QWidget;
        auto *cover = new QWidget;
        Navigator::setTranslucentPage(panel);
        // The panel above takes the default, translucent; the cover takes the case's value, which
        // also clears the mark when it is false.
        Navigator::setTranslucentPage(cover, c.coverTranslucent);
        navigator->finishTransition();
        // The first page stays; the shell goes in place of it.
        spawnDetached(withoutResult(navigator->replace(shell)));
        spawnDetached(withoutResult(navigator->push(panel)));
        navigator->finishTransition();
        EXPECT_TRUE(shell->isVisible() && panel->isVisible()) << "the panel leaves the shell seen";
        spawnDetached(withoutResult(navigator->push(cover)));
        navigator->finishTransition();
        // Visibility goes through the whole stack. An opaque cover hides both pages below it, not
        // just its neighbour, while a translucent one leaves the already translucent panel and the
        // shell on show.
        const std::vector<bool> seen{shell->isVisible(), panel->isVisible(), cover->isVisible()};
        EXPECT_EQ(seen, c.seen) << "cover translucent: " << c.coverTranslucent;

        ASSERT_TRUE(navigator->pop());
        navigator->finishTransition();
        EXPECT_TRUE(shell->isVisible()) << "back under the translucent panel";
        EXPECT_TRUE(panel->isVisible());
        // Being visible isn't enough here, as both pages fill the same area. The widget found at
        // the middle of the window tells which of them is stacked in front.
        QWidget *front = root.childAt(QPoint(600, 400));
        EXPECT_TRUE(front == panel) << "the panel is in front of the shell again";
    }
}

TEST_F(Frame, APageWithItsOwnSlideKeepsItsTimesCurveAndDrift)
{
    // Needed before the pushes, because durations and curves exist only while slides are animated.
    media->setReducedMotion(false);
    // A page to slide over: the stack's first page doesn't slide in.
    spawnDetached(withoutResult(navigator->push(new QWidget)));
    auto *own = new QWidget;
    Navigator::setTranslucentPage(own);
    Navigator::setPageTransition(own, {.forward = std::chrono::milliseconds(260),
                                       .reverse = std::chrono::milliseconds(220),
                                       .curve = QEasingCurve::OutQuint,
                                       .coveredDrift = 0.22});
    // Finds the running slide by searching the navigator's descendants, and gives null when
    // nothing moves. It counts on a single animation running at a time, which finishing every step
    // ensures.
    const auto running = [&]() -> QVariantAnimation * {
        for (QVariantAnimation *animation : navigator->findChildren<QVariantAnimation *>())
            if (animation->state() == QAbstractAnimation::Running)
                return animation;
        return nullptr;
    };
    // One navigation step with the duration in milliseconds and the curve its slide is expected to
    // have.
    struct Step {
        std::function<void()> act;
        int duration;
        QEasingCurve::Type curve;
    };
    auto *cover = new QWidget;
    // The order matters: own slides in, a plain page covers it, that page leaves, and then own
    // leaves. Steps 0 and 3 therefore show own's settings on its own slide, steps 1 and 2 its
    // drift under another page.
    const Step steps[] = {
        {[&] { spawnDetached(withoutResult(navigator->push(own))); }, 260, QEasingCurve::OutQuint},
        // The page over it slides at its own pace; this one drifts 22 %.
        {[&] { spawnDetached(withoutResult(navigator->push(cover))); }, 300, QEasingCurve::OutCubic},
        {[&] { navigator->pop(); }, 0, QEasingCurve::InOutCubic},
        {[&] { navigator->pop(); }, 220, QEasingCurve::OutQuint},
    };
    int index = 0;
    for (const Step &step : steps) {
        step.act();
        QVariantAnimation *animation = running();
        if (index == 2) {
            // Back from the cover: the theme's reverse page time, and the
            // uncovered page drifts back from its own 22 %.
            ASSERT_TRUE(animation);
            // Setting the time by hand puts the slide at its middle without waiting. InOutCubic is
            // at 0.5 there, so half of the 264 pixel drift is left and own stands near -132.
            animation->setCurrentTime(animation->duration() / 2);
            const double shown = 1 - QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(0.5);
            EXPECT_NEAR(own->x(), -0.22 * 1200 * shown, 1.5);
        } else {
            ASSERT_TRUE(animation) << "step " << index;
            EXPECT_EQ(animation->easingCurve().type(), step.curve) << "step " << index;
            // The duration is compared for the slides of own itself, 260 in and 220 out.
            if (index != 1) {
                EXPECT_EQ(animation->duration(), step.duration) << "step " << index;
            }
            if (index == 1) {
                animation->setCurrentTime(animation->duration() / 2);
                // OutCubic is already at 1 - 0.5³ = 0.875 halfway, so the covered page should be
                // near -264 * 0.875 = -231. The allowance of 1.5 covers whole pixels and the
                // halved time.
                const double shown = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(0.5);
                EXPECT_NEAR(own->x(), -0.22 * 1200 * shown, 1.5) << "the covered preview drifts 22 %";
            }
        }
        // Jumps to the end, so the next step starts from pages at rest and with no older animation
        // for running() to find.
        navigator->finishTransition();
        ++index;
    }
    // Under reduced motion the page's own slide is immediate too.
    media->setReducedMotion(true);
    auto *again = new QWidget;
    // A time set by the page itself must not bring motion back where the user asked for less of
    // it.
    Navigator::setPageTransition(again, Navigator::PageTransition{.forward = std::chrono::milliseconds(260)});
    spawnDetached(withoutResult(navigator->push(again)));
    EXPECT_FALSE(navigator->isTransitioning());
}

TEST_F(Frame, PushCompletesWithThePopResult)
{
    QWidget *home = new QLabel(QStringLiteral("home"));
    navigator->push(home, QStringLiteral("home"));
    // The task is kept because it completes when this page closes; its value is what pop() is
    // given.
    auto details = navigator->push(new QLabel(QStringLiteral("details")), QStringLiteral("details"));
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_EQ(navigator->topRouteName(), QStringLiteral("details"));
    EXPECT_EQ(navigator->top()->geometry(), navigator->rect());
    // An opaque page on top hides the one below rather than just covering it.
    EXPECT_FALSE(home->isVisible());

    EXPECT_TRUE(navigator->pop(QVariant(42)));
    const auto result = runTask(std::move(details), 2000);
    // An answer of 42 and a dismissal without any answer are different: the second comes back as
    // an empty optional.
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->toInt(), 42);
    EXPECT_EQ(navigator->top(), home);
    EXPECT_TRUE(home->isVisible());
    // The first page stays.
    EXPECT_FALSE(navigator->pop());
    // A refused pop leaves the stack as it was.
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(Frame, PopUntilDismissesEveryPageAbove)
{
    navigator->push(new QWidget, QStringLiteral("home"));
    navigator->push(new QWidget, QStringLiteral("list"));
    auto chat = navigator->push(new QWidget, QStringLiteral("chat"));
    auto info = navigator->push(new QWidget, QStringLiteral("info"));
    // The named page itself stays. The two above it are closed without a value, so whoever waits
    // for them is released with an empty result.
    navigator->popUntil(QStringLiteral("list"));
    EXPECT_EQ(navigator->topRouteName(), QStringLiteral("list"));
    EXPECT_FALSE(runTask(std::move(chat), 2000).has_value());
    EXPECT_FALSE(runTask(std::move(info), 2000).has_value());

    // A name nobody has leaves the first page only.
    navigator->push(new QWidget, QStringLiteral("chat"));
    navigator->popUntil(QStringLiteral("nowhere"));
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(navigator->topRouteName(), QStringLiteral("home"));
}

TEST_F(Frame, ReplaceCompletesTheOldPageAndKeepsTheDepth)
{
    navigator->push(new QWidget, QStringLiteral("home"));
    auto login = navigator->push(new QWidget, QStringLiteral("login"));
    // The third argument is the result for the page being replaced. So login completes with "sent"
    // at once, while the new page gets a task of its own that the later pop completes.
    auto verify = navigator->replace(new QWidget, QStringLiteral("verify"), QVariant(QStringLiteral("sent")));
    // The new page takes the old one's place, so home is still directly below it.
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_EQ(navigator->topRouteName(), QStringLiteral("verify"));
    EXPECT_EQ(runTask(std::move(login), 2000)->toString(), QStringLiteral("sent"));
    navigator->pop(QVariant(true));
    EXPECT_TRUE(runTask(std::move(verify), 2000)->toBool());
}

TEST_F(Frame, AnEndedPageGoesWhenOnTopOrAtItsSecondLookAndTakesNoOtherPage)
{
    navigator->push(new QWidget, QStringLiteral("home"));
    auto *ended = new NavigatorPage;
    navigator->push(ended, QStringLiteral("call"));
    navigator->push(new QWidget, QStringLiteral("picker"));
    // Holds the pending second look, so it has to stay alive until the clock has been moved past
    // the retry time.
    Timer retry;
    Navigator::popWhenEnded(ended, clock, retry);
    // Lets the first look take place. The ended page is under the picker then, and popping would
    // close the wrong page.
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator->topRouteName(), QStringLiteral("picker")) << "the page over it stays";
    navigator->pop();
    navigator->finishTransition();
    // The clock moves by exactly the retry time, with the picker gone and the ended page on top.
    clock.advance(Navigator::kEndedPageRetry);
    EXPECT_EQ(navigator->topRouteName(), QStringLiteral("home")) << "the second look found it on top";

    // On top at once: it goes, and the second look pops nothing more.
    navigator->push(new QWidget, QStringLiteral("list"));
    auto *second = new NavigatorPage;
    navigator->push(second, QStringLiteral("call"));
    Navigator::popWhenEnded(second, clock, retry);
    QCoreApplication::processEvents();
    navigator->finishTransition();
    EXPECT_EQ(navigator->topRouteName(), QStringLiteral("list"));
    // The second look now has no page of its own to close. Were it to pop whatever is on top, list
    // would go and the depth would fall to 1.
    clock.advance(Navigator::kEndedPageRetry);
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator->topRouteName(), QStringLiteral("list"));
    EXPECT_EQ(navigator->depth(), 2);
}

TEST_F(Frame, APageCanRefuseAPopItIsAsked)
{
    navigator->push(new QWidget, QStringLiteral("home"));
    auto *editor = new VetoPage;
    auto edited = navigator->push(editor, QStringLiteral("editor"));

    // maybePop() asks the page first through willPop() and answers whether the page went. A
    // refusal gives false and leaves its task open.
    EXPECT_FALSE(runTask(navigator->maybePop(), 2000));
    EXPECT_EQ(editor->asked, 1);
    EXPECT_EQ(navigator->top(), editor);
    // A refused page must not be marked as closing, since such a page no longer counts as the
    // current route even while it is on top.
    EXPECT_FALSE(editor->isClosing());

    editor->allow = true;
    // The value given to maybePop() reaches the page's own task once the page agrees, as it would
    // with a plain pop().
    EXPECT_TRUE(runTask(navigator->maybePop(QVariant(7)), 2000));
    EXPECT_EQ(runTask(std::move(edited), 2000)->toInt(), 7);
    // A pop from the code is not asked.
    auto *second = new VetoPage;
    navigator->push(second);
    // second still refuses, allow being false, yet it goes: pop() doesn't call willPop().
    EXPECT_TRUE(navigator->pop());
    EXPECT_EQ(second->asked, 0);
}

TEST_F(Frame, DestroyingTheNavigatorDismissesWhatIsStillOpen)
{
    navigator->push(new QWidget);
    auto open = navigator->push(new QWidget);
    // Deleting a child takes it out of its parent's list, so root doesn't delete it again. The
    // open page's task must still complete, or its waiter would hang for good.
    delete navigator;
    EXPECT_FALSE(runTask(std::move(open), 2000).has_value());
}

TEST_F(Frame, PagesSlideUnlessMotionIsReduced)
{
    navigator->push(new QWidget, QStringLiteral("home"));
    EXPECT_FALSE(navigator->isTransitioning());
    navigator->push(new QWidget);
    EXPECT_FALSE(navigator->isTransitioning()); // reduced motion: at once

    media->setReducedMotion(false);
    // The second page, which the next push covers and the pop uncovers again.
    QWidget *below = navigator->top();
    auto *page = new QWidget;
    // Becomes null when the page is deleted, which a plain pointer couldn't tell.
    QPointer<QWidget> gone(page);
    navigator->push(page);
    EXPECT_TRUE(navigator->isTransitioning());
    EXPECT_GT(page->x(), 0); // starts off to the right
    navigator->finishTransition();
    EXPECT_EQ(page->pos(), QPoint(0, 0));
    EXPECT_FALSE(below->isVisible());

    navigator->pop();
    EXPECT_TRUE(navigator->isTransitioning());
    // The page below is shown from the start of the slide, not at its end, so that it is seen
    // while the other one leaves.
    EXPECT_TRUE(below->isVisible());
    navigator->finishTransition();
    EXPECT_EQ(below->pos(), QPoint(0, 0));
    // A popped page is deleted by the navigator, though not necessarily by the time its slide
    // ends, so events run until it is gone.
    EXPECT_TRUE(velmina::testing::processEventsUntil([&] { return gone.isNull(); }, 2000));
}

// ---- overlays --------------------------------------------------------------

TEST_F(Frame, DialogCoversThePageAndItsBarrierDismissesIt)
{
    navigator->push(new QWidget);
    auto *content = new Panel;
    auto shown = overlays->showDialog(content);
    OverlayLayer *layer = overlays->topLayer();
    ASSERT_NE(layer, nullptr);
    // The layer fills the window and holds the content in its middle. At a point outside the
    // content childAt therefore finds the layer itself, which is how it gets the clicks on its
    // barrier.
    EXPECT_EQ(layer->geometry(), root.rect());
    EXPECT_EQ(content->geometry().center(), root.rect().center());
    EXPECT_EQ(root.childAt(QPoint(5, 5)), layer);

    // The barrier is drawn over the page in the theme's colour.
    const QImage image = root.grab().toImage();
    // The page is a bare widget, so the window's background shows through it, and the expected
    // colour is the barrier blended over that. Two steps per channel are left for rounding.
    const QColor expected = alphaBlend(themeOf(&root).components.dialog.barrier, themeOf(&root).scaffoldBackground);
    const QColor seen = image.pixelColor(5, 5);
    EXPECT_NEAR(seen.red(), expected.red(), 2);
    EXPECT_NEAR(seen.blue(), expected.blue(), 2);
    velmina::testing::saveScreenshot(&root, QStringLiteral("frame_dialog"));

    clickAt(content->geometry().center()); // inside: stays
    EXPECT_EQ(overlays->topLayer(), layer);
    clickAt(QPoint(5, 5));
    EXPECT_FALSE(runTask(std::move(shown), 2000).has_value());
    // The task may complete before the layer has left the list, hence the wait.
    EXPECT_TRUE(velmina::testing::processEventsUntil([&] { return overlays->layers().isEmpty(); }, 2000));
}

TEST_F(Frame, ANonDismissibleDialogClosesOnlyWithItsResult)
{
    auto *content = new Panel;
    auto shown = overlays->showDialog(content, {.barrierDismissible = false});
    // Neither a click on the barrier nor Escape may close this one; the layer is still there after
    // both.
    clickAt(QPoint(5, 5));
    QTest::keyClick(overlays->topLayer(), Qt::Key_Escape);
    ASSERT_NE(overlays->topLayer(), nullptr);
    // enclosing() finds the layer from a widget inside it, so content can close its dialog without
    // being handed the layer. The value goes to the task that showDialog() returned.
    OverlayLayer::enclosing(content)->close(QVariant(QStringLiteral("ok")));
    EXPECT_EQ(runTask(std::move(shown), 2000)->toString(), QStringLiteral("ok"));
}

TEST_F(Frame, EscapeDismissesTheTopLayerOnly)
{
    auto first = overlays->showDialog(new Panel);
    OverlayLayer *bottom = overlays->topLayer();
    auto second = overlays->showDialog(new Panel({200, 100}));
    // The key is sent to the upper layer, which must not pass it on: the lower dialog is still
    // open afterwards and completes with its own value.
    QTest::keyClick(overlays->topLayer(), Qt::Key_Escape);
    EXPECT_FALSE(runTask(std::move(second), 2000).has_value());
    EXPECT_EQ(overlays->topLayer(), bottom);
    bottom->close(QVariant(1));
    EXPECT_EQ(runTask(std::move(first), 2000)->toInt(), 1);
}

TEST_F(Frame, SheetsAreCentredColumnsOnWideWindows)
{
    struct Case {
        int windowWidth, width, x;
    };
    // The column is at most 640 wide and centred: in 1200 it starts at (1200 - 640) / 2 = 280. A
    // narrower window gives it the full width, and 640 is the boundary where both rules agree.
    for (const Case &c : {Case{1200, 640, 280}, Case{500, 500, 0}, Case{640, 640, 0}}) {
        root.resize(c.windowWidth, 800);
        auto *content = new Panel({300, 240});
        auto shown = overlays->showSheet(content);
        const QRect panel = overlays->topLayer()->panelRect();
        EXPECT_EQ(panel.width(), c.width) << c.windowWidth;
        EXPECT_EQ(panel.x(), c.x) << c.windowWidth;
        // QRect's bottom() is the last row inside, so a sheet standing on the edge of an 800 high
        // window ends at 799.
        EXPECT_EQ(panel.bottom(), 799);
        EXPECT_EQ(panel.height(), 240);
        EXPECT_EQ(content->width(), c.width); // stretched to the column
        if (c.windowWidth == 1200)
            velmina::testing::saveScreenshot(&root, QStringLiteral("frame_sheet_wide"));
        // Above the sheet in all three cases: it is 240 high and begins at 560, so even where it
        // fills the width this point is on the barrier.
        clickAt(QPoint(2, 2));
        EXPECT_FALSE(runTask(std::move(shown), 2000).has_value());
    }
}

TEST_F(Frame, SheetHeightIsLimitedUnlessScrollControlled)
{
    auto tall = overlays->showSheet(new Panel({300, 2000}));
    // Content asking for 2000 gets nine sixteenths of the window, which is 450. With scroll
    // control the limit is the whole window.
    EXPECT_EQ(overlays->topLayer()->panelRect().height(), 800 * 9 / 16);
    overlays->topLayer()->close();
    auto full = overlays->showSheet(new Panel({300, 2000}), {.isScrollControlled = true});
    EXPECT_EQ(overlays->topLayer()->panelRect().height(), 800);
    overlays->topLayer()->close();
    // Both sheets were told to close above; this lets their tasks complete before the fixture
    // goes.
    runTask(std::move(tall), 2000);
    runTask(std::move(full), 2000);
}

TEST_F(Frame, ASheetsHeightFollowsADragWithinItsExtentAndPastItsLeastItGoes)
{
    auto *content = new Panel({300, 100});
    content->setAttribute(Qt::WA_TransparentForMouseEvents); // the surface takes the drag
    auto shown = overlays->showSheet(content, {.isScrollControlled = true,
                                               .dragExtent = SheetDragExtent{.initial = 0.5, .min = 0.25, .max = 0.75}});
    OverlayLayer *layer = overlays->topLayer();
    EXPECT_EQ(layer->panelRect().height(), 400) << "starts at its initial share, whatever the content asks";
    // Presses at one height, moves once and lets go at another. Every event goes to the surface
    // that was pressed, as it would with the mouse held, even when the point has left it.
    const auto drag = [&](int from, int to) {
        const QPoint start(600, from);
        QWidget *surface = root.childAt(start);
        ASSERT_NE(surface, nullptr);
        QTest::mousePress(surface, Qt::LeftButton, {}, surface->mapFrom(&root, start));
        // Built by hand so that the left button counts as held during the move; the changed button
        // is none, because a move changes none.
        QMouseEvent move(QEvent::MouseMove, surface->mapFrom(&root, QPoint(600, to)), root.mapToGlobal(QPoint(600, to)),
                         Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(surface, &move);
        QTest::mouseRelease(surface, Qt::LeftButton, {}, surface->mapFrom(&root, QPoint(600, to)));
    };
    struct Case {
        int from, to, height;
    };
    // Up past the most, down within, down to the least and a little more.
    for (const Case &c : {Case{420, 20, 600}, Case{220, 420, 400}, Case{420, 620, 200}, Case{620, 660, 200}}) {
        drag(c.from, c.to);
        EXPECT_EQ(layer->panelRect().height(), c.height) << c.from << " -> " << c.to;
        EXPECT_EQ(layer->panelRect().bottom(), 799) << "back at the bottom after the drag";
        EXPECT_EQ(overlays->topLayer(), layer);
    }
    // Pulled past 40 % of its height below its least: dismissed.
    drag(620, 720);
    EXPECT_FALSE(runTask(std::move(shown), 2000).has_value());
    EXPECT_EQ(overlays->topLayer(), nullptr);
}

TEST_F(Frame, SheetsAnimateOverTheirDurationsUnlessMotionIsReduced)
{
    EXPECT_EQ(reducedMotionDuration(&root, 220ms), Duration::zero());
    QWidget loose;
    EXPECT_EQ(reducedMotionDuration(&loose, 220ms), Duration(220ms)); // no media settings: not asking

    // The helper gets a widget inside the window and not the overlay host; the sheet still appears
    // as the host's top layer.
    auto quick = showAdaptiveModalSheet(navigator, new Panel);
    EXPECT_FALSE(overlays->topLayer()->isAnimating());
    overlays->topLayer()->close();
    runTask(std::move(quick), 2000);

    media->setReducedMotion(false);
    EXPECT_EQ(reducedMotionDuration(&root, 220ms), Duration(220ms));
    auto animated = showAdaptiveModalSheet(navigator, new Panel);
    OverlayLayer *layer = overlays->topLayer();
    EXPECT_TRUE(layer->isAnimating());
    // The panel is 200 high, so it rests at 600. A top below that means it is still coming up from
    // the edge.
    EXPECT_GT(layer->panelRect().top(), 800 - 200); // still sliding in
    layer->finishAnimation();
    EXPECT_EQ(layer->panelRect().top(), 600);
    layer->close();
    EXPECT_TRUE(layer->isAnimating()); // closing takes its own time
    // The task completes though the closing is animated.
    EXPECT_FALSE(runTask(std::move(animated), 2000).has_value());
}

TEST_F(Frame, MenusOpenBelowTheirAnchorAndMoveUpNearTheBottom)
{
    auto *menu = new Panel({200, 150});
    auto below = overlays->showMenu(menu, QRect(100, 100, 80, 30));
    // The menu starts where the anchor ends, at 100 + 30 = 130, with the left edges in line.
    EXPECT_EQ(menu->geometry(), QRect(100, 130, 200, 150));
    clickAt(QPoint(1000, 700)); // a clear barrier still dismisses
    EXPECT_FALSE(runTask(std::move(below), 2000).has_value());

    auto *low = new Panel({200, 150});
    // Below this anchor the menu would run from 770 to 920, out of the window. It is moved up to
    // end 8 pixels above the bottom edge, at 800 - 8 - 150 = 642, and may then cover the anchor.
    auto above = overlays->showMenu(low, QRect(1100, 740, 80, 30));
    // Right half: the right edges line up; no room below: it moves up
    // rather than opening above the anchor.
    EXPECT_EQ(low->geometry(), QRect(1180 - 200, 800 - 8 - 150, 200, 150));
    overlays->topLayer()->close();
    runTask(std::move(above), 2000);
}

TEST_F(Frame, SnackBarsQueueAndReplace)
{
    overlays->showSnack(QStringLiteral("Первый"));
    // Waits behind the first: a second showSnack() doesn't push out the bar that is being shown.
    overlays->showSnack(QStringLiteral("Второй"));
    ASSERT_NE(overlays->currentSnack(), nullptr);
    EXPECT_EQ(overlays->currentSnack()->text(), QStringLiteral("Первый"));
    const QRect g = overlays->currentSnack()->geometry();
    EXPECT_EQ(g.left(), 14);
    // The bar keeps 14 pixels from the sides and 12 from the bottom; the extra 1 is there because
    // QRect's right() and bottom() are the last pixels inside.
    EXPECT_EQ(g.right(), 1200 - 14 - 1);
    EXPECT_EQ(g.bottom(), 800 - 12 - 1);

    // One snack's time on the fake clock. The next one follows at once, and the time starts anew
    // for it.
    clock.advance(4s);
    EXPECT_EQ(overlays->currentSnack()->text(), QStringLiteral("Второй"));
    // A replacement doesn't wait for the rest of the current snack's time, and the replaced one
    // doesn't come back after it.
    overlays->replaceSnack(QStringLiteral("Третий"));
    EXPECT_EQ(overlays->currentSnack()->text(), QStringLiteral("Третий"));
    clock.advance(4s);
    EXPECT_EQ(overlays->currentSnack(), nullptr);
}

TEST_F(Frame, ReplacingASnackDropsTheWaitingOnes)
{
    overlays->showSnack(QStringLiteral("Первый"));
    overlays->showSnack(QStringLiteral("Второй"));
    overlays->showSnack(QStringLiteral("Третий"));
    // Clears the queue as well as the bar on show. If the two waiting were kept, one of them would
    // be up after the four seconds below.
    overlays->replaceSnack(QStringLiteral("Новый"));
    ASSERT_NE(overlays->currentSnack(), nullptr);
    EXPECT_EQ(overlays->currentSnack()->text(), QStringLiteral("Новый"));
    clock.advance(4s);
    EXPECT_EQ(overlays->currentSnack(), nullptr) << "the two that waited are never shown";
    overlays->replaceSnack(QStringLiteral("Один"));
    ASSERT_NE(overlays->currentSnack(), nullptr);
    EXPECT_EQ(overlays->currentSnack()->text(), QStringLiteral("Один")) << "with nothing shown it is a plain snack";
}

TEST_F(Frame, SnackActionIsClickable)
{
    int pressed = 0;
    overlays->showSnack(QStringLiteral("Чат удалён"), SnackAction{QStringLiteral("Вернуть"), [&] { ++pressed; }});
    SnackBar *snack = overlays->currentSnack();
    velmina::testing::saveScreenshot(&root, QStringLiteral("frame_snack"));
    // actionRect() is in the snack's coordinates, while clickAt() takes the window's.
    clickAt(snack->mapTo(&root, snack->actionRect().center()));
    EXPECT_EQ(pressed, 1);
    // Pressing the action also closes the bar, without waiting for its time. The host is asked and
    // not the old pointer, as the bar may be deleted by now.
    EXPECT_EQ(overlays->currentSnack(), nullptr);
}

// ---- screen utilities ------------------------------------------------------

TEST_F(Frame, RouteIsCurrentOnlyWhileNothingLiesAbove)
{
    auto *page = new NavigatorPage;
    auto *button = new QLabel(page);
    navigator->push(page);
    // Asked from a widget deep inside the page: the answer is about the page or layer that holds
    // it.
    EXPECT_TRUE(isStateRouteCurrent(button));

    auto *content = new Panel;
    auto shown = overlays->showDialog(content);
    EXPECT_FALSE(isStateRouteCurrent(button));
    EXPECT_TRUE(isStateRouteCurrent(content));
    overlays->topLayer()->close();
    // The content still exists here, but its layer has begun to close, and from that moment the
    // page below counts as current again.
    EXPECT_FALSE(isStateRouteCurrent(content)); // closing
    EXPECT_TRUE(isStateRouteCurrent(button));
    runTask(std::move(shown), 2000);

    auto *next = new QWidget;
    navigator->push(next);
    EXPECT_FALSE(isStateRouteCurrent(button));
    EXPECT_TRUE(isStateRouteCurrent(next));
    navigator->pop();
    EXPECT_TRUE(isStateRouteCurrent(button));

    page->markClosing(); // begun to close while still on top
    EXPECT_FALSE(isStateRouteCurrent(button));
    QWidget outside;
    // A widget in no page and no layer has nothing that could lie above it, so it counts as
    // current; null does not.
    EXPECT_TRUE(isStateRouteCurrent(&outside));
    EXPECT_FALSE(isStateRouteCurrent(nullptr));
}

TEST_F(Frame, ColoursComeFromTheNearestThemeOrTheFallback)
{
    QWidget loose;
    // No theme scope lies above this widget, so the lookup ends in built-in colours and the
    // default display font instead of failing.
    EXPECT_EQ(VelminaColors::of(&loose).textMain.rgba(), 0xFF272D32u);
    EXPECT_EQ(VelminaColors::of(&loose).raised().rgba(), 0xFFE9EDECu);
    EXPECT_EQ(displayFontFamilyOf(&loose), QStringLiteral("Unbounded"));

    auto *label = new QLabel(navigator);
    EXPECT_EQ(VelminaColors::of(label).bgBody.rgba(), 0xFFFBFCFEu);
    EXPECT_EQ(label->palette().color(QPalette::Window).rgba(), 0xFFFBFCFEu);
    // Half of 255 is 127.5, which rounds to 128.
    EXPECT_EQ(secondaryTextColor(label, 0.5).alpha(), 128);
    EXPECT_EQ(sectionCaptionStyle(label).weight, 600);

    // A chat-local scope wins below it.
    auto *chat = new QWidget(navigator);
    auto *inside = new QLabel(chat);
    // The lookup stops at the nearest scope above the widget. So inside gets the chat's theme,
    // while label, which is beside the chat, keeps the window's.
    new ThemeScope(chat, VelminaTheme::build(QStringLiteral("forest"), AppColorPalette::classic()));
    EXPECT_EQ(VelminaColors::of(inside).bgBody.rgba(), 0xFF242A2Bu);
    EXPECT_EQ(VelminaColors::of(label).bgBody.rgba(), 0xFFFBFCFEu);
}

TEST_F(Frame, ThemeControllerNotifiesAndFollowsItsInputs)
{
    int changes = 0;
    // Serves as the connection's context. It is declared after the counter and so destroyed before
    // it, which cuts the connection while the counter still exists.
    const QObject listening; // the sender outlives the test's locals
    QObject::connect(theme, &ThemeScope::themeChanged, &listening, [&] { ++changes; });
    // No key has been set yet, and in that state the theme follows the system's setting.
    theme->setSystemDark(true); // key "system"
    EXPECT_TRUE(theme->theme().dark);
    EXPECT_EQ(changes, 1);
    theme->setThemeKey(QStringLiteral("neon"));
    // With a named theme the system's setting no longer matters: the background stays that of
    // neon.
    theme->setSystemDark(false);
    EXPECT_EQ(theme->theme().scaffoldBackground.rgba(), 0xFF1B1E21u);
    // Forcing dark overrides the chosen key without losing it, and takes effect at once.
    theme->setForceDark(true);
    EXPECT_EQ(theme->theme().scaffoldBackground.rgba(), 0xFF232425u);
    theme->setForceDark(false);
    theme->setThemeKey(QStringLiteral("light"));
    theme->setAppPalette(AppColorPalette::presets().at(3));
    EXPECT_EQ(theme->appPalette().id(), QStringLiteral("green"));
    EXPECT_NE(theme->theme().colors.accent.rgba(), 0xFF355B7Bu);
    // The key is trimmed before it is stored and looked up. One that is blank after trimming, as
    // below, means no font is chosen.
    theme->setFontKey(QStringLiteral("  roboto "));
    EXPECT_EQ(theme->currentFontKey(), QStringLiteral("roboto"));
    EXPECT_EQ(theme->theme().bodyFamily, QStringLiteral("Roboto"));
    theme->setFontKey(QStringLiteral(" "));
    EXPECT_FALSE(theme->currentFontKey().has_value());

    // With motion, the change runs through the frames between.
    media->setReducedMotion(false);
    theme->setThemeKey(QStringLiteral("dark"));
    // The expected colour is built separately, with the palette chosen earlier, since the key
    // alone doesn't decide the theme.
    const QRgb target = VelminaTheme::build(QStringLiteral("dark"), theme->appPalette()).scaffoldBackground.rgba();
    EXPECT_EQ(theme->targetTheme().scaffoldBackground.rgba(), target);
    EXPECT_TRUE(theme->isAnimating());
    // While the change runs, theme() gives a blend of the way so far and targetTheme() the end.
    // Code that needs the final colours has to ask for the latter.
    EXPECT_NE(theme->theme().scaffoldBackground.rgba(), target);
    theme->finishAnimation();
    EXPECT_EQ(theme->theme().scaffoldBackground.rgba(), target);
    EXPECT_EQ(root.palette().color(QPalette::Window).rgba(), target);
}

TEST_F(Frame, TextScaleReachesTheRootFont)
{
    // Read before scaling, so the check holds whatever the platform's base size is.
    const int normal = root.font().pixelSize();
    media->setTextScaler({1.0, 1.5, 1.0});
    EXPECT_EQ(root.font().pixelSize(), qRound(normal * 1.5));
    EXPECT_DOUBLE_EQ(textScalerOf(navigator).factor(), 1.5);
}

TEST_F(Frame, SettingsIconDrawsItsOutlineFormInTheRightColour)
{
    const VelminaColors &colors = VelminaColors::of(navigator);
    // An icon given the accent colour is drawn in the main text colour and with another glyph than
    // the one asked for. One in the danger colour keeps its colour, and one without a colour gets
    // the main text's.
    auto *accent = new SemanticSettingsIcon({.icon = iconly(0xE908), .color = colors.accent, .label = QStringLiteral("Назад")}, navigator);
    EXPECT_EQ(accent->glyph(), iconly(0xE907));
    EXPECT_EQ(accent->drawColor().rgba(), colors.textMain.rgba());
    EXPECT_EQ(accent->size(), QSize(36, 36));
    auto *danger = new SemanticSettingsIcon({.icon = iconly(0xE922), .color = colors.danger(), .label = QStringLiteral("Чаты")}, navigator);
    EXPECT_EQ(danger->glyph(), iconly(0xE922));
    EXPECT_EQ(danger->drawColor().rgba(), colors.danger().rgba());
    auto *plain = new SemanticSettingsIcon({.icon = iconly(0xE922), .label = QStringLiteral("x"), .size = 40}, navigator);
    EXPECT_EQ(plain->drawColor().rgba(), colors.textMain.rgba());
    EXPECT_EQ(plain->size(), QSize(40, 40));

    QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(accent);
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->role(), QAccessible::Graphic);
    EXPECT_EQ(a11y->text(QAccessible::Name), QStringLiteral("Назад"));

    // The glyph is inked in the danger colour.
    danger->show();
    const QImage image = danger->grab().toImage();
    int inked = 0;
    // Pixels of exactly the danger colour are counted. Smoothed edges blend with the background
    // and don't match, so the check asks for some solid ink and not for a certain area.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += image.pixelColor(x, y).rgba() == colors.danger().rgba();
    EXPECT_GT(inked, 10);
}

} // namespace

TEST_F(Frame, APageIsTopMostOnlyWithNothingAboveItInAnyNavigatorOrLayer)
{
    // A navigator inside the root navigator's page, as the settings pane holds one.
    auto *holder = new QWidget;
    // Two navigators, one inside a page of the other: being on top of the inner one isn't enough
    // when something covers the outer one.
    auto *inner = new Navigator(holder);
    navigator->push(holder);
    auto *page = new QLabel;
    inner->push(page);
    EXPECT_TRUE(inner->isTopMost(page));
    EXPECT_TRUE(navigator->isTopMost(holder));

    int changes = 0;
    QObject::connect(overlays, &OverlayHost::layersChanged, overlays, [&] { ++changes; });
    auto *content = new Panel;
    auto shown = overlays->showDialog(content);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(inner->isTopMost(page)) << "a dialog counts";
    EXPECT_TRUE(overlays->isTopMost(content));
    // The page is under the dialog, and the overlay host answers for widgets in its layers.
    EXPECT_FALSE(overlays->isTopMost(page));
    overlays->topLayer()->close();
    EXPECT_EQ(changes, 2) << "closing is heard when it begins";
    EXPECT_TRUE(inner->isTopMost(page));
    runTask(std::move(shown), 2000);

    // A page over the outer navigator covers the inner one's top page.
    auto *cover = new QWidget;
    // The inner navigator's own stack is unchanged by this, so its answer must come from looking
    // outward through holder.
    navigator->push(cover);
    EXPECT_FALSE(inner->isTopMost(page));
    EXPECT_TRUE(navigator->isTopMost(cover));
    navigator->pop();
    EXPECT_TRUE(inner->isTopMost(page));
    auto *next = new QWidget;
    inner->push(next);
    // Covered within its own navigator this time, with nothing above the outer page.
    EXPECT_FALSE(inner->isTopMost(page));
    EXPECT_FALSE(inner->isTopMost(nullptr));
}
