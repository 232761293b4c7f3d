// A bot's callback button: the query over the socket, and the message's
// waiting mark until the acknowledgement, the server's word or 8 s.

#include "state/chat_actions/chat_actions_test_support.h"

#include "state/message_actions/message_actions.h"
#include "state/session/session_state.h"

namespace velmina::testing {
namespace {

// A press is sent from Anna's client and its waiting mark is followed until something clears it.
// The fixture posts a message with a button through the test server, and press() sends the query
// with Boris as the bot. The test server can drop the acknowledgement or change how the bot
// answers, so each way of ending the wait is tried with the others out of play. Those faults are
// set before the press they are meant for.
class BotCallbacksTest : public ChatActionsTest {
protected:
    MessageActions &actions() { return state->messageActions(); }

    // A message from Boris with a button, in his chat with Anna; its id.
    QString buttonMessage()
    {
        const Json posted = control.post(
            QStringLiteral("/__test/messages"),
            Json{{"chatId", kChatAnnaBoris.toStdString()}, {"senderId", kBoris.toStdString()}, {"count", 1},
                 {"replyMarkup", Json{{"inlineKeyboard", Json::array({Json::array({Json{{"text", "Да"}, {"callbackData", "yes"}}})})}}}});
        // An answer without ids gives an empty id here, not a crash.
        return readTextList(posted, {"ids"}).value(0);
    }
    void connected()
    {
        signInConnected(kAnna);
        runTask(chats().refreshChats());
    }
    // No value means the query was taken and the wait has begun; a text is the reason it was
    // refused. The action comes before the data in the call, though press() takes it last.
    std::optional<QString> press(const QString &messageId, const QString &data = QStringLiteral("yes"),
                                 std::optional<QString> action = std::nullopt)
    {
        return actions().sendBotCallbackQuery(action, kBoris, kChatAnnaBoris, data, messageId);
    }
    void callbacks(const char *mode) { control.post(QStringLiteral("/__test/bot-callbacks"), Json{{"mode", mode}}); }
};

TEST_F(BotCallbacksTest, WithoutTheSocketNothingIsSent)
{
    // Signed in without a socket: the refusal comes at once and no mark is left that nothing would
    // clear.
    signedInAs();
    EXPECT_EQ(press(QStringLiteral("m1")), QStringLiteral("Нет подключения к серверу"));
    EXPECT_FALSE(actions().isBotCallbackPending(QStringLiteral("m1")));
}

TEST_F(BotCallbacksTest, ThePressWaitsUntilTheServerTakesIt)
{
    connected();
    const QString id = buttonMessage();
    const int before = notifications;
    // An empty data string is left out of the query, not sent as "", which the comparison of the
    // whole event below proves.
    EXPECT_FALSE(press(id, QString()));
    EXPECT_TRUE(actions().isBotCallbackPending(id));
    EXPECT_GT(notifications, before) << "the keyboard redraws busy";
    ASSERT_TRUE(processEventsUntil([&] { return !actions().isBotCallbackPending(id); }));
    // The newest event is the one just sent; its first argument is the query.
    const Json sent = control.receivedEvents(QStringLiteral("bot_callback_query")).back()["args"][0];
    EXPECT_EQ(sent, (Json{{"botId", kBoris.toStdString()}, {"chatId", kChatAnnaBoris.toStdString()},
                          {"messageId", id.toStdString()}}))
        << "no data and no action: only the three keys";
}

TEST_F(BotCallbacksTest, WithoutAnAcknowledgementTheEventsOrEightSecondsEndTheWait)
{
    connected();
    // Filled by the listener whenever a bot's answer arrives, separately from the waiting mark.
    std::vector<Json> answers;
    actions().listenToBotCallbackAnswers([&](const Json &answer) { answers.push_back(answer); });

    // Delivered, its acknowledgement lost: the event ends the wait.
    const QString delivered = buttonMessage();
    // The query still reaches the server and only its acknowledgement is lost, so the mark can be
    // cleared here only by what the server sends next. The clock stands still, which rules out the
    // time-out.
    socketFault(Json{{"event", "bot_callback_query"}, {"dropAck", true}});
    EXPECT_FALSE(press(delivered, QStringLiteral("yes"), QStringLiteral("remind")));
    ASSERT_TRUE(processEventsUntil([&] { return !actions().isBotCallbackPending(delivered); }));
    // Clearing the mark and handing the answer to the listener are waited for one by one, so their
    // order does not matter.
    ASSERT_TRUE(processEventsUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers.back()["text"], "Готово");
    EXPECT_EQ(control.receivedEvents(QStringLiteral("bot_callback_query")).back()["args"][0]["action"], "remind");

    // Here the bot's side fails. With the acknowledgement dropped again and the clock unmoved, the
    // server's error event has to end the wait.
    callbacks("error");
    const QString failed = buttonMessage();
    socketFault(Json{{"event", "bot_callback_query"}, {"dropAck", true}});
    EXPECT_FALSE(press(failed));
    ASSERT_TRUE(processEventsUntil([&] { return !actions().isBotCallbackPending(failed); }));

    // Nobody answers at all: 8 s on the clock.
    callbacks("silent");
    const QString silent = buttonMessage();
    socketFault(Json{{"event", "bot_callback_query"}, {"dropAck", true}});
    EXPECT_FALSE(press(silent));
    barrier();
    EXPECT_TRUE(actions().isBotCallbackPending(silent));
    // One millisecond short of the limit the mark still stands; the next one makes it exactly 8000
    // ms and clears it. No event loop turn is needed in between, as the last check follows the
    // advance directly.
    clock.advance(MessageActions::kBotCallbackWait - std::chrono::milliseconds(1));
    EXPECT_TRUE(actions().isBotCallbackPending(silent));
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(actions().isBotCallbackPending(silent));
}

} // namespace
} // namespace velmina::testing
