// 401 answers of the REST client: a refresh refused for good and a revoked
// session sign this device out as the socket's reports do; a passing
// failure, an older token's answer and the e-mail change's wrong password
// leave the session alone.

#include "app_state_test_support.h"
#include "state/session/session_state.h"

using namespace velmina;
using namespace velmina::testing;
using namespace std::chrono_literals;

namespace {

// Drives the client's handling of 401 answers at three depths. The first test sends a real request
// through a test server told to refuse it, then looks at the session token, the user and the
// notices. The second puts the bare decision function through a table, with no request sent. The
// third hands a request record straight to the session's handler. The rule they share is that an
// answer counts only when its request carried the token still held, and then its code decides
// between ending the session, repairing it and doing nothing.
class AppStateUnauthorized : public AppStateTest {
protected:
    void SetUp() override { makeOnServer(); }

    void fault(const char *route, int status, const Json &body)
    {
        control.post(QStringLiteral("/__test/fault"), {{"route", route}, {"status", status}, {"body", body}});
    }
};

// A row without a notice is one where the session must survive, so the optional picks both the
// expected text and the branch of checks.
TEST_F(AppStateUnauthorized, ARestRefusalSignsOutOnlyWhenItEndsTheSession)
{
    const struct {
        const char *name;
        // Chooses which route is faulted: true spoils the refresh, false spoils "/auth/me" itself,
        // always with 401, and then refreshStatus is not read.
        bool expiredToken;
        int refreshStatus; // 0: the refresh is not faulted
        Json refusal;      // of the refresh, or of "/auth/me" itself
        std::optional<QString> notice;
    } cases[] = {
        {"refresh refused: expired", true, 401, {{"success", false}, {"code", "REFRESH_EXPIRED"}},
         QStringLiteral("Сеанс завершён. Войдите снова.")},
        {"refresh refused: revoked", true, 401, {{"success", false}, {"code", "SESSION_REVOKED"}},
         QStringLiteral("Этот сеанс был отозван. Войдите снова.")},
        {"refresh refused: user gone", true, 401, {{"success", false}, {"code", "AUTH_USER_NOT_FOUND"}},
         QStringLiteral("Сеанс завершён. Войдите снова.")},
        {"refresh unreachable", true, 503, {{"success", false}}, std::nullopt},
        {"request revoked", false, 0, {{"success", false}, {"code", "SESSION_REVOKED"}},
         QStringLiteral("Этот сеанс был отозван. Войдите снова.")},
        {"request revoked in lower case", false, 0, {{"success", false}, {"code", "session_revoked"}},
         QStringLiteral("Сеанс завершён. Войдите снова.")},
        {"token reuse", false, 0, {{"success", false}, {"code", "TOKEN_REUSE_CONFIRMED"}},
         QStringLiteral("Сеанс заблокирован из-за повторного использования токена.")},
        {"plain unauthorised", false, 0, {{"success", false}, {"code", "UNAUTHORIZED"}}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every row gets a fresh state, because the notices are compared as a whole list and one
        // left from an earlier row would break the match.
        makeOnServer();
        // The lifetime of -10 makes a token already past its end, so the request depends on a
        // refresh; 600 keeps it valid, so the refusal concerns the request alone.
        signIn(kAnna, tokensFor(kAnna, c.expiredToken ? -10 : 600));
        if (c.expiredToken)
            fault("POST /api/auth/refresh", c.refreshStatus, c.refusal);
        else
            fault("GET /api/auth/me", 401, c.refusal);
        runTask(state->api().get(QStringLiteral("/auth/me")));
        if (c.notice) {
            // The sign-out may finish after the request's task has returned, so events are run
            // until the token is gone before the user and notices are read.
            ASSERT_TRUE(processEventsUntil([&] { return !state->sessionToken(); }));
            EXPECT_EQ(state->currentUser(), nullptr);
            EXPECT_EQ(state->notices(), QStringList{*c.notice});
        } else {
            EXPECT_EQ(state->currentUserId(), kAnna);
            EXPECT_TRUE(state->notices().isEmpty());
        }
    }
}

TEST_F(AppStateUnauthorized, OnlyTheHeldTokensAnswerOutsideSignInAndEmailChangeEndsTheSession)
{
    const QString held = QStringLiteral("held");
    const struct {
        const char *name;
        // No token and an empty one both mean nobody is signed in: those rows expect false
        // although the held and dispatched values are equal.
        std::optional<QString> heldToken;
        QString path;
        // Compared with the held token: "old" against "held" gives false even with
        // SESSION_REVOKED, since that refusal concerns a token already replaced.
        std::optional<QString> tokenAtDispatch;
        // Matched without regard to case or outer blanks, so " refresh_expired " still ends the
        // session, while TOKEN_EXPIRED or no code does not.
        std::optional<QString> code;
        bool revoked;
    } cases[] = {
        {"revoked", held, QStringLiteral("/chats"), held, QStringLiteral("SESSION_REVOKED"), true},
        {"code with blanks, lower case", held, QStringLiteral("/chats"), held, QStringLiteral(" refresh_expired "), true},
        {"an older token's answer", held, QStringLiteral("/chats"), QStringLiteral("old"), QStringLiteral("SESSION_REVOKED"), false},
        {"no token held", std::nullopt, QStringLiteral("/chats"), std::nullopt, QStringLiteral("SESSION_REVOKED"), false},
        {"empty token held", QString(), QStringLiteral("/chats"), QString(), QStringLiteral("SESSION_REVOKED"), false},
        {"sign-in path", held, QStringLiteral("/auth/login"), held, QStringLiteral("SESSION_REVOKED"), false},
        {"e-mail change", held, QStringLiteral("/api/users/request-email-change"), held, QStringLiteral("TOKEN_INVALID"), false},
        {"expired only", held, QStringLiteral("/chats"), held, QStringLiteral("TOKEN_EXPIRED"), false},
        {"no code", held, QStringLiteral("/chats"), held, std::nullopt, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SessionState::isSessionRevoked(c.heldToken, UnauthorizedRequest{c.path, c.tokenAtDispatch, c.code, {}}),
                  c.revoked);
    }
}

TEST_F(AppStateUnauthorized, AnExpiredAnswerForTheHeldTokenStartsOneRepairIn30Seconds)
{
    signIn(kAnna, tokensFor(kAnna));
    // Carries the token held right now, so the answer counts as current and its code alone leads
    // to a repair instead of a sign-out.
    const UnauthorizedRequest expired{QStringLiteral("/auth/me"), state->sessionToken(), QStringLiteral("TOKEN_EXPIRED"), {}};
    state->session().handleUnauthorized(expired);
    // No events run between the call and this check, so the repair has to be marked as running
    // before the handler returns.
    EXPECT_TRUE(AppStateTestAccess::repairRunning(*state));
    state->session().handleUnauthorized(UnauthorizedRequest{QStringLiteral("/auth/me"), QStringLiteral("old"),
                                                  QStringLiteral("SESSION_REVOKED"), {}});
    EXPECT_EQ(state->currentUserId(), kAnna) << "an older token's answer ends nothing";
}

} // namespace
