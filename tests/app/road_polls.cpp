/*
 * Makes a poll in the team chat and votes in it, then sends a checklist to Boris and ticks its
 * first item. Each half opens a chat from the list, fills a sheet from the attach menu, waits
 * until the message is back from the server with its target in view, clicks the target and waits
 * for the changed message. newestOfType ties these steps together, as it finds both the message to
 * check and the point to click. The first half has to bring the chat list back into reach before
 * the second starts.
 */
#include "app/road_polls.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chats/chat_rows_view.h"
#include "ui/chats/chats_tab.h"
#include "ui/composer/attach_menu.h"
#include "ui/composer/create_checklist_modal.h"
#include "ui/composer/create_poll_modal.h"
#include "ui/composer/smart_message_input.h"
#include "ui/layout/overlay_host.h"
#include "ui/message_list/message_list_view.h"

#include <QtWidgets/QScrollArea>
#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace polls_road {

const QString kTeamGroup = QStringLiteral("6650a1f0c0ffee00000000c3");
const QString kBorisPrivate = QStringLiteral("6650a1f0c0ffee00000000c1");

// Returns the first visible descendant of the type, or null. Hidden ones are passed over, because
// a page that was left may still exist in the window's tree.
template <typename T>
T *visible(QWidget &window)
{
    for (T *widget : window.findChildren<T *>())
        if (widget->isVisible())
            return widget;
    return nullptr;
}

// More than one chat page can exist at once, so the page must match the chat's id as well as be
// visible. A page of another chat still on screen is then not taken for the one just opened.
ChatDetailScreen *chatPage(QWidget &window, const QString &chatId)
{
    for (ChatDetailScreen *page : window.findChildren<ChatDetailScreen *>())
        if (page->isVisible() && page->selection().chatId == chatId)
            return page;
    return nullptr;
}

// Opens a chat from the list by a click on its row.
ChatDetailScreen *openFromList(PersonAtWindow &person, QWidget &window, const QString &chatId)
{
    ChatsTab *tab = visible<ChatsTab>(window);
    if (!tab) {
        // This function uses ADD_FAILURE and EXPECT because the ASSERT macros return without a
        // value and so need a void function. Callers get null on failure and have to check for it.
        ADD_FAILURE() << "the chat list is not shown";
        return nullptr;
    }
    // Gives the point to click, or nothing while the row has no rectangle or its centre is outside
    // the viewport. The rectangle is in the coordinates of the rows view, so it is mapped to the
    // viewport for that test but not for the click. Nothing in this lambda scrolls.
    const auto row = [&]() -> std::optional<QPoint> {
        ChatRowsView *rows = tab->rowsView();
        const QRect rect = rows->rowRect(chatId);
        if (rect.isEmpty() || !tab->list()->viewport()->rect().contains(rows->mapTo(tab->list()->viewport(), rect.center())))
            return std::nullopt;
        return person.pointOf(rows, rect.center());
    };
    if (!person.clickWhenSteady(tab->rowsView(), row, "the chat's row"))
        return nullptr;
    ChatDetailScreen *page = nullptr;
    // The predicate stores what it finds, so page is either the opened chat or, after a timeout,
    // null.
    EXPECT_TRUE(processEventsUntil([&] { return (page = chatPage(window, chatId)) != nullptr; }))
        << "the row opened no chat";
    return page;
}

// The newest message of the type in the chat once the server has it, and
// the window's point of its target, when that is in view.
struct Painted {
    MessagePtr message;
    // Also empty when the message was found but its target is not painted or lies outside the
    // viewport, so message and point have to be checked apart.
    std::optional<QPoint> point;
};
Painted newestOfType(PersonAtWindow &person, ChatDetailScreen *chat, const QString &type, const QString &target)
{
    Painted out;
    auto *list = chat->findChild<MessageListView *>();
    if (!list)
        return out;
    // The rows and their rectangles are read right below, so the layout is brought up to date
    // first.
    list->layoutNow();
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
        const BubbleRow *row = chat->bubbles().rowAt(i);
        // Rows without a message, other types and messages with a temporary id are skipped. With a
        // text, a poll with the id temp_1 and a poll with a server id, the loop passes i = 0 and i
        // = 1 and takes i = 2.
        if (!row || !row->inputs.message || row->inputs.message->type != type ||
            row->inputs.message->id.startsWith(QLatin1String("temp_")))
            continue;
        out.message = row->inputs.message;
        const QRectF rect = list->rowRect(i);
        // A hit counts only if its centre lies within the viewport, since the click is made there.
        for (const auto &hit : chat->bubbles().hitTargets(i, list->rows()[static_cast<std::size_t>(i)], rect))
            if (hit.name == target && list->viewport()->rect().contains(hit.rect.center().toPoint()))
                out.point = person.pointOf(list->viewport(), hit.rect.center().toPoint());
        break; // the list runs newest first
    }
    return out;
}

void clickInto(PersonAtWindow &person, QLineEdit *field, const QString &text)
{
    // Typed keys go to whatever has the focus, so the text is sent only after the field has it.
    ASSERT_TRUE(field);
    ASSERT_TRUE(person.clickWhenSteady(field, [&] { return std::optional(person.pointOf(field)); }, "a field"));
    ASSERT_TRUE(processEventsUntil([&] { return field->hasFocus(); }));
    person.type(text);
}

// Back to the list; beside the list (a wide window) the chat has no back.
void back(PersonAtWindow &person, ChatDetailScreen *chat)
{
    if (!chat->backButton()->isVisible())
        return;
    // Closing may delete the page, so the wait asks the QPointer and not chat; a deleted page and
    // a hidden one both count as closed.
    const QPointer<ChatDetailScreen> page(chat);
    ASSERT_TRUE(person.clickWhenSteady(chat->backButton(), [&] { return std::optional(person.pointOf(chat->backButton())); },
                                       "the chat's back button"));
    EXPECT_TRUE(processEventsUntil([&] { return !page || !page->isVisible(); })) << "back did not close the chat";
}

} // namespace polls_road

void pollsRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace polls_road;
    const QString me = state.currentUserId();

    // A poll in the team chat, voted in.
    ChatDetailScreen *team = openFromList(person, window, kTeamGroup);
    ASSERT_TRUE(team);
    ASSERT_TRUE(chooseAttachEntry(person, window, team, QStringLiteral("Опрос")));
    CreatePollModal *poll = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (poll = visible<CreatePollModal>(window)) != nullptr; }))
        << "\"Опрос\" opened no poll sheet";
    clickInto(person, poll->questionField(), QStringLiteral("Lunch?"));
    clickInto(person, poll->optionFields()[0], QStringLiteral("Pizza"));
    clickInto(person, poll->optionFields()[1], QStringLiteral("Soup"));
    person.shoot(QStringLiteral("10_poll_sheet"));
    auto *create = poll->findChild<QAbstractButton *>(QStringLiteral("poll-create"));
    ASSERT_TRUE(create && person.clickWhenSteady(create, [&] { return std::optional(person.pointOf(create)); }, "\"Создать\""));
    // Waiting for the option's point, and not just for the message, means the poll is both known
    // to the server and in view before the vote.
    ASSERT_TRUE(processEventsUntil([&] { return newestOfType(person, team, QStringLiteral("poll"),
                                                             QStringLiteral("poll-option:0")).point.has_value(); }, 10000))
        << "the poll never came back from the server into view";
    const MessagePtr sent = newestOfType(person, team, QStringLiteral("poll"), {}).message;
    EXPECT_EQ((*sent->poll)["question"], "Lunch?");
    // The point is passed as a function, so it is worked out from the current rows when asked for.
    // A point kept from the wait above would be wrong once the list had moved.
    ASSERT_TRUE(person.clickWhenSteady(
        team->findChild<MessageListView *>()->viewport(),
        [&] { return newestOfType(person, team, QStringLiteral("poll"), QStringLiteral("poll-option:0")).point; },
        "the poll's first option"));
    EXPECT_TRUE(processEventsUntil([&] {
        const MessagePtr shown = newestOfType(person, team, QStringLiteral("poll"), {}).message;
        // The votes must be exactly one entry, this user's id. An empty list, a missing one (null
        // here) or a second voter keeps the wait going.
        return shown && shown->poll && (*shown->poll)["options"][0].value("votes", Json()) == Json::array({toStd(me)});
    }, 10000)) << "the vote did not come back in the poll";
    person.shoot(QStringLiteral("10a_poll_voted"));
    back(person, team);

    // A checklist in Boris's chat, ticked.
    ChatDetailScreen *boris = openFromList(person, window, kBorisPrivate);
    ASSERT_TRUE(boris);
    ASSERT_TRUE(chooseAttachEntry(person, window, boris, QStringLiteral("Список")));
    CreateChecklistModal *sheet = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (sheet = visible<CreateChecklistModal>(window)) != nullptr; }))
        << "\"Список\" opened no checklist sheet";
    clickInto(person, sheet->titleField(), QStringLiteral("Shop"));
    clickInto(person, sheet->itemFields()[0], QStringLiteral("Bread"));
    auto *send = sheet->findChild<QAbstractButton *>(QStringLiteral("checklist-send"));
    ASSERT_TRUE(send && person.clickWhenSteady(send, [&] { return std::optional(person.pointOf(send)); },
                                               "\"Отправить список\""));
    ASSERT_TRUE(processEventsUntil([&] { return newestOfType(person, boris, QStringLiteral("checklist"),
                                                             QStringLiteral("checklist-item:0")).point.has_value(); }, 10000))
        << "the checklist never came back from the server into view";
    // Boris answers a few seconds after the checklist comes, and his answer
    // moves it up a row: the person waits for him before aiming at an item,
    // or the press may land where the item was.
    ASSERT_TRUE(processEventsUntil([&] {
        auto *list = boris->findChild<MessageListView *>();
        list->layoutNow();
        // The first row that has a message decides. With the checklist on top the pass gives false
        // and is tried again; with Boris's reply on top the type differs and the sender is not me,
        // so the wait ends.
        for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
            const BubbleRow *row = boris->bubbles().rowAt(i);
            if (!row || !row->inputs.message)
                continue;
            const MessagePtr &newest = row->inputs.message; // the list runs newest first
            return newest->type != QLatin1String("checklist") && newest->sender && newest->sender->id != me;
        }
        return false;
    }, 15000)) << "Boris never answered the checklist";
    ASSERT_TRUE(person.clickWhenSteady(
        boris->findChild<MessageListView *>()->viewport(),
        [&] { return newestOfType(person, boris, QStringLiteral("checklist"), QStringLiteral("checklist-item:0")).point; },
        "the checklist's item"));
    EXPECT_TRUE(processEventsUntil([&] {
        const MessagePtr shown = newestOfType(person, boris, QStringLiteral("checklist"), {}).message;
        // A tick shown ahead of the server's answer is not enough: the item must be checked, and
        // no item of this message may still be pending.
        return shown && shown->checklist && (*shown->checklist)["items"][0].value("checked", false) &&
               boris->bubbles().stateOf(shown->id).pendingChecklistItems.isEmpty();
    }, 10000)) << "the tick did not stay";
    person.shoot(QStringLiteral("10b_checklist_ticked"));
    back(person, boris);
}

} // namespace velmina::testing
