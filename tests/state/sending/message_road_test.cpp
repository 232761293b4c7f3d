// The one message road: whichever sender makes a message (typed text, a
// forward, a birthday greeting, a notification's reply, media's final
// message), it is encoded once, so the outbox record, the socket's payload
// and the REST body say the same; and a message on the wire is not sent a
// second time by another road.

#include "state/media/media_test_support.h"

#include "state/contacts/contacts_state.h"
#include "state/sending/message_to_send.h"

namespace velmina::testing {
namespace {

TEST(MessageToSend, TheOutboxRecordReadsBackAsTheSameMessage)
{
    MessageToSend full{.chatId = QStringLiteral("c1"), .content = QStringLiteral("текст"), .clientId = QStringLiteral("temp_7")};
    full.replyToId = QStringLiteral("m-1");
    full.fileUrl = QStringLiteral("/uploads/a.ogg");
    full.fileName = QStringLiteral("a.ogg");
    full.type = QStringLiteral("voice");
    full.duration = QStringLiteral("0:07");
    full.waveform = std::vector<double>{1, 5, 9};
    full.poll = Json{{"question", "Когда?"}};
    full.checklist = Json{{"items", Json::array()}};
    full.location = Json{{"lat", 55.75}};
    full.forwardedFrom = QStringLiteral("u-2");
    full.forwardedContent = QStringLiteral("исходный");
    full.forwardedSourceMessageId = QStringLiteral("m-src");
    full.systemMeta = Json{{"k", "v"}};
    full.viewDuration = 10;
    full.selfDestructDuration = 30;
    full.mediaGroupId = QStringLiteral("g-1");
    full.mediaGroupIndex = 2;
    const MessageToSend cases[] = {full, MessageToSend{.chatId = QStringLiteral("c1"), .clientId = QStringLiteral("t")}};
    for (const MessageToSend &message : cases) {
        const Json record = message.outboxRecord(QStringLiteral("acc"), QStringLiteral("2026-01-01T00:00:00.000Z"));
        EXPECT_EQ(MessageToSend::fromOutboxRecord(record).socketPayload(), message.socketPayload()) << dumpJson(record);
    }
    // An album's place rides inside "systemMeta" over REST, beside its own.
    EXPECT_EQ(*full.restParts().systemMeta, (Json{{"k", "v"}, {"mediaGroupId", "g-1"}, {"mediaGroupIndex", 2}}));
    EXPECT_EQ(full.restParts().clientMessageId, full.clientId);
}

class MessageRoadTest : public MediaTest {
protected:
    template <typename T>
    static QCoro::Task<> until(QCoro::Task<T> task, std::shared_ptr<bool> done)
    {
        (void)co_await std::move(task);
        *done = true;
    }
    template <typename T>
    std::shared_ptr<bool> running(QCoro::Task<T> task)
    {
        auto done = std::make_shared<bool>(false);
        spawnDetached(until(std::move(task), done));
        return done;
    }
    static Json without(Json map, std::initializer_list<const char *> keys)
    {
        for (const char *key : keys)
            map.erase(key);
        return map;
    }
};

TEST_F(MessageRoadTest, EverySenderKeepsOneRecordAndSaysTheSameOnBothRoads)
{
    connectedAs(kAnna);
    const QString file = makeFile(QStringLiteral("road.txt"), 64, 'r');
    const Json source{{"_id", "m-9"}, {"chatId", "elsewhere"}, {"type", "text"}, {"content", "исходный"},
                      {"sender", Json{{"_id", kBoris.toStdString()}, {"username", "Boris"}}}};
    const struct {
        const char *sender;
        std::function<std::shared_ptr<bool>()> start;
        bool recorded; // media's final message waits in its upload job instead
    } senders[] = {
        {"typed text", [&] { return running(sending().sendText(kServerChat, QStringLiteral("текст"))); }, true},
        {"forward", [&] { return running(media().forwardMessage(QStringLiteral("смотри"), source, kServerChat)); }, true},
        {"greeting",
         [&] {
             return running(state->contacts().sendBirthdayGreetings(
                 {BirthdayPerson{.userId = kBoris, .name = QStringLiteral("Boris"), .chatId = kServerChat}},
                 QStringLiteral("С днём рождения!")));
         },
         true},
        // What the gate's adapter and the notification service's fall-back
        // call for a notification's reply.
        {"notification reply",
         [&] { return running(sending().sendNotificationReply(kAnna, kServerChat, QStringLiteral("ответ"), std::nullopt)); },
         true},
        {"media's final message",
         [&] {
             return running(media().sendMediaMessage(kServerChat, QStringLiteral("подпись"), QString(), file,
                                                     QStringLiteral("file"), {}));
         },
         false},
    };
    for (const auto &s : senders) {
        SCOPED_TRACE(s.sender);
        // The socket times out and REST is unavailable: the message tries
        // both roads and waits.
        socketFault(Json{{"event", "send_message"}, {"ack", Json::array({Json{{"error", "Timeout sending message"}}})}});
        restFault(Json{{"route", "POST /api/messages"}, {"status", 503}});
        const std::size_t before = outbox().size();
        const int socketSends = eventsReceived("send_message");
        const int restSends = requestsTo(QStringLiteral("POST /api/messages"));
        const std::shared_ptr<bool> done = s.start();
        waitForSocketSends(socketSends + 1);
        ASSERT_TRUE(processEventsUntil([&] { return *done; }));
        ASSERT_EQ(requestsTo(QStringLiteral("POST /api/messages")), restSends + 1);

        const Json payload = control.receivedEvents(QStringLiteral("send_message")).back()["args"][0];
        const Json body = bodiesOf(QStringLiteral("POST /api/messages")).back();
        const QString clientId = readText(payload, {"tempId"});
        ASSERT_FALSE(clientId.isEmpty());
        // REST carries the same parts and the same client id.
        EXPECT_EQ(readText(body, {"clientMessageId"}), clientId);
        EXPECT_EQ(without(body, {"clientMessageId", "systemMeta"}), without(payload, {"systemMeta"}));
        const std::vector<Json> records = outbox();
        if (!s.recorded) {
            EXPECT_EQ(records.size(), before);
            continue;
        }
        ASSERT_EQ(records.size(), before + 1);
        EXPECT_EQ(without(records.back(), {"accountId", "createdAt"}), payload);
        EXPECT_EQ(readText(records.back(), {"accountId"}), kAnna);
    }
}

// A reply typed into a notification while both roads are down waits in the
// outbox with its echo; the flush sends it, and the chat ends with one
// message carrying the reply's client id.
TEST_F(MessageRoadTest, ANotificationReplyEndsAsOneMessageWithItsClientId)
{
    connectedAs(kAnna);
    socketFault(Json{{"event", "send_message"}, {"ack", Json::array({Json{{"error", "Timeout sending message"}}})}});
    restFault(Json{{"route", "POST /api/messages"}, {"status", 503}});
    EXPECT_EQ(runTask(sending().sendNotificationReply(kAnna, kServerChat, QStringLiteral("уже еду"), std::nullopt)), std::nullopt);
    const std::vector<Json> records = outbox();
    ASSERT_EQ(records.size(), 1u);
    const QString clientId = readText(records[0], {"tempId"});
    EXPECT_TRUE(storedIds().contains(clientId)) << "its echo shows";

    runTask(sending().flushOutbox());
    ASSERT_TRUE(processEventsUntil([&] { return outbox().empty(); }));
    const Json server = serverMessages();
    ASSERT_EQ(server.size(), 1u);
    EXPECT_EQ(readText(server[0], {"clientMessageId"}), clientId);
    EXPECT_EQ(readText(server[0], {"content"}), u"уже еду");
    EXPECT_EQ(storedIds(), QStringList{readText(server[0], {"_id"})});
}

// A reply that starts the app arrives before the stored session is back:
// it waits for the restore and then takes the same road.
TEST_F(MessageRoadTest, ANotificationReplyBeforeTheRestoreIsSentOnceTheSessionIsBack)
{
    connectedAs(kAnna);
    // The next start, on the same device, held at its first read of the
    // stored session: the reply surely comes before the restore.
    vault.heldReads.emplace();
    make(TestServer::instance().origin());
    QCoro::Task<std::optional<QString>> reply =
        sending().sendNotificationReply(kAnna, kServerChat, QStringLiteral("скоро буду"), std::nullopt);
    QCoreApplication::processEvents();
    ASSERT_FALSE(state->session().restoreCompleted());
    EXPECT_TRUE(serverMessages().empty()) << "nothing goes before the session is back";
    vault.heldReads->complete(CompletionDone{});
    EXPECT_EQ(runTask(std::move(reply)), std::nullopt);
    EXPECT_EQ(state->currentUserId(), kAnna);
    const Json server = serverMessages();
    ASSERT_EQ(server.size(), 1u);
    EXPECT_EQ(readText(server[0], {"content"}), u"скоро буду");
    EXPECT_TRUE(readText(server[0], {"clientMessageId"}).startsWith(u"temp_"));
}

TEST_F(MessageRoadTest, AMessageOnTheWireIsNotSentAgainByAnotherRoad)
{
    connectedAs(kAnna);
    socketFault(Json{{"event", "send_message"}, {"hold", true},
                     {"ack", Json::array({Json{{"status", "ok"}, {"data", Json{{"_id", "dddddddddddddddddddddd03"}}}}})}});
    const auto item = startMedia(makeFile(QStringLiteral("one.txt"), 32, 'o'), QStringLiteral("file"));
    waitForSocketSends(1);
    const QStringList items = tempIds();
    ASSERT_EQ(items.size(), 1);
    EXPECT_TRUE(sending().isSending(items.front()));
    // The same message by the text road (a record of it, a second resume).
    SendingState::SendOptions again;
    again.clientId = items.front();
    EXPECT_EQ(runTask(sending().sendMessage(kServerChat, QString(), again)), std::nullopt);
    EXPECT_TRUE(outbox().empty()) << "the other road wrote nothing either";

    control.post(QStringLiteral("/__test/socket/release"));
    ASSERT_TRUE(processEventsUntil([&] { return item->done; }));
    EXPECT_EQ(item->result, std::nullopt);
    EXPECT_EQ(eventsReceived("send_message"), 1);
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/messages")), 0);
    EXPECT_FALSE(sending().isSending(items.front()));
}

} // namespace
} // namespace velmina::testing
