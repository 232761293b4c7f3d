/*
 * Finds Emma through the search, opens her empty chat and sends the greeting its card suggests
 * with one click. The suggestion and the chat's id are kept before the click and compared
 * afterwards with the last message in the chats state. The checks after sending are non-fatal, so
 * the road still goes on to close the chat and the search, which leaves the chat list ready for
 * whatever runs next.
 */
#include "app/road_greeting.h"
#include "app/road_support.h"

#include "app/person_at_window.h"

#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/sending/sending_state.h"
#include "support/test_support.h"
#include "ui/bubbles/empty_chat_greeting.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/message_list/message_list_view.h"
#include "ui/new_chat/new_chat_widgets.h"
#include "ui/new_chat/search_users_screen.h"

#include <QtCore/QPointer>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {

// Looks among all the chat pages in the window, since hidden ones may exist beside the open one.
// Returns null when no visible page has exactly this title, which lets the caller use it as a wait
// condition.
ChatDetailScreen *greetingChatTitled(QWidget &window, const QString &title)
{
    for (ChatDetailScreen *page : window.findChildren<ChatDetailScreen *>())
        if (page->isVisible() && page->selection().title == title)
            return page;
    return nullptr;
}

// Whether the message is the greeting the card offered.
bool isGreeting(const MessagePtr &message, const EmptyChatGreetingSuggestion &greeting)
{
    // A message whose id starts with `temp_` does not count, so the caller's wait goes on until
    // the chat's last message carries another id.
    if (!message || message->id.startsWith(QLatin1String("temp_")))
        return false;
    // An animated emoji is sent as the message's text, any other suggestion as its file address,
    // so the same `sticker` value is compared with a different field in each case.
    return greeting.isAnimatedEmoji ? message->content == greeting.sticker : message->fileUrl == greeting.sticker;
}

} // namespace

void greetingRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    // Emma from the window's Ctrl+K: no one has written in this chat yet.
    person.press(Qt::Key_K, Qt::ControlModifier);
    SearchUsersScreen *search = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (search = visibleOne<SearchUsersScreen>(window)) != nullptr; }))
        << "the search did not open";
    ASSERT_TRUE(processEventsUntil([&] { return search->field()->hasFocus(); })) << "the search field is not focused";
    person.type(QStringLiteral("Emma"));
    SearchResultRow *emma = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (emma = search->rowTitled(QStringLiteral("Emma Clarke"))) != nullptr; },
                                   15000))
        << "the server's search did not find Emma";
    ASSERT_TRUE(clickWidget(person, emma, "Emma's row"));
    ChatDetailScreen *chat = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (chat = greetingChatTitled(window, QStringLiteral("Emma Clarke"))) != nullptr; },
                                   15000))
        << "Emma's chat did not open";
    // Going back may delete the page, so the closing steps at the end ask this pointer first.
    const QPointer<ChatDetailScreen> page(chat);

    EmptyPrivateChatGreeting *card = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        card = visibleOne<EmptyPrivateChatGreeting>(window);
        return card != nullptr;
    }, 15000)) << "the empty chat shows no greeting";
    // Copied before the click, because the card goes away with the first message and could not be
    // asked afterwards.
    const EmptyChatGreetingSuggestion greeting = card->suggestion();
    const QString chatId = chat->selection().chatId;
    person.shoot(QStringLiteral("greeting_card"));

    ASSERT_TRUE(clickWidget(person, card, "the greeting card"));
    // Three things must hold at once: the chat is in the list, its last message is the greeting,
    // and the outbox is empty. The chat is fetched again on every check, so a replaced list entry
    // does no harm.
    EXPECT_TRUE(processEventsUntil([&] {
        const ChatPtr listed = state.chats().chatById(chatId);
        return listed && isGreeting(listed->lastMessage, greeting) && state.sending().outboxQueue().empty();
    }, 15000)) << "the greeting was not sent";
    EXPECT_TRUE(processEventsUntil([&] {
        auto *list = page ? page->findChild<MessageListView *>() : nullptr;
        // The offset counts from the newest end, where it is 0. Up to half a unit is let through,
        // so a fractional rest such as 0.3 still counts as being at the end.
        return list && list->isVisible() && !list->rows().empty() && list->offset() <= 0.5;
    })) << "the greeting is not shown at the list's newest end";
    EXPECT_FALSE(visibleOne<EmptyPrivateChatGreeting>(window)) << "the card stayed after the first message";
    person.shoot(QStringLiteral("greeting_sent"));

    // Back to the chat list, as the next road expects it.
    if (page && chat->backButton()->isVisible()) {
        ASSERT_TRUE(clickWidget(person, chat->backButton(), "the chat's back button"));
        EXPECT_TRUE(processEventsUntil([&] { return !page || !page->isVisible(); })) << "back did not close the chat";
    }
    // The search page may still be open once the chat is closed. It is closed by its own back
    // button if it is visible, and the step is skipped if it is hidden or deleted.
    const QPointer<SearchUsersScreen> searchPage(search);
    if (searchPage && searchPage->isVisible()) {
        ASSERT_TRUE(clickWidget(person, search->findChild<QWidget *>(QStringLiteral("new-chat-back")), "the search's back"));
        EXPECT_TRUE(processEventsUntil([&] { return !searchPage || !searchPage->isVisible(); })) << "the search stayed";
    }
}

} // namespace velmina::testing
