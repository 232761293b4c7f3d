/*
 * Walks the signed-in account through an e-mail change, from the menu by way of the account hub
 * and the security page to the dialog, and compares the code on screen with the one the test
 * server holds. The two helpers find a dialog's action and fill in a field; emailChangeRoad does
 * the rest in order and then goes back page by page to the chat list. Pages load and rebuild on
 * their own time, so the steps wait for a settled state before they click.
 */
#include "app/road_email_change.h"
#include "app/road_support.h"

#include "app/person_at_window.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/auth/auth_input.h"
#include "ui/layout/overlay_host.h"
#include "ui/security/account_email_dialog.h"
#include "ui/security/account_settings_screen.h"
#include "ui/security/security_settings_screen.h"
#include "ui/shell/main_shell.h"
#include "ui/shell/menu_tab.h"
#include "ui/widgets/account_settings_row.h"
#include "ui/widgets/velmina_dialog.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Matches by the text shown and skips hidden actions, so a closed dialog that still exists cannot
// supply the button. Gives null if there is none.
QAbstractButton *emailRoadAction(QWidget &window, const QString &label)
{
    for (VelminaDialogAction *action : window.findChildren<VelminaDialogAction *>())
        if (action->isVisible() && action->text() == label)
            return action;
    return nullptr;
}

// Types into the dialog's field as a person does: a click, then the keys.
void emailRoadType(PersonAtWindow &person, AccountEmailDialog *dialog, const char *field, const QString &text)
{
    // A failed ASSERT leaves only this helper, not the road that called it, which is why callers
    // look at HasFatalFailure after each call.
    auto *input = dialog->findChild<AuthTextField *>(QString::fromLatin1(field));
    ASSERT_TRUE(input && input->isVisible()) << field;
    ASSERT_TRUE(person.click(input->edit(), field));
    person.type(text);
    // Reading the field back shows that the keys arrived there complete, before the form is sent.
    ASSERT_EQ(input->text(), text) << field;
}

} // namespace

void emailChangeRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    MainShell *shell = visibleOne<MainShell>(window);
    ASSERT_TRUE(shell);
    // Меню → Аккаунт → Безопасность.
    ASSERT_TRUE(openMenuRow(person, window, QStringLiteral("Аккаунт")));
    AccountSettingsScreen *hub = nullptr;
    AccountSettingsRow *securityRow = nullptr;
    // The row is asked for only once the hub has settled. Until then securityRow is set back to
    // null on each poll, so no pointer from an earlier layout is kept.
    ASSERT_TRUE(processEventsUntil([&] {
        hub = visibleOne<AccountSettingsScreen>(window);
        securityRow = hub && pageSettled(hub) ? hub->row(QStringLiteral("Безопасность")) : nullptr;
        return securityRow && securityRow->isVisible();
    })) << "Аккаунт showed no Безопасность row";
    ASSERT_TRUE(scrollIntoReach(person, hub->findChild<QScrollArea *>(), securityRow));
    ASSERT_TRUE(clickWidget(person, securityRow, "the Безопасность row"));
    SecuritySettingsScreen *security = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        security = visibleOne<SecuritySettingsScreen>(window);
        return security && !security->loading() && pageSettled(security);
    }, 15000)) << "the security page did not open";

    // The page builds its rows again once its loads settle: the press goes
    // to the row standing when it lands.
    const auto changeButton = [&]() -> QWidget * {
        // Starts from the page's current body on each call. A button marked with the "gone"
        // property is passed over even while it is still visible and enabled.
        QWidget *body = security->body();
        QWidget *button = body ? body->findChild<QWidget *>(QStringLiteral("security-change-email")) : nullptr;
        return button && button->isVisible() && button->isEnabled() && !button->property("gone").toBool() ? button : nullptr;
    };
    QWidget *change = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (change = changeButton()) != nullptr; }, 15000)) << "no \"Сменить\"";
    // Scrolling is done only if the page has a scroll area; without one the button is taken as it
    // stands.
    if (auto *scroller = security->findChild<QScrollArea *>()) {
        ASSERT_TRUE(scrollIntoReach(person, scroller, change));
    }
    // Finding and clicking share one poll: if the button has been replaced or the click does not
    // land, the next round takes the button that stands then.
    ASSERT_TRUE(processEventsUntil([&] {
        QWidget *now = changeButton();
        if (!now)
            return false;
        return person.click(now, "\"Сменить\"");
    }, 15000));
    AccountEmailDialog *dialog = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (dialog = visibleOne<AccountEmailDialog>(window)) != nullptr; }))
        << "\"Сменить\" opened no dialog";
    // The account already has an address, so the dialog must come up as a change and not as the
    // entry of a first address.
    ASSERT_FALSE(dialog->firstEmail()) << "the signed-in account has an address";
    emailRoadType(person, dialog, "email-change-address", QStringLiteral("anna.road@velmina.test"));
    if (::testing::Test::HasFatalFailure())
        return;
    emailRoadType(person, dialog, "email-change-password", QStringLiteral("velmina-test"));
    if (::testing::Test::HasFatalFailure())
        return;
    person.shoot(QStringLiteral("email_change_01_form"));
    auto *next = dialog->findChild<QWidget *>(QStringLiteral("email-change-next"));
    ASSERT_TRUE(next && clickWidget(person, next, "\"Далее\""));
    QLabel *code = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        // The label counts only at step 1, the one after the form. If the wait runs out, the
        // dialog's own error text goes into the failure message.
        code = dialog->step() == 1 ? visibleOne<QLabel>(window, QStringLiteral("email-change-code")) : nullptr;
        return code != nullptr;
    }, 15000)) << "no code was shown: " << (dialog->error() ? dialog->error()->toStdString() : std::string());
    person.shoot(QStringLiteral("email_change_02_code"));
    // The code as shown, read without its grouping space, is the one the
    // web page behind the mailed link will ask for.
    const std::optional<Json> codes = getFromTestServer(QStringLiteral("/__test/codes?userId=") + state.currentUserId());
    // The codes are asked for by the current user's id, and the key is checked before its value is
    // read as a string.
    ASSERT_TRUE(codes && (*codes)["codes"].contains("emailChange"));
    const QString issued = QString::fromStdString((*codes)["codes"]["emailChange"].get<std::string>());
    // Compared twice: first the bare characters, so a label "123 456" would count as "123456",
    // then the exact grouping. The label keeps its text, as text() returns a copy.
    EXPECT_EQ(code->text().remove(u' '), issued);
    EXPECT_EQ(code->text(), groupedEmailCode(issued));
    QAbstractButton *done = emailRoadAction(window, QStringLiteral("Готово"));
    ASSERT_TRUE(done && clickWidget(person, done, "\"Готово\""));
    // The host is taken from the security page, since the message is expected there after the
    // dialog has closed.
    auto *overlays = OverlayHost::of(security);
    ASSERT_TRUE(overlays);
    // Both must hold at the same moment: the dialog is gone and the snack with exactly this text
    // is showing.
    ASSERT_TRUE(processEventsUntil([&] {
        return !visibleOne<AccountEmailDialog>(window) && overlays->currentSnack()
               && overlays->currentSnack()->text() == QStringLiteral("Запрос отправлен. Проверьте новую почту.");
    })) << "the page did not say the request went";

    // Back to the chat list, page by page.
    for (const auto &[page, name] : {std::pair<QWidget *, QString>{security, QStringLiteral("security-back")},
                                     std::pair<QWidget *, QString>{hub, QStringLiteral("account-hub-back")}}) {
        // The security page was opened from the hub, so it is left first. Its back button is
        // clicked only after the page has settled.
        ASSERT_TRUE(processEventsUntil([&] { return pageSettled(page); }));
        auto *back = page->findChild<QAbstractButton *>(name);
        ASSERT_TRUE(back && clickWidget(person, back, "the page's back button"));
        const QPointer<QWidget> left(page);
        ASSERT_TRUE(processEventsUntil([&] { return !left || !left->isVisible(); }));
    }
    QAbstractButton *chats = tabEntry(*shell, QStringLiteral("Чаты"));
    ASSERT_TRUE(chats && clickWidget(person, chats, "the chats entry"));
}

} // namespace velmina::testing
