/*
 * Acts out one long walk through the real window: PersonAtWindow clicks and types, a second
 * signed-in device plays Boris, and the test server's socket log shows who sent what. The steps
 * depend on their order: the call must connect and be minimised before the menu can be used, and
 * the new account must own the window before the log is read. Between steps the road waits on
 * state or on a widget found afresh, because pages and rows are replaced along the way. It ends
 * with the first account on the chats tab.
 */
#include "app/road_call_account_switch.h"

#include "app/person_at_window.h"
#include "app/road_boris_device.h"
#include "app/road_support.h"
#include "services/call_services.h"
#include "startup/velmina_app.h"
#include "state/app_state.h"
#include "state/calls/calls_state.h"
#include "state/session/session_state.h"
#include "support/test_support.h"
#include "ui/auth/auth_form.h"
#include "ui/auth/login_screen.h"
#include "ui/calls/active_call_view.h"
#include "ui/calls/call_controls.h"
#include "ui/calls/call_overlay.h"
#include "ui/calls/minimized_call_bubble.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_header.h"
#include "ui/settings/account_rows.h"
#include "ui/settings/accounts_screen.h"
#include "ui/shell/main_shell.h"
#include "ui/shell/menu_tab.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {

// The two user ids are compared with the window's current user and with the log's userId, and also
// complete the "saved-account-" name by which an account's tile is found.
const QString kSwitchAnna = QStringLiteral("6650a1f0c0ffee0000000001");
const QString kSwitchDmitry = QStringLiteral("6650a1f0c0ffee0000000003");
const QString kSwitchBorisChat = QStringLiteral("6650a1f0c0ffee00000000c1");

// Null without a VelminaApp below the window. The road uses the result directly, so the app has to
// stay in the window's tree throughout.
CallOverlay *switchOverlayOf(QWidget &window)
{
    auto *app = window.findChild<VelminaApp *>();
    return app ? app->callOverlay() : nullptr;
}

// The call events the server took from this user's sockets.
QStringList callEventsFrom(const QString &userId)
{
    // An empty list means either no matching event or no log that could be read. The road's check
    // that Anna's list holds call_hangup does need a readable log, so it belongs beside the check
    // that Dmitry's list is empty.
    QStringList out;
    const std::optional<Json> log = getFromTestServer(QStringLiteral("/__test/socket/events"));
    const Json *events = log ? field(*log, "events") : nullptr;
    if (!events || !events->is_array())
        return out;
    for (const Json &event : *events) {
        const QString name = readText(event, {"event"});
        // The prefix takes in names such as call_hangup; ice_candidate lacks it and is named on
        // its own.
        if (readText(event, {"userId"}) == userId &&
            (name.startsWith(QLatin1String("call_")) || name == QLatin1String("ice_candidate")))
            out << name;
    }
    return out;
}

// The release notes a first sign-in shows, closed when they come; true
// while they are in the way.
bool notesInTheWay(PersonAtWindow &person, QWidget &window)
{
    // Kept between calls because this function is polled: a page already clicked is not clicked
    // again while it goes away. QPointer turns null when the page is deleted, so it never points
    // at a dead widget.
    static QPointer<QWidget> closing;
    QWidget *notes = visibleOne<QWidget>(window, QStringLiteral("WhatsNewScreen"));
    if (!notes)
        return false;
    auto *close = notes->findChild<QAbstractButton *>(QStringLiteral("close"));
    // With the button hidden or covered nothing is clicked or remembered, and the next look tries
    // again.
    if (notes != closing && close && close->isVisible() && person.reaches(close, person.pointOf(close))) {
        closing = notes;
        person.click(close, "the release notes' close button");
    }
    // Still true right after the click: the notes count as gone only when a later look no longer
    // finds them.
    return true;
}

// Меню, then its "Аккаунты" button brought into reach and clicked.
bool openAccounts(PersonAtWindow &person, QWidget &window)
{
    MenuTab *menu = openMenu(person, window);
    QAbstractButton *accounts = nullptr;
    if (!menu || !processEventsUntil([&] {
            // Cleared at every look, so a button found earlier and since deleted cannot be
            // returned.
            accounts = nullptr;
            for (QAbstractButton *button : menu->findChildren<QAbstractButton *>())
                if (button->isVisible() && button->text() == QStringLiteral("Аккаунты"))
                    accounts = button;
            return accounts != nullptr;
        })) {
        ADD_FAILURE() << "the menu offers no Аккаунты";
        return false;
    }
    return scrollIntoReach(person, menu->scroller(), accounts) && clickWidget(person, accounts, "the menu's Аккаунты");
}

} // namespace

void callAccountSwitchRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    // The skip returns before Boris signs in or the window is touched.
    if (!systemCallMediaAvailable())
        GTEST_SKIP() << "no WebRTC library on this platform";
    RoadBorisDevice boris;
    ASSERT_TRUE(boris.signIn());

    // Anna calls Boris by his chat's header; he answers.
    ChatDetailScreen *chat = openChatFromList(person, window, kSwitchBorisChat);
    ASSERT_TRUE(chat);
    QToolButton *call = chat->header()->callButton();
    ASSERT_TRUE(processEventsUntil([&] { return call->isVisible(); })) << "Boris's chat offers no call";
    ASSERT_TRUE(clickWidget(person, call, "the header's call button"));
    ASSERT_TRUE(processEventsUntil([&] { return boris.state().calls().callPhase() == CallPhase::incomingRinging; }, 15000))
        << "the call did not ring on Boris's device";
    ASSERT_EQ(runTask(boris.state().calls().acceptIncomingCall()), std::nullopt);
    // Each device keeps its own call phase, so one side being connected does not prove the other
    // is.
    ASSERT_TRUE(processEventsUntil([&] {
        return state.calls().callPhase() == CallPhase::connected && boris.state().calls().callPhase() == CallPhase::connected;
    }, 20000)) << "the call did not connect";

    // The call on its card, the chat closed: the menu is in reach.
    ActiveCallView *active = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        // The cast gives null while the overlay holds another kind of view, and the wait goes on.
        active = qobject_cast<ActiveCallView *>(switchOverlayOf(window)->view());
        return active && active->minimiseButton()->isVisible();
    }));
    ASSERT_TRUE(clickWidget(person, active->minimiseButton(), "the minimise button"));
    ASSERT_TRUE(processEventsUntil([&] { return switchOverlayOf(window)->kind() == CallViewKind::minimized; }));
    if (chat->backButton()->isVisible()) {
        // Closing may hide the page or delete it. The QPointer covers both, since null counts as
        // closed.
        const QPointer<ChatDetailScreen> open(chat);
        ASSERT_TRUE(clickWidget(person, chat->backButton(), "the chat's back button"));
        ASSERT_TRUE(processEventsUntil([&] { return !open || !open->isVisible(); }));
    }

    // Меню → Аккаунты → Добавить аккаунт, and Dmitry signs in.
    ASSERT_TRUE(openAccounts(person, window));
    // The page builds its rows again once the saved accounts are read: the
    // row is the same for a few looks before a person aims at it.
    AccountActionRow *add = nullptr;
    int steady = 0;
    ASSERT_TRUE(processEventsUntil([&] {
        AccountsScreen *accounts = visibleOne<AccountsScreen>(window);
        AccountActionRow *now = visibleOne<AccountActionRow>(window, QStringLiteral("accounts-add"));
        const bool ready = accounts && !accounts->loading() && pageSettled(accounts) &&
                           visibleOne<AccountActionRow>(window, QStringLiteral("saved-account-") + kSwitchAnna);
        // Counts looks in a row that find the same row on a ready page. With looks A, A, B, B, B,
        // B, B, B it runs 0, 1, 0, 1, 2, 3, 4, 5 and the click comes on the eighth; a row swapped
        // in between starts the count again.
        steady = ready && now && now == add ? steady + 1 : 0;
        add = now;
        return steady >= 5;
    }, 20000)) << "the accounts page offers no way to add one";
    ASSERT_TRUE(clickWidget(person, add, "Добавить аккаунт"));
    LoginScreen *login = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        login = visibleOne<LoginScreen>(window);
        return login && login->addingAccount() && pageSettled(login);
    })) << "no sign-in page for the added account";
    QLineEdit *email = login->emailField()->edit();
    // Visible is not enough: the field must also be what a click at its point would hit.
    ASSERT_TRUE(processEventsUntil([&] { return email->isVisible() && person.reaches(email, person.pointOf(email)); }));
    ASSERT_TRUE(person.click(email));
    person.type(QStringLiteral("dmitry@velmina.test"));
    // Keys go to whatever holds the focus, so this relies on Tab leading from the email to the
    // password field and on Return submitting the form.
    person.press(Qt::Key_Tab);
    person.type(QStringLiteral("velmina-test"));
    person.press(Qt::Key_Return);

    // The switch ends the call as Anna's hang-up; Dmitry sends nothing of it.
    ASSERT_TRUE(processEventsUntil([&] { return state.currentUserId() == kSwitchDmitry; }, 20000))
        << "Dmitry's account did not take the window";
    // Boris turning idle shows that the end of the call reached the other side, not just this
    // window.
    EXPECT_TRUE(processEventsUntil([&] {
        return boris.state().calls().callPhase() == CallPhase::idle && state.calls().callPhase() == CallPhase::idle;
    }, 10000)) << "the call outlived the switch";
    EXPECT_TRUE(processEventsUntil([&] { return switchOverlayOf(window)->kind() == CallViewKind::none; }))
        << "the call's card stayed over Dmitry's window";
    EXPECT_FALSE(state.webRtc().hasPeerConnection()) << "the call's media stayed open";
    // The shell is looked for only once no notes are left, as they would take the clicks meant for
    // the menu.
    ASSERT_TRUE(processEventsUntil([&] { return !notesInTheWay(person, window) && visibleOne<MainShell>(window); }, 20000));
    EXPECT_TRUE(callEventsFrom(kSwitchDmitry).isEmpty())
        << "sent as Dmitry: " << callEventsFrom(kSwitchDmitry).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(callEventsFrom(kSwitchAnna).contains(QStringLiteral("call_hangup")))
        << "the call was not hung up as Anna";

    // Back to Anna by her tile.
    ASSERT_TRUE(openAccounts(person, window));
    AccountActionRow *anna = nullptr;
    steady = 0;
    ASSERT_TRUE(processEventsUntil([&] {
        AccountsScreen *accounts = visibleOne<AccountsScreen>(window);
        AccountActionRow *now = visibleOne<AccountActionRow>(window, QStringLiteral("saved-account-") + kSwitchAnna);
        // Dmitry's tile is required although Anna's is the one clicked: the list must show both
        // accounts before it counts as ready.
        const bool ready = accounts && !accounts->loading() && pageSettled(accounts) &&
                           visibleOne<AccountActionRow>(window, QStringLiteral("saved-account-") + kSwitchDmitry);
        steady = ready && now && now == anna ? steady + 1 : 0;
        anna = now;
        return steady >= 5;
    }, 20000)) << "no tile of Anna's";
    ASSERT_TRUE(clickWidget(person, anna, "Anna's tile"));
    ASSERT_TRUE(processEventsUntil([&] {
        // The user id alone does not end the wait; the switch must also be finished and the
        // accounts page gone before the tab is clicked.
        return state.currentUserId() == kSwitchAnna && !state.session().switchingAccount() &&
               !visibleOne<AccountsScreen>(window);
    }, 20000)) << "the switch back to Anna did not end on the root";
    // Looked up after the switch, so the click goes to the shell on screen now.
    MainShell *shell = visibleOne<MainShell>(window);
    ASSERT_TRUE(shell);
    QAbstractButton *chats = tabEntry(*shell, QStringLiteral("Чаты"));
    ASSERT_TRUE(chats && clickWidget(person, chats, "the chats entry"));
}

} // namespace velmina::testing
