#include "app/road_long_text_draft.h"
#include "app/road_support.h"

#include "app/person_at_window.h"

#include "offline/chat_drafts.h"
#include "state/app_state.h"
#include "state/session/session_state.h"
#include "support/test_support.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/composer/message_text_field.h"
#include "utils/split_message_text.h"

#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace long_text_draft_road {

// The team chat the text is typed in, and the chat with Boris beside it.
const QString kTypedIn = QStringLiteral("6650a1f0c0ffee00000000c3");
const QString kBeside = QStringLiteral("6650a1f0c0ffee00000000c1");

// How many times the app has emitted the realtime send so far.
int sendsEmitted()
{
    const std::optional<Json> log =
        getFromTestServer(QStringLiteral("/__test/socket/events?event=send_message"));
    const Json *events = log ? field(*log, "events") : nullptr;
    return events && events->is_array() ? static_cast<int>(events->size()) : -1;
}

// The chat's composer clicked; true once it takes the keyboard.
bool focusedComposer(PersonAtWindow &person, ChatDetailScreen *chat)
{
    if (!person.click(chat->composerField(), "the composer"))
        return false;
    return processEventsUntil(
        [&] { return QApplication::focusWidget() == static_cast<QWidget *>(chat->composerField()); });
}

} // namespace long_text_draft_road

void longTextDraftRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    // Words, so that the text is cut into its two parts between two of them.
    QStringList words;
    for (int i = 0; i < 500; ++i)
        words << QStringLiteral("w%1").arg(i, 4, 10, QLatin1Char('0'));
    const QString text = words.join(QLatin1Char(' '));
    ASSERT_GE(text.size(), 2001);
    ASSERT_LE(text.size(), 4000);
    const QStringList parts = splitMessageText(text);
    ASSERT_EQ(parts.size(), 2);
    // The realtime send is the road the app takes once its socket is up.
    ASSERT_TRUE(processEventsUntil([&] { return state.session().isSocketConnected(); }, 15000))
        << "the app's socket never connected";

    ChatDetailScreen *chat = openChatFromList(person, window, long_text_draft_road::kTypedIn);
    ASSERT_TRUE(chat);
    const QPointer<ChatDetailScreen> page(chat);
    ASSERT_TRUE(long_text_draft_road::focusedComposer(person, chat)) << "the composer took no keyboard";
    person.type(text);
    ASSERT_TRUE(processEventsUntil([&] { return chat->composerField()->toPlainText() == text; }))
        << "the typed text is not in the composer";
    person.shoot(QStringLiteral("long_text_typed"));

    // The first part reaches the server, whose answer waits.
    const int sendsBefore = long_text_draft_road::sendsEmitted();
    ASSERT_GE(sendsBefore, 0);
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/socket/fault"),
                                 Json{{"event", "send_message"},
                                      {"hold", true},
                                      {"ack", Json::array({Json{{"status", "ok"},
                                                                {"data", Json{{"_id", "6650a1f0c0ffee00000d1a01"}}}}})}}));
    person.press(Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return long_text_draft_road::sendsEmitted() == sendsBefore + 1; }, 15000))
        << "the first part was not sent";
    EXPECT_TRUE(chat->composerField()->toPlainText().isEmpty()) << "the send left the text in the composer";

    // The person leaves the chat: back to the list where the chat covers it,
    // else another chat opened beside it.
    if (chat->backButton()->isVisible()) {
        ASSERT_TRUE(clickWidget(person, chat->backButton(), "the chat's back button"));
        ASSERT_TRUE(processEventsUntil([&] { return !page || !page->isVisible(); })) << "back did not close the chat";
    } else {
        ASSERT_TRUE(openChatFromList(person, window, long_text_draft_road::kBeside));
    }
    const std::optional<Json> released =
        postToTestServer(QStringLiteral("/__test/socket/release"), Json{{"event", "send_message"}});
    ASSERT_TRUE(released && released->value("released", 0) == 1) << "no answer was held";
    const QString userId = state.currentUserId();
    EXPECT_TRUE(processEventsUntil([&] { return state.chatDrafts().draft(userId, long_text_draft_road::kTypedIn).has_value(); }, 10000))
        << "the unsent part became no draft";
    person.shoot(QStringLiteral("long_text_left"));

    // Back in the chat: the second part waits in the composer, unsent.
    ChatDetailScreen *again = openChatFromList(person, window, long_text_draft_road::kTypedIn);
    ASSERT_TRUE(again);
    EXPECT_TRUE(processEventsUntil([&] { return again->composerField()->toPlainText() == parts[1]; }, 10000))
        << "the composer holds \"" << again->composerField()->toPlainText().left(40).toStdString() << "\"";
    EXPECT_EQ(long_text_draft_road::sendsEmitted(), sendsBefore + 1) << "the second part went out after the chat was left";
    person.shoot(QStringLiteral("long_text_back_in_composer"));

    // The road leaves no draft behind: the text is cleared, and the chat
    // list shown again.
    ASSERT_TRUE(long_text_draft_road::focusedComposer(person, again));
    person.press(Qt::Key_A, Qt::ControlModifier);
    person.press(Qt::Key_Delete);
    EXPECT_TRUE(processEventsUntil([&] { return again->composerField()->toPlainText().isEmpty(); }));
    const QPointer<ChatDetailScreen> reopened(again);
    if (again->backButton()->isVisible()) {
        ASSERT_TRUE(clickWidget(person, again->backButton(), "the chat's back button"));
        EXPECT_TRUE(processEventsUntil([&] { return !reopened || !reopened->isVisible(); }))
            << "back did not close the chat";
    }
}

} // namespace velmina::testing
