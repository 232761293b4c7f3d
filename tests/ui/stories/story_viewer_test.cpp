// The story viewer: paging by the halves, closing on the last story and by
// a fast downward swipe, holding to pause, following the feed when a story
// or the author goes, and the menu each kind of story offers.

#include "ui/signed_in_window_test.h"

#include "state/stories/stories_state.h"
#include "theme/theme_controller.h"
#include "ui/layout/overlay_host.h"
#include "ui/stories/story_rules.h"
#include "ui/stories/story_viewer.h"
#include "ui/stories/story_stats_sheet.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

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
    paging.start(items({"a", "b", "c"}), 7);
    EXPECT_EQ(paging.index, 2) << "clamped";
    EXPECT_TRUE(paging.pageChanged(items({"a", "b", "c"}), 1));
    EXPECT_FALSE(paging.pageChanged(items({"a", "b", "c"}), 1)) << "the same page again";
    EXPECT_FALSE(paging.pageChanged(items({"a", "b", "c"}), 3)) << "outside";

    // "a" went: "b" moved to 0, and a jump there is due.
    ASSERT_TRUE(paging.sync(items({"b", "c"})));
    EXPECT_EQ(paging.index, 0);
    EXPECT_EQ(paging.pendingPage, 0);
    EXPECT_FALSE(paging.pageChanged(items({"b", "c"}), 1)) << "a report of the jump's way is ignored";
    paging.jumped(paging.syncGeneration);
    EXPECT_FALSE(paging.pendingPage);

    // The shown story went: the same index, or the last.
    paging.pageChanged(items({"b", "c"}), 1);
    ASSERT_TRUE(paging.sync(items({"b"})));
    EXPECT_EQ(paging.currentId, QStringLiteral("b"));
    EXPECT_FALSE(paging.sync(items({"b"})));
    EXPECT_FALSE(paging.sync(Json::array()));
    EXPECT_EQ(paging.currentId, QString());
}

TEST(StoryPagingRules, EachKindOfStoryHasItsMenu)
{
    EXPECT_EQ(storyMenuValues(true, true, true),
              (QStringList{"support", "stats", "delete", "delete_all"}));
    EXPECT_EQ(storyMenuValues(false, false, true), (QStringList{"hide"}));
    EXPECT_EQ(storyMenuValues(false, false, false), QStringList());
    EXPECT_EQ(storyMenuValues(false, true, true), (QStringList{"stats", "delete", "delete_all"}));
}

TEST(StoryStatsRules, EntriesOfEveryShapeHaveAName)
{
    const DisplayName names = [](const QString &id, const QString &fallback) {
        return id == u"known" ? QStringLiteral("Знакомый") : fallback;
    };
    struct Case {
        Json entry;
        const char *shown;
    };
    for (const Case &c : {Case{Json{{"user", {{"_id", "known"}, {"username", "k"}}}}, "Знакомый"},
                          Case{Json{{"_id", "x"}, {"username", "Прямо"}}, "Прямо"}, Case{Json(7), "Пользователь"},
                          Case{Json{{"user", "text"}}, "Пользователь"}})
        EXPECT_EQ(storyStatsName(c.entry, names), QString::fromUtf8(c.shown)) << c.entry.dump();
}

class StoryViewerTest : public SignedInWindowTest {
protected:
    void makeWindow() override
    {
        SignedInWindowTest::makeWindow();
        overlays = new OverlayHost(&root, clock);
    }
    void SetUp() override
    {
        SignedInWindowTest::SetUp();
        AppStateTestAccess::setStoriesFeed(*state, Json::array({authorGroup(kBoris, "Boris", {"b1", "b2", "b3"}),
                                                                authorGroup(kAnna, "Анна", {"a1"})}));
        showPage(new QWidget, {400, 760});
    }
    StoryRingViewer *open(const QString &author)
    {
        for (const Json &g : state->stories().visibleStories())
            if (storyRingId(g) == author)
                StoriesStrip::openViewer(page, *state, g);
        StoryRingViewer *viewer = nullptr;
        EXPECT_TRUE(processEventsUntil([&] {
            viewer = root.findChild<StoryRingViewer *>();
            return viewer && viewer->isVisible() && overlays->topLayer() && !overlays->topLayer()->isAnimating();
        }));
        return viewer;
    }
    void tap(QWidget *viewer, bool right)
    {
        QTest::mouseClick(viewer, Qt::LeftButton, {}, QPoint(right ? viewer->width() * 3 / 4 : viewer->width() / 4, viewer->height() / 2));
        settle();
    }
    bool closed()
    {
        return processEventsUntil([&] { return !overlays->topLayer(); });
    }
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
};

TEST_F(StoryViewerTest, TheHalvesPageAndTheLastStoryCloses)
{
    StoryRingViewer *viewer = open(kBoris);
    ASSERT_NE(viewer, nullptr);
    EXPECT_GT(viewer->height(), 760 * 0.9) << "92 % of the window";
    shoot(QStringLiteral("captioned_picture"));
    tap(viewer, false);
    EXPECT_EQ(viewer->paging().index, 0) << "nothing before the first";
    tap(viewer, true);
    tap(viewer, true);
    EXPECT_EQ(viewer->paging().currentId, QStringLiteral("b3"));
    ASSERT_NE(viewer->likeButton(), nullptr);
    EXPECT_FALSE(viewer->likeButton()->liked());
    tap(viewer, true);
    EXPECT_TRUE(closed());
}

TEST_F(StoryViewerTest, HoldingPausesASlowDragStaysAndAFastOneCloses)
{
    StoryRingViewer *viewer = open(kBoris);
    ASSERT_NE(viewer, nullptr);
    const QPoint at(200, 300);
    QTest::mousePress(viewer, Qt::LeftButton, {}, at);
    clock.advance(1s);
    EXPECT_TRUE(viewer->paused());
    QTest::mouseRelease(viewer, Qt::LeftButton, {}, at + QPoint(0, 100));
    EXPECT_FALSE(viewer->paused());
    EXPECT_EQ(viewer->paging().index, 0) << "a hold never pages";
    ASSERT_TRUE(overlays->topLayer()) << "100 px in a second is slow";

    QTest::mousePress(viewer, Qt::LeftButton, {}, at);
    clock.advance(100ms);
    QTest::mouseRelease(viewer, Qt::LeftButton, {}, at + QPoint(0, 100));
    EXPECT_TRUE(closed());
}

TEST_F(StoryViewerTest, TheFeedMovesTheViewerOrLeavesItWithNothing)
{
    StoryRingViewer *viewer = open(kBoris);
    ASSERT_NE(viewer, nullptr);
    tap(viewer, true);
    ASSERT_EQ(viewer->paging().currentId, QStringLiteral("b2"));
    // "b2" deleted elsewhere: the same place shows "b3".
    AppStateTestAccess::setStoriesFeed(*state, Json::array({authorGroup(kBoris, "Boris", {"b1", "b3"})}));
    settle();
    EXPECT_EQ(viewer->paging().currentId, QStringLiteral("b3"));
    EXPECT_FALSE(viewer->unavailable());
    // The author gone from the feed.
    AppStateTestAccess::setStoriesFeed(*state, Json::array());
    settle();
    EXPECT_TRUE(viewer->unavailable());
    shoot(QStringLiteral("unavailable"));
}

TEST_F(StoryViewerTest, AnOwnStoryShowsItsCountersAndMenuButNoLike)
{
    StoryRingViewer *viewer = open(kAnna);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->likeButton(), nullptr);
    EXPECT_TRUE(viewer->menuButton()->isVisible());
    shoot(QStringLiteral("own_story"));
}

} // namespace
} // namespace velmina::testing
