/*
 * Presses a bot's button while the test server withholds its acknowledgement, so that the busy
 * state lasts long enough to be seen. The wait is checked twice, as a pending query in the message
 * actions and as a busy keyboard in the bubble, and both must clear after the release. The
 * server's event log then shows whether a second press during the wait was sent.
 */
#include "app/road_bot_keyboard.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "state/app_state.h"
#include "state/message_actions/message_actions.h"
#include "support/test_support.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/message_list/message_list_view.h"

#include <gtest/gtest.h>

namespace velmina::testing {

void botKeyboardRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    const QString botChat = QStringLiteral("6650a1f0c0ffee00000000c6");
    ASSERT_TRUE(scrollChatRowIntoView(person, window, botChat)) << "no row of the bot's chat in the list";
    ChatDetailScreen *chat = openChatFromList(person, window, botChat);
    ASSERT_NE(chat, nullptr) << "the bot's chat did not open";
    // The bot's message with its button, once the history shows it.
    QString messageId;
    ASSERT_TRUE(processEventsUntil([&] {
        // The layout is brought up to date first, so the rows read below match the history as it
        // stands on this pass.
        chat->list()->layoutNow();
        for (int i = 0; i < static_cast<int>(chat->list()->rows().size()); ++i) {
            const BubbleRow *row = chat->bubbles().rowAt(i);
            // The loop does not stop at a match, so with several keyboards in the chat the lowest
            // one is used.
            if (row && row->inputs.message && row->inputs.message->replyMarkup)
                messageId = row->inputs.message->id;
        }
        return !messageId.isEmpty() && partOfMessage(person, chat, messageId, QStringLiteral("keyboard:0:0"));
    })) << "the bot's button is not shown";
    // The server holds its acknowledgement until the busy keyboard is seen.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/bot-callbacks"), Json{{"mode", "silent"}}));
    // The hold must be set before the press. Otherwise the acknowledgement could arrive between
    // two checks and the busy state would pass unseen.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/socket/fault"),
                                 Json{{"event", "bot_callback_query"}, {"ack", Json::array({Json{{"ok", true}}})},
                                      {"hold", true}}));
    const std::optional<QPoint> key = partOfMessage(person, chat, messageId, QStringLiteral("keyboard:0:0"));
    ASSERT_TRUE(key);
    person.clickAt(*key);
    ASSERT_TRUE(processEventsUntil([&] { return state.messageActions().isBotCallbackPending(messageId); }))
        << "the press sent no query";
    ASSERT_TRUE(processEventsUntil([&] { return chat->bubbles().stateOf(messageId).keyboardBusy; }))
        << "the keyboard did not draw busy";
    person.shoot(QStringLiteral("bot_keyboard_01_busy"));
    // A second press while it waits sends nothing more.
    person.clickAt(*key);
    const std::optional<Json> released =
        postToTestServer(QStringLiteral("/__test/socket/release"), Json{{"event", "bot_callback_query"}});
    // A missing "released" field reads as 0 and fails as well, so this proves that one
    // acknowledgement was really being held.
    ASSERT_TRUE(released && released->value("released", 0) == 1);
    ASSERT_TRUE(processEventsUntil([&] {
        return !state.messageActions().isBotCallbackPending(messageId) && !chat->bubbles().stateOf(messageId).keyboardBusy;
    })) << "the keyboard stayed busy";
    person.shoot(QStringLiteral("bot_keyboard_02_free"));
    const std::optional<Json> events = getFromTestServer(QStringLiteral("/__test/socket/events?event=bot_callback_query"));
    ASSERT_TRUE(events);
    EXPECT_EQ((*events)["events"].size(), 1u) << "the press while busy was sent too";
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/bot-callbacks"), Json{{"mode", "delivered"}}));
}

} // namespace velmina::testing
