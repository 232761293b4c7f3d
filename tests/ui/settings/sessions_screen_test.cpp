// The devices page over the test server: the cards as the server's fields
// describe them, one sign-out at a time behind its confirmation, local names
// kept in the preferences, and the list's failed and lonely states.

#include "ui/signed_in_window_test.h"

#include "state/settings/account_settings.h"
#include "support/test_support.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/layout/overlay_host.h"
#include "ui/security/sessions_screen.h"
#include "ui/widgets/velmina_dialog.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

namespace velmina::testing {
namespace {

// The method and route pattern under which `requestsTo` counts. The id stays a placeholder, so
// sign-outs of different sessions add up to one number.
const QString kRevokeOne = QStringLiteral("DELETE /api/users/sessions/:id");

// Runs the page against the test server: each test signs in with a session of its own, adds other
// devices through the server's test routes, and reads the cards back by widget name. A card is
// named "session-" plus the id `addDevice` returned, except this device's, which is
// "session-current".
class SessionsPage : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        makeOnServer();
        // Comes before the token request, since the session created there has to remain. Tests
        // rely on a list that holds this session and the ones they add themselves.
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        // Asks for a real session along with the token, so the server can list this device as the
        // current one.
        const Json own = control.post(QStringLiteral("/__test/token"), Json{{"userId", toStd(kAnna)}, {"session", true}});
        currentId = QString::fromStdString(own["sessionId"].get<std::string>());
        signIn(kAnna, {QString::fromStdString(own["token"].get<std::string>()),
                       QString::fromStdString(own["refreshToken"].get<std::string>())});
        // The window follows the sign-in, and the overlay host follows the window because it is
        // built on `root`.
        makeWindow();
        overlays = new OverlayHost(&root, clock);
    }

    QString addDevice(Json fields)
    {
        // `fields` is a copy, so the user id is set, or overwritten, without touching the caller's
        // object.
        fields["userId"] = toStd(kAnna);
        return QString::fromStdString(control.post(QStringLiteral("/__test/sessions"), fields)["sessionId"].get<std::string>());
    }
    // Three devices that differ in what the server knows about them: a lower-case country code
    // with full details, a three-letter code with an empty address, and a country name with no
    // user agent. Call it before `open`, or before a reload, for the cards to appear.
    void addTheUsualDevices()
    {
        pixel = addDevice({{"userAgent", "Mozilla/5.0 (Linux; Android 14; Pixel 8 Build/UQ1A.240205.004) Mobile"},
                           {"countryCode", "ru"},
                           {"city", "Москва"},
                           {"ip", "10.0.0.2"},
                           {"loginAt", "2026-03-05T07:08:00Z"}});
        linuxPc = addDevice({{"userAgent", "Mozilla/5.0 (X11; Linux x86_64)"}, {"countryCode", "RUS"}, {"ip", ""}});
        tablet = addDevice({{"deviceType", "Tablet"}, {"userAgent", ""}, {"country", "Германия"}, {"city", "Берлин"}});
    }
    SessionsScreen *open()
    {
        // A plain page lies beneath, so the sessions page is pushed onto a navigator that already
        // has something to go back to.
        auto *home = new QWidget;
        showPage(home, {400, 820});
        auto *screen = new SessionsScreen(*state);
        // The push is left running; its result is of no interest here, and the test goes on once
        // the transition has been finished by hand.
        spawnDetached(withoutResult(navigator->push(screen, QStringLiteral("SessionsScreen"))));
        navigator->finishTransition();
        settle();
        // `loading()` alone could be false before the first load has begun, so the list must also
        // be non-empty; it holds at least this device. An EXPECT is used because ASSERT cannot
        // return from a function with a result.
        EXPECT_TRUE(processEventsUntil([&] { return !screen->loading() && !state->accountSettings().sessions().empty(); }));
        settle();
        return screen;
    }
    // Null when no such card exists; tests use that to wait for a card to appear or go.
    QWidget *card(const QString &name) { return root.findChild<QWidget *>(name); }
    QString titleOf(const QString &name)
    {
        QWidget *found = card(name);
        return found ? found->findChild<QLabel *>(QStringLiteral("session-title"))->text() : QString();
    }
    // Gathers the text of every label under the card. An absent card gives an empty list, so a
    // `contains` check fails instead of crashing.
    QStringList textsOf(const QString &name)
    {
        QStringList texts;
        if (QWidget *found = card(name))
            for (QLabel *label : found->findChildren<QLabel *>())
                texts << label->text();
        return texts;
    }
    QAbstractButton *button(const QString &cardName, const QString &buttonName)
    {
        QWidget *found = card(cardName);
        return found ? found->findChild<QAbstractButton *>(buttonName) : nullptr;
    }
    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    // Finds a visible dialog button by its Russian label. Null means no dialog offers it, so the
    // tests also use it to tell whether the confirmation is open.
    QAbstractButton *dialogAction(const QString &label)
    {
        for (VelminaDialogAction *action : root.findChildren<VelminaDialogAction *>())
            if (action->isVisibleTo(&root) && action->text() == label)
                return action;
        return nullptr;
    }
    // Key by key, also for letters that have no key code of their own.
    static void typeInto(QLineEdit *field, const QString &text)
    {
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    QString snack() { return overlays->currentSnack() ? overlays->currentSnack()->text() : QString(); }

    OverlayHost *overlays = nullptr;
    QString currentId;
    QString pixel;
    QString linuxPc;
    QString tablet;
};

TEST_F(SessionsPage, TheCardsDescribeEachDeviceFromTheServersFields)
{
    addTheUsualDevices();
    open();
    EXPECT_EQ(titleOf(QStringLiteral("session-current")), QStringLiteral("Это устройство"));
    EXPECT_NE(root.findChild<QLabel *>(QStringLiteral("sessions-others-heading")), nullptr);
    // The flag is two code points, the regional indicators R and U. The count of 2 is in code
    // points, although the QString holds four UTF-16 units.
    const QString russia = QString::fromUcs4(U"\U0001F1F7\U0001F1FA", 2);
    // The expected text is converted to the zone of the machine running the test, as the card
    // shows local time: 07:08 UTC reads as 10:08 at UTC+3.
    const QString signedIn = QDateTime(QDate(2026, 3, 5), QTime(7, 8), QTimeZone::utc()).toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    // The name is taken from the user agent, the part between "Android 14;" and "Build/".
    EXPECT_EQ(titleOf(QStringLiteral("session-") + pixel), QStringLiteral("Pixel 8"));
    const QStringList phone = textsOf(QStringLiteral("session-") + pixel);
    EXPECT_TRUE(phone.contains(QStringLiteral("VELMINA MOBILE"))) << phone.join(u'|').toStdString();
    EXPECT_TRUE(phone.contains(QStringLiteral("IP: 10.0.0.2")));
    EXPECT_TRUE(phone.contains(QStringLiteral("Москва, Россия")));
    EXPECT_TRUE(phone.contains(russia)) << "the flag of a lower-case code";
    EXPECT_TRUE(phone.contains(QStringLiteral("Вход: ") + signedIn));
    const QStringList desktop = textsOf(QStringLiteral("session-") + linuxPc);
    EXPECT_EQ(titleOf(QStringLiteral("session-") + linuxPc), QStringLiteral("Linux ПК"));
    EXPECT_TRUE(desktop.contains(QStringLiteral("IP: —")));
    EXPECT_TRUE(desktop.contains(QStringLiteral("RUS"))) << "a three-letter code is shown as it is, without a flag";
    // The user agent is empty here, so the title has to rest on the device type.
    EXPECT_EQ(titleOf(QStringLiteral("session-") + tablet), QStringLiteral("Мобильное устройство"));
    EXPECT_TRUE(textsOf(QStringLiteral("session-") + tablet).contains(QStringLiteral("Берлин, Германия")));
    // Available because other sessions exist; a later test checks the opposite with this device
    // alone.
    EXPECT_TRUE(button(QStringLiteral("session-current"), QStringLiteral("sessions-revoke-others"))->isEnabled());
}

// A change elsewhere in the app (a message, a presence), or the same
// sessions read again, leaves the cards as they are: a press on one is not
// lost to a rebuild.
TEST_F(SessionsPage, AChangeElsewhereKeepsTheCards)
{
    addTheUsualDevices();
    open();
    // The QPointer turns null when its widget is destroyed. Looking the card up by name again
    // would miss a rebuild, since the new card has the same name.
    const QPointer<QWidget> shown(card(QStringLiteral("session-") + pixel));
    ASSERT_TRUE(shown);
    state->notifyListeners();
    settle();
    EXPECT_TRUE(shown) << "an unrelated change rebuilt the cards";
    // Reads the same sessions from the server once more; equal data must not replace the widgets
    // either.
    runTask(state->accountSettings().loadSessions());
    settle();
    EXPECT_TRUE(shown) << "the same sessions read again rebuilt the cards";
}

TEST_F(SessionsPage, OneSignOutAtATimeBehindAConfirmationThatATapOutsideKeeps)
{
    addTheUsualDevices();
    SessionsScreen *screen = open();
    click(button(QStringLiteral("session-") + pixel, QStringLiteral("session-revoke")));
    ASSERT_NE(dialogAction(QStringLiteral("Завершить")), nullptr) << "no confirmation";
    // The session counts as pending from the moment the question is asked, not from its
    // confirmation.
    EXPECT_TRUE(screen->pendingIds().contains(pixel));
    // Every other sign-out and the refresh wait for this one.
    EXPECT_FALSE(button(QStringLiteral("session-") + linuxPc, QStringLiteral("session-revoke"))->isEnabled());
    EXPECT_FALSE(button(QStringLiteral("session-current"), QStringLiteral("sessions-revoke-others"))->isEnabled());
    EXPECT_FALSE(screen->refreshButton()->isEnabled());
    // Calls the page's methods directly, past the disabled buttons, to check that they refuse on
    // their own while a sign-out is pending.
    spawnDetached(screen->revoke(linuxPc));
    spawnDetached(screen->load());
    settle();
    EXPECT_FALSE(screen->pendingIds().contains(linuxPc)) << "a second sign-out started";
    EXPECT_FALSE(screen->loading()) << "a reload started under a pending sign-out";
    // A tap on the barrier does not close it.
    QTest::mouseClick(overlays->topLayer(), Qt::LeftButton, {}, QPoint(3, 3));
    settle();
    ASSERT_NE(dialogAction(QStringLiteral("Завершить")), nullptr);
    click(dialogAction(QStringLiteral("Отмена")));
    // Cancelling has to clear the pending id as well, or the other sign-outs would stay blocked.
    ASSERT_TRUE(processEventsUntil([&] { return screen->pendingIds().isEmpty(); }));
    EXPECT_EQ(requestsTo(kRevokeOne), 0) << "a cancelled sign-out went";

    click(button(QStringLiteral("session-") + pixel, QStringLiteral("session-revoke")));
    click(dialogAction(QStringLiteral("Завершить")));
    ASSERT_TRUE(processEventsUntil([&] { return snack() == QStringLiteral("Сессия завершена"); }));
    // The snack and the removal of the card are waited for separately, as they need not come in
    // the same turn.
    ASSERT_TRUE(processEventsUntil([&] { return card(QStringLiteral("session-") + pixel) == nullptr; }))
        << "the ended session stayed listed";
    // One request in all: the cancelled attempt added none and the confirmed one was sent once.
    EXPECT_EQ(requestsTo(kRevokeOne), 1);
    EXPECT_TRUE(screen->pendingIds().isEmpty());
    EXPECT_TRUE(button(QStringLiteral("session-") + linuxPc, QStringLiteral("session-revoke"))->isEnabled());
}

TEST_F(SessionsPage, ALocalNameIsKeptPerAccountAndABlankNameRemovesIt)
{
    addTheUsualDevices();
    open();
    // The key joins the account id and the session id, so a name given under one account does not
    // show under another.
    const QString key = SessionsScreen::deviceNameKey(kAnna, pixel);
    click(button(QStringLiteral("session-") + pixel, QStringLiteral("session-rename")));
    auto *field = root.findChild<QLineEdit *>(QStringLiteral("device-name-field"));
    ASSERT_NE(field, nullptr);
    // The placeholder shows the name derived from the device, which is what the card returns to
    // without a local name.
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Pixel 8"));
    EXPECT_EQ(field->maxLength(), SessionsScreen::kMaxDeviceName);
    // Two blanks before and one after; the stored name must be trimmed while the blank between the
    // words stays.
    typeInto(field, QStringLiteral("  Рабочий телефон "));
    click(dialogAction(QStringLiteral("Сохранить")));
    ASSERT_TRUE(processEventsUntil([&] { return preferences.getString(key).has_value(); }));
    EXPECT_EQ(preferences.getString(key), QStringLiteral("Рабочий телефон"));
    settle();
    EXPECT_EQ(titleOf(QStringLiteral("session-") + pixel), QStringLiteral("Рабочий телефон"));
    // The derived name remains on the card beside the local one, so the device can still be
    // recognised.
    EXPECT_TRUE(textsOf(QStringLiteral("session-") + pixel).contains(QStringLiteral("Pixel 8")));

    // The current device with a name of its own.
    click(button(QStringLiteral("session-current"), QStringLiteral("session-rename")));
    // Looked up again, as the pointer from the earlier dialog may no longer be valid.
    field = root.findChild<QLineEdit *>(QStringLiteral("device-name-field"));
    typeInto(field, QStringLiteral("Ноутбук"));
    // Return submits the dialog just as its save button does.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return titleOf(QStringLiteral("session-current")) == QStringLiteral("Ноутбук"); }));
    EXPECT_TRUE(card(QStringLiteral("session-current"))->findChild<QLabel *>(QStringLiteral("session-subtitle"))->text().startsWith(
        QStringLiteral("Это устройство · ")));

    // Blanks submitted remove the name.
    click(button(QStringLiteral("session-") + pixel, QStringLiteral("session-rename")));
    field = root.findChild<QLineEdit *>(QStringLiteral("device-name-field"));
    // Selects whatever the field holds, so the typed blanks replace the old name instead of being
    // appended to it.
    field->selectAll();
    typeInto(field, QStringLiteral("   "));
    QTest::keyClick(field, Qt::Key_Return);
    // The key itself must go; a stored empty string would still count as contained.
    ASSERT_TRUE(processEventsUntil([&] { return !preferences.contains(key); }));
    settle();
    EXPECT_EQ(titleOf(QStringLiteral("session-") + pixel), QStringLiteral("Pixel 8"));
}

TEST_F(SessionsPage, PullingTheTitleBarDownReloads)
{
    SessionsScreen *screen = open();
    // Opening has already fetched the list, so the count is compared with this starting value.
    const int before = requestsTo(QStringLiteral("GET /api/users/sessions"));
    // Added after the page has loaded, so these cards can appear only through a reload.
    addTheUsualDevices();
    QWidget *header = screen->findChild<GlassAppBar *>();
    ASSERT_NE(header, nullptr);
    const QPoint from = header->rect().center();
    QTest::mousePress(header, Qt::LeftButton, {}, from);
    // Drags in five steps of 30 pixels, to 30, 60, 90, 120 and 150 below the start, so the bar
    // sees a movement and not a single jump.
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(header, from + QPoint(0, 150 * step / 5));
    QTest::mouseRelease(header, Qt::LeftButton, {}, from + QPoint(0, 150));
    ASSERT_TRUE(processEventsUntil([&] { return card(QStringLiteral("session-") + pixel) != nullptr; }))
        << "the pull did not reload the list";
    // The whole gesture causes one request, not one for each step.
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/users/sessions")), before + 1);
}

TEST_F(SessionsPage, KeysEncodeBothIds)
{
    // Each id is percent-encoded as UTF-8 before the colon joins them: the blank becomes %20, the
    // slash %2F and "ü" its two bytes %C3%BC. The marks in the second id pass through unchanged.
    EXPECT_EQ(SessionsScreen::deviceNameKey(QStringLiteral("a b/ü"), QStringLiteral("x(1)!~*'._-")),
              QStringLiteral("device_name_v1_a%20b%2F%C3%BC:x(1)!~*'._-"));
}

TEST_F(SessionsPage, OnlyThisDeviceHasNothingToSignOutAndAFailedReloadSaysSo)
{
    SessionsScreen *screen = open();
    EXPECT_FALSE(button(QStringLiteral("session-current"), QStringLiteral("sessions-revoke-others"))->isEnabled());
    // The heading is expected to be absent, not just hidden.
    EXPECT_EQ(root.findChild<QLabel *>(QStringLiteral("sessions-others-heading")), nullptr);
    // Set after the first load has succeeded, so the failure meets a page that already has a list
    // to keep.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/users/sessions"}, {"status", 400}});
    click(screen->refreshButton());
    ASSERT_TRUE(processEventsUntil([&] { return !screen->loading(); }));
    settle();
    EXPECT_EQ(screen->errorText(), QStringLiteral("Не удалось обновить список устройств."));
    EXPECT_NE(root.findChild<QWidget *>(QStringLiteral("sessions-error")), nullptr);
    // A failed reload shows the error and not the empty state as well.
    EXPECT_EQ(root.findChild<QWidget *>(QStringLiteral("sessions-empty")), nullptr);
    EXPECT_NE(card(QStringLiteral("session-current")), nullptr) << "the list the state holds stays";
}

TEST_F(SessionsPage, Screens)
{
    addTheUsualDevices();
    open();
    // Written straight to the preferences under the same key the rename dialog uses.
    preferences.setString(SessionsScreen::deviceNameKey(kAnna, linuxPc), QStringLiteral("Домашний компьютер"));
    runTask(state->accountSettings().reloadSessionsOrThrow());
    for (const bool dark : {false, true}) {
        theme->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        for (const int width : {400, 1200}) {
            resize({width, 900});
            // Lets the layout follow the new size before the picture is taken.
            settle();
            saveScreenshot(&root, QStringLiteral("sessions_%1_%2").arg(dark ? u"dark" : u"light").arg(width));
        }
    }
}

} // namespace
} // namespace velmina::testing
