// The chat view's memo: the same list object while nothing changed, one new
// map for one changed message, and the cleared, hidden, deleting and
// closed-to-the-user cases.

#include "state/chats/chats_test_support.h"

#include "state/message_view/chat_message_view.h"

namespace velmina::testing {
namespace {

class ChatMessageViewTest : public ChatsTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ChatsTest::SetUp());
        load(Json::array({privateChat(kChatB)}));
        for (int i = 1; i <= 3; ++i)
            chats().storeMessage(message(messageMap(QStringLiteral("m%1").arg(i), kChatB, kBoris, i * 10)));
    }
    ChatMessageView::MessageMaps maps() { return state->messageView().chatMessageMaps(kChatB); }
    QStringList ids(const ChatMessageView::MessageMaps &list)
    {
        QStringList out;
        for (const auto &map : *list)
            out << readText(*map, {"_id", "id"});
        return out;
    }
};

TEST_F(ChatMessageViewTest, NothingChangedGivesTheSameListAndOneChangeOneNewMap)
{
    const auto first = maps();
    EXPECT_EQ(ids(first), (QStringList{"m1", "m2", "m3"}));
    EXPECT_EQ(maps(), first);
    // A version bump that changed no message object keeps the list.
    chats().bumpMessagesVersion({kChatB});
    EXPECT_EQ(maps(), first);

    chats().onMessageUpdated(message(messageMap(QStringLiteral("m2"), kChatB, kBoris, 20, "исправлено")));
    const auto second = maps();
    ASSERT_NE(second, first);
    EXPECT_EQ((*second)[0], (*first)[0]);
    EXPECT_EQ((*second)[2], (*first)[2]);
    EXPECT_NE((*second)[1], (*first)[1]);
    EXPECT_EQ(readText(*(*second)[1], {"content"}), QStringLiteral("исправлено"));
}

TEST_F(ChatMessageViewTest, ClearedHiddenAndDeletingMessagesAreLeftOut)
{
    chats().onChatCleared(kChatB, QString::fromStdString(at(10)));
    // A copy created exactly at the cleared time that reached the store anyway.
    messages().add(message(messageMap(QStringLiteral("m1"), kChatB, kBoris, 10)));
    chats().bumpMessagesVersion({kChatB});
    EXPECT_EQ(ids(maps()), (QStringList{"m2", "m3"}));
    chats().hideMessageIds(kChatB, {QStringLiteral("m3")});
    EXPECT_EQ(ids(maps()), QStringList{"m2"});
    chats().setDeleting(QStringLiteral("m2"), true);
    EXPECT_TRUE(maps()->empty());
    chats().setDeleting(QStringLiteral("m2"), false);
    EXPECT_EQ(ids(maps()), QStringList{"m2"});
}

TEST_F(ChatMessageViewTest, AChatClosedToANonMemberShowsNothing)
{
    Json group{{"_id", "c-closed"}, {"type", "group"}, {"requireJoinApproval", true}, {"isMember", false},
               {"participants", Json::array({userMap(kBoris)})}};
    load(Json::array({privateChat(kChatB), group}));
    chats().storeMessage(message(messageMap(QStringLiteral("g1"), QStringLiteral("c-closed"), kBoris, 5)));
    EXPECT_TRUE(state->messageView().chatMessageMaps(QStringLiteral("c-closed"))->empty());
}

} // namespace
} // namespace velmina::testing
