// Sign-in by phone and through an outside provider, typed and clicked
// against the test server: the number step's checks, the code step's
// polling and its guards, the consent documents, the phone entry, the
// outside sign-in page and the provider buttons.

#include "state/session/app_state_test_support.h"
#include "state/session/session_state.h"

#include "api/html_paragraphs.h"
#include "api/phone_identity_api.h"
#include "platform/app_lifecycle.h"
#include "services/open_link.h"
#include "startup/velmina_app.h"
#include "storage/external_auth_pending_store.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "theme/theme_scope.h"
#include "ui/auth/auth_input.h"
#include "ui/auth/auth_scaffold.h"
#include "ui/auth/external_auth_buttons.h"
#include "ui/auth/external_auth_screen.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/phone_auth_entry.h"
#include "ui/auth/phone_auth_screen.h"
#include "ui/auth/phone_document_screen.h"
#include "ui/auth/sign_in_session.h"
#include "ui/gate/gate_session.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "services/app_links.h"
#include "utils/completion.h"

#include <QtCore/QCryptographicHash>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

using namespace velmina;
using namespace velmina::testing;
using namespace std::chrono_literals;

namespace {

// For events already queued and those their handlers post. Nothing here waits for the network: a
// server's answer needs processEventsUntil().
void settleEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// ---- pure rules -------------------------------------------------------------------------

TEST(PhoneNumberTable, MobileNumbersInAnyPunctuation)
{
    struct Row {
        const char *typed;
        bool mobile;
        const char *normalized;
    };
    // Only the digits count. Eleven with a leading 8 get a 7 in its place, and ten get a 7 in
    // front: 9001112233 becomes 79001112233. The short "+7 900 111 22 3" also has ten digits, so
    // it becomes 77900111223, whose second digit is not the 9 of a mobile number. Twelve digits
    // stay as they are and are refused, as is the 800 number with its right length.
    const Row rows[] = {
        {"+7 (900) 111-22-33", true, "79001112233"},
        {"8 900 111 22 33", true, "79001112233"},
        {"9001112233", true, "79001112233"},
        {"79001112233", true, "79001112233"},
        {"+7 (800) 111-22-33", false, "78001112233"},
        {"+7 900 111 22 3", false, "77900111223"},
        {"+7 900 111 22 334", false, "790011122334"},
        {"", false, ""},
    };
    for (const Row &row : rows) {
        // The normalized form is checked for refused numbers too: it is worked out whether or not
        // the number is a mobile one.
        EXPECT_EQ(PhoneAuthScreen::isMobileNumber(QString::fromUtf8(row.typed)), row.mobile) << row.typed;
        EXPECT_EQ(PhoneAuthScreen::normalizedNumber(QString::fromUtf8(row.typed)), QString::fromUtf8(row.normalized))
            << row.typed;
    }
}

TEST(ExternalCallbackTable, TheProviderACallbackBelongsTo)
{
    // A link counts when its scheme is velmina, its host is auth and its path is exactly one known
    // provider. "ok" gives nothing although it has a button, since that sign-in runs under vk. An
    // extra path segment, another host or plain http give nothing either.
    const std::pair<const char *, std::optional<QString>> rows[] = {
        {"velmina://auth/yandex?code=1&state=2", QStringLiteral("yandex")},
        {"velmina://auth/vk?code=1", QStringLiteral("vk")},
        {"velmina://auth/ok", std::nullopt},
        {"velmina://other/yandex", std::nullopt},
        {"velmina://auth/yandex/more", std::nullopt},
        {"https://evil.example/api/auth/yandex/callback", std::nullopt},
        {"http://velmina.ru/api/auth/yandex/callback", std::nullopt},
    };
    for (const auto &[link, provider] : rows)
        EXPECT_EQ(externalAuthProviderFromCallback(QUrl(QString::fromUtf8(link))), provider) << link;
}

TEST(HtmlParagraphs, HeadingsParagraphsAndItemsOnly)
{
    // Each piece tries one rule: a paragraph inside a script string, menu and footer text that
    // goes with its container, bare text in the body, bold markup inside a paragraph, a blank list
    // item, and a heading nested in a div. What remains comes trimmed and in document order.
    const QByteArray html = "<html><head><style>p{}</style><script>var p = '<p>x</p>';</script></head><body>"
                            "<nav><p>Меню</p><li>Пункт</li></nav>Текст в теле<h1> Заголовок </h1>"
                            "<p>Первый <b>жирный</b> абзац</p><ul><li>Один</li><li>  </li></ul>"
                            "<div><h3>Внутри</h3></div><footer><p>Подвал</p></footer></body></html>";
    EXPECT_EQ(htmlParagraphs(html), QStringList({QStringLiteral("Заголовок"), QStringLiteral("Первый жирный абзац"),
                                                 QStringLiteral("Один"), QStringLiteral("Внутри")}));
}

// ---- against the test server -------------------------------------------------------------

class RecordingLauncher final : public UrlLauncher {
public:
    // Keeps the address instead of opening a browser and answers true, so the page goes on as if
    // the provider's site had been opened.
    bool launch(const QUrl &url, LaunchMode mode) override
    {
        launched.append(url);
        modes.append(mode);
        return true;
    }
    // Grows through the whole test and is not emptied, so a test with several pages compares with
    // the number it had before or with the running total.
    QList<QUrl> launched;
    QList<LaunchMode> modes;
};

// Runs the whole VelminaApp against the test server, unlike a page in a bare widget. The window is
// made on the first openPhone() unless the test called makeApp() before, which leaves room to
// change the server or the session first. A phone test then goes through openPhone(), toCodeStep()
// and nextRound(), with time moving only on the test's clock.
class PhoneSignIn : public AppStateTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        // The server's times are real ones: the fake clock starts there.
        clock.setWallMicros(QDateTime::currentMSecsSinceEpoch() * 1000);
        // Two views of the same state: one for the sign-in pages, one for the gate that picks the
        // first page. The window takes both by reference.
        signInSession = std::make_unique<AppStateSignInSession>(*state);
        gateSession = std::make_unique<AppStateGateSession>(*state);
        runTask(state->session().initialize());
    }
    // The window holds references to both sessions, so it goes first and its posted deletions are
    // carried out before the sessions do.
    void TearDown() override
    {
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gateSession.reset();
        signInSession.reset();
    }

    // Hands the window the test's clock, launcher and lifecycle in place of the system's, so that
    // time, the browser and the window's state are in the test's hands.
    void makeApp(QSize size = {500, 860})
    {
        app = std::make_unique<VelminaApp>(VelminaApp::Deps{.session = *gateSession,
                                                            .signIn = *signInSession,
                                                            .clock = clock,
                                                            .preferences = &preferences,
                                                            .launcher = &launcher,
                                                            .lifecycle = &lifecycle});
        app->media()->setReducedMotion(true);
        app->resize(size);
        app->show();
        // Lets timers armed on the test's clock while the window was shown come due before a test
        // looks at it.
        clock.advance(100ms);
        settleEvents();
    }

    // Asked of the server directly, so a page opened by hand gets the same answer as the sign-in
    // form's entry.
    Json capabilities() { return control.get(QStringLiteral("/api/auth/phone/capabilities")); }

    // Opens the page without a click on the form's entry. Capabilities left empty are filled from
    // the server; a test that wants others passes them in the options.
    PhoneAuthScreen *openPhone(PhoneAuthScreen::Options options = {})
    {
        if (!app)
            makeApp();
        if (options.capabilities.empty())
            options.capabilities = capabilities();
        auto *screen = new PhoneAuthScreen(*signInSession, std::move(options));
        // What the page is closed with is dropped: these tests look at the state and at the
        // server's records instead.
        spawnDetached(withoutResult(app->navigator()->push(screen, QStringLiteral("PhoneAuthScreen"))));
        app->navigator()->finishTransition();
        settleEvents();
        return screen;
    }
    void typeInto(AuthTextField *field, const QString &text)
    {
        // A second call replaces the text, so a table of inputs can use the same field row after
        // row.
        field->edit()->clear();
        // Key by key, also for letters that have no key code of their own.
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, field->edit(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    // Two separate consents are needed for a number, and the terms box on top of them for a
    // registration. Boxes are only ticked here; a test that needs one empty sets it itself.
    void consent(PhoneAuthScreen *screen, bool terms = false)
    {
        screen->consentBox(QStringLiteral("phone-auth-consent"))->setChecked(true);
        screen->consentBox(QStringLiteral("service-sms-consent"))->setChecked(true);
        if (terms)
            screen->consentBox(QStringLiteral("terms"))->setChecked(true);
    }
    void press(AuthPrimaryButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Waits for the request and for the finishing that can follow it, since a verified number goes
    // on to a second request. False when the time runs out.
    bool idle(PhoneAuthScreen *screen)
    {
        return processEventsUntil([screen] { return !screen->busy() && !screen->finishing(); });
    }
    // Number typed, consents given, "Получить код" pressed: the code step.
    void toCodeStep(PhoneAuthScreen *screen, const QString &number = QStringLiteral("+7 (900) 111-22-33"))
    {
        typeInto(screen->numberField(), number);
        consent(screen, screen->registerMode());
        press(screen->numberButton());
        // Both conditions: the attempt may be there while the page is still busy. An ASSERT here
        // leaves only this helper, and the test goes on after it.
        ASSERT_TRUE(processEventsUntil([screen] { return screen->attempt().has_value() && !screen->busy(); }));
        // The code's times are the server's from when it was asked for: the
        // test's clock takes up from there, not from the set-up, which the
        // window and the typing leave more than a second behind under Wine.
        clock.setWallMicros(QDateTime::currentMSecsSinceEpoch() * 1000);
    }
    // No account is known yet at this point, so the server files the code under the attempt's id,
    // passed in the userId parameter. The page must have an attempt; an attempt without a code
    // gives an empty string.
    QString attemptCode(PhoneAuthScreen *screen)
    {
        const QString id = readText(*screen->attempt(), {"attemptId"});
        const Json answer = control.get(QStringLiteral("/__test/codes?userId=") + id);
        return QString::fromStdString(answer["codes"].value("phone", std::string()));
    }
    int requests(const QString &route) { return static_cast<int>(bodiesOf(route).size()); }
    // Sets how the test server treats phone attempts, such as a state, a delivery or a status
    // error. The tests call it before the start or between the start and the first status round,
    // depending on which answer it should change.
    void switchAttempt(Json body) { control.post(QStringLiteral("/__test/phone/attempt"), body); }
    // Thirty seconds on, and the status round that may follow, to its
    // answer: an answer still out would arm the next round later than the
    // test counts on, and on a loaded machine that is later than any fixed
    // wait.
    void nextRound(PhoneAuthScreen *screen)
    {
        clock.advance(PhoneAuthScreen::kPollEvery);
        // True at once when no status was sent, so a loop of rounds also works on a page that has
        // stopped polling.
        ASSERT_TRUE(processEventsUntil([screen] { return !screen->statusAsked(); })) << "the status did not answer";
    }

    ManualAppLifecycle lifecycle;
    RecordingLauncher launcher;
    std::unique_ptr<AppStateSignInSession> signInSession;
    std::unique_ptr<AppStateGateSession> gateSession;
    // Null until makeApp(). Declared last, so that it would be destroyed before the launcher,
    // lifecycle and sessions it was given, even without TearDown.
    std::unique_ptr<VelminaApp> app;
};

// Method, space and path, as requests() and bodiesOf() look them up.
const QString kStatus = QStringLiteral("POST /api/phone/confirmation/status");
const QString kStart = QStringLiteral("POST /api/auth/phone/start");

TEST_F(PhoneSignIn, TheNumberGoesAsTypedAndTheCodeSignsIn)
{
    PhoneAuthScreen *screen = openPhone();
    EXPECT_EQ(screen->title(), QStringLiteral("Вход"));
    // The leading 8 is replaced for the check of the number only; the request must still carry the
    // user's own text.
    toCodeStep(screen, QStringLiteral("8 (900) 111-22-33"));
    const std::vector<Json> starts = bodiesOf(kStart);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]["number"], "8 (900) 111-22-33") << "the text goes as typed";
    EXPECT_EQ(starts[0]["purpose"], "login");
    EXPECT_EQ(starts[0]["legal"]["phoneVersion"], "2026-1");
    // A login sends the consents but no word about the terms; a registration does, as a later test
    // shows.
    EXPECT_FALSE(starts[0]["legal"].contains("acceptTerms"));
    EXPECT_EQ(screen->title(), QStringLiteral("Код подтверждения"));
    EXPECT_EQ(screen->statusText(), QStringLiteral("SMS в очереди. Введите код, когда он придёт."));
    EXPECT_TRUE(screen->pollArmed());

    // A wrong code shows the server's text and keeps the attempt and the polling.
    typeInto(screen->codeField(), QStringLiteral("000000"));
    press(screen->codeButton());
    ASSERT_TRUE(idle(screen));
    EXPECT_EQ(screen->errorText(), QStringLiteral("Неверный код"));
    EXPECT_TRUE(screen->attempt().has_value());
    EXPECT_TRUE(screen->pollArmed()) << "a wrong code stopped the polling";

    // The same attempt is still valid after the wrong code, so its code is read and used without a
    // new start.
    typeInto(screen->codeField(), attemptCode(screen));
    QTest::keyClick(screen->codeField()->edit(), Qt::Key_Return);
    // The page may be deleted as soon as it closes; the guarded pointer turns null then instead of
    // dangling.
    const QPointer<PhoneAuthScreen> page(screen);
    ASSERT_TRUE(processEventsUntil([&] { return state->currentUserId() == kAnna; }));
    // Closed means deleted or no longer on the navigator. The null test comes first, so a deleted
    // page is not looked up.
    EXPECT_TRUE(processEventsUntil([&] { return !page || !app->navigator()->routePageOf(page); }))
        << "the page did not close: " << (page ? page->errorText().value_or(QString()).toStdString() : "");
    saveScreenshot(app.get(), QStringLiteral("auth_phone_signed_in"));
}

// The code's six digits stand at 24 pixels, 5 apart, in the page's body
// font, and the field is tall enough to show them whole in either theme
// and at a larger text scale.
TEST_F(PhoneSignIn, TheCodeFieldShowsItsDigitsWholeInTheDesignsSize)
{
    PhoneAuthScreen *screen = openPhone();
    toCodeStep(screen);
    typeInto(screen->codeField(), QStringLiteral("123456"));
    for (const char *theme : {"dark", "light"}) {
        SCOPED_TRACE(theme);
        app->theme()->setThemeKey(QString::fromLatin1(theme));
        // Skips the change from one theme to the other, so that fonts and sizes are read in their
        // final state.
        app->theme()->finishAnimation();
        settleEvents();
        QLineEdit *edit = screen->codeField()->edit();
        EXPECT_EQ(edit->font().pixelSize(), 24);
        EXPECT_DOUBLE_EQ(edit->font().letterSpacing(), 5.0);
        EXPECT_EQ(edit->font().family(), themeOf(edit).bodyFont().family());
        // Measured with the field's own font, so the check holds for whichever family the theme
        // gives.
        EXPECT_GE(edit->height(), QFontMetrics(edit->font()).height()) << "the digits are cut";
        // The number field beside it keeps the normal input size: the large digits belong to the
        // code alone.
        EXPECT_EQ(screen->numberField()->edit()->font().pixelSize(), 17);
    }
    // The sizes are the design's at text scale 1: a larger text scale
    // enlarges them as every other text, and the field grows with them.
    app->media()->setTextScaler({1.0, 1.5, 1.0});
    settleEvents();
    QLineEdit *edit = screen->codeField()->edit();
    EXPECT_EQ(edit->font().pixelSize(), 36);
    EXPECT_GE(edit->height(), QFontMetrics(edit->font()).height()) << "the larger digits are cut";
    EXPECT_EQ(screen->numberField()->edit()->font().pixelSize(), 26);
}

TEST_F(PhoneSignIn, ConsentsAndTheNameAreCheckedBeforeAnyRequest)
{
    PhoneAuthScreen *screen = openPhone({.registerMode = true});
    EXPECT_EQ(screen->title(), QStringLiteral("Регистрация"));
    ASSERT_TRUE(screen->nameField()->isVisibleTo(screen));
    struct Row {
        const char *number;
        bool consents;
        bool terms;
        const char *name;
        const char *error;
    };
    // One fault per row with the rest in order, so the text shows which rule refused it: an 800
    // number, the terms missing, the two consents missing, and a name that is a single letter once
    // trimmed, below the two required.
    const Row rows[] = {
        {"+7 800 111 22 33", true, true, "Анна", "Введите мобильный номер РФ: +7 9XX XXX-XX-XX"},
        {"+7 900 555 00 01", true, false, "Анна", "Подтвердите отдельный выбор ниже."},
        {"+7 900 555 00 01", false, true, "Анна", "Подтвердите отдельный выбор ниже."},
        {"+7 900 555 00 01", true, true, " Я ", "Имя: от 2 до 32 символов."},
    };
    for (const Row &row : rows) {
        typeInto(screen->numberField(), QString::fromUtf8(row.number));
        typeInto(screen->nameField(), QString::fromUtf8(row.name));
        // Set both ways in each row, because the boxes keep their state from the row before.
        for (const char *id : {"phone-auth-consent", "service-sms-consent"})
            screen->consentBox(QString::fromLatin1(id))->setChecked(row.consents);
        screen->consentBox(QStringLiteral("terms"))->setChecked(row.terms);
        press(screen->numberButton());
        ASSERT_TRUE(idle(screen));
        EXPECT_EQ(screen->errorText(), QString::fromUtf8(row.error)) << row.number << " " << row.name;
    }
    // The name field stops at 32 characters.
    typeInto(screen->nameField(), QString(40, QLatin1Char('x')));
    // Forty typed, thirty-two kept: the limit works while typing and not through an error.
    EXPECT_EQ(screen->nameField()->text().size(), 32);
    // Counted once after the whole table, so it covers the four presses together.
    EXPECT_EQ(requests(kStart), 0) << "a refused form reached the server";
    // Switching to login unchecks the terms box.
    screen->setMode(false, false);
    EXPECT_FALSE(screen->consentBox(QStringLiteral("terms"))->isChecked());
    EXPECT_FALSE(screen->nameField()->isVisibleTo(screen));
}

TEST_F(PhoneSignIn, AVerifiedStartFinishesAtOnceAndARegistrationSendsTheName)
{
    // The server calls the number verified in its answer to the start, so the page has no code to
    // ask for.
    switchAttempt(Json{{"verifiedAtStart", true}});
    PhoneAuthScreen *screen = openPhone({.registerMode = true});
    typeInto(screen->nameField(), QStringLiteral("  Новая Анна  "));
    typeInto(screen->numberField(), QStringLiteral("9005550011"));
    consent(screen, true);
    press(screen->numberButton());
    // toCodeStep() would not fit here: the page goes from the start straight to the finish, and
    // the sign-in itself is the sign to wait for.
    ASSERT_TRUE(processEventsUntil([&] { return !state->currentUserId().isEmpty(); }));
    EXPECT_EQ(requests(QStringLiteral("POST /api/auth/phone/verify")), 0);
    const std::vector<Json> finishes = bodiesOf(QStringLiteral("POST /api/auth/phone/finish"));
    ASSERT_EQ(finishes.size(), 1u);
    // The spaces around the name are dropped before sending, unlike those in a typed number.
    EXPECT_EQ(finishes[0]["username"], "Новая Анна");
    // The counterpart of the login, where this field is absent.
    EXPECT_EQ(bodiesOf(kStart)[0]["legal"]["acceptTerms"], true);
}

TEST_F(PhoneSignIn, PollingStopsForEachEndingAnswer)
{
    // The two sets of switches are kept apart because some answers change the attempt itself,
    // which exists from the start on, and others only what the status says later.
    struct Row {
        const char *name;
        Json atStart;    // switches before the start
        Json afterStart; // switches before the first round
        int rounds;      // status requests in all
        std::optional<QString> error;
    };
    // A delivered message ends the polling without an error. A missing or past expiry, here 5 s
    // before now, stops it before the first request. A failed or consumed attempt and the answers
    // 410, 429 and 400 are each asked for once and then leave their error on the page.
    const Row rows[] = {
        {"delivered", Json::object(), Json{{"delivery", "delivered"}}, 1, std::nullopt},
        {"no expiry", Json{{"omitExpiresAt", true}}, Json::object(), 0, std::nullopt},
        {"past expiry", Json{{"expiresIn", -5}}, Json::object(), 0, std::nullopt},
        {"failed", Json::object(), Json{{"state", "failed"}}, 1, QStringLiteral("Подтверждение завершилось. Запросите новое.")},
        {"consumed", Json::object(), Json{{"state", "consumed"}}, 1, QStringLiteral("Подтверждение завершилось. Запросите новое.")},
        {"410", Json::object(), Json{{"statusStatus", 410}}, 1, QStringLiteral("Подтверждение истекло")},
        {"429", Json::object(), Json{{"statusStatus", 429}}, 1, QStringLiteral("Слишком много запросов")},
        {"400", Json::object(), Json{{"statusStatus", 400}}, 1, QStringLiteral("Подтверждение истекло")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The expected counts are per row, 0 after a row with 1, so they rest on this reset
        // clearing the recorded requests as well.
        control.post(QStringLiteral("/__test/reset"));
        clock.setWallMicros(QDateTime::currentMSecsSinceEpoch() * 1000);
        switchAttempt(row.atStart);
        PhoneAuthScreen *screen = openPhone();
        toCodeStep(screen);
        // Only now, after the start has been answered: the code step must be reached in the normal
        // way first.
        switchAttempt(row.afterStart);
        // Three rounds are 90 s. A page that went on asking would show two or three requests where
        // one is expected.
        for (int i = 0; i < 3; ++i)
            nextRound(screen);
        EXPECT_EQ(requests(kStatus), row.rounds);
        EXPECT_FALSE(screen->pollArmed());
        EXPECT_EQ(screen->errorText(), row.error);
        // The window is kept for the next row and only the page goes; openPhone() makes a window
        // just when there is none.
        app->navigator()->pop();
        settleEvents();
    }
}

TEST_F(PhoneSignIn, NoStatusWhileNotResumedAndTheNextThirtySecondsAfterReturn)
{
    PhoneAuthScreen *screen = openPhone();
    toCodeStep(screen);
    // A first round while in front shows that the poll works, so the silence afterwards is due to
    // the lifecycle.
    nextRound(screen);
    EXPECT_EQ(requests(kStatus), 1) << "the status path of the capabilities";
    lifecycle.set(LifecycleState::inactive);
    for (int i = 0; i < 3; ++i) {
        // With nothing sent, each round only moves the clock by 30 s and returns.
        nextRound(screen);
        EXPECT_FALSE(screen->pollArmed());
    }
    EXPECT_EQ(requests(kStatus), 1) << "a status was asked while the window was not in front";
    // Ten more seconds away. If the old period were carried on, the request would come before 30 s
    // have passed after the return; 29 s with nothing and then one more show that a new period
    // begins.
    clock.advance(10s);
    lifecycle.set(LifecycleState::resumed);
    clock.advance(29s);
    // Asked of the page as well as of the server, because a request just sent may not have reached
    // the server's count yet.
    EXPECT_FALSE(screen->statusAsked()) << "the return asked at once";
    EXPECT_EQ(requests(kStatus), 1) << "the return asked at once";
    clock.advance(1s);
    EXPECT_TRUE(screen->statusAsked()) << "nothing 30 s after the return";
    EXPECT_TRUE(processEventsUntil([&] { return requests(kStatus) == 2; })) << "nothing 30 s after the return";
}

TEST_F(PhoneSignIn, ChangingTheNumberReturnsToTheAttemptAndAfterExpiryRequestsAnew)
{
    PhoneAuthScreen *screen = openPhone();
    toCodeStep(screen);
    // A copy, since leaving the code step empties the page's attempt.
    const Json first = *screen->attempt();
    QTest::mouseClick(screen->changeNumberLink(), Qt::LeftButton);
    EXPECT_FALSE(screen->attempt().has_value());
    EXPECT_TRUE(screen->returnToCodePossible());
    // The same number within the code's time: the page takes up the attempt it put aside, with the
    // same id and no second start.
    press(screen->numberButton());
    ASSERT_TRUE(idle(screen));
    ASSERT_TRUE(screen->attempt().has_value());
    EXPECT_EQ((*screen->attempt())["attemptId"], first["attemptId"]);
    EXPECT_EQ(requests(kStart), 1) << "the return made a request";

    // Past the code's time (300 s) and the retry time (60 s): a new code.
    QTest::mouseClick(screen->changeNumberLink(), Qt::LeftButton);
    // One second past the 300, which also lies beyond the 60 s lock, so neither rule stands in the
    // way of a new start.
    clock.advance(301s);
    settleEvents();
    EXPECT_FALSE(screen->returnToCodePossible());
    press(screen->numberButton());
    ASSERT_TRUE(idle(screen));
    EXPECT_EQ(requests(kStart), 2);
    EXPECT_NE((*screen->attempt())["attemptId"], first["attemptId"]);

}

TEST_F(PhoneSignIn, ARetryLockedNumberWaitsAndWaitingSendsNothing)
{
    PhoneAuthScreen *screen = openPhone();
    toCodeStep(screen);
    // "Отправить код повторно" is locked for 60 s.
    EXPECT_FALSE(screen->resendLink()->isEnabled());
    // One second past the lock but well within the 300 s of the code. A resend would replace a
    // code that still works, so the page asks first.
    clock.advance(61s);
    settleEvents();
    ASSERT_TRUE(screen->resendLink()->isEnabled());
    QTest::mouseClick(screen->resendLink(), Qt::LeftButton);
    OverlayHost *host = app->overlays();
    ASSERT_TRUE(processEventsUntil([&] { return host->topLayer() != nullptr; })) << "no question while the code is valid";
    saveScreenshot(app.get(), QStringLiteral("auth_phone_resend_question"));
    QAbstractButton *wait = nullptr;
    // Looked up by its text or its accessible name, so the search does not depend on which of the
    // two the dialog's button sets.
    for (QAbstractButton *button : host->topLayer()->findChildren<QAbstractButton *>())
        if (button->text() == QStringLiteral("Подождать") || button->accessibleName() == QStringLiteral("Подождать"))
            wait = button;
    ASSERT_NE(wait, nullptr);
    QTest::mouseClick(wait, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return host->topLayer() == nullptr; }));
    settleEvents();
    // Checked after the dialog has gone and the events have settled, so that a late request would
    // be counted.
    EXPECT_EQ(requests(kStart), 1) << "\"Подождать\" sent a request";
    EXPECT_TRUE(screen->attempt().has_value());

    // Back to the number within the lock: the button waits and says so.
    QTest::mouseClick(screen->changeNumberLink(), Qt::LeftButton);
    screen->changeNumber(false);
    // The clock stood 61 s after the request; 31 s back makes 30, and the second added below makes
    // 31, inside the 60 s lock.
    clock.setWallMicros(clock.nowMicros() - 31'000'000); // 31 s after the code was asked for
    // Setting the time alone runs no timers; the step forward gives the page the chance to bring
    // its lock and its line up to date.
    clock.advance(1s);
    settleEvents();
    EXPECT_TRUE(screen->retryLocked());
    EXPECT_FALSE(screen->numberButton()->active());
    EXPECT_TRUE(screen->retryLine()->isVisibleTo(screen));
    saveScreenshot(app.get(), QStringLiteral("auth_phone_retry_lock"));
    // The lock is tied to the number the code was asked for, so typing another one frees the
    // button at once.
    typeInto(screen->numberField(), QStringLiteral("+7 900 444 55 66"));
    EXPECT_TRUE(screen->numberButton()->active()) << "another number is not locked";
}

TEST_F(PhoneSignIn, AnActionWithoutSuccessStaysAndASignInElsewhereStopsThePage)
{
    const Tokens tokens = tokensFor(kAnna);
    // Linking a number is an action of a signed-in account, so the sign-in comes before the page
    // and the page belongs to Anna's session.
    signIn(kAnna, tokens);
    // The number counts as verified from the start, so the page goes on to the account action at
    // once and meets the refusal there.
    switchAttempt(Json{{"verifiedAtStart", true}, {"refuseAccountAction", true}});
    PhoneAuthScreen *screen = openPhone({.purpose = QStringLiteral("link")});
    EXPECT_EQ(screen->title(), QStringLiteral("Номер телефона"));
    // An account action has a single way, so there is no choice between sign-in methods to show.
    EXPECT_FALSE(screen->methodSelector()->isVisibleTo(screen));
    toCodeStep(screen, QStringLiteral("+7 901 234 56 78"));
    ASSERT_TRUE(idle(screen));
    EXPECT_EQ(screen->errorText(), QStringLiteral("Не удалось подтвердить номер. Попробуйте ещё раз."));
    EXPECT_EQ(app->navigator()->top(), screen) << "an action without \"success\" closed the page";

    // A sign-in on another road changes the REST session: the page stops.
    const Tokens other = tokensFor(kBoris);
    // Boris takes over the state while the page was opened under Anna.
    signIn(kBoris, other);
    typeInto(screen->codeField(), QStringLiteral("123456"));
    press(screen->codeButton());
    ASSERT_TRUE(idle(screen));
    EXPECT_EQ(screen->errorText(), QStringLiteral("Сессия изменилась. Вернитесь к выбору способа входа."));
    // The press is stopped by the page itself: the typed code must not go out under the other
    // account.
    EXPECT_EQ(requests(QStringLiteral("POST /api/account/phone/verify")), 0);
}

TEST_F(PhoneSignIn, ALeftChallengeKeepsTheAnswerForContinuing)
{
    // The account is set to need a further check, so a right code leads to the challenge page and
    // not to a sign-in.
    control.post(QStringLiteral("/__test/account"), Json{{"userId", toStd(kAnna)}, {"loginChallenge", true}});
    PhoneAuthScreen *screen = openPhone();
    toCodeStep(screen);
    typeInto(screen->codeField(), attemptCode(screen));
    press(screen->codeButton());
    ASSERT_TRUE(processEventsUntil([&] { return app->navigator()->topRouteName() == QStringLiteral("AccountLoginChallengeScreen"); }));
    // Left without a value, as with the back button.
    app->navigator()->pop();
    ASSERT_TRUE(idle(screen));
    EXPECT_EQ(screen->errorText(), QStringLiteral("Дополнительная проверка не завершена. Нажмите «Продолжить вход»."));
    EXPECT_EQ(screen->statusText(), QStringLiteral("Номер подтверждён. Завершите дополнительную проверку безопасности."));
    // The number is proven by now: the code field, the change of number and the resend have no
    // more use, and one active button is left.
    EXPECT_FALSE(screen->codeField()->isVisibleTo(screen));
    EXPECT_FALSE(screen->changeNumberLink()->isVisibleTo(screen));
    EXPECT_FALSE(screen->resendLink()->isVisibleTo(screen));
    EXPECT_TRUE(screen->codeButton()->active());
    app->navigator()->finishTransition();
    settleEvents();
    saveScreenshot(app.get(), QStringLiteral("auth_phone_pending_challenge"));
    // "Продолжить вход" shows the challenge again without a second finish.
    press(screen->codeButton());
    // The answer to the finish was kept, so the challenge opens from it; the count of 1 covers
    // both openings.
    ASSERT_TRUE(processEventsUntil([&] { return app->navigator()->topRouteName() == QStringLiteral("AccountLoginChallengeScreen"); }));
    EXPECT_EQ(requests(QStringLiteral("POST /api/auth/phone/finish")), 1);
}

// ---- documents ----

TEST_F(PhoneSignIn, DocumentsAreCheckedBeforeAndAfterTheDownload)
{
    makeApp();
    const Json documents = capabilities()["documents"];
    Json consent;
    // Left null when the list lacks the document, and the check below stops the test then.
    for (const Json &document : documents)
        if (document["id"] == "phone-auth-consent")
            consent = document;
    ASSERT_TRUE(consent.is_object());
    // Turns a thrown error into an empty value, so refusals before and after the download can be
    // tested alike. The counts of requests tell the two apart.
    const auto load = [&](Json document) -> std::optional<QStringList> {
        try {
            return runTask(PhoneDocumentScreen::loadParagraphs(*signInSession, std::move(document)));
        } catch (...) {
            return std::nullopt;
        }
    };
    const QString route = QStringLiteral("GET /api/auth/phone/documents/phone-auth-consent");
    // Four ids outside the allowed form: a capital letter, a digit, an underscore, and "x", which
    // stands for 65 letters, too long by its length alone.
    for (const char *bad : {"Phone-auth-consent", "phone1", "phone_auth", "x"}) {
        Json document = consent;
        // Compared as std::string, since comparing two char pointers would compare addresses and
        // not text.
        document["id"] = bad == std::string("x") ? std::string(65, 'x') : std::string(bad);
        EXPECT_FALSE(load(document)) << bad;
    }
    // Refused before anything is sent: the id would become part of the path.
    EXPECT_EQ(requests(QStringLiteral("GET /api/auth/phone/documents/") + QString(65, QLatin1Char('x'))), 0);
    EXPECT_EQ(requests(QStringLiteral("GET /api/auth/phone/documents/Phone-auth-consent")), 0);

    // Served with a charset: read, with nav, footer, scripts and styles left out.
    const std::optional<QStringList> paragraphs = load(consent);
    ASSERT_TRUE(paragraphs);
    EXPECT_EQ(*paragraphs, QStringList({QStringLiteral("Согласие на обработку номера"),
                                        QStringLiteral("Номер нужен для входа в Velmina и восстановления доступа."),
                                        QStringLiteral("Номер скрыт от других.")}));

    struct Row {
        const char *name;
        Json change;
    };
    // The document from the capabilities stays the same while the server serves something else.
    // The type must match as a whole, not by its first letters. The last row is one byte over the
    // limit and sent without a length, so the excess shows only while the body is being read.
    const Row rows[] = {
        {"XHTML", Json{{"contentType", "application/xhtml+xml"}}},
        {"only the same letters", Json{{"contentType", "text/htmlx"}}},
        {"one byte changed", Json{{"text", "<p>Изменено.</p>"}}},
        {"1 MiB + 1 without a length", Json{{"padTo", PhoneIdentityApi::kMaxDocumentBytes + 1}, {"chunked", true}}},
    };
    for (const Row &row : rows) {
        Json change = row.change;
        // Tells the server which document to change; the row itself is constant, hence the copy.
        change["id"] = "phone-auth-consent";
        control.post(QStringLiteral("/__test/phone/document"), change);
        EXPECT_FALSE(load(consent)) << row.name;
    }

    // The page shows the one failure text, and the paragraphs when they come.
    control.post(QStringLiteral("/__test/reset"));
    auto *page = new PhoneDocumentScreen(consent, *signInSession);
    spawnDetached(withoutResult(app->navigator()->push(page, QStringLiteral("PhoneDocumentScreen"))));
    // Waits for either end and not for the good one, so that a failed download shows in the
    // comparison below.
    ASSERT_TRUE(processEventsUntil([&] { return page->shown() != PhoneDocumentScreen::Shown::loading; }));
    EXPECT_EQ(page->shown(), PhoneDocumentScreen::Shown::paragraphs);
    saveScreenshot(app.get(), QStringLiteral("auth_phone_document"));
}

TEST_F(PhoneSignIn, TheEntryShowsOnlyForEnabledTrue)
{
    makeApp();
    // The sign-in form's own entry has asked before the answers below
    // change: on a slow machine it would otherwise read the last of them.
    LoginScreen *login = app->gate()->findChild<LoginScreen *>();
    ASSERT_NE(login, nullptr);
    PhoneAuthEntry *entry = login->phoneEntry();
    ASSERT_TRUE(processEventsUntil([&] { return entry->capabilities().has_value(); }));
    // Only the JSON value true offers the entry. The text "true" and a missing field both count as
    // no.
    const std::pair<Json, bool> rows[] = {
        {Json{{"enabled", true}}, true},
        {Json{{"enabled", "true"}}, false},
        {Json::object(), false},
    };
    for (const auto &[answer, shown] : rows) {
        control.post(QStringLiteral("/__test/phone/capabilities"), answer);
        // A new entry per row, because it asks on its own once made; the form's entry keeps the
        // answer it already has.
        auto *fresh = new PhoneAuthEntry(*signInSession, {});
        fresh->setParent(app.get());
        // An answer that offers nothing is still an answer: without this wait, "not offered" would
        // also hold before it came.
        ASSERT_TRUE(processEventsUntil([&] { return fresh->capabilities().has_value(); }));
        EXPECT_EQ(fresh->offered(), shown) << answer.dump();
        EXPECT_EQ(fresh->isVisibleTo(app.get()), shown) << answer.dump();
        // Removed at once, so that only the form's own entry is left for the clicks below.
        delete fresh;
    }
    // A busy form shows the switch but a tap on it opens nothing.
    ASSERT_TRUE(entry->offered());
    entry->setSwitchEnabled(false);
    QTest::mouseClick(entry->selector()->phoneSegment(), Qt::LeftButton);
    settleEvents();
    // A depth of 1 is the gate's page alone.
    EXPECT_EQ(app->navigator()->depth(), 1) << "a busy form's switch opened the phone page";
    entry->setSwitchEnabled(true);
    QTest::mouseClick(entry->selector()->phoneSegment(), Qt::LeftButton);
    // The same click opens the page once the form is free, so the depth above was due to the
    // switch and not to a missed click.
    EXPECT_TRUE(processEventsUntil([&] { return app->navigator()->topRouteName() == QStringLiteral("PhoneAuthScreen"); }));
}

// ---- outside sign-in ----

class ExternalSignInPage : public PhoneSignIn {
protected:
    // The server's record of the sign-in flow, with the code and state that a real provider would
    // send back.
    Json lastFlow() { return control.get(QStringLiteral("/__test/external/flow")); }
    // Builds the link the browser would hand to the app. It is to be called after the page's
    // start, since the code and state come from that flow. The three values go into one arg()
    // call, which fills the places in a single pass, so a percent sign in a value is not taken for
    // a place.
    QUrl callbackFor(const QString &provider)
    {
        const Json flow = lastFlow();
        return QUrl(QStringLiteral("velmina://auth/%1?code=%2&state=%3")
                        .arg(provider, QString::fromStdString(flow["code"].get<std::string>()),
                             QString::fromStdString(flow["state"].get<std::string>())));
    }
    // Makes the window only when it is missing, so a test can still exchange the session before
    // its first page.
    ExternalAuthScreen *openExternal(ExternalAuthScreen::Options options)
    {
        if (!app)
            makeApp();
        auto *screen = new ExternalAuthScreen(*signInSession, std::move(options));
        spawnDetached(withoutResult(app->navigator()->push(screen, QStringLiteral("ExternalAuthScreen"))));
        app->navigator()->finishTransition();
        settleEvents();
        return screen;
    }
};

TEST_F(ExternalSignInPage, ACallbackDuringTheStartIsCompletedOnceAfterIt)
{
    makeApp();
    // The server begins the flow but its answer is held, so the page stays in its starting state
    // until the release.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "POST /api/auth/yandex/start"}, {"afterRoute", true}, {"hold", true}});
    ExternalAuthScreen *screen = openExternal({.provider = QStringLiteral("yandex")});
    ASSERT_TRUE(processEventsUntil([&] { return requests(QStringLiteral("POST /api/auth/yandex/start")) == 1; }));
    EXPECT_TRUE(screen->starting());
    // Two callbacks while starting: the later one is kept; one of another provider is not.
    screen->receiveLink(QUrl(QStringLiteral("velmina://auth/yandex?code=old&state=old")));
    screen->receiveLink(QUrl(QStringLiteral("velmina://auth/vk?code=a&state=b")));
    control.post(QStringLiteral("/__test/release"));
    ASSERT_TRUE(processEventsUntil([&] { return !screen->starting(); }));
    // The browser got the provider's page only.
    ASSERT_EQ(launcher.launched.size(), 1);
    EXPECT_EQ(launcher.launched[0].host(), QStringLiteral("oauth.yandex.ru"));
    EXPECT_EQ(screen->completions(), 1) << "the held callback was not completed once";
    ASSERT_TRUE(processEventsUntil([&] { return !screen->busy(); }));
    // The link's state belongs to no flow of this device, so the page refuses it by itself and no
    // code goes to the server.
    EXPECT_EQ(screen->errorText(), QStringLiteral("Начните вход на этом устройстве заново")) << "the stale code went";
    EXPECT_EQ(requests(QStringLiteral("POST /api/auth/yandex/finish-code")), 0);

    // The real callback signs in.
    screen->receiveLink(callbackFor(QStringLiteral("yandex")));
    ASSERT_TRUE(processEventsUntil([&] { return state->currentUserId() == kBoris; }));
}

// The pending record's read, held until the test lets it go.
class HeldRecordSession final : public AppStateSignInSession {
public:
    using AppStateSignInSession::AppStateSignInSession;
    // Stops before the real read and makes it after the release, so the caller gets the record as
    // it stands then. Without hold it passes straight through.
    QCoro::Task<std::optional<Json>> externalAuthPendingRecord(QString provider) override
    {
        if (hold) {
            reading = true;
            auto waiting = released.wait();
            co_await std::move(waiting);
        }
        auto read = AppStateSignInSession::externalAuthPendingRecord(std::move(provider));
        co_return co_await std::move(read);
    }
    // Turned on by the test once the page is open, so that only the read caused by the callback
    // waits.
    bool hold = false;
    // Tells the test that the read has arrived at the gate. It is not set back, so it serves one
    // hold per session object.
    bool reading = false;
    Completion<bool> released;
};

// A completion that ends early, because another page covered this one while
// an answer was on its way, gives the page its buttons back: once it is on
// top again "Открыть вход заново" works.
TEST_F(ExternalSignInPage, ACompletionThatEndsEarlyGivesThePageItsButtonsBack)
{
    // signInSession owns the object; the raw pointer is kept only to work its switches.
    auto *session = new HeldRecordSession(*state);
    signInSession.reset(session); // before the window takes it
    // The two places where a completion waits: for the local record, and after it for the server.
    // The page has to come back from either.
    enum class Held { RecordRead, Finish };
    for (const Held held : {Held::RecordRead, Held::Finish}) {
        SCOPED_TRACE(held == Held::RecordRead ? "while the pending record is read" : "while the server finishes");
        // The second pass starts with one address already recorded, so it waits for one more and
        // not for a first one.
        const qsizetype launched = launcher.launched.size();
        ExternalAuthScreen *screen = openExternal({.provider = QStringLiteral("yandex")});
        ASSERT_TRUE(processEventsUntil([&] { return launcher.launched.size() == launched + 1 && !screen->busy(); }));
        if (held == Held::RecordRead)
            session->hold = true;
        else
            control.post(QStringLiteral("/__test/fault"),
                         Json{{"route", "POST /api/auth/yandex/finish-code"}, {"afterRoute", true}, {"hold", true}});
        screen->receiveLink(callbackFor(QStringLiteral("yandex")));
        // The cover may come only when the completion is really waiting; earlier it would test a
        // page that had not begun.
        ASSERT_TRUE(processEventsUntil([&] {
            return held == Held::RecordRead ? session->reading
                                            : requests(QStringLiteral("POST /api/auth/yandex/finish-code")) == 1;
        }));
        ASSERT_TRUE(screen->busy());

        // Covers the page while the answer is out. The answer is then let go under the cover,
        // which is what makes the completion end early.
        spawnDetached(withoutResult(app->navigator()->push(new NavigatorPage, QStringLiteral("cover"))));
        app->navigator()->finishTransition();
        settleEvents();
        if (held == Held::RecordRead)
            session->released.complete(true);
        else
            control.post(QStringLiteral("/__test/release"));
        // Checked while the cover is still there: the page must let go by itself and not only when
        // it is shown again.
        EXPECT_TRUE(processEventsUntil([&] { return !screen->busy(); })) << "the page stayed busy";
        app->navigator()->pop();
        app->navigator()->finishTransition();
        settleEvents();
        EXPECT_TRUE(screen->reopenButton()->isEnabled());
        // An early end is not a failure, so the page has nothing to report.
        EXPECT_FALSE(screen->errorText()) << screen->errorText().value_or(QString()).toStdString();
        // The next pass must read its record freely to reach the server's finish.
        session->hold = false;
        app->navigator()->pop();
        app->navigator()->finishTransition();
        settleEvents();
    }
}

// "Открыть вход заново" is the page's outlined pill: inside its outline the
// page shows through in either theme, not a system button's face.
TEST_F(ExternalSignInPage, TheReopenButtonIsThePagesOutlinedPill)
{
    ExternalAuthScreen *screen = openExternal({.provider = QStringLiteral("yandex")});
    ASSERT_TRUE(processEventsUntil([&] { return !screen->busy() && !launcher.launched.isEmpty(); }));
    for (const char *theme : {"dark", "light"}) {
        SCOPED_TRACE(theme);
        app->theme()->setThemeKey(QString::fromLatin1(theme));
        app->theme()->finishAnimation();
        settleEvents();
        QAbstractButton *reopen = screen->reopenButton();
        ASSERT_TRUE(reopen->isVisible());
        const QImage image = app->grab().toImage();
        // Maps a point of the button into the window and then into the image, whose pixels are
        // finer than the widget's by the device pixel ratio.
        const auto shown = [&](QPoint at) {
            return image.pixelColor(QPointF(reopen->mapTo(app.get(), at)).toPoint() * image.devicePixelRatio());
        };
        // For a button 44 high this compares (22, 22), inside the outline near its left end, with
        // (-6, 22), just outside on the page. Equal colours mean that nothing is painted in
        // between.
        const int middle = reopen->height() / 2;
        EXPECT_EQ(shown({middle, middle}).name(), shown({-6, middle}).name()) << "the button has a face of its own";
        EXPECT_GE(reopen->height(), 44);
    }
}

TEST_F(ExternalSignInPage, AForeignAuthorizationHostNeverReachesTheBrowser)
{
    // The server's answer to the start will carry an address of another origin, so the page has to
    // judge it itself.
    control.post(QStringLiteral("/__test/external/config"), Json{{"origin", "https://evil.example"}});
    ExternalAuthScreen *screen = openExternal({.provider = QStringLiteral("yandex")});
    // The count keeps the wait from ending before the start was even sent, when the page may not
    // be busy yet.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->busy() && requests(QStringLiteral("POST /api/auth/yandex/start")) == 1; }));
    EXPECT_TRUE(launcher.launched.isEmpty());
    EXPECT_EQ(screen->errorText(), QStringLiteral("Не удалось открыть сервис входа"));
}

TEST_F(ExternalSignInPage, TheRegistrationFormAndClosingReleasesOnlyItsOwnRecord)
{
    // The provider and the source differ: the flow runs under vk, while the address asks for
    // ok_ru.
    ExternalAuthScreen *screen = openExternal({.provider = QStringLiteral("vk"), .source = QStringLiteral("ok_ru")});
    ASSERT_TRUE(processEventsUntil([&] { return launcher.launched.size() == 1 && !screen->busy(); }));
    EXPECT_TRUE(launcher.launched[0].query().contains(QStringLiteral("provider=ok_ru")));
    // Set after the start, so that it shapes only the answer to the callback: no sign-in but a
    // form filled from the profile.
    control.post(QStringLiteral("/__test/external/config"),
                 Json{{"registration", true}, {"profile", {{"name", "Иван"}, {"email", "ivan@vk.test"}, {"avatar", "a.jpg"}}}});
    screen->receiveLink(callbackFor(QStringLiteral("vk")));
    ASSERT_TRUE(processEventsUntil([&] { return screen->registrationShown() && !screen->busy(); }));
    EXPECT_EQ(screen->nameField()->text(), QStringLiteral("Иван"));
    EXPECT_TRUE(screen->emailField()->edit()->isReadOnly()) << "the provider's e-mail can be edited";
    EXPECT_TRUE(screen->avatarBox()->isVisibleTo(screen));
    // The name and e-mail are already filled in, so the terms are the one thing missing.
    EXPECT_FALSE(screen->createButton()->active()) << "create without the terms";
    typeInto(screen->nameField(), QString(40, QLatin1Char('n')));
    EXPECT_EQ(screen->nameField()->text().size(), ExternalAuthScreen::kNameMax);
    screen->termsBox()->setChecked(true);
    EXPECT_TRUE(screen->createButton()->active());
    saveScreenshot(app.get(), QStringLiteral("auth_external_form"));

    // Another flow's record stays when this page closes; its own goes.
    ExternalAuthPendingStore &store = state->externalAuthPending();
    ASSERT_TRUE(runTask(store.read(QStringLiteral("vk"))).has_value());
    // The page's own record with only the flow id changed: the page must tell by that id, as
    // everything else agrees.
    Json foreign = *runTask(store.read(QStringLiteral("vk")));
    foreign["localFlowId"] = "someone-else";
    // The callback given here raises no objection, so the record is written over.
    runTask(store.storeReceipt(QStringLiteral("vk"), foreign, [] { return true; }));
    app->navigator()->pop();
    settleEvents();
    // Closing the page can leave its deletion posted; it is carried out here so that any clean-up
    // tied to it has run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The condition is never met, on purpose: it runs to its limit, giving a wrong removal time to
    // happen, and the result is not used.
    processEventsUntil([] { return false; }, 200);
    EXPECT_TRUE(runTask(store.read(QStringLiteral("vk"))).has_value()) << "another flow's record was removed";

    ExternalAuthScreen *second = openExternal({.provider = QStringLiteral("vk")});
    ASSERT_TRUE(processEventsUntil([&] { return !second->busy() && launcher.launched.size() == 2; }));
    // The new start has replaced the foreign record with one that carries this page's id, so
    // closing it may remove it.
    EXPECT_EQ(readText(*runTask(store.read(QStringLiteral("vk"))), {"localFlowId"}), second->localFlowId());
    app->navigator()->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The removal runs after the page has closed, so it is polled for and not read once.
    EXPECT_TRUE(processEventsUntil([&] { return !runTask(store.read(QStringLiteral("vk"))).has_value(); }))
        << "the page's own record stayed";
}

TEST_F(ExternalSignInPage, TheServersOtherAnswersOpenTheirPages)
{
    // A link answer closes the page with a notice; an e-mail check opens its page.
    ExternalAuthScreen *screen = openExternal({.provider = QStringLiteral("yandex"), .addingAccount = true});
    ASSERT_TRUE(processEventsUntil([&] { return launcher.launched.size() == 1 && !screen->busy(); }));
    // Given after the start, so the browser step goes as usual and only the finish asks for the
    // e-mail check.
    control.post(QStringLiteral("/__test/external/config"), Json{{"requireVerification", "new@velmina.test"}});
    screen->receiveLink(callbackFor(QStringLiteral("yandex")));
    EXPECT_TRUE(processEventsUntil([&] { return app->navigator()->topRouteName() == QStringLiteral("VerifyEmailScreen"); }));
    app->navigator()->pop();
    app->navigator()->finishTransition();
    // The page must be free again once the check above it was left without a result.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->busy(); }));
    app->navigator()->pop();
    app->navigator()->finishTransition();
    settleEvents();

    ExternalAuthScreen *linking = openExternal({.provider = QStringLiteral("yandex")});
    ASSERT_TRUE(processEventsUntil([&] { return launcher.launched.size() == 2 && !linking->busy(); }));
    control.post(QStringLiteral("/__test/external/config"), Json{{"linked", true}});
    // The page closes itself on this answer and may be gone by the next look.
    const QPointer<ExternalAuthScreen> page(linking);
    linking->receiveLink(callbackFor(QStringLiteral("yandex")));
    ASSERT_TRUE(processEventsUntil([&] { return !page || !app->navigator()->routePageOf(page); })) << "the linked answer kept the page";
    // The notice belongs to the window's overlay and so stays after its page has closed.
    ASSERT_NE(app->overlays()->currentSnack(), nullptr);
    EXPECT_EQ(app->overlays()->currentSnack()->text(), QStringLiteral("Способ входа привязан"));
    EXPECT_TRUE(state->currentUserId().isEmpty()) << "a linked answer signed in";
}

TEST_F(ExternalSignInPage, VkAloneGivesThreeButtonsAndTheyFollowTheForm)
{
    makeApp();
    LoginScreen *login = app->gate()->findChild<LoginScreen *>();
    ASSERT_NE(login, nullptr);
    ExternalAuthButtons *buttons = login->externalButtons();
    // Two providers from the server make four buttons: yandex gives one and vk three.
    ASSERT_TRUE(processEventsUntil([&] { return buttons->providers().size() == 2; }));
    EXPECT_EQ(buttons->options()->buttons().size(), 4);
    EXPECT_EQ(buttons->options()->buttons().front()->objectName(), QStringLiteral("external-provider-yandex"));
    // Set directly, without the server, to see the buttons of vk alone and in their order.
    buttons->options()->setProviders({QStringLiteral("vk")});
    QStringList ids;
    for (QAbstractButton *button : buttons->options()->buttons())
        ids.append(button->objectName());
    EXPECT_EQ(ids, QStringList({QStringLiteral("external-provider-vk"), QStringLiteral("external-provider-ok"),
                                QStringLiteral("external-provider-mail")}));
    buttons->options()->setProviders({QStringLiteral("yandex"), QStringLiteral("vk")});
    settleEvents();
    // 48 × 48, 12 apart, the accent while enabled and textSec while the form loads.
    const QList<QAbstractButton *> row = buttons->options()->buttons();
    ASSERT_EQ(row.size(), 4);
    EXPECT_EQ(row[0]->size(), QSize(48, 48));
    // QRect::right() is the last pixel inside, one less than x plus width. With buttons at 0 and
    // 60, each 48 wide, it is 60 - 47 - 1 = 12.
    EXPECT_EQ(row[1]->x() - row[0]->geometry().right() - 1, 12);
    // Scans the whole picture, since the middle of an icon may be empty. Among equally saturated
    // pixels the first one is kept.
    const auto centre = [](QAbstractButton *button) {
        const QImage image = button->grab().toImage();
        // The icon's most saturated pixel.
        QColor best;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (!best.isValid() || c.hsvSaturation() > best.hsvSaturation())
                    best = c;
            }
        return best;
    };
    const VelminaColors &colors = VelminaColors::of(row[0]);
    // The sum of the three channel differences. Edges blend into the background, so the tests ask
    // which colour is nearer and not for an exact match.
    const auto distance = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    const QColor shownEnabled = centre(row[0]);
    EXPECT_LT(distance(shownEnabled, colors.accent), distance(shownEnabled, colors.textSec))
        << shownEnabled.name().toStdString();
    buttons->setFormEnabled(false);
    int opened = 0;
    // Counts changes of the stack, so a page that opened and closed again would be noticed too.
    QObject::connect(app->navigator(), &Navigator::stackChanged, [&] { ++opened; });
    QTest::mouseClick(row[0], Qt::LeftButton);
    settleEvents();
    EXPECT_EQ(opened, 0) << "a press while the form loads opened a page";
    // The icon's strongest colour is now nearer textSec than the accent.
    const QColor shownDisabled = centre(row[0]);
    EXPECT_LT(distance(shownDisabled, colors.textSec), distance(shownDisabled, colors.accent))
        << shownDisabled.name().toStdString();
}

// ---- screens -----------------------------------------------------------------------------

TEST_F(PhoneSignIn, Screenshots)
{
    for (const char *theme : {"light", "dark"}) {
        for (const int width : {400, 1200}) {
            // A new window for each theme and width, so no page, theme or size is carried over;
            // the old one is fully deleted before the server is reset. Each of the four
            // combinations gives six pictures, 24 in all.
            app.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            control.post(QStringLiteral("/__test/reset"));
            makeApp(QSize(width, 900));
            app->theme()->setThemeKey(QString::fromLatin1(theme));
            app->theme()->finishAnimation();
            const QString suffix = QStringLiteral("_%1_%2").arg(width).arg(QLatin1String(theme));
            LoginScreen *login = app->gate()->findChild<LoginScreen *>();
            // The entry and the provider buttons depend on two separate answers, and the picture
            // needs both.
            ASSERT_TRUE(processEventsUntil(
                [&] { return login->phoneEntry()->offered() && login->externalButtons()->providers().size() == 2; }));
            settleEvents();
            saveScreenshot(app.get(), QStringLiteral("auth_login_with_ways") + suffix);

            for (const bool registration : {false, true}) {
                PhoneAuthScreen *screen = openPhone({.registerMode = registration, .showMethodSelector = true});
                if (!registration) {
                    // The recovery form is shown for one picture and then left again, so the
                    // pictures that follow show the plain login.
                    screen->setMode(false, true);
                    settleEvents();
                    saveScreenshot(app.get(), QStringLiteral("auth_phone_recover") + suffix);
                    screen->setMode(false, false);
                }
                typeInto(screen->numberField(), QStringLiteral("+7 900 111 22 33"));
                settleEvents();
                saveScreenshot(app.get(), QString::fromLatin1(registration ? "auth_phone_register" : "auth_phone_number") + suffix);
                // Only the login goes on to the code step; for a registration the form itself is
                // the picture.
                if (!registration) {
                    toCodeStep(screen);
                    settleEvents();
                    saveScreenshot(app.get(), QStringLiteral("auth_phone_code") + suffix);
                }
                app->navigator()->pop();
                app->navigator()->finishTransition();
                settleEvents();
            }
            ExternalAuthScreen *external = new ExternalAuthScreen(*signInSession, {.provider = QStringLiteral("yandex")});
            spawnDetached(withoutResult(app->navigator()->push(external, QStringLiteral("ExternalAuthScreen"))));
            app->navigator()->finishTransition();
            ASSERT_TRUE(processEventsUntil([&] { return !external->busy() && !launcher.launched.isEmpty(); }));
            saveScreenshot(app.get(), QStringLiteral("auth_external") + suffix);
            app->navigator()->pop();
            app->navigator()->finishTransition();
            settleEvents();
        }
    }
}

} // namespace
