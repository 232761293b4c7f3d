// Sign-in roads, saved accounts and the sign-out against the test server.

#include "app_state_test_support.h"

#include "l10n/tr.h"

#include "services/contact_book_sync.h"
#include "state/chats/chats_state.h"
#include "state/contacts/contacts_state.h"
#include "state/session/session_state.h"
#include "storage/indexed_message_store.h"
#include "storage/token_storage.h"
#include "utils/windows_log.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>

namespace velmina {
namespace {

using namespace std::chrono_literals;
using namespace testing;

const QString kPassword = QStringLiteral("velmina-test");
const QString kDmitry = QStringLiteral("6650a1f0c0ffee0000000003");
const QString kEmma = QStringLiteral("6650a1f0c0ffee0000000004");

// An id that matches none of the branches gets Emma's address, so a further account needs a branch
// of its own or its test would sign in as Emma.
QString mailOf(const QString &userId)
{
    if (userId == kAnna)
        return QStringLiteral("anna@velmina.test");
    if (userId == kBoris)
        return QStringLiteral("boris@velmina.test");
    if (userId == kDmitry)
        return QStringLiteral("dmitry@velmina.test");
    return QStringLiteral("emma@velmina.test");
}

class AccountsTest : public AppStateTest {
protected:
    void SetUp() override
    {
        // The test server is shared between tests, and its accounts, flags and passwords change in
        // them. Each test therefore begins by resetting the store.
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
    }

    // The callback tells the session whether the screen that asked is still there; here it says
    // yes throughout. Tests pass adding as true to sign in beside an account that is already on
    // the device.
    SignInOutcome login(const QString &userId, bool adding = false, const QString &password = kPassword)
    {
        return runTask(state->session().login(mailOf(userId), password, adding, [] { return true; }));
    }

    // Reads the code that the test server issued, in place of the mail a person would open. It
    // gives an empty string when there is none for that purpose, so ask after the step that issues
    // it.
    QString codeOf(const QString &userId, const char *purpose)
    {
        const Json answer = control.get(QStringLiteral("/__test/codes?userId=") + userId);
        return QString::fromStdString(answer["codes"].value(purpose, std::string()));
    }

    // Flags stay with the account on the server until the next store reset. The body is taken by
    // value, so adding the user id leaves the caller's object unchanged.
    void flags(const QString &userId, Json body)
    {
        body["userId"] = userId.toStdString();
        control.post(QStringLiteral("/__test/account"), body);
    }

    // Runs the task with the fake clock following the real one: a signed-in
    // session has a socket, whose closing waits a moment on that clock.
    void settle(QCoro::Task<> task)
    {
        // The task's end is seen through this flag, which the wrapper sets by reference, so this
        // frame has to stay until followClockUntil returns.
        bool done = false;
        spawnDetached(markDone(std::move(task), done));
        followClockUntil([&] { return done; });
    }

    // Use this in place of processEventsUntil when the awaited work includes closing a socket:
    // that wait is timed by the fake clock, which stands still unless a test moves it.
    void followClockUntil(const std::function<bool()> &done)
    {
        QElapsedTimer real;
        real.start();
        qint64 followed = 0;
        ASSERT_TRUE(processEventsUntil([&] {
            const qint64 now = real.elapsed();
            // The clock moves by what passed since the last look, not by the total. If the real
            // timer reads 5 and then 12, the steps are 5 and 7, and the fake clock has moved 12 as
            // well.
            clock.advance(std::chrono::milliseconds(now - followed));
            followed = now;
            return done();
        }));
    }

    // As settle, for a task that may end with the stale outcome: whether it did.
    bool settleStale(QCoro::Task<> task)
    {
        bool stale = false;
        // The wrapper swallows the stale outcome, so settle sees an ordinary end and the flag
        // carries the answer. StaleAnswer is the one exception handled here; another kind is not
        // counted as stale.
        settle([](QCoro::Task<> task, bool &stale) -> QCoro::Task<> {
            try {
                co_await std::move(task);
            } catch (const StaleAnswer &) {
                stale = true;
            }
        }(std::move(task), stale));
        return stale;
    }

    PasswordResetOutcome settleReset(QCoro::Task<PasswordResetOutcome> task)
    {
        // The starting value is an error without text, so a reset that did not finish cannot pass
        // for done() in the caller's comparison.
        PasswordResetOutcome result = PasswordResetOutcome::error(QString());
        settle([](QCoro::Task<PasswordResetOutcome> task, PasswordResetOutcome &into) -> QCoro::Task<> {
            into = co_await std::move(task);
        }(std::move(task), result));
        return result;
    }

    // The ids come in the order savedAccounts keeps them, which differs from the display order
    // that puts the current account first. Expected lists in the tests have to follow this order.
    QStringList savedIds() const
    {
        QStringList ids;
        for (const auto &[id, account] : state->session().savedAccounts())
            ids.push_back(id);
        return ids;
    }

    // Whether the text is anywhere this device keeps things: the vault, the
    // preferences (in memory and on disk) and the log.
    bool storedAnywhere(const QString &secret)
    {
        // The search looks for the secret inside each value and not for an equal value, so a token
        // stored within a larger text is found too.
        for (auto it = vault.values.cbegin(); it != vault.values.cend(); ++it)
            if (it.value().contains(secret))
                return true;
        // Each value is dumped to JSON text first, so a secret nested in an object or an array is
        // found as well as a plain string.
        for (const QString &key : preferences.keys())
            if (const std::optional<Json> value = preferences.value(key); value && QString::fromStdString(value->dump()).contains(secret))
                return true;
        for (const char *name : {"/preferences.json", "/logs/velmina.log"}) {
            QFile file(dataDir.path() + QLatin1String(name));
            // A file that cannot be opened counts as not holding the secret. A test that relies on
            // the log has to make sure by itself that the log was written.
            if (file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(secret))
                return true;
        }
        return false;
    }
};

TEST_F(AccountsTest, PasswordSignInActivatesAndStoresTheAccount)
{
    EXPECT_EQ(login(kAnna), SignInOutcome::signedIn());
    EXPECT_EQ(state->currentUserId(), kAnna);
    ASSERT_TRUE(state->sessionToken());
    // The session and the API client each hold the token. If they differ, requests go out in the
    // name of another session than the one shown, so several tests compare the two.
    EXPECT_EQ(state->api().accessToken(), state->sessionToken());
    EXPECT_EQ(savedIds(), QStringList{kAnna});
    EXPECT_TRUE(state->session().sessionReady());
    EXPECT_EQ(vault.values.value(QStringLiteral("velmina_jwt")), *state->sessionToken());
    // A flag that was not written reads as false here, so the check accepts both a missing and a
    // cleared flag.
    EXPECT_FALSE(preferences.getBool(QStringLiteral("explicitly_logged_out")).value_or(false));
}

TEST_F(AccountsTest, SignInAnswersBecomeTheScreensTexts)
{
    struct Case {
        const char *name;
        Json flags;
        QString password;
        SignInOutcome expected; // "{id}" stands for the user id
    } cases[] = {
        {"wrong password", Json::object(), QStringLiteral("nope-nope"),
         SignInOutcome::error(QStringLiteral("Неверный логин или пароль"))},
        {"two-factor", Json{{"twoFactorEnabled", true}}, kPassword, SignInOutcome::twoFactor(QStringLiteral("{id}"))},
        {"unconfirmed", Json{{"emailVerified", false}}, kPassword,
         SignInOutcome::verifyEmail(QStringLiteral("dmitry@velmina.test"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Flags of the row before would otherwise remain: with two-factor still on, the
        // unconfirmed row could end in the code step instead.
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        flags(kDmitry, c.flags);
        SignInOutcome expected = c.expected;
        expected.detail.replace(QStringLiteral("{id}"), kDmitry);
        EXPECT_EQ(login(kDmitry, false, c.password), expected);
        // None of these answers may begin a session: each is a refusal or a further step that the
        // person still has to take.
        EXPECT_FALSE(state->sessionToken());
    }

    control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
    flags(kDmitry, Json{{"loginChallenge", true}});
    const SignInOutcome challenged = login(kDmitry);
    // The security check stands outside the table because its detail is an id the server makes up
    // during the sign-in. The expected outcome can be built just from the challenge the session
    // kept.
    ASSERT_EQ(challenged.kind, SignInOutcome::Kind::SecurityCheck);
    ASSERT_TRUE(state->session().loginChallenge());
    EXPECT_EQ(SignInOutcome::securityCheck(readText(*state->session().loginChallenge(), {"challengeId"})), challenged);
}

TEST_F(AccountsTest, ALaterAttemptCancelsTheEarlierOne)
{
    // The earlier attempt ends with the stale outcome, which its screen ends
    // quietly on; the later one signs in.
    std::optional<SignInOutcome> first;
    std::optional<SignInOutcome> second;
    bool firstStale = false;
    auto keep = [](QCoro::Task<SignInOutcome> task, std::optional<SignInOutcome> &into, bool &stale) -> QCoro::Task<> {
        try {
            into = co_await std::move(task);
        } catch (const StaleAnswer &) {
            stale = true;
        }
    };
    bool secondStale = false;
    // Both attempts are started without pumping events in between, so the first is still waiting
    // for its answer when the second begins and cancels it.
    spawnDetached(keep(state->session().login(mailOf(kAnna), kPassword, false, [] { return true; }), first, firstStale));
    spawnDetached(keep(state->session().login(mailOf(kBoris), kPassword, false, [] { return true; }), second, secondStale));
    // Each attempt may end with an outcome or as stale, and the wait accepts either. A wrong
    // ending then fails at the checks below with its value printed, not as a timeout.
    ASSERT_TRUE(processEventsUntil([&] { return (first || firstStale) && (second || secondStale); }));
    EXPECT_TRUE(firstStale) << "the earlier attempt answered " << ::testing::PrintToString(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, SignInOutcome::signedIn());
    EXPECT_EQ(state->currentUserId(), kBoris);
    EXPECT_EQ(savedIds(), QStringList{kBoris});

    // A screen that went away gets the same outcome and nothing applied.
    EXPECT_THROW(runTask(state->session().login(mailOf(kAnna), kPassword, true, [] { return false; })), StaleAnswer);
    EXPECT_EQ(state->currentUserId(), kBoris);
}

TEST_F(AccountsTest, TwoFactorCodeSignsIn)
{
    flags(kAnna, Json{{"twoFactorEnabled", true}});
    ASSERT_EQ(login(kAnna), SignInOutcome::twoFactor(kAnna));
    EXPECT_EQ(runTask(state->session().loginWithTwoFactor(kAnna, QStringLiteral("000000x"), false, [] { return true; })),
              SignInOutcome::error(QStringLiteral("Неверный код")));
    ASSERT_EQ(login(kAnna), SignInOutcome::twoFactor(kAnna)); // a fresh code
    // The code is fetched after the second login, since that sign-in issued a fresh one. A code
    // read before it would belong to the earlier attempt.
    EXPECT_EQ(runTask(state->session().loginWithTwoFactor(kAnna, codeOf(kAnna, "login2fa"), false, [] { return true; })),
              SignInOutcome::signedIn());
    EXPECT_EQ(state->currentUserId(), kAnna);
}

TEST_F(AccountsTest, EmailCodeConfirmsAndSignsIn)
{
    flags(kEmma, Json{{"emailVerified", false}});
    // This outcome carries the mail address, where the two-factor one carries the user id: the
    // step that follows identifies the account by exactly that value.
    ASSERT_EQ(login(kEmma), SignInOutcome::verifyEmail(QStringLiteral("emma@velmina.test")));
    EXPECT_EQ(runTask(state->session().verifyEmailCode(mailOf(kEmma), QStringLiteral("999999x"), false, [] { return true; })),
              SignInOutcome::error(QStringLiteral("Неверный или просроченный код")));
    ASSERT_EQ(login(kEmma), SignInOutcome::verifyEmail(QStringLiteral("emma@velmina.test")));
    EXPECT_EQ(runTask(state->session().verifyEmailCode(mailOf(kEmma), codeOf(kEmma, "emailVerification"), false,
                                             [] { return true; })),
              SignInOutcome::signedIn());
    EXPECT_EQ(state->currentUserId(), kEmma);
}

TEST_F(AccountsTest, ConfirmedCodeWithoutTokenLeavesTheSessionAlone)
{
    ASSERT_EQ(login(kAnna), SignInOutcome::signedIn());
    // A copy of the token is kept because comparing the user id alone would miss a session that
    // was begun anew for the same account.
    const std::optional<QString> token = state->sessionToken();
    flags(kEmma, Json{{"emailVerified", false}, {"verifyWithoutSignIn", true}});
    ASSERT_EQ(login(kEmma, true), SignInOutcome::verifyEmail(QStringLiteral("emma@velmina.test")));
    EXPECT_EQ(runTask(state->session().verifyEmailCode(mailOf(kEmma), codeOf(kEmma, "emailVerification"), true,
                                             [] { return true; })),
              SignInOutcome::signedIn());
    EXPECT_EQ(state->currentUserId(), kAnna);
    EXPECT_EQ(state->sessionToken(), token);
}

TEST_F(AccountsTest, AccountLimitOfFive)
{
    // Four accounts this device keeps besides Anna's (their tokens need not
    // be the server's: the limit is counted here).
    for (int i = 1; i <= 4; ++i) {
        const QString id = QStringLiteral("ffffffffffffffffffffff0%1").arg(i);
        // The entry is put straight into the saved accounts, with no request and no activation, so
        // no session exists until the last login of this test.
        AppStateTestAccess::saveAccount(*state, id, tokenFor(id));
    }
    AppStateTestAccess::saveAccount(*state, kAnna, tokenFor(kAnna));
    const QString limit = l10n::trFormat("Можно добавить не более {0} аккаунтов", {5});
    // Four made-up accounts and Anna's make five, so Boris would be the sixth. The limit is met at
    // five kept accounts, not after passing it.
    EXPECT_EQ(login(kBoris, true), SignInOutcome::error(limit));
    EXPECT_FALSE(state->sessionToken());

    flags(kBoris, Json{{"twoFactorEnabled", true}});
    // Not a two-factor step when the account could not be kept.
    EXPECT_EQ(login(kBoris, true), SignInOutcome::error(limit));

    EXPECT_EQ(runTask(state->session().registerAccount(QStringLiteral("Новый"), QStringLiteral("new@velmina.test"), kPassword,
                                             true, [] { return true; })),
              SignInOutcome::error(limit));
    // The registration is refused on the device before a request is made. Otherwise the server
    // would have a new account that this device could not keep.
    EXPECT_EQ(requestsTo(QStringLiteral("/api/auth/register")), 0);

    // One of the five signs in again.
    EXPECT_EQ(login(kAnna, true), SignInOutcome::signedIn());
    EXPECT_EQ(state->currentUserId(), kAnna);
    // Anna already has an entry, so her sign-in replaces it and the count stays at five. A check
    // that looked at the count alone would have locked her out.
    EXPECT_EQ(state->session().savedAccounts().size(), 5u);
}

TEST_F(AccountsTest, QrCodeClaimNeedsItsCookie)
{
    const Json code = runTask(state->session().generateQrLogin());
    ASSERT_TRUE(code["error"].is_null()) << code.dump();
    const QString tokenId = QString::fromStdString(code["tokenId"].get<std::string>());
    EXPECT_EQ(code["expiresIn"], 60);
    // The code goes from pending to confirmed to claimed. Asking for the status signs no one in;
    // the session begins with the claim.
    EXPECT_EQ(runTask(state->session().checkQrLoginStatus(tokenId))["status"], "pending");

    // This plays the part of the signed-in device that scans the code, and it decides whose
    // account the claim will open.
    control.post(QStringLiteral("/__test/qr/confirm"), Json{{"tokenId", tokenId.toStdString()}, {"userId", kBoris.toStdString()}});
    EXPECT_EQ(runTask(state->session().checkQrLoginStatus(tokenId))["status"], "confirmed");

    // The claim takes the challenge and the signature from the answer that created the code, so
    // that answer has to be kept until the code is confirmed.
    const Json claimed = runTask(state->session().claimQrLogin(tokenId, QString::fromStdString(code["challenge"].get<std::string>()),
                                                     QString::fromStdString(code["signature"].get<std::string>())));
    EXPECT_TRUE(claimed["error"].is_null()) << claimed.dump();
    EXPECT_EQ(state->currentUserId(), kBoris);

    const Json requests = control.get(QStringLiteral("/__test/requests?route=/api/auth/qr/claim"))["requests"];
    ASSERT_EQ(requests.size(), 1u);
    const std::string cookie = requests[0]["headers"].value("cookie", std::string());
    EXPECT_TRUE(QString::fromStdString(cookie).startsWith(QStringLiteral("velmina_qr_claim="))) << cookie;
    // A Set-Cookie header may carry attributes after a semicolon, such as a path or a lifetime. A
    // request must send back just the name and the value, so a semicolon here would mean that the
    // header was copied whole.
    EXPECT_FALSE(QString::fromStdString(cookie).contains(u';')) << cookie;
}

TEST_F(AccountsTest, QrClaimWithoutTheCookieIsRefused)
{
    const Json code = runTask(state->session().generateQrLogin());
    const QString tokenId = QString::fromStdString(code["tokenId"].get<std::string>());
    control.post(QStringLiteral("/__test/qr/confirm"), Json{{"tokenId", tokenId.toStdString()}, {"userId", kBoris.toStdString()}});
    // A second code replaces the first one's cookie on this device.
    runTask(state->session().generateQrLogin());
    const Json claimed = runTask(state->session().claimQrLogin(tokenId, QString::fromStdString(code["challenge"].get<std::string>()),
                                                     QString::fromStdString(code["signature"].get<std::string>())));
    EXPECT_EQ(claimed["error"], "Вход с другого устройства");
    EXPECT_FALSE(state->sessionToken());
}

TEST_F(AccountsTest, PasswordResetSignsTheDeviceOut)
{
    ASSERT_EQ(login(kAnna), SignInOutcome::signedIn());
    // The reset is asked for directly at the server, past the app's state, since this step is just
    // needed to have a code issued.
    control.post(QStringLiteral("/api/auth/forgot-password"), Json{{"email", "anna@velmina.test"}});
    // The reset token is the user id and the code joined by a colon, the form the reset page
    // passes on.
    const QString token = kAnna + u':' + codeOf(kAnna, "passwordReset");
    // With this flag the sign-in that follows the new password ends in a security check, so the
    // test can tell the device's sign-out from a fresh sign-in.
    flags(kAnna, Json{{"loginChallenge", true}});
    const PasswordResetOutcome result = settleReset(state->session().resetPassword(token, QStringLiteral("new-secret-1")));
    ASSERT_EQ(result.kind, PasswordResetOutcome::Kind::SecurityCheck) << result.detail.toStdString();
    EXPECT_FALSE(state->sessionToken());
    EXPECT_TRUE(state->session().savedAccounts().empty());
    // The same token with another password is refused: the first reset used it up.
    EXPECT_EQ(settleReset(state->session().resetPassword(token, QStringLiteral("new-secret-2"))),
              PasswordResetOutcome::error(QStringLiteral("Ссылка для сброса устарела")));
}

// The reset voids this device's session too, so a request of that session
// may hear of it and sign the device out before the reset's own answer
// comes. That answer still reaches the reset page, and only the session the
// reset was sent in goes: one begun since stays.
TEST_F(AccountsTest, AResetAnsweredAfterItsSessionEndedStillReachesThePage)
{
    const struct {
        const char *name;
        bool borisSignsInMeanwhile;
    } cases[] = {{"signed out meanwhile", false}, {"another account signed in meanwhile", true}};
    // The store is not reset between the rows, so the password carries over. The first row changes
    // it to new-secret-1, the second signs in with that one and changes it to new-secret-2.
    QString password = kPassword;
    // The counter serves twice: it makes each new password different, and it is the number of
    // reset requests the server should have seen by then.
    int resets = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(login(kAnna, false, password), SignInOutcome::signedIn());
        control.post(QStringLiteral("/api/auth/forgot-password"), Json{{"email", "anna@velmina.test"}});
        const QString token = kAnna + u':' + codeOf(kAnna, "passwordReset");
        // With afterRoute the server does its work first and then holds the answer, so the old
        // sessions are already void while the page still waits.
        control.post(QStringLiteral("/__test/fault"),
                     Json{{"route", "POST /api/auth/reset-password"}, {"afterRoute", true}, {"hold", true}});
        password = QStringLiteral("new-secret-%1").arg(++resets);
        // Shared: a failed assertion leaves the reset running past this scope.
        const auto answer = std::make_shared<std::optional<PasswordResetOutcome>>();
        spawnDetached([](QCoro::Task<PasswordResetOutcome> task,
                         std::shared_ptr<std::optional<PasswordResetOutcome>> into) -> QCoro::Task<> {
            *into = co_await std::move(task);
        }(state->session().resetPassword(token, password), answer));
        // The sign-out below must be caused by the reset. Going on before the request is at the
        // server could let the blocked-users request succeed with a token that is still valid.
        ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/auth/reset-password")) == resets; }));

        // The server has voided the sessions and the reset's answer waits: a
        // request of the session (this one, or one the sign-in started) is
        // refused, and the device signs out.
        spawnDetached([](QCoro::Task<HttpResult> call) -> QCoro::Task<> {
            co_await std::move(call);
        }(state->api().get(QStringLiteral("/users/blocked"))));
        // Both parts are awaited, the token and the saved entry, as the entry holds the same
        // voided tokens and would otherwise still be offered for a switch.
        followClockUntil([&] { return !state->sessionToken() && state->session().savedAccounts().empty(); });
        if (c.borisSignsInMeanwhile) {
            // The sign-out may still be closing its socket on the clock.
            SignInOutcome boris = SignInOutcome::error(QString());
            settle([](QCoro::Task<SignInOutcome> task, SignInOutcome &into) -> QCoro::Task<> {
                into = co_await std::move(task);
            }(state->session().login(mailOf(kBoris), kPassword, false, [] { return true; }), boris));
            ASSERT_EQ(boris, SignInOutcome::signedIn()) << boris.detail.toStdString();
        }

        control.post(QStringLiteral("/__test/release"), Json{{"route", "POST /api/auth/reset-password"}});
        followClockUntil([&] { return answer->has_value(); });
        EXPECT_EQ(**answer, PasswordResetOutcome::done()) << (*answer)->detail.toStdString();
        // With no one signed in the current id is an empty string, which is what the first row
        // expects. In the second row Boris must survive an answer that belongs to Anna's session.
        EXPECT_EQ(state->currentUserId(), c.borisSignsInMeanwhile ? kBoris : QString());
        EXPECT_EQ(savedIds(), c.borisSignsInMeanwhile ? QStringList{kBoris} : QStringList{});
        if (c.borisSignsInMeanwhile) {
            EXPECT_EQ(state->api().accessToken(), state->sessionToken());
        }
    }
}

// The person switched to another account before the reset's answer came:
// that account stays current, and the one the reset was sent in keeps no
// entry with the tokens the reset voided.
TEST_F(AccountsTest, AResetAnsweredAfterASwitchForgetsTheAccountItVoided)
{
    // Boris signs in first so that Anna, added after him, is the current account and he remains as
    // the one to switch to.
    ASSERT_EQ(login(kBoris), SignInOutcome::signedIn());
    ASSERT_EQ(login(kAnna, true), SignInOutcome::signedIn());
    // Anna's start has had its answers: none of them can end her session.
    followClockUntil([&] {
        return state->session().socketConnectedFlag()
            && state->contacts().loadedGeneration() == state->sessionGeneration();
    });
    control.post(QStringLiteral("/api/auth/forgot-password"), Json{{"email", "anna@velmina.test"}});
    const QString token = kAnna + u':' + codeOf(kAnna, "passwordReset");
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "POST /api/auth/reset-password"}, {"afterRoute", true}, {"hold", true}});
    const auto answer = std::make_shared<std::optional<PasswordResetOutcome>>();
    spawnDetached([](QCoro::Task<PasswordResetOutcome> task,
                     std::shared_ptr<std::optional<PasswordResetOutcome>> into) -> QCoro::Task<> {
        *into = co_await std::move(task);
    }(state->session().resetPassword(token, QStringLiteral("new-secret-1")), answer));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/auth/reset-password")) == 1; }));
    // The switch comes while the reset's answer is held. Anna is then a saved account and no
    // longer the current one, so removing the current session would hit the wrong person.
    ASSERT_EQ(runTask(state->session().switchAccount(kBoris)), std::nullopt);

    control.post(QStringLiteral("/__test/release"), Json{{"route", "POST /api/auth/reset-password"}});
    followClockUntil([&] { return answer->has_value(); });
    EXPECT_EQ(**answer, PasswordResetOutcome::done()) << (*answer)->detail.toStdString();
    EXPECT_EQ(state->currentUserId(), kBoris);
    // Anna's entry is gone although she was not current when the answer came: the reset remembers
    // the account it was sent for.
    EXPECT_EQ(savedIds(), QStringList{kBoris});
    EXPECT_EQ(state->api().accessToken(), state->sessionToken());
}

// A reset whose answer comes after the state itself has gone reads nothing
// of it: the page hears the stale outcome, not that the reset was done.
// (Gone as its token tells: the state's own end cancels the request.)
TEST_F(AccountsTest, AResetAnsweredAfterTheStateHasGoneEndsStale)
{
    control.post(QStringLiteral("/api/auth/forgot-password"), Json{{"email", "anna@velmina.test"}});
    const QString token = kAnna + u':' + codeOf(kAnna, "passwordReset");
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "POST /api/auth/reset-password"}, {"afterRoute", true}, {"hold", true}});
    // The three endings are kept apart, so that a failure message can tell an answer from an
    // unexpected exception. The object is shared because a failed assertion may leave the
    // coroutine running after the test's scope.
    struct Ended {
        std::optional<PasswordResetOutcome> answer;
        bool stale = false;
        bool failed = false;
        bool done() const { return answer || stale || failed; }
    };
    const auto ended = std::make_shared<Ended>();
    spawnDetached([](QCoro::Task<PasswordResetOutcome> task, std::shared_ptr<Ended> into) -> QCoro::Task<> {
        try {
            into->answer = co_await std::move(task);
        } catch (const StaleAnswer &) {
            into->stale = true;
        } catch (...) {
            // Another exception is noted too. Without that the wait would run into its limit and
            // hide what happened.
            into->failed = true;
        }
    }(state->session().resetPassword(token, QStringLiteral("new-secret-1")), ended));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/auth/reset-password")) == 1; }));
    AppStateTestAccess::setGone(*state, true);
    control.post(QStringLiteral("/__test/release"), Json{{"route", "POST /api/auth/reset-password"}});
    // The result is stored and asserted after the mark is taken back. An assertion at this point
    // would leave the test early, and the fixture would be torn down with a state still marked as
    // gone.
    const bool answered = processEventsUntil([&] { return ended->done(); });
    AppStateTestAccess::setGone(*state, false);
    ASSERT_TRUE(answered);
    EXPECT_TRUE(ended->stale) << (ended->answer ? "answered, kind " + std::to_string(static_cast<int>(ended->answer->kind))
                                                : std::string(ended->failed ? "failed" : ""));
}

TEST_F(AccountsTest, SwitchingKeepsAccountsApart)
{
    // Two accounts are signed in, Boris last, so he is the current one when the load and the
    // switches below begin.
    ASSERT_EQ(login(kAnna), SignInOutcome::signedIn());
    ASSERT_EQ(login(kBoris, true), SignInOutcome::signedIn());
    EXPECT_EQ(savedIds(), (QStringList{kAnna, kBoris}));
    const std::vector<Json> display = state->session().savedAccountsForDisplay();
    ASSERT_EQ(display.size(), 2u);
    EXPECT_EQ(display[0]["id"], kBoris.toStdString()); // the current one first although "Анна" sorts first
    EXPECT_TRUE(display[0]["isCurrent"].get<bool>());

    // A status load of Boris answers after the switch: nothing of it reaches Anna.
    control.post(QStringLiteral("/__test/restrict"),
                 Json{{"userId", kBoris.toStdString()}, {"expiresAt", "2099-01-01T00:00:00Z"}});
    // The delay keeps the answer on its way while the switch is made. The restriction is set
    // before it, so a late answer would have something visible to bring to Anna.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "/api/security/status"}, {"stallMs", 400}});
    // Boris's load ends with the stale outcome.
    bool loaded = false;
    spawnDetached([](QCoro::Task<> task, bool &ended) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (const StaleAnswer &) {
        }
        ended = true;
    }(state->session().loadSecurityStatus(), loaded));
    // The generation is compared because a repeated activation would leave the same user id and
    // could go unnoticed. A number that did not move proves that no new session was begun.
    const qint64 generation = state->sessionGeneration();
    EXPECT_EQ(runTask(state->session().switchAccount(kBoris)), std::nullopt); // the current one: nothing happens
    EXPECT_EQ(state->sessionGeneration(), generation);
    EXPECT_EQ(runTask(state->session().switchAccount(kAnna)), std::nullopt);
    // The load has to end before Anna's state is checked, or the checks would pass simply because
    // Boris's answer had not arrived yet.
    ASSERT_TRUE(processEventsUntil([&] { return loaded; }));
    EXPECT_EQ(state->currentUserId(), kAnna);
    EXPECT_FALSE(state->session().accountRestriction());
    EXPECT_EQ(state->api().accessToken(), state->sessionToken());
    EXPECT_TRUE(SessionState::isTokenForUser(*state->sessionToken(), kAnna));

    EXPECT_EQ(runTask(state->session().switchAccount(QStringLiteral("nobody"))),
              l10n::tr("Аккаунт не найден на этом устройстве"));
}

TEST_F(AccountsTest, ReactivationKeepsOrDropsTheAccountState)
{
    ASSERT_EQ(login(kAnna), SignInOutcome::signedIn());
    const QString token = *state->sessionToken();
    const auto keepOne = [&] {
        // This message is a marker in the account's memory: whether it is still there afterwards
        // tells if the activation kept or dropped the state.
        state->messageStore().add(Message::make({.id = QStringLiteral("m1"), .chatId = QStringLiteral("c1")}));
    };
    keepOne();
    const qint64 generation = state->sessionGeneration();
    runTask(state->session().activateAccount(state->currentUser(), token, state->refreshToken()));
    EXPECT_TRUE(state->session().hasMessage(QStringLiteral("c1"), QStringLiteral("m1"))) << "the same session keeps its state";
    // The generation moves on even though the state stays, so work begun before the activation can
    // tell that it belongs to an earlier one.
    EXPECT_GT(state->sessionGeneration(), generation);

    // The user is the same and the token is new, and that alone decides here: the marker message
    // must go and the vault must hold the new token.
    const Tokens fresh = tokensFor(kAnna);
    runTask(state->session().activateAccount(state->currentUser(), fresh.access, fresh.refresh));
    EXPECT_FALSE(state->session().hasMessage(QStringLiteral("c1"), QStringLiteral("m1"))) << "a new token starts afresh";
    EXPECT_EQ(state->sessionToken(), fresh.access);
    EXPECT_EQ(vault.values.value(QStringLiteral("velmina_jwt")), fresh.access);
}

TEST_F(AccountsTest, SignOutSwitchesToTheFirstRemainingThenEndsClean)
{
    // The log is shared by the whole process. It is reset before it is pointed at this test's
    // folder, and again at the end so that later tests do not write there.
    WindowsLog::resetForTest();
    WindowsLog::init(dataDir.path() + QStringLiteral("/logs"), clock);
    ASSERT_EQ(login(kAnna), SignInOutcome::signedIn());
    ASSERT_EQ(login(kBoris, true), SignInOutcome::signedIn());
    ASSERT_EQ(login(kDmitry, true), SignInOutcome::signedIn());
    ASSERT_EQ(runTask(state->session().switchAccount(kBoris)), std::nullopt);
    QStringList secrets;
    // The tokens are collected before the first sign-out, because each sign-out removes an entry
    // and its tokens could not be searched for afterwards.
    for (const auto &[id, account] : state->session().savedAccounts()) {
        secrets.push_back(account.token);
        if (account.refreshToken)
            secrets.push_back(*account.refreshToken);
    }

    // Boris signs out first and Anna, the first remaining, takes over; then she goes and Dmitry
    // follows; the third sign-out leaves no account. settle is needed since a session's socket
    // closes on the fake clock.
    settle(state->session().logout());
    EXPECT_EQ(state->currentUserId(), kAnna);
    EXPECT_EQ(savedIds(), (QStringList{kAnna, kDmitry}));
    settle(state->session().logout());
    EXPECT_EQ(state->currentUserId(), kDmitry);
    settle(state->session().logout());

    EXPECT_FALSE(state->sessionToken());
    EXPECT_FALSE(state->currentUser());
    EXPECT_FALSE(state->api().accessToken());
    EXPECT_TRUE(state->session().savedAccounts().empty());
    EXPECT_TRUE(preferences.getBool(QStringLiteral("explicitly_logged_out")).value_or(false));
    // The log's pending writes have to be finished before the file is read, both for the count
    // below and for the search for secrets in it.
    WindowsLog::waitIdle();
    const QString log = QString::fromUtf8(readFile(dataDir.path() + QStringLiteral("/logs/velmina.log")));
    EXPECT_EQ(log.count(QStringLiteral("session: sign-out by the person")), 3);
    // Three accounts with an access and a refresh token each make six. Without this check a
    // missing token would shorten the loop and the test would prove less.
    ASSERT_EQ(secrets.size(), 6);
    for (const QString &secret : secrets)
        EXPECT_FALSE(storedAnywhere(secret)) << secret.toStdString();
    WindowsLog::resetForTest();
}

TEST_F(AccountsTest, SignOutWithoutAnswerEndsAfterEightSecondsAndKeepsTheNextAccount)
{
    ASSERT_EQ(login(kAnna), SignInOutcome::signedIn());
    ASSERT_EQ(login(kBoris, true), SignInOutcome::signedIn());
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "/api/auth/logout"}, {"stallMs", 1500}});
    bool done = false;
    spawnDetached(markDone(state->session().logout(), done));
    // The eight seconds are counted on the fake clock from within the sign-out, so the request has
    // to be out before the clock is moved.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("/api/auth/logout")) == 1; }));
    clock.advance(8s);
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_EQ(state->currentUserId(), kAnna);
    // The switch to Anna happens although the server did not confirm Boris's sign-out in time: an
    // unanswered request must not keep the person in the old account.
    ASSERT_TRUE(state->sessionToken());
    EXPECT_EQ(state->api().accessToken(), state->sessionToken());
}

// The server's answer to a sign-out comes after the person switched to
// another account: the account that signed out goes, the one switched to
// stays current and signed in.
TEST_F(AccountsTest, ASignOutAnsweredAfterASwitchKeepsTheAccountSwitchedTo)
{
    ASSERT_EQ(login(kAnna), SignInOutcome::signedIn());
    ASSERT_EQ(login(kBoris, true), SignInOutcome::signedIn());
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "/api/auth/logout"}, {"stallMs", -1}});
    bool done = false;
    spawnDetached(markDone(state->session().logout(), done));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("/api/auth/logout")) == 1; }));
    // The sign-out of Boris is still waiting here. When it goes on it has to remove the account it
    // was started for, since the current one is Anna by then.
    ASSERT_EQ(runTask(state->session().switchAccount(kAnna)), std::nullopt);
    clock.advance(8s);
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_EQ(state->currentUserId(), kAnna);
    EXPECT_EQ(savedIds(), QStringList{kAnna});
    ASSERT_TRUE(state->sessionToken());
    EXPECT_EQ(state->api().accessToken(), state->sessionToken());
}

// A listener signs in to another account while the first activation is
// applying its own: the overtaken one saves nothing and starts no session,
// the newer one starts its own once.
TEST_F(AccountsTest, AnOvertakenActivationStartsNothing)
{
    ASSERT_EQ(login(kAnna), SignInOutcome::signedIn());
    const Tokens boris = tokensFor(kBoris);
    const Tokens dmitry = tokensFor(kDmitry);
    bool newerDone = false;
    bool started = false;
    // The listener runs inside Boris's activation, at the moment he has become current but his
    // account is not saved yet. The flag is set before the new activation starts, because that one
    // sends the same signal and would start another.
    const QMetaObject::Connection overtaking = QObject::connect(state.get(), &AppState::changed, [&] {
        if (started || state->currentUserId() != kBoris)
            return;
        started = true;
        spawnDetached(markDone(
            state->session().activateAndStart(User::make({.id = kDmitry}), dmitry.access, dmitry.refresh), newerDone));
    });
    // Taken after Anna's sign-in, so that her own start does not count in the difference below.
    const qint64 startsBefore = state->contactBook().generation();
    EXPECT_TRUE(settleStale(state->session().activateAndStart(User::make({.id = kBoris}), boris.access, boris.refresh)))
        << "the overtaken activation ends with the stale outcome";
    // The listener refers to variables of this test by reference, so it is disconnected once it
    // has done its part.
    QObject::disconnect(overtaking);
    ASSERT_TRUE(started);
    followClockUntil([&] { return newerDone; });
    EXPECT_EQ(state->currentUserId(), kDmitry);
    // Boris is missing here although he was current for a moment: the overtaken activation stopped
    // before it saved him.
    EXPECT_EQ(savedIds(), (QStringList{kAnna, kDmitry}));
    // Each signed-in start tells the contact book of its account once.
    EXPECT_EQ(state->contactBook().generation() - startsBefore, 1);
}

TEST_F(AccountsTest, RemovingTheOnlyAccountSignsOut)
{
    ASSERT_EQ(login(kAnna), SignInOutcome::signedIn());
    // With no other account to switch to, the removal ends like a sign-out by the person,
    // including the flag that records it. The session's socket has to close, hence settle.
    settle(state->session().removeSavedAccount(kAnna));
    EXPECT_FALSE(state->sessionToken());
    EXPECT_TRUE(preferences.getBool(QStringLiteral("explicitly_logged_out")).value_or(false));
}

} // namespace
} // namespace velmina
