// The chat list and the live sessions' mini banner: the room the list keeps
// for it in one pane, and what it tells the window's placement while it is
// in front and once it is covered.

#include "ui/chat_list/chat_list_fixture.h"

#include "services/channel_broadcast_service.h"
#include "ui/layout/live_session_mini_banner_placement.h"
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

} // namespace
} // namespace velmina::testing
