/*
 * Exercises the gate that picks the screen for a session, mostly through the whole root view and
 * in a few tests as a bare AuthGate. A test arranges FakeSession, preferences and FakeClock, then
 * emits changed(), advances the clock or hands over a link, tap or payload. After settle() it
 * reads the screen's name, the navigator's depth and top route, or the log of calls the session
 * received. Settings that makeApp() passes by value or pointer must be in place before it runs.
 * Whatever a test lends to the window from its own locals must outlive it, so such tests drop the
 * window themselves.
 */
#include "ui/auth/auth_input.h"
#include "ui/auth/password_recovery_screen.h"
#include "ui/gate/auth_gate.h"
#include "ui/gate/gate_prompts.h"
#include "ui/gate/gate_shares.h"
#include "l10n/app_lang.h"
#include "api/http_transport.h"
#include "config/endpoint_manager.h"
#include "offline/drafts/drafts_fakes.h"
#include "state/app_state.h"
#include "state/settings/appearance_settings.h"
#include "storage/token_storage.h"
#include "channel/method_channel.h"
#include "channel/queued_messenger.h"
#include "platform/messenger_pump.h"
#include "platform/windows_shell.h"
#include "state/calls/calls_state.h"
#include "services/windows_desktop_service.h"
#include "startup/velmina_app.h"
#include "services/notification_service.h"
#include "ui/gate/app_update_panel.h"
#include "ui/chat_info/profile_screen.h"
#include "ui/layout/settings_pages_by_kind.h"
#include "ui/security/account_login_security_screen.h"
#include "ui/settings/privacy_settings_screen.h"

#include "config/performance_settings.h"
#include "config/preferences.h"
#include "theme/glass_look_settings.h"
#include "theme/theme_preferences.h"
#include "ui/glass/glass_scope.h"
#include "theme/theme_controller.h"
#include "ui/layout/chat_open_requests.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/whats_new/whats_new_screen.h"
#include "theme/attached.h"
#include "ui/widgets/layout_utils.h"
#include "ui/layout/menu_layout.h"
#include "support/fake_clock.h"
#include "support/fake_desktop_window.h"
#include "utils/async.h"
#include "support/test_support.h"
#include "ui/auth/sign_in_session.h"

#include <QtCore/QScopeGuard>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmina;
using namespace std::chrono_literals;
using velmina::testing::FakeClock;
using velmina::testing::runTask;
using velmina::testing::TempDir;

namespace {

// The session as a test arranges it; records what the gate asks of it.
class FakeSession final : public GateSession {
public:
    // Tests may edit this directly, but an edit alone tells nobody: emit changed() afterwards, or
    // advance the clock while the splash is still up.
    SessionTuple state;
    // The answer of restoreAuthenticated(), kept apart from state.authenticated so that a test can
    // have a signed-in tuple that the restore has not yet marked.
    bool early = false;
    int unread = 0;
    CallPhase phase = CallPhase::idle;
    std::optional<QString> callSession;
    std::map<QString, ChatPtr> chats;
    // Zero leaves the login protection due, so the security page opens after sign-in;
    // quietPrompts() raises it to 1. One value serves whatever account is current.
    std::optional<qint64> setupVersion = 0;
    std::optional<QString> sendAnswer; // the message road's answer to a reply
    // The calls in the order they came. Some entries carry arguments, as in
    // "acceptWithOffer:u2:c1", so a test can check what was read from a payload.
    std::vector<std::string> calls;

    // Touches just the account and the token flag. Completion, failure and restriction stay as the
    // test set them, so signing in before the restore completes is possible too.
    void signIn(const QString &id = QStringLiteral("u1"))
    {
        state.accountId = id;
        state.authenticated = true;
        Q_EMIT changed();
    }
    // Leaves completed as it was: after a finished restore the gate goes to the login screen and
    // not back to the restore screen.
    void signOut()
    {
        state.accountId.reset();
        state.authenticated = false;
        Q_EMIT changed();
    }
    // Replaces the whole tuple, so a field the caller does not name returns to its default.
    // set({.completed = true}) therefore also signs the account out and clears a failure.
    void set(SessionTuple tuple)
    {
        state = tuple;
        Q_EMIT changed();
    }

    // Asked of the session once `counting` is set.
    bool counting = false;
    // Mutable because tuple() is const but still has to count its readers.
    mutable int tuplesAsked = 0;
    SessionTuple tuple() const override
    {
        // The bool adds 0 or 1, so reads made before counting is switched on leave the number
        // alone.
        tuplesAsked += counting;
        return state;
    }
    bool restoreAuthenticated() const override { return early; }
    // Tied to the flag and not to the account id, which lets a test take the token away while the
    // user is still known.
    bool hasAccessToken() const override { return state.authenticated; }
    QString currentUserId() const override { return state.accountId.value_or(QString()); }
    int unreadChatsCount() const override { return unread; }
    CallPhase callPhase() const override { return phase; }
    std::optional<QString> callSessionId() const override { return callSession; }
    ChatPtr chatById(const QString &id) const override
    {
        auto it = chats.find(id);
        return it == chats.end() ? nullptr : it->second;
    }
    bool isInChatList(const QString &id) const override { return chats.count(id) > 0; }
    // Loads nothing, so a test whose page needs a chat's title has to put the chat into the map
    // first.
    QCoro::Task<> loadChatInfo(QString) override { co_return; }
    QCoro::Task<> initialize() override
    {
        calls.push_back("initialize");
        co_return;
    }
    void markBackground() override { calls.push_back("background"); }
    QCoro::Task<> onAppResumed(bool) override { co_return; }
    QCoro::Task<> onLifecycleResume() override
    {
        calls.push_back("lifecycleResume");
        co_return;
    }
    // The secure store's one-time values.
    std::map<QString, QString> secrets;
    QCoro::Task<std::optional<QString>> takePendingSecret(QString key) override
    {
        auto it = secrets.find(key);
        if (it == secrets.end())
            co_return std::nullopt;
        const QString value = it->second;
        // The value is copied before the erase, which invalidates the iterator. Taking the same
        // key a second time gives nullopt, and that is how a test sees that a secret was consumed.
        secrets.erase(it);
        co_return value;
    }
    QCoro::Task<std::optional<Json>> externalAuthPendingRecord(QString) override { co_return std::nullopt; }
    QCoro::Task<> onYandexDiskConnected(QUrl) override { co_return; }
    QCoro::Task<std::optional<qint64>> accountSecuritySetupVersion() override { co_return setupVersion; }
    QCoro::Task<std::optional<QString>> sendMessage(QString, QString, QString, std::optional<QString>) override
    {
        // The attempt is logged whatever the answer will be, so sends can be counted apart from
        // their outcome.
        calls.push_back("send");
        co_return sendAnswer;
    }
    void onIncomingCallOffer(NotificationCall) override { calls.push_back("offer"); }
    void requestPendingOffer() override { calls.push_back("requestOffer"); }
    void markCallConnected() override { calls.push_back("connected"); }
    QCoro::Task<std::optional<QString>> acceptIncomingCall() override
    {
        calls.push_back("acceptRinging");
        co_return std::nullopt;
    }
    QCoro::Task<> acceptCallWithOffer(NotificationCall call) override
    {
        // Peer and chat are part of the entry, so a call accepted from the wrong fields of a
        // payload fails the comparison.
        calls.push_back("acceptWithOffer:" + call.peer.toStdString() + ":" + call.chatId.toStdString());
        co_return;
    }
    void acceptCallFromNotification(NotificationCall) override { calls.push_back("acceptLater"); }
    void clearPendingCallAccept(std::optional<QString>, QString, QString) override { calls.push_back("clearPending"); }
    QCoro::Task<> endCallFromScreen() override
    {
        calls.push_back("end");
        co_return;
    }
    QCoro::Task<> declineRingingCall() override
    {
        calls.push_back("declineRinging");
        co_return;
    }
    QCoro::Task<> rejectIncomingCall(NotificationCall call, QString reason) override
    {
        // The reason is logged with the peer: a decline from a notification reads
        // "reject:u2:notification".
        calls.push_back("reject:" + call.peer.toStdString() + ":" + reason.toStdString());
        co_return;
    }
    QCoro::Task<std::optional<LiveSessionState>> refreshGroupCall(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<LiveSessionState>> broadcastForChat(QString) override { co_return std::nullopt; }

    // Compares whole entries, so count("reject") is 0 when the log holds "reject:u2:notification".
    int count(const std::string &call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }
};

// The sign-in screens' view of the state: nobody signs in through them here.
class NoSignIn final : public SignInSession {
public:
    // Keeps a reference to the clock, which must outlive this object; the fixture declares its
    // clock first for that.
    explicit NoSignIn(Clock &clock)
        : m_clock(clock)
    {
    }
    // The four login calls finish at once with an error outcome. A test that needs a signed-in
    // account uses FakeSession::signIn() instead.
    QCoro::Task<SignInOutcome> login(QString, QString, bool, IsCurrent) override
    {
        co_return SignInOutcome::error(QString());
    }
    QCoro::Task<SignInOutcome> registerAccount(QString, QString, QString, bool, IsCurrent) override
    {
        co_return SignInOutcome::error(QString());
    }
    QCoro::Task<SignInOutcome> verifyEmailCode(QString, QString, bool, IsCurrent) override
    {
        co_return SignInOutcome::error(QString());
    }
    QCoro::Task<SignInOutcome> loginWithTwoFactor(QString, QString, bool, IsCurrent) override
    {
        co_return SignInOutcome::error(QString());
    }
    QCoro::Task<std::optional<QString>> addAccountFromSignIn(Json, IsCurrent, bool) override { co_return QString(); }
    std::optional<Json> pendingLoginChallenge() const override { return std::nullopt; }
    std::optional<QString> sessionToken() const override { return std::nullopt; }
    QCoro::Task<ResendAnswer> resendCode(QString) override { co_return ResendAnswer{}; }
    QString describeError(std::exception_ptr, const QString &) const override { return {}; }
    Preferences *preferences() const override { return nullptr; }
    Clock &clock() const override { return m_clock; }
    // The three QR calls answer straight away with an error field, so a login page that asks for a
    // code gets a failed answer and no open wait.
    QCoro::Task<Json> generateQrLogin() override { co_return Json{{"error", "offline"}}; }
    QCoro::Task<Json> checkQrLoginStatus(QString) override { co_return Json{{"error", "offline"}}; }
    QCoro::Task<Json> claimQrLogin(QString, QString, QString) override { co_return Json{{"error", "offline"}}; }
    QCoro::Task<PasswordResetOutcome> resetPassword(QString, QString) override
    {
        co_return PasswordResetOutcome::error(QStringLiteral("offline"));
    }
    QCoro::Task<Json> postAuthRequest(QString, Json, std::optional<QString>) override { co_return Json::object(); }
    QCoro::Task<Json> createSupportTicket(SupportTicketRequest) override { co_return Json{{"error", "offline"}}; }
    QCoro::Task<Json> getSupportTicket(QString, QString) override { co_return Json{{"error", "offline"}}; }
    QCoro::Task<Json> postSupportTicketMessage(QString, QString, QString) override { co_return Json{{"error", "offline"}}; }
    QCoro::Task<std::optional<QString>> readSecret(QString) override { co_return std::nullopt; }
    QCoro::Task<> writeSecret(QString, QString) override { co_return; }
    QCoro::Task<> deleteSecret(QString) override { co_return; }
    bool signedIn() const override { return false; }
    // The callback is dropped and an empty connection returned, so the sign-in screens hear of no
    // session change through this object. The gate hears of them from FakeSession::changed().
    QMetaObject::Connection watch(QObject *, std::function<void()>) override { return {}; }
    std::optional<Json> accountRestriction() const override { return std::nullopt; }
    Duration restrictionRemaining() const override { return Duration::zero(); }
    QCoro::Task<> logout() override { co_return; }
    QCoro::Task<SupportChat> openSupportChat() override { co_return SupportChat{}; }

private:
    Clock &m_clock;
};

// Runs several passes because a handler or resumed coroutine may queue more work for the next one.
// Timers on FakeClock do not move here; they need clock.advance() first, and usually a settle()
// after it. Objects waiting in deleteLater() may also survive this, which is why some tests flush
// DeferredDelete events themselves.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The shared state over a transport that reaches no server, for the tests
// that need its settings or its calls.
struct OfflineState {
    OfflineState(Clock &clock, const QString &folder)
        : transport(clock)
        , endpoints(QStringLiteral("https://127.0.0.1:1"), transport, nullptr)
        , tokens(vault, nullptr, clock, QString())
        , state(AppStateDeps{.clock = clock,
                             .transport = transport,
                             .endpoints = endpoints,
                             .socketFactory = {},
                             .vault = vault,
                             .tokens = tokens,
                             .paths = AppPaths::under(folder),
                             .preferences = nullptr,
                             .trace = {}})
    {
    }
    // The order of these members matters. Each is built after the ones it is given: endpoints
    // takes the transport, tokens takes the vault, and state takes them all. Destruction runs the
    // other way, so state goes first while what it refers to still exists.
    HttpTransport transport;
    EndpointManager endpoints;
    velmina::testing::MemoryVault vault;
    TokenStorageContext tokens;
    AppState state;
};

class Gate : public ::testing::Test {
protected:
    void SetUp() override { preferences.load(); }
    // Pages the gate let go of are deleted later; they hold timers on this
    // test's clock, so they go before it does.
    void TearDown() override
    {
        // The window goes first, while the session, clock and services it was given still stand.
        // The flush below can then reach the pages this destruction left for later.
        app.reset();
        // A null receiver means objects of the whole thread, and the event type limits the flush
        // to deletions. No event loop runs between tests, so without this call the pages could
        // outlive the fixture's members.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A host call still queued would leave its caller suspended for good.
        messenger.runPending();
    }

    // The desktop service and its host channel, started as the first start
    // of the program starts them; the root view made after this uses them.
    void useDesktop(QStringList arguments = {})
    {
        // The service borrows the clock, shell, window and preferences from the fixture. The null
        // parts are the ones these tests do without, and the empty callbacks keep an exit request
        // from ending the test program.
        desktop = std::make_unique<WindowsDesktopService>(WindowsDesktopService::Deps{
            .clock = clock,
            .shell = shell,
            .window = desktopWindow,
            .tray = nullptr,
            .autostart = nullptr,
            .displays = nullptr,
            .preferences = &preferences,
            .portable = true,
            .programPath = QStringLiteral("/opt/velmina/Velmina"),
            .clearNotifications = [] {},
            .clearImageCache = [] {},
            .exitProcess = [] {},
        });
        // Waits for the start to finish, so links among the arguments are already held by the
        // service when the root view is made.
        runTask(desktop->initialize(std::move(arguments)));
    }

    // The root view over the fake session, transitions immediate.
    void makeApp(QSize size = {1200, 800})
    {
        // Assigning builds the new window before the old one is destroyed, so a test that calls
        // this again resets app first. The desktop service and appState are read here, once, and
        // have to be set beforehand. The text scale, dark mode and foreground are read through
        // callbacks instead, so a test may change those fields while the window lives.
        app = std::make_unique<VelminaApp>(VelminaApp::Deps{.session = session,
                                                        .signIn = signIn,
                                                            .clock = clock,
                                                            .state = appState,
                                                            .desktop = desktop.get(),
                                                            .shell = desktop ? &shell : nullptr,
                                                            .preferences = &preferences,
                                                            .versionText = QStringLiteral("1.3.3-261-windows"),
                                                            .systemTextScale = [this] { return systemScale; },
                                                            .systemDark = [this] { return systemDark; },
                                                            .windowResumed = [this] { return foreground; }});
        app->media()->setReducedMotion(true);
        app->resize(size);
        app->show();
        settle();
    }

    // The account has seen this version's news and set up its protection.
    void quietPrompts(const QString &userId = QStringLiteral("u1"))
    {
        // Shared by all accounts, unlike the mark below, which is kept under the user's id. A test
        // with a second account needs another call with that id, or the news page opens for it.
        session.setupVersion = 1;
        // The text has to equal the versionText given to the root view; with any other value the
        // version counts as not yet seen.
        preferences.setString(GatePrompts::changelogSeenKey(userId), QStringLiteral("1.3.3-261-windows"));
    }

    // Needs a window: call makeApp() first, and not after app.reset().
    Navigator &nav() { return *app->navigator(); }
    // The code field of the reset page on top: a reset link's text.
    QString resetCodeShown()
    {
        // Gives a null string when another page is on top, so a comparison with a code fails
        // without a crash.
        auto *reset = qobject_cast<ResetPasswordScreen *>(nav().top());
        return reset ? reset->codeField()->text() : QString();
    }
    QString screen() { return app->gate()->currentScreenName(); }
    void pushPage(const QString &route)
    {
        // The lambda captures nothing on purpose. The coroutine stays suspended after this
        // statement, when the closure object is already gone, so captures would dangle. Parameters
        // are kept in the coroutine's own frame, which makes the pointer and the copied route
        // usable for as long as it runs.
        spawnDetached([](Navigator *n, QString r) -> QCoro::Task<> {
            auto pushing = n->push(new NavigatorPage, r);
            co_await std::move(pushing);
        }(&nav(), route));
        settle();
    }
    // Runs the handler to its end, so session.calls can be read right after it without settle().
    // The result says whether the gate took the response, which is not the same as having acted on
    // it.
    bool tap(NotificationResponse response) { return runTask(app->gate()->handleNotificationTap(std::move(response))); }

    // Declared first and so destroyed last: the members below hold references to it or may leave
    // timers on it.
    FakeClock clock;
    TempDir dir;
    // The file lies in this test's own temporary folder, so a mark for seen news in one test
    // cannot silence the prompts of another.
    Preferences preferences{dir.file(QStringLiteral("preferences.json"))};
    FakeSession session;
    NoSignIn signIn{clock};
    double systemScale = 1.0;
    bool systemDark = false;
    // The answer to windowResumed; while it is false the prompts after sign-in hold back.
    bool foreground = true;
    // Calls between the shell and the host wait in this queue until the pump or runPending()
    // delivers them.
    channel::QueuedMessenger messenger;
    MessengerPump pump{messenger};
    // The test plays the host on this side of the channel: it can invoke methods toward the shell
    // or count the calls that arrive from it.
    channel::MethodChannel host{messenger.host(), WindowsShell::kChannel};
    WindowsShell shell{messenger.app()};
    velmina::testing::FakeWindow desktopWindow;
    // The root view gets the bare pointer, so this stands above app and is destroyed after it.
    std::unique_ptr<WindowsDesktopService> desktop;
    // The shared state, for the tests that need its settings; it outlives
    // the root view.
    AppState *appState = nullptr;
    // Last in the fixture, so even without a reset it would go before the other members. It does
    // not protect a test's own locals, which end before TearDown(); tests that lend some to the
    // window reset this themselves.
    std::unique_ptr<VelminaApp> app;
};

// ---- the splash and the screen table ------------------------------------------------

// The root view records the window's last mouse press for menus that open
// at the pointer, on the injected clock.
TEST_F(Gate, RootViewRecordsTheLastMousePressForTwoSeconds)
{
    makeApp({400, 300});
    QWidget *target = app->navigator();
    EXPECT_EQ(recentMousePressPosition(target), std::nullopt);
    QTest::mousePress(target, Qt::RightButton, {}, QPoint(5, 6));
    QTest::mouseRelease(target, Qt::RightButton, {}, QPoint(5, 6));
    ASSERT_TRUE(recentMousePressPosition(target).has_value());
    // The position is kept in screen coordinates, so the widget's own point (5, 6) is mapped
    // before comparing.
    EXPECT_EQ(recentMousePressPosition(target)->toPoint(), target->mapToGlobal(QPoint(5, 6)));
    // The end of the period is inclusive: at exactly 2000 ms the press still counts, and one
    // millisecond later it is forgotten.
    clock.advance(std::chrono::milliseconds(2000));
    EXPECT_TRUE(recentMousePressPosition(target).has_value());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(recentMousePressPosition(target), std::nullopt);
    // The desktop scroll behaviour and the system chrome serve the same root.
    EXPECT_NE(nearestAttached<DesktopScrollBehavior>(target), nullptr);
    EXPECT_NE(nearestAttached<VelminaSystemChrome>(target), nullptr);
}

TEST_F(Gate, SplashEndsWhenTheRestoreCompletes)
{
    makeApp();
    EXPECT_EQ(screen(), QStringLiteral("SplashScreen"));
    clock.advance(3s);
    EXPECT_EQ(screen(), QStringLiteral("SplashScreen"));
    // No changed() is emitted here. The splash looks at the session on its own timer, and 40 ms is
    // enough for the next look.
    session.state.completed = true;
    clock.advance(40ms);
    EXPECT_EQ(screen(), QStringLiteral("LoginScreen"));
}

TEST_F(Gate, SplashEndsAtAnEarlySignInWithTheRestorePanelUntilItCompletes)
{
    makeApp();
    // The tuple alone is signed in, while restoreAuthenticated() still answers false. Both are
    // needed before the splash gives way to the main screen ahead of a completed restore.
    session.state = {.accountId = QStringLiteral("u1"), .authenticated = true};
    clock.advance(40ms);
    EXPECT_EQ(screen(), QStringLiteral("SplashScreen")) << "the restore has not marked the session yet";
    session.early = true;
    clock.advance(40ms);
    EXPECT_EQ(screen(), QStringLiteral("MainShell"));
    EXPECT_NE(app->gate()->findChild<QWidget *>(QStringLiteral("SessionRepairPanel")), nullptr);
    session.state.completed = true;
    // The main screen is already up and the splash no longer watches, so the completion is
    // announced by the signal; the panel then has to go without the screen changing.
    Q_EMIT session.changed();
    settle();
    EXPECT_EQ(app->gate()->findChild<QWidget *>(QStringLiteral("SessionRepairPanel")), nullptr);
}

TEST_F(Gate, SplashGivesWayAfterEightSecondsToTheBusyRestoreScreen)
{
    makeApp();
    // 7960 ms plus the 40 ms below make exactly 8 s, so the test holds the limit from both sides.
    // With no account and no completed restore, the screen that follows is the restore screen.
    clock.advance(7960ms);
    EXPECT_FALSE(app->gate()->isReady());
    clock.advance(40ms);
    EXPECT_TRUE(app->gate()->isReady());
    EXPECT_EQ(screen(), QStringLiteral("SessionRestoreGate"));
}

// Under an English system the start-up screens speak English only: the
// splash with its slow-start hint, the restore screen busy and failed, and
// the sign-in page after them.
TEST_F(Gate, TheStartUpScreensSpeakOneLanguage)
{
    // Made before the window, so the pages are built in English from the start.
    const velmina::testing::EnglishInterface english;
    ASSERT_EQ(AppLang::code(), QStringLiteral("en"));
    makeApp();
    // Late enough for the slow-start hint and still well before the 8 s limit of the splash.
    clock.advance(2500ms);
    settle();
    ASSERT_EQ(screen(), QStringLiteral("SplashScreen"));
    // Two checks on what is really painted: the expected text is there, and no Cyrillic text is
    // left anywhere in the window. The second finds a string that was never translated, and the
    // message lists it.
    const auto speaksEnglish = [this](const char *shown, const QString &expected) {
        SCOPED_TRACE(shown);
        const QStringList painted = velmina::testing::paintedTexts(app.get());
        EXPECT_TRUE(painted.contains(expected)) << painted.join(QStringLiteral(" | ")).toStdString();
        const QStringList russian = velmina::testing::cyrillicTexts(app.get());
        EXPECT_TRUE(russian.isEmpty()) << russian.join(QStringLiteral(" | ")).toStdString();
    };
    speaksEnglish("the splash", QStringLiteral("Starting the app…"));
    // 2.5 s and 6 s make 8.5 s, past the limit of the splash, with the restore still running.
    clock.advance(6s);
    settle();
    ASSERT_EQ(screen(), QStringLiteral("SessionRestoreGate"));
    speaksEnglish("the busy restore", QStringLiteral("Restoring the session…"));
    // With no account in the tuple, a completed but failed restore keeps the restore screen and
    // offers the retry.
    session.set({.completed = true, .failed = true});
    settle();
    speaksEnglish("the failed restore", QStringLiteral("Retry the restore"));
    session.set({.completed = true});
    settle();
    ASSERT_EQ(screen(), QStringLiteral("LoginScreen"));
    speaksEnglish("the sign-in page", QStringLiteral("Sign in"));
    EXPECT_EQ(app->windowTitle(), QStringLiteral("Velmina for Windows")) << "the window's title";
}

TEST_F(Gate, ScreenTable)
{
    struct Row {
        SessionTuple tuple;
        const char *screen;
    };
    const QString u = QStringLiteral("u1");
    // A signed-in account wins over an unfinished or failed restore and gets the main screen. A
    // restriction counts just for a signed-in account: without one, the fourth row still ends at
    // the login screen.
    const std::vector<Row> rows = {
        {{.completed = false}, "SessionRestoreGate"},
        {{.completed = true, .failed = true}, "SessionRestoreGate"},
        {{.completed = true}, "LoginScreen"},
        {{.completed = true, .restricted = true}, "LoginScreen"},
        {{.accountId = u, .authenticated = true, .completed = true, .restricted = true}, "SecurityRestrictionScreen"},
        {{.accountId = u, .authenticated = true, .completed = true, .failed = true}, "MainShell"},
        {{.accountId = u, .authenticated = true, .completed = false}, "MainShell"},
    };
    // Completed before the window is made, so the splash is out of the way and each row is judged
    // by the screen table itself.
    session.state.completed = true;
    makeApp();
    for (const Row &row : rows) {
        session.set(row.tuple);
        settle();
        EXPECT_EQ(screen(), QString::fromLatin1(row.screen));
    }
}

TEST_F(Gate, AScreenThatReportsToTheSessionWhileTheGateGoesBuildsNothing)
{
    session.state.completed = true;
    session.signIn();
    quietPrompts();
    makeApp();
    ASSERT_EQ(screen(), QStringLiteral("MainShell"));
    // A page of the screen whose teardown changes the session, as a chat
    // page closing its chat does.
    struct ReportsWhenGone : QObject {
        // Held by reference; the fixture's session outlives the window, so it is still there when
        // the destructor below runs.
        FakeSession &session;
        ReportsWhenGone(FakeSession &s, QObject *parent)
            : QObject(parent)
            , session(s)
        {
        }
        ~ReportsWhenGone() override
        {
            // Counting starts only now, so reads made while the screen was shown do not matter.
            // signOut() emits changed() in the same call, in the middle of the gate's own
            // destruction, when a listener still connected would try to build the login screen.
            session.counting = true;
            session.signOut();
        }
    };
    // Takes the last widget found inside the gate. The reporter becomes its child and is deleted
    // with it, which is during app.reset(). constLast() needs a filled list, and the main screen
    // asserted above provides it.
    QWidget *shown = app->gate()->findChildren<QWidget *>().constLast();
    new ReportsWhenGone(session, shown);
    app.reset();
    EXPECT_EQ(session.tuplesAsked, 0) << "the going gate read the session to build a screen";
}

TEST_F(Gate, TheRetryOfAFailedRestoreStartsItAgain)
{
    session.state = {.completed = true, .failed = true};
    // A failed restore without an account shows the screen that carries the retry button. Its
    // click has to start the session's initialize() again, and just once.
    makeApp();
    auto *retry = app->gate()->findChild<QAbstractButton *>(QStringLiteral("SessionRestoreRetry"));
    ASSERT_NE(retry, nullptr);
    retry->click();
    settle();
    EXPECT_EQ(session.count("initialize"), 1);
}

// ---- back to the first route --------------------------------------------------------

TEST_F(Gate, SignInSignOutAndANewRestrictionPopToTheFirstRoute)
{
    // Without this the news page would open after sign-in and upset the depths counted below.
    quietPrompts();
    session.state.completed = true;
    makeApp();
    // Pushed before the gate's next choice of screen. The choice made at the start was the first
    // one, so this page stays until the sign-in.
    pushPage(QStringLiteral("/about"));
    EXPECT_EQ(nav().depth(), 2) << "the first choice does not pop";

    session.signIn();
    settle();
    EXPECT_EQ(nav().depth(), 1) << "sign-in";

    pushPage(QStringLiteral("/x"));
    // One field is changed and the account stays the same, so the pop can come from nothing but
    // the new restriction.
    session.state.restricted = true;
    Q_EMIT session.changed();
    settle();
    EXPECT_EQ(nav().depth(), 1) << "a restriction starts";

    pushPage(QStringLiteral("/y"));
    // Lifting the restriction brings back the main screen below, yet "/y" stays: depth 2 is the
    // first route and this page. The sign-out that follows then has a page to remove.
    session.state.restricted = false;
    Q_EMIT session.changed();
    settle();
    EXPECT_EQ(nav().depth(), 2) << "the end of a restriction stays";

    session.signOut();
    settle();
    EXPECT_EQ(nav().depth(), 1) << "sign-out";
}

TEST_F(Gate, ARestrictionAtTheFirstChoicePops)
{
    // The restore is unfinished and `early` is false, so the splash still stands and the gate has
    // made no choice yet.
    session.state = {.accountId = QStringLiteral("u1"), .authenticated = true, .completed = false, .restricted = true};
    makeApp();
    pushPage(QStringLiteral("/about"));
    // The first choice is now the restriction screen, and that one pops "/about". A first choice
    // of the login screen leaves pushed pages alone, as the test above shows.
    session.state.completed = true;
    clock.advance(40ms);
    settle();
    EXPECT_EQ(screen(), QStringLiteral("SecurityRestrictionScreen"));
    EXPECT_EQ(nav().depth(), 1);
}

// ---- the unread badge and the text scale ----------------------------------------------

TEST_F(Gate, TheUnreadBadgeIsZeroWithoutAToken)
{
    AppLockReadiness lock;
    // Declared before the gate, whose callback writes to it, so it is destroyed after the gate.
    std::vector<int> pushed;
    session.unread = 5;
    // A bare gate without a window: the badge needs neither a navigator nor a ready lock.
    AuthGate gate({.session = session, .signIn = signIn, .clock = clock, .appLockReady = lock, .rootNavigator = {},
                   .setUnreadCount = [&pushed](int count) { pushed.push_back(count); }});
    // The gate reports a count as soon as it is made, and with no token that count is 0 although
    // five chats are unread.
    ASSERT_FALSE(pushed.empty());
    EXPECT_EQ(pushed.back(), 0);
    session.signIn();
    // No settle() is needed, since the count is pushed while changed() is being emitted.
    EXPECT_EQ(pushed.back(), 5);
    session.state.authenticated = false; // the token went, the user is still known
    Q_EMIT session.changed();
    EXPECT_EQ(pushed.back(), 0);
}

TEST_F(Gate, TextScaleIsHeldWithinItsBounds)
{
    EXPECT_DOUBLE_EQ(rootTextScaler(2.0, 1.2, 1.5).factor(), 2.4);
    EXPECT_DOUBLE_EQ(rootTextScaler(0.8, 0.8, 1.0).factor(), 0.7);
    EXPECT_DOUBLE_EQ(rootTextScaler(0.0, 1.1, 1.0).factor(), 1.1) << "an unspecified system scale counts as 1";
    // The same upper limit through the real root view: a system scale of 3.0 reaches the gate's
    // widget as 2.4.
    systemScale = 3.0;
    makeApp();
    EXPECT_DOUBLE_EQ(textScalerOf(app->gate()).factor(), 2.4);
}

// ---- ban notice --------------------------------------------------------------------

TEST_F(Gate, ASecondBanNoticeWhileOneIsShownIsDropped)
{
    session.state = {.accountId = QStringLiteral("u1"), .authenticated = true, .completed = true};
    quietPrompts();
    makeApp();
    pushPage(QStringLiteral("/chat/c1"));
    // Shown beforehand to prove that the notice clears snack bars as well as pushed pages.
    app->overlays()->showSnack(QStringLiteral("queued"));
    Q_EMIT session.banNotice(Json{{"entityType", "Channel"}, {"reason", " spam "}});
    // Sent before any events are processed, so it meets the first notice still open; one layer in
    // all shows that it was not queued behind it.
    Q_EMIT session.banNotice(Json{{"entityType", "user"}});
    settle();
    EXPECT_EQ(nav().depth(), 1) << "back to the home screen";
    EXPECT_EQ(app->overlays()->currentSnack(), nullptr);
    ASSERT_EQ(app->overlays()->layers().size(), 1);
    OverlayLayer *dialog = app->overlays()->topLayer();
    // A click outside must not dismiss the notice, so the test closes the layer itself.
    EXPECT_FALSE(dialog->barrierDismissible());
    dialog->close();
    settle();
    // The guard against a second notice must be lifted by the closing, or this one would be lost
    // too.
    Q_EMIT session.banNotice(Json{{"entityType", "bot"}});
    settle();
    ASSERT_NE(app->overlays()->topLayer(), nullptr) << "a notice after the first closed is shown";
    EXPECT_NE(app->overlays()->topLayer(), dialog);
}

// ---- the prompts after sign-in ---------------------------------------------------------

TEST_F(Gate, PromptsWaitForTheHomeScreenAndTheForegroundThenShowOncePerAccountAndVersion)
{
    // quietPrompts() is left out on purpose: the version is unseen and the set-up is due, so both
    // pages are waiting. The steps below remove one obstacle at a time, in the order background,
    // other route, running call, and give the prompts a second on the clock after each.
    session.state.completed = true;
    makeApp();
    foreground = false;
    session.signIn();
    settle();
    clock.advance(1s);
    settle();
    EXPECT_EQ(nav().depth(), 1) << "the window is in the background";
    pushPage(QStringLiteral("/settings"));
    foreground = true;
    clock.advance(1s);
    settle();
    EXPECT_EQ(nav().topRouteName(), QStringLiteral("/settings")) << "not on the home screen";
    // Back on the home screen, but the prompts have had no time on the clock yet; the call is set
    // before they do.
    nav().pop();
    settle();
    session.callSession = QStringLiteral("call-1");
    clock.advance(1s);
    settle();
    EXPECT_EQ(nav().depth(), 1) << "a call is current";
    session.callSession.reset();
    clock.advance(1s);
    settle();
    // With the last obstacle gone the news comes first. The security page opens when the news page
    // is popped, without another wait.
    EXPECT_EQ(nav().topRouteName(), QStringLiteral("WhatsNewScreen"));
    auto *notes = qobject_cast<WhatsNewScreen *>(nav().top());
    ASSERT_TRUE(notes);
    // The notes name the version as every other page does, not by the key
    // they are remembered under.
    EXPECT_EQ(notes->productVersionText(), QStringLiteral(VELMINA_VERSION " (" VELMINA_BUILD_ID ")"));
    nav().pop();
    settle();
    EXPECT_EQ(nav().topRouteName(), QStringLiteral("AccountLoginSecurityScreen"));
    nav().pop();
    settle();

    // Later builds of the main screen show nothing more for this account.
    app->rebuild();
    settle();
    clock.advance(2s);
    settle();
    EXPECT_EQ(nav().depth(), 1);

    // Another start: the version was seen; the login protection is set up.
    app.reset();
    // Just the set-up has to be settled here. The news was recorded as seen in the preferences,
    // which survive the window and serve the next one.
    session.setupVersion = 1;
    makeApp();
    clock.advance(40ms);
    settle();
    EXPECT_EQ(screen(), QStringLiteral("MainShell"));
    EXPECT_EQ(nav().depth(), 1);

    // Another account gets its own.
    session.signIn(QStringLiteral("u2"));
    settle();
    // The seen mark belongs to one account, so "u2" gets the news although "u1" had it. The
    // protection counts as set up by now.
    EXPECT_EQ(nav().topRouteName(), QStringLiteral("WhatsNewScreen"));
}

// With the shared state the root view builds the real set-up walk: an
// account whose set-up is due gets it once home; one set up, or one that has
// seen it on this computer, gets nothing.
TEST_F(Gate, AnAccountWhoseSetUpIsDueGetsTheLoginSecurityWalkAndOtherAccountsNone)
{
    // A local that ends before TearDown(), so each round below drops the window while this still
    // exists.
    OfflineState offline(clock, dir.path());
    AppState &state = offline.state;
    appState = &state;
    struct Case {
        const char *account;
        std::optional<qint64> setupVersion;
        bool seenHere;
        bool walk;
    };
    // The walk needs both an unset version and no local mark. "due" has 0 and no mark; "set-up"
    // fails the first condition with version 1; "seen-here" has version 0 but fails the second.
    const Case cases[] = {
        {"due", 0, false, true},
        {"set-up", 1, false, false},
        {"seen-here", 0, true, false},
    };
    session.state.completed = true;
    for (const Case &c : cases) {
        const QString account = QString::fromLatin1(c.account);
        quietPrompts(account);
        // Has to follow quietPrompts(), which silences the news but also sets the version to 1. In
        // the other order the "due" account would never be due.
        session.setupVersion = c.setupVersion;
        preferences.setBool(GatePrompts::accountSecuritySetupSeenKey(account), c.seenHere);
        makeApp();
        // The window starts signed out and the account arrives afterwards, so each case passes
        // through the same change of screen.
        session.signIn(account);
        settle();
        clock.advance(1s);
        settle();
        auto *walk = qobject_cast<AccountLoginSecurityScreen *>(nav().top());
        if (c.walk) {
            ASSERT_TRUE(walk) << c.account << ": " << nav().topRouteName().toStdString();
            EXPECT_TRUE(walk->wizard()) << c.account << ": the hub came instead of the walk";
            EXPECT_EQ(nav().topRouteName(), QStringLiteral("AccountLoginSecurityScreen"));
            EXPECT_FALSE(walk->property("setupForm").isValid()) << c.account << ": the placeholder came";
        } else {
            EXPECT_EQ(nav().depth(), 1) << c.account << ": " << nav().topRouteName().toStdString();
            EXPECT_FALSE(walk) << c.account;
        }
        // The window and its late-deleted pages go before the next round makes a new one. Signing
        // out comes last, when no gate is left to react, and leaves the next case starting with
        // nobody.
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        session.signOut();
    }
}

// ---- notification taps and call actions --------------------------------------------------

TEST_F(Gate, AMessageNotificationOpensItsChatOnceWithinTheRepeatWindow)
{
    session.state = {.accountId = QStringLiteral("u1"), .authenticated = true, .completed = true};
    quietPrompts();
    // The session knows this chat, so the opened page takes its title from here; the payload
    // carries none.
    session.chats[QStringLiteral("c1")] = Chat::make({.id = QStringLiteral("c1"), .type = QStringLiteral("group"),
                                                       .name = QStringLiteral("Семья")});
    makeApp();
    const QString payload = QStringLiteral(R"({"kind":"message","chatId":"c1","messageId":"m9"})");
    EXPECT_TRUE(tap({.payload = payload}));
    settle();
    ASSERT_EQ(nav().topRouteName(), QStringLiteral("/chat/c1"));
    // Kept to tell the same page from a new one of the same route, which the route's name alone
    // cannot do.
    QWidget *first = nav().top();
    EXPECT_EQ(first->property("messageId").toString(), QStringLiteral("m9"));
    EXPECT_EQ(first->findChild<QLabel *>(QStringLiteral("title"))->text(), QStringLiteral("Семья"));

    // The repeat is still reported as taken. It is swallowed by the gate, and the page already
    // open stays on top.
    EXPECT_TRUE(tap({.payload = payload}));
    settle();
    EXPECT_EQ(nav().top(), first) << "a repeat within 1.2 s opens nothing";
    // Exactly 1200 ms is already outside the window, so this tap opens the chat anew.
    clock.advance(1200ms);
    EXPECT_TRUE(tap({.payload = payload}));
    settle();
    EXPECT_NE(nav().top(), first);
    // The new page replaces the earlier chat page: first route plus one makes 2, where stacking
    // would give 3.
    EXPECT_EQ(nav().depth(), 2) << "only the first route stays below";

    // Three payloads that the gate leaves alone: none at all, valid JSON that is a number, and a
    // kind with a capital letter.
    EXPECT_FALSE(tap({.payload = QString()}));
    EXPECT_FALSE(tap({.payload = QStringLiteral("12")})) << "not an object";
    EXPECT_FALSE(tap({.payload = QStringLiteral(R"({"kind":"Message","chatId":"c1"})")})) << "kinds compare exactly";
}

TEST_F(Gate, WithAChatsWorkspaceShownTheTapOpensTheChatThroughTheWindowsRequests)
{
    session.state = {.accountId = QStringLiteral("u1"), .authenticated = true, .completed = true};
    quietPrompts();
    session.chats[QStringLiteral("c1")] = Chat::make({.id = QStringLiteral("c1"), .type = QStringLiteral("group"),
                                                       .name = QStringLiteral("Семья")});
    makeApp();
    ChatOpenRequests *requests = app->chatOpenRequests();
    ASSERT_TRUE(requests);
    std::vector<ChatSelection> opened;
    // The connection ends with this object. It is declared after `opened`, so it goes first and
    // the lambda cannot write to a vector that is gone.
    const QObject listening; // the sender outlives the test's locals
    QObject::connect(requests, &ChatOpenRequests::pendingChanged, &listening,
                     [&] { opened.push_back(*requests->takePending()); });
    // From here on a tap is handed to the requests object and no chat page is pushed.
    requests->addRequestHandler(); // a chats workspace is shown
    EXPECT_TRUE(tap({.payload = QStringLiteral(R"({"kind":"message","chatId":"c1","messageId":"m9"})")}));
    settle();
    EXPECT_EQ(nav().depth(), 1) << "no page of its own";
    // takePending() removes the request while it is read, so one entry means that the tap
    // announced itself just once.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (ChatSelection{.chatId = QStringLiteral("c1"), .title = QStringLiteral("Семья"),
                                        .messageId = QStringLiteral("m9")}));
    // The tap also asks the window to bring its chats into view, once for the one tap.
    EXPECT_EQ(requests->revealChats(), 1);
    // Pairs with addRequestHandler() above, so the window ends without a handler that no workspace
    // stands behind.
    requests->removeRequestHandler();
}

TEST_F(Gate, OnlyAMisdecodedChatTitleGivesWayToThePayloadsTitle)
{
    session.state = {.accountId = QStringLiteral("u1"), .authenticated = true, .completed = true};
    quietPrompts();
    // "Привет" in UTF-8 read as Windows-1251.
    const QString misdecoded = QString::fromUtf8("\xD0\xA0\xD1\x9F\xD0\xA1\xD0\x82\xD0\xA0\xD1\x91");
    session.chats[QStringLiteral("c1")] = Chat::make({.id = QStringLiteral("c1"), .type = QStringLiteral("group"),
                                                       .name = QStringLiteral("Работа")});
    session.chats[QStringLiteral("c2")] = Chat::make({.id = QStringLiteral("c2"), .type = QStringLiteral("group"),
                                                       .name = misdecoded});
    makeApp();
    // Opens a chat by notification and reads the title its page shows. The two calls use different
    // chats, so the repeat window of 1.2 s does not swallow the second.
    const auto openedTitle = [this](const char *payload) {
        EXPECT_TRUE(tap({.payload = QString::fromUtf8(payload)}));
        settle();
        return nav().top()->findChild<QLabel *>(QStringLiteral("title"))->text();
    };
    // A readable name from the session wins over the payload's "x"; the payload's title is used in
    // the next case because the stored one is garbled.
    EXPECT_EQ(openedTitle(R"({"kind":"message","chatId":"c1","title":"x"})"), QStringLiteral("Работа"));
    EXPECT_EQ(openedTitle(R"({"kind":"message","chatId":"c2","title":"Привет"})"), QStringLiteral("Привет"));
}

TEST_F(Gate, AMessageNotificationWhileSignedOutIsNotTaken)
{
    session.state.completed = true;
    makeApp();
    // The refusal matters to the caller: a notification service that gets no taker can keep the
    // payload for later, as the test of a click while signed out shows.
    EXPECT_FALSE(tap({.payload = QStringLiteral(R"({"kind":"message","chatId":"c1"})")}));
    EXPECT_EQ(nav().depth(), 1);
}

TEST_F(Gate, CallActionsAcceptOrDeclineOnce)
{
    session.state = {.accountId = QStringLiteral("u1"), .authenticated = true, .completed = true};
    quietPrompts();
    makeApp();
    const QString call = QStringLiteral(R"({"kind":"call","from":"u2","chatId":"c1","offer":{"sdp":"x"}})");
    // With no call ringing, the accept button has to bring the call in from the payload, so peer
    // and chat reach the session together with the offer.
    EXPECT_TRUE(tap({.actionId = QStringLiteral("accept_call"), .payload = call}));
    EXPECT_EQ(session.calls, std::vector<std::string>{"acceptWithOffer:u2:c1"});

    session.calls.clear();
    // The call is already ringing in the session. The same button now answers that call, and the
    // offer in the payload is not used.
    session.phase = CallPhase::incomingRinging;
    EXPECT_TRUE(tap({.actionId = QStringLiteral("accept_call"), .payload = call}));
    EXPECT_EQ(session.calls, std::vector<std::string>{"acceptRinging"});

    session.calls.clear();
    EXPECT_TRUE(tap({.actionId = QStringLiteral("decline_call"), .payload = call}));
    EXPECT_EQ(session.calls, std::vector<std::string>{"declineRinging"});

    session.calls.clear();
    // With nothing ringing there is no call to decline, so the caller named in the payload is
    // rejected by id, with the reason "notification".
    session.phase = CallPhase::idle;
    EXPECT_TRUE(tap({.actionId = QStringLiteral("decline_call"), .payload = call}));
    EXPECT_EQ(session.calls, std::vector<std::string>{"reject:u2:notification"});

    session.calls.clear();
    // Input without an action id is taken, so nobody else handles it, but it leads to no call on
    // the session.
    EXPECT_TRUE(tap({.input = QStringLiteral("hi"), .payload = call}));
    EXPECT_TRUE(session.calls.empty()) << "a typed reply to a call is not sent";
}

// A call notification shown for an account switched away from acts as
// nobody: neither answered, declined nor ended as the account signed in now.
TEST_F(Gate, ACallNotificationOfAnotherAccountActsAsNobody)
{
    session.state = {.accountId = QStringLiteral("u1"), .authenticated = true, .completed = true};
    quietPrompts();
    makeApp();
    // The account named here is "u9" while "u1" is signed in, and that difference alone must stop
    // the actions.
    const QString call = QStringLiteral(R"({"kind":"call","from":"u2","chatId":"c1","accountId":"u9"})");
    // Both phases are tried because accept and decline take different ways when idle and when
    // ringing, and each way needs the account check.
    for (const CallPhase phase : {CallPhase::idle, CallPhase::incomingRinging}) {
        session.phase = phase;
        for (const char *action : {"accept_call", "decline_call", "end_call"}) {
            SCOPED_TRACE(action);
            session.calls.clear();
            // Still reported as taken: a refusal could send the action on to another handler,
            // which would act for the wrong account.
            EXPECT_TRUE(tap({.actionId = QString::fromLatin1(action), .payload = call}));
            EXPECT_TRUE(session.calls.empty());
        }
    }
}

// A notification facility that is not there (no notification server).
class AbsentCenter final : public NotificationCenter {
public:
    QCoro::Task<bool> initialize(NotificationAppIdentity) override { co_return false; }
    QCoro::Task<std::optional<NotificationResponse>> launchResponse() override { co_return std::nullopt; }
    // The co_return after the throw is never reached, but it makes the function a coroutine. The
    // exception is therefore stored in the task and appears when the task is awaited, as a real
    // failure would, and not at the call.
    QCoro::Task<> show(NotificationContent) override { throw NotificationUnavailable("absent"); co_return; }
    QCoro::Task<> cancel(int) override { throw NotificationUnavailable("absent"); co_return; }
    QCoro::Task<QList<int>> activeIds() override { throw NotificationUnavailable("absent"); co_return {}; }
};

// A signed-in gate before a notification service whose fall-back's own
// HTTP requests are counted.
class GateFallback : public Gate {
protected:
    void startGate()
    {
        // The tests finish their own wiring, such as a reply sender or a signal connection, before
        // they call this. The gate is made without a root view, so `app` stays empty in this
        // fixture.
        session.state = {.accountId = QStringLiteral("u1"), .authenticated = true, .completed = true};
        quietPrompts();
        // The lock is open from the start, so no response is held back for it.
        lock.set(true);
        gate = std::make_unique<AuthGate>(AuthGate::Deps{.session = session, .signIn = signIn, .clock = clock,
                                                         .appLockReady = lock, .rootNavigator = {},
                                                         .notifications = &notifications});
    }

    // Declared before the service that refers to it, as the service is declared before the gate
    // that uses it.
    AbsentCenter center;
    int sent = 0;
    NotificationService notifications{{.center = center,
                                       .readAccessToken = []() -> QCoro::Task<std::optional<QString>> {
                                           // A token is on hand, so the fall-back could send if it
                                           // wanted to. That gives a count of zero its meaning.
                                           co_return QStringLiteral("t");
                                       },
                                       .apiOrigin = [] { return QStringLiteral("https://127.0.0.1:9"); },
                                       .send = [this](HttpRequest) -> QCoro::Task<HttpResult> {
                                           // Nothing leaves the process: a request is counted and
                                           // answered with status 200.
                                           ++sent;
                                           co_return HttpResult(HttpResponse{.status = 200, .body = {}, .headers = {}});
                                       }}};
    AppLockReadiness lock;
    std::unique_ptr<AuthGate> gate;
};

TEST_F(GateFallback, ADeclineIsSentOnceEvenWhenItsNotificationCannotBeCleared)
{
    int callActions = 0;
    QObject::connect(&notifications, &NotificationService::callActionEvents, [&callActions] { ++callActions; });
    startGate();
    // The session is idle, so the gate turns the decline into a reject by id. Clearing the
    // notification fails, because AbsentCenter throws from cancel(), and that failure must not be
    // taken for a decline nobody handled.
    runTask(notifications.handleResponse(
        {.notificationId = 9998, .actionId = QStringLiteral("decline_call"),
         .payload = QStringLiteral(R"({"kind":"call","from":"u2","chatId":"c1","callSessionId":"s1"})")}));
    EXPECT_EQ(session.count("reject:u2:notification"), 1);
    EXPECT_EQ(sent, 0) << "the fall-back did not reject it again over HTTP";
    EXPECT_EQ(callActions, 0) << "nor through the call's own decline";
    app.reset(); // the window goes before what this test lent it
}

// A reply the message road refused is not handed to the fall-back: a second
// road would send it again (from whichever account is current by then).
TEST_F(GateFallback, AReplyGoesOnceThroughTheMessageRoadEvenWhenItFails)
{
    int fallbackReplies = 0;
    // Installed to catch the fall-back's own way of replying, next to the HTTP requests counted by
    // the fixture.
    notifications.setReplySender([&fallbackReplies](QString, QString, QString, std::optional<QString>) -> QCoro::Task<> {
        ++fallbackReplies;
        co_return;
    });
    startGate();
    const NotificationResponse reply{.actionId = QStringLiteral("reply_message"),
                                     .payload = QStringLiteral(R"({"kind":"message","chatId":"c1"})"),
                                     .inputs = {{QStringLiteral("reply"), QStringLiteral("hi")}}};
    // Runs the reply with both kinds of answer, none and a text. In either case one send on the
    // session is the whole story, and neither fall-back counter may move.
    for (const std::optional<QString> &answer : {std::optional<QString>(), std::optional(QStringLiteral("Аккаунт изменился"))}) {
        session.calls.clear();
        session.sendAnswer = answer;
        runTask(notifications.handleResponse(reply));
        EXPECT_EQ(session.count("send"), 1);
    }
    EXPECT_EQ(fallbackReplies, 0);
    EXPECT_EQ(sent, 0);
}

TEST_F(Gate, EveryScreensGlassFollowsTheGlassLookAndThePerformanceSettings)
{
    PerformanceSettings performance;
    performance.setMode(VelminaPerformanceMode::maximumBeauty);
    // Stored before GlassLookSettings is made from the same preferences, so the look starts with
    // the glass on.
    saveLiquidGlassPreference(preferences, LiquidGlassPreference::on);
    GlassLookSettings look(preferences);
    // Built without makeApp(), which passes neither the performance settings nor the look. Both
    // are locals of this test and are lent by pointer.
    app = std::make_unique<VelminaApp>(VelminaApp::Deps{.session = session,
                                                        .signIn = signIn,
                                                        .clock = clock,
                                                        .performance = &performance,
                                                        .preferences = &preferences,
                                                        .glassLook = &look});
    const VelminaGlassScope *scope = VelminaGlassScope::nearest(app.get());
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->mode(), VelminaPerformanceMode::maximumBeauty);
    // The glass starts without a frost value of its own; one appears when the frosted look is
    // chosen below.
    EXPECT_EQ(scope->frost(), std::nullopt);

    look.setLook(GlassLook::frosted); // the look loaded after the first frame, or chosen
    ASSERT_TRUE(scope->frost().has_value());
    // The scope was fetched once and is still the same object, so the change reached it live,
    // without a new window.
    EXPECT_DOUBLE_EQ(*scope->frost(), look.frostBlur());

    // The saver overrides the chosen mode: the scope is switched off although maximumBeauty was
    // asked for.
    performance.setBatterySaverEnabled(true);
    performance.applyBatteryStatus(15, false); // low and not charging: no glass
    EXPECT_FALSE(scope->enabled());
    app.reset(); // the window goes before what this test lent it
}

TEST_F(Gate, AChatNotificationClickedWhileSignedOutOpensAfterSignIn)
{
    AbsentCenter center;
    NotificationService notifications({.center = center,
                                       .writeSecret = [this](QString key, QString value) -> QCoro::Task<> {
                                           // Writes into the map that takePendingSecret() reads,
                                           // so what the service stores here is what the gate
                                           // finds after sign-in.
                                           session.secrets[key] = value;
                                           co_return;
                                       }});
    session.state.completed = true;
    session.chats[QStringLiteral("c1")] = Chat::make({.id = QStringLiteral("c1"), .type = QStringLiteral("group"),
                                                       .name = QStringLiteral("Семья")});
    app = std::make_unique<VelminaApp>(VelminaApp::Deps{.session = session,
                                                        .signIn = signIn,
                                                        .clock = clock,
                                                        .notifications = &notifications,
                                                        .preferences = &preferences,
                                                        .versionText = QStringLiteral("1.3.3-261-windows")});
    app->media()->setReducedMotion(true);
    app->resize(800, 600);
    app->show();
    settle();
    // The gate refuses the tap because nobody is signed in, and the service then stores the
    // payload under its pending key. No page opens yet.
    runTask(notifications.handleResponse({.payload = QStringLiteral(R"({"kind":"message","chatId":"c1"})")}));
    settle();
    EXPECT_EQ(nav().depth(), 1);
    EXPECT_EQ(session.secrets.count(QStringLiteral("pending_notification_payload")), 1u);

    // Keeps the news and security pages away, so the chat page is the one left on top.
    quietPrompts();
    session.signIn();
    settle();
    EXPECT_EQ(nav().topRouteName(), QStringLiteral("/chat/c1"));
    // takePendingSecret() erases what it returns, so an empty map proves that the payload was read
    // and will not open the chat again.
    EXPECT_TRUE(session.secrets.empty()) << "the pending payload is consumed";
    app.reset(); // the window goes before what this test lent it
}

// ---- app links ---------------------------------------------------------------------

TEST_F(Gate, AProfileLinkWaitsForSignInAResetLinkDoesNot)
{
    session.state.completed = true;
    makeApp();
    // Nobody is signed in, so the gate keeps the link and shows nothing; it opens at the end of
    // this test.
    app->gate()->handleIncomingAppLink(QUrl(QStringLiteral("velmina://profile/anna")));
    settle();
    EXPECT_EQ(nav().depth(), 1);
    // A reset link serves people who cannot sign in, so it opens over the login screen at once.
    app->gate()->handleIncomingAppLink(QUrl(QStringLiteral("velmina://reset/abc")));
    settle();
    ASSERT_EQ(nav().topRouteName(), QStringLiteral("ResetPasswordScreen"));
    EXPECT_EQ(resetCodeShown(), QStringLiteral("abc"));
    // The same link again while its page is open adds no second page: depth stays at the first
    // route plus one.
    app->gate()->handleIncomingAppLink(QUrl(QStringLiteral("velmina://reset/abc")));
    settle();
    EXPECT_EQ(nav().depth(), 2) << "the same token while its screen is open";
    nav().pop();
    settle();

    quietPrompts();
    session.signIn();
    settle();
    ASSERT_EQ(nav().topRouteName(), QStringLiteral("ProfileScreen"));
    // The reference is the last part of the link that was held since before the sign-in.
    EXPECT_EQ(nav().top()->property("reference").toString(), QStringLiteral("anna"));
}

// The shared state outlives the window. The rings its calls start go
// through the window's sounds, which go with the window: the state's end,
// which stops any ring, must not reach them after it has gone.
TEST_F(Gate, TheStateOutlivingTheWindowRingsNoMoreThroughIt)
{
    int ringCalls = 0;
    // Each call is answered, because an unanswered one would leave its caller suspended. Just the
    // methods whose name begins with "ringtone" are counted.
    host.setMethodCallHandler([&](const channel::MethodCall &call, std::unique_ptr<channel::MethodResult> result) {
        if (call.method.starts_with("ringtone"))
            ++ringCalls;
        result->success();
    });
    // Has to come before makeApp(), which hands the service and the shell to the window.
    useDesktop();
    OfflineState offline(clock, dir.path());
    AppState &state = offline.state;
    appState = &state;
    makeApp();
    app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Delivers what the closing window itself sent. The counter is cleared after this, so a ring
    // stopped by the window's own end is not blamed on the state.
    messenger.runPending();
    ringCalls = 0;
    // Ends the calls while the state is alive and the window is gone. Anything it still sent to
    // the host would be delivered by the next line and counted.
    state.calls().dispose();
    messenger.runPending();
    settle();
    EXPECT_EQ(ringCalls, 0) << "the state rang through the window's sounds after the window had gone";
}

// With the shared state the root view builds the pages a link names: a
// profile link opens the profile of its reference, and the window builds
// every settings page by its kind for the pages that name one.
TEST_F(Gate, WithTheSharedStateAProfileLinkOpensTheProfileAndTheWindowBuildsSettingsPages)
{
    OfflineState offline(clock, dir.path());
    AppState &state = offline.state;
    appState = &state;
    // The window goes before the state it shows, also when a check fails.
    const auto closeApp = qScopeGuard([this] {
        // The guard is declared after `offline`, so it runs first when the test is left, at
        // whatever point that happens.
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    session.state.completed = true;
    quietPrompts();
    makeApp();
    session.signIn();
    settle();
    app->gate()->handleIncomingAppLink(QUrl(QStringLiteral("velmina://profile/anna")));
    settle();
    auto *profile = qobject_cast<ProfileScreen *>(nav().top());
    ASSERT_TRUE(profile) << nav().topRouteName().toStdString();
    EXPECT_EQ(nav().topRouteName(), QStringLiteral("ProfileScreen"));
    // With the shared state a real profile page is built and knows its user; without it the test
    // above can read just a property.
    EXPECT_EQ(profile->shownUserId(), QStringLiteral("anna"));

    SettingsPages *pages = SettingsPages::of(profile);
    ASSERT_TRUE(pages);
    // The page is built without a place in the window, so the test holds it and deletes it at the
    // end.
    std::unique_ptr<QWidget> privacy(pages->build(SettingsPage::privacy));
    EXPECT_TRUE(qobject_cast<PrivacySettingsScreen *>(privacy.get()));
}

// A link the program is started with again (the browser's return from an
// external sign-in or a cloud-disk connection) reaches the running gate, as
// the links of the first start do.
TEST_F(Gate, LinksOfTheFirstAndOfASecondStartReachTheGate)
{
    session.state.completed = true;
    useDesktop({QStringLiteral("velmina://reset/first")});
    makeApp();
    // Waits on a condition, since the link passes through the service and its channel and may need
    // more passes than settle() makes.
    ASSERT_TRUE(velmina::testing::processEventsUntil(
        [&] { return nav().topRouteName() == QLatin1String("ResetPasswordScreen"); }));
    EXPECT_EQ(resetCodeShown(), QStringLiteral("first"));
    // Closes the first page, so that the second wait cannot succeed on the page already open.
    nav().pop();
    settle();

    // Arguments arrive as the second start was given them, so one that is no link comes first and
    // has to be passed over.
    host.invokeMethod("secondInstance", channel::EncodableList{"--flag", "velmina://reset/second"});
    ASSERT_TRUE(velmina::testing::processEventsUntil(
        [&] { return nav().topRouteName() == QLatin1String("ResetPasswordScreen"); }))
        << "the second start's link never reached the gate";
    EXPECT_EQ(resetCodeShown(), QStringLiteral("second"));
    // A link goes either to the listener or into the queue. If it did both, a later listener would
    // open it a second time.
    EXPECT_TRUE(desktop->takePendingLinks().isEmpty()) << "the link was also queued for a listener to come";
}

// Each activation checks for a pending notification again 350 ms later and
// each wake or unlock resumes the session 2 s later; a burst of them keeps
// one wait of each kind and resumes the session once.
TEST_F(Gate, ABurstOfResumesKeepsOneWaitOfEachKind)
{
    session.state.completed = true;
    useDesktop();
    makeApp();
    // One event of each kind starts both waits, and the number of timers after them is the measure
    // for the burst.
    app->gate()->onWindowLifecycle(true);
    Q_EMIT shell.events(QStringLiteral("powerResumed"));
    settle();
    const int waits = clock.pendingTimers();
    for (int i = 0; i < 40; ++i) {
        app->gate()->onWindowLifecycle(true);
        // Wake and unlock take turns, so the two must share one wait; separate ones would raise
        // the count.
        Q_EMIT shell.events(i % 2 ? QStringLiteral("powerResumed") : QStringLiteral("sessionUnlocked"));
        // 40 steps of 10 ms make 400 ms: longer than the 350 ms check, well short of the 2 s
        // resume. No resume can therefore have run inside the burst.
        clock.advance(10ms);
    }
    settle();
    EXPECT_EQ(clock.pendingTimers(), waits);
    // Counted from the last event, so a wait that was started again by each event has run out as
    // well. 41 wake or unlock events have led to one resume.
    clock.advance(AuthGate::kResumeDelay);
    settle();
    EXPECT_EQ(session.count("lifecycleResume"), 1);
}

// ---- the user's look ----------------------------------------------------------------------

// The colour of the page at a corner of the window, as painted.
QColor paintedPage(QWidget &root)
{
    // Reads near the bottom left corner, at (3, 796) in a window 800 high, where the page's own
    // background shows.
    return root.grab().toImage().pixelColor(3, root.height() - 4);
}

// The palette the user chose paints the root view in the theme the desktop
// asks for ("system" is the theme until the state says otherwise), and a
// change of either is painted at once, without a restart.
TEST_F(Gate, AStoredPalettePaintsDarkWhileTheDesktopIsDarkAndFollowsBothLive)
{
    session.state.completed = true;
    // Starts from a complete custom palette and changes just the two backgrounds, so a painted
    // corner tells which palette and which of its sides is in use.
    const auto palette = [](const char *light, const char *dark) {
        AppColorPalette::Fields fields = AppColorPalette::custom(QColor(QStringLiteral("#3a7bd5"))).fields();
        fields.id = QStringLiteral("custom");
        fields.background = QColor(QString::fromLatin1(light));
        fields.darkBackground = QColor(QString::fromLatin1(dark));
        return AppColorPalette(fields);
    };
    // The save answers with an error or nothing, and a failed save would make the colours below
    // meaningless. It comes before makeApp(), so the window starts with this palette.
    ASSERT_FALSE(saveAppPalette(preferences, palette("#fbf3e4", "#10243a")).has_value());
    systemDark = true;
    makeApp();
    ThemeController &theme = *app->theme();
    // Jumps to the end of the colour transition; a picture taken in the middle would show a mixed
    // colour.
    theme.finishAnimation();
    EXPECT_TRUE(theme.targetTheme().dark);
    EXPECT_EQ(paintedPage(*app).name().toStdString(), "#10243a");

    systemDark = false;
    // Changing the field alone does nothing. The root view asks for the desktop's mode again when
    // it gets this event, and sendEvent() delivers it before returning.
    QEvent changed(QEvent::ThemeChange);
    QCoreApplication::sendEvent(app.get(), &changed);
    theme.finishAnimation();
    EXPECT_FALSE(theme.targetTheme().dark);
    EXPECT_EQ(paintedPage(*app).name().toStdString(), "#fbf3e4");

    // No event is sent this time: saving the palette is enough for the open window to take it up.
    // The desktop is light by now, so the light background is the one expected.
    ASSERT_FALSE(saveAppPalette(preferences, palette("#e4fbf0", "#2a103a")).has_value());
    theme.finishAnimation();
    EXPECT_EQ(paintedPage(*app).name().toStdString(), "#e4fbf0");
}

// The theme the user chooses reaches the root view at once, and a chosen
// light or dark stands whatever the desktop says.
TEST_F(Gate, TheChosenThemeReachesTheRootViewLive)
{
    OfflineState offline(clock, dir.path());
    AppState &state = offline.state;
    appState = &state;
    session.state.completed = true;
    // The desktop stays dark throughout, so "light" has to win against it, while "system" has to
    // follow it.
    systemDark = true;
    makeApp();
    ThemeController &theme = *app->theme();
    for (const char *chosen : {"light", "dark", "system"}) {
        // Applied here at once; without a session it is not sent anywhere.
        runTask(state.appearance().setThemeMode(QString::fromLatin1(chosen)));
        clock.advance(100ms); // the state's coalesced notice
        theme.finishAnimation();
        EXPECT_EQ(theme.themeKey().toStdString(), chosen);
        // Light expects false; dark and system both expect true, one by choice and the other from
        // the desktop.
        EXPECT_EQ(theme.targetTheme().dark, std::string_view(chosen) != "light") << chosen;
    }
    // The state is a local of this test and ends before TearDown(), so the window has to go here.
    app.reset();
}

// The desktop's text size is read again when the desktop's fonts change.
TEST_F(Gate, TheSystemTextSizeReachesThePagesLive)
{
    session.state.completed = true;
    makeApp();
    EXPECT_DOUBLE_EQ(app->media()->textScaler().factor(), 1.0);
    systemScale = 1.5;
    // As with the dark mode, the new scale is asked for when the event arrives; the field alone
    // changes nothing.
    QEvent changed(QEvent::ApplicationFontChange);
    // The event is handled inside this call, so the new factor can be read on the next line.
    QCoreApplication::sendEvent(app.get(), &changed);
    EXPECT_DOUBLE_EQ(app->media()->textScaler().factor(), 1.5);
}

// ---- the start-up window ------------------------------------------------------------------

TEST_F(Gate, StartUpWindowScreenshots)
{
    session.state.completed = true;
    for (const char *theme : {"light", "dark"}) {
        for (int width : {400, 1200}) {
            // The old window goes before makeApp() builds the next, so there are never two at once
            // on the same session.
            app.reset();
            // The narrow window is 400 by 720 and the wide one 1200 by 800, one picture of each
            // per theme.
            makeApp(QSize(width, width == 400 ? 720 : 800));
            app->theme()->setThemeKey(QString::fromLatin1(theme));
            app->theme()->finishAnimation();
            settle();
            // The pictures are for people; the test itself checks that the login screen is what
            // they show.
            EXPECT_EQ(screen(), QStringLiteral("LoginScreen"));
            velmina::testing::saveScreenshot(app.get(), QStringLiteral("startup_login_%1_%2").arg(width).arg(QLatin1String(theme)));
        }
    }
}

} // namespace

namespace {

// ---- the update offer's panel ----------------------------------------------------------------

TEST(UpdatePanel, ShowsTheServersTextsAsPlainTextAndTheVersions)
{
    FakeClock clock;
    for (const char *theme : {"light", "dark"}) {
        for (int width : {400, 1200}) {
            QWidget root;
            (new MediaSettings(&root))->setReducedMotion(true);
            auto *controller = new ThemeController(&root);
            controller->setThemeKey(QString::fromLatin1(theme));
            // Brings the colours to their final values before the panel is shown and its picture
            // taken.
            controller->finishAnimation();
            auto *layout = new QVBoxLayout(&root);
            layout->setContentsMargins(0, 0, 0, 0);
            int updates = 0;
            int closes = 0;
            const AppUpdateInfo info{.currentVersion = QStringLiteral("1.3.3"),
                                     .currentBuild = 110,
                                     .latestVersion = QStringLiteral("1.4.0"),
                                     .latestBuild = 120,
                                     .title = QStringLiteral("<b>Доступно обновление</b>"),
                                     .message = QStringLiteral("Скачайте и запустите новый установщик — переписка и "
                                                               "настройки останутся."),
                                     .updatePage = AppUpdateService::officialUpdatePage()};
            auto *panel = new AppUpdatePanel(info, [&updates] { ++updates; }, [&closes] { ++closes; });
            layout->addWidget(panel);
            root.resize(width, width == 400 ? 720 : 800);
            root.show();
            settle();
            auto *title = panel->findChild<QLabel *>(QStringLiteral("title"));
            ASSERT_NE(title, nullptr);
            // The title above contains a <b> tag on purpose. A label that guesses its format would
            // treat it as markup, so the text sent by the server must be fixed as plain.
            EXPECT_EQ(title->textFormat(), Qt::PlainText);
            // Each version is followed by its build number in brackets, the installed one first:
            // 1.3.3 with 110, then 1.4.0 with 120.
            EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("versions"))->text(),
                      QStringLiteral("1.3.3 (110)  →  1.4.0 (120)"));
            EXPECT_NE(panel->findChild<QWidget *>(QStringLiteral("app-update-card")), nullptr);
            // Both buttons are clicked on the same panel, and each counter must end at 1: a button
            // wired to the other's callback would leave one at 2 and the other at 0.
            panel->findChild<QAbstractButton *>(QStringLiteral("update"))->click();
            panel->findChild<QAbstractButton *>(QStringLiteral("close"))->click();
            EXPECT_EQ(updates, 1);
            EXPECT_EQ(closes, 1);
            velmina::testing::saveScreenshot(&root, QStringLiteral("update_offer_%1_%2").arg(width).arg(QLatin1String(theme)));
        }
    }
}

} // namespace

// ---- shared payloads ---------------------------------------------------------------

namespace {

// The text goes through fromUtf8() because the tests pass Cyrillic, which fromLatin1() would
// garble; the ids are plain ASCII.
AndroidSharePayload sharedText(const char *id, const char *text)
{
    return {.id = QString::fromLatin1(id), .text = QString::fromUtf8(text)};
}

} // namespace

TEST_F(Gate, SharedPayloadsOpenOneAtATimeAndThePickerClosesWhenTheLockEngages)
{
    AppLockReadiness lock;
    QWidget window;
    // A navigator of the test's own, owned by the window. The gate is declared later and so is
    // destroyed before it.
    auto *navigator = new Navigator(&window);
    window.resize(400, 700);
    window.show();
    QStringList built;
    AuthGate gate({.session = session, .signIn = signIn, .clock = clock, .appLockReady = lock,
                   .rootNavigator = [navigator] { return navigator; },
                   .buildSharePicker = [&built](const AndroidSharePayload &payload) -> QWidget * {
                       // The id is noted each time a picker is built, so the list shows which
                       // payloads were opened and in what order.
                       built.push_back(payload.id);
                       return new NavigatorPage;
                   }});
    // The first route has to be there before a picker can be put over it. The push is left running
    // on its own, since the test does not wait for this page to close.
    spawnDetached(withoutResult(navigator->push(new NavigatorPage, QStringLiteral("/"))));
    settle();
    // Signed out and locked: the payload waits; a newer one replaces it.
    gate.handleIncomingSharePayload(sharedText("p1", "раз"));
    gate.handleIncomingSharePayload(sharedText("p2", "два"));
    settle();
    EXPECT_TRUE(built.isEmpty());
    // The replaced payload is marked as handled though it was never shown, so it is not taken up
    // again later.
    EXPECT_EQ(gate.shares().handled(), QStringList{QStringLiteral("p1")});
    session.signIn();
    // Both conditions are now met, an account and an open lock, and the waiting "p2" opens.
    lock.set(true);
    settle();
    ASSERT_EQ(built, QStringList{QStringLiteral("p2")});
    EXPECT_EQ(navigator->topRouteName(), QStringLiteral("ShareChatPickerScreen"));
    // One at a time: the next waits for this picker to close.
    gate.handleIncomingSharePayload(sharedText("p3", "три"));
    settle();
    EXPECT_EQ(built.size(), 1);
    // The lock engages: the picker goes and the waiting one stays until the lock is ready again.
    lock.set(false);
    settle();
    EXPECT_NE(navigator->topRouteName(), QStringLiteral("ShareChatPickerScreen"));
    EXPECT_EQ(built.size(), 1);
    // The lock opens again and "p3" gets its turn. "p2" does not come back, although its picker
    // was closed by the lock and not by the user.
    lock.set(true);
    settle();
    EXPECT_EQ(built, (QStringList{QStringLiteral("p2"), QStringLiteral("p3")}));
    // An empty payload opens nothing.
    navigator->pop();
    settle();
    // Text made of spaces counts as empty. The picker of "p3" was popped just before, so nothing
    // else is left that could hold this payload back.
    gate.handleIncomingSharePayload(sharedText("p4", "   "));
    settle();
    EXPECT_EQ(built.size(), 2);
}
