// A notification answers only as the account it was shown for, over the test
// server: Emma's message reaches Anna's socket and is told; the device then
// switches to Dmitry, a member of the same chat. Anna's notifications are
// taken back at the switch, and a reply, a decline or an end typed into one
// of them after all goes out as nobody: never as Dmitry.

#include "state/session/app_state_test_support.h"

#include "services/notification_service.h"
#include "services/notifications/fake_notification_center.h"
#include "state/chats/chats_state.h"
#include "state/notifications/message_notifications.h"
#include "state/sending/sending_state.h"

namespace velmina::testing {
namespace {

// The seeded server's team chat, and two more of its members.
const QString kTeamChat = QStringLiteral("6650a1f0c0ffee00000000c3"), kDmitry = QStringLiteral("6650a1f0c0ffee0000000003"),
              kEmma = QStringLiteral("6650a1f0c0ffee0000000004");

class NotificationAccountTest : public AppStateTest {
protected:
    void SetUp() override
    {
        center.log.clear();
        center.shown.clear();
        replies.clear();
        makeOnServer();
        signInConnected(kAnna);
        runTask(state->chats().refreshChats());
        service = std::make_unique<NotificationService>(NotificationService::Deps{
            .center = center,
            .readAccessToken = [this]() -> QCoro::Task<std::optional<QString>> { co_return state->sessionToken(); },
            .apiOrigin = [] { return TestServer::instance().origin(); },
            .send = [this](HttpRequest request) { return transport.send(std::move(request)); },
            .activeAccountId = [this] { return state->currentUserId(); },
        });
        state->notifications().setDesktop(NotificationDesktop{
            .showMessage = [this](QString body, int id, bool sound, QString title, MessageNotificationOptions options) {
                return service->showMessage(std::move(body), id, sound, std::move(title), std::move(options));
            },
            .withdrawAccount = [this](QString accountId) { return service->withdrawAccount(std::move(accountId)); },
        });
        // The fall-back's road, as the entry point wires it.
        service->setReplySender(
            [this](QString accountId, QString chatId, QString text, std::optional<QString> replyTo) -> QCoro::Task<> {
                QCoro::Task<std::optional<QString>> sending =
                    state->sending().sendNotificationReply(accountId, chatId, text, replyTo);
                replies.push_back(co_await std::move(sending));
            });
    }

    // Emma writes in the team chat; the server hands it to the members'
    // sockets, and Anna's notification is shown.
    NotificationContent emmaWrites()
    {
        control.post(QStringLiteral("/__test/messages"), Json{{"chatId", toStd(kTeamChat)},
                                                               {"senderId", toStd(kEmma)},
                                                               {"count", 1},
                                                               {"content", "Планёрка переносится"},
                                                               {"deliver", true}});
        EXPECT_TRUE(processEventsUntil([&] { return !center.shown.empty(); })) << "the delivery was not told";
        return center.shown.empty() ? NotificationContent{} : center.shown.back();
    }
    int sends() { return eventsReceived("send_message") + requestsTo(QStringLiteral("POST /api/messages")); }
    // The authors of the team chat's messages that say `text`, as the server keeps them.
    QStringList authorsOf(const char16_t *text)
    {
        QStringList authors;
        // The answer is kept whole while its list is walked: a loop over the
        // list of a temporary answer would read it after it is gone.
        const ResultMap answer = runTask(state->api().getChatMessages(kTeamChat));
        for (const Json &message : answer["messages"]) {
            if (readText(message, {"content"}) != text)
                continue;
            const Json *sender = field(message, "sender");
            authors << (sender && sender->is_object() ? readText(*sender, {"_id"}) : readText(message, {"sender"}));
        }
        return authors;
    }

    FakeNotificationCenter center;
    std::unique_ptr<NotificationService> service;
    std::vector<std::optional<QString>> replies;
};

TEST_F(NotificationAccountTest, ANotificationOfTheAccountLeftActsAsNobody)
{
    const struct {
        const char *action;
        const char *kind;
        QString route; // where the action would reach the server
    } cases[] = {
        {"reply_message", "message", QString()},
        {"decline_call", "call", QStringLiteral("POST /api/calls/reject")},
        {"end_call", "call", QStringLiteral("POST /api/calls/end")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        SetUp(); // Anna signed in again, nothing shown
        const NotificationContent told = emmaWrites();
        const Json payload = parseJson(told.payload.toUtf8()).value_or(Json::object());
        ASSERT_EQ(readText(payload, {"accountId"}), kAnna) << "the notification names its account";
        Json acted = payload;
        acted["kind"] = c.kind;
        acted["from"] = toStd(kEmma);

        signIn(kDmitry, tokensFor(kDmitry));
        ASSERT_EQ(state->currentUserId(), kDmitry);
        EXPECT_TRUE(processEventsUntil([&] { return center.log.contains(QStringLiteral("cancel %1").arg(told.id)); }))
            << "Anna's notification stays after the switch";

        const int before = sends();
        const int routed = c.route.isEmpty() ? 0 : requestsTo(c.route);
        center.respond({.notificationId = told.id,
                        .actionId = QString::fromLatin1(c.action),
                        .payload = QString::fromStdString(dumpJson(acted)),
                        .inputs = {{QStringLiteral("reply"), QStringLiteral("Буду")}}});
        if (c.route.isEmpty()) {
            ASSERT_TRUE(processEventsUntil([&] { return !replies.empty(); }));
            EXPECT_EQ(replies.back(), QStringLiteral("Ответ не отправлен: уведомление было для другого аккаунта"));
        } else {
            ASSERT_TRUE(processEventsUntil([&] { return center.log.contains(QStringLiteral("cancel 9999")); }));
            EXPECT_EQ(requestsTo(c.route), routed) << "Anna's call is not acted on as Dmitry";
        }
        EXPECT_EQ(sends(), before) << "nothing goes out as Dmitry";
        EXPECT_TRUE(authorsOf(u"Буду").isEmpty());
    }
}

// The reply is typed while Anna is still signed in, and the switch comes
// while it is on the wire: it ends as Anna's or not at all.
TEST_F(NotificationAccountTest, AReplyCutByASwitchIsNotSentAsTheNextAccount)
{
    const NotificationContent told = emmaWrites();
    control.post(QStringLiteral("/__test/socket/fault"), Json{{"event", "send_message"}, {"hold", true}});
    center.respond({.notificationId = told.id,
                    .actionId = QStringLiteral("reply_message"),
                    .payload = told.payload,
                    .inputs = {{QStringLiteral("reply"), QStringLiteral("Уже еду")}}});
    ASSERT_TRUE(processEventsUntil([&] { return eventsReceived("send_message") == 1; }));
    signInConnected(kDmitry);
    control.post(QStringLiteral("/__test/socket/release"));
    // Anna's socket went with the switch: the reply's wait for its answer
    // runs out on the clock.
    ASSERT_TRUE(processEventsUntil([&] {
        clock.advance(std::chrono::seconds(1));
        return !replies.empty();
    }));
    runTask(state->sending().flushOutbox());
    barrier();
    EXPECT_FALSE(authorsOf(u"Уже еду").contains(kDmitry)) << "sent as Dmitry";
}

} // namespace
} // namespace velmina::testing
