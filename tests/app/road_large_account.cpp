/*
 * Checks that the window can list an account of ten thousand chats and open chats from that list,
 * on a first showing and again after a restart. Both roads wait until the list holds enough rows
 * and has the oldest and the newest private chat, then open a chat by its row and wait for a known
 * message. Pictures are taken before the results are asserted, so a failed wait leaves one too.
 */
#include "app/road_large_account.h"
#include "app/road_support.h"

#include "app/person_at_window.h"
#include "support/test_support.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chats/chat_rows_view.h"
#include "ui/chats/chats_tab.h"
#include "ui/message_list/message_list_view.h"

#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// The server's ids of the large account (tests/server/lib/volume.mjs).
QString volumeId(const char *prefix, int n)
{
    // Builds a 24-character id from a two-character prefix, zeros and the number in hex. For "67"
    // and 10000 the tail is "2710", so 24 - 2 - 4 = 18 zeros stand between them; for 1 there are
    // 21. A prefix of another length would give an id of the wrong length.
    const QString tail = QString::number(n, 16);
    return QString::fromLatin1(prefix) + QString(24 - 2 - tail.size(), QLatin1Char('0')) + tail;
}
const QString kLongGroup = QStringLiteral("6650a1f0c0ffee00000000c5");
const QString kNewestPrivate = volumeId("67", kLargeAccountChats);
const QString kOldestPrivate = volumeId("67", 1);

ChatsTab *chatList(QWidget &window)
{
    // Null also when the tab is there but its rows are hidden, so callers treat a covered list as
    // not shown yet.
    ChatsTab *tab = visibleOne<ChatsTab>(window);
    return tab && tab->rowsView()->isVisible() ? tab : nullptr;
}

// Every chat of the account has its row (the oldest far below the view),
// beside the app's own ones (the notes).
bool everyChatListed(QWidget &window)
{
    // At least 10000 + 1 = 10001 rows are asked for, the one more being the app's own. The count
    // cannot tell which chats are there, so both ends are looked up by id; an empty rectangle
    // means that the id has no row.
    ChatsTab *tab = chatList(window);
    return tab && tab->rowsView()->itemCount() >= kLargeAccountChats + 1 &&
           !tab->rowsView()->rowRect(kOldestPrivate).isEmpty() && !tab->rowsView()->rowRect(kNewestPrivate).isEmpty();
}

// Runs only when an assertion has failed, as the text streamed after it, and tells which part of
// the condition was missing.
std::string listedNow(QWidget &window)
{
    ChatsTab *tab = chatList(window);
    if (!tab)
        return "no chat list shown";
    ChatRowsView *rows = tab->rowsView();
    return std::to_string(rows->itemCount()) + " rows; the oldest chat's row " +
           (rows->rowRect(kOldestPrivate).isEmpty() ? "missing" : "there") + ", the newest's " +
           (rows->rowRect(kNewestPrivate).isEmpty() ? "missing" : "there");
}

// Looks for the text anywhere in a row's accessible text, so the text passed has to be
// distinctive: a shorter number would also be found inside a longer one.
bool rowReads(const MessageListView *list, const QString &text)
{
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i)
        if (list->rowAccessibleText(i).contains(text))
            return true;
    return false;
}

// Opens the chat by its row (the list stays beside it on the road's window)
// and waits for the message.
void openAndRead(PersonAtWindow &person, QWidget &window, const QString &chatId, const QString &message,
                 const QString &shot)
{
    ChatDetailScreen *chat = openChatFromList(person, window, chatId);
    ASSERT_NE(chat, nullptr);
    const bool shown = processEventsUntil([&] { return rowReads(chat->list(), message); }, 20000);
    person.shoot(shot);
    ASSERT_TRUE(shown) << "the chat never showed \"" << message.toStdString() << '"';
}

} // namespace

void largeAccountRoad(PersonAtWindow &person, QWidget &window)
{
    const bool listed = processEventsUntil([&] { return everyChatListed(window); }, 30000);
    person.shoot(QStringLiteral("large_account_01_list"));
    ASSERT_TRUE(listed) << "the chat list never listed the account's chats: " << listedNow(window);
    openAndRead(person, window, kNewestPrivate, QStringLiteral("Привет от собеседника %1").arg(kLargeAccountChats),
                  QStringLiteral("large_account_02_private_chat"));
    // An ASSERT inside openAndRead returns from that helper alone. Without this check the road
    // would go on to the group after a failed private chat.
    if (::testing::Test::HasFatalFailure())
        return;
    openAndRead(person, window, kLongGroup, QStringLiteral("Сообщение 10000"),
                  QStringLiteral("large_account_03_long_group"));
}

void largeAccountRestartRoad(PersonAtWindow &person, QWidget &window)
{
    const bool listed = processEventsUntil([&] { return everyChatListed(window); }, 30000);
    person.shoot(QStringLiteral("large_account_04_restart"));
    ASSERT_TRUE(listed) << "the restart did not list the account's chats: " << listedNow(window);
    openAndRead(person, window, kNewestPrivate, QStringLiteral("Привет от собеседника %1").arg(kLargeAccountChats),
                  QStringLiteral("large_account_05_private_chat_again"));
}

} // namespace velmina::testing
