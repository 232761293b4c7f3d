// The other ways back in while signed out: the QR code another device
// confirms, the recovery request and the password reset, login support
// without an account, and the notice of a restricted account.

#include "state/session/app_state_test_support.h"
#include "state/session/session_state.h"

#include "l10n/app_lang.h"
#include "startup/velmina_app.h"
#ifdef VELMINA_TEST_READS_QR
#include "support/qr_decode.h"
#endif
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/auth/auth_input.h"
#include "ui/auth/login_challenge_screen.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/login_support_screen.h"
#include "ui/auth/outlined_button.h"
#include "ui/auth/password_recovery_screen.h"
#include "ui/auth/phone_auth_entry.h"
#include "ui/auth/qr_login_screen.h"
#include "ui/auth/security_restriction_screen.h"
#include "ui/auth/sign_in_session.h"
#include "ui/gate/auth_gate.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/qr_login_panel.h"
#include "utils/completion.h"
#include "utils/windows_log.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QToolButton>

#include <deque>

using namespace velmina;
using namespace velmina::testing;
using namespace std::chrono_literals;

namespace {

// Five rounds let short chains finish, where handling one event queues the next. It does not wait
// for the server: processEvents() returns once nothing is pending, so steps that need a network
// answer use processEventsUntil() instead. Deferred deletions are not left to it either, which is
// why tests call sendPostedEvents() for them by hand.
void settleAccess()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The state's session with the QR calls and the recovery requests held by
// the test: each waits for an answer the test gives (or, with `passThrough`,
// goes to the server once released).
class HeldSession final : public AppStateSignInSession {
public:
    using AppStateSignInSession::AppStateSignInSession;

    // One parked call. The default initializer gives each entry its own completion, so hold() can
    // build one from the two strings alone.
    struct Held {
        // The kind the tests ask for: "generate", "status" or "claim", and for an authentication
        // request its path.
        QString what;
        // The token id for "status" and "claim", so a test can tell which code was asked about;
        // empty for the other kinds.
        QString argument;
        std::shared_ptr<Completion<std::optional<Json>>> answer = std::make_shared<Completion<std::optional<Json>>>();
    };
    // Calls in order of arrival. An answered entry stays until the list is cleared, and adding to
    // a deque leaves references to its elements valid, so a pointer from waiting() holds until the
    // next clear().
    std::deque<Held> held;
    // On from the start, so a test that wants the real server for the QR calls turns it off before
    // the page makes its first request. Each call reads the flag when it begins; a call already
    // held is not let go by changing it.
    bool holdQr = true;
    // Holds whatever goes through postAuthRequest(), not just the start of a recovery.
    bool holdRecovery = false;

    // Counts answered calls too, so it tells how many were made since the last clear(), not how
    // many are still open.
    int count(const QString &what) const
    {
        return static_cast<int>(std::count_if(held.begin(), held.end(), [&](const Held &h) { return h.what == what; }));
    }
    // The oldest unanswered call of the kind.
    Held *waiting(const QString &what)
    {
        // Entries are in order of arrival, so the first open match is the oldest. Skipping the
        // completed ones lets two answer() calls for the same kind reach two different requests.
        for (Held &h : held)
            if (h.what == what && !h.answer->isCompleted())
                return &h;
        // Null doubles as "not asked yet", which is how tests use it as the condition of
        // processEventsUntil().
        return nullptr;
    }
    // Answers it; none lets it through to the server.
    void answer(const QString &what, std::optional<Json> value)
    {
        Held *h = waiting(what);
        // A fatal assertion leaves just this helper. The calling test goes on after it, with the
        // failure already recorded.
        ASSERT_NE(h, nullptr) << what.toStdString();
        h->answer->complete(std::move(value));
    }

    // Takes one of three ways: straight to the server when nothing is held, back to the screen
    // with the Json the test gave, or on to the server after the test released it with an empty
    // optional. The status and claim calls follow the same pattern.
    QCoro::Task<Json> generateQrLogin() override
    {
        if (!holdQr) {
            auto direct = AppStateSignInSession::generateQrLogin();
            co_return co_await std::move(direct);
        }
        auto wait = hold(QStringLiteral("generate"), {});
        // A value ends the call here; std::nullopt falls through to the real request below.
        // LeavingWhileTheClaimRunsStillSignsIn releases all three kinds that way to work with a
        // real code while still choosing the moment of each step.
        const std::optional<Json> given = co_await std::move(wait);
        if (given)
            co_return *given;
        auto passed = AppStateSignInSession::generateQrLogin();
        co_return co_await std::move(passed);
    }
    QCoro::Task<Json> checkQrLoginStatus(QString tokenId) override
    {
        if (!holdQr) {
            auto direct = AppStateSignInSession::checkQrLoginStatus(tokenId);
            co_return co_await std::move(direct);
        }
        auto wait = hold(QStringLiteral("status"), tokenId);
        const std::optional<Json> given = co_await std::move(wait);
        if (given)
            co_return *given;
        // The token id was taken by value, so it lives in the coroutine frame and is still valid
        // after the wait, however long the test held the call.
        auto passed = AppStateSignInSession::checkQrLoginStatus(tokenId);
        co_return co_await std::move(passed);
    }
    // Records the token id alone. The challenge and the signature are kept in the frame for a
    // released call, so tests that care about them must look at what the server received.
    QCoro::Task<Json> claimQrLogin(QString tokenId, QString challenge, QString signature) override
    {
        if (!holdQr) {
            auto direct = AppStateSignInSession::claimQrLogin(tokenId, challenge, signature);
            co_return co_await std::move(direct);
        }
        auto wait = hold(QStringLiteral("claim"), tokenId);
        const std::optional<Json> given = co_await std::move(wait);
        if (given)
            co_return *given;
        auto passed = AppStateSignInSession::claimQrLogin(tokenId, challenge, signature);
        co_return co_await std::move(passed);
    }
    // The path itself is the kind to wait for, written as the caller passes it:
    // "/auth/security/recovery/start" here, while the server's own request list shows the same
    // route with "/api" in front. The body is not recorded in the held entry.
    QCoro::Task<Json> postAuthRequest(QString path, Json body, std::optional<QString> email) override
    {
        if (holdRecovery) {
            auto wait = hold(path, {});
            const std::optional<Json> given = co_await std::move(wait);
            if (given)
                co_return *given;
        }
        auto passed = AppStateSignInSession::postAuthRequest(path, body, email);
        co_return co_await std::move(passed);
    }

private:
    // QCoro tasks start running at once, so the entry is in the list as soon as this is called,
    // before the caller awaits the result. Tests rely on that when they answer right after a
    // click.
    QCoro::Task<std::optional<Json>> hold(QString what, QString argument)
    {
        // The wait has to be taken from back() before the coroutine suspends. Once it is
        // suspended, another call may add an entry and back() would be that one.
        held.push_back(Held{std::move(what), std::move(argument)});
        // The wait holds the answer's state, not the answer: a call the
        // test drops (the held list cleared, the session gone) ends then as
        // abandoned, instead of waiting on forever.
        auto wait = held.back().answer->wait();
        co_return co_await std::move(wait);
    }
};

// Fixture for the signed-out screens: the app state on the test server, the two sessions the
// window is built from, and helpers to drive pages. SetUp() builds no window, because many tests
// first set a hold flag, fill the vault or sign in; each calls makeApp() when it is ready.
class Access : public AppStateTest {
protected:
    void SetUp() override
    {
        // These two are reset through static functions, so what they hold is not tied to this
        // fixture and would carry over from the test before.
        WindowsLog::resetForTest();
        AppLang::resetForTest();
        makeOnServer();
        // Several tests check exact request counts, such as one claim or no recovery start, so the
        // server is put back before the test makes requests of its own.
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        session = std::make_unique<HeldSession>(*state);
        gateSession = std::make_unique<AppStateGateSession>(*state);
        // The restore of a stored session is run to its end here. With it still open, the gate
        // might not yet have settled on the sign-in page when a test looks at it.
        runTask(state->session().initialize());
        ASSERT_TRUE(state->session().restoreCompleted());
    }
    // The order matters. The window was built with references to both sessions and has to go
    // first; the widgets it left for deferred deletion go next, while the sessions still exist;
    // the sessions follow, as they refer to the state. Resetting an empty pointer does nothing, so
    // this also works when SetUp() failed halfway.
    void TearDown() override
    {
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gateSession.reset();
        session.reset();
    }

    // Builds the window, replacing the one before, so a test may call it repeatedly; shots() does
    // so four times. The state, the vault and the server keep their contents between the windows,
    // which is how a stored ticket or a signed-in account is carried from one to the next.
    void makeApp(QSize size = {500, 820}, const char *theme = "light")
    {
        // The old window and its deferred deletions are finished before the held calls are
        // cleared, so that no page of it is left to add another call to the list.
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // What the screens of the last app still waited for is dropped.
        session->held.clear();
        app = std::make_unique<VelminaApp>(VelminaApp::Deps{
            .session = *gateSession, .signIn = *session, .clock = clock, .preferences = &preferences});
        // Reduced motion and a finished theme change leave no half-blended colours, so screenshots
        // and the pixel probes of the QR code see the final picture.
        app->media()->setReducedMotion(true);
        app->theme()->setThemeKey(QString::fromLatin1(theme));
        app->theme()->finishAnimation();
        app->resize(size);
        app->show();
        // Time in these tests moves by hand. This lets the short timers started while showing the
        // window run before the test begins.
        clock.advance(100ms);
        settleAccess();
    }
    Navigator &nav() { return *app->navigator(); }
    QString gateScreen() { return app->gate()->currentScreenName(); }
    // Null when the page on top is of another type, so tests check the result before they use it.
    template <typename T>
    T *top()
    {
        return qobject_cast<T *>(nav().top());
    }
    // Opens a page and hands it back for the test to drive. The pointer is good for as long as the
    // page is open: after a pop the page is deleted, so tests open a new one, or hold a QPointer
    // where the page may go on its own.
    template <typename T>
    T *push(T *page, const QString &route)
    {
        // The task of a push brings the page's result, which no test here wants, so it runs
        // detached. Awaiting it would block until the page is left.
        spawnDetached(withoutResult(nav().push(page, route)));
        nav().finishTransition();
        settleAccess();
        return page;
    }
    // Sends one key event per character instead of calling setText(), so the field's key handling
    // and its textEdited signal run as they do for a user. Old text is cleared first, so typing
    // twice replaces rather than appends.
    void type(AuthTextField *field, const QString &text)
    {
        field->edit()->clear();
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, field->edit(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    // The same for the multi-line boxes, which are plain QPlainTextEdit widgets without an
    // AuthTextField around them.
    void typeBox(QPlainTextEdit *edit, const QString &text)
    {
        edit->clear();
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    // The text of the notice now on show. An empty string stands for no notice as well as for no
    // overlay host, so isEmpty() reads as "nothing is shown".
    QString snack()
    {
        OverlayHost *host = OverlayHost::of(app.get());
        return host && host->currentSnack() ? host->currentSnack()->text() : QString();
    }
    void shot(const QString &name) { saveScreenshot(app.get(), name); }
    // Every width and theme the screens are looked at in.
    template <typename Build>
    void shots(const QString &name, Build build)
    {
        // Two themes and two widths make four files for each name, such as
        // auth_qr_loading_400_light.
        for (const char *theme : {"light", "dark"})
            for (const int width : {400, 1200}) {
                // Each picture gets a new window, but what build() did to the server, the vault or
                // the session is still there in the next round. A build step therefore has to work
                // four times in a row.
                makeApp({width, 820}, theme);
                // An assertion that fails inside build() ends that lambda and not the loop; the
                // picture is then still taken and shows where it stopped.
                build();
                settleAccess();
                shot(QStringLiteral("%1_%2_%3").arg(name).arg(width).arg(QLatin1String(theme)));
            }
    }

    // Members are destroyed in reverse order, so the window, declared last, goes before the
    // sessions it refers to even without TearDown().
    std::unique_ptr<HeldSession> session;
    std::unique_ptr<AppStateGateSession> gateSession;
    std::unique_ptr<VelminaApp> app;
};

// ---- QR sign-in -----------------------------------------------------------------------

Json codeAnswer(const QString &tokenId, Json expiresIn = 60)
{
    // A successful answer still carries "error", set to null, so a check for the mere presence of
    // the key would take it for a failure. The lifetime is a Json rather than an int so that a
    // test can also send it as text.
    return Json{{"error", nullptr}, {"tokenId", tokenId.toStdString()}, {"challenge", "ch"}, {"signature", "sig"},
                {"expiresIn", expiresIn}};
}

TEST(QrLoginLifetime, TheServersLifetimeIsReadAsAnIntegerOrItsText)
{
    // Integers count as they are, zero and negative ones included; text is trimmed and then read,
    // so " 45 " gives 45. What is no whole number falls back to 60: "abc", 12.5, a JSON null and a
    // missing field.
    const struct {
        std::optional<Json> given;
        int lifetime;
    } rows[] = {{Json(90), 90}, {Json("90"), 90}, {Json(" 45 "), 45}, {Json("abc"), 60}, {std::nullopt, 60},
                {Json(nullptr), 60}, {Json(0), 0}, {Json(-5), -5}, {Json(12.5), 60}};
    // A missing field is passed as a null pointer, which keeps it apart from a field that is
    // present and holds JSON null.
    for (const auto &row : rows)
        EXPECT_EQ(QrLoginDisplayScreen::lifetimeOf(row.given ? &*row.given : nullptr), row.lifetime)
            << (row.given ? row.given->dump() : "<absent>");
    // Compared as text, not as parsed JSON, so the order t, c, s and the lack of spaces are fixed
    // too. This is the exact string drawn as the QR code.
    EXPECT_EQ(QrLoginDisplayScreen::payloadFor(QStringLiteral("t1"), QStringLiteral("c"), QStringLiteral("s")),
              QStringLiteral(R"({"t":"t1","c":"c","s":"s"})"));
}

TEST_F(Access, ATextLifetimeCountsAndAZeroOneFailsWithTheNetworkText)
{
    makeApp();
    auto *qr = push(new QrLoginDisplayScreen(*session), QStringLiteral("QrLoginDisplayScreen"));
    // Opening the page is enough to request a code; no button was pressed.
    ASSERT_TRUE(processEventsUntil([&] { return session->waiting(QStringLiteral("generate")) != nullptr; }));
    EXPECT_TRUE(qr->showsSpinner());
    EXPECT_FALSE(qr->refreshButton()->isEnabled()) << "refresh is off while a code is requested";
    // A press meanwhile asks for nothing more.
    spawnDetached(qr->refresh());
    settleAccess();
    EXPECT_EQ(session->count(QStringLiteral("generate")), 1);
    // The lifetime comes as the text "90" here, to show that the page reads it through the same
    // rules as lifetimeOf().
    session->answer(QStringLiteral("generate"), codeAnswer(QStringLiteral("t1"), "90"));
    settleAccess();
    EXPECT_EQ(qr->lifetime(), 90);
    // The test clock has not moved since the answer, so the full lifetime is left.
    EXPECT_EQ(qr->secondsLeft(), 90);
    EXPECT_EQ(qr->status(), QStringLiteral("Ожидание сканирования…"));
    EXPECT_EQ(qr->payload(), QStringLiteral(R"({"t":"t1","c":"ch","s":"sig"})"));

    // No events are awaited between the click and the answer: the click itself has to make the
    // held request, or answer() finds none and fails.
    QTest::mouseClick(qr->refreshButton(), Qt::LeftButton);
    session->answer(QStringLiteral("generate"), codeAnswer(QStringLiteral("t2"), 0));
    settleAccess();
    // The first code must be gone as well. A failed renewal leaves nothing to scan, not the code
    // of before.
    EXPECT_FALSE(qr->payload().has_value());
    EXPECT_EQ(qr->status(), QStringLiteral("Не удалось создать QR. Проверьте сеть и обновите код."));
    EXPECT_FALSE(qr->showsSpinner()) << "the ended code shows the glyph";
    EXPECT_FALSE(qr->pollArmed());
    // With no code and no polling, this button is the way to try again, so it has to come back
    // after a failure.
    EXPECT_TRUE(qr->refreshButton()->isEnabled());
}

TEST_F(Access, AZeroTtlEndsTheCodeOnTheNextTick)
{
    makeApp();
    auto *qr = push(new QrLoginDisplayScreen(*session), QStringLiteral("QrLoginDisplayScreen"));
    ASSERT_TRUE(processEventsUntil([&] { return session->waiting(QStringLiteral("generate")) != nullptr; }));
    session->answer(QStringLiteral("generate"), codeAnswer(QStringLiteral("t1")));
    clock.advance(QrLoginDisplayScreen::kPollInterval);
    ASSERT_TRUE(processEventsUntil([&] { return session->waiting(QStringLiteral("status")) != nullptr; }));
    // One poll interval takes two seconds off the countdown: 60 becomes 58.
    EXPECT_EQ(qr->secondsLeft(), 58);
    // The ttl in a status answer replaces the countdown the page keeps by itself. Zero therefore
    // jumps from 58 to 0, while lifetime() stays at the 60 the code was created with.
    session->answer(QStringLiteral("status"), Json{{"error", nullptr}, {"status", "pending"}, {"ttl", 0}});
    settleAccess();
    EXPECT_EQ(qr->secondsLeft(), 0);
    EXPECT_TRUE(qr->payload().has_value()) << "the ttl alone ends nothing";
    EXPECT_EQ(qr->lifetime(), 60);
    // The end of a code is decided by the one-second tick, not by the status answer, so one more
    // second is needed to see it.
    clock.advance(1s);
    settleAccess();
    EXPECT_FALSE(qr->payload().has_value());
    // This is the text for a countdown that ran out. A status of "expired" from the server has a
    // different one, checked in EachStatusOfTheCodeIsShown.
    EXPECT_EQ(qr->status(), QStringLiteral("Срок действия QR истёк. Нажмите «Обновить»."));
    EXPECT_FALSE(qr->pollArmed());
}

TEST_F(Access, OneStatusRequestAtATimeAndARefreshDropsTheOldAnswer)
{
    makeApp();
    auto *qr = push(new QrLoginDisplayScreen(*session), QStringLiteral("QrLoginDisplayScreen"));
    ASSERT_TRUE(processEventsUntil([&] { return session->waiting(QStringLiteral("generate")) != nullptr; }));
    session->answer(QStringLiteral("generate"), codeAnswer(QStringLiteral("t1")));
    // Four intervals are eight seconds, far from the end of the 60-second code, so a single
    // request cannot be explained by an expired code.
    for (int i = 0; i < 4; ++i)
        clock.advance(QrLoginDisplayScreen::kPollInterval);
    settleAccess();
    EXPECT_EQ(session->count(QStringLiteral("status")), 1) << "a slow answer is not overtaken by the next ticks";
    EXPECT_TRUE(qr->polling());

    // A new code while that request is out: its late answer changes nothing.
    QTest::mouseClick(qr->refreshButton(), Qt::LeftButton);
    session->answer(QStringLiteral("generate"), codeAnswer(QStringLiteral("t2")));
    settleAccess();
    // The request for t1 is the oldest open one, so this answer goes to it and not to a request
    // for t2. Taken at face value, "denied" would end the code now on the screen.
    session->answer(QStringLiteral("status"), Json{{"error", nullptr}, {"status", "denied"}});
    settleAccess();
    EXPECT_EQ(qr->status(), QStringLiteral("Ожидание сканирования…"));
    EXPECT_EQ(qr->payload(), QStringLiteral(R"({"t":"t2","c":"ch","s":"sig"})"));
    clock.advance(QrLoginDisplayScreen::kPollInterval);
    ASSERT_TRUE(processEventsUntil([&] { return session->waiting(QStringLiteral("status")) != nullptr; }));
    // The first request went out for t1; this one has to carry the new id, which shows that
    // polling moved on to the new code.
    EXPECT_EQ(session->waiting(QStringLiteral("status"))->argument, QStringLiteral("t2"));
}

TEST_F(Access, EachStatusOfTheCodeIsShown)
{
    // An empty status counts as pending. "confirmed" is the one row where the two flags differ:
    // the code stays on the screen while it is claimed, but there is nothing left to poll for.
    const struct {
        const char *status;
        const char *shown;
        bool codeStays;
        bool keepsPolling;
    } rows[] = {
        {"pending", "Ожидание сканирования…", true, true},
        {"", "Ожидание сканирования…", true, true},
        {"scanned", "QR отсканирован. Подтвердите вход на другом устройстве…", true, true},
        {"expired", "QR истёк. Нажмите «Обновить».", false, false},
        {"denied", "Вход отклонён.", false, false},
        {"confirmed", "Выполняется вход…", true, false},
    };
    makeApp();
    for (const auto &row : rows) {
        // Names the row in each failure message below, since the same checks run for all of them.
        SCOPED_TRACE(row.status);
        auto *qr = push(new QrLoginDisplayScreen(*session), QStringLiteral("QrLoginDisplayScreen"));
        ASSERT_TRUE(processEventsUntil([&] { return session->waiting(QStringLiteral("generate")) != nullptr; }));
        session->answer(QStringLiteral("generate"), codeAnswer(QStringLiteral("t1")));
        clock.advance(QrLoginDisplayScreen::kPollInterval);
        ASSERT_TRUE(processEventsUntil([&] { return session->waiting(QStringLiteral("status")) != nullptr; }));
        session->answer(QStringLiteral("status"), Json{{"error", nullptr}, {"status", row.status}});
        settleAccess();
        EXPECT_EQ(qr->status(), QString::fromUtf8(row.shown));
        EXPECT_EQ(qr->payload().has_value(), row.codeStays);
        EXPECT_EQ(qr->pollArmed(), row.keepsPolling);
        if (std::string(row.status) == "confirmed") {
            // A confirmed status leads straight to the claim, without a press. Refresh is off
            // meanwhile, as a new code would replace the one being claimed.
            EXPECT_TRUE(qr->claiming());
            EXPECT_FALSE(qr->refreshButton()->isEnabled());
            // A refused claim: its text, and the code ends.
            session->answer(QStringLiteral("claim"), Json{{"error", "Подпись QR-кода не совпадает"}});
            settleAccess();
            EXPECT_FALSE(qr->claiming());
            EXPECT_EQ(qr->status(), QStringLiteral("Подпись QR-кода не совпадает"));
            EXPECT_FALSE(qr->payload().has_value());
            EXPECT_TRUE(qr->refreshButton()->isEnabled());
        }
        // The page is deleted before the list is cleared, so its poll timer cannot add a call
        // afterwards. An old entry left behind could be taken for a request of the next row's
        // page.
        nav().pop();
        nav().finishTransition();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        session->held.clear();
        settleAccess();
    }
}

// The code on the screen is read as a phone's camera reads it, confirmed
// for Anna by "another device", and claimed: the gate shows the shell.
TEST_F(Access, AScannedAndConfirmedCodeSignsInAndLeavesForTheShell)
{
    // This test runs against the server from end to end, so the hold has to be off before the
    // window exists.
    session->holdQr = false;
    makeApp();
    ASSERT_EQ(gateScreen(), QStringLiteral("LoginScreen"));
    auto *qrButton = app->gate()->findChild<QAbstractButton *>(QStringLiteral("QrLoginButton"));
    ASSERT_NE(qrButton, nullptr);
    QTest::mouseClick(qrButton, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return nav().topRouteName() == QLatin1String("QrScanScreen"); }));
    nav().finishTransition();
    auto *entry = top<QrScanScreen>();
    ASSERT_NE(entry, nullptr);
    ASSERT_FALSE(entry->showsGuidance());
    QrLoginDisplayScreen *qr = entry->display();
    ASSERT_TRUE(processEventsUntil([&] { return qr->payload().has_value(); }));
    settleAccess();
    // The probes of the drawn code: white all round it, at most 220 a side.
    const QRectF code = qr->codeBox()->codeRect();
    EXPECT_LE(code.width(), QrCodeBox::kMaxSide);
    const QImage grab = app->grab().toImage();
    const QPoint origin = qr->codeBox()->mapTo(app.get(), QPoint(0, 0));
    // The grabbed image is in device pixels while the widgets use logical ones. At a ratio of 1.5,
    // a corner at (102, 202) is read at pixel (153, 303).
    const double ratio = grab.devicePixelRatio();
    // Probes three pixels inside each corner, clear of a softened edge. They must be white,
    // because a scanner needs an empty margin round the code, whatever the theme.
    for (const QPointF corner : {code.topLeft() + QPointF(3, 3), code.topRight() + QPointF(-3, 3),
                                 code.bottomLeft() + QPointF(3, -3), code.bottomRight() + QPointF(-3, -3)})
        EXPECT_EQ(grab.pixelColor(((corner + origin) * ratio).toPoint()), QColor(Qt::white)) << "the quiet zone";
    shot(QStringLiteral("auth_qr_waiting_500_light"));

#ifdef VELMINA_TEST_READS_QR
    // Decodes the picture of the whole window, so size, contrast and margin are tested together
    // with the content.
    const QString read = decodeQr(grab);
    ASSERT_FALSE(read.isEmpty()) << "the shown code does not read";
#else
    // A build without a QR reader: what a scanner reads is the code's text.
    const QString read = *qr->payload();
#endif
    const std::optional<Json> payload = parseJson(read.toUtf8());
    ASSERT_TRUE(payload && payload->is_object()) << read.toStdString();
    EXPECT_EQ(payload->size(), 3u);
    EXPECT_EQ(*qr->payload(), read) << "the code carries the compact text";
    // This control route plays the other device. With the status "scanned" the code is seen but
    // not yet approved; the later call without a status approves it.
    control.post(QStringLiteral("/__test/qr/confirm"),
                 Json{{"tokenId", (*payload)["t"]}, {"userId", kAnna.toStdString()}, {"status", "scanned"}});
    clock.advance(QrLoginDisplayScreen::kPollInterval);
    ASSERT_TRUE(processEventsUntil([&] { return qr->status().startsWith(QStringLiteral("QR отсканирован")); }));
    shot(QStringLiteral("auth_qr_scanned_500_light"));
    control.post(QStringLiteral("/__test/qr/confirm"), Json{{"tokenId", (*payload)["t"]}, {"userId", kAnna.toStdString()}});
    // A tick that falls while a status request is out sends no second one. Advancing the clock
    // before that request is back could spend the tick for nothing, so the test waits until none
    // is running.
    ASSERT_TRUE(processEventsUntil([&] { return !qr->polling(); }));
    clock.advance(QrLoginDisplayScreen::kPollInterval);
    ASSERT_TRUE(processEventsUntil([&] { return gateScreen() == QStringLiteral("MainShell"); }));
    EXPECT_EQ(state->currentUserId(), kAnna);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The sign-in page and the QR page above it were opened while signed out, and the shell must
    // not come up underneath them. Their removal may take a few more rounds of events.
    EXPECT_TRUE(processEventsUntil([&] { return app->findChild<QrScanScreen *>() == nullptr; }))
        << "the pages above the first are gone";
    const std::vector<Json> claims = bodiesOf(QStringLiteral("POST /api/auth/qr/claim"));
    // The code is claimed once, even though the page could have seen "confirmed" on more than one
    // poll.
    ASSERT_EQ(claims.size(), 1u);
    EXPECT_EQ(claims[0]["tokenId"], (*payload)["t"]);
}

TEST_F(Access, LeavingWhileTheClaimRunsStillSignsIn)
{
    makeApp();
    auto *qr = push(new QrLoginDisplayScreen(*session), QStringLiteral("QrLoginDisplayScreen"));
    ASSERT_TRUE(processEventsUntil([&] { return session->waiting(QStringLiteral("generate")) != nullptr; }));
    session->answer(QStringLiteral("generate"), std::nullopt); // a real code of the server
    ASSERT_TRUE(processEventsUntil([&] { return qr->payload().has_value(); }));
    const Json payload = *parseJson(qr->payload()->toUtf8());
    control.post(QStringLiteral("/__test/qr/confirm"), Json{{"tokenId", payload["t"]}, {"userId", kBoris.toStdString()}});
    // The tick starts the status request within advance(), so it can be released right after.
    clock.advance(QrLoginDisplayScreen::kPollInterval);
    session->answer(QStringLiteral("status"), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return session->waiting(QStringLiteral("claim")) != nullptr; }));
    // The page is popped and deleted while its claim is still held. The held entry belongs to the
    // session and outlives the page, so the answer arrives with nobody left on the screen to
    // receive it.
    nav().pop();
    nav().finishTransition();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    session->answer(QStringLiteral("claim"), std::nullopt);
    // The sign-in must finish without the page. The other device has already approved it, and a
    // claim dropped here would leave the user signed out.
    ASSERT_TRUE(processEventsUntil([&] { return gateScreen() == QStringLiteral("MainShell"); }));
    EXPECT_EQ(state->currentUserId(), kBoris);
}

TEST_F(Access, TheEntryTurnsToGuidanceOnceSignedInAndTheGuideNeverShowsACode)
{
    makeApp();
    // A QPointer, because the gate may delete the page during the sign-in. It turns null then,
    // which the handler below checks before each look.
    const QPointer<QrScanScreen> entry = push(new QrScanScreen(*session), QStringLiteral("QrScanScreen"));
    EXPECT_FALSE(entry->showsGuidance());
    EXPECT_NE(entry->display(), nullptr);
    // The gate goes back to its first page once the session is ready, which
    // may take the entry with it: what it showed is seen on each change, after
    // its own rebuild (connected first).
    bool guided = false;
    bool codeShownWithGuidance = false;
    // The page is also the context object, so the connection ends with it. Direct connections run
    // in the order they were made, which puts this one after the page's own and lets it see the
    // rebuilt content.
    QObject::connect(state.get(), &AppState::changed, entry.data(), [&] {
        if (entry && entry->showsGuidance()) {
            guided = true;
            // Once true it stays true, so a code shown for a moment beside the guidance is still
            // caught when a later change hides it.
            codeShownWithGuidance = codeShownWithGuidance || entry->display() != nullptr;
        }
    });
    signIn(kAnna, tokensFor(kAnna));
    ASSERT_TRUE(processEventsUntil([&] { return guided; }));
    EXPECT_FALSE(codeShownWithGuidance);

}

TEST_F(Access, SignedInTheGuidesCameraButtonLeadsToTheGuidance)
{
    // Signing in before the window is built makes the gate open on the shell, with no sign-in page
    // in between.
    signIn(kAnna, tokensFor(kAnna));
    makeApp();
    ASSERT_TRUE(processEventsUntil([&] { return gateScreen() == QStringLiteral("MainShell"); }));
    settleAccess();
    nav().popToFirst();
    nav().finishTransition();
    settleAccess();
    auto *guide = push(new QrScanGuideScreen(*session), QStringLiteral("QrScanGuideScreen"));
    shot(QStringLiteral("auth_qr_guide_500_light"));
    QTest::mouseClick(guide->openCameraButton(), Qt::LeftButton);
    nav().finishTransition();
    settleAccess();
    auto *opened = top<QrScanScreen>();
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->showsGuidance());
    // The QR calls are held in this test, so any request for a code would be in the list. Zero
    // means that none was made, not merely that none is open.
    EXPECT_EQ(session->count(QStringLiteral("generate")), 0) << "no code of this computer was asked for";
    shot(QStringLiteral("auth_qr_guidance_500_light"));
}

TEST_F(Access, QrScreens)
{
    // Opens the page and waits for its request, then leaves the rest to the caller. An empty
    // function leaves the request unanswered, which keeps the spinner on for the loading picture.
    const auto withCode = [&](const std::function<void(QrLoginDisplayScreen *)> &then) {
        auto *qr = push(new QrLoginDisplayScreen(*session), QStringLiteral("QrLoginDisplayScreen"));
        ASSERT_TRUE(processEventsUntil([&] { return session->waiting(QStringLiteral("generate")) != nullptr; }));
        if (then)
            then(qr);
    };
    shots(QStringLiteral("auth_qr_loading"), [&] { withCode({}); });
    shots(QStringLiteral("auth_qr_waiting"), [&] {
        withCode([&](QrLoginDisplayScreen *) {
            session->answer(QStringLiteral("generate"), codeAnswer(QStringLiteral("6650a1f0c0ffee00000000aa")));
            // Twelve seconds of the 60 bring the countdown to 48. Status requests made on the way
            // stay unanswered, so the waiting text does not change.
            clock.advance(12s);
        });
    });
    for (const char *status : {"scanned", "expired", "denied"})
        shots(QStringLiteral("auth_qr_%1").arg(QLatin1String(status)), [&] {
            withCode([&](QrLoginDisplayScreen *) {
                session->answer(QStringLiteral("generate"), codeAnswer(QStringLiteral("6650a1f0c0ffee00000000aa")));
                clock.advance(QrLoginDisplayScreen::kPollInterval);
                session->answer(QStringLiteral("status"), Json{{"error", nullptr}, {"status", status}});
            });
        });
    shots(QStringLiteral("auth_qr_guide"), [&] { push(new QrScanGuideScreen(*session), QStringLiteral("QrScanGuideScreen")); });
    // Comes after the signed-out pictures on purpose: the sign-in stays in the state, so each
    // window built from here on opens on the shell.
    signIn(kAnna, tokensFor(kAnna));
    shots(QStringLiteral("auth_qr_guidance"), [&] {
        ASSERT_TRUE(processEventsUntil([&] { return gateScreen() == QStringLiteral("MainShell"); }));
        settleAccess();
        // The entry page goes directly above the first page, whatever the change to the shell left
        // open.
        nav().popToFirst();
        nav().finishTransition();
        push(new QrScanScreen(*session), QStringLiteral("QrScanScreen"));
    });
}

// ---- recovery and reset -------------------------------------------------------------

TEST(RecoveryAddress, At254CharactersItIsSentAnd255AreRefused)
{
    // Two characters, 248 and four more make 254, the longest address accepted. The next one has a
    // single character more and is refused.
    const QString long254 = QStringLiteral("a@") + QString(248, QLatin1Char('b')) + QStringLiteral(".com");
    const QString long255 = QStringLiteral("a@") + QString(249, QLatin1Char('b')) + QStringLiteral(".com");
    ASSERT_EQ(long254.size(), 254);
    // Besides the length, the rows ask for a dot in the domain and refuse a space inside, a second
    // @ and an empty text.
    const struct {
        QString address;
        bool accepted;
    } rows[] = {{long254, true}, {long255, false}, {QStringLiteral("anna@velmina.test"), true},
                {QStringLiteral("anna@velmina"), false}, {QStringLiteral("an na@velmina.test"), false},
                {QStringLiteral("anna@@velmina.test"), false}, {QString(), false}};
    for (const auto &row : rows)
        EXPECT_EQ(ForgotPasswordScreen::acceptsAddress(row.address), row.accepted) << row.address.left(30).toStdString();
}

TEST_F(Access, TheRecoveryGoesToTheResetPageOrToTheOtherWays)
{
    makeApp();
    auto *forgot = push(new ForgotPasswordScreen(*session), QStringLiteral("ForgotPasswordScreen"));
    settleAccess();
    // Compares the two instead of expecting one of them, so the check holds whether or not the
    // server offers it.
    EXPECT_EQ(forgot->phoneEntry()->isVisible(), forgot->phoneEntry()->offered())
        << "the phone entry shows exactly when the server offers phone sign-in";
    // A refused address sends nothing.
    type(forgot->emailField(), QStringLiteral("a@") + QString(249, QLatin1Char('b')) + QStringLiteral(".com"));
    QTest::mouseClick(forgot->sendButton(), Qt::LeftButton);
    settleAccess();
    EXPECT_EQ(snack(), QStringLiteral("Введите корректный адрес почты"));
    // The refusal comes from the page itself; the count shows that the server was never asked.
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/auth/security/recovery/start")), 0);

    // The blanks round the address are dropped before it is checked and sent; the body below holds
    // the bare address and nothing else.
    type(forgot->emailField(), QStringLiteral("  anna@velmina.test "));
    QTest::mouseClick(forgot->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return nav().topRouteName() == QLatin1String("ResetPasswordScreen"); }));
    nav().finishTransition();
    ASSERT_NE(top<ResetPasswordScreen>(), nullptr);
    EXPECT_TRUE(top<ResetPasswordScreen>()->emailSent());
    EXPECT_TRUE(forgot->busy()) << "the request waits for the reset page";
    const std::vector<Json> starts = bodiesOf(QStringLiteral("POST /api/auth/security/recovery/start"));
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0], (Json{{"email", "anna@velmina.test"}}));
    // Sending takes two requests: the first starts the recovery, the second selects the reset by
    // e-mail. The code is mailed as part of this, and the reset page opens after it.
    const std::vector<Json> selects = bodiesOf(QStringLiteral("POST /api/auth/security/select"));
    ASSERT_EQ(selects.size(), 1u);
    EXPECT_EQ(selects[0]["method"], "email_reset");
    const Json codes = control.get(QStringLiteral("/__test/codes?userId=") + kAnna);
    EXPECT_TRUE(codes["codes"].contains("passwordReset")) << "the reset code was mailed";
    // The reset page is left without a result. The recovery page was waiting for it and must
    // become usable again instead of staying busy.
    nav().pop();
    nav().finishTransition();
    ASSERT_TRUE(processEventsUntil([&] { return !forgot->busy(); })) << "back from the reset page, usable again";

    // This way starts a recovery as well but selects no method, leaving that to the challenge
    // page. The count of selects therefore stays at one.
    QTest::mouseClick(forgot->alternativesButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return nav().topRouteName() == QLatin1String("AccountLoginChallengeScreen"); }));
    nav().finishTransition();
    auto *page = qobject_cast<AccountLoginChallengeScreen *>(nav().top());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->params().challenge["purpose"], "recovery");
    EXPECT_EQ(page->params().email, QStringLiteral("anna@velmina.test"));
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/auth/security/select")).size(), 1u) << "the other ways select nothing";
    nav().pop();
    nav().finishTransition();
    ASSERT_TRUE(processEventsUntil([&] { return !forgot->busy(); }));
}

TEST_F(Access, ASignInWhileTheRecoveryRunsDropsItsAnswer)
{
    session->holdRecovery = true;
    makeApp();
    auto *forgot = push(new ForgotPasswordScreen(*session), QStringLiteral("ForgotPasswordScreen"));
    type(forgot->emailField(), QStringLiteral("anna@velmina.test"));
    QTest::mouseClick(forgot->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return session->waiting(QStringLiteral("/auth/security/recovery/start")); }));
    EXPECT_FALSE(forgot->alternativesButton()->isEnabled());
    // Another account signs in while the recovery answer is still held. When it comes, it belongs
    // to a session that is over.
    signIn(kBoris, tokensFor(kBoris));
    // An answer that would normally lead on to the select request and the reset page, so the
    // checks below prove that it was dropped and not that it had nothing to offer.
    session->answer(QStringLiteral("/auth/security/recovery/start"),
                    Json{{"challengeId", "c1"}, {"methods", Json::array({"email_reset"})}});
    settleAccess();
    EXPECT_EQ(session->count(QStringLiteral("/auth/security/select")), 0) << "the answer went on for another session";
    EXPECT_NE(nav().topRouteName(), QStringLiteral("ResetPasswordScreen"));
    // The dropped answer is no error for the user either: Boris is signed in and gets no message
    // about a recovery he did not start.
    EXPECT_TRUE(snack().isEmpty());
}

TEST(ResetPasswordChecks, LengthsBlankCodeAndTheRepetition)
{
    const QString p6(6, QLatin1Char('x')), p72(72, QLatin1Char('x')), p5(5, QLatin1Char('x')), p73(73, QLatin1Char('x'));
    const QString range = QStringLiteral("Пароль должен быть от 6 до 72 символов");
    // The code is trimmed before the blank check, but the passwords are not. One blank more in the
    // repetition is a mismatch, and " abcde" passes because its leading blank is the sixth
    // character.
    const struct {
        QString code, password, repeat;
        std::optional<QString> refused;
    } rows[] = {
        {QStringLiteral("c"), p6, p6, std::nullopt},
        {QStringLiteral("c"), p72, p72, std::nullopt},
        {QStringLiteral("c"), p5, p5, range},
        {QStringLiteral("c"), p73, p73, range},
        {QStringLiteral("   "), p6, p6, QStringLiteral("Введите код из письма")},
        {QStringLiteral("c"), p6, p6 + QLatin1Char(' '), QStringLiteral("Пароли не совпадают")},
        {QStringLiteral("c"), QStringLiteral(" abcde"), QStringLiteral(" abcde"), std::nullopt},
    };
    for (const auto &row : rows)
        EXPECT_EQ(ResetPasswordScreen::refusal(row.code, row.password, row.repeat), row.refused)
            << row.code.toStdString() << "/" << row.password.size();
}

TEST_F(Access, TheResetSendsThePasswordAsTypedAndAChallengedAccountGetsItsChallenge)
{
    makeApp();
    // Asks the server directly for a reset code. The page for requesting one is tested elsewhere
    // and is not needed here.
    control.post(QStringLiteral("/api/auth/forgot-password"), Json{{"email", "anna@velmina.test"}});
    const QString code = QString::fromStdString(
        control.get(QStringLiteral("/__test/codes?userId=") + kAnna)["codes"].value("passwordReset", std::string()));
    ASSERT_FALSE(code.isEmpty());
    // The text of a reset link has the form of a user id, a colon and the code. Given to the page,
    // it is filled in, so the user types just the password.
    auto *reset = push(new ResetPasswordScreen(*session, kAnna + QLatin1Char(':') + code, false), QStringLiteral("ResetPasswordScreen"));
    EXPECT_EQ(reset->codeField()->text(), kAnna + QLatin1Char(':') + code) << "the link's text is in the code field";
    // Blanks at both ends, kept up to the request: trimming them would silently set a password
    // other than the one typed.
    type(reset->passwordField(), QStringLiteral(" secret1 "));
    type(reset->repeatField(), QStringLiteral(" secret1"));
    QTest::mouseClick(reset->saveButton(), Qt::LeftButton);
    settleAccess();
    EXPECT_EQ(snack(), QStringLiteral("Пароли не совпадают"));
    clock.advance(10s); // the notice has gone
    settleAccess();
    type(reset->repeatField(), QStringLiteral(" secret1 "));
    ASSERT_EQ(reset->passwordField()->text(), reset->repeatField()->text());
    ASSERT_EQ(reset->passwordField()->text(), QStringLiteral(" secret1 "));
    QTest::mouseClick(reset->saveButton(), Qt::LeftButton);
    // Busy from the click on, before any answer. That is what stops the Return key below from
    // sending the reset a second time, which the count of one request confirms.
    EXPECT_TRUE(reset->busy());
    // Done in the repetition meanwhile does nothing.
    QTest::keyClick(reset->repeatField()->edit(), Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return nav().depth() == 1; })) << "the reset pops to the first page";
    EXPECT_EQ(snack(), QStringLiteral("Пароль обновлён. Войдите с новым паролем."));
    const std::vector<Json> resets = bodiesOf(QStringLiteral("POST /api/auth/reset-password"));
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0]["newPassword"], " secret1 ");

    // An account that asks for a login challenge after the reset.
    control.post(QStringLiteral("/__test/account"), Json{{"userId", kBoris.toStdString()}, {"loginChallenge", true}});
    control.post(QStringLiteral("/api/auth/forgot-password"), Json{{"email", "boris@velmina.test"}});
    const QString borisCode = QString::fromStdString(
        control.get(QStringLiteral("/__test/codes?userId=") + kBoris)["codes"].value("passwordReset", std::string()));
    auto *again = push(new ResetPasswordScreen(*session, std::nullopt, true), QStringLiteral("ResetPasswordScreen"));
    // No link text this time: the same form of id and code is typed by hand.
    type(again->codeField(), kBoris + QLatin1Char(':') + borisCode);
    type(again->passwordField(), QStringLiteral("secret22"));
    type(again->repeatField(), QStringLiteral("secret22"));
    // Return in the repetition field does the same as the save button.
    QTest::keyClick(again->repeatField()->edit(), Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return nav().topRouteName() == QLatin1String("AccountLoginChallengeScreen"); }));
    nav().finishTransition();
    nav().pop(); // left without a result: the page is usable again
    nav().finishTransition();
    ASSERT_TRUE(processEventsUntil([&] { return !again->busy(); }));
    // What was typed is still there, on the same page object, so the user can go on where the
    // challenge was left.
    EXPECT_EQ(again->passwordField()->text(), QStringLiteral("secret22"));
    EXPECT_EQ(top<ResetPasswordScreen>(), again);
}

TEST_F(Access, RecoveryScreens)
{
    shots(QStringLiteral("auth_recovery"), [&] {
        auto *forgot = push(new ForgotPasswordScreen(*session), QStringLiteral("ForgotPasswordScreen"));
        // An address without a dot in its domain, so the picture shows the refusal and nothing is
        // sent.
        type(forgot->emailField(), QStringLiteral("anna@velmina"));
        QTest::mouseClick(forgot->sendButton(), Qt::LeftButton);
    });
    shots(QStringLiteral("auth_reset"), [&] {
        auto *reset = push(new ResetPasswordScreen(*session, std::nullopt, true), QStringLiteral("ResetPasswordScreen"));
        // Five characters, one too few, and no code given: the save is refused on the page and the
        // picture shows the notice.
        type(reset->passwordField(), QStringLiteral("short"));
        type(reset->repeatField(), QStringLiteral("short"));
        QTest::mouseClick(reset->saveButton(), Qt::LeftButton);
    });
}

// ---- login support --------------------------------------------------------------------

TEST(LoginSupportTexts, NumbersAndBadges)
{
    // A number is "#" and the first eight characters of the id in capitals. A shorter id is used
    // whole, and an empty one gives an empty text rather than a lone "#".
    EXPECT_EQ(LoginSupportScreen::ticketNumber(QStringLiteral("6650a1f0c0ffee")), QStringLiteral("#6650A1F0"));
    EXPECT_EQ(LoginSupportScreen::ticketNumber(QStringLiteral("ab12")), QStringLiteral("#AB12"));
    EXPECT_EQ(LoginSupportScreen::ticketNumber(QString()), QString());
    EXPECT_EQ(LoginSupportScreen::statusText(QStringLiteral("answered")), QStringLiteral("ЕСТЬ ОТВЕТ"));
    EXPECT_EQ(LoginSupportScreen::statusText(QStringLiteral("closed")), QStringLiteral("ЗАКРЫТО"));
    // "pending" and "open" share a badge, since for the user both mean that the answer is still to
    // come.
    EXPECT_EQ(LoginSupportScreen::statusText(QStringLiteral("pending")), QStringLiteral("ЖДЁТ ОТВЕТА"));
    EXPECT_EQ(LoginSupportScreen::statusText(QStringLiteral("open")), QStringLiteral("ЖДЁТ ОТВЕТА"));
}

class Support : public Access {
protected:
    // Opens the support page and waits until it has read the stored ticket, so the vault must be
    // filled before this call. The check is an EXPECT because fatal assertions need a function
    // that returns void.
    LoginSupportScreen *open()
    {
        auto *support = push(new LoginSupportScreen(*session), QStringLiteral("LoginSupportScreen"));
        EXPECT_TRUE(processEventsUntil([&] { return !support->loading(); }));
        settleAccess();
        return support;
    }
    std::vector<Json> created() { return bodiesOf(QStringLiteral("POST /api/public-support/tickets")); }
};

TEST_F(Support, TheFormChecksItsFieldsAndTheClientId)
{
    makeApp();
    // Fifteen characters, one below the shortest client id that is kept. It is put in the vault to
    // be replaced when the first ticket is sent.
    vault.values[LoginSupportScreen::kClientIdKey] = QString(15, QLatin1Char('c'));
    LoginSupportScreen *support = open();
    // The box holds 23 characters, but 19 once trimmed. The minimum of 20 counts the trimmed text,
    // so the blanks do not help.
    typeBox(support->messageEdit(), QStringLiteral("  ") + QString(19, QLatin1Char('m')) + QStringLiteral("  "));
    type(support->accountField(), QStringLiteral("anna@velmina.test"));
    QTest::mouseClick(support->submitButton(), Qt::LeftButton);
    settleAccess();
    EXPECT_EQ(support->messageError()->text(), QStringLiteral("Минимум 20 символов"));
    EXPECT_TRUE(created().empty());

    // Neither the account nor an address: the banner, nothing sent.
    typeBox(support->messageEdit(), QString(20, QLatin1Char('m')));
    type(support->accountField(), QStringLiteral("   "));
    QTest::mouseClick(support->submitButton(), Qt::LeftButton);
    settleAccess();
    EXPECT_EQ(support->errorText(), QStringLiteral("Укажите email или логин аккаунта"));
    EXPECT_TRUE(created().empty());
    type(support->contactField(), QStringLiteral("anna@velmina"));
    QTest::mouseClick(support->submitButton(), Qt::LeftButton);
    settleAccess();
    // A malformed address is reported at its own field, while the lack of any way to find the
    // account is reported in the banner.
    EXPECT_EQ(support->contactField()->error(), QStringLiteral("Проверьте email"));
    EXPECT_TRUE(created().empty());

    // The address alone is enough; the short client id is replaced.
    type(support->contactField(), QStringLiteral(" anna@velmina.test "));
    // The fourth topic of the box, sent as "two_factor". Reordering the topics breaks this check.
    support->topicBox()->setCurrentIndex(3);
    QTest::mouseClick(support->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return support->ticket().has_value(); }));
    std::vector<Json> bodies = created();
    ASSERT_EQ(bodies.size(), 1u);
    const QString made = vault.values.value(LoginSupportScreen::kClientIdKey);
    // A UUID written with its hyphens has 36 characters. It is stored in the vault, and the
    // request below carries the same value.
    EXPECT_EQ(made.size(), 36) << "a new UUID";
    EXPECT_EQ(bodies[0]["clientId"], made.toStdString());
    EXPECT_EQ(bodies[0]["subject"], "two_factor");
    EXPECT_EQ(bodies[0]["contactEmail"], "anna@velmina.test");
    EXPECT_EQ(bodies[0]["message"], std::string(20, 'm'));
    EXPECT_EQ(bodies[0]["website"], "");
    // The ticket's id and token are stored as soon as it is created; together they let a later
    // visit open it again without an account.
    EXPECT_EQ(vault.values.value(LoginSupportScreen::kTicketIdKey), readText(*support->ticket(), {"id"}));
    EXPECT_FALSE(vault.values.value(LoginSupportScreen::kTicketTokenKey).isEmpty());

    // A client id of 16 is kept as it is.
    runTask(support->startNewTicket());
    // The vault is changed while the page is open, so this also shows that the client id is read
    // when the form is sent and not kept from the opening.
    vault.values[LoginSupportScreen::kClientIdKey] = QString(16, QLatin1Char('k'));
    type(support->accountField(), QStringLiteral("@anna"));
    typeBox(support->messageEdit(), QString(20, QLatin1Char('n')));
    QTest::mouseClick(support->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return support->ticket().has_value(); }));
    bodies = created();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[1]["clientId"], std::string(16, 'k'));
}

TEST_F(Support, TheTicketComesBackItsRepliesAndItsBadges)
{
    makeApp();
    LoginSupportScreen *support = open();
    type(support->accountField(), QStringLiteral("anna@velmina.test"));
    typeBox(support->messageEdit(), QStringLiteral("Не приходит код из письма"));
    QTest::mouseClick(support->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return support->ticket().has_value(); }));
    const QString ticketId = readText(*support->ticket(), {"id"});
    EXPECT_EQ(support->badgeText(), QStringLiteral("ЖДЁТ ОТВЕТА"));
    EXPECT_EQ(support->ticketTitle(), QStringLiteral("Обращение ") + LoginSupportScreen::ticketNumber(ticketId));
    EXPECT_EQ(support->bubbleCount(), 1);
    EXPECT_TRUE(support->replyBar()->isVisible());

    // One character is not sent.
    typeBox(support->replyEdit(), QStringLiteral(" a "));
    QTest::mouseClick(support->sendButton(), Qt::LeftButton);
    settleAccess();
    EXPECT_TRUE(bodiesOf(QStringLiteral("POST /api/public-support/tickets/:id/messages")).empty());
    EXPECT_FALSE(support->errorText().has_value());
    typeBox(support->replyEdit(), QStringLiteral(" ещё раз "));
    QTest::mouseClick(support->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return support->bubbleCount() == 2; }));
    // The box is emptied once the reply is in the conversation, so a second press cannot send it
    // again.
    EXPECT_TRUE(support->replyEdit()->toPlainText().isEmpty());

    // Answered, then a new opening (a restart reads the vault again).
    control.post(QStringLiteral("/__test/support/reply"), Json{{"ticketId", ticketId.toStdString()}, {"text", "Проверьте папку «Спам»"}});
    nav().pop();
    nav().finishTransition();
    // The first page is gone with the pop, so the pointer is set to the new one. The ticket can
    // come back only through the vault and the server.
    support = open();
    ASSERT_TRUE(support->ticket().has_value()) << "the stored ticket is shown again";
    EXPECT_EQ(support->badgeText(), QStringLiteral("ЕСТЬ ОТВЕТ"));
    // The first message, the user's reply and the answer from support.
    EXPECT_EQ(support->bubbleCount(), 3);
    shot(QStringLiteral("auth_support_answered_500_light"));

    // Closed: no reply bar, the new request button.
    control.post(QStringLiteral("/__test/support/reply"), Json{{"ticketId", ticketId.toStdString()}, {"status", "closed"}});
    // The status was changed on the server alone, so the page has to load the ticket again to
    // learn of it.
    support->startRefresh();
    ASSERT_TRUE(processEventsUntil([&] { return support->badgeText() == QStringLiteral("ЗАКРЫТО"); }));
    EXPECT_FALSE(support->replyBar()->isVisible());
    ASSERT_NE(support->newTicketButton(), nullptr);
    QTest::mouseClick(support->newTicketButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !support->ticket().has_value(); }));
    // Starting anew forgets the ticket and its token but keeps the client id, which stands for
    // this installation and not for one request.
    EXPECT_FALSE(vault.values.contains(LoginSupportScreen::kTicketIdKey));
    EXPECT_FALSE(vault.values.contains(LoginSupportScreen::kTicketTokenKey));
    EXPECT_TRUE(vault.values.contains(LoginSupportScreen::kClientIdKey)) << "the client id stays";
    EXPECT_TRUE(support->messageEdit()->toPlainText().isEmpty());

    // The token went only in its header and never into the log.
    WindowsLog::waitIdle();
    const QString log = QString::fromUtf8(readFile(dataDir.file(QStringLiteral("logs/velmina.log"))));
    const Json requests = control.get(QStringLiteral("/__test/requests?route=GET%20/api/public-support/tickets/:id"))["requests"];
    ASSERT_FALSE(requests.empty());
    const std::string token = requests[0]["headers"].value("x-support-token", std::string());
    // Without a token from the header, the two searches below would prove nothing.
    ASSERT_FALSE(token.empty());
    EXPECT_FALSE(log.contains(QString::fromStdString(token)));
    EXPECT_FALSE(requests[0]["path"].get<std::string>().find(token) != std::string::npos);
}

TEST_F(Support, AFailedLoadKeepsTheStoredTicket)
{
    // An id and a token the server does not know, stored before the page opens, so the load is
    // certain to fail.
    vault.values[LoginSupportScreen::kTicketIdKey] = QStringLiteral("6650a1f0c0ffee0000000abc");
    vault.values[LoginSupportScreen::kTicketTokenKey] = QStringLiteral("kept-token");
    makeApp();
    LoginSupportScreen *support = open();
    EXPECT_FALSE(support->ticket().has_value());
    EXPECT_EQ(support->errorText(), QStringLiteral("Обращение не найдено"));
    // A failed load must not erase the stored pair. They are the user's access to the ticket, and
    // a later visit may succeed.
    EXPECT_EQ(vault.values.value(LoginSupportScreen::kTicketIdKey), QStringLiteral("6650a1f0c0ffee0000000abc"));
    EXPECT_EQ(vault.values.value(LoginSupportScreen::kTicketTokenKey), QStringLiteral("kept-token"));
    EXPECT_TRUE(support->submitButton()->isVisible()) << "the form shows under the banner";
    shot(QStringLiteral("auth_support_load_failed_500_light"));
}

TEST_F(Support, SupportScreens)
{
    shots(QStringLiteral("auth_support_form"), [&] {
        LoginSupportScreen *support = open();
        type(support->accountField(), QStringLiteral("anna@velmina.test"));
        // Seven characters, too short to send, so the form is pictured with its error and no
        // ticket is created in any of the four rounds.
        typeBox(support->messageEdit(), QStringLiteral("Коротко"));
        QTest::mouseClick(support->submitButton(), Qt::LeftButton);
    });
    control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
    LoginSupportScreen *first = nullptr;
    makeApp();
    first = open();
    type(first->accountField(), QStringLiteral("anna@velmina.test"));
    typeBox(first->messageEdit(), QStringLiteral("Не приходит код из письма, уже проверила спам."));
    QTest::mouseClick(first->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return first->ticket().has_value(); }));
    const std::string ticketId = readText(*first->ticket(), {"id"}).toStdString();
    control.post(QStringLiteral("/__test/support/reply"),
                 Json{{"ticketId", ticketId}, {"text", "Здравствуйте! Проверьте, пожалуйста, адрес почты."}});
    // The ticket created above is still in the vault, so opening the page is enough to show it in
    // each new window.
    shots(QStringLiteral("auth_support_open"), [&] { open(); });
    control.post(QStringLiteral("/__test/support/reply"), Json{{"ticketId", ticketId}, {"status", "closed"}});
    shots(QStringLiteral("auth_support_closed"), [&] { open(); });
}

// ---- the restriction notice -------------------------------------------------------------

TEST(RestrictionRemaining, MinutesHoursAndTheCap)
{
    // Below an hour the time is minutes and seconds: 309 is 5 times 60 plus 9, so "05:09". From
    // 3600 on hours are added, and they are not turned into days: 30 days are 720 hours. Anything
    // above 365 days stays at 8760 hours, and a time already past shows as zero.
    const struct {
        qint64 seconds;
        const char *shown;
    } rows[] = {{0, "00:00"}, {-5, "00:00"}, {309, "05:09"}, {3599, "59:59"}, {3600, "01:00:00"},
                {30 * 86400, "720:00:00"}, {365 * 86400, "8760:00:00"}, {400LL * 86400, "8760:00:00"}};
    for (const auto &row : rows)
        EXPECT_EQ(formatRestrictionRemaining(std::chrono::seconds(row.seconds)), QString::fromLatin1(row.shown))
            << row.seconds;
}

TEST(RestrictionTextsTable, PermanentTemporaryAndTheirTexts)
{
    const Duration hour = std::chrono::hours(1);
    // Level 13 or the year 9999 is permanent whatever else it holds.
    for (const Json &restriction : {Json{{"level", 13}, {"expiresAt", "2030-01-01T00:00:00Z"}},
                                    Json{{"level", "13"}}, Json{{"level", 13.6}},
                                    Json{{"expiresAt", "9999-12-31T00:00:00.000Z"}, {"level", 2}}}) {
        // An hour is passed as the time left, yet a permanent restriction shows none of it: its
        // texts take precedence over the countdown.
        const RestrictionTexts texts = restrictionTexts(restriction, hour, QStringLiteral("ru"));
        EXPECT_TRUE(texts.permanent) << restriction.dump();
        EXPECT_EQ(texts.title, QStringLiteral("Аккаунт заблокирован"));
        EXPECT_EQ(texts.until, QStringLiteral("Навсегда"));
        EXPECT_EQ(texts.remaining, QStringLiteral("Без срока"));
    }
    // An empty restriction still gives a full notice: temporary, with a default reason, nothing
    // left to wait and support allowed.
    const RestrictionTexts plain = restrictionTexts(Json::object(), Duration::zero(), QStringLiteral("ru"));
    EXPECT_FALSE(plain.permanent);
    EXPECT_EQ(plain.title, QStringLiteral("Аккаунт временно\nзаблокирован"));
    EXPECT_EQ(plain.until, QStringLiteral("Временно"));
    EXPECT_EQ(plain.remaining, QStringLiteral("00:00"));
    EXPECT_EQ(plain.reason, QStringLiteral("Причина: подозрение на массовую или автоматизированную отправку сообщений"));
    EXPECT_TRUE(plain.supportAllowed);
    EXPECT_TRUE(plain.description.contains(QStringLiteral("Velmina")));

    // Given texts are trimmed, and the reason gets its label in front. A level that is no number
    // does not make the restriction permanent.
    const RestrictionTexts given = restrictionTexts(
        Json{{"title", "  Пауза  "}, {"reason", " спам "}, {"supportAllowed", false}, {"level", "x"}}, hour,
        QStringLiteral("ru"));
    EXPECT_EQ(given.title, QStringLiteral("Пауза"));
    EXPECT_EQ(given.reason, QStringLiteral("Причина: спам"));
    EXPECT_FALSE(given.supportAllowed);
    EXPECT_FALSE(given.permanent);
    EXPECT_EQ(restrictionTexts(Json{{"source", "administration"}}, hour, QStringLiteral("ru")).reason,
              QStringLiteral("Причина: Иное нарушение"));
    // Text in place of a boolean does not close support. The refusal above came from a real false,
    // so a malformed answer leaves the user a way to ask.
    EXPECT_TRUE(restrictionTexts(Json{{"supportAllowed", "no"}}, hour, QStringLiteral("ru")).supportAllowed);

    // The end in local time, with the interface's month names.
    const QDateTime end(QDate(2031, 3, 5), QTime(14, 30));
    const Json dated{{"expiresAt", end.toUTC().toString(Qt::ISODate).toStdString()}};
    EXPECT_EQ(restrictionTexts(dated, hour, QStringLiteral("en")).until, QStringLiteral("5 March, 14:30"));
    EXPECT_EQ(restrictionTexts(dated, hour, QStringLiteral("ru")).until, QStringLiteral("5 марта, 14:30"));
}

class Restricted : public Access {
protected:
    // Anna signed in and restricted on the server, as the gate shows her.
    void restrict(Json restriction)
    {
        restriction["userId"] = kAnna.toStdString();
        control.post(QStringLiteral("/__test/restrict"), restriction);
        // Drops the restriction of an earlier call. RestrictionScreens restricts twice, and with
        // the old one still in the state the wait below would end at once, before the new one was
        // loaded.
        state->session().clearAccountRestriction();
        signIn(kAnna, tokensFor(kAnna));
        // Runs detached; the wait on its effect below is what makes sure that it has finished
        // loading.
        spawnDetached(state->session().loadSecurityStatus());
        ASSERT_TRUE(processEventsUntil([&] { return state->session().accountRestriction().has_value(); }));
    }
    // Waits for the gate to show the notice, so a window must exist. It may return null, which
    // callers that use the screen check first.
    SecurityRestrictionScreen *notice()
    {
        EXPECT_TRUE(processEventsUntil([&] { return gateScreen() == QStringLiteral("SecurityRestrictionScreen"); }));
        return app->gate()->findChild<SecurityRestrictionScreen *>();
    }
};

TEST_F(Restricted, TheTimeLeftCountsAndAFailedSupportOpenShowsItsNotice)
{
    // Three hours and a little more, so the restriction cannot run out while the test is under
    // way.
    const QDateTime end = QDateTime::currentDateTimeUtc().addSecs(3 * 3600 + 65);
    restrict(Json{{"expiresAt", end.toUTC().toString(Qt::ISODateWithMs).toStdString()}});
    makeApp();
    SecurityRestrictionScreen *screen = notice();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->texts().title, QStringLiteral("Аккаунт временно\nзаблокирован"));
    EXPECT_TRUE(screen->supportButton()->isVisible());
    EXPECT_FALSE(screen->supportRefusedLabel()->isVisible());
    // The support chat opens over the notice.
    QTest::mouseClick(screen->supportButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return nav().topRouteName() == QLatin1String("ChatDetailScreen"); }));
    // The page must know which chat it shows; opening it without an id would pass the check of the
    // route name alone.
    EXPECT_FALSE(nav().top()->property("chatId").toString().isEmpty());
    nav().finishTransition();
    nav().pop();
    nav().finishTransition();
    // Makes the next request for the support chat fail with 503, after the first one has shown
    // that the way works.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "POST /api/support/chat"}, {"status", 503}, {"body", {{"error", "Поддержка на обслуживании"}}}});
    QTest::mouseClick(screen->supportButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(gateScreen(), QStringLiteral("SecurityRestrictionScreen")) << "the notice stays";
    // Nothing was pushed over the notice, not even for a moment's empty chat that would be left
    // behind.
    EXPECT_EQ(nav().depth(), 1);
    EXPECT_FALSE(snack().isEmpty());

    // Sign-out leaves for the sign-in page.
    QTest::mouseClick(screen->logoutButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return gateScreen() == QStringLiteral("LoginScreen"); }));
}

TEST_F(Restricted, RestrictionScreens)
{
    const QDateTime end = QDateTime::currentDateTimeUtc().addSecs(26 * 3600 + 125);
    restrict(Json{{"expiresAt", end.toUTC().toString(Qt::ISODateWithMs).toStdString()}});
    // The restriction is kept in the state, so each new window opens on the notice and the step
    // has just to wait for it.
    shots(QStringLiteral("auth_restriction_temporary"), [&] { notice(); });
    restrict(Json{{"level", 13}, {"expiresAt", "9999-12-31T00:00:00.000Z"}, {"title", "Аккаунт заблокирован администрацией"}, {"reason", "рассылка спама"},
                  {"supportAllowed", false}, {"source", "administration"}});
    // With support not allowed, a label takes the place of the button, and the end of the
    // restriction reads as forever instead of a date.
    shots(QStringLiteral("auth_restriction_permanent_no_support"), [&] {
        SecurityRestrictionScreen *screen = notice();
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(screen->supportRefusedLabel()->isVisible());
        EXPECT_FALSE(screen->supportButton()->isVisible());
        EXPECT_EQ(screen->texts().until, QStringLiteral("Навсегда"));
    });
}

} // namespace
