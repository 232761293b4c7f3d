/*
 * Drives the app lock by simulated presses in two halves: the first stores a PIN, the second
 * expects an app that came up locked, opens it with the same PIN and signs out. The second half
 * depends on what the first stored, so they run in that order with a restart between them. Steps
 * wait for the state they need before pressing. A failed ASSERT ends only the function it stands
 * in, so a road checks for a fatal failure after typing the PIN through the shared helper.
 */
#include "app/road_app_lock.h"
#include "app/road_support.h"

#include "app/person_at_window.h"
#include "services/security_service.h"
#include "startup/velmina_app.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/auth/auth_input.h"
#include "ui/auth/login_screen.h"
#include "ui/layout/navigator.h"
#include "ui/gate/app_lock_gate.h"
#include "ui/gate/lock_screen.h"
#include "ui/security/pin_setup_dialog.h"
#include "ui/security/security_settings_screen.h"
#include "ui/glass/glass_bottom_nav.h"
#include "ui/shell/main_shell.h"
#include "ui/shell/menu_tab.h"
#include "ui/widgets/keypad_button.h"
#include "ui/widgets/velmina_dialog.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// The shown dialog's action with the label.
QAbstractButton *lockRoadDialogAction(QWidget &window, const QString &label)
{
    // Actions of the app's own dialogs win over plain buttons with the same label.
    for (VelminaDialogAction *action : window.findChildren<VelminaDialogAction *>())
        if (action->isVisible() && action->text() == label)
            return action;
    // findChildren also reaches into child top-level windows, so the window() test keeps a button
    // of a separate window from matching.
    for (QAbstractButton *button : window.findChildren<QAbstractButton *>())
        if (button->isVisible() && button->text() == label && button->window() == &window)
            return button;
    return nullptr;
}

// Asks key for the button anew before each digit, because a keypad may be gone after the previous
// press. Callers test HasFatalFailure afterwards: the ASSERT here returns from this helper only.
void typeOnKeypad(PersonAtWindow &person, const std::function<QWidget *(int digit)> &key)
{
    // Subtracting '0' turns the character into its value, so "1379" asks for the keys 1, 3, 7 and
    // 9 in turn.
    for (const char digit : std::string(kAppLockRoadPin)) {
        QWidget *button = key(digit - '0');
        ASSERT_TRUE(clickWidget(person, button, "a keypad digit"));
    }
}

} // namespace

void setAppLockPinRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    MenuTab *menu = openMenu(person, window);
    ASSERT_TRUE(menu);
    person.shoot(QStringLiteral("lock_01_menu"));
    // The protection card leads on: the seeded account has its e-mail
    // confirmed and no two-factor protection, so the card asks first.
    SecurityStatusCard *card = menu->securityCard();
    ASSERT_TRUE(processEventsUntil([&] { return card && card->isVisible() && card->button()->isEnabled(); }));
    ASSERT_TRUE(clickWidget(person, card->button(), "the protection card's button"));
    QAbstractButton *enable = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (enable = lockRoadDialogAction(window, QStringLiteral("Включить"))) != nullptr; }))
        << "the card asked nothing";
    ASSERT_TRUE(clickWidget(person, enable, "\"Включить\""));
    SecuritySettingsScreen *page = nullptr;
    // The page is looked up again on each poll, since it comes only after the dialog's answer, and
    // it must have finished loading before its rows are searched.
    ASSERT_TRUE(processEventsUntil([&] {
        page = visibleOne<SecuritySettingsScreen>(window);
        return page && !page->loading();
    }, 15000)) << "the security page did not open and load";
    person.shoot(QStringLiteral("lock_02_security_page"));
    QWidget *pinRow = nullptr;
    // The row is found by its object name and must be enabled as well as visible before it is
    // pressed.
    ASSERT_TRUE(processEventsUntil([&] {
        pinRow = page->body() ? page->body()->findChild<QWidget *>(QStringLiteral("security-pin")) : nullptr;
        return pinRow && pinRow->isVisible() && pinRow->isEnabled();
    }));
    ASSERT_TRUE(clickWidget(person, pinRow, "the PIN row"));
    PinSetupDialog *dialog = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (dialog = visibleOne<PinSetupDialog>(window)) != nullptr; }))
        << "the PIN row opened no dialog";
    person.shoot(QStringLiteral("lock_03_pin_dialog"));
    typeOnKeypad(person, [&](int d) { return dialog->digitKey(d); });
    if (::testing::Test::HasFatalFailure())
        return;
    // The second entry may start only once the dialog asks for confirmation; sooner, its digits
    // could run into the first entry. Both entries type the same PIN, so they match.
    ASSERT_TRUE(processEventsUntil([&] { return dialog->confirming(); }));
    typeOnKeypad(person, [&](int d) { return dialog->digitKey(d); });
    if (::testing::Test::HasFatalFailure())
        return;
    auto *app = visibleOne<VelminaApp>(window);
    ASSERT_TRUE(app && app->security());
    // Two places must agree: the service knows that a PIN is set, and the open page has it too.
    EXPECT_TRUE(processEventsUntil([&] { return app->security()->pinKnownSet() && page->hasPin(); }))
        << "the PIN was not stored";
    // Setting a PIN does not lock the running app.
    EXPECT_EQ(app->lockGate()->cover(), AppLockGate::Cover::none);
    person.shoot(QStringLiteral("lock_04_pin_set"));
    (void)state;
}

void unlockAndSignOutRoad(PersonAtWindow &person, QWidget &window)
{
    VelminaApp *app = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        app = visibleOne<VelminaApp>(window);
        // Locked, and the cover shown over the laid-out window.
        return app && app->lockGate() && app->lockGate()->cover() == AppLockGate::Cover::lock &&
               app->lockGate()->isVisible() && app->lockGate()->lockScreen() &&
               app->lockGate()->lockScreen()->isVisible() && app->lockGate()->size() == app->size();
    }, 20000)) << "the restart did not come up locked";
    AppLockGate *gate = app->lockGate();
    ASSERT_TRUE(gate->lockScreen());
    // Nothing of the app below takes a press. The lock covers the window
    // from the first frame; the restored shell comes up beneath it once the
    // session is ready.
    MainShell *below = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (below = visibleOne<MainShell>(window)) != nullptr; }))
        << "the restored shell never came up under the lock";
    // Hit-tests the window at a point of the shell: the widget found there must belong to the
    // gate. Finding no widget fails as well, and the message then prints "nothing".
    QWidget *reached = person.widgetAt(person.pointOf(below));
    EXPECT_TRUE(gate->isAncestorOf(reached)) << "a press on the shell reaches "
                                             << (reached ? reached->metaObject()->className() : "nothing");
    person.shoot(QStringLiteral("lock_05_locked_after_restart"));
    // The lock screen is asked from the gate for every digit and not kept, and null is passed on
    // when the gate no longer has one.
    typeOnKeypad(person, [&](int d) -> QWidget * { return gate->lockScreen() ? gate->lockScreen()->digitKey(d) : nullptr; });
    if (::testing::Test::HasFatalFailure())
        return;
    // No confirming key is pressed: the last digit alone has to open the app.
    ASSERT_TRUE(processEventsUntil([&] { return app->lockGate()->cover() == AppLockGate::Cover::none; }))
        << "the PIN did not unlock the app";
    MenuTab *menu = openMenu(person, window);
    ASSERT_TRUE(menu);
    QAbstractButton *signOut = menu->signOutButton();
    // Down the list to its sign-out.
    QScrollArea *scroller = menu->scroller();
    ASSERT_TRUE(scrollIntoReach(person, scroller, signOut))
        << "the menu never scrolled to its sign-out: at " << scroller->verticalScrollBar()->value() << " of "
        << scroller->verticalScrollBar()->maximum() << ", the wheel reached "
        << person.widgetAt(person.pointOf(scroller->viewport()))->metaObject()->className();
    person.shoot(QStringLiteral("lock_06_menu_bottom"));
    ASSERT_TRUE(clickWidget(person, signOut, "\"Выйти\""));
    QAbstractButton *confirm = nullptr;
    // Only dialog actions are searched here. lockRoadDialogAction would fall back to plain buttons
    // of the window, and the menu's own sign-out button is among its widgets.
    ASSERT_TRUE(processEventsUntil([&] {
        for (VelminaDialogAction *action : window.findChildren<VelminaDialogAction *>())
            if (action->isVisible() && action->text() == QStringLiteral("Выйти"))
                confirm = action;
        return confirm != nullptr;
    })) << "sign-out asked nothing";
    ASSERT_TRUE(clickWidget(person, confirm, "the confirming \"Выйти\""));
    EXPECT_TRUE(processEventsUntil([&] { return visibleOne<LoginScreen>(window) != nullptr; }, 20000))
        << "sign-out did not reach the sign-in screen";
    person.shoot(QStringLiteral("lock_07_signed_out"));
}

} // namespace velmina::testing
