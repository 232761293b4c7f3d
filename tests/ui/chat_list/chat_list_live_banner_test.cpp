// The chat list and the live sessions' mini banner: the room the list keeps
// for it in one pane, and what it tells the window's placement while it is
// in front and once it is covered.

#include "ui/chat_list/chat_list_fixture.h"

#include "services/channel_broadcast_service.h"
#include "ui/layout/live_session_mini_banner_placement.h"
#include "ui/layout/navigator.h"
#include "ui/widgets/placeholder_screen.h"

#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

class ChatListLiveBanner : public ChatListFixture {
protected:
    void makeWindow() override
    {
        ChatListFixture::makeWindow();
        placement = new LiveSessionMiniBannerPlacement(&root);
        routes = new LiveSessionMiniBannerRouteObserver(&root, *navigator);
    }
    QWidget *liveSpace() const { return tab->findChild<QWidget *>(QStringLiteral("chats-live-session-space")); }
    // Joins a live broadcast through a server that lets in at once.
    void goLive()
    {
        const Json broadcast{{"id", "b1"}, {"chatId", "ch1"}, {"status", "live"}};
        state->channelBroadcasts().configure(
            {.sendRequest = [broadcast](const QString &, const Json &, std::function<void(const Json &, int)> ack) {
                ack(Json{{"success", true}, {"broadcast", broadcast}}, 1);
            }});
        ASSERT_EQ(runTask(state->channelBroadcasts().join(QStringLiteral("b1"))), std::nullopt);
        settle();
    }
    LiveSessionMiniBannerPlacement *placement = nullptr;
    LiveSessionMiniBannerRouteObserver *routes = nullptr;
};

TEST_F(ChatListLiveBanner, InOnePaneTheListKeepsTheBannersRoomUnderItsFolderBarAndSaysSoWhileInFront)
{
    load(Json::array({listedPrivateChat("c-a", kBoris, "Борис", 30), listedPrivateChat("c-b", kDmitry, "Дмитрий", 20)}));
    build({400, 700});
    ASSERT_TRUE(liveSpace());
    EXPECT_EQ(liveSpace()->height(), 0);
    EXPECT_TRUE(placement->chatListInFront());
    EXPECT_GT(placement->headerOffset(), tab->headerExtent());

    goLive();
    ASSERT_TRUE(state->channelBroadcasts().isOnAir());
    EXPECT_EQ(liveSpace()->height(), ChatsTab::kLiveSpace);
    // The banner sits on the room kept for it.
    EXPECT_EQ(placement->headerOffset(), liveSpace()->mapTo(&root, QPoint(0, 0)).y());

    // Another page covers the list: the placement goes back to 64.
    auto *cover = new PlaceholderScreen({.name = QStringLiteral("Cover"), .title = QStringLiteral("Cover"), .withBack = true});
    spawnDetached(withoutResult(navigator->push(cover, QStringLiteral("/cover"))));
    settle();
    navigator->finishTransition();
    settle();
    EXPECT_FALSE(placement->chatListInFront());
    EXPECT_EQ(placement->headerOffset(), LiveSessionMiniBannerPlacement::kDefaultOffset);
    navigator->pop();
    navigator->finishTransition();
    settle();
    EXPECT_TRUE(placement->chatListInFront());
    EXPECT_EQ(placement->headerOffset(), liveSpace()->mapTo(&root, QPoint(0, 0)).y());

    // Two panes put the banner in the corner: no room is kept.
    resize({1200, 800});
    EXPECT_EQ(liveSpace()->height(), 0);
}

TEST_F(ChatListLiveBanner, ATranslucentPageOverTheListMovesTheBannerOnceEachWay)
{
    load(Json::array({listedPrivateChat("c-a", kBoris, "Борис", 30)}));
    build({400, 700});
    goLive();
    const double underHeader = liveSpace()->mapTo(&root, QPoint(0, 0)).y();
    ASSERT_EQ(placement->headerOffset(), underHeader);
    // As the shell does for the page that holds it.
    routes->subscribe(tab, tab, [this] { tab->reportBannerPlacement(); });
    std::vector<double> offsets;
    QObject::connect(placement, &LiveSessionMiniBannerPlacement::headerOffsetChanged, placement,
            [&](double offset) { offsets.push_back(offset); });

    auto *panel = new PlaceholderScreen({.name = QStringLiteral("Panel"), .title = QStringLiteral("Panel"), .withBack = true});
    Navigator::setTranslucentPage(panel);
    spawnDetached(withoutResult(navigator->push(panel, QStringLiteral("/panel"))));
    settle();
    navigator->finishTransition();
    settle();
    ASSERT_TRUE(tab->isVisible());
    EXPECT_EQ(offsets, (std::vector<double>{LiveSessionMiniBannerPlacement::kDefaultOffset}));
    navigator->pop();
    navigator->finishTransition();
    settle();
    EXPECT_EQ(offsets, (std::vector<double>{LiveSessionMiniBannerPlacement::kDefaultOffset, underHeader}));
    EXPECT_TRUE(placement->chatListInFront());
}

// The observer alone: who is told, and when.
TEST(LiveSessionMiniBannerRoutes, ListenersHearOfPagesAboveTheirsOnlyWhileSubscribed)
{
    QWidget root;
    auto *navigator = new Navigator(&root);
    LiveSessionMiniBannerRouteObserver routes(&root, *navigator);
    const auto page = [] { return new QWidget; };
    const auto settleStack = [&] {
        navigator->finishTransition();
        QCoreApplication::processEvents();
    };
    QWidget *shell = page();
    auto *inside = new QWidget(shell);
    spawnDetached(withoutResult(navigator->push(shell)));
    settleStack();

    QObject listener;
    int told = 0;
    routes.subscribe(&listener, inside, [&] { ++told; });
    EXPECT_FALSE(routes.covered(inside));
    QWidget *over = page();
    spawnDetached(withoutResult(navigator->push(over)));
    settleStack();
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(routes.covered(inside));
    EXPECT_FALSE(routes.covered(over));

    // A new route: the shell's page is forgotten, only what lies over the
    // new one is told.
    routes.subscribe(&listener, over, [&] { ++told; });
    spawnDetached(withoutResult(navigator->push(page())));
    settleStack();
    EXPECT_EQ(told, 2);
    navigator->pop();
    settleStack();
    EXPECT_EQ(told, 3);

    // A listener that went without a word is told nothing.
    auto *gone = new QObject;
    int toldGone = 0;
    routes.subscribe(gone, inside, [&toldGone] { ++toldGone; });
    delete gone;
    routes.unsubscribe(&listener);
    navigator->pop();
    settleStack();
    EXPECT_EQ(toldGone, 0);
    EXPECT_EQ(told, 3);
}

} // namespace
} // namespace velmina::testing
