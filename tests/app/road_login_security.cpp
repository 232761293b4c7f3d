/*
 * Connects an authenticator and issues new recovery codes for the signed-in user, going through
 * the pages and dialogs by pointer and keyboard. One helper brings a page's row into reach, and
 * another answers the password prompt that both changes raise. The hub page's busy flag and its
 * loaded security record tell when a change has finished, so the next step starts from a settled
 * page. The account is left with the authenticator connected.
 */
#include "app/road_login_security.h"
#include "app/road_support.h"

#include "app/person_at_window.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/auth/auth_input.h"
#include "ui/security/account_login_security_screen.h"
#include "ui/security/security_settings_screen.h"
#include "ui/shell/main_shell.h"
#include "ui/shell/menu_tab.h"
#include "ui/widgets/velmina_dialog.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Gives the first visible action with this exact label, or null. Hidden actions are passed over,
// as the window may hold others with the same text. It does not wait, so the dialog has to be on
// screen before the call.
QAbstractButton *loginSecRoadAction(QWidget &window, const QString &label)
{
    for (VelminaDialogAction *action : window.findChildren<VelminaDialogAction *>())
        if (action->isVisible() && action->text() == label)
            return action;
    return nullptr;
}

// The row of the page once it takes a press, brought into reach.
QWidget *loginSecRoadRow(PersonAtWindow &person, QWidget *page, const QString &name)
{
    QWidget *row = nullptr;
    EXPECT_TRUE(processEventsUntil([&] {
        row = page->findChild<QWidget *>(name);
        return row && row->isVisible() && row->isEnabled();
    }, 15000)) << "no row " << name.toStdString();
    // Null means that no child of that name was found. A row that exists but stayed hidden or
    // disabled has already recorded a failure above and is still returned.
    if (!row)
        return nullptr;
    if (auto *scroller = page->findChild<QScrollArea *>()) {
        EXPECT_TRUE(scrollIntoReach(person, scroller, row));
    }
    return row;
}

// The current password typed into the proof's prompt.
void loginSecRoadProve(PersonAtWindow &person, QWidget &window)
{
    AuthTextField *field = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (field = visibleOne<AuthTextField>(window, QStringLiteral("account-secret-field"))); }))
        << "no password was asked";
    // The prompt has the keyboard as it opens: a person types and presses
    // Enter without clicking into it.
    person.type(QStringLiteral("velmina-test"));
    // The keys go to whatever holds the focus, so this proves that they landed in the prompt
    // before Enter submits it.
    ASSERT_EQ(field->text(), QStringLiteral("velmina-test"));
    // The outcome is not awaited here; the caller waits for the dialog that follows an accepted
    // password.
    person.press(Qt::Key_Return);
}

} // namespace

void loginSecurityRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    MainShell *shell = visibleOne<MainShell>(window);
    ASSERT_TRUE(shell);
    MenuTab *menu = openMenu(person, window);
    ASSERT_TRUE(menu);
    SecurityStatusCard *card = menu->securityCard();
    ASSERT_TRUE(processEventsUntil([&] { return card && card->isVisible() && card->button()->isEnabled(); }));
    // Each round first tests whether the pointer would hit the button and otherwise turns the
    // wheel by one small step. Returning false lets the events run, so the next round measures the
    // scrolled position. The wheel is turned over the scroll bar when there is one, else over the
    // viewport.
    ASSERT_TRUE(processEventsUntil([&] {
        if (person.reaches(card->button(), person.pointOf(card->button())))
            return true;
        QScrollBar *bar = menu->scroller()->verticalScrollBar();
        person.scrollAt(bar->isVisible() ? person.pointOf(bar) : person.pointOf(menu->scroller()->viewport()), -2);
        return false;
    })) << "the protection card is out of reach";
    ASSERT_TRUE(clickWidget(person, card->button(), "the protection card's button"));
    SecuritySettingsScreen *security = nullptr;
    bool answered = false;
    ASSERT_TRUE(processEventsUntil([&] {
        // Without the e-mail code the card asks first, once.
        QAbstractButton *proceed = answered ? nullptr : window.findChild<QAbstractButton *>(QStringLiteral("security-prompt-confirm"));
        // The flag takes the click's result: a click that failed is tried again in the next round,
        // and one that worked stops the prompt from being looked up again. An account that gets no
        // prompt passes through the same wait.
        if (proceed && proceed->isVisible())
            answered = person.click(proceed, "\"Включить\"");
        security = visibleOne<SecuritySettingsScreen>(window);
        return security && !security->loading() && pageSettled(security);
    }, 15000)) << "the security page did not open";
    QWidget *protection = loginSecRoadRow(person, security, QStringLiteral("security-login-protection"));
    ASSERT_TRUE(protection && clickWidget(person, protection, "Защита входа"));
    AccountLoginSecurityScreen *hub = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        hub = visibleOne<AccountLoginSecurityScreen>(window);
        return hub && hub->security() && !hub->busy() && pageSettled(hub);
    }, 15000)) << "the login protection did not open and load";
    person.shoot(QStringLiteral("login_security_01_hub"));

    // The authenticator: the password, then the code of the app.
    QWidget *totp = loginSecRoadRow(person, hub, QStringLiteral("login-security-totp"));
    ASSERT_TRUE(totp && clickWidget(person, totp, "Приложение-аутентификатор"));
    loginSecRoadProve(person, window);
    // An ASSERT in the helper returns from the helper alone, so the road has to stop itself here.
    if (::testing::Test::HasFatalFailure())
        return;
    AuthTextField *code = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (code = visibleOne<AuthTextField>(window, QStringLiteral("login-security-totp-code"))); }, 15000))
        << "the authenticator's set-up did not open";
    // The code is asked for by the signed-in user's id, and after the set-up has opened, so that
    // it belongs to this set-up.
    const std::optional<Json> codes = getFromTestServer(QStringLiteral("/__test/codes?userId=") + state.currentUserId());
    ASSERT_TRUE(codes && (*codes)["codes"].contains("totp"));
    ASSERT_TRUE(person.click(code->edit(), "the authenticator's code field"));
    person.type(QString::fromStdString((*codes)["codes"]["totp"].get<std::string>()));
    person.shoot(QStringLiteral("login_security_02_authenticator"));
    QAbstractButton *connect = loginSecRoadAction(window, QStringLiteral("Подключить"));
    ASSERT_TRUE(connect && clickWidget(person, connect, "\"Подключить\""));
    // The proof is the account's own record and not the closing of the dialog; a record without
    // the key counts as not connected.
    ASSERT_TRUE(processEventsUntil([&] {
        return !hub->busy() && hub->security() && hub->security()->value("authenticatorEnabled", false);
    }, 15000)) << "the authenticator was not connected";

    // New recovery codes, shown once.
    QWidget *codesRow = loginSecRoadRow(person, hub, QStringLiteral("login-security-codes-row"));
    ASSERT_TRUE(codesRow && clickWidget(person, codesRow, "Резервные коды"));
    loginSecRoadProve(person, window);
    if (::testing::Test::HasFatalFailure())
        return;
    QCheckBox *saved = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (saved = visibleOne<QCheckBox>(window, QStringLiteral("login-security-codes-saved"))); }, 15000))
        << "no codes were shown";
    QLabel *shown = visibleOne<QLabel>(window, QStringLiteral("login-security-codes"));
    ASSERT_TRUE(shown);
    // One code stands on each line. Empty pieces are counted by the split too, so ten codes
    // followed by a line break would give 11 and fail.
    EXPECT_EQ(shown->text().split(QLatin1Char('\n')).size(), 10);
    QAbstractButton *done = loginSecRoadAction(window, QStringLiteral("Готово"));
    ASSERT_TRUE(done);
    // The button must stay disabled until the box is ticked, so this has to be checked before the
    // click below.
    EXPECT_FALSE(done->isEnabled());
    ASSERT_TRUE(clickWidget(person, saved, "Коды сохранены в надёжном месте"));
    ASSERT_TRUE(processEventsUntil([&] { return done->isEnabled(); }));
    person.shoot(QStringLiteral("login_security_03_codes"));
    ASSERT_TRUE(clickWidget(person, done, "\"Готово\""));
    // Both conditions matter: the dialog has to be gone and the hub idle before its back button is
    // pressed.
    ASSERT_TRUE(processEventsUntil([&] {
        return !hub->busy() && !visibleOne<QCheckBox>(window, QStringLiteral("login-security-codes-saved"));
    }, 15000));

    // Back to the chat list.
    for (const auto &[page, name] : {std::pair<QWidget *, QString>{hub, QStringLiteral("login-security-back")},
                                     std::pair<QWidget *, QString>{security, QStringLiteral("security-back")}}) {
        auto *button = page->findChild<QAbstractButton *>(name);
        ASSERT_TRUE(button && clickWidget(person, button, "the page's back button"));
        // The page may be hidden or destroyed as it closes, and either one ends the wait. The hub
        // comes first in the list because it was opened from the security page.
        const QPointer<QWidget> left(page);
        ASSERT_TRUE(processEventsUntil([&] { return !left || !left->isVisible(); }));
    }
    // Closing both pages leads back to where the road entered them, the menu, so the chat list has
    // to be chosen explicitly.
    QAbstractButton *chats = tabEntry(*shell, QStringLiteral("Чаты"));
    ASSERT_TRUE(chats && clickWidget(person, chats, "the chats entry"));
}

} // namespace velmina::testing
