// The send path against the test server: the socket when it belongs to this
// session, REST with the same client id when its acknowledgement is lost
// (one message on the server), echo and record kept when both roads fail
// and sent on the next connect, refusals removing both, and the account
// changing in the middle.

#include "sending_test_support.h"
#include "offline/undo_send_queue.h"
#include "state/session/session_state.h"

#include <QtCore/QSemaphore>
#include <QtCore/QThreadPool>

namespace velmina::testing {
namespace {

using std::chrono::seconds;

TEST_F(SendingTest, ASendOverTheSocketReplacesItsEchoAndLeavesNoRecord)
{
    connectedAs(kAnna);
    // start runs the send in this thread up to its first real wait and does not pump the event
    // loop, so the checks below see the state just after the echo was stored.
    const auto running = start(QStringLiteral("привет"));
    // The echo and the record come before the wire.
    ASSERT_EQ(storedIds().size(), 1);
    EXPECT_TRUE(storedIds().front().startsWith(QStringLiteral("temp_")));
    finish(running);
    EXPECT_EQ(running->result, std::nullopt);

    const Json server = serverMessages();
    ASSERT_EQ(server.size(), 1u);
    // One stored id, equal to the server's, shows that the echo was swapped for the real message
    // and not left beside it.
    EXPECT_EQ(storedIds(), QStringList{readText(server[0], {"_id"})});
    EXPECT_EQ(eventsReceived("send_message"), 1);
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/messages")), 0);
    EXPECT_TRUE(outbox().empty());
    EXPECT_TRUE(sending().outboxQueue().empty());
}

TEST_F(SendingTest, ALostAcknowledgementFallsBackToRestWithTheSameClientIdAndOneMessage)
{
    connectedAs(kAnna);
    socketFault(Json{{"event", "send_message"}, {"dropAck", true}});
    const auto running = start(QStringLiteral("дважды?"));
    // The echo's id is read now because the finished send replaces it with the server's id. It is
    // later compared with the clientMessageId the server kept.
    const QString tempId = storedIds().front();
    // The event has to be at the server before the clock jumps. The acknowledgement wait runs on
    // the fake clock, and moving it earlier could pass before that wait has begun.
    waitForSocketSends(1);
    clock.advance(seconds(15));
    finish(running);

    EXPECT_EQ(running->result, std::nullopt);
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/messages")), 1);
    const Json server = serverMessages();
    // The message travelled twice, once by the socket and once by REST, yet the server holds one,
    // because both carried the same client id.
    ASSERT_EQ(server.size(), 1u);
    EXPECT_EQ(readText(server[0], {"clientMessageId"}), tempId);
    EXPECT_EQ(storedIds(), QStringList{readText(server[0], {"_id"})});
    EXPECT_TRUE(outbox().empty());
}

TEST_F(SendingTest, BothRoadsFailingKeepEchoAndRecordUntilTheNextConnectSendsItOnce)
{
    connectedAs(kAnna);
    // This fault names neither an ack nor dropAck. The event is still counted, which
    // waitForSocketSends relies on, but the server keeps no message, as the empty list below
    // shows.
    socketFault(Json{{"event", "send_message"}});
    restFault(Json{{"route", "POST /api/messages"}, {"status", 503}});
    const auto running = start(QStringLiteral("потом"));
    waitForSocketSends(1);
    clock.advance(seconds(15));
    finish(running);

    // No error is reported although both roads failed: the text is kept in the outbox and will go
    // out later, so the caller has nothing to give back to the user.
    EXPECT_EQ(running->result, std::nullopt);
    ASSERT_EQ(storedIds().size(), 1);
    const QString tempId = storedIds().front();
    EXPECT_TRUE(tempId.startsWith(QStringLiteral("temp_")));
    ASSERT_EQ(outbox().size(), 1u);
    EXPECT_EQ(readText(outbox().front(), {"tempId"}), tempId);
    ASSERT_EQ(sending().outboxQueue().size(), 1u);
    EXPECT_TRUE(serverMessages().empty());

    state->session().onSocketConnect(); // the connect handler flushes the outbox
    // Both conditions are needed: the queue can be empty while the flush is still ending, and the
    // checks after it read the server and the disk.
    ASSERT_TRUE(processEventsUntil([&] { return sending().outboxQueue().empty() && !sending().outboxFlushing(); }));
    const Json server = serverMessages();
    ASSERT_EQ(server.size(), 1u);
    EXPECT_EQ(readText(server[0], {"clientMessageId"}), tempId);
    EXPECT_EQ(storedIds(), QStringList{readText(server[0], {"_id"})});
    EXPECT_TRUE(outbox().empty());
}

TEST_F(SendingTest, ARefusalRemovesEchoAndRecordAndGivesItsText)
{
    connectedAs(kAnna);
    // The three rows take different ways to their text: the first answer is shown as the server
    // wrote it, the second is a code, and the third an English phrase, each given a Russian text.
    const struct {
        const char *error;
        const char *text;
    } cases[] = {
        {"Вы заблокированы", "Вы заблокированы"},
        {"SPAM_DETECTED", "Требуется проверка безопасности"},
        {"Message too long", "Сообщение слишком длинное"},
    };
    for (const auto &c : cases) {
        socketFault(Json{{"event", "send_message"}, {"ack", Json::array({Json{{"error", c.error}}})}});
        EXPECT_EQ(send(QStringLiteral("нельзя")), QString::fromUtf8(c.text)) << c.error;
        // Besides proving the removal, this leaves the next row an empty chat to start from.
        EXPECT_TRUE(storedIds().isEmpty()) << c.error;
        EXPECT_TRUE(outbox().empty()) << c.error;
        EXPECT_TRUE(sending().outboxQueue().empty()) << c.error;
    }
    // A refusal is an answer, unlike a lost acknowledgement, so the REST road must not be tried
    // after it.
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/messages")), 0);
    EXPECT_TRUE(serverMessages().empty());
}

TEST_F(SendingTest, BlankTextIsNotSentAndAReplyNotLoadedIsQuotedByItsId)
{
    connectedAs(kAnna);
    EXPECT_EQ(runTask(sending().sendTextMessage(kServerChat, QStringLiteral(" \n "))), QStringLiteral("Сообщение пустое"));
    EXPECT_EQ(eventsReceived("send_message"), 0);

    SendingState::SendOptions options;
    options.replyToId = QStringLiteral("not-loaded");
    // The held answer keeps the echo in place while its replyTo is read. The refusal in it then
    // ends the send, whose result does not matter here.
    socketFault(Json{{"event", "send_message"}, {"hold", true}, {"ack", Json::array({Json{{"error", "нет"}}})}});
    auto running = std::make_shared<Running>();
    spawnDetached(runSend(sending().sendMessage(kServerChat, QStringLiteral("ответ"), options), running));
    ASSERT_EQ(storedIds().size(), 1);
    EXPECT_EQ(*messages()[0]->replyTo, Json("not-loaded"));
    waitForSocketSends(1);
    control.post(QStringLiteral("/__test/socket/release"));
    finish(running);
}

TEST_F(SendingTest, AnUndoSendWhoseStateClosesWhileItsRecordIsWrittenEndsWithoutTouchingIt)
{
    connectedAs(kAnna);
    // The only worker is held, so the record's write is still waiting when
    // the state goes (the app closing with a text just out of its window).
    QThreadPool &pool = *QThreadPool::globalInstance();
    // The global pool belongs to the whole process, so its thread count is remembered here and put
    // back once the pool is idle.
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    QSemaphore gate;
    pool.start([&gate] { gate.acquire(); });
    // How the send ended: stale (the state went), failed, or sent.
    struct Ending {
        bool stale = false;
        bool done = false;
        std::optional<QString> result;
    };
    auto ending = std::make_shared<Ending>();
    // The lambda captures nothing and takes what it needs as parameters. It is a temporary that
    // dies with this statement, while the coroutine runs on; parameters are copied or moved into
    // the coroutine's frame, captures are not.
    spawnDetached([](QCoro::Task<std::optional<QString>> task, std::shared_ptr<Ending> into) -> QCoro::Task<> {
        try {
            into->result = co_await std::move(task);
        } catch (const StaleAnswer &) {
            into->stale = true;
        }
        into->done = true;
    }(sending().sendUndoItem(UndoSendItem{.id = QStringLiteral("u1"),
                                          .accountId = kAnna,
                                          .chatId = kServerChat,
                                          .text = QStringLiteral("один\nдва"),
                                          .parts = {QStringLiteral("один"), QStringLiteral("два")}}),
      ending));
    EXPECT_FALSE(ending->done);
    // The state goes first and the worker is let on afterwards, so the write completes for an
    // owner that no longer exists. waitForDone would block for good if the gate were still closed.
    state.reset();
    gate.release();
    pool.waitForDone();
    pool.setMaxThreadCount(threads);
    // The end of the write comes back to the coroutine through this thread's event loop, so an
    // idle pool does not yet mean that the send has ended.
    ASSERT_TRUE(processEventsUntil([&] { return ending->done; }));
    EXPECT_TRUE(ending->stale) << "nothing went out: the text is not reported sent";
    EXPECT_EQ(eventsReceived("send_message"), 0);
}

TEST_F(SendingTest, ASendThatReachedTheServerWhileTheAccountChangedReportsSuccess)
{
    connectedAs(kAnna);
    socketFault(Json{{"event", "send_message"}, {"hold", true},
                     {"ack", Json::array({Json{{"status", "ok"}, {"data", Json{{"_id", "dddddddddddddddddddddd02"}}}}})}});
    const auto running = start(QStringLiteral("успел"));
    // From here on the message counts as having reached the server. Signing in before this point
    // would test the other case, where the text has to be sent again.
    waitForSocketSends(1);
    // The session moves on (a new activation) while the server holds the answer.
    const Tokens tokens{*state->sessionToken(), state->refreshToken().value_or(QString())};
    signIn(kAnna, tokens);
    control.post(QStringLiteral("/__test/socket/release"));
    finish(running);

    EXPECT_EQ(running->result, std::nullopt) << "the text must not go back to the composer";
    EXPECT_TRUE(outbox(kAnna).empty()) << "a record would send it again";
}

TEST_F(SendingTest, AnAccountSwitchBeforeTheMessageLeftAsksForItAgainAndForgetsIt)
{
    connectedAs(kAnna);
    // The session's token moved on, so the send first reconnects; that
    // connection waits in its handshake while the account changes.
    const QString moved = tokensFor(kAnna, 7200).access;
    // An equal token would need no reconnect, and the send would leave at once by the open socket.
    ASSERT_NE(moved, *state->sessionToken());
    AppStateTestAccess::setTokens(*state, moved);
    control.post(QStringLiteral("/__test/socket/handshakes"), Json{{"hold", true}});
    const auto running = start(QStringLiteral("не ушло"));
    ASSERT_TRUE(processEventsUntil([&] {
        clock.advance(std::chrono::milliseconds(100)); // the old socket's close
        return control.get(QStringLiteral("/__test/socket/handshakes"))["parked"].get<int>() > 0;
    }));
    // The record is already on disk while the send still waits for a connection, so the switch has
    // something to remove.
    ASSERT_EQ(outbox(kAnna).size(), 1u);

    signIn(kBoris, tokensFor(kBoris));
    control.post(QStringLiteral("/__test/socket/handshakes"), Json{{"hold", false}});
    // The parked connection's wait ends on the clock once it is no longer
    // the account's socket.
    ASSERT_TRUE(processEventsUntil([&] {
        clock.advance(std::chrono::milliseconds(100));
        return running->done;
    }));

    EXPECT_EQ(running->result, QStringLiteral("Аккаунт был переключён. Отправьте сообщение ещё раз."));
    EXPECT_TRUE(outbox(kAnna).empty()) << "the next start would send what the user is told to send again";
    EXPECT_EQ(eventsReceived("send_message"), 0);
    EXPECT_TRUE(serverMessages().empty());
}

TEST_F(SendingTest, TheSameTemporaryIdTwiceAtOnceIsSentOnce)
{
    connectedAs(kAnna);
    socketFault(Json{{"event", "send_message"}, {"hold", true},
                     {"ack", Json::array({Json{{"status", "ok"}, {"data", Json{{"_id", "dddddddddddddddddddddd01"}}}}})}});
    SendingState::SendOptions options;
    // A given client id takes the place of a generated one, so both calls below name the same
    // message.
    options.clientId = QStringLiteral("temp_42");
    auto first = std::make_shared<Running>();
    spawnDetached(runSend(sending().sendMessage(kServerChat, QStringLiteral("раз"), options), first));
    // This call returns while the first one's answer is still held. Had it sent the message
    // itself, runTask would be waiting for an answer that is released further down.
    EXPECT_EQ(runTask(sending().sendMessage(kServerChat, QStringLiteral("раз"), options)), std::nullopt);
    waitForSocketSends(1);
    control.post(QStringLiteral("/__test/socket/release"));
    finish(first);
    EXPECT_EQ(eventsReceived("send_message"), 1);
}

} // namespace
} // namespace velmina::testing
