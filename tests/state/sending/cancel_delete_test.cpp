// Taking messages back against the test server: a queued send cancelled
// without a request, a send on the wire not cancellable, deletions one by
// one with the first error returned and the deleted ones hidden for good,
// and a cleared history taking its queued sends with it, also after a
// restart.

#include "sending_test_support.h"

#include "state/messages/messages_state.h"
#include "state/session/session_state.h"

namespace velmina::testing {
namespace {

using std::chrono::seconds;

// The text both cancelSend and deleteMessages hand back when a send is already on the wire.
const QString kCancelFailed = QStringLiteral("Не удалось отменить отправку. Повторите попытку.");

class CancelDeleteTest : public SendingTest {
protected:
    // A send both roads refuse for a passing reason: its echo and record stay.
    QString queuedSend(const QString &text)
    {
        // Both faults have to be in place before the send starts, or one of the roads could
        // deliver it.
        socketFault(Json{{"event", "send_message"}});
        restFault(Json{{"route", "POST /api/messages"}, {"status", 503}});
        // The server's count runs on through the whole test, so the wait below is for one more
        // than it shows now.
        const int sends = eventsReceived("send_message");
        const auto running = start(text);
        const QString tempId = newestEcho();
        waitForSocketSends(sends + 1);
        // The fault gives no acknowledgement, so the send is still waiting here. Moving the test
        // clock on by 15 s lets it end without a real delay, and only after the event is known to
        // have reached the server.
        clock.advance(seconds(15));
        finish(running);
        return tempId;
    }
    // The echo made last (echoes carry this device's clock, not the server's).
    QString newestEcho()
    {
        // Ids are compared as text, so the greatest is the newest only while the part after
        // "temp_" keeps the same length: "temp_10" sorts before "temp_9". With no echo stored the
        // result is empty.
        QString newest;
        for (const QString &id : storedIds())
            if (id.startsWith(QStringLiteral("temp_")) && id > newest)
                newest = id;
        return newest;
    }
    // The messages are made directly on the server, past the send path, so they leave no echo and
    // no outbox record. The default sender is the signed-in user, whose own messages can be
    // deleted for everyone.
    QStringList serverIds(int count, const QString &sender = kAnna)
    {
        const Json answer = control.post(QStringLiteral("/__test/messages"),
                                         Json{{"chatId", kServerChat.toStdString()}, {"senderId", sender.toStdString()},
                                              {"count", count}});
        QStringList ids;
        for (const Json &id : answer["ids"])
            ids << QString::fromStdString(id.get<std::string>());
        // Without this sync the client would not hold the new messages, and the checks on
        // storedIds would say nothing about them.
        runTask(state->messages().syncChatMessages(kServerChat));
        return ids;
    }
};

TEST_F(CancelDeleteTest, AQueuedSendIsCancelledWithoutARequestAndOneOnTheWireIsNot)
{
    connectedAs(kAnna);
    const QString queued = queuedSend(QStringLiteral("в очереди"));
    ASSERT_EQ(outbox().size(), 1u);
    // The last argument asks for deletion for everyone; nullopt means there is no error to show.
    EXPECT_EQ(runTask(sending().cancelSend(queued, kServerChat, true)), std::nullopt);
    EXPECT_TRUE(storedIds().isEmpty());
    EXPECT_TRUE(outbox().empty());
    // The stored record and the queue in memory must both go. A record left alone would be put
    // back into the queue by restoreOutbox.
    EXPECT_TRUE(sending().outboxQueue().empty());
    EXPECT_EQ(requestsTo(QStringLiteral("DELETE /api/messages/:id")), 0);

    // A send already on the wire would arrive anyway: the cancel refuses.
    socketFault(Json{{"event", "send_message"}, {"hold", true},
                     {"ack", Json::array({Json{{"status", "ok"}, {"data", Json{{"_id", "dddddddddddddddddddddd11"}}}}})}});
    const auto running = start(QStringLiteral("летит"));
    const QString flying = newestEcho();
    // queuedSend already accounts for the first event, so this send is the second.
    waitForSocketSends(2);
    EXPECT_EQ(runTask(sending().cancelSend(flying, kServerChat, true)), kCancelFailed);
    EXPECT_EQ(runTask(sending().deleteMessages({flying}, kServerChat, true)), kCancelFailed);
    // The held acknowledgement reports success, so the send ending without an error shows that
    // neither refused call disturbed it.
    control.post(QStringLiteral("/__test/socket/release"));
    finish(running);
    EXPECT_EQ(running->result, std::nullopt);
}

TEST_F(CancelDeleteTest, AFailedCancelStopsTheDeletionOfTheRest)
{
    connectedAs(kAnna);
    const QStringList sent = serverIds(1);
    socketFault(Json{{"event", "send_message"}, {"hold", true}, {"ack", Json::array({Json{{"error", "нет"}}})}});
    const auto running = start(QStringLiteral("летит"));
    waitForSocketSends(1);
    const QString flying = newestEcho();
    // The flying send is listed first. Its refusal ends the call before the server message is
    // reached, hence no DELETE and sent[0] still stored.
    EXPECT_EQ(runTask(sending().deleteMessages({flying, sent[0]}, kServerChat, true)), kCancelFailed);
    EXPECT_EQ(requestsTo(QStringLiteral("DELETE /api/messages/:id")), 0);
    EXPECT_TRUE(storedIds().contains(sent[0]));
    control.post(QStringLiteral("/__test/socket/release"));
    finish(running);
}

TEST_F(CancelDeleteTest, QueuedSendsGoFirstAndAFailureInTheMiddleLeavesTheOthersDeletedForGood)
{
    connectedAs(kAnna);
    const QStringList sent = serverIds(3);
    const QString queued = queuedSend(QStringLiteral("в очереди"));
    // The fault names the path of one message, so the deletions on either side of it succeed.
    restFault(Json{{"route", ("DELETE /api/messages/" + sent[1]).toStdString()}, {"status", 500}});
    EXPECT_EQ(runTask(sending().deleteMessages({sent[0], queued, sent[1], sent[2]}, kServerChat, true)),
              QStringLiteral("Сервис временно недоступен. Попробуйте ещё раз чуть позже."));
    // Of the four ids, the queued one goes locally and three go to the server. sent[1] gets the
    // 500 and stays, while sent[2] after it is still deleted.
    EXPECT_EQ(storedIds(), QStringList{sent[1]});
    // The deleting mark has to be lifted when a deletion fails, or the message would stay marked
    // although it is still there.
    EXPECT_FALSE(chats().isDeleting(sent[1]));
    EXPECT_TRUE(outbox().empty());
    EXPECT_EQ(requestsTo(QStringLiteral("DELETE /api/messages/:id")), 3);
    const Json server = serverMessages();
    ASSERT_EQ(server.size(), 1u);
    EXPECT_EQ(readText(server[0], {"_id"}), sent[1]);

    // A restart: the deleted ones stay hidden.
    make(TestServer::instance().origin());
    signIn(kAnna, tokensFor(kAnna));
    chats().restoreHiddenMessages();
    EXPECT_TRUE(chats().isHiddenId(kServerChat, sent[0]));
    EXPECT_TRUE(chats().isHiddenId(kServerChat, sent[2]));
    EXPECT_FALSE(chats().isHiddenId(kServerChat, sent[1]));
}

TEST_F(CancelDeleteTest, DeletingForMeHidesTheMessageWhileTheServerKeepsIt)
{
    connectedAs(kAnna);
    const QStringList sent = serverIds(1, kBoris);
    // With false as the last argument the message goes for this user only, so somebody else's
    // message is allowed as well.
    EXPECT_EQ(runTask(sending().cancelSend(sent[0], kServerChat, false)), std::nullopt);
    EXPECT_TRUE(storedIds().isEmpty());
    EXPECT_TRUE(chats().isHiddenId(kServerChat, sent[0]));
    // Boris's message for everyone: only he or the owner may.
    const QStringList his = serverIds(1, kBoris);
    EXPECT_EQ(runTask(sending().cancelSend(his[0], kServerChat, true)), QStringLiteral("Нельзя удалить чужое сообщение"));
    // After the refusal the message is still in the list, and the next check wants its deleting
    // mark gone too.
    EXPECT_EQ(storedIds(), QStringList{his[0]});
    EXPECT_FALSE(chats().isDeleting(his[0]));
}

TEST_F(CancelDeleteTest, AClearedHistoryTakesItsMessagesAndItsQueuedSends)
{
    connectedAs(kAnna);
    serverIds(2, kBoris);
    const QString queued = queuedSend(QStringLiteral("до очистки"));
    // Two messages from the server and one echo of the queued send.
    ASSERT_EQ(storedIds().size(), 3);
    ASSERT_EQ(outbox().size(), 1u);

    const Json cleared = runTask(state->socket()->clearChatForEveryone(kServerChat));
    ASSERT_TRUE(readFlag(cleared, {"success"})) << dumpJson(cleared);
    // The answer to the request does not promise that the list is already empty, so the test goes
    // on processing events until it is.
    ASSERT_TRUE(processEventsUntil([&] { return storedIds().isEmpty(); }));
    EXPECT_TRUE(sending().outboxQueue().empty());
    EXPECT_TRUE(outbox().empty());
    EXPECT_EQ(chats().chatById(kServerChat)->lastMessage, nullptr);
    EXPECT_TRUE(chats().clearedHistoryAt(kServerChat));
    EXPECT_EQ(queued.isEmpty(), false);
}

TEST_F(CancelDeleteTest, ARecordLeftBehindByAClearIsDroppedByTheRestoreAndTheFlush)
{
    signIn(kAnna, tokensFor(kAnna));
    // The history is cleared at 100. The record made at 50 lies before that and is dropped, the
    // one at 200 lies after it and is kept.
    chats().onChatCleared(kServerChat, QString::fromStdString(at(100)));
    // Records whose removal failed when the history was cleared.
    runTask(state->outboxStore().upsert(kAnna, outboxRecord(QStringLiteral("temp_1"), "до", 50)));
    runTask(state->outboxStore().upsert(kAnna, outboxRecord(QStringLiteral("temp_2"), "после", 200)));
    runTask(sending().restoreOutbox(state->sessionGeneration()));
    ASSERT_EQ(sending().outboxQueue().size(), 1u);
    EXPECT_EQ(readText(sending().outboxQueue().front(), {"tempId"}), QStringLiteral("temp_2"));
    EXPECT_EQ(storedIds(), QStringList{QStringLiteral("temp_2")});

    spawnDetached(state->session().ensureSocketConnected());
    // An empty queue alone is not enough: the flush itself has to be over before the server's
    // messages are counted.
    ASSERT_TRUE(processEventsUntil([&] { return sending().outboxQueue().empty() && !sending().outboxFlushing(); }));
    const Json server = serverMessages();
    // One message in all shows that the record from before the clear was not sent either.
    ASSERT_EQ(server.size(), 1u);
    EXPECT_EQ(readText(server[0], {"content"}), QStringLiteral("после"));
    EXPECT_TRUE(outbox().empty());
}

TEST_F(CancelDeleteTest, NotesAreRemovedFromTheFileWithoutTheServer)
{
    signIn(kAnna, tokensFor(kAnna));
    runTask(sending().sendMessage(ChatsState::kLocalNotesId, QStringLiteral("первая"), {}));
    // Moves the clock so the two notes differ in time and the last stored id belongs to the
    // second.
    clock.advance(seconds(1));
    runTask(sending().sendMessage(ChatsState::kLocalNotesId, QStringLiteral("вторая"), {}));
    const QString newest = storedIds(ChatsState::kLocalNotesId).back();
    // Even with deletion for everyone asked for, notes cause no DELETE request, as the count at
    // the end checks.
    EXPECT_EQ(runTask(sending().deleteMessages({newest}, ChatsState::kLocalNotesId, true)), std::nullopt);
    const std::vector<MessagePtr> notes = runTask(sending().localNotesStorage());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->content, QStringLiteral("первая"));
    // The chat's last message has to fall back to the remaining note and not go on showing the
    // deleted one.
    EXPECT_EQ(chats().chatById(ChatsState::kLocalNotesId)->lastMessage->content, QStringLiteral("первая"));
    EXPECT_EQ(requestsTo(QStringLiteral("DELETE /api/messages/:id")), 0);
}

} // namespace
} // namespace velmina::testing
