// Sign-in, registration and the account calls: their requests, success rules,
// payloads and texts, against the test server (odd answers through faults).

#include "api_test_support.h"

#include "models/access_token.h"

using namespace velmina;
using namespace velmina::testing;

namespace {

QString annaEmail()
{
    return QStringLiteral("anna@velmina.test");
}

// The tests compare whole result objects with expected JSON, so a key too many fails just like a
// missing one. Odd answers come from faults laid on one route; without a fault the test server
// answers by its own rules.
class ApiAuthTest : public ApiTest {
protected:
    // Returns the JSON body of the latest request on a route, or null when there was no request or
    // its body is no object. Requests add up until the server is reset, so the last entry is the
    // one just sent.
    Json lastBody(const QString &route)
    {
        const Json requests = serverRequests(route);
        // Points into `requests`, so the body is copied out while that list is still alive.
        const Json *body = requests.empty() ? nullptr : readObject(requests.back(), {"body"});
        return body ? *body : Json();
    }
};

TEST_F(ApiAuthTest, LoginSignsInAndSendsTheFlowVersion)
{
    // The tokens come back in the result only. Tests that go on signed in hand them to setTokens
    // themselves.
    const ResultMap result = run(api->login(annaEmail(), QString::fromLatin1(kPassword)));
    ASSERT_TRUE(result.success()) << dumpJson(result.json());
    // The user id is read out of the token itself and must agree with the user record in the
    // answer.
    EXPECT_EQ(accessTokenUserId(readText(result.json(), {"token"})), QString::fromLatin1(kAnna));
    EXPECT_FALSE(readText(result.json(), {"refreshToken"}).isEmpty());
    EXPECT_EQ(readText(result["user"], {"id"}), QString::fromLatin1(kAnna));
    EXPECT_EQ(lastBody(QStringLiteral("POST /api/auth/login")),
              (Json{{"email", "anna@velmina.test"}, {"password", "velmina-test"}, {"authFlowVersion", 2}}));
}

TEST_F(ApiAuthTest, LoginAnswerTable)
{
    const QString email = QStringLiteral("someone@velmina.test");
    // Each row pairs one server answer with the exact result for the caller. Missing parts are
    // filled in: an absent user id becomes "", an absent address becomes the one typed in. A text
    // sent by the server wins over the built-in one, and 503 has its own text apart from the
    // general sign-in error. The login challenge gets no "success" key at all.
    const struct {
        const char *what;
        Json fault; // on POST /api/auth/login; null: the real server
        Json expected;
    } cases[] = {
        {"2FA without a user id", Json{{"status", 200}, {"body", {{"require2FA", true}}}},
         Json{{"success", false}, {"require2FA", true}, {"userId", ""}}},
        {"verification without an address", Json{{"status", 200}, {"body", {{"requireVerification", true}}}},
         Json{{"success", false}, {"requireVerification", true}, {"email", "someone@velmina.test"}}},
        {"a login challenge comes back unchanged",
         Json{{"status", 200}, {"body", {{"requireLoginChallenge", true}, {"challengeId", "c1"}}}},
         Json{{"requireLoginChallenge", true}, {"challengeId", "c1"}}},
        {"a user but no token", Json{{"status", 200}, {"body", {{"user", {{"id", "u"}}}}}},
         Json{{"success", false}, {"error", "Неверный ответ сервера"}}},
        {"401 without a body", Json{{"status", 401}, {"body", nullptr}},
         Json{{"success", false}, {"error", "Ошибка входа"}}},
        {"401 with a text", Json{{"status", 401}, {"body", {{"error", "Неверный пароль"}}}},
         Json{{"success", false}, {"error", "Неверный пароль"}}},
        {"429 with a text", Json{{"status", 429}, {"body", {{"error", "Слишком много попыток"}}}},
         Json{{"success", false}, {"error", "Слишком много попыток"}}},
        {"503 without a text", Json{{"status", 503}, {"body", nullptr}},
         Json{{"success", false}, {"error", "Сервис временно недоступен. Попробуйте ещё раз чуть позже."}}},
    };
    for (const auto &c : cases) {
        // Clears requests and faults left by the row before, so each row meets only its own fault.
        resetServer();
        Json fault = c.fault;
        fault["route"] = "POST /api/auth/login";
        addFault(fault);
        const ResultMap result = run(api->login(email, QStringLiteral("pw")));
        EXPECT_EQ(result.json(), c.expected) << c.what;
    }
    // A wrong password is a 401 on a sign-in path: no refresh, no callback.
    resetServer();
    const ResultMap wrong = run(api->login(annaEmail(), QStringLiteral("wrong")));
    EXPECT_EQ(wrong.error(), QStringLiteral("Неверный логин или пароль"));
    EXPECT_TRUE(unauthorized.empty());
    // Counted since the last reset, so this covers the one failed sign-in and nothing from the
    // table.
    EXPECT_EQ(requestCount(QStringLiteral("POST /api/auth/refresh")), 0);
}

TEST_F(ApiAuthTest, LoginThatTimesOutSaysTheServerIsSlow)
{
    // The server takes the request but holds back its answer, so only the client's receive limit
    // can end the call.
    addFault(Json{{"route", "POST /api/auth/login"}, {"stallMs", -1}});
    auto login = api->login(annaEmail(), QString::fromLatin1(kPassword));
    // The clock is moved only once the server has the request. Otherwise the time would pass
    // before the wait for an answer has begun.
    ASSERT_TRUE(processEventsUntil([] { return requestCount(QStringLiteral("POST /api/auth/login")) == 1; }));
    fake.advance(VelminaApi::kReceiveTimeout);
    const ResultMap result = run(std::move(login));
    EXPECT_EQ(result.error(), QStringLiteral("Сервер отвечает слишком долго. Проверьте интернет и повторите попытку."));
    EXPECT_EQ(requestCount(QStringLiteral("POST /api/auth/login")), 1); // a POST is never retried
}

TEST_F(ApiAuthTest, TwoFactorSignIn)
{
    // Switch protection on through the account calls, with the mailed code.
    signInAs(QString::fromLatin1(kAnna));
    ASSERT_TRUE(run(api->requestTwoFactorCode(true)).success());
    EXPECT_EQ(run(api->confirmTwoFactor(true, QStringLiteral("000000x"))).error(), QStringLiteral("Неверный код"));
    // A new code is asked for after the failed attempt, and the mailed code read below is the one
    // from this request.
    ASSERT_TRUE(run(api->requestTwoFactorCode(true)).success());
    const ResultMap confirmed = run(api->confirmTwoFactor(true, mailedCode(QString::fromLatin1(kAnna), QStringLiteral("twoFactor"))));
    EXPECT_EQ(confirmed.json(), (Json{{"success", true}, {"twoFactorEnabled", true}})); // the body unchanged
    // Signs out on the client, so that the next login starts without tokens, as on a new device.
    api->setTokens(std::nullopt, std::nullopt);

    const ResultMap first = run(api->login(annaEmail(), QString::fromLatin1(kPassword)));
    // The first step gives no token, only the user id that the second step must send along with
    // the code.
    EXPECT_EQ(first.json(), (Json{{"success", false}, {"require2FA", true}, {"userId", kAnna}}));
    EXPECT_EQ(run(api->loginTwoFactor(QString::fromLatin1(kAnna), QStringLiteral("123"))).error(), QStringLiteral("Неверный код"));
    const ResultMap second = run(api->loginTwoFactor(QString::fromLatin1(kAnna), mailedCode(QString::fromLatin1(kAnna), QStringLiteral("login2fa"))));
    ASSERT_TRUE(second.success()) << dumpJson(second.json());
    EXPECT_FALSE(readText(second.json(), {"token"}).isEmpty());

    // A 200 that reports success but carries no token is not a sign-in and is reported as a wrong
    // answer from the server.
    addFault(Json{{"route", "POST /api/auth/login-2fa"}, {"status", 200}, {"body", {{"success", true}}}});
    EXPECT_EQ(run(api->loginTwoFactor(QString::fromLatin1(kAnna), QStringLiteral("1"))).error(), QStringLiteral("Неверный ответ сервера"));
    // A 401 without any text is shown as a wrong code.
    addFault(Json{{"route", "POST /api/auth/login-2fa"}, {"status", 401}, {"body", nullptr}});
    EXPECT_EQ(run(api->loginTwoFactor(QString::fromLatin1(kAnna), QStringLiteral("1"))).error(), QStringLiteral("Неверный код"));
}

TEST_F(ApiAuthTest, RegistrationAnswerTable)
{
    // Success needs proof. Tokens together with a user id give a finished registration; a success
    // without tokens is read as "confirm the address first", with requireVerification added, the
    // address trimmed and unknown keys such as "note" kept. A token of blanks counts as no proof
    // and gives the error about an unconfirmed result. Two known codes have their own texts and
    // are passed on in "code", whether they come in a 200 or a 403.
    const struct {
        const char *what;
        Json fault; // on POST /api/auth/register; null: the real server
        Json expected;
    } cases[] = {
        {"the real server asks to confirm the address", nullptr,
         Json{{"success", true}, {"requireVerification", true}, {"email", "new@velmina.test"}}},
        {"an address with blanks around it and no tokens",
         Json{{"status", 200}, {"body", {{"success", true}, {"email", "  new@velmina.test "}, {"note", 1}}}},
         Json{{"success", true}, {"email", "new@velmina.test"}, {"note", 1}, {"requireVerification", true}}},
        {"tokens and a user id", Json{{"status", 201}, {"body", {{"accessToken", "t"}, {"user", {{"_id", "u1"}}}}}},
         Json{{"accessToken", "t"}, {"user", {{"_id", "u1"}}}, {"success", true}}},
        {"a blank token", Json{{"status", 200}, {"body", {{"token", " "}, {"user", "u1"}}}},
         Json{{"success", false}, {"error", "Сервер не подтвердил результат регистрации. Повторите попытку."}}},
        {"blocked address in a 200", Json{{"status", 200}, {"body", {{"success", false}, {"code", "EMAIL_PERMANENTLY_BLOCKED"}}}},
         Json{{"success", false},
              {"error", "Этот адрес электронной почты нельзя использовать для повторной регистрации."},
              {"code", "EMAIL_PERMANENTLY_BLOCKED"}}},
        {"device required in a 403", Json{{"status", 403}, {"body", {{"code", "REGISTRATION_DEVICE_REQUIRED"}}}},
         Json{{"success", false},
              {"error", "Обновите Velmina: защищённый идентификатор устройства недоступен."},
              {"code", "REGISTRATION_DEVICE_REQUIRED"}}},
        {"a 502 without a body", Json{{"status", 502}, {"body", nullptr}},
         Json{{"success", false}, {"error", "Сервис временно недоступен. Попробуйте ещё раз чуть позже."}}},
    };
    for (const auto &c : cases) {
        resetServer();
        // A null fault lets the request through to the server's own handling.
        if (!c.fault.is_null()) {
            Json fault = c.fault;
            fault["route"] = "POST /api/auth/register";
            addFault(fault);
        }
        const ResultMap result = run(api->registerAccount(QStringLiteral("new@velmina.test"), QStringLiteral("secret-1"), std::nullopt));
        EXPECT_EQ(result.json(), c.expected) << c.what;
    }
    // "username" goes out as null when absent; a taken address is refused.
    EXPECT_EQ(lastBody(QStringLiteral("POST /api/auth/register")),
              (Json{{"email", "new@velmina.test"}, {"password", "secret-1"}, {"username", nullptr}}));
    resetServer();
    // Takes the address, so that the same call repeated below is refused.
    run(api->registerAccount(QStringLiteral("x@velmina.test"), QStringLiteral("secret-1"), QStringLiteral("Икс")));
    const ResultMap taken = run(api->registerAccount(QStringLiteral("x@velmina.test"), QStringLiteral("secret-1"), QStringLiteral("Икс")));
    EXPECT_EQ(taken.json(), (Json{{"success", false}, {"error", "Этот адрес уже зарегистрирован"}, {"code", "EMAIL_TAKEN"}}));
}

TEST_F(ApiAuthTest, LogoutEndsTheServerSessionAndAlwaysDropsTheTokens)
{
    const ResultMap signedIn = run(api->login(annaEmail(), QString::fromLatin1(kPassword)));
    // Kept aside because the sign-out clears the client's copy, and the test still needs it to
    // check the request and to try the token again.
    const QString refresh = readText(signedIn.json(), {"refreshToken"});
    api->setTokens(readText(signedIn.json(), {"token"}), refresh);
    // The number of the session rises when the tokens are dropped, so work started earlier can be
    // told from work of the present account.
    const quint64 session = api->authSession();
    run(api->logout());
    EXPECT_EQ(lastBody(QStringLiteral("POST /api/auth/logout")), (Json{{"refreshToken", toStd(refresh)}}));
    EXPECT_EQ(api->accessToken(), std::nullopt);
    EXPECT_EQ(api->refreshToken(), std::nullopt);
    EXPECT_GT(api->authSession(), session);
    // The server ended that session: its refresh token is refused.
    const ServerAnswer again = serverCall("POST", QStringLiteral("/api/auth/refresh"), Json{{"refreshToken", toStd(refresh)}});
    // Asked of the server directly, without the client, since the client no longer has the token.
    EXPECT_EQ(readText(again.body, {"code"}), QStringLiteral("SESSION_REVOKED"));

    // Without a network the tokens go all the same.
    signInAs(QString::fromLatin1(kAnna));
    addFault(Json{{"route", "POST /api/auth/logout"}, {"stallMs", -1}});
    auto logout = api->logout();
    // The count is 2 because the first sign-out of this test is still counted; the third one below
    // expects 3.
    ASSERT_TRUE(processEventsUntil([] { return requestCount(QStringLiteral("POST /api/auth/logout")) == 2; }));
    // The sign-out fails by running into the receive limit, and the tokens must be gone
    // nevertheless.
    fake.advance(VelminaApi::kReceiveTimeout);
    run(std::move(logout));
    EXPECT_EQ(api->accessToken(), std::nullopt);

    // A sign-out answer that comes after another account was taken up leaves
    // that account's tokens in place.
    signInAs(QString::fromLatin1(kAnna));
    addFault(Json{{"route", "POST /api/auth/logout"}, {"stallMs", -1}});
    auto late = api->logout();
    ASSERT_TRUE(processEventsUntil([] { return requestCount(QStringLiteral("POST /api/auth/logout")) == 3; }));
    // The account changes while the sign-out is still waiting. When that sign-out ends, it may
    // clear only the tokens it began with; clearing without a check would sign out the new
    // account.
    api->setTokens(QStringLiteral("next-access"), QStringLiteral("next-refresh"));
    fake.advance(VelminaApi::kReceiveTimeout);
    run(std::move(late));
    EXPECT_EQ(api->accessToken(), std::optional<QString>(QStringLiteral("next-access")));
    EXPECT_EQ(api->refreshToken(), std::optional<QString>(QStringLiteral("next-refresh")));
}

// The same tokens handed again are the same session: a request sent before
// is still answered. New tokens start another session, whose requests the
// old one's answer must not reach.
TEST_F(ApiAuthTest, TheSameTokensHandedAgainKeepTheirRequestsAnswered)
{
    signInAs(QString::fromLatin1(kAnna));
    // Copies of the present values, so that exactly the same pair can be handed in again while a
    // request is running.
    const std::optional<QString> access = api->accessToken();
    const std::optional<QString> refresh = api->refreshToken();
    // Delays the answer enough for the tokens to be set in between. The fake clock stands still,
    // so the client's own limits do not run out.
    addFault(Json{{"route", "GET /api/auth/me"}, {"stallMs", 300}});
    auto same = api->getMe();
    ASSERT_TRUE(processEventsUntil([] { return requestCount(QStringLiteral("GET /api/auth/me")) == 1; }));
    // Must not start a new session: if it did, the answer on its way would be thrown away and the
    // check below would fail.
    api->setTokens(access, refresh);
    EXPECT_TRUE(run(std::move(same)).success());

    addFault(Json{{"route", "GET /api/auth/me"}, {"stallMs", 300}});
    auto other = api->getMe();
    ASSERT_TRUE(processEventsUntil([] { return requestCount(QStringLiteral("GET /api/auth/me")) == 2; }));
    // The new access token alone makes it another session, even with the refresh token unchanged.
    // The server still answers, but the caller gets no success, so one account's data cannot turn
    // up under another.
    api->setTokens(QStringLiteral("next-access"), refresh);
    EXPECT_FALSE(run(std::move(other)).success());
}

TEST_F(ApiAuthTest, GetMeShapes)
{
    signInAs(QString::fromLatin1(kAnna));
    const ResultMap me = run(api->getMe());
    ASSERT_TRUE(me.success());
    EXPECT_EQ(readText(me["user"], {"email"}), QStringLiteral("anna@velmina.test"));

    // Only status 200 with an object counts. Without a "user" key the whole body is taken as the
    // user record; with one, the other keys such as "flags" stay beside it. A list has its own
    // error text, and an empty 200 and a 201 share the general one, even though the 201 carries a
    // user.
    const struct {
        const char *what;
        Json fault;
        Json expected;
    } cases[] = {
        {"the user record itself", Json{{"status", 200}, {"body", {{"_id", "u1"}, {"username", "U"}}}},
         Json{{"success", true}, {"user", {{"_id", "u1"}, {"username", "U"}}}}},
        {"user and more keys", Json{{"status", 200}, {"body", {{"user", {{"id", "u1"}}}, {"flags", Json::array({1})}}}},
         Json{{"success", true}, {"user", {{"id", "u1"}}}, {"flags", Json::array({1})}}},
        {"a list", Json{{"status", 200}, {"body", Json::array({1, 2})}}, Json{{"success", false}, {"error", "Unexpected response format"}}},
        {"no body", Json{{"status", 200}, {"body", nullptr}}, Json{{"success", false}, {"error", "Failed to fetch user data"}}},
        {"201 is not 200", Json{{"status", 201}, {"body", {{"user", {{"id", "u1"}}}}}},
         Json{{"success", false}, {"error", "Failed to fetch user data"}}},
    };
    for (const auto &c : cases) {
        Json fault = c.fault;
        fault["route"] = "GET /api/auth/me";
        // The server is not reset between rows, as the sign-in from the start of the test must
        // last. Each fault serves the one call that follows it.
        addFault(fault);
        EXPECT_EQ(run(api->getMe()).json(), c.expected) << c.what;
    }
}

TEST_F(ApiAuthTest, SecurityStatusAndRestrictionStatus)
{
    signInAs(QString::fromLatin1(kAnna));
    const ResultMap status = run(api->getSecurityStatus());
    EXPECT_TRUE(status.success());
    EXPECT_EQ(status["twoFactorEnabled"], Json(false));
    // The fault covers three requests, so repeated tries of this GET meet the 502 as well and do
    // not reach the normal answer.
    addFault(Json{{"route", "GET /api/users/security-status"}, {"status", 502}, {"times", 3}});
    EXPECT_EQ(run(api->getSecurityStatus()).error(), QStringLiteral("Сервис временно недоступен. Попробуйте ещё раз чуть позже."));
    addFault(Json{{"route", "GET /api/users/security-status"}, {"status", 404}, {"body", nullptr}});
    EXPECT_EQ(run(api->getSecurityStatus()).error(), QStringLiteral("Не удалось проверить безопасность аккаунта"));
    // 204 is a success status but brings no data, so it ends in the same error as the 404.
    addFault(Json{{"route", "GET /api/users/security-status"}, {"status", 204}, {"body", nullptr}});
    EXPECT_EQ(run(api->getSecurityStatus()).error(), QStringLiteral("Не удалось проверить безопасность аккаунта"));

    // The server's answer passes unchanged, its clock reading included.
    Json unrestricted = run(api->getRestrictionStatus()).json();
    // The server's time differs from run to run. Its presence and type are checked, and it is then
    // removed so that the rest can be compared exactly.
    ASSERT_TRUE(unrestricted.contains("serverTime") && unrestricted["serverTime"].is_string());
    unrestricted.erase("serverTime");
    EXPECT_EQ(unrestricted, (Json{{"success", true}, {"restricted", false}, {"behaviorWarning", false}}));
    // A 200 whose body is no object is read as an account without restrictions, while an error
    // status below is passed on as a failure.
    addFault(Json{{"route", "GET /api/security/status"}, {"status", 200}, {"body", "text"}});
    EXPECT_EQ(run(api->getRestrictionStatus()).json(), (Json{{"success", true}, {"restricted", false}}));
    addFault(Json{{"route", "GET /api/security/status"}, {"status", 400}, {"body", nullptr}});
    EXPECT_FALSE(run(api->getRestrictionStatus()).success());
}

TEST_F(ApiAuthTest, SessionsListAndRevocation)
{
    // Its tokens are not used: this session only serves as the other one to be revoked.
    run(api->login(annaEmail(), QString::fromLatin1(kPassword))); // a second session
    const ResultMap signedIn = run(api->login(annaEmail(), QString::fromLatin1(kPassword)));
    api->setTokens(readText(signedIn.json(), {"token"}), readText(signedIn.json(), {"refreshToken"}));
    const ResultMap listed = run(api->getSessions());
    ASSERT_TRUE(listed.success());
    // Fatal, because both entries are indexed next. The list runs from the earlier sign-in to the
    // later, so entry 0 is the other session and entry 1 the current one.
    ASSERT_EQ(listed["sessions"].size(), 2u);
    const QString other = readText(listed["sessions"][0], {"id"});
    EXPECT_EQ(listed["sessions"][1]["current"], Json(true));

    EXPECT_TRUE(run(api->revokeSession(other)).success());
    EXPECT_EQ(run(api->getSessions())["sessions"].size(), 1u);
    EXPECT_TRUE(run(api->revokeOtherSessions()).success());

    // One wrong element spoils the whole list, and so does "success": false beside a list that is
    // well formed. A status other than 200, even 202 with a list, gives the loading error unless
    // the server sent its own text.
    const struct {
        const char *what;
        Json fault;
        QString error;
    } cases[] = {
        {"one text element", Json{{"status", 200}, {"body", {{"sessions", Json::array({"s1"})}}}}, QStringLiteral("Некорректный список сессий")},
        {"success false", Json{{"status", 200}, {"body", {{"success", false}, {"sessions", Json::array()}}}},
         QStringLiteral("Некорректный список сессий")},
        {"no list", Json{{"status", 200}, {"body", {{"items", Json::array()}}}}, QStringLiteral("Некорректный список сессий")},
        {"another status", Json{{"status", 202}, {"body", Json::array()}}, QStringLiteral("Не удалось загрузить сессии")},
        {"an error status without a text", Json{{"status", 400}, {"body", nullptr}}, QStringLiteral("Не удалось загрузить сессии")},
        {"an error status with a text", Json{{"status", 409}, {"body", {{"error", "Повторите позже"}}}}, QStringLiteral("Повторите позже")},
    };
    for (const auto &c : cases) {
        Json fault = c.fault;
        fault["route"] = "GET /api/users/sessions";
        addFault(fault);
        EXPECT_EQ(run(api->getSessions()).error(), c.error) << c.what;
    }
    // A bare list in the body is accepted too and comes back wrapped in the usual form.
    addFault(Json{{"route", "GET /api/users/sessions"}, {"status", 200}, {"body", Json::array({Json{{"id", "s"}}})}});
    EXPECT_EQ(run(api->getSessions()).json(), (Json{{"success", true}, {"sessions", Json::array({Json{{"id", "s"}}})}}));
}

TEST_F(ApiAuthTest, CallsWhoseErrorsReachTheCallerKeepTheStatus)
{
    signInAs(QString::fromLatin1(kAnna));
    // The calls are stored as functions and not as tasks, because a task starts at once and would
    // send its request before the fault for its row is in place.
    const struct {
        const char *route;
        std::function<QCoro::Task<ResultMap>()> call;
        int status;
    } cases[] = {
        {"DELETE /api/users/sessions/:id", [&] { return api->revokeSession(QStringLiteral("s1")); }, 404},
        {"DELETE /api/users/sessions/actions/revoke-others", [&] { return api->revokeOtherSessions(); }, 405},
        {"GET /api/security/status", [&] { return api->getRestrictionStatus(); }, 403},
        {"GET /api/account-center", [&] { return api->getAccountCenter(); }, 404},
        {"POST /api/account-center/warning-seen", [&] { return api->markAccountCenterWarningSeen(); }, 409},
    };
    for (const auto &c : cases) {
        // Names the route in every failure of this round, as the checks below carry no text of
        // their own.
        SCOPED_TRACE(c.route);
        addFault(Json{{"route", c.route}, {"status", c.status}, {"body", {{"success", false}, {"code", "NOPE"}}}});
        const ResultMap failed = run(c.call());
        EXPECT_FALSE(failed.success());
        // The status is put into the result from the HTTP answer; the body sent by the fault has
        // only "success" and "code". It has no error text either, so the last check shows that a
        // built-in one is filled in.
        EXPECT_EQ(failed["status"], Json(c.status));
        EXPECT_EQ(failed["code"], Json("NOPE"));
        EXPECT_FALSE(failed.error().isEmpty());
    }
    EXPECT_FALSE(run(api->getAccountCenter()).contains("status")) << "a success has no error status";
}

TEST_F(ApiAuthTest, EmailChangeAndVerification)
{
    signInAs(QString::fromLatin1(kAnna));
    // The change is authorised by the password or by a management token. The one that is not given
    // is left out of the request altogether, not sent as null as the absent username is in
    // registration. An empty password counts as not given.
    const ResultMap changed = run(api->requestEmailChange(QString::fromLatin1(kPassword), std::nullopt, QStringLiteral("anna2@velmina.test")));
    EXPECT_EQ(changed.json()["success"], true);
    EXPECT_EQ(changed.json()["code"].get<std::string>().size(), 8u);
    EXPECT_EQ(changed.json()["expiresIn"], 600);
    EXPECT_EQ(lastBody(QStringLiteral("POST /api/users/request-email-change")),
              (Json{{"newEmail", "anna2@velmina.test"}, {"currentPassword", "velmina-test"}}));
    run(api->requestEmailChange(QString(), QStringLiteral("mgmt"), QStringLiteral("anna3@velmina.test")));
    EXPECT_EQ(lastBody(QStringLiteral("POST /api/users/request-email-change")),
              (Json{{"newEmail", "anna3@velmina.test"}, {"managementToken", "mgmt"}}));
    // The server's own text reaches the caller; the fallback text appears only when the answer has
    // no body, as in the next call.
    EXPECT_EQ(run(api->requestEmailChange(QStringLiteral("wrong"), std::nullopt, QStringLiteral("a@b.test"))).error(),
              QStringLiteral("Неверный пароль"));
    addFault(Json{{"route", "POST /api/users/request-email-change"}, {"status", 400}, {"body", nullptr}});
    EXPECT_EQ(run(api->requestEmailChange(QString(), std::nullopt, QStringLiteral("a@b.test"))).error(),
              QStringLiteral("Failed to change email"));
    // For this call a 200 is enough: a body that is no object is dropped and plain success is
    // returned.
    addFault(Json{{"route", "POST /api/users/request-email-change"}, {"status", 200}, {"body", "ok"}});
    EXPECT_EQ(run(api->requestEmailChange(QString(), std::nullopt, QStringLiteral("a@b.test"))).json(), (Json{{"success", true}}));

    const ResultMap verification = run(api->requestEmailVerification());
    // This test account is already confirmed, so the server has nothing to send and says so.
    EXPECT_EQ(verification.json(), (Json{{"success", true}, {"alreadyVerified", true}}));
    addFault(Json{{"route", "POST /api/users/email-verification/request"}, {"status", 409}, {"body", nullptr}});
    EXPECT_EQ(run(api->requestEmailVerification()).error(), QStringLiteral("Не удалось отправить подтверждение"));
    // Here a plain text in a 200 is a failure, unlike in the address change above. The two calls
    // have different success rules, so code shared between them must keep both.
    addFault(Json{{"route", "POST /api/users/2fa/request"}, {"status", 200}, {"body", "sent"}});
    EXPECT_EQ(run(api->requestTwoFactorCode(false)).error(), QStringLiteral("Не удалось отправить код подтверждения"));
}

TEST_F(ApiAuthTest, AccountCentre)
{
    signInAs(QString::fromLatin1(kAnna));
    ResultMap centre = run(api->getAccountCenter());
    ASSERT_TRUE(centre.success());
    EXPECT_EQ(centre["warningSeen"], Json(false));
    EXPECT_TRUE(run(api->markAccountCenterWarningSeen()).success());
    // Read again from the server, which shows that the mark was stored there and not just in the
    // client.
    EXPECT_EQ(run(api->getAccountCenter())["warningSeen"], Json(true));
    // A list is no usable answer, but the status decides: the result is success with no data in
    // it.
    addFault(Json{{"route", "GET /api/account-center"}, {"status", 200}, {"body", Json::array({1})}});
    EXPECT_EQ(run(api->getAccountCenter()).json(), (Json{{"success", true}}));
    addFault(Json{{"route", "POST /api/account-center/warning-seen"}, {"status", 400}});
    EXPECT_FALSE(run(api->markAccountCenterWarningSeen()).success());
}

TEST_F(ApiAuthTest, ProfileAndSettingsUpdates)
{
    signInAs(QString::fromLatin1(kAnna));
    // Only fields that are set go into the request. For the profile channel a separate flag says
    // whether to send it, because an empty id alone could mean either "leave it" or "remove it".
    // With the flag set and no id, null is sent.
    VelminaApi::ProfileChanges changes;
    changes.bio = QStringLiteral("Новое о себе");
    changes.username = QStringLiteral("Анна С.");
    changes.setProfileChannel = true;
    const ResultMap profile = run(api->updateProfile(changes));
    ASSERT_TRUE(profile.success());
    EXPECT_EQ(readText(profile["user"], {"bio"}), QStringLiteral("Новое о себе"));
    EXPECT_EQ(lastBody(QStringLiteral("POST /api/users/update")),
              (Json{{"username", "Анна С."}, {"bio", "Новое о себе"}, {"profileChannelId", nullptr}}));
    // Only the avatar is given, and the body sent has that single key, so the server cannot take
    // the other fields as cleared.
    run(api->updateProfile(VelminaApi::ProfileChanges{.avatar = QStringLiteral("/uploads/a.png")}));
    EXPECT_EQ(lastBody(QStringLiteral("POST /api/users/update")), (Json{{"avatar", "/uploads/a.png"}}));
    addFault(Json{{"route", "POST /api/users/update"}, {"status", 400}, {"body", {{"error", "Имя занято"}}}});
    EXPECT_EQ(run(api->updateProfile(changes)).error(), QStringLiteral("Имя занято"));
    // A profile update needs an object in return. A 200 without a body is reported as a failure,
    // although the server may have stored the change.
    addFault(Json{{"route", "POST /api/users/update"}, {"status", 200}, {"body", nullptr}});
    EXPECT_EQ(run(api->updateProfile(changes)).error(), QStringLiteral("Не удалось обновить профиль"));

    // Settings go out through the same route as the profile, so the faults below name that route.
    const ResultMap settings = run(api->updateSettings(Json{{"chatFontPx", 18}}));
    ASSERT_TRUE(settings.success());
    EXPECT_EQ(settings["settings"], (Json{{"chatFontPx", 18}}));
    // The settings may come back inside the user record or, as in the next answer, beside it.
    // There "user" is only a text, so the lookup has to go on to the top level instead of failing
    // on it.
    addFault(Json{{"route", "POST /api/users/update"}, {"status", 200}, {"body", {{"user", {{"settings", {{"a", 1}}}}}}}});
    EXPECT_EQ(run(api->updateSettings(Json::object()))["settings"], (Json{{"a", 1}}));
    addFault(Json{{"route", "POST /api/users/update"}, {"status", 200}, {"body", {{"user", "u1"}, {"settings", {{"b", 2}}}}}});
    EXPECT_EQ(run(api->updateSettings(Json::object()))["settings"], (Json{{"b", 2}}));
    // A text body gives success without a "settings" key, so a caller must not count on that key
    // after a success.
    addFault(Json{{"route", "POST /api/users/update"}, {"status", 200}, {"body", "done"}});
    EXPECT_EQ(run(api->updateSettings(Json::object())).json(), (Json{{"success", true}}));
    // 202 is not taken as done, and without a body the fallback text is used.
    addFault(Json{{"route", "POST /api/users/update"}, {"status", 202}, {"body", nullptr}});
    EXPECT_EQ(run(api->updateSettings(Json::object())).error(), QStringLiteral("Failed to update settings"));
}

} // namespace
