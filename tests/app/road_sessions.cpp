/*
 * Signs in with a password and a mailed code, then ends another device's session from the
 * settings. Both roads click and type in the window, while the test server supplies what a person
 * would have elsewhere: the code from the mail and a second signed-in device. The second road
 * needs the main shell on screen, which the first one leaves there. It ends by going back to the
 * chat list.
 */
#include "app/road_sessions.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "state/app_state.h"
#include "state/settings/account_settings.h"
#include "support/test_support.h"
#include "ui/auth/auth_input.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/two_factor_screen.h"
#include "ui/layout/navigator.h"
#include "ui/security/sessions_screen.h"
#include "ui/settings/settings_search.h"
#include "ui/shell/main_shell.h"
#include "ui/shell/menu_tab.h"
#include "ui/widgets/velmina_dialog.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {

// Must be the account whose email is typed at sign-in: the code is looked up and the extra session
// added under this id.
const QString kSessionsAnna = QStringLiteral("6650a1f0c0ffee0000000001");

// Pages that stay alive while hidden can hold buttons of the same name, so only a visible one
// counts. An empty text matches any label; null means none was found.
QAbstractButton *visibleButton(QWidget &window, const QString &name, const QString &text = {})
{
    for (QAbstractButton *button : window.findChildren<QAbstractButton *>(name))
        if (button->isVisible() && (text.isEmpty() || button->text() == text))
            return button;
    return nullptr;
}

// Asks the app's state and not the page, so a wait can require both to agree.
bool sessionListed(AppState &state, const QString &id)
{
    for (const Json &session : state.accountSettings().sessions())
        if (readText(session, {"id"}) == id)
            return true;
    return false;
}

} // namespace

void twoFactorSignInRoad(PersonAtWindow &person, QWidget &window)
{
    LoginScreen *login = nullptr;
    // The assignment inside the condition leaves the screen found in `login` once the wait
    // succeeds.
    ASSERT_TRUE(processEventsUntil([&] { return (login = visibleOne<LoginScreen>(window)) != nullptr; }, 20000))
        << "the sign-in screen never showed";
    QLineEdit *email = login->emailField()->edit();
    // A visible field may still be covered, so the click waits until its point can be reached.
    ASSERT_TRUE(processEventsUntil([&] { return email->isVisible() && person.reaches(email, person.pointOf(email)); }));
    ASSERT_TRUE(person.click(email));
    person.type(QStringLiteral("anna@velmina.test"));
    // Tab moves the focus on from the email, so the password is typed without another click.
    person.press(Qt::Key_Tab);
    person.type(QStringLiteral("velmina-test"));
    person.press(Qt::Key_Return);
    TwoFactorScreen *code = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (code = visibleOne<TwoFactorScreen>(window)) != nullptr; }, 20000))
        << "the password did not lead to the code's page";
    // Asked for only after the code's page shows, when the password step is over and a code can be
    // expected.
    const std::optional<Json> codes = getFromTestServer(QStringLiteral("/__test/codes?userId=") + kSessionsAnna);
    ASSERT_TRUE(codes.has_value());
    const QString mailed = readText((*codes)["codes"], {"login2fa"});
    ASSERT_EQ(mailed.size(), 6) << "no code was mailed";
    QLineEdit *field = code->codeField()->edit();
    ASSERT_TRUE(processEventsUntil([&] { return person.reaches(field, person.pointOf(field)); }));
    ASSERT_TRUE(person.click(field));
    person.type(mailed);
    person.shoot(QStringLiteral("sessions_01_two_factor_code"));
    person.press(Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return visibleOne<MainShell>(window) != nullptr; }, 20000))
        << "the code did not sign in";
}

void endAnotherSessionRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    // Another device of the account, as the list will show it.
    const std::optional<Json> added = postToTestServer(
        QStringLiteral("/__test/sessions"),
        Json{{"userId", toStd(kSessionsAnna)},
             {"userAgent", "Mozilla/5.0 (Linux; Android 14; Pixel 8 Build/UQ1A.240205.004) Mobile"},
             {"countryCode", "RU"},
             {"city", "Казань"},
             {"ip", "10.1.2.3"}});
    ASSERT_TRUE(added.has_value());
    // This id also names the session's card, as "session-" followed by the id.
    const QString other = readText(*added, {"sessionId"});
    ASSERT_FALSE(other.isEmpty());

    MainShell *shell = visibleOne<MainShell>(window);
    ASSERT_TRUE(shell);
    ASSERT_TRUE(openMenuRow(person, window, QStringLiteral("Поиск по настройкам")));
    QAbstractButton *devices = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        return (devices = visibleButton(window, QStringLiteral("settings-search-row"), QStringLiteral("Устройства и сессии"))) !=
               nullptr;
    })) << "the search lists no Устройства и сессии";
    ASSERT_TRUE(clickWidget(person, devices, "the Устройства и сессии entry"));
    SessionsScreen *page = nullptr;
    // Waits for the loading to end, the state to hold the session and its card to exist; the card
    // is then used below without a null test.
    ASSERT_TRUE(processEventsUntil([&] {
        page = visibleOne<SessionsScreen>(window);
        return page && !page->loading() && sessionListed(state, other) &&
               page->findChild<QWidget *>(QStringLiteral("session-") + other) != nullptr;
    })) << "Устройства did not list the other device";
    const QPointer<SessionsScreen> shown(page);
    QWidget *card = page->findChild<QWidget *>(QStringLiteral("session-") + other);
    // Searched inside the card, since other sessions' cards may hold a button of the same name and
    // the wrong device would be signed out.
    auto *end = card->findChild<QAbstractButton *>(QStringLiteral("session-revoke"));
    ASSERT_TRUE(end);
    auto *scroller = page->findChild<QScrollArea *>();
    ASSERT_TRUE(scroller && scrollIntoReach(person, scroller, end)) << "the other device's Завершить is out of reach";
    person.shoot(QStringLiteral("sessions_02_devices"));
    ASSERT_TRUE(clickWidget(person, end, "the other device's Завершить"));
    QAbstractButton *confirm = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        // Looks only at dialog actions, so a button on the page with the same label is not taken
        // for the confirmation.
        for (VelminaDialogAction *action : window.findChildren<VelminaDialogAction *>())
            if (action->isVisible() && action->text() == QStringLiteral("Завершить"))
                confirm = action;
        return confirm != nullptr;
    })) << "no confirmation came";
    person.shoot(QStringLiteral("sessions_03_confirm"));
    ASSERT_TRUE(clickWidget(person, confirm, "the confirmation's Завершить"));
    // The page has to survive, and the session has to be gone from both the state and the page. A
    // card removed while the state still lists it does not pass.
    ASSERT_TRUE(processEventsUntil([&] {
        return shown && !sessionListed(state, other) &&
               shown->findChild<QWidget *>(QStringLiteral("session-") + other) == nullptr;
    })) << "the other device stayed signed in";
    person.shoot(QStringLiteral("sessions_04_ended"));

    // Back to the chat list, as the next road expects.
    Navigator *navigator = Navigator::of(shown);
    ASSERT_TRUE(navigator);
    QAbstractButton *back = shown->findChild<QAbstractButton *>(QStringLiteral("sessions-back"));
    ASSERT_TRUE(back && clickWidget(person, back, "the devices page's back button"));
    ASSERT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "the devices page stayed";
    // The search page the road came through may show again once the devices page is gone; it is
    // closed only if its back button is visible.
    if (QAbstractButton *searchBack = visibleButton(window, QStringLiteral("settings-search-back"))) {
        ASSERT_TRUE(clickWidget(person, searchBack, "the search's back button"));
        ASSERT_TRUE(processEventsUntil([&] { return !visibleOne<SettingsActionSearchScreen>(window); }));
    }
    QAbstractButton *chatsEntry = tabEntry(*shell, QStringLiteral("Чаты"));
    ASSERT_TRUE(chatsEntry && clickWidget(person, chatsEntry, "the chats entry"));
}

} // namespace velmina::testing
