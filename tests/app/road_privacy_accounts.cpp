/*
 * Changes a privacy setting, adds a second account and switches between the two; a second road
 * signs out of every account. The first road starts and ends as Anna, but leaves Boris saved
 * beside her and her online visibility at contacts. A switch replaces the shell, so pointers into
 * the old one must not be used again: menuAfterSwitch waits for the new shell, closes release
 * notes that lie over it and gives the new menu. The steps poll the window until the wanted state
 * shows.
 */
#include "app/road_privacy_accounts.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "models/user.h"
#include "state/app_state.h"
#include "state/session/session_state.h"
#include "support/test_support.h"
#include "ui/auth/auth_form.h"
#include "ui/auth/login_screen.h"
#include "ui/chats/chats_tab.h"
#include "ui/chats/chat_rows_view.h"
#include "ui/security/security_settings_screen.h"
#include "ui/settings/account_rows.h"
#include "ui/settings/accounts_screen.h"
#include "ui/settings/privacy_settings_screen.h"
#include "ui/shell/main_shell.h"
#include "ui/shell/menu_tab.h"
#include "ui/widgets/velmina_dialog.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace privacy_accounts_road {

// The rows of the accounts page are named "saved-account-" followed by the user's id, so these ids
// also serve to find the rows.
const QString kAnnaId = QStringLiteral("6650a1f0c0ffee0000000001");
const QString kBorisId = QStringLiteral("6650a1f0c0ffee0000000002");
// Both accounts have this chat, so its row tells for either of them that the chat list has loaded.
const QString kAnnaBorisChat = QStringLiteral("6650a1f0c0ffee00000000c1");

// A first sign-in of an account on this device shows the release notes
// above its shell once the window gets to its prompts (not on a fixed
// step): a person closes them when they come. True while they are shown.
bool releaseNotesInTheWay(PersonAtWindow &person, QWidget &window)
{
    // The page closed once is left to slide away.
    static QPointer<QWidget> closing;
    QWidget *notes = visibleOne<QWidget>(window, QStringLiteral("WhatsNewScreen"));
    if (!notes)
        return false;
    auto *close = notes->findChild<QAbstractButton *>(QStringLiteral("close"));
    // This runs at every look of a wait, and a page sliding away is still visible, so without
    // `closing` it would be clicked again and again. The QPointer turns null when that page is
    // deleted, so a later one is closed in its turn. A button that is still covered or out of
    // place is left for the next look.
    if (notes != closing && close && close->isVisible() && person.reaches(close, person.pointOf(close))) {
        closing = notes;
        person.click(close, "the release notes' close button");
    }
    // True also when the button could not be pressed yet, so the callers keep waiting until no
    // such page is visible.
    return true;
}

// Serves for any moment when release notes may lie over the shell, also at the start of a road
// with no switch before it. Null comes back when no shell showed, and the callers assert on it.
MenuTab *menuAfterSwitch(PersonAtWindow &person, QWidget &window)
{
    // After a switch the window builds the other account's shell afresh.
    const bool shown = processEventsUntil([&] {
        // The notes are dealt with first: a shell lying beneath them does not count until they are
        // gone.
        return !releaseNotesInTheWay(person, window) && visibleOne<MainShell>(window) != nullptr;
    }, 20000);
    if (!shown)
        person.shoot(QStringLiteral("privacy_accounts_no_shell"));
    EXPECT_TRUE(shown);
    return shown ? openMenu(person, window) : nullptr;
}

// Back by the page's own back button.
void back(PersonAtWindow &person, QWidget *page, const QString &name)
{
    // The ASSERTs here end only this helper, so its callers look at HasFatalFailure() right after
    // each call.
    auto *button = page->findChild<QAbstractButton *>(name);
    ASSERT_TRUE(button && button->isVisible()) << "no back button " << name.toStdString();
    const QPointer<QWidget> shown(page);
    ASSERT_TRUE(clickWidget(person, button, "the page's back button"));
    ASSERT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "the page stayed";
}

// The menu keeps where an earlier road left it: back up until the press
// reaches the target.
bool scrollUpToReach(PersonAtWindow &person, QScrollArea *scroller, QWidget *target)
{
    // Two things are asked: that a press gets to the target, and that the target's middle lies
    // inside the viewport. mapTo needs the viewport to be an ancestor of the target. Each look
    // that fails scrolls one step and lets the events run before the next; if the target never
    // comes into reach, the wait runs out and gives false.
    return processEventsUntil([&] {
        if (person.reaches(target, person.pointOf(target)) &&
            scroller->viewport()->rect().contains(target->mapTo(scroller->viewport(), target->rect().center())))
            return true;
        // The menu keeps the wheel over its list for the avatar's pull; the
        // bar itself takes it.
        QScrollBar *bar = scroller->verticalScrollBar();
        person.scrollAt(bar->isVisible() ? person.pointOf(bar) : person.pointOf(scroller->viewport()), -2);
        return false;
    });
}

PrivacySettingsScreen *openPrivacy(PersonAtWindow &person, QWidget &window, SecuritySettingsScreen *security)
{
    QWidget *row = nullptr;
    EXPECT_TRUE(processEventsUntil([&] {
        // body() may be null for a while, so the row is looked for again at each turn from
        // whatever body the page has then.
        row = security->body() ? security->body()->findChild<QWidget *>(QStringLiteral("security-privacy")) : nullptr;
        return row && row->isVisible();
    }));
    // EXPECT does not stop the function, so a missing row has to be caught by hand before it is
    // scrolled to.
    if (!row)
        return nullptr;
    EXPECT_TRUE(scrollIntoReach(person, security->findChild<QScrollArea *>(), row));
    EXPECT_TRUE(clickWidget(person, row, "Настройки приватности"));
    PrivacySettingsScreen *privacy = nullptr;
    // The callers read labels and values right after this, so the refresh must be over; its answer
    // could otherwise change them in the middle of a check.
    EXPECT_TRUE(processEventsUntil([&] {
        privacy = visibleOne<PrivacySettingsScreen>(window);
        return privacy && privacy->loaded() && !privacy->refreshing();
    })) << "the privacy page did not open and refresh";
    return privacy;
}

} // namespace privacy_accounts_road

// Needs Anna signed in, with her online visibility still at its widest value and no second account
// saved. Each part returns to the menu before the next begins.
void privacyAndAccountsRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace privacy_accounts_road;
    MainShell *shell = visibleOne<MainShell>(window);
    ASSERT_TRUE(shell);

    // ---- privacy: Меню → the protection card → Настройки приватности.
    MenuTab *menu = menuAfterSwitch(person, window);
    ASSERT_TRUE(menu);
    SecurityStatusCard *card = menu->securityCard();
    ASSERT_TRUE(processEventsUntil([&] { return card && card->isVisible() && card->button()->isEnabled(); }));
    ASSERT_TRUE(scrollUpToReach(person, menu->scroller(), card->button()));
    ASSERT_TRUE(clickWidget(person, card->button(), "the protection card's button"));
    // The sample account has no two-factor protection: the card asks first.
    QAbstractButton *proceed = nullptr;
    // The pointer is cleared at each look, so a button that has gone since the last one is not
    // kept. Name and text must both match, and hidden prompts are passed over.
    ASSERT_TRUE(processEventsUntil([&] {
        proceed = nullptr;
        for (QAbstractButton *action : window.findChildren<QAbstractButton *>(QStringLiteral("security-prompt-confirm")))
            if (action->isVisible() && action->text() == QStringLiteral("Включить"))
                proceed = action;
        return proceed != nullptr;
    }));
    ASSERT_TRUE(clickWidget(person, proceed, "\"Включить\""));
    SecuritySettingsScreen *security = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        security = visibleOne<SecuritySettingsScreen>(window);
        return security && !security->loading();
    }, 15000)) << "the security page did not open";
    PrivacySettingsScreen *privacy = openPrivacy(person, window, security);
    ASSERT_TRUE(privacy);
    // The starting value is checked because the later check looks for "Мои контакты": had the
    // setting been there already, that check would pass without anything being saved.
    ASSERT_EQ(privacy->visibilityLabel(QStringLiteral("online")), QStringLiteral("Все"));
    person.shoot(QStringLiteral("privacy_accounts_01_privacy"));
    AccountActionRow *online = privacy->findChild<AccountActionRow *>(QStringLiteral("privacy-online"));
    ASSERT_TRUE(online && clickWidget(person, online, "the Был(а) в сети row"));
    AccountActionRow *contacts = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        return (contacts = visibleOne<AccountActionRow>(window, QStringLiteral("privacy-choice-contacts"))) != nullptr;
    })) << "the row opened no choice sheet";
    person.shoot(QStringLiteral("privacy_accounts_02_privacy_sheet"));
    ASSERT_TRUE(clickWidget(person, contacts, "Мои контакты"));
    // The save must have ended and the value must be the new one, so a value shown ahead of the
    // server's answer does not count yet.
    ASSERT_TRUE(processEventsUntil([&] {
        return !privacy->savingKey() && privacy->value(QStringLiteral("online")) == Json("contacts");
    })) << "the choice was not saved";
    back(person, privacy, QStringLiteral("privacy-back"));
    if (::testing::Test::HasFatalFailure())
        return;
    // A fresh page reads the account from the server again.
    privacy = openPrivacy(person, window, security);
    ASSERT_TRUE(privacy);
    EXPECT_EQ(privacy->visibilityLabel(QStringLiteral("online")), QStringLiteral("Мои контакты"))
        << "the server did not keep the choice";
    back(person, privacy, QStringLiteral("privacy-back"));
    if (::testing::Test::HasFatalFailure())
        return;
    back(person, security, QStringLiteral("security-back"));
    if (::testing::Test::HasFatalFailure())
        return;

    // ---- saved accounts: Меню → Аккаунты → Добавить аккаунт.
    menu = visibleOne<MenuTab>(window);
    ASSERT_TRUE(menu);
    QAbstractButton *accountsButton = nullptr;
    // The button is picked by its text among all of the menu's buttons. Starting from null at each
    // look keeps a button of an earlier layout from being clicked.
    ASSERT_TRUE(processEventsUntil([&] {
        accountsButton = nullptr;
        for (QAbstractButton *button : menu->findChildren<QAbstractButton *>())
            if (button->isVisible() && button->text() == QStringLiteral("Аккаунты"))
                accountsButton = button;
        return accountsButton != nullptr;
    }));
    ASSERT_TRUE(scrollUpToReach(person, menu->scroller(), accountsButton));
    ASSERT_TRUE(clickWidget(person, accountsButton, "the menu's Аккаунты"));
    AccountsScreen *accounts = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        accounts = visibleOne<AccountsScreen>(window);
        // Anna's row is part of the condition, so a page that has finished loading but lists
        // nobody does not pass.
        return accounts && !accounts->loading() && visibleOne<AccountActionRow>(window, QStringLiteral("saved-account-") + kAnnaId);
    })) << "Аккаунты opened no list with Anna";
    person.shoot(QStringLiteral("privacy_accounts_03_accounts_one"));
    ASSERT_TRUE(clickWidget(person, visibleOne<AccountActionRow>(window, QStringLiteral("accounts-add")), "Добавить аккаунт"));
    LoginScreen *login = nullptr;
    // Any sign-in page would not do: it has to be in its adding mode, where Anna's account is
    // meant to stay saved.
    ASSERT_TRUE(processEventsUntil([&] {
        login = visibleOne<LoginScreen>(window);
        return login && login->addingAccount();
    })) << "Добавить аккаунт opened no sign-in page";
    QLineEdit *email = login->emailField()->edit();
    // The page may still be moving in, so the field has to take a press at its point before it is
    // clicked.
    ASSERT_TRUE(processEventsUntil([&] { return email->isVisible() && person.reaches(email, person.pointOf(email)); }));
    ASSERT_TRUE(person.click(email));
    person.type(QStringLiteral("boris@velmina.test"));
    // The password field is not clicked: Tab has to move the focus there and Return has to send
    // the form, so the keyboard's way through the form is checked as well.
    person.press(Qt::Key_Tab);
    person.type(QStringLiteral("velmina-test"));
    person.press(Qt::Key_Return);
    // The current user alone would not show that Anna was kept: had Boris replaced her, the list
    // of saved accounts would hold 1 entry instead of 2.
    ASSERT_TRUE(processEventsUntil([&] {
        return state.currentUserId() == kBorisId && state.session().savedAccounts().size() == 2;
    }, 20000)) << "Boris was not added beside Anna";
    // Boris's account takes the window: its chat list, from the root.
    ASSERT_TRUE(processEventsUntil([&] {
        // The release notes come at no fixed moment, so they are closed from within the wait, and
        // a look that finds them counts as not ready.
        if (releaseNotesInTheWay(person, window))
            return false;
        ChatsTab *tab = visibleOne<ChatsTab>(window);
        return tab && visibleOne<MainShell>(window) && !visibleOne<LoginScreen>(window) &&
               !tab->rowsView()->rowRect(kAnnaBorisChat).isEmpty();
    }, 20000)) << "Boris's chat list did not show";
    person.shoot(QStringLiteral("privacy_accounts_04_boris_chats"));
    // The menu found earlier belongs to Anna's shell, which the switch has replaced, so the menu
    // and its button are both looked up again.
    menu = menuAfterSwitch(person, window);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(processEventsUntil([&] {
        accountsButton = nullptr;
        for (QAbstractButton *button : menu->findChildren<QAbstractButton *>())
            if (button->isVisible() && button->text() == QStringLiteral("Аккаунты"))
                accountsButton = button;
        return accountsButton != nullptr;
    }));
    ASSERT_TRUE(scrollUpToReach(person, menu->scroller(), accountsButton));
    ASSERT_TRUE(clickWidget(person, accountsButton, "the menu's Аккаунты"));
    AccountActionRow *annaTile = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        annaTile = visibleOne<AccountActionRow>(window, QStringLiteral("saved-account-") + kAnnaId);
        AccountActionRow *boris = visibleOne<AccountActionRow>(window, QStringLiteral("saved-account-") + kBorisId);
        // Both rows are checked, the tick on Boris and the arrow on Anna, so a list that ticks the
        // two of them or still ticks Anna fails.
        return annaTile && boris && boris->end() == AccountActionRow::End::Tick &&
               annaTile->end() == AccountActionRow::End::Arrow;
    })) << "the list does not mark Boris as the current account";
    person.shoot(QStringLiteral("privacy_accounts_05_accounts_two"));

    // ---- back to Anna by her tile; the window returns to the root.
    annaTile = visibleOne<AccountActionRow>(window, QStringLiteral("saved-account-") + kAnnaId);
    ASSERT_TRUE(annaTile && clickWidget(person, annaTile, "Anna's tile"));
    // The user's id may change before the switch is done, so the end of the switching and the
    // closing of the accounts page are awaited too. Only then is the new shell looked up.
    ASSERT_TRUE(processEventsUntil([&] {
        return state.currentUserId() == kAnnaId && !state.session().switchingAccount() && !visibleOne<AccountsScreen>(window);
    }, 20000)) << "the switch back to Anna did not end on the root";
    shell = visibleOne<MainShell>(window);
    ASSERT_TRUE(shell);
    QAbstractButton *chatsEntry = tabEntry(*shell, QStringLiteral("Чаты"));
    ASSERT_TRUE(chatsEntry && clickWidget(person, chatsEntry, "the chats entry"));
    // Boris's list holds this chat as well, so the row shows only that a list is there; that it is
    // Anna's rests on the user's id checked above.
    ASSERT_TRUE(processEventsUntil([&] {
        ChatsTab *tab = visibleOne<ChatsTab>(window);
        return tab && !tab->rowsView()->rowRect(kAnnaBorisChat).isEmpty();
    }, 20000)) << "Anna's chat list did not come back";
}

// Works from whichever account is current and however many are saved. It leaves nobody signed in,
// so a road that needs an account cannot follow without a new sign-in.
void signOutOfEveryAccountRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace privacy_accounts_road;
    MenuTab *menu = menuAfterSwitch(person, window);
    ASSERT_TRUE(menu);
    QAbstractButton *accountsButton = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        accountsButton = nullptr;
        for (QAbstractButton *button : menu->findChildren<QAbstractButton *>())
            if (button->isVisible() && button->text() == QStringLiteral("Аккаунты"))
                accountsButton = button;
        return accountsButton != nullptr;
    }));
    ASSERT_TRUE(scrollUpToReach(person, menu->scroller(), accountsButton));
    ASSERT_TRUE(clickWidget(person, accountsButton, "the menu's Аккаунты"));
    // The page builds its rows again once the saved accounts are read: the
    // row is the same for a few looks before a person aims at it.
    AccountActionRow *manage = nullptr;
    // Counts the looks in a row that found the same row as the look before. The first sight
    // compares with null and gives 0, so the sixth look at one unchanged row is the first to reach
    // 5. A row built again has another address and sets the count back to 0.
    int steady = 0;
    ASSERT_TRUE(processEventsUntil([&] {
        AccountActionRow *now = visibleOne<AccountActionRow>(window, QStringLiteral("accounts-manage"));
        // The current user's own row shows that the saved accounts have been read; while it is
        // missing, the count stays at 0.
        const bool loaded = visibleOne<AccountActionRow>(window, QStringLiteral("saved-account-") + state.currentUserId());
        steady = now && loaded && now == manage ? steady + 1 : 0;
        manage = now;
        return steady >= 5;
    }, 20000)) << "the accounts page did not settle";
    ASSERT_TRUE(clickWidget(person, manage, "\"Управление аккаунтами\""));
    QAbstractButton *all = nullptr;
    // The button has to be enabled as well as visible, since a click on a disabled button does
    // nothing and the question below would not come.
    ASSERT_TRUE(processEventsUntil([&] {
        all = visibleOne<QAbstractButton>(window, QStringLiteral("accounts-forget-all"));
        return all && all->isEnabled();
    }, 20000)) << "the accounts page offers no way out of every account";
    ASSERT_TRUE(clickWidget(person, all, "\"Выйти из всех аккаунтов\""));
    QAbstractButton *proceed = nullptr;
    // The actions of a dialog are told apart by their text; looking only at visible ones passes
    // over those of a dialog that is already closed.
    ASSERT_TRUE(processEventsUntil([&] {
        proceed = nullptr;
        for (VelminaDialogAction *action : window.findChildren<VelminaDialogAction *>())
            if (action->isVisible() && action->text() == QStringLiteral("Выйти"))
                proceed = action;
        return proceed != nullptr;
    })) << "no question before leaving every account";
    ASSERT_TRUE(clickWidget(person, proceed, "\"Выйти\""));
    // Signing out of the current account alone would not be enough: with Anna and Boris saved, one
    // of them would remain in the list. So the user's id and the list must both be empty, with the
    // sign-in page visible.
    ASSERT_TRUE(processEventsUntil([&] {
        return state.currentUserId().isEmpty() && state.session().savedAccounts().empty() &&
               visibleOne<LoginScreen>(window) != nullptr;
    }, 20000)) << "leaving every account did not end on the sign-in page";
    person.shoot(QStringLiteral("privacy_accounts_06_signed_out_everywhere"));
}

} // namespace velmina::testing
