// A channel post's comments belong to its thread: the chat's history and its
// last message are the channel's posts, whether the server keeps them apart
// or sends a comment among them.

#include "chats_test_support.h"

#include "state/message_actions/message_actions.h"
#include "state/messages/messages_state.h"

namespace velmina::testing {
namespace {

// Both tests begin with Anna connected to a reset test server that holds a channel owned by Boris
// with one post, then compare what the client stores for that channel with what reached it. One
// test writes a comment through the thread call and reloads the list and the history. The other
// brings made-up comments in by three routes: a chat list answer, a history page and a socket
// event. SetUp fills the channel and root ids that the helpers read, so the helpers depend on it
// having run.
class ChannelCommentsTest : public ChatsTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signInConnected(kAnna);
        channel = QString::fromStdString(control
                                             .post(QStringLiteral("/__test/chat"),
                                                   Json{{"type", "channel"},
                                                        {"name", "Новости"},
                                                        {"owner", kBoris.toStdString()},
                                                        {"participants", {kBoris.toStdString(), kAnna.toStdString()}}})
                                             ["chatId"]
                                             .get<std::string>());
        root = readTextList(control.post(QStringLiteral("/__test/messages"),
                                         Json{{"chatId", channel.toStdString()}, {"senderId", kBoris.toStdString()},
                                              {"count", 1}}),
                            {"ids"})
                   .value(0);
        // The channel and its post are created after the sign-in, so the list is asked for again
        // rather than relying on what the sign-in loaded.
        runTask(chats().refreshChats());
    }
    QStringList storedIds()
    {
        QStringList ids;
        // Filtered by chat, so another chat's messages can neither satisfy nor break a check.
        for (const MessagePtr &m : messages())
            if (m->chatId == channel)
                ids << m->id;
        return ids;
    }
    Json comment(const char *id) const
    {
        Json map = messageMap(QString::fromLatin1(id), channel, kBoris, 0, "комментарий");
        // 60,000,000 microseconds put the comment a minute ahead of the test clock, so one
        // mistaken for a post would count as newer than a post made now.
        map["createdAt"] = formatIsoDateTime(DateTimeUs::fromMicros(clock.nowMicros() + 60'000'000)).toStdString();
        // The rest of the map is an ordinary message of the channel; this key is what ties it to a
        // thread.
        map["threadRoot"] = root.toStdString();
        return map;
    }

    QString channel;
    QString root;
};

TEST_F(ChannelCommentsTest, AWrittenCommentStaysOutOfTheChannelsHistoryAndLastMessage)
{
    auto sending = state->messageActions().sendThreadComment(root, {.content = QStringLiteral("мой комментарий")});
    const Json sent = runTask(std::move(sending));
    // An "error" key holding null counts as success. The contains check must come first, because
    // indexing a const Json by a missing key is undefined.
    ASSERT_FALSE(sent.contains("error") && !sent["error"].is_null()) << sent.dump();
    const QString commentId = idToString(field(sent["comment"], {"_id", "id"}));
    ASSERT_FALSE(commentId.isEmpty());

    runTask(chats().refreshChats());
    const ChatPtr listed = chats().chatById(channel);
    ASSERT_TRUE(listed && listed->lastMessage);
    EXPECT_EQ(listed->lastMessage->id, root);
    runTask(state->messages().syncChatMessages(channel));
    // Finding the post shows that history was stored, so the comment's absence below is not just
    // an empty store.
    EXPECT_TRUE(storedIds().contains(root));
    EXPECT_FALSE(storedIds().contains(commentId));
}

// A server that sends a comment as the chat's: on the list, on a history
// page or over the socket, it stays off the channel.
TEST_F(ChannelCommentsTest, ACommentAServerSendsAmongThePostsIsLeftOut)
{
    const QString id = QStringLiteral("cccccccccccccccccccccc01");
    Json listed = Json{{"_id", channel.toStdString()},
                       {"type", "channel"},
                       {"name", "Новости"},
                       {"participants", Json::array({userMap(kAnna, "Анна"), userMap(kBoris)})},
                       {"lastMessage", comment("cccccccccccccccccccccc01")}};
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "GET /api/chats"}, {"status", 200}, {"body", Json::array({listed})}, {"times", 1}});
    runTask(chats().refreshChats());
    ASSERT_TRUE(chats().chatById(channel));
    // No last message at all passes too; only the comment itself fails.
    EXPECT_TRUE(!chats().chatById(channel)->lastMessage || chats().chatById(channel)->lastMessage->id != id)
        << "the list shows the comment as the channel's last message";

    // The real post shares the page with the comment, so dropping the whole page would fail as
    // well.
    Json page = Json::array({messageMap(root, channel, kBoris, 0, "пост"), comment("cccccccccccccccccccccc02")});
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", ("GET /api/chats/" + channel + "/messages").toStdString()},
                      {"status", 200},
                      {"body", page},
                      {"times", 1}});
    runTask(state->messages().syncChatMessages(channel));
    EXPECT_TRUE(storedIds().contains(root));
    EXPECT_FALSE(storedIds().contains(QStringLiteral("cccccccccccccccccccccc02"))) << "a history page's comment was kept";

    ASSERT_EQ(control.emitTo(kAnna, QStringLiteral("receive_message"), Json::array({comment("cccccccccccccccccccccc03")})), 1);
    // A post sent after it shows that the socket's events were handled.
    Json after = messageMap(QStringLiteral("cccccccccccccccccccccc04"), channel, kBoris, 0, "новый пост");
    // Two minutes ahead, one later than the comment, so this post is the newest and must become
    // the last message.
    after["createdAt"] = formatIsoDateTime(DateTimeUs::fromMicros(clock.nowMicros() + 120'000'000)).toStdString();
    ASSERT_EQ(control.emitTo(kAnna, QStringLiteral("receive_message"), Json::array({after})), 1);
    ASSERT_TRUE(processEventsUntil([&] { return storedIds().contains(QStringLiteral("cccccccccccccccccccccc04")); }));
    EXPECT_FALSE(storedIds().contains(QStringLiteral("cccccccccccccccccccccc03"))) << "the socket's comment was stored";
    EXPECT_EQ(chats().chatById(channel)->lastMessage->id, QStringLiteral("cccccccccccccccccccccc04"));
}

} // namespace
} // namespace velmina::testing
