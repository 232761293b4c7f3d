/*
 * Creates a group with Boris through the new-chat pages, then finds Emma through the search and
 * writes to her. The parts share one window: each step waits for the next page to be visible, acts
 * on it, and checks the result in the app's state where the screen alone would not prove it. Typed
 * text goes to whatever has the focus, so the focus is waited for or set by a click beforehand.
 * Chats are left again by their back button, and the search page is closed last because it is
 * still there after Emma's chat.
 */
#include "app/road_new_chat.h"
#include "app/road_support.h"

#include "app/person_at_window.h"

#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/sending/sending_state.h"
#include "support/test_support.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chats/chats_tab.h"
#include "ui/composer/message_text_field.h"
#include "ui/layout/overlay_host.h"
#include "ui/new_chat/create_chat_screen.h"
#include "ui/new_chat/new_chat_widgets.h"
#include "ui/new_chat/search_users_screen.h"

#include <QtCore/QPointer>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {

const QString kRoadBoris = QStringLiteral("6650a1f0c0ffee0000000002");
const QString kRoadEmma = QStringLiteral("6650a1f0c0ffee0000000004");

// Hidden pages can remain in the window's widget tree, so finding one by type is not enough. The
// first visible one is returned, or null, which lets callers poll until the page appears.
template <typename T>
T *onScreen(QWidget &window)
{
    for (T *widget : window.findChildren<T *>())
        if (widget->isVisible())
            return widget;
    return nullptr;
}

// Several chat pages may exist at once, so the title decides as well as the visibility. A page
// without a title never matches.
ChatDetailScreen *chatTitled(QWidget &window, const QString &title)
{
    for (ChatDetailScreen *page : window.findChildren<ChatDetailScreen *>())
        if (page->isVisible() && page->selection().title == title)
            return page;
    return nullptr;
}

// Leaves the chat page by its back button.
void leave(PersonAtWindow &person, ChatDetailScreen *chat)
{
    // The page may be deleted while it closes, and the guarded pointer then reads as null. A page
    // that stays is a non-fatal failure; only a failed click is fatal and stops the road.
    const QPointer<ChatDetailScreen> page(chat);
    ASSERT_TRUE(clickWidget(person, chat->backButton(), "the chat's back button"));
    EXPECT_TRUE(processEventsUntil([&] { return !page || !page->isVisible(); })) << "back did not close the chat";
}

} // namespace

void newChatRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    ChatsTab *tab = onScreen<ChatsTab>(window);
    ASSERT_TRUE(tab);
    // The list's own button when it shows, else the window's Ctrl+N.
    if (tab->newChatButtonShown() && tab->newChatButton()->isVisible()) {
        ASSERT_TRUE(clickWidget(person, tab->newChatButton(), "the new-chat button"));
    } else {
        person.press(Qt::Key_N, Qt::ControlModifier);
    }
    CreateChatScreen *chooser = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (chooser = onScreen<CreateChatScreen>(window)) != nullptr; }))
        << "\"Новый чат\" did not open";
    person.shoot(QStringLiteral("10_new_chat"));
    // Chosen by position, so the group entry has to remain the chooser's first row.
    ASSERT_TRUE(clickWidget(person, chooser->row(0), "\"Создать группу\""));
    ChatDetailsScreen *form = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (form = onScreen<ChatDetailsScreen>(window)) != nullptr; }));
    // The name is typed without a click, so it would go elsewhere if the field did not have the
    // focus yet.
    ASSERT_TRUE(processEventsUntil([&] { return form->nameField()->hasFocus(); })) << "the name is not focused";
    person.type(QStringLiteral("Road trip"));
    ASSERT_TRUE(clickWidget(person, form->handleField(), "the id field"));
    // Typed with the sign and capitals; the check on the finished group expects the handle
    // "roadtrip".
    person.type(QStringLiteral("@RoadTrip"));
    person.shoot(QStringLiteral("10b_group_form"));
    ASSERT_TRUE(clickWidget(person, form->actionButton(), "\"Далее\""));

    GroupInviteScreen *invite = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (invite = onScreen<GroupInviteScreen>(window)) != nullptr; }));
    GroupFriendList *friends = invite->friends();
    // Boris is looked up at every call because his row may appear or move while the list fills. An
    // index below zero gives no point, and the click keeps waiting. Otherwise the point is the
    // centre of his row inside the list widget.
    const auto borisRow = [&]() -> std::optional<QPoint> {
        const int index = friends->indexOf(kRoadBoris);
        if (index < 0)
            return std::nullopt;
        return person.pointOf(friends, friends->rowRect(index).center());
    };
    ASSERT_TRUE(person.clickWhenSteady(friends, borisRow, "Boris among the friends"));
    // Compares the whole selection, so a click that picked a second friend or a neighbouring row
    // fails here and not after the group is made.
    ASSERT_EQ(invite->selectedIds(), QStringList({kRoadBoris}));
    person.shoot(QStringLiteral("10c_friend_picked"));
    ASSERT_TRUE(clickWidget(person, invite->actionButton(), "\"Создать и пригласить (1)\""));
    ChatDetailScreen *group = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (group = chatTitled(window, QStringLiteral("Road trip"))) != nullptr; },
                                   15000))
        << "the new group did not open";
    // Copied so that the polls below depend only on the state and not on the page.
    const QString groupId = group->selection().chatId;
    // The open page proves only the title. The state has to show the handle and Boris among the
    // participants too, and empty participant entries are skipped.
    EXPECT_TRUE(processEventsUntil([&] {
        const ChatPtr chat = state.chats().chatById(groupId);
        if (!chat || chat->handle != QStringLiteral("roadtrip"))
            return false;
        return std::any_of(chat->participants.begin(), chat->participants.end(),
                           [](const UserPtr &user) { return user && user->id == kRoadBoris; });
    })) << "the group was not made with Boris in it";
    person.shoot(QStringLiteral("10d_group_opened"));
    leave(person, group);
    // The assertion in leave() returns only from leave(), so the road has to stop here by itself.
    if (::testing::Test::HasFatalFailure())
        return;

    // The search from the window's Ctrl+K: Emma by her name, then a word to her.
    person.press(Qt::Key_K, Qt::ControlModifier);
    SearchUsersScreen *search = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (search = onScreen<SearchUsersScreen>(window)) != nullptr; }))
        << "the search did not open";
    ASSERT_TRUE(processEventsUntil([&] { return search->field()->hasFocus(); })) << "the search field is not focused";
    person.type(QStringLiteral("Emma"));
    SearchResultRow *emma = nullptr;
    // The row depends on the server's answer, so it is looked up until it exists and given more
    // time than a mere page change.
    ASSERT_TRUE(processEventsUntil([&] { return (emma = search->rowTitled(QStringLiteral("Emma Clarke"))) != nullptr; },
                                   15000))
        << "the server's search did not find Emma";
    person.shoot(QStringLiteral("10e_search_found"));
    ASSERT_TRUE(clickWidget(person, emma, "Emma's row"));
    ChatDetailScreen *chat = nullptr;
    // Kept as a value so that a failure can first collect what the window shows.
    const bool opened = processEventsUntil(
        [&] { return (chat = chatTitled(window, QStringLiteral("Emma Clarke"))) != nullptr; }, 15000);
    if (!opened) {
        person.shoot(QStringLiteral("10x_emma_not_opened"));
        OverlayHost *host = window.findChild<OverlayHost *>();
        QStringList pages;
        // Each chat page is listed by its title, with "+" when it is visible: "Road trip, Emma
        // Clarke+" means that only the second is on screen. "-" stands for a missing title.
        for (ChatDetailScreen *page : window.findChildren<ChatDetailScreen *>())
            pages.append(page->selection().title.value_or(QStringLiteral("-")) + (page->isVisible() ? "+" : ""));
        FAIL() << "Emma's chat did not open; the snack: "
               << (host && host->currentSnack() ? host->currentSnack()->text().toStdString() : std::string("none"))
               << "; chat pages: " << pages.join(", ").toStdString();
    }
    ASSERT_TRUE(processEventsUntil([&] { return chat->composerField() && chat->composerField()->isVisible(); }));
    // The composer may already have the focus when the chat opens; it is clicked only when it does
    // not.
    if (!chat->composerField()->hasFocus()) {
        ASSERT_TRUE(clickWidget(person, chat->composerField(), "the composer"));
    }
    person.type(QStringLiteral("Привет, Эмма!"));
    person.press(Qt::Key_Return);
    const QString emmaChat = chat->selection().chatId;
    // Both conditions are needed: the chat's last message may show the text while it is still
    // waiting to be sent, and an empty queue alone does not say that this text went out.
    EXPECT_TRUE(processEventsUntil([&] {
        const ChatPtr listed = state.chats().chatById(emmaChat);
        return listed && listed->lastMessage && listed->lastMessage->content == QStringLiteral("Привет, Эмма!") &&
               state.sending().outboxQueue().empty();
    }, 15000)) << "the message to Emma was not sent";
    person.shoot(QStringLiteral("10f_wrote_to_emma"));
    leave(person, chat);
    if (::testing::Test::HasFatalFailure())
        return;
    // The search page was opened before Emma's chat and is reached again once that chat is closed.
    // Its own back button then has to close it as well.
    const QPointer<SearchUsersScreen> searchPage(search);
    ASSERT_TRUE(clickWidget(person, search->findChild<QWidget *>(QStringLiteral("new-chat-back")), "the search's back"));
    EXPECT_TRUE(processEventsUntil([&] { return !searchPage || !searchPage->isVisible(); })) << "the search stayed";
}

} // namespace velmina::testing
