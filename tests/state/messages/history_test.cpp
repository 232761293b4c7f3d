// History pages against the test server: the newest page merged without
// losing older messages, echoes, uploads or what arrived meanwhile; paging
// that stops below 50; the members-only answer.

#include "state/chats/chats_test_support.h"

#include "state/messages/messages_state.h"

namespace velmina::testing {
namespace {

const QString kTeamChat = QStringLiteral("6650a1f0c0ffee00000000c3");

class HistoryTest : public ChatsTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
        runTask(chats().refreshChats());
    }
    MessagesState &area() { return state->messages(); }
    // Messages by Boris straight into the server's history; their ids.
    QStringList post(int count, const QString &chatId = kServerChat)
    {
        const Json answer = control.post(QStringLiteral("/__test/messages"),
                                         Json{{"chatId", chatId.toStdString()}, {"senderId", kBoris.toStdString()},
                                              {"count", count}});
        return readTextList(answer, {"ids"});
    }
    QStringList storedIds(const QString &chatId = kServerChat)
    {
        QStringList ids;
        for (const MessagePtr &m : messages())
            if (m->chatId == chatId)
                ids << m->id;
        return ids;
    }
};

TEST_F(HistoryTest, TheNewestPageKeepsOlderMessagesEchoesUploadsAndWhatArrivedMeanwhile)
{
    const QStringList server = post(3);
    // Known before: an old message the page does not reach, one the page
    // drops (deleted on the server), an echo and an upload under way.
    Json old = messageMap(QStringLiteral("000000000000000000000001"), kServerChat, kBoris, 0, "давнее");
    old["createdAt"] = "2020-01-01T00:00:00.000Z";
    Json dropped = messageMap(QStringLiteral("ffffffffffffffffffffff01"), kServerChat, kBoris, 0, "удалено на сервере");
    dropped["createdAt"] = formatIsoDateTime(DateTimeUs::fromMicros(QDateTime::currentMSecsSinceEpoch() * 1000))
                               .toStdString();
    Json echo = messageMap(QStringLiteral("temp_1"), kServerChat, kAnna, 0, "эхо");
    Json upload = messageMap(QStringLiteral("temp_file_1"), kServerChat, kAnna, 0, "файл");
    for (const Json &map : {old, dropped, echo, upload})
        chats().storeMessage(message(map));
    // The server holds its answer while a message arrives over the socket.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "GET /api/chats/:id/messages"}, {"stallMs", 300}});
    bool done = false;
    spawnDetached(markDone(area().loadChatHistory(kServerChat), done));
    chats().storeMessage(message(messageMap(QStringLiteral("eeeeeeeeeeeeeeeeeeeeee01"), kServerChat, kBoris, 0, "пока ждали")));
    ASSERT_TRUE(processEventsUntil([&] { return done; }));

    QStringList expected{QStringLiteral("000000000000000000000001")};
    expected += server;
    for (const char *kept : {"temp_1", "temp_file_1", "eeeeeeeeeeeeeeeeeeeeee01"})
        EXPECT_TRUE(storedIds().contains(QString::fromLatin1(kept))) << kept;
    for (const QString &id : expected)
        EXPECT_TRUE(storedIds().contains(id)) << id.toStdString();
    EXPECT_FALSE(storedIds().contains(QStringLiteral("ffffffffffffffffffffff01")));
    EXPECT_TRUE(area().hasLoadedHistory(kServerChat));
    EXPECT_FALSE(area().hasMoreHistory(kServerChat)) << "3 messages are less than a page";
    // Within 20 s a second open of a read chat asks nothing.
    chats().setUnreadCount(kServerChat, 0);
    const int asked = requestsTo(QStringLiteral("GET /api/chats/:id/messages"));
    runTask(area().loadChatHistory(kServerChat));
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/chats/:id/messages")), asked);
}

// An edit that comes over the socket while the newest page is on its way
// is newer than the page: the stored copy keeps it.
TEST_F(HistoryTest, AnEditMadeWhileTheNewestPageWasOnItsWayStays)
{
    const QStringList server = post(3);
    chats().storeMessage(message(messageMap(server[1], kServerChat, kBoris, 0, "как было")));
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "GET /api/chats/:id/messages"}, {"afterRoute", true}, {"hold", true}});
    bool done = false;
    spawnDetached(markDone(area().loadChatHistory(kServerChat), done));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/chats/:id/messages")) == 1; }));
    chats().onMessageUpdated(message(messageMap(server[1], kServerChat, kBoris, 0, "правка")));
    control.post(QStringLiteral("/__test/release"), Json{{"route", "GET /api/chats/:id/messages"}});
    ASSERT_TRUE(processEventsUntil([&] { return done; }));

    EXPECT_EQ(storedIds().size(), 3);
    ASSERT_TRUE(messages().byId(server[1]));
    EXPECT_EQ(messages().byId(server[1])->content, std::optional(QStringLiteral("правка")));
    ASSERT_TRUE(messages().byId(server[2]));
    EXPECT_NE(messages().byId(server[2])->content, std::nullopt) << "the rest is the page's";
}

// A page names its senders once a message: the messages of one sender hold
// one record of them, not a copy each.
TEST_F(HistoryTest, APagesMessagesOfOneSenderShareTheirSendersRecord)
{
    post(3);
    runTask(area().loadChatHistory(kServerChat));
    std::vector<UserPtr> senders;
    for (const MessagePtr &m : messages())
        if (m->chatId == kServerChat)
            senders.push_back(m->sender);
    ASSERT_EQ(senders.size(), 3u);
    ASSERT_TRUE(senders[0]);
    EXPECT_EQ(senders[0]->id, kBoris);
    EXPECT_EQ(senders[1], senders[0]);
    EXPECT_EQ(senders[2], senders[0]);
}

TEST_F(HistoryTest, OlderPagesFollowTheCursorUntilAPageBelowFifty)
{
    post(120);
    runTask(area().loadChatHistory(kServerChat));
    EXPECT_EQ(storedIds().size(), 50);
    EXPECT_TRUE(area().hasMoreHistory(kServerChat));
    runTask(area().loadOlderMessages(kServerChat));
    EXPECT_EQ(storedIds().size(), 100);
    EXPECT_TRUE(area().hasMoreHistory(kServerChat));
    runTask(area().loadOlderMessages(kServerChat));
    EXPECT_EQ(storedIds().size(), 120);
    EXPECT_FALSE(area().hasMoreHistory(kServerChat));
    const int asked = requestsTo(QStringLiteral("GET /api/chats/:id/messages"));
    runTask(area().loadOlderMessages(kServerChat));
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/chats/:id/messages")), asked) << "no page after the last";
    // Store order is creation order.
    for (qsizetype i = 1; i < messages().length(); ++i)
        EXPECT_FALSE(messages()[i]->createdAt < messages()[i - 1]->createdAt);
}

// The newest page synced again (the open chat refreshed) while older pages
// are held: paging goes on from the oldest held, not again from under the
// newest page, where every page would be one already held.
TEST_F(HistoryTest, ASyncOfTheNewestPageLeavesTheCursorAtTheOldestHeld)
{
    post(170);
    runTask(area().loadChatHistory(kServerChat));
    runTask(area().loadOlderMessages(kServerChat));
    ASSERT_EQ(storedIds().size(), 100);
    runTask(area().syncChatMessages(kServerChat));
    EXPECT_EQ(storedIds().size(), 100);
    runTask(area().loadOlderMessages(kServerChat));
    EXPECT_EQ(storedIds().size(), 150) << "the page after the sync was one already held";
    runTask(area().loadOlderMessages(kServerChat));
    EXPECT_EQ(storedIds().size(), 170);
    EXPECT_FALSE(area().hasMoreHistory(kServerChat));
}

TEST_F(HistoryTest, TheMembersOnlyAnswerDropsAGroupsHistoryAndAFailureShowsItsText)
{
    chats().storeMessage(message(messageMap(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa11"), kTeamChat, kBoris, 1)));
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "GET /api/chats/:id/messages"}, {"status", 403},
                      {"body", {{"success", false}, {"error", "Только для участников"}, {"code", "CHAT_HISTORY_MEMBERS_ONLY"}}}});
    runTask(area().loadChatHistory(kTeamChat));
    EXPECT_TRUE(storedIds(kTeamChat).isEmpty());
    EXPECT_TRUE(chats().isClosedHistory(kTeamChat));
    EXPECT_FALSE(area().canShowChatMessages(kTeamChat));
    EXPECT_EQ(state->sendError(), QStringLiteral("Только для участников"));
}

} // namespace
} // namespace velmina::testing
