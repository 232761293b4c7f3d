/*
 * Finds Boris among the contacts, renames him, opens his chat from the row, copies an invitation,
 * visits the guide and gives him his own name back. Input goes through PersonAtWindow, while
 * results are read from the widgets, the contacts state and the clipboard. The search typed near
 * the start is cleared only at the end, so the steps between work on the filtered tab. The rename
 * has to be undone by the second pass through openRename, because the first pass expects the field
 * to hold his own name.
 */
#include "app/road_contacts.h"
#include "app/road_support.h"

#include "app/person_at_window.h"
#include "state/app_state.h"
#include "state/contacts/contacts_state.h"
#include "support/test_support.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/contacts/contacts_tab.h"
#include "ui/contacts/invite_friends_sheet.h"
#include "ui/layout/overlay_host.h"
#include "ui/glass/glass_bottom_nav.h"
#include "ui/shell/main_shell.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"

#include <QtCore/QPointer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {

const QString kContactsRoadBoris = QStringLiteral("6650a1f0c0ffee0000000002");
const QString kContactsRoadBorisChat = QStringLiteral("6650a1f0c0ffee00000000c1");

// The shown menu's (or action sheet's) entry with the label.
QAbstractButton *menuEntry(QWidget &window, const QString &label)
{
    // The list stays empty when neither kind of menu is shown, so the result is null and a wait
    // can poll this while the menu is still opening.
    QList<QAbstractButton *> rows;
    if (auto *pane = visibleOne<GlassMenuPane>(window))
        rows = pane->rows();
    else if (auto *sheet = visibleOne<VelminaActionSheet>(window))
        rows = sheet->rows();
    for (QAbstractButton *row : rows)
        if (row->text() == label || row->accessibleName() == label)
            return row;
    return nullptr;
}

// Opens Boris's menu with a secondary click on his row and picks the rename.
VelminaDialogTextField *openRename(PersonAtWindow &person, QWidget &window, ContactsTab &tab)
{
    QWidget *row = tab.rowOf(kContactsRoadBoris);
    // Reported with ADD_FAILURE and a null result, because gtest's ASSERT macros cannot be used in
    // a function that returns a value.
    if (!row) {
        ADD_FAILURE() << "Boris has no row";
        return nullptr;
    }
    person.rightClickAt(person.pointOf(row));
    QAbstractButton *rename = nullptr;
    // The lambda stores the entry as it finds it, so the button clicked below is the one from the
    // last poll.
    EXPECT_TRUE(processEventsUntil([&] { return (rename = menuEntry(window, QStringLiteral("Изменить имя"))) != nullptr; }))
        << "the row's menu did not open";
    if (!clickWidget(person, rename, "\"Изменить имя\""))
        return nullptr;
    VelminaDialogTextField *field = nullptr;
    // The focus is part of the condition because the callers press keys straight away, and those
    // would otherwise go to another widget. If the wait runs out the field may be null, so the
    // callers assert it first.
    EXPECT_TRUE(processEventsUntil([&] {
        field = visibleOne<VelminaDialogTextField>(window);
        return field && field->hasFocus();
    })) << "the name dialog did not open with its field focused";
    return field;
}

// Asked anew on each poll, so that a contact object replaced after a rename is noticed. The result
// is tested for null before its name is read.
const UserPtr borisContact(AppState &state) { return state.contacts().contactById(kContactsRoadBoris); }

} // namespace

void contactsRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    MainShell *shell = visibleOne<MainShell>(window);
    ASSERT_TRUE(shell);
    QAbstractButton *entry = tabEntry(*shell, QStringLiteral("Контакты"));
    ASSERT_TRUE(entry) << "no way to the contacts tab";
    ASSERT_TRUE(clickWidget(person, entry, "the contacts entry"));
    ContactsTab *tab = nullptr;
    // The tab can be visible before its contacts are there, so Boris's row is awaited together
    // with it.
    ASSERT_TRUE(processEventsUntil([&] {
        tab = visibleOne<ContactsTab>(window);
        return tab && tab->rowOf(kContactsRoadBoris);
    }, 10000)) << "the contacts tab shows no Boris";

    // Pulled down by its header: the contacts reload under a turning ring.
    {
        // The counter is compared with its value before the pull, so reloads made earlier do not
        // matter.
        const int before = tab->pullRefreshes();
        QWidget *header = tab->findChild<VelminaTabHeader *>();
        ASSERT_TRUE(header);
        const QPoint from = person.pointOf(header);
        person.dragAt(from, from + QPoint(0, 140), 10);
        EXPECT_TRUE(processEventsUntil([&] { return tab->pullRefreshes() == before + 1; }))
            << "the pull asked for no reload";
        // The short pull below starts after this reload has ended, so that an unchanged count is
        // owed to the pull's length and not to a reload still running.
        EXPECT_TRUE(processEventsUntil([&] { return !tab->refreshing() && !tab->refreshIndicator()->isVisible(); }, 10000))
            << "the reload's ring stayed";
        // A short pull is no refresh (the release decides at once).
        person.dragAt(from, from + QPoint(0, 40), 4);
        EXPECT_EQ(tab->pullRefreshes(), before + 1) << "a 40 px pull reloaded";
    }

    // Found by typing a part of his handle.
    ASSERT_TRUE(clickWidget(person, tab->searchField(), "the contacts search"));
    person.type(QStringLiteral("@bor"));
    // The whole list is compared, so a second contact left in the results fails as surely as a
    // missing Boris.
    ASSERT_TRUE(processEventsUntil([&] { return tab->shownUserIds() == QStringList{kContactsRoadBoris}; }))
        << "the search kept " << tab->shownUserIds().join(", ").toStdString();
    person.shoot(QStringLiteral("11_contacts_found"));

    // Renamed from his menu.
    VelminaDialogTextField *field = openRename(person, window, *tab);
    ASSERT_TRUE(field);
    // The field must open with the current name; a rename left over from before would show up
    // here.
    EXPECT_EQ(field->text(), QStringLiteral("Boris Petrov"));
    // Selects the old name so that the typed one replaces it; otherwise the two would be joined.
    person.press(Qt::Key_A, Qt::ControlModifier);
    person.type(QStringLiteral("Борис с работы"));
    person.press(Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] {
        const UserPtr boris = borisContact(state);
        return boris && boris->username == QStringLiteral("Борис с работы");
    }, 10000)) << "the new name did not reach the contact";
    // The rename may rebuild the list, so the row is awaited again, and the click below asks for
    // it anew instead of using an old pointer.
    ASSERT_TRUE(processEventsUntil([&] { return tab->rowOf(kContactsRoadBoris) != nullptr; }));
    person.shoot(QStringLiteral("11b_contacts_renamed"));

    // His chat opens from his row.
    ASSERT_TRUE(clickWidget(person, tab->rowOf(kContactsRoadBoris), "Boris's row"));
    ChatDetailScreen *chat = nullptr;
    // More than one chat page may exist in the window, so the page is chosen by being visible and
    // by its chat id, which proves that the row led to Boris's chat.
    ASSERT_TRUE(processEventsUntil([&] {
        for (ChatDetailScreen *page : window.findChildren<ChatDetailScreen *>())
            if (page->isVisible() && page->selection().chatId == kContactsRoadBorisChat)
                chat = page;
        return chat != nullptr;
    }, 10000)) << "the row opened no chat";
    // The title is optional: an unset one fails as well, so the chat must have been given the new
    // name.
    EXPECT_EQ(chat->selection().title, std::optional(QStringLiteral("Борис с работы")));
    person.shoot(QStringLiteral("11c_contacts_chat"));
    // The way back is taken only where the layout shows it; otherwise the chat stays open and the
    // road goes on with the tab.
    if (chat->backButton() && chat->backButton()->isVisible()) {
        const QPointer<ChatDetailScreen> shown(chat);
        ASSERT_TRUE(clickWidget(person, chat->backButton(), "the chat's back button"));
        EXPECT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); }));
    }

    // An invitation copied from the sheet.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(processEventsUntil([&] { return tab->inviteCard()->isVisible(); }));
    ASSERT_TRUE(clickWidget(person, tab->inviteCard(), "\"Пригласить друга\""));
    InviteFriendsSheet *sheet = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (sheet = visibleOne<InviteFriendsSheet>(window)) != nullptr; }))
        << "the invitation sheet did not open";
    ASSERT_TRUE(clickWidget(person, sheet->copyButton(), "\"Копировать\""));
    // The clipboard was emptied before the sheet opened, so an invitation copied earlier cannot
    // pass for this one.
    EXPECT_TRUE(processEventsUntil([&] { return QGuiApplication::clipboard()->text() == state.currentUser()->inviteText(); }))
        << "the clipboard holds " << QGuiApplication::clipboard()->text().toStdString();
    person.shoot(QStringLiteral("11d_contacts_invitation"));
    // Watches the sheet through its closing: null after a deletion and hidden otherwise both end
    // the wait below.
    const QPointer<InviteFriendsSheet> open(sheet);
    VelminaSheetHeader *header = sheet->findChild<VelminaSheetHeader *>();
    ASSERT_TRUE(header);
    ASSERT_TRUE(clickWidget(person, header->closeButton(), "the sheet's close button"));
    ASSERT_TRUE(processEventsUntil([&] { return !open || !open->isVisible(); })) << "the sheet stayed open";

    // The invitation guide from the sheet, left by its bar's back button.
    ASSERT_TRUE(clickWidget(person, tab->inviteCard(), "\"Пригласить друга\""));
    // Until this wait assigns the new sheet, the variable still holds the address of the closed
    // one and must not be used.
    ASSERT_TRUE(processEventsUntil([&] { return (sheet = visibleOne<InviteFriendsSheet>(window)) != nullptr; }))
        << "the invitation sheet did not open again";
    // The guide's link may lie below the visible part of the sheet, so it is scrolled to where a
    // click can reach it.
    ASSERT_TRUE(scrollIntoReach(person, sheet->findChild<QScrollArea *>(), sheet->guideButton()));
    ASSERT_TRUE(clickWidget(person, sheet->guideButton(), "the guide's link"));
    InviteFriendsGuideScreen *guide = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (guide = visibleOne<InviteFriendsGuideScreen>(window)) != nullptr; }))
        << "the link opened no guide";
    const QPointer<InviteFriendsGuideScreen> guideShown(guide);
    QAbstractButton *guideBack = guide->findChild<QAbstractButton *>(QStringLiteral("invite-guide-back"));
    ASSERT_TRUE(guideBack) << "the guide has no way back";
    person.shoot(QStringLiteral("11e_contacts_guide"));
    ASSERT_TRUE(clickWidget(person, guideBack, "the guide's back button"));
    ASSERT_TRUE(processEventsUntil([&] { return !guideShown || !guideShown->isVisible(); })) << "the guide stayed";
    // The guide's closing is one condition and the tab's return another: both must hold before the
    // next step clicks on Boris's row.
    ASSERT_TRUE(processEventsUntil([&] { return tab->isVisible(); })) << "back did not return to the contacts";

    // His own name back: an empty name gives the original again.
    field = openRename(person, window, *tab);
    ASSERT_TRUE(field);
    // With everything selected, one Backspace empties the field whatever the name's length.
    person.press(Qt::Key_A, Qt::ControlModifier);
    person.press(Qt::Key_Backspace);
    person.press(Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] {
        const UserPtr boris = borisContact(state);
        return boris && boris->username == QStringLiteral("Boris Petrov");
    }, 10000)) << "Boris's own name did not come back";

    // The search emptied by its clear button, and back to the chats.
    ASSERT_TRUE(clickWidget(person, tab->clearButton(), "the search's clear button"));
    EXPECT_TRUE(processEventsUntil([&] { return tab->searchField()->text().isEmpty(); }));
    QAbstractButton *chats = tabEntry(*shell, QStringLiteral("Чаты"));
    ASSERT_TRUE(chats);
    ASSERT_TRUE(clickWidget(person, chats, "the chats entry"));
    // Leaving is judged by the tab being hidden; the widget itself is expected to live on, so no
    // QPointer guards it.
    EXPECT_TRUE(processEventsUntil([&] { return !tab->isVisible(); }));
}

} // namespace velmina::testing
