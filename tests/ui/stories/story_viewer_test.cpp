// The story viewer: paging by the halves, closing on the last story and by
// a fast downward swipe, holding to pause, following the feed when a story
// or the author goes, and the menu each kind of story offers; its name and
// paging actions for assistive technology, its sheet's round top corners,
// media of other hosts left unfetched, and statistics that scroll.

#include "ui/signed_in_window_test.h"

#include "l10n/app_lang.h"
#include "state/stories/stories_state.h"
#include "theme/theme_controller.h"
#include "ui/layout/chat_open_requests.h"
#include "ui/layout/overlay_host.h"
#include "ui/stories/official_story_actions.h"
#include "ui/stories/story_video_player.h"
#include "ui/stories/story_rules.h"
#include "ui/stories/story_viewer.h"
#include "ui/stories/story_stats_sheet.h"

#include <QtGui/QAccessible>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <gtest/gtest.h>
#include <algorithm>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// Builds one author's group in the shape the feed holds. Each story has the same caption and
// picture address, so tests tell them apart by id. The "official" key is written only when set: an
// ordinary author's group lacks it rather than holding false.
Json authorGroup(const QString &id, const char *name, QStringList stories, bool official = false)
{
    Json items = Json::array();
    for (const QString &story : stories)
        items.push_back({{"_id", story.toStdString()}, {"url", "/uploads/none.png"}, {"desc", "Утро в горах"}});
    Json g{{"user", {{"_id", id.toStdString()}, {"username", name}}}, {"items", items}, {"hasNew", true}};
    if (official)
        g["official"] = true;
    return g;
}

// Stories with nothing but an id, which is enough for the paging rules tested here.
Json items(std::initializer_list<const char *> ids)
{
    Json list = Json::array();
    for (const char *id : ids)
        list.push_back({{"_id", id}});
    return list;
}

TEST(StoryPagingRules, TheShownStoryStaysWhereItCanAndAJumpIgnoresOtherReports)
{
    StoryPaging paging;
    // Index 7 in a list of three becomes 2, the last story.
    paging.start(items({"a", "b", "c"}), 7);
    EXPECT_EQ(paging.index, 2) << "clamped";
    // Moves from "c" to "b", which the sync below has to keep in view.
    EXPECT_TRUE(paging.pageChanged(items({"a", "b", "c"}), 1));
    EXPECT_FALSE(paging.pageChanged(items({"a", "b", "c"}), 1)) << "the same page again";
    EXPECT_FALSE(paging.pageChanged(items({"a", "b", "c"}), 3)) << "outside";

    // "a" went: "b" moved to 0, and a jump there is due.
    ASSERT_TRUE(paging.sync(items({"b", "c"})));
    EXPECT_EQ(paging.index, 0);
    EXPECT_EQ(paging.pendingPage, 0);
    EXPECT_FALSE(paging.pageChanged(items({"b", "c"}), 1)) << "a report of the jump's way is ignored";
    // The jump is reported done with the generation the last sync left, and that clears the
    // pending page.
    paging.jumped(paging.syncGeneration);
    EXPECT_FALSE(paging.pendingPage);

    // The shown story went: the same index, or the last.
    paging.pageChanged(items({"b", "c"}), 1);
    // "c" was shown at index 1. The new list has one story, so index 1 no longer exists and the
    // last one, "b" at 0, takes its place.
    ASSERT_TRUE(paging.sync(items({"b"})));
    EXPECT_EQ(paging.currentId, QStringLiteral("b"));
    EXPECT_FALSE(paging.sync(items({"b"})));
    // An empty list asks for no jump, but it does clear the shown id.
    EXPECT_FALSE(paging.sync(Json::array()));
    EXPECT_EQ(paging.currentId, QString());
}

TEST(StoryPagingRules, EachKindOfStoryHasItsMenu)
{
    // The cases differ by one flag at a time. The first flag puts "support" ahead of the other
    // three entries. The second swaps "hide" for the statistics and the two deletions. With the
    // first two off, the third decides between "hide" and an empty menu.
    EXPECT_EQ(storyMenuValues(true, true, true),
              (QStringList{"support", "stats", "delete", "delete_all"}));
    EXPECT_EQ(storyMenuValues(false, false, true), (QStringList{"hide"}));
    EXPECT_EQ(storyMenuValues(false, false, false), QStringList());
    EXPECT_EQ(storyMenuValues(false, true, true), (QStringList{"stats", "delete", "delete_all"}));
}

TEST(StoryStatsRules, EntriesOfEveryShapeHaveAName)
{
    // Knows a single id and hands back the fallback for others, so each result shows whether the
    // name came from the resolver or from the entry.
    const DisplayName names = [](const QString &id, const QString &fallback) {
        return id == u"known" ? QStringLiteral("Знакомый") : fallback;
    };
    struct Case {
        Json entry;
        const char *shown;
    };
    // A known id wins over the entry's own username "k". An entry without a nested user gives its
    // own username. A bare number, or a user that is text, must end in the general word instead of
    // an exception.
    for (const Case &c : {Case{Json{{"user", {{"_id", "known"}, {"username", "k"}}}}, "Знакомый"},
                          Case{Json{{"_id", "x"}, {"username", "Прямо"}}, "Прямо"}, Case{Json(7), "Пользователь"},
                          Case{Json{{"user", "text"}}, "Пользователь"}})
        EXPECT_EQ(storyStatsName(c.entry, names), QString::fromUtf8(c.shown)) << c.entry.dump();
}

// A signed-in window with an overlay host and a feed set by hand: Boris with three stories and
// Anna, the signed-in account, with one. Tests open a viewer through the strip, page it with
// tap(), and step the fixture's clock where holding or animation matters.
class StoryViewerTest : public SignedInWindowTest {
protected:
    void makeWindow() override
    {
        SignedInWindowTest::makeWindow();
        overlays = new OverlayHost(&root, clock);
    }
    void SetUp() override
    {
        // A fatal failure in the base returns from here as well, so the feed is not set over a
        // window that was only half made.
        ASSERT_NO_FATAL_FAILURE(SignedInWindowTest::SetUp());
        // The feed is in place before the page is shown, and open() finds its authors there.
        AppStateTestAccess::setStoriesFeed(*state, Json::array({authorGroup(kBoris, "Boris", {"b1", "b2", "b3"}),
                                                                authorGroup(kAnna, "Анна", {"a1"})}));
        showPage(new QWidget, {400, 760});
    }
    // Opens the author's group as the strip does and waits for the viewer to come to rest. An
    // author not in the feed opens nothing, so the wait runs out; callers check the result for
    // null before using it.
    StoryRingViewer *open(const QString &author)
    {
        for (const Json &g : state->stories().visibleStories())
            if (storyRingId(g) == author)
                StoriesStrip::openViewer(page, *state, g);
        StoryRingViewer *viewer = nullptr;
        // The viewer is looked up afresh on each turn, as it may not exist yet. Waiting out the
        // animation matters because taps and height checks rely on the sheet's final place. It is
        // an EXPECT because gtest's fatal checks cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(processEventsUntil([&] {
            viewer = root.findChild<StoryRingViewer *>();
            return viewer && viewer->isVisible() && overlays->topLayer() && !overlays->topLayer()->isAnimating();
        }));
        return viewer;
    }
    // Clicks at a quarter or three quarters of the width, well clear of the middle: at 400 px wide
    // that is x = 100 or 300.
    void tap(QWidget *viewer, bool right)
    {
        QTest::mouseClick(viewer, Qt::LeftButton, {}, QPoint(right ? viewer->width() * 3 / 4 : viewer->width() / 4, viewer->height() / 2));
        settle();
    }
    // Waits until no layer is left at all, so a menu or sheet still open counts as not closed.
    bool closed()
    {
        return processEventsUntil([&] { return !overlays->topLayer(); });
    }
    // Takes four pictures, at two widths in two themes, and then returns to the light theme and
    // 400 by 760. Tests that go on afterwards use positions that fit this size. The resizing is
    // real, so anything that closes on a resize may be gone after the call.
    void shoot(const QString &name)
    {
        for (const int width : {400, 1200})
            for (const bool dark : {false, true}) {
                theme->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
                root.resize(width, 760);
                settle();
                saveScreenshot(&root, QStringLiteral("stories_viewer_%1_%2_%3").arg(name).arg(width).arg(dark ? u"dark" : u"light"));
            }
        theme->setThemeKey(QStringLiteral("light"));
        root.resize(400, 760);
        settle();
    }
    OverlayHost *overlays = nullptr;
    // Where the current drag was pressed, in global coordinates. It has to be set anew before each
    // drag, since the sheet has moved by then.
    QPoint pressGlobal;
};

TEST_F(StoryViewerTest, TheHalvesPageAndTheLastStoryCloses)
{
    StoryRingViewer *viewer = open(kBoris);
    ASSERT_NE(viewer, nullptr);
    // 92 % of 760 is about 699 px, and the bound here is 684.
    EXPECT_GT(viewer->height(), 760 * 0.9) << "92 % of the window";
    shoot(QStringLiteral("captioned_picture"));
    tap(viewer, false);
    EXPECT_EQ(viewer->paging().index, 0) << "nothing before the first";
    // Two taps on the right go from "b1" through "b2" to "b3"; the third, further down, finds no
    // next story and closes the viewer.
    tap(viewer, true);
    tap(viewer, true);
    EXPECT_EQ(viewer->paging().currentId, QStringLiteral("b3"));
    ASSERT_NE(viewer->likeButton(), nullptr);
    EXPECT_FALSE(viewer->likeButton()->liked());
    tap(viewer, true);
    EXPECT_TRUE(closed());
}

// Two presses on the heart that both fail (no server answers here) leave it
// as the server last held it, not as the first press guessed.
TEST_F(StoryViewerTest, TwoFailedLikesLeaveTheHeartAsTheServerHoldsIt)
{
    StoryRingViewer *viewer = open(kBoris);
    ASSERT_NE(viewer, nullptr);
    StoryLikeButton *heart = viewer->likeButton();
    ASSERT_NE(heart, nullptr);
    ASSERT_FALSE(heart->liked());
    QTest::mouseClick(heart, Qt::LeftButton);
    EXPECT_TRUE(heart->liked()) << "the heart flips at once";
    // Pressed again before any event loop turn, so the first press has had no answer yet and both
    // requests are under way together.
    QTest::mouseClick(heart, Qt::LeftButton);
    // The failure is known by a visible snack bar. The list is fetched anew on each turn, because
    // the bar is made only once a request has failed.
    ASSERT_TRUE(processEventsUntil([&] {
        const QList<SnackBar *> snacks = root.findChildren<SnackBar *>();
        return std::any_of(snacks.begin(), snacks.end(), [](SnackBar *snack) { return snack->isVisible(); });
    })) << "the failure was not said";
    // Gives the other request time to fail too, so that the heart is read after both.
    settle();
    EXPECT_FALSE(heart->liked()) << "a like shows that the server does not hold";
}

TEST_F(StoryViewerTest, HoldingPausesASlowDragStaysAndAFastOneCloses)
{
    StoryRingViewer *viewer = open(kBoris);
    ASSERT_NE(viewer, nullptr);
    const QPoint at(200, 300);
    QTest::mousePress(viewer, Qt::LeftButton, {}, at);
    // Moves the fixture's clock, not real time, far enough for the press to become a hold.
    clock.advance(1s);
    EXPECT_TRUE(viewer->paused());
    // The release's own stamp a second after the press's, as the system gives it.
    QTest::mouseRelease(viewer, Qt::LeftButton, {}, at + QPoint(0, 100), 1000);
    EXPECT_FALSE(viewer->paused());
    EXPECT_EQ(viewer->paging().index, 0) << "a hold never pages";
    ASSERT_TRUE(overlays->topLayer()) << "100 px in a second is slow";

    QTest::mousePress(viewer, Qt::LeftButton, {}, at);
    clock.advance(100ms);
    // The same 100 px, but with no delay given the release is stamped almost together with the
    // press, which makes it a fast swipe.
    QTest::mouseRelease(viewer, Qt::LeftButton, {}, at + QPoint(0, 100));
    EXPECT_TRUE(closed());
}

TEST_F(StoryViewerTest, ATapHandledLateByABusyWindowStillPages)
{
    StoryRingViewer *viewer = open(kBoris);
    ASSERT_NE(viewer, nullptr);
    // 40 px from the right edge, so a tap here means the next story.
    const QPoint at(viewer->width() - 40, 300);
    // The finger is down 50 ms, but the window handles the release only
    // after a turn of 600 ms: the system's stamps tell the tap it was.
    QTest::mousePress(viewer, Qt::LeftButton, {}, at);
    clock.advance(600ms);
    QTest::mouseRelease(viewer, Qt::LeftButton, {}, at, 50);
    // 600 ms by the window's clock would be a hold, and a hold does not page. Reaching "b2" shows
    // that the 50 ms between the stamps decided.
    EXPECT_EQ(viewer->paging().currentId, QStringLiteral("b2"));
    // The late turn may have begun a hold, and the release must undo it.
    EXPECT_FALSE(viewer->paused());
}

TEST_F(StoryViewerTest, TheFeedMovesTheViewerOrLeavesItWithNothing)
{
    StoryRingViewer *viewer = open(kBoris);
    ASSERT_NE(viewer, nullptr);
    tap(viewer, true);
    // The second story matters: index 1 exists both before and after the deletion, so the viewer
    // can keep its place.
    ASSERT_EQ(viewer->paging().currentId, QStringLiteral("b2"));
    // "b2" deleted elsewhere: the same place shows "b3".
    AppStateTestAccess::setStoriesFeed(*state, Json::array({authorGroup(kBoris, "Boris", {"b1", "b3"})}));
    settle();
    EXPECT_EQ(viewer->paging().currentId, QStringLiteral("b3"));
    EXPECT_FALSE(viewer->unavailable());
    // The author gone from the feed.
    AppStateTestAccess::setStoriesFeed(*state, Json::array());
    settle();
    // The viewer stays open and says that the story is unavailable; it does not close by itself.
    EXPECT_TRUE(viewer->unavailable());
    shoot(QStringLiteral("unavailable"));
}

TEST_F(StoryViewerTest, ASlowDragTakesTheSheetsHeightWithinItsExtent)
{
    StoryRingViewer *viewer = open(kBoris);
    ASSERT_NE(viewer, nullptr);
    // 699.2 rounded to whole pixels, which is 699.
    EXPECT_EQ(overlays->topLayer()->panelRect().height(), std::lround(760 * 0.92));
    // Dragged slowly by the finger, down and up again past each bound.
    const auto drag = [&](int dy) {
        const QPoint at(200, 400);
        QTest::mousePress(viewer, Qt::LeftButton, {}, at);
        // Four moves, each followed by 600 ms, keep the drag slow: 200 px take 2.4 seconds. A fast
        // one would close the viewer instead of changing its height.
        for (int step = 1; step <= 4; ++step) {
            const QPoint to = at + QPoint(0, dy * step / 4);
            // Global positions from where the press was: the viewer moves under the finger.
            QMouseEvent fixed(QEvent::MouseMove, QPointF(at), QPointF(pressGlobal + (to - at)), Qt::NoButton, Qt::LeftButton, {});
            // The event is built by hand because QTest works out the global position from the
            // widget's present place. The sheet moves during the drag, so that position would
            // drift away from the finger's.
            QCoreApplication::sendEvent(viewer, &fixed);
            clock.advance(600ms);
        }
        // The release repeats the last global position and holds no button, so it adds no movement
        // of its own.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(pressGlobal + QPoint(0, dy)), Qt::LeftButton,
                            Qt::NoButton, {});
        QCoreApplication::sendEvent(viewer, &release);
        settle();
    };
    struct Case {
        int dy;
        double share;
    };
    // The drags build on one another, so their order matters. From 699 px, 200 down leaves about
    // 499. Then 400 up would give 899 and stops at 98 %, about 745. Then 400 down would give 345
    // and stops at 55 %, which is 418.
    for (const Case &c : {Case{200, 0.92 - 200.0 / 760}, Case{-400, 0.98}, Case{400, 0.55}}) {
        pressGlobal = viewer->mapToGlobal(QPoint(200, 400));
        drag(c.dy);
        ASSERT_TRUE(overlays->topLayer()) << "a slow drag of " << c.dy << " closed the viewer";
        // One pixel of tolerance covers the rounding of the shares to whole pixels.
        EXPECT_NEAR(overlays->topLayer()->panelRect().height(), 760 * c.share, 1) << c.dy;
        EXPECT_EQ(viewer->paging().index, 0) << "a drag never pages";
    }
    // Pulled slowly on past its least: the sheet goes.
    pressGlobal = viewer->mapToGlobal(QPoint(200, 400));
    // The sheet already stands at its least height, so this drag cannot shrink it further and
    // closes it, slow as it is.
    drag(700);
    EXPECT_TRUE(closed());
}

TEST_F(StoryViewerTest, AnOwnStoryShowsItsCountersAndMenuButNoLike)
{
    StoryRingViewer *viewer = open(kAnna);
    ASSERT_NE(viewer, nullptr);
    // For an own story the button is not made at all, so callers have to expect null.
    EXPECT_EQ(viewer->likeButton(), nullptr);
    EXPECT_TRUE(viewer->menuButton()->isVisible());
    shoot(QStringLiteral("own_story"));
}

TEST_F(StoryViewerTest, AssistiveTechnologyHearsThePlaceAndPagesByTheViewersActions)
{
    StoryRingViewer *viewer = open(kBoris);
    ASSERT_NE(viewer, nullptr);
    // Asks for the interface a screen reader would get; the name and the actions are read through
    // it, not from the widget.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(viewer);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("История 1 из 3"));
    QAccessibleActionInterface *actions = face->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QStringLiteral("Следующая история")));
    ASSERT_TRUE(actions->actionNames().contains(QStringLiteral("Предыдущая история")));
    // On the first story the action is still offered, but it changes nothing.
    actions->doAction(QStringLiteral("Предыдущая история"));
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("История 1 из 3")) << "nothing before the first";
    actions->doAction(QStringLiteral("Следующая история"));
    actions->doAction(QStringLiteral("Следующая история"));
    EXPECT_EQ(viewer->paging().currentId, QStringLiteral("b3"));
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("История 3 из 3"));
    // A tap pages it as well, and the name follows.
    tap(viewer, false);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("История 2 из 3"));
    // From the second story: the first call reaches the third, and the next one closes the viewer.
    actions->doAction(QStringLiteral("Следующая история"));
    actions->doAction(QStringLiteral("Следующая история"));
    EXPECT_TRUE(closed()) << "next on the last story closes, as the right half does";
}

TEST_F(StoryViewerTest, TheViewersNameAndActionsInEnglish)
{
    // The choice is made before the viewer is opened, so that its name and actions are built in
    // English.
    AppLang::setChoice(QStringLiteral("en"), nullptr);
    StoryRingViewer *viewer = open(kBoris);
    ASSERT_NE(viewer, nullptr);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(viewer);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Story 1 of 3"));
    EXPECT_TRUE(face->actionInterface()->actionNames().contains(QStringLiteral("Next story")));
    face->actionInterface()->doAction(QStringLiteral("Next story"));
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Story 2 of 3"));
    // The language is set through static calls and not held by the fixture, so it is put back here
    // for the tests that follow.
    AppLang::resetForTest();
}

TEST_F(StoryViewerTest, TheSheetsTopCornersAreRoundAtEachWidth)
{
    for (const int width : {400, 1200}) {
        root.resize(width, 760);
        settle();
        StoryRingViewer *viewer = open(kBoris);
        ASSERT_NE(viewer, nullptr);
        settle();
        // The whole window is grabbed, not the viewer alone, because the corners have to show what
        // lies behind the sheet.
        const QImage shot = root.grab().toImage();
        const double ratio = shot.devicePixelRatio();
        const auto at = [&](QPoint inViewer) {
            // Widget positions are in logical pixels and the picture is in device pixels. At a
            // ratio of 2, a point at (10, 20) in the window is read at (20, 40).
            return shot.pixelColor((QPointF(viewer->mapTo(&root, inViewer)) * ratio).toPoint());
        };
        // Each channel below 16 counts as black, so a slight tint does not fail the check.
        const auto black = [](const QColor &c) { return c.red() < 16 && c.green() < 16 && c.blue() < 16; };
        // Just inside each top corner the page behind the barrier shows;
        // a little further in, the story's black.
        for (const QPoint corner : {QPoint(1, 1), QPoint(viewer->width() - 2, 1)})
            EXPECT_FALSE(black(at(corner))) << width << ": a square corner at " << corner.x();
        EXPECT_TRUE(black(at(QPoint(4, 30)))) << width;
        EXPECT_TRUE(black(at(QPoint(viewer->width() - 5, 30)))) << width;
        // Closed before the next width, because open() takes the first viewer it finds and could
        // otherwise return this one.
        viewer->close();
        ASSERT_TRUE(closed());
    }
}

// The seeded server's stories: the official one opens its support chat.
class StoryViewerOnServer : public StoryViewerTest {
protected:
    // Does not call the parent's SetUp: the feed comes from the seeded server instead of being set
    // by hand. It is loaded before the page is shown, as in the parent.
    void SetUp() override
    {
        signInOnSeededServer();
        requests = new ChatOpenRequests(&root);
        runTask(state->stories().loadStoriesFeed());
        showPage(new QWidget, {400, 760});
    }
    // Counts the support marks the server holds now. Each call asks it again, so the function can
    // be polled until a mark arrives.
    int supportMarks()
    {
        int marks = 0;
        const Json held = control.get(QStringLiteral("/__test/stories"));
        for (const Json &mark : held["marks"])
            marks += readText(mark, {"kind"}) == u"support-open";
        return marks;
    }
    // The statistics sheet once it has opened and settled.
    StoryStatsSheet *shownStatsSheet()
    {
        StoryStatsSheet *sheet = nullptr;
        processEventsUntil([&] {
            sheet = root.findChild<StoryStatsSheet *>();
            return sheet && sheet->isVisible() && !overlays->topLayer()->isAnimating();
        }, 10000);
        // The outcome of the wait is not checked above, so the sheet is judged here once more. If
        // it never became visible, the caller gets null.
        return sheet && sheet->isVisible() ? sheet : nullptr;
    }
    ChatOpenRequests *requests = nullptr;
};

TEST_F(StoryViewerOnServer, TwoQuickPressesOnTheOfficialHeaderOpenTheSupportChatOnce)
{
    StoryRingViewer *viewer = open(QStringLiteral("776"));
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(viewer->headerButton()->isVisible());
    EXPECT_EQ(viewer->headerButton()->accessibleName(), QStringLiteral("Velmina, открыть чат поддержки"));
    ASSERT_NE(viewer->officialActions(), nullptr);
    QTest::mouseClick(viewer->headerButton(), Qt::LeftButton);
    // No event loop turn is run between the clicks, so this one arrives while the first is still
    // being handled and has to be dropped.
    QTest::mouseClick(viewer->headerButton(), Qt::LeftButton);
    EXPECT_EQ(viewer->paging().index, 0) << "the header's press never pages";
    EXPECT_FALSE(viewer->officialActions()->supportButton()->isEnabled()) << "busy while it opens";
    ASSERT_TRUE(closed()) << "the viewer closes for the chat";
    ASSERT_TRUE(requests->pending());
    EXPECT_EQ(requests->pending()->title, QStringLiteral("Поддержка"));
    EXPECT_EQ(requests->revealChats(), 1) << "one chat opened";
    // The mark goes out beside the chat's request, unawaited.
    EXPECT_TRUE(processEventsUntil([&] { return supportMarks() > 0; }));
    settle();
    // The wait above ends at the first mark. Only after settling does an exact count show that the
    // second press sent none.
    EXPECT_EQ(supportMarks(), 1);
}

TEST_F(StoryViewerOnServer, AReactionSetOnAnOfficialStoryBurstsOverItsRow)
{
    // The burst is an animation, so motion is allowed before the reaction is pressed.
    media->setReducedMotion(false);
    StoryRingViewer *viewer = open(QStringLiteral("776"));
    ASSERT_NE(viewer, nullptr);
    OfficialStoryActions *actions = viewer->officialActions();
    ASSERT_NE(actions, nullptr);
    QTest::mouseClick(actions->reactionButton(QStringLiteral("🔥")), Qt::LeftButton);
    // The burst begins with the click, before the server has answered. The answer is awaited
    // further down, through selected() and reacting().
    ASSERT_TRUE(actions->bursting());
    clock.advance(420ms);
    settle();
    QWidget *layer = actions->burstLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->parentWidget(), viewer) << "it flies over the viewer, unclipped by the row";
    EXPECT_LT(layer->y(), actions->y()) << "above the row";
    EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    shoot(QStringLiteral("official_mid_burst"));
    ASSERT_TRUE(processEventsUntil([&] { return actions->selected() == QStringLiteral("🔥") && !actions->reacting(); }));
    // A full length on top of the 420 ms already spent, so the burst is over however far it had
    // come.
    clock.advance(kBurstLength);
    settle();
    EXPECT_FALSE(actions->bursting());
    EXPECT_FALSE(layer->isVisible()) << "gone when the burst ends";
}

TEST_F(StoryViewerOnServer, BorissStoriesAVideoHeldAndOneThatFails)
{
    StoryRingViewer *viewer = open(kBoris);
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return viewer->showsPicture(); }, 10000)) << "the seeded picture never came";
    shoot(QStringLiteral("seeded_captioned_picture"));
    // The wheel zooms the picture, as the file viewer does; the next story
    // opens unzoomed.
    QWheelEvent wheel(QPointF(200, 300), viewer->mapToGlobal(QPointF(200, 300)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // An angle of 120 is one notch of a common wheel, and one notch takes the zoom from 1 to 1.25.
    QCoreApplication::sendEvent(viewer, &wheel);
    EXPECT_DOUBLE_EQ(viewer->zoom(), 1.25);
    tap(viewer, true);
    EXPECT_DOUBLE_EQ(viewer->zoom(), 1);
    tap(viewer, true);
    StoryVideoPlayer *video = viewer->videoPlayer();
    ASSERT_NE(video, nullptr);
    shoot(QStringLiteral("video_loading"));
    // Loading ends with a playing video or with an error, and either is accepted here. That is why
    // the resume button is checked only when there is no error.
    ASSERT_TRUE(processEventsUntil([&] { return !video->loading(); }, 20000));
    QTest::mousePress(viewer, Qt::LeftButton, {}, QPoint(200, 380));
    clock.advance(1s);
    EXPECT_TRUE(viewer->paused());
    if (!video->error()) {
        EXPECT_FALSE(video->resumeButton()->isHidden()) << "held: paused with the resume button";
        shoot(QStringLiteral("video_paused"));
    }
    QTest::mouseRelease(viewer, Qt::LeftButton, {}, QPoint(200, 380), 1000);
    EXPECT_FALSE(viewer->paused());

    // A video the server does not have.
    Json group = authorGroup(kBoris, "Boris", {"v1"});
    // The helper makes pictures, so its item is replaced whole by a video whose file the server
    // lacks.
    group["items"][0] = {{"_id", "v1"}, {"url", "missing-story.mp4"}, {"type", "video"}};
    AppStateTestAccess::setStoriesFeed(*state, Json::array({group}));
    settle();
    ASSERT_NE(viewer->videoPlayer(), nullptr);
    // The player is asked for again on each turn. The pointer taken earlier belonged to the former
    // story and may no longer be valid.
    ASSERT_TRUE(processEventsUntil([&] { return viewer->videoPlayer()->error().has_value(); }, 20000));
    EXPECT_EQ(viewer->videoPlayer()->error(), QStringLiteral("Ошибка загрузки видео"));
    EXPECT_FALSE(viewer->videoPlayer()->retryButton()->isHidden());
    shoot(QStringLiteral("video_failed"));
}

TEST_F(StoryViewerOnServer, AnOwnStorysMenuAndItsStatistics)
{
    StoryRingViewer *viewer = open(kAnna);
    ASSERT_NE(viewer, nullptr);
    QTest::mouseClick(viewer->menuButton(), Qt::LeftButton);
    // The viewer's own layer is on top until the menu opens, so the kind of the layer is checked
    // and not just its presence.
    ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() && overlays->topLayer()->kind() == OverlayLayer::Kind::menu; }));
    settle();
    QStringList rows;
    QAbstractButton *stats = nullptr;
    for (QAbstractButton *row : overlays->topLayer()->findChildren<QAbstractButton *>())
        if (row->isVisible() && !row->text().isEmpty()) {
            rows << row->text();
            if (row->text() == QStringLiteral("Статистика"))
                stats = row;
        }
    EXPECT_EQ(rows, (QStringList{"Статистика", "Удалить эту историю", "Удалить все мои истории"}));
    // Becomes null if the button is deleted. The pictures resize the window, which could close the
    // menu and leave a plain pointer dangling.
    QPointer<QAbstractButton> kept(stats);
    shoot(QStringLiteral("own_menu"));
    ASSERT_TRUE(kept) << "the menu went with the window's resizing";
    QTest::mouseClick(kept, Qt::LeftButton);
    StoryStatsSheet *sheet = shownStatsSheet();
    ASSERT_NE(sheet, nullptr);
    QStringList names;
    for (QLabel *label : sheet->findChildren<QLabel *>(QStringLiteral("story-stats-name")))
        names << label->text();
    EXPECT_EQ(names.size(), 2) << "Boris liked and viewed it";
    shoot(QStringLiteral("statistics"));
}

TEST_F(StoryViewerOnServer, MediaFromAnotherHostIsNotFetchedWhetherPictureOrVideo)
{
    StoryRingViewer *viewer = open(kBoris);
    ASSERT_NE(viewer, nullptr);
    Json group = authorGroup(kBoris, "Boris", {});
    // The two foreign stories come first and the account's own server's video last, so that one
    // pass of taps meets both refusals and then a video that is fetched.
    group["items"] = Json::array({Json{{"_id", "far-video"}, {"url", "https://elsewhere.example/story.mp4"}, {"type", "video"}},
                                  Json{{"_id", "far-picture"}, {"url", "https://elsewhere.example/story.png"}},
                                  Json{{"_id", "own-video"}, {"url", "/uploads/story-boris-video.mp4"}, {"type", "video"}}});
    AppStateTestAccess::setStoriesFeed(*state, Json::array({group}));
    settle();
    struct Case {
        const char *id;
        bool fetched;
    };
    for (const Case c : {Case{"far-video", false}, Case{"far-picture", false}, Case{"own-video", true}}) {
        // Pins each case to its story. The feed change leaves the viewer on the first one, and the
        // tap at the end of each round moves it on.
        ASSERT_EQ(viewer->paging().currentId, QString::fromLatin1(c.id));
        settle();
        // A refused video has no player at all, so the presence of one tells whether a fetch was
        // begun.
        EXPECT_EQ(viewer->videoPlayer() != nullptr, c.fetched) << c.id;
        if (c.fetched && viewer->videoPlayer()) {
            // Its fetch ends within the test: none outlives the account.
            EXPECT_TRUE(processEventsUntil([&] { return !viewer->videoPlayer()->loading(); }, 20000));
        } else {
            EXPECT_FALSE(viewer->showsPicture()) << c.id;
            // The placeholder's frame, left of the middle, as a story
            // without media shows it.
            const QImage shot = viewer->grab().toImage();
            // 26 px left of the centre, where the placeholder's frame is drawn. The viewer's
            // ground is black there, so a red value above 60 means that the frame is present.
            const QPointF edge(viewer->width() / 2.0 - 26, viewer->height() / 2.0);
            const QColor frame = shot.pixelColor((edge * shot.devicePixelRatio()).toPoint());
            EXPECT_GT(frame.red(), 60) << c.id << ": no placeholder";
        }
        // After the third case this closes the viewer, which is not used again.
        tap(viewer, true);
    }
}

TEST_F(StoryViewerOnServer, SixtyViewersScrollInTheStatisticsByTheWheelAndTheKeyboard)
{
    Json viewers = Json::array();
    for (int i = 1; i <= 60; ++i)
        viewers.push_back(Json{{"user", {{"_id", "viewer-" + std::to_string(i)}, {"username", "Зритель " + std::to_string(i)}}}});
    // Makes the server answer the statistics request with sixty viewers and no likes. It has to be
    // set before the sheet asks, and with no likes each name in the sheet is a viewer's.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/stories/:id/stats"},
                                                        {"status", 200},
                                                        {"body", Json{{"viewers", viewers}, {"likes", Json::array()}}}});
    StoryRingViewer *viewer = open(kAnna);
    ASSERT_NE(viewer, nullptr);
    QTest::mouseClick(viewer->menuButton(), Qt::LeftButton);
    QAbstractButton *stats = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        // The top layer may be absent for a turn; an empty list then lets the wait go on. Until
        // the menu opens, the viewer's buttons are searched too, and none of them matches the
        // text.
        for (QAbstractButton *row : overlays->topLayer() ? overlays->topLayer()->findChildren<QAbstractButton *>()
                                                         : QList<QAbstractButton *>())
            if (row->isVisible() && row->text() == QStringLiteral("Статистика"))
                stats = row;
        return stats != nullptr;
    }));
    QTest::mouseClick(stats, Qt::LeftButton);
    StoryStatsSheet *sheet = shownStatsSheet();
    ASSERT_NE(sheet, nullptr);
    settle();
    const QList<QLabel *> names = sheet->findChildren<QLabel *>(QStringLiteral("story-stats-name"));
    ASSERT_EQ(names.size(), 60);
    // The label's parent is the whole row. The row is measured, so that a name in view over a
    // cut-off row does not pass.
    QWidget *last = names.back()->parentWidget();
    EXPECT_EQ(names.back()->text(), QStringLiteral("Зритель 60"));
    QWidget *viewport = sheet->scrollArea()->viewport();
    // A row counts as seen when all of it lies within the scroll area and also within the window.
    // The second check matters if the sheet itself reaches past the window's edge.
    const auto inView = [&](QWidget *row) {
        return viewport->rect().contains(QRect(row->mapTo(viewport, QPoint(0, 0)), row->size())) &&
               root.rect().contains(QRect(row->mapTo(&root, QPoint(0, 0)), row->size()));
    };
    // Nothing squeezed: the rows keep their height and the headings stand apart.
    EXPECT_GE(last->height(), last->sizeHint().height());
    EXPECT_TRUE(inView(names.front()->parentWidget())) << "the first row is not in view";
    // Proves that there is something to scroll; otherwise the loops below would pass without a key
    // or a wheel turn.
    EXPECT_FALSE(inView(last));
    shoot(QStringLiteral("statistics_sixty"));

    // The keyboard: the sheet holds it as it opens.
    QWidget *keys = root.focusWidget();
    ASSERT_TRUE(keys && sheet->isAncestorOf(keys)) << "the sheet did not take the keyboard";
    // Stops as soon as the last row is in view. The bound of 40 presses turns a list that does not
    // scroll into a failure instead of an endless loop.
    for (int press = 0; press < 40 && !inView(last); ++press) {
        QTest::keyClick(keys, Qt::Key_PageDown);
        settle();
    }
    EXPECT_TRUE(inView(last)) << "Page Down never reached the 60th row";

    // Back to the top and down again by the wheel.
    const auto wheel = [&](int delta) {
        const QPointF middle(viewport->width() / 2.0, viewport->height() / 2.0);
        QWheelEvent event(middle, viewport->mapToGlobal(middle), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Sent to the viewport, which is where a scroll area receives its wheel events. A positive
        // delta scrolls up and a negative one down.
        QCoreApplication::sendEvent(viewport, &event);
        settle();
    };
    for (int turn = 0; turn < 80 && !inView(names.front()->parentWidget()); ++turn)
        wheel(120);
    ASSERT_TRUE(inView(names.front()->parentWidget()));
    // The last row must be out of view again, or the way down would end before its first turn and
    // prove nothing.
    ASSERT_FALSE(inView(last));
    for (int turn = 0; turn < 80 && !inView(last); ++turn)
        wheel(-120);
    EXPECT_TRUE(inView(last)) << "the wheel never reached the 60th row";
}

} // namespace
} //
