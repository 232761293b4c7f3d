// The login protection: the management proof, the hub's changes and the
// set-up walk, against the test server in a window signed in to Anna.

#include "ui/signed_in_window_test.h"

#include "api/http_transport.h"
#include "models/user.h"
#include "state/session/session_state.h"
#include "state/settings/account_settings.h"
#include "storage/trusted_device_store.h"
#include "support/test_support.h"
#include "ui/auth/auth_input.h"
#include "ui/auth/auth_scaffold.h"
#include "ui/auth/login_challenge_screen.h"
#include "ui/auth/phone_auth_screen.h"
#include "ui/gate/gate_prompts.h"
#include "ui/layout/overlay_host.h"
#include "ui/security/account_login_security_screen.h"
#include "ui/security/account_management_proof.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_switch.h"
#include "utils/windows_log.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Another account's id, for the tests that change the session away from Anna while a prompt or a
// load is still pending.
const QString kLoginSecBoris = QStringLiteral("6650a1f0c0ffee0000000002");
const QString kLoginSecPassword = QStringLiteral("velmina-test");

// Drains what is already queued. Deferred deletions are sent explicitly because processEvents
// called outside a running event loop leaves them pending, and a closed dialog would then still be
// found by name. Handlers and deletions can queue more events, hence the repeated rounds. The
// rounds are bounded, so anything that depends on a server answer needs processEventsUntil
// instead.
void settleLoginSec()
{
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Several widgets can carry the same object name, for instance a dialog on its way out and its
// successor, so the first visible match counts rather than the first match. Gives null when
// nothing visible has the name, which lets the waits use it as their condition. The widget stays
// owned by the tree under root.
template <typename T>
T *shownChild(QWidget &root, const QString &name)
{
    for (T *child : root.findChildren<T *>(name))
        if (child->isVisible())
            return child;
    return nullptr;
}

class LoginSecurityTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        // The order matters: the accounts have to exist on a running server before Anna signs in,
        // and the window is built for a session that is already signed in. A failure here is fatal
        // in SetUp, so GoogleTest does not run the test body.
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        makeOnServer();
        signIn(kAnna, tokensFor(kAnna));
        makeWindow();
        // Dialogs show up as layers of this host. The tests ask it whether a modal layer is open,
        // which is how they notice a prompt that should not have come.
        overlays = new OverlayHost(&root, clock);
    }

    void setAccount(Json fields)
    {
        // Written last into the by-value copy, so the change goes to Anna whatever the caller put
        // in: {"challenge": true} is posted as that field plus her userId. A page that is already
        // open learns of the change at its next load.
        fields["userId"] = kAnna.toStdString();
        control.post(QStringLiteral("/__test/account-security"), fields);
    }
    Json serverSide() { return control.get(QStringLiteral("/__test/account-security?userId=") + kAnna); }

    AccountLoginSecurityScreen *openScreen(bool wizard = false, QSize size = {400, 900})
    {
        auto *screen = new AccountLoginSecurityScreen(*state, wizard);
        showPage(screen, size);
        // Waits for either outcome of the first load, the settings or an error message, so a
        // refused load gets through here too and the caller has to check which one came. EXPECT
        // rather than ASSERT because GoogleTest's ASSERT macros return without a value and this
        // function returns the screen.
        EXPECT_TRUE(processEventsUntil([&] { return screen->security().has_value() || screen->message().has_value(); }));
        settleLoginSec();
        return screen;
    }

    // The secret prompt shown now: its description, once it is up.
    std::optional<QString> promptShown()
    {
        AuthTextField *field = nullptr;
        // The condition assigns the field and tests it in one go. Nullopt therefore means that no
        // prompt appeared before the wait ran out.
        if (!processEventsUntil([&] { return (field = shownChild<AuthTextField>(root, QStringLiteral("account-secret-field"))); }))
            return std::nullopt;
        QLabel *description = shownChild<QLabel>(root, QStringLiteral("account-secret-description"));
        // A prompt without a visible description gives an empty string, not nullopt.
        // ASSERT_TRUE(promptShown()) tests the optional and not the text, so it holds for such a
        // prompt as well.
        return description ? description->text() : QString();
    }
    // Waits for the prompt itself, so several calls in a row answer several prompts in turn. The
    // settling at the end lets the answered prompt go before the next call searches for the same
    // field name. A failed ASSERT here leaves this helper and not the test that called it.
    void answerPrompt(const QString &text)
    {
        ASSERT_TRUE(promptShown());
        AuthTextField *field = shownChild<AuthTextField>(root, QStringLiteral("account-secret-field"));
        field->setText(text);
        QWidget *proceed = shownChild<QWidget>(root, QStringLiteral("account-secret-continue"));
        ASSERT_TRUE(proceed);
        QTest::mouseClick(proceed, Qt::LeftButton);
        settleLoginSec();
    }
    // Looks the row up afresh on each turn of the wait, starting from the current body, because
    // the page can rebuild its body and leave an earlier pointer dangling. True means that a row
    // was found and clicked. What the click led to is for the caller to check.
    bool pressRow(AccountLoginSecurityScreen *screen, const QString &name)
    {
        QWidget *row = nullptr;
        processEventsUntil([&] {
            row = screen->body() ? screen->body()->findChild<QWidget *>(name) : nullptr;
            return row && row->isVisible() && row->isEnabled();
        });
        if (!row)
            return false;
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
        settleLoginSec();
        return true;
    }
    bool idle(AccountLoginSecurityScreen *screen)
    {
        // Both conditions are needed: an operation can run with no dialog open, and a dialog can
        // be open with no operation running, as when a test calls promptAccountSecret directly.
        return processEventsUntil([&] { return !screen->busy() && !overlays->hasModalLayer(); }, 20000);
    }
    // Codes of this kind change with time, so ask again right before each use rather than keep an
    // earlier one. Gives an empty string when the answer has no "totp" entry, which the size check
    // in the caller turns into a clear failure.
    QString totpCode()
    {
        const Json codes = control.get(QStringLiteral("/__test/codes?userId=") + kAnna);
        return QString::fromStdString(codes["codes"].value("totp", std::string()));
    }

    OverlayHost *overlays = nullptr;
};

// Plays four refused answers and then the accepted one through a single call of the proof. The
// call has to stay suspended across the refusals and open a new prompt after each of them.
TEST_F(LoginSecurityTest, FourWrongPasswordsThenTheRightOneYieldTheTokenAndEachLaterPromptTellsTheError)
{
    showPage(pageAround(new QWidget), {400, 700});
    // Two levels of optional: the outer one is filled when the call has returned, the inner one
    // holds the token if there is one. Waiting on the outer level tells "ended with nothing" from
    // "still running".
    std::optional<std::optional<QString>> token;
    // The lambda captures nothing and takes what it needs as parameters. Parameters are kept in
    // the coroutine's frame, while captures would live in the temporary lambda object, which is
    // gone after this statement though the coroutine is still suspended. The references still
    // point at locals of the test, so the test has to see the call end.
    spawnDetached([](QWidget *page, AppState &state, std::optional<std::optional<QString>> &out) -> QCoro::Task<> {
        out = co_await requireAccountManagementProof(page, state);
    }(page, *state, token));
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::optional<QString> description = promptShown();
        ASSERT_TRUE(description);
        // The first prompt explains why it asks, and a later one carries the error of the answer
        // before it: attempt 0 expects the neutral sentence, attempts 1 to 3 expect the
        // wrong-password text.
        EXPECT_EQ(*description, attempt == 0 ? QStringLiteral("Подтвердите, что настройки меняете вы.") : QStringLiteral("Неверный пароль"))
            << attempt;
        answerPrompt(QStringLiteral("wrong-%1").arg(attempt));
        // Counts the requests to make sure that this answer really went out before the next prompt
        // is read: after attempt 2 the server must have seen three.
        ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/account-security/authorize")) == attempt + 1; }));
    }
    answerPrompt(kLoginSecPassword);
    ASSERT_TRUE(processEventsUntil([&] { return token.has_value(); }));
    ASSERT_TRUE(token->has_value());
    EXPECT_FALSE((*token)->isEmpty());
    // The last of five bodies, since the four wrong passwords were sent before it.
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/account-security/authorize")).back()["password"], toStd(kLoginSecPassword));
}

// Covers the two ways a proof ends without a token. Five wrong passwords end it with an empty
// result, while a server error leaves as an exception, which callers have to handle separately.
TEST_F(LoginSecurityTest, FiveRefusalsEndWithNothingAndA500IsThrownWithoutASecondPrompt)
{
    showPage(pageAround(new QWidget), {400, 700});
    std::optional<std::optional<QString>> token;
    spawnDetached([](QWidget *page, AppState &state, std::optional<std::optional<QString>> &out) -> QCoro::Task<> {
        out = co_await requireAccountManagementProof(page, state);
    }(page, *state, token));
    for (int attempt = 0; attempt < 5; ++attempt)
        answerPrompt(QStringLiteral("wrong"));
    ASSERT_TRUE(processEventsUntil([&] { return token.has_value(); }));
    // The outer optional is filled and the inner one empty: the call returned normally, without a
    // token.
    EXPECT_FALSE(token->has_value());
    EXPECT_FALSE(overlays->hasModalLayer()) << "a sixth prompt opened";

    // Set only after the five refusals, so that they were true answers of the server. From here
    // the right password is met with a 500.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "POST /api/account-security/authorize"}, {"status", 500}});
    std::optional<int> thrownStatus;
    bool ended = false;
    spawnDetached([](QWidget *page, AppState &state, std::optional<int> &status, bool &ended) -> QCoro::Task<> {
        // Catching the error inside the coroutine keeps its status for the test. The flag is set
        // after the catch, so the wait ends both for a throw and for a normal return. After a
        // normal return the status stays empty, and an empty optional does not equal 500.
        try {
            co_await requireAccountManagementProof(page, state);
        } catch (const HttpClientError &failure) {
            status = failure.error().status();
        }
        ended = true;
    }(page, *state, thrownStatus, ended));
    // Answered once on purpose. If the proof treated the 500 like a wrong password it would open
    // another prompt, the flag would stay unset and the wait below would fail.
    answerPrompt(kLoginSecPassword);
    ASSERT_TRUE(processEventsUntil([&] { return ended; }));
    EXPECT_EQ(thrownStatus, 500);
    EXPECT_FALSE(overlays->hasModalLayer());
}

// Without a password the proof opens no password prompt. It sends an empty password when an e-mail
// is available or when neither contact is, and turns to the phone when that is the one thing
// available.
TEST_F(LoginSecurityTest, AnAccountWithoutAPasswordSendsTheEmptyOneOrGoesThePhoneWay)
{
    showPage(pageAround(new QWidget), {400, 700});
    struct Case {
        Json fields;
        // Expects one authorize request with an empty password, and a token in return.
        bool sendsEmpty;
        // Expects the phone way to be taken and to fail, because phone confirmation is switched
        // off for the whole loop.
        bool phoneOff;
    };
    const Case cases[] = {
        {Json{{"passwordAvailable", false}, {"emailAvailable", true}, {"phoneAvailable", true}}, true, false},
        {Json{{"passwordAvailable", false}, {"emailAvailable", false}, {"phoneAvailable", false}}, true, false},
        {Json{{"passwordAvailable", false}, {"emailAvailable", false}, {"phoneAvailable", true}}, false, true},
    };
    control.post(QStringLiteral("/__test/phone/capabilities"), Json{{"enabled", false}});
    for (const Case &c : cases) {
        setAccount(c.fields);
        // The request count runs on through the cases, so each is measured from its own start: the
        // first goes from 0 to 1, the second from 1 to 2, and the third has to stay at 2.
        const int before = requestsTo(QStringLiteral("POST /api/account-security/authorize"));
        std::optional<std::optional<QString>> token;
        std::optional<QString> unavailable;
        bool ended = false;
        spawnDetached([](QWidget *page, AppState &state, std::optional<std::optional<QString>> &out,
                         std::optional<QString> &unavailable, bool &ended) -> QCoro::Task<> {
            try {
                out = co_await requireAccountManagementProof(page, state);
            } catch (const ManagementProofUnavailable &failure) {
                unavailable = failure.text();
            }
            ended = true;
        }(page, *state, token, unavailable, ended));
        // Waits for the flag and not for the token, because the phone case ends by an exception
        // and leaves the token unset.
        ASSERT_TRUE(processEventsUntil([&] { return ended; })) << c.fields.dump();
        EXPECT_FALSE(overlays->hasModalLayer()) << "a prompt opened for " << c.fields.dump();
        if (c.sendsEmpty) {
            ASSERT_EQ(requestsTo(QStringLiteral("POST /api/account-security/authorize")), before + 1);
            EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/account-security/authorize")).back()["password"], "");
            EXPECT_TRUE(token && token->has_value());
        }
        if (c.phoneOff) {
            EXPECT_EQ(unavailable, QStringLiteral("Подтверждение по телефону пока недоступно."));
            EXPECT_EQ(requestsTo(QStringLiteral("POST /api/account-security/authorize")), before);
        }
    }

    // With the phone confirmation on, its page opens for "authorize" with
    // the account's number; leaving it gives nothing.
    control.post(QStringLiteral("/__test/phone/capabilities"), Json{{"enabled", true}});
    // The account is still as the loop's last case left it, with the phone alone, so only the
    // capability has changed since the exception.
    std::optional<std::optional<QString>> token;
    spawnDetached([](QWidget *page, AppState &state, std::optional<std::optional<QString>> &out) -> QCoro::Task<> {
        out = co_await requireAccountManagementProof(page, state);
    }(page, *state, token));
    PhoneAuthScreen *phone = nullptr;
    // The cast gives null while any other page is on top, so the wait ends exactly when the phone
    // page has been pushed.
    ASSERT_TRUE(processEventsUntil([&] { return (phone = qobject_cast<PhoneAuthScreen *>(navigator->top())) != nullptr; }));
    QString digits = phone->numberField()->text();
    // Drops the spaces and signs of the field's formatting, as "(12) 34" becomes "1234". Comparing
    // the end of the digits then leaves room for a country code in front.
    digits.remove(QRegularExpression(QStringLiteral("\\D")));
    EXPECT_TRUE(digits.endsWith(QStringLiteral("9001112233"))) << phone->numberField()->text().toStdString();
    navigator->pop();
    ASSERT_TRUE(processEventsUntil([&] { return token.has_value(); }));
    EXPECT_FALSE(token->has_value());
}

// The proof belongs to the account it was started for. The password typed after the switch must
// not be sent in the name of the other account.
TEST_F(LoginSecurityTest, ASwitchOfAccountWhileThePromptIsOpenGivesNothingAndSendsNoPassword)
{
    showPage(pageAround(new QWidget), {400, 700});
    std::optional<std::optional<QString>> token;
    spawnDetached([](QWidget *page, AppState &state, std::optional<std::optional<QString>> &out) -> QCoro::Task<> {
        out = co_await requireAccountManagementProof(page, state);
    }(page, *state, token));
    // The call has to be waiting in its prompt before the session changes. Switching earlier would
    // start the proof for the second account and test something else.
    ASSERT_TRUE(promptShown());
    signIn(kLoginSecBoris, tokensFor(kLoginSecBoris));
    // The prompt outlives the switch, so it can still be answered. The check against the account
    // must therefore come after the answer and before the request.
    answerPrompt(kLoginSecPassword);
    ASSERT_TRUE(processEventsUntil([&] { return token.has_value(); }));
    EXPECT_FALSE(token->has_value());
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/account-security/authorize")), 0);
}

// First checks the hint by itself over the combinations of trust and codes, then checks that the
// page uses it: a strict option cannot be switched on before both are there, while switching off
// is let through.
TEST_F(LoginSecurityTest, StrictOptionsWaitForATrustedDeviceAndCodesAndTellWhatIsMissing)
{
    // Trust without codes asks for the codes, and codes without trust ask for the trust. An empty
    // object lacks both and gets the combined text. Trusted with 2 codes left gives no hint, which
    // means ready. A missing field counts as untrusted or as 0 codes.
    const Json trustedNoCodes{{"currentDeviceTrusted", true}, {"recoveryCodesRemaining", 0}};
    EXPECT_EQ(loginSecurityPreparationHint(trustedNoCodes),
              QStringLiteral("Сначала нажмите «Создать резервные коды» и сохраните их. Затем включите выбранную опцию."));
    EXPECT_EQ(loginSecurityPreparationHint(Json{{"currentDeviceTrusted", true}}), loginSecurityPreparationHint(trustedNoCodes))
        << "a missing count is 0";
    EXPECT_EQ(loginSecurityPreparationHint(Json{{"recoveryCodesRemaining", 4}}),
              QStringLiteral("Сначала нажмите «Доверять этому устройству». Затем включите выбранную опцию."));
    EXPECT_EQ(loginSecurityPreparationHint(Json::object()),
              QStringLiteral("Сначала доверьте это устройство и создайте резервные коды. Кнопки подготовки показаны на этом шаге."));
    EXPECT_EQ(loginSecurityPreparationHint(Json{{"currentDeviceTrusted", true}, {"recoveryCodesRemaining", 2}}), std::nullopt);

    AccountLoginSecurityScreen *screen = openScreen();
    // Can be run to its end here because the refusal comes before any prompt. The switch-off below
    // is spawned detached instead: it stops at the password prompt, and waiting for it in place
    // would keep the test from ever answering.
    runTask(screen->setOption(QStringLiteral("blockNewDevices"), true));
    settleLoginSec();
    EXPECT_TRUE(screen->needsPreparation());
    // Equal to the hint for an empty object, so this account starts with neither a trusted device
    // nor codes. The action offered first is the trust.
    EXPECT_EQ(screen->message(), loginSecurityPreparationHint(Json::object()));
    auto *action = screen->body()->findChild<QPushButton *>(QStringLiteral("login-security-preparation-action"));
    ASSERT_TRUE(action);
    EXPECT_EQ(action->text(), QStringLiteral("Доверять этому устройству"));
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/account-security/authorize")), 0) << "a proof was asked";
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/account-security/settings")), 0);

    // Switching off asks nothing of the device: it goes to the proof.
    spawnDetached(screen->setOption(QStringLiteral("requireApproval"), false));
    answerPrompt(kLoginSecPassword);
    ASSERT_TRUE(idle(screen));
    ASSERT_EQ(requestsTo(QStringLiteral("POST /api/account-security/settings")), 1);
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/account-security/settings"))[0]["requireApproval"], false);
}

// Moves the test clock by one interval four times: with the page uncovered, under a dialog, under
// another page, and uncovered again. The first and the last bring a reload each, so the counter
// ends at two more than at the start.
TEST_F(LoginSecurityTest, TheReloadRunsEveryFifteenSecondsOnlyWhileNothingCoversThePage)
{
    AccountLoginSecurityScreen *screen = openScreen();
    const int loads = screen->loads();
    clock.advance(AccountLoginSecurityScreen::kReloadEvery);
    settleLoginSec();
    EXPECT_EQ(screen->loads(), loads + 1);
    // The page's own counter and the server's request count have to agree, so one load is one
    // request.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/account-security")) == loads + 1; }));

    bool closed = false;
    // Opens the prompt directly and not through a row of the page. No operation is running then,
    // so the dialog alone has to hold the reload back.
    spawnDetached([](QWidget *page, bool &closed) -> QCoro::Task<> {
        co_await promptAccountSecret(page, QStringLiteral("x"));
        closed = true;
    }(screen, closed));
    ASSERT_TRUE(promptShown());
    clock.advance(AccountLoginSecurityScreen::kReloadEvery);
    settleLoginSec();
    EXPECT_EQ(screen->loads(), loads + 1) << "reloaded under a dialog";
    QTest::mouseClick(shownChild<QWidget>(root, QStringLiteral("account-secret-cancel")), Qt::LeftButton);
    // Waits until the layer is gone too. A dialog still closing would hold back the next reload by
    // itself and hide whether the covering page does.
    ASSERT_TRUE(processEventsUntil([&] { return closed && !overlays->hasModalLayer(); }));

    auto *cover = new QWidget;
    spawnDetached(withoutResult(navigator->push(cover, QStringLiteral("cover"))));
    settleLoginSec();
    clock.advance(AccountLoginSecurityScreen::kReloadEvery);
    settleLoginSec();
    EXPECT_EQ(screen->loads(), loads + 1) << "reloaded under another page";
    navigator->pop();
    settleLoginSec();
    clock.advance(AccountLoginSecurityScreen::kReloadEvery);
    settleLoginSec();
    // The two intervals spent covered are not made up for afterwards. Uncovering and one more
    // interval bring one load.
    EXPECT_EQ(screen->loads(), loads + 2);
}

// Goes through one connection with a wrong code and then the right one. The dialog and its
// management token have to survive the refusal, or the person would have to scan and prove again.
TEST_F(LoginSecurityTest, AWrongAuthenticatorCodeStaysInItsDialogAndTheRightOneConnects)
{
    AccountLoginSecurityScreen *screen = openScreen();
    ASSERT_TRUE(pressRow(screen, QStringLiteral("login-security-totp")));
    answerPrompt(kLoginSecPassword);
    AuthTextField *code = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (code = shownChild<AuthTextField>(root, QStringLiteral("login-security-totp-code"))); }));
    auto *qr = shownChild<QLabel>(root, QStringLiteral("login-security-qr"));
    ASSERT_TRUE(qr);
    EXPECT_FALSE(qr->pixmap().isNull()) << "the data URL's picture was not decoded";
    const QString right = totpCode();
    ASSERT_EQ(right.size(), 6);
    // The wrong code must differ from the real one, which may happen to be 000000. In that case
    // 111111 is typed.
    code->setText(right == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000"));
    QTest::mouseClick(shownChild<QWidget>(root, QStringLiteral("login-security-totp-connect")), Qt::LeftButton);
    QLabel *error = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (error = shownChild<QLabel>(root, QStringLiteral("login-security-totp-error"))); }));
    EXPECT_EQ(error->text(), QStringLiteral("Неверный код из приложения"));
    saveScreenshot(&root, QStringLiteral("login_security_totp_dialog"));
    // Reads the code again, since it may have changed since the first try, and puts spaces around
    // it: the dialog has to remove them before it sends the code.
    code->setText(QStringLiteral(" ") + totpCode() + QStringLiteral(" "));
    QTest::mouseClick(shownChild<QWidget>(root, QStringLiteral("login-security-totp-connect")), Qt::LeftButton);
    ASSERT_TRUE(idle(screen));
    // The default is false, so a missing field fails the check just as a false one does.
    EXPECT_TRUE(screen->security()->value("authenticatorEnabled", false));
    const auto confirms = bodiesOf(QStringLiteral("POST /api/account-security/totp/confirm"));
    ASSERT_EQ(confirms.size(), 2u);
    // The same token in both tries, and in the start request below, shows that a single password
    // proof covers the whole connection.
    EXPECT_EQ(confirms[0]["managementToken"], confirms[1]["managementToken"]);
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/account-security/totp/start"))[0]["managementToken"], confirms[0]["managementToken"]);
    // The error was shown inside the dialog, so nothing of it may be left on the page after the
    // success.
    EXPECT_FALSE(screen->message().has_value());
}

// Keys go to the window, which hands them to whatever holds its keyboard,
// as a person's typing does: nothing is clicked into first.
void typeAtWindow(QWidget &window, const QString &text)
{
    // QChar::toLatin1 gives 0 for a character outside Latin-1, so this helper suits ASCII
    // passwords and digits but not Cyrillic text. The window must already be shown, because
    // windowHandle is null before the native window exists.
    for (const QChar c : text)
        QTest::keyClick(window.windowHandle(), c.toLatin1());
}

// The typing goes to the window and no field is clicked, so it arrives only if each dialog gives
// its own field the focus on opening and takes Enter as its confirmation.
TEST_F(LoginSecurityTest, EachPromptWithAFieldTakesTheTypingAsItOpens)
{
    AccountLoginSecurityScreen *screen = openScreen();
    ASSERT_TRUE(pressRow(screen, QStringLiteral("login-security-totp")));
    ASSERT_TRUE(promptShown());
    typeAtWindow(root, kLoginSecPassword);
    QTest::keyClick(root.windowHandle(), Qt::Key_Return);
    AuthTextField *code = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (code = shownChild<AuthTextField>(root, QStringLiteral("login-security-totp-code"))); }))
        << "the typed password and Enter did not reach the prompt";
    // Compares the whole password: a focus that came late would have lost the first characters
    // while Enter still sent the rest.
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/account-security/authorize")).back()["password"], toStd(kLoginSecPassword));
    typeAtWindow(root, totpCode());
    QTest::keyClick(root.windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(idle(screen)) << "the typed code and Enter did not reach its dialog";
    EXPECT_TRUE(screen->security()->value("authenticatorEnabled", false));
}

// The password prompt's field is one filled box: where the typed dots end
// the field's own fill goes on, with no box of the edit inside it.
TEST_F(LoginSecurityTest, TheSecretPromptsFieldIsOneFilledBoxInEachTheme)
{
    AccountLoginSecurityScreen *screen = openScreen();
    ASSERT_TRUE(pressRow(screen, QStringLiteral("login-security-totp")));
    ASSERT_TRUE(promptShown());
    // Short enough to leave the right end of the edit empty. The samples below are taken there,
    // where a typed dot would otherwise be mistaken for a difference in fill.
    typeAtWindow(root, QStringLiteral("abc"));
    for (const char *key : {"dark", "light"}) {
        SCOPED_TRACE(key);
        theme->setThemeKey(QString::fromLatin1(key));
        settleLoginSec();
        AuthTextField *field = shownChild<AuthTextField>(root, QStringLiteral("account-secret-field"));
        ASSERT_TRUE(field);
        QLineEdit *edit = field->edit();
        EXPECT_EQ(edit->text(), QStringLiteral("abc"));
        const QImage image = root.grab().toImage();
        // Maps a point of the part to the window and then to the picture, which is measured in
        // device pixels: at a ratio of 2 the logical point (10, 5) is read at (20, 10). Without
        // the factor the samples would hit other places on a scaled display.
        const auto shown = [&](QWidget *part, QPoint at) {
            return image.pixelColor(QPointF(part->mapTo(&root, at)).toPoint() * image.devicePixelRatio());
        };
        const int middle = edit->height() / 2;
        const QColor inside = shown(edit, {edit->width() - 3, middle});
        // Two points in the same column, one at half height and one a pixel below the top. A
        // border or a separate background edge of the edit would colour the upper one differently.
        // The names compare red, green and blue without alpha.
        EXPECT_EQ(inside.name(), shown(edit, {edit->width() - 3, 1}).name()) << "the edit draws an edge of its own";
        // The second sample lies on the field itself, to the right of the first and at the same
        // height, so equal colours mean the fill runs on past the edit.
        EXPECT_EQ(inside.name(), shown(field, {field->width() - 6, edit->y() + middle}).name())
            << "the edit's inside differs from the field's fill";
        saveScreenshot(&root, QStringLiteral("login_security_secret_prompt_") + QLatin1String(key));
    }
}

// The codes are shown a single time, so the dialog may not be lost by accident. Escape and a click
// beside it do nothing, and the done button is enabled by the box that says they were saved.
TEST_F(LoginSecurityTest, TheCodesDialogClosesOnlyByDoneOnceTheBoxIsTicked)
{
    AccountLoginSecurityScreen *screen = openScreen();
    const int loads = screen->loads();
    ASSERT_TRUE(pressRow(screen, QStringLiteral("login-security-codes-row")));
    answerPrompt(kLoginSecPassword);
    QLabel *codes = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (codes = shownChild<QLabel>(root, QStringLiteral("login-security-codes"))); }));
    settleLoginSec();
    // Still busy, because the operation includes the showing of the codes and ends when the dialog
    // does. The load counter below has to stand still for the same reason.
    EXPECT_TRUE(screen->busy()) << "the operation ended while its codes were still shown";
    EXPECT_EQ(screen->loads(), loads) << "the page reloaded under the codes";
    const QString shown = codes->text();
    EXPECT_EQ(shown.split(QLatin1Char('\n')).size(), 10);
    auto *done = shownChild<QWidget>(root, QStringLiteral("login-security-codes-done"));
    ASSERT_TRUE(done);
    EXPECT_FALSE(done->isEnabled());
    // Two ways in which dialogs are commonly dismissed: Escape, and a click in the corner of the
    // layer, away from the dialog's content.
    QTest::keyClick(overlays->topLayer(), Qt::Key_Escape);
    QTest::mouseClick(overlays->topLayer(), Qt::LeftButton, {}, QPoint(2, 2));
    settleLoginSec();
    ASSERT_TRUE(overlays->hasModalLayer()) << "the codes went away unseen";
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme->setThemeKey(key);
        settleLoginSec();
        saveScreenshot(&root, QStringLiteral("login_security_codes_") + key);
    }
    shownChild<QCheckBox>(root, QStringLiteral("login-security-codes-saved"))->setChecked(true);
    EXPECT_TRUE(done->isEnabled());
    QTest::mouseClick(done, Qt::LeftButton);
    ASSERT_TRUE(idle(screen));
    // One reload, after the dialog has closed, brings the new count of 10 to the page.
    EXPECT_EQ(screen->loads(), loads + 1);
    EXPECT_EQ(screen->security()->value("recoveryCodesRemaining", 0), 10);
    // Shown once, kept nowhere.
    for (const auto &[key, value] : vault.values.toStdMap())
        EXPECT_FALSE(value.contains(shown.left(9))) << key.toStdString();
    // Looks through the settings store as the loop above does through the vault. The first nine
    // characters of the list are enough for a match, so a store that kept just its beginning is
    // caught too.
    for (const QString &key : preferences.keys())
        EXPECT_FALSE(preferences.getString(key).value_or(QString()).contains(shown.left(9))) << key.toStdString();
}

// Three prompts follow one another: the current password for the proof, the new one, and its
// repetition. The two new ones differ in their last character alone, and the page has to notice
// that without asking the server.
TEST_F(LoginSecurityTest, TwoDifferentNewPasswordsAreRefusedUnsent)
{
    AccountLoginSecurityScreen *screen = openScreen();
    ASSERT_TRUE(pressRow(screen, QStringLiteral("login-security-password")));
    answerPrompt(kLoginSecPassword);
    answerPrompt(QStringLiteral("new-password-1"));
    answerPrompt(QStringLiteral("new-password-2"));
    ASSERT_TRUE(idle(screen));
    EXPECT_EQ(screen->message(), QStringLiteral("Пароли не совпадают"));
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/account-security/password")), 0);
}

// The device's token is kept under two keys, one made from the user id and one from the e-mail, so
// it can be found by either of them.
TEST_F(LoginSecurityTest, TrustingStoresTheTokenUnderTheIdAndTheEmailAndTheNextRequestCarriesIt)
{
    // The key is made from the trimmed, lower-case text, so the way an address is typed does not
    // decide whether the token is found.
    EXPECT_EQ(TrustedDeviceStore::keyFor(QStringLiteral("  Anna@Velmina.TEST ")), TrustedDeviceStore::keyFor(QStringLiteral("anna@velmina.test")));
    EXPECT_TRUE(TrustedDeviceStore::keyFor(kAnna).startsWith(QStringLiteral("trusted_device_v1_")));
    // The prefix has 18 characters and the part made from the identity has 64, whatever its own
    // length.
    EXPECT_EQ(TrustedDeviceStore::keyFor(kAnna).size(), 18 + 64);
    // Fetches the profile first: the key made from the e-mail needs the address in the local user,
    // and the assertion below confirms that it is there.
    runTask(state->accountSettings().refreshAccountSettings());
    ASSERT_TRUE(state->currentUser() && state->currentUser()->email);
    AccountLoginSecurityScreen *screen = openScreen();
    // The default is true here and false at the end of the test, the opposite of what is expected
    // each time, so a missing field cannot pass for the right answer.
    EXPECT_FALSE(screen->security()->value("currentDeviceTrusted", true));
    ASSERT_TRUE(pressRow(screen, QStringLiteral("login-security-trust")));
    answerPrompt(kLoginSecPassword);
    ASSERT_TRUE(idle(screen));
    const Json server = serverSide();
    ASSERT_EQ(server["devices"].size(), 1u);
    const QString token = QString::fromStdString(server["devices"][0]["token"].get<std::string>());
    EXPECT_EQ(server["devices"][0]["label"], "Velmina · Android");
    EXPECT_EQ(vault.values.value(TrustedDeviceStore::keyFor(kAnna)), token);
    EXPECT_EQ(vault.values.value(TrustedDeviceStore::keyFor(*state->currentUser()->email)), token);
    // The token has to be stored before the page reloads, since the reload must already carry it.
    // That is also what lets the server report this device as trusted.
    EXPECT_EQ(server["lastTrustedHeader"], toStd(token)) << "the reload went without the header";
    EXPECT_TRUE(screen->security()->value("currentDeviceTrusted", false));
}

// Checks what a decision sends. A denial goes out at once with a null number, while an approval
// first asks for the number and sends the text as entered, even when it is empty.
TEST_F(LoginSecurityTest, DenyingALoginSendsANullNumberWithoutAPromptAndApprovingSendsItAsTyped)
{
    setAccount(Json{{"pending", Json::array({Json{{"_id", "p1"}, {"deviceLabel", "<b>Chrome</b> · Linux"}},
                                             Json{{"_id", "p2"}, {"deviceLabel", "Старое"}, {"legacyEmail", true}}})}});
    AccountLoginSecurityScreen *screen = openScreen();
    auto denies = screen->body()->findChildren<QPushButton *>(QStringLiteral("login-security-deny"));
    ASSERT_EQ(denies.size(), 2);
    QTest::mouseClick(denies[0], Qt::LeftButton);
    ASSERT_TRUE(idle(screen));
    auto decided = bodiesOf(QStringLiteral("POST /api/account-security/approvals/decide"));
    ASSERT_EQ(decided.size(), 1u);
    // Compares the whole object, so an additional field fails as well. The number has to be
    // present as null and not left out.
    EXPECT_EQ(decided[0], (Json{{"challengeId", "p1"}, {"approve", false}, {"matchingNumber", nullptr}}));
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/account-security/authorize")), 0) << "a login answer asked for the proof";

    // The answer changes the list of requests, so the buttons are searched for again. Those found
    // before may be gone with the old body.
    settleLoginSec();
    auto approves = screen->body()->findChildren<QWidget *>(QStringLiteral("login-security-approve"));
    ASSERT_EQ(approves.size(), 1);
    QTest::mouseClick(approves[0], Qt::LeftButton);
    ASSERT_TRUE(promptShown());
    // The prompt is the one used for passwords, but the number is readable while it is typed.
    EXPECT_TRUE(shownChild<AuthTextField>(root, QStringLiteral("account-secret-field"))->edit()->echoMode() == QLineEdit::Normal);
    answerPrompt(QString());
    ASSERT_TRUE(idle(screen));
    decided = bodiesOf(QStringLiteral("POST /api/account-security/approvals/decide"));
    ASSERT_EQ(decided.size(), 2u);
    // Empty text, and not null: the two stand apart in the request, the null being what a denial
    // sends.
    EXPECT_EQ(decided[1]["matchingNumber"], "");
    EXPECT_EQ(decided[1]["approve"], true);
}

// Device names come from outside, so markup in them has to appear as characters. The last event
// has a type the page does not know and no device, and still has to get a row with the general
// text.
TEST_F(LoginSecurityTest, TheHubShowsRequestsAndEventsAsPlainText)
{
    setAccount(Json{{"recoveryCodesRemaining", 3},
                    {"pending", Json::array({Json{{"_id", "p1"}, {"deviceLabel", "<b>Chrome</b> · Linux"}, {"legacyEmail", true}}})},
                    {"events", Json::array({Json{{"type", "login_denied"}, {"at", "2026-12-19T10:00:00Z"}, {"device", "<i>Firefox</i>"}},
                                            Json{{"type", "login"}, {"at", "2026-12-18T09:00:00Z"}, {"device", "Velmina"}},
                                            Json{{"type", "brand_new"}, {"at", "2026-12-17T08:00:00Z"}}})}});
    // One narrow and one wide window, tall enough to take in a long page. Both sizes have to show
    // the same requests and events.
    for (const QSize size : {QSize(400, 2400), QSize(1200, 2400)}) {
        AccountLoginSecurityScreen *screen = openScreen(false, size);
        const auto suspicious = screen->body()->findChildren<QWidget *>(QStringLiteral("login-security-suspicious"));
        EXPECT_EQ(suspicious.size(), 1);
        const auto events = screen->body()->findChildren<QWidget *>(QStringLiteral("login-security-event"));
        ASSERT_EQ(events.size(), 3);
        bool unknownShown = false;
        bool markupPlain = false;
        for (QLabel *label : screen->body()->findChildren<QLabel *>()) {
            unknownShown = unknownShown || label->text() == QStringLiteral("Событие безопасности");
            // Checks the format as well as the text. In Qt's automatic mode a label keeps the same
            // text but draws it as rich text, so comparing the text alone would not notice bold
            // letters.
            markupPlain = markupPlain || (label->text() == QStringLiteral("<b>Chrome</b> · Linux") && label->textFormat() == Qt::PlainText);
            if (label->text().startsWith(QStringLiteral("Осталось:"))) {
                EXPECT_EQ(label->text(), QStringLiteral("Осталось: 3 · создать новый набор"));
            }
        }
        EXPECT_TRUE(unknownShown);
        EXPECT_TRUE(markupPlain);
        for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
            theme->setThemeKey(key);
            settleLoginSec();
            saveScreenshot(&root, QStringLiteral("login_security_hub_%1_%2").arg(size.width()).arg(key));
        }
        // Back to the light theme, and the page removed, so that the second width starts from the
        // same state as the first.
        theme->setThemeKey(QStringLiteral("light"));
        delete page;
        settleLoginSec();
    }
}

TEST_F(LoginSecurityTest, ANarrowOptionTilePutsItsSwitchBelowTheTexts)
{
    // Two widths on either side of the point where the layout changes: at 320 the switch goes
    // below the texts, at 400 it stays beside them.
    for (const auto &[width, below] : {std::pair{320, true}, std::pair{400, false}}) {
        auto *tile = new AccountSecurityOptionTile(QStringLiteral("Уведомления безопасности"),
                                                   QStringLiteral("Важные события поступают в системный чат Velmina."), true,
                                                   [](bool) {});
        showPage(pageAround(tile), {width, 300});
        settleLoginSec();
        EXPECT_EQ(tile->switchBelow(), below) << width;
        QLabel *subtitle = nullptr;
        for (QLabel *label : tile->findChildren<QLabel *>())
            if (label->text().startsWith(QStringLiteral("Важные события")))
                subtitle = label;
        ASSERT_TRUE(subtitle);
        const int subtitleBottom = subtitle->mapTo(tile, QPoint(0, subtitle->height())).y();
        // Checks the real positions against what the tile reports. Both are taken in the tile's
        // coordinates, and the switch counts as below when its top is at or under the bottom of
        // the subtitle, so a subtitle ending at 80 needs a switch starting at 80 or lower.
        EXPECT_EQ(tile->switchView()->mapTo(tile, QPoint(0, 0)).y() >= subtitleBottom, below) << width;
        if (width == 320)
            saveScreenshot(&root, QStringLiteral("login_security_tile_320"));
        delete page;
        settleLoginSec();
    }
}

// Walks the profile step three times: with a name that differs by spaces alone, with one that is
// too long, and with an empty one. None of them may reach the server, which the count at the end
// confirms for the whole walk.
TEST_F(LoginSecurityTest, TheWizardAdvancesUnsentOnAnUnchangedProfileAndRefusesALongName)
{
    // The name field is filled from the local user, so the profile has to be there before the
    // wizard opens.
    runTask(state->accountSettings().refreshAccountSettings());
    ASSERT_TRUE(state->currentUser() && !state->currentUser()->username.isEmpty());
    AccountLoginSecurityScreen *screen = openScreen(true);
    ASSERT_TRUE(screen->security());
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme->setThemeKey(key);
        settleLoginSec();
        saveScreenshot(&root, QStringLiteral("login_security_wizard_0_") + key);
    }
    theme->setThemeKey(QStringLiteral("light"));
    ASSERT_TRUE(pressRow(screen, QStringLiteral("login-security-next")));
    ASSERT_EQ(screen->wizardStep(), 1);
    auto *name = screen->body()->findChild<AuthTextField *>(QStringLiteral("login-security-setup-name"));
    ASSERT_TRUE(name);
    const QString saved = name->text();
    // Typed at the end of the saved name. The step has to compare the trimmed text, find no change
    // and go on without a request.
    QTest::keyClicks(name->edit(), QStringLiteral("  "));
    settleLoginSec();
    ASSERT_TRUE(pressRow(screen, QStringLiteral("login-security-next")));
    EXPECT_EQ(screen->wizardStep(), 2) << "trailing spaces counted as a change";
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/users/update")), 0);
    saveScreenshot(&root, QStringLiteral("login_security_wizard_2"));

    screen->backWizard();
    settleLoginSec();
    // Found again because changing the step rebuilds the body, and the earlier pointer belongs to
    // the step that was left.
    name = screen->body()->findChild<AuthTextField *>(QStringLiteral("login-security-setup-name"));
    name->edit()->clear();
    // Typing respects the field's maximum length: of the 31 characters 30 remain. The page's own
    // check of the length therefore needs the longer text that is put in below.
    QTest::keyClicks(name->edit(), QString(31, QLatin1Char('a')));
    EXPECT_EQ(name->text().size(), 30) << "the field took a 31st character";
    // A pasted name past the cap, as the page would hold it.
    name->edit()->setMaxLength(40);
    name->edit()->setText(QString(31, QLatin1Char('b')));
    // QLineEdit::setText does not report an edit by the user, so the signal is sent by hand.
    // Without it the page would go on holding the 30 characters typed before.
    Q_EMIT name->textEdited();
    ASSERT_TRUE(pressRow(screen, QStringLiteral("login-security-next")));
    EXPECT_EQ(screen->wizardStep(), 1);
    EXPECT_EQ(screen->message(), QStringLiteral("Укажите имя до 30 символов и описание до 200 символов."));
    saveScreenshot(&root, QStringLiteral("login_security_wizard_1_refused"));

    // An empty name is refused the same way.
    name = screen->body()->findChild<AuthTextField *>(QStringLiteral("login-security-setup-name"));
    // Selects and deletes with a key instead of calling clear, so the field reports the change as
    // it does for typing.
    name->edit()->selectAll();
    QTest::keyClick(name->edit(), Qt::Key_Backspace);
    ASSERT_TRUE(pressRow(screen, QStringLiteral("login-security-next")));
    EXPECT_EQ(screen->wizardStep(), 1);
    EXPECT_EQ(screen->message(), QStringLiteral("Укажите имя до 30 символов и описание до 200 символов."));
    EXPECT_FALSE(saved.isEmpty());
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/users/update")), 0);
}

// Finishing the set-up is remembered on the device, so a failing server cannot make the person go
// through it again.
TEST_F(LoginSecurityTest, DoneOnTheLastStepMarksTheSetUpSeenEvenWhenTheServerIsAway)
{
    // A plain page goes underneath, so the wizard has something to return to when it closes.
    showPage(new QWidget, {1200, 900});
    auto *screen = new AccountLoginSecurityScreen(*state, true);
    spawnDetached(withoutResult(navigator->push(screen, QStringLiteral("AccountLoginSecurityScreen"))));
    ASSERT_TRUE(processEventsUntil([&] { return screen->security().has_value(); }));
    settleLoginSec();
    for (int step = 0; step < 5; ++step) {
        spawnDetached(screen->nextWizard());
        // Waits for the step and for the end of the work together, because the next call may start
        // only from an idle page. The loop goes from step 0 to step 5, the last one.
        ASSERT_TRUE(processEventsUntil([&] { return screen->wizardStep() == step + 1 && !screen->busy(); })) << step;
        settleLoginSec();
        saveScreenshot(&root, QStringLiteral("login_security_wizard_1200_%1").arg(step + 1));
    }
    auto *next = screen->body()->findChild<QWidget *>(QStringLiteral("login-security-next"));
    ASSERT_TRUE(next);
    EXPECT_EQ(static_cast<QAbstractButton *>(next)->text(), QStringLiteral("Готово"));
    // Set after the walk, so that the final request alone meets the 503 and the steps before it do
    // not.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "POST /api/account-security/setup-seen"}, {"status", 503}, {"times", -1}});
    // Closing can delete the screen at any moment. The guarded pointer becomes null then, and the
    // wait tests it first, before it asks the screen anything.
    QPointer<AccountLoginSecurityScreen> alive(screen);
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !alive || alive->isClosing() || navigator->top() != alive; }));
    EXPECT_EQ(preferences.getBool(GatePrompts::accountSecuritySetupSeenKey(kAnna)), true);
}

// The back action is taken by the wizard as one step back until it stands at the first step.
// Leaving in this way is not finishing, so the set-up is not marked as seen.
TEST_F(LoginSecurityTest, TheWizardsBackActionClosesOnlyFromTheFirstStep)
{
    auto *under = new QWidget;
    showPage(under, {400, 900});
    auto *screen = new AccountLoginSecurityScreen(*state, true);
    QPointer<AccountLoginSecurityScreen> alive(screen);
    spawnDetached(withoutResult(navigator->push(screen, QStringLiteral("AccountLoginSecurityScreen"))));
    ASSERT_TRUE(processEventsUntil([&] { return screen->security().has_value(); }));
    for (int step = 0; step < 3; ++step) {
        spawnDetached(screen->nextWizard());
        ASSERT_TRUE(processEventsUntil([&] { return screen->wizardStep() == step + 1; }));
    }
    // False means the page stayed. Three calls lead from step 3 over 2 and 1 to 0, and the fourth,
    // made at step 0, closes the page.
    EXPECT_FALSE(runTask(navigator->maybePop()));
    EXPECT_EQ(screen->wizardStep(), 2);
    EXPECT_FALSE(runTask(navigator->maybePop()));
    EXPECT_FALSE(runTask(navigator->maybePop()));
    EXPECT_EQ(screen->wizardStep(), 0);
    EXPECT_TRUE(runTask(navigator->maybePop()));
    EXPECT_FALSE(preferences.getBool(GatePrompts::accountSecuritySetupSeenKey(kAnna)).value_or(false));
}

TEST_F(LoginSecurityTest, AFailedFirstLoadShowsOnlyTheBannerAndTheRefreshRetries)
{
    // Refused outright (a 5xx would be retried on the clock).
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/account-security"}, {"status", 403}});
    // The helper returns on the error message here, as no settings arrive.
    AccountLoginSecurityScreen *screen = openScreen();
    ASSERT_TRUE(screen->message());
    EXPECT_FALSE(screen->security());
    // A load that has failed must not look like one still running, so the banner stands without
    // the progress sign.
    EXPECT_FALSE(screen->body()->findChild<QWidget *>(QStringLiteral("login-security-progress")));
    EXPECT_TRUE(screen->body()->findChild<QWidget *>(QStringLiteral("login-security-feedback")));
    auto *refresh = screen->body()->findChild<QAbstractButton *>(QStringLiteral("login-security-refresh"));
    ASSERT_TRUE(refresh);
    QTest::mouseClick(refresh, Qt::LeftButton);
    // The retry gets the real answer. Success has to bring the settings and also clear the
    // message, or the banner would stay over a loaded page.
    ASSERT_TRUE(processEventsUntil([&] { return screen->security().has_value() && !screen->message(); }));
    settleLoginSec();
    EXPECT_FALSE(screen->body()->findChild<QWidget *>(QStringLiteral("login-security-feedback")));
}

// A load started for Anna is answered after Boris has signed in. The page has to drop that answer
// and keep its notice, or it would show one account's protection in the other's session.
TEST_F(LoginSecurityTest, AfterASwitchOfAccountThePageOnlySaysSoAndDropsLateAnswers)
{
    AccountLoginSecurityScreen *screen = openScreen();
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/account-security"}, {"afterRoute", true}, {"hold", true}});
    // Gives the held answer a count that the page does not have yet. If the late answer were taken
    // over, the comparison at the end would see the difference.
    setAccount(Json{{"recoveryCodesRemaining", 7}});
    bool answered = false;
    spawnDetached([](AccountLoginSecurityScreen *screen, bool &answered) -> QCoro::Task<> {
        co_await screen->load();
        answered = true;
    }(screen, answered));
    // The first request was the opening load and the second is the one held back, so the session
    // changes while an answer is truly outstanding.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/account-security")) >= 2; }));
    signIn(kLoginSecBoris, tokensFor(kLoginSecBoris));
    settleLoginSec();
    ASSERT_TRUE(processEventsUntil([&] {
        return screen->body() && screen->body()->findChild<QLabel *>(QStringLiteral("login-security-account-changed"));
    }));
    // Taken after the switch has been handled, so the comparison covers what the late answer does
    // and not what the switch did.
    const std::optional<Json> before = screen->security();
    // Asks repeatedly, because the request may not have reached its holding point yet and a
    // release before that would free nothing.
    ASSERT_TRUE(processEventsUntil([&] { return control.post(QStringLiteral("/__test/release")).value("released", 0) == 1; }));
    // Without this wait the check could run before the page had even received the answer, and
    // would pass for that reason.
    ASSERT_TRUE(processEventsUntil([&] { return answered; }));
    settleLoginSec();
    EXPECT_EQ(screen->security(), before);
    EXPECT_TRUE(screen->body()->findChild<QLabel *>(QStringLiteral("login-security-account-changed")));
}

// Holds the answer to the profile change, which keeps the page in its saving state long enough to
// look at it.
TEST_F(LoginSecurityTest, WhileTheProfileIsSavedTheWizardSaysSoAndHoldsItsButtons)
{
    runTask(state->accountSettings().refreshAccountSettings());
    AccountLoginSecurityScreen *screen = openScreen(true);
    spawnDetached(screen->nextWizard());
    ASSERT_TRUE(processEventsUntil([&] { return screen->wizardStep() == 1; }));
    settleLoginSec();
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "POST /api/users/update"}, {"afterRoute", true}, {"hold", true}});
    auto *name = screen->body()->findChild<AuthTextField *>(QStringLiteral("login-security-setup-name"));
    ASSERT_TRUE(name);
    name->edit()->selectAll();
    // A name different from the saved one, since an unchanged profile moves on without any request
    // and there would be nothing to hold.
    QTest::keyClicks(name->edit(), QStringLiteral("Anya"));
    ASSERT_TRUE(pressRow(screen, QStringLiteral("login-security-next")));
    ASSERT_TRUE(processEventsUntil([&] { return screen->busy(); }));
    settleLoginSec();
    auto *next = screen->body()->findChild<QAbstractButton *>(QStringLiteral("login-security-next"));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->text(), QStringLiteral("Сохраняем…"));
    EXPECT_FALSE(next->isEnabled());
    // Going back or putting the set-up off during the save would leave the step that the pending
    // answer belongs to, so both are held along with the main button.
    EXPECT_FALSE(screen->body()->findChild<QWidget *>(QStringLiteral("login-security-previous"))->isEnabled());
    EXPECT_FALSE(screen->body()->findChild<QWidget *>(QStringLiteral("login-security-later"))->isEnabled());
    // Released once the server holds it.
    ASSERT_TRUE(processEventsUntil([&] { return control.post(QStringLiteral("/__test/release")).value("released", 0) == 1; }));
    // After the release the wizard goes on by itself, without a second press, and exactly one
    // update has been sent.
    ASSERT_TRUE(processEventsUntil([&] { return screen->wizardStep() == 2 && !screen->busy(); }));
    ASSERT_EQ(requestsTo(QStringLiteral("POST /api/users/update")), 1);
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/users/update"))[0]["username"], "Anya");
}

// A change the server wants confirmed goes through the account's own
// challenge: the code from the e-mail earns the token the change is made with.
TEST_F(LoginSecurityTest, AChallengedChangeIsMadeWithTheTokenTheChallengeEnds)
{
    // Closes the log whichever way the test is left. A failed ASSERT returns early, and the
    // destructor still runs, so the log file does not stay open for the tests that follow.
    struct LogClosed {
        ~LogClosed() { WindowsLog::resetForTest(); }
    } logClosed;
    WindowsLog::init(dataDir.path() + QStringLiteral("/logs"), clock);
    setAccount(Json{{"challenge", true}});
    AccountLoginSecurityScreen *screen = openScreen();
    // Detached, because the change stops twice on the way: at the password prompt and then at the
    // challenge page, both of which are answered below.
    spawnDetached(screen->setOption(QStringLiteral("notifications"), false));
    answerPrompt(kLoginSecPassword);
    AccountLoginChallengeScreen *challenge = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (challenge = qobject_cast<AccountLoginChallengeScreen *>(navigator->top())); }));
    // Ends the page's entrance at once, so that the clicks meet the rows in their final places.
    navigator->finishTransition();
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/account-security/settings")), 0) << "changed before the challenge";
    QAbstractButton *email = challenge->methodRow(QStringLiteral("email"));
    ASSERT_TRUE(email);
    QTest::mouseClick(email, Qt::LeftButton);
    // The choice of e-mail has to be answered before the code is read, because the server makes
    // the code for that request.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/account-security/challenge/select")) == 1 && !challenge->busy(); }));
    const QString code = QString::fromStdString(
        control.get(QStringLiteral("/__test/codes?userId=") + kAnna)["codes"].value("challengeEmail", std::string()));
    ASSERT_EQ(code.size(), 6);
    challenge->codeField()->setText(code);
    QTest::mouseClick(challenge->confirmButton(), Qt::LeftButton);
    // The challenge leaves by itself once it has passed, and the change goes on from the page that
    // started it.
    ASSERT_TRUE(processEventsUntil([&] { return navigator->top() == screen; }));
    ASSERT_TRUE(idle(screen));
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/account-security/challenge/finish")), 1);
    ASSERT_EQ(requestsTo(QStringLiteral("POST /api/account-security/settings")), 1);
    const Json sent = bodiesOf(QStringLiteral("POST /api/account-security/settings"))[0];
    EXPECT_EQ(sent["notifications"], false);
    EXPECT_FALSE(sent.value("managementToken", std::string()).empty());
    EXPECT_FALSE(screen->message().has_value()) << screen->message().value_or(QString()).toStdString();
    // The default is true, so this passes only if the reloaded settings really say false.
    EXPECT_FALSE(screen->security()->value("notifications", true));
    // The challenge page serves for signing in as well. Used for a change, it has to leave the
    // session as it was.
    EXPECT_EQ(state->currentUserId(), kAnna) << "the challenge signed someone in";
    // Neither the password, the code nor the token reached the app's log.
    WindowsLog::waitIdle();
    // Read after the log has finished writing, or a late line could escape the search.
    const QByteArray log = readFile(dataDir.file(QStringLiteral("logs/velmina.log")));
    // Shows that the log was opened and read. An empty or missing file would satisfy the three
    // checks for absence below without proving anything.
    EXPECT_TRUE(log.contains("--- start"));
    EXPECT_FALSE(log.contains(kLoginSecPassword.toUtf8()));
    EXPECT_FALSE(log.contains(code.toUtf8()));
    EXPECT_FALSE(log.contains(QByteArray::fromStdString(sent["managementToken"].get<std::string>())));
}

} // namespace
} // namespace velmina::testing
