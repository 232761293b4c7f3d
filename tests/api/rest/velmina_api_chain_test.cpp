// The request chain of the REST client against the test server: headers,
// retries, the restriction callbacks, the token refresh and its replays, and
// the session guard.

#include "api_test_support.h"

#include "config/preferences.h"
#include "models/access_token.h"
#include "storage/trusted_device_store.h"

#include <QtCore/QCryptographicHash>
#include <QtNetwork/QTcpServer>

using namespace velmina;
using namespace velmina::testing;

namespace {

using std::chrono::milliseconds;

// Gives an empty object when the log holds nothing, since back() on an empty array is undefined.
// The tests rely on the log keeping the order of arrival, so the last entry is the newest request.
Json lastRequest(const Json &requests)
{
    return requests.empty() ? Json::object() : requests.back();
}

// A logged request without a headers object gives an empty string, so comparing it with an
// expected value fails instead of dereferencing null. Callers pass header names in lower case, as
// the log spells them.
QString loggedHeader(const Json &request, const char *name)
{
    const Json *headers = readObject(request, {"headers"});
    return headers ? readText(*headers, {name}) : QString();
}

// Adds nothing to ApiTest but a suite name. The tests work on what that fixture holds: the client,
// its endpoints and transport, the clocks, and the vectors (refreshed, unauthorized, restricted,
// banned) in which the client's callbacks leave their traces.
class ApiChainTest : public ApiTest {};

TEST_F(ApiChainTest, EveryRequestCarriesTheDefaultAndDeviceHeaders)
{
    const TokenPair tokens = signInAs(QString::fromLatin1(kAnna));
    // The name mixes Cyrillic letters, a no-break space and outer blanks with plain ASCII.
    // Cleaning keeps what a header can carry: this text goes out as "Office-7", with no blanks
    // left at either end.
    api->setDeviceHeaders(QStringLiteral("VELMINA WINDOWS"), QStringLiteral("Рабочий ПК\u00A0 Office-7 "));
    const HttpResult result = run(api->get(QStringLiteral("/auth/me")));
    ASSERT_TRUE(result.isResponse());
    EXPECT_EQ(result.response().status, 200);

    const Json sent = lastRequest(serverRequests(QStringLiteral("GET /api/auth/me")));
    EXPECT_EQ(loggedHeader(sent, "accept"), QStringLiteral("application/json"));
    EXPECT_EQ(loggedHeader(sent, "x-client"), QStringLiteral("velmina_mobile/1.0"));
    EXPECT_EQ(loggedHeader(sent, "x-auth-version"), QStringLiteral("2"));
    EXPECT_EQ(loggedHeader(sent, "user-agent"), QStringLiteral("VELMINA WINDOWS"));
    EXPECT_EQ(loggedHeader(sent, "authorization"), QStringLiteral("Bearer ") + tokens.token);
    EXPECT_EQ(loggedHeader(sent, "x-device-name"), QStringLiteral("Office-7"));
    EXPECT_EQ(loggedHeader(sent, "x-client-name"), QStringLiteral("VELMINA WINDOWS"));
    EXPECT_EQ(loggedHeader(sent, "x-device-type"), QStringLiteral("desktop"));

    // A name of Cyrillic letters only cleans to nothing: the header goes.
    api->setDeviceHeaders(QStringLiteral("VELMINA WINDOWS"), QStringLiteral("Ноутбук"));
    run(api->get(QStringLiteral("/auth/me")));
    const Json second = lastRequest(serverRequests(QStringLiteral("GET /api/auth/me")));
    // Asks the headers object itself, because the header must be absent and not merely sent with
    // an empty value.
    EXPECT_FALSE(readObject(second, {"headers"})->contains("x-device-name"));
    EXPECT_EQ(loggedHeader(second, "x-device-type"), QStringLiteral("desktop"));
}

// Each row queues faults on the server and checks what the client makes of them. A GET answered
// with 408, 429, 500 or 502 is sent again after 350 ms and then after 900 ms, three sends at most;
// 403, 404, the skip marker and a POST all end after the first send.
TEST_F(ApiChainTest, RetryTable)
{
    signInAs(QString::fromLatin1(kAnna));
    const struct {
        const char *what;
        QByteArray method;
        Json faults;
        bool skipRetry;
        int sends;
        int status; // of the answer or the error
        bool response;
        // The pauses between sends, so one fewer than the sends: three sends give 350 and 900 ms,
        // two give 350, one gives none.
        std::vector<milliseconds> waits;
    } cases[] = {
        {"GET 502 three times: three sends, then the third error", "GET",
         Json::array({{{"route", "GET /api/auth/me"}, {"status", 502}, {"times", 3}}}), false, 3, 502, false,
         {milliseconds(350), milliseconds(900)}},
        {"GET 429 then 200", "GET", Json::array({{{"route", "GET /api/auth/me"}, {"status", 429}}}), false, 2, 200, true,
         {milliseconds(350)}},
        {"GET 500, 408, then 200", "GET",
         Json::array({{{"route", "GET /api/auth/me"}, {"status", 500}}, {{"route", "GET /api/auth/me"}, {"status", 408}}}),
         false, 3, 200, true, {milliseconds(350), milliseconds(900)}},
        {"GET 404 is not retried", "GET", Json::array({{{"route", "GET /api/auth/me"}, {"status", 404}}}), false, 1, 404,
         false, {}},
        {"GET 403 is not retried", "GET", Json::array({{{"route", "GET /api/auth/me"}, {"status", 403}}}), false, 1, 403,
         false, {}},
        {"GET marked to skip retries", "GET", Json::array({{{"route", "GET /api/auth/me"}, {"status", 502}}}), true, 1, 502,
         false, {}},
        {"POST 502 is sent once", "POST", Json::array({{{"route", "POST /api/auth/me"}, {"status", 502}}}), false, 1, 502,
         false, {}},
    };
    for (const auto &c : cases) {
        // Sets the request counts back to zero for the row. The sign-in before the loop has to
        // outlast this, since the rows ending in 200 still need its token.
        resetServer();
        for (const Json &fault : c.faults)
            addFault(fault);
        // The clock goes on collecting delays for the whole test. Remembering the count here lets
        // the row compare just the delays that its own request added.
        const auto before = clock.shortDelays().size();
        ApiRequest request;
        request.method = c.method;
        request.path = QStringLiteral("/auth/me");
        request.markers.skipAutomaticRetry = c.skipRetry;
        const HttpResult result = run(api->fetch(std::move(request)));

        EXPECT_EQ(requestCount(QString::fromLatin1(c.method) + QStringLiteral(" /api/auth/me")), c.sends) << c.what;
        EXPECT_EQ(result.isResponse(), c.response) << c.what;
        // An answer carries its status directly, an error may have none. 0 then stands for "no
        // status" and matches no row, so a connection failure can't pass for an expected HTTP
        // error.
        const int status = result.isResponse() ? result.response().status : result.error().status().value_or(0);
        EXPECT_EQ(status, c.status) << c.what;
        const auto delays = clock.shortDelays();
        EXPECT_EQ(std::vector<Duration>(delays.begin() + static_cast<long>(before), delays.end()),
                  std::vector<Duration>(c.waits.begin(), c.waits.end()))
            << c.what;
    }
}

// A 403 reaches the caller as an error whether or not a callback took notice of it. The code in
// the body picks the callback, and "error" is read as the code when "code" is missing, as in the
// second row.
TEST_F(ApiChainTest, RestrictionAndBanCallbacksThenTheCallerGetsThe403)
{
    signInAs(QString::fromLatin1(kAnna));
    const struct {
        Json body;
        size_t restricted;
        size_t banned;
    } cases[] = {
        {Json{{"code", "ENTITY_BANNED"}, {"reason", "spam"}}, 0, 1},
        {Json{{"error", "ACCOUNT_TEMPORARILY_RESTRICTED"}, {"until", "2026-01-02"}}, 1, 0},
        {Json{{"code", "OTHER"}, {"error", "ENTITY_BANNED"}}, 0, 0}, // "code" wins over "error"
    };
    for (const auto &c : cases) {
        // The callbacks append to these vectors, so without clearing them a row would also count
        // the calls of the rows before it.
        restricted.clear();
        banned.clear();
        addFault(Json{{"route", "GET /api/auth/me"}, {"status", 403}, {"body", c.body}});
        const HttpResult result = run(api->get(QStringLiteral("/auth/me")));
        ASSERT_FALSE(result.isResponse()) << dumpJson(c.body);
        EXPECT_EQ(result.error().status(), 403);
        EXPECT_EQ(restricted.size(), c.restricted) << dumpJson(c.body);
        EXPECT_EQ(banned.size(), c.banned) << dumpJson(c.body);
        // front() needs an element, and two of the three rows expect no ban.
        if (!banned.empty()) {
            // The callback receives the whole body, so details such as the reason come through
            // along with the code.
            EXPECT_EQ(banned.front(), c.body);
        }
    }
}

// Three calls leave with the same expired token and all get a 401. The first to fail starts the
// refresh and the others join it; afterwards each is sent once more with the new token.
TEST_F(ApiChainTest, ConcurrentExpiredTokensShareOneRefreshAndAreAllReplayed)
{
    const TokenPair old = signInAs(QString::fromLatin1(kAnna), -30);
    // A QCoro task starts running when it is created, not when it is awaited. All three calls are
    // therefore under way before the loop below waits for the first one.
    std::vector<QCoro::Task<ResultMap>> calls;
    for (int i = 0; i < 3; ++i)
        calls.push_back(api->getMe());
    for (auto &call : calls) {
        const ResultMap result = run(std::move(call));
        EXPECT_TRUE(result.success()) << dumpJson(result.json());
        EXPECT_EQ(readText(result["user"], {"id"}), QString::fromLatin1(kAnna));
    }
    EXPECT_EQ(requestCount(QStringLiteral("POST /api/auth/refresh")), 1);
    const Json mes = serverRequests(QStringLiteral("GET /api/auth/me"));
    // Three first sends with the old token plus three replays make six. The count below checks
    // that exactly three of them carried the renewed token.
    ASSERT_EQ(mes.size(), 6u);
    const QString renewed = api->accessToken().value_or(QString());
    EXPECT_NE(renewed, old.token);
    int withNew = 0;
    for (const Json &request : mes)
        withNew += loggedHeader(request, "authorization") == QStringLiteral("Bearer ") + renewed;
    EXPECT_EQ(withNew, 3);
    // One refresh means one callback, however many requests waited for it. It gets the access
    // token first and the refresh token second, the same pair the client now holds.
    ASSERT_EQ(refreshed.size(), 1u);
    EXPECT_EQ(refreshed.front().first, renewed);
    EXPECT_EQ(api->refreshToken(), refreshed.front().second);
    EXPECT_TRUE(unauthorized.empty());
    EXPECT_FALSE(api->isRefreshing());
    // The refresh carried the refresh token and the auth version.
    const Json refresh = lastRequest(serverRequests(QStringLiteral("POST /api/auth/refresh")));
    EXPECT_EQ(readText(*readObject(refresh, {"body"}), {"refreshToken"}), old.refreshToken);
    EXPECT_EQ(loggedHeader(refresh, "x-auth-version"), QStringLiteral("2"));
}

TEST_F(ApiChainTest, ARequestSentWithAnOlderTokenIsReplayedWithoutANewRefresh)
{
    const TokenPair old = signInAs(QString::fromLatin1(kAnna), -30);
    // This request leaves with the old token; its 401 comes back only after
    // another caller has refreshed.
    addFault(Json{{"route", "GET /api/auth/me"}, {"stallMs", 300}, {"status", 401}, {"body", {{"code", "TOKEN_EXPIRED"}}}});
    auto late = api->get(QStringLiteral("/auth/me"));
    // The request must have reached the server before the refresh begins. Started during a refresh
    // it would wait and leave with the new token, and the late 401 this test is about would not
    // occur.
    ASSERT_TRUE(processEventsUntil([] { return requestCount(QStringLiteral("GET /api/auth/me")) == 1; }));
    ASSERT_TRUE(run(api->refreshSession()));
    const HttpResult result = run(std::move(late));

    ASSERT_TRUE(result.isResponse());
    EXPECT_EQ(result.response().status, 200);
    // The one refresh is the explicit call above. When the late 401 arrives, the client already
    // holds a newer token than the one the request carried, so it replays at once.
    EXPECT_EQ(requestCount(QStringLiteral("POST /api/auth/refresh")), 1);
    const Json mes = serverRequests(QStringLiteral("GET /api/auth/me"));
    ASSERT_EQ(mes.size(), 2u);
    EXPECT_EQ(loggedHeader(mes[0], "authorization"), QStringLiteral("Bearer ") + old.token);
    EXPECT_EQ(loggedHeader(mes[1], "authorization"), QStringLiteral("Bearer ") + *api->accessToken());
}

TEST_F(ApiChainTest, CancellingAllAnswersWhatIsUnderWayAndWhatComesLaterAsCancelled)
{
    signInAs(QString::fromLatin1(kAnna));
    // The server never answers this one: without the cancel its caller
    // would stay suspended for good.
    addFault(Json{{"route", "GET /api/auth/me"}, {"stallMs", -1}});
    auto stalled = api->get(QStringLiteral("/auth/me"));
    ASSERT_TRUE(processEventsUntil([] { return requestCount(QStringLiteral("GET /api/auth/me")) == 1; }));
    // The cancel also holds for the future: the client answers later requests as cancelled too,
    // without sending them.
    api->cancelAll();
    // The elements of a braced list are evaluated from left to right, so the stalled call is
    // finished first and the second request is then made on the cancelled client.
    for (HttpResult result : {run(std::move(stalled)), run(api->get(QStringLiteral("/auth/me")))}) {
        ASSERT_FALSE(result.isResponse());
        EXPECT_EQ(result.error().kind, HttpErrorKind::Cancel);
    }
    EXPECT_EQ(requestCount(QStringLiteral("GET /api/auth/me")), 1); // the later one never left
}

// Both the first send and the replay after the refresh get TOKEN_EXPIRED. The client refreshes
// once per request and doesn't loop: the second 401 goes to onUnauthorized and then to the caller,
// as a response and not as an error.
TEST_F(ApiChainTest, AReplayThatFailsAgainGoesToTheUnauthorizedPath)
{
    const TokenPair tokens = signInAs(QString::fromLatin1(kAnna), -30);
    // "times" 2 covers the first send and its replay. With a single fault the replay would reach
    // the real route and succeed.
    addFault(Json{{"route", "GET /api/auth/me"}, {"status", 401}, {"body", {{"code", "TOKEN_EXPIRED"}, {"error", "Token expired"}}}, {"times", 2}});
    const HttpResult result = run(api->get(QStringLiteral("/auth/me")));
    ASSERT_TRUE(result.isResponse());
    EXPECT_EQ(result.response().status, 401);
    EXPECT_EQ(readText(result.response().body, {"code"}), QStringLiteral("TOKEN_EXPIRED"));
    EXPECT_EQ(requestCount(QStringLiteral("POST /api/auth/refresh")), 1);
    EXPECT_EQ(requestCount(QStringLiteral("GET /api/auth/me")), 2);
    ASSERT_EQ(unauthorized.size(), 1u);
    EXPECT_EQ(unauthorized[0].path, QStringLiteral("/auth/me"));
    EXPECT_EQ(unauthorized[0].code, QStringLiteral("TOKEN_EXPIRED"));
    EXPECT_EQ(unauthorized[0].message, QStringLiteral("Token expired"));
    // The replay is the send that failed for good, so the callback reports the renewed token it
    // carried and not the expired one of the first send.
    EXPECT_EQ(unauthorized[0].tokenAtDispatch, api->accessToken());
    EXPECT_NE(unauthorized[0].tokenAtDispatch, tokens.token);

    // A plain 401 without a refresh: the callback and the body as received,
    // or a made-up one when there is none.
    unauthorized.clear();
    addFault(Json{{"route", "GET /api/auth/me"}, {"status", 401}, {"body", nullptr}});
    const HttpResult bare = run(api->get(QStringLiteral("/auth/me")));
    ASSERT_TRUE(bare.isResponse());
    EXPECT_EQ(bare.response().body, (Json{{"error", "Unauthorized"}, {"success", false}}));
    ASSERT_EQ(unauthorized.size(), 1u);
    // The made-up body has an "error" text, but this isn't passed on as a code: the callback
    // learns that the server gave none.
    EXPECT_EQ(unauthorized[0].code, std::nullopt);
}

// The expired token still triggers the refresh, so the session is renewed and onUnauthorized stays
// silent. The upload itself goes out once; its caller gets the 401 as an error and has to build
// and send the form again.
TEST_F(ApiChainTest, AMultipartBodyIsNotReplayedAfterARefresh)
{
    signInAs(QString::fromLatin1(kAnna), -30);
    auto form = std::make_shared<MultipartForm>();
    form->parts.append({"file", "note.txt", "text/plain", "hello"});
    ApiRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/users/update");
    request.multipart = form;
    std::vector<std::pair<qint64, qint64>> progress;
    // The callback writes to a local vector by reference. That holds because run() returns only
    // when the request has finished, while the vector is still alive.
    request.onSendProgress = [&](qint64 sent, qint64 total) { progress.emplace_back(sent, total); };
    const HttpResult result = run(api->fetch(std::move(request)));

    ASSERT_FALSE(result.isResponse());
    EXPECT_EQ(result.error().status(), 401);
    EXPECT_EQ(requestCount(QStringLiteral("POST /api/auth/refresh")), 1);
    EXPECT_EQ(requestCount(QStringLiteral("POST /api/users/update")), 1);
    EXPECT_FALSE(progress.empty());
    EXPECT_TRUE(unauthorized.empty());
    EXPECT_EQ(refreshed.size(), 1u);
}

TEST_F(ApiChainTest, ARefreshThatFindsNoNetworkGivesTheMadeUp503AndKeepsTheSession)
{
    const TokenPair tokens = signInAs(QString::fromLatin1(kAnna), -30);
    addFault(Json{{"route", "POST /api/auth/refresh"}, {"stallMs", -1}});
    auto call = api->get(QStringLiteral("/auth/me"));
    // The refresh has to be on its way before the clock moves: time advanced earlier would pass
    // before its time-out had begun to count.
    ASSERT_TRUE(processEventsUntil([] { return requestCount(QStringLiteral("POST /api/auth/refresh")) == 1; }));
    // Moves the fake clock, so the time-out expires without the test waiting for it in real time.
    fake.advance(VelminaApi::kReceiveTimeout); // the refresh's receive time-out
    const HttpResult result = run(std::move(call));

    // The waiting request gets an ordinary response with "transient" set, so its caller can tell a
    // lost connection from a session that has ended. The tokens stay as they were, and a later
    // request can try the refresh again.
    ASSERT_TRUE(result.isResponse());
    EXPECT_EQ(result.response().status, 503);
    EXPECT_EQ(result.response().body, (Json{{"success", false},
                                            {"transient", true},
                                            {"code", "AUTH_REFRESH_NETWORK_UNAVAILABLE"},
                                            {"error", "Нет соединения с сервером"}}));
    EXPECT_TRUE(api->refreshUnavailable());
    EXPECT_FALSE(api->hasTerminalAuthFailure());
    EXPECT_TRUE(unauthorized.empty());
    EXPECT_EQ(api->accessToken(), tokens.token);
    EXPECT_EQ(requestCount(QStringLiteral("POST /api/auth/refresh")), 1); // never retried
}

// Sorts the outcomes of a refresh into three kinds: refusals that end the session, refusals that
// are reported but leave it open, and failures that say nothing about the session and give the
// 503. The code decides and not the status: of two 400 answers, TOKEN_REUSE_CONFIRMED is terminal
// and BAD_THING isn't.
TEST_F(ApiChainTest, RefreshOutcomeTable)
{
    const struct {
        const char *what;
        Json fault; // on POST /api/auth/refresh; null: the real answer
        bool terminal;
        // Codes are compared and reported in upper case, with "error" standing in for a missing
        // "code": "Session_Revoked" arrives as SESSION_REVOKED. A 200 without both tokens has no
        // code of its own, so the callback gets the TOKEN_EXPIRED of the request's own 401.
        std::optional<QString> code; // told to onUnauthorized; none: no call
        int status;                  // what the waiting request receives
    } cases[] = {
        {"refused in lower case", Json{{"status", 401}, {"body", {{"code", "refresh_expired"}}}}, true,
         QStringLiteral("REFRESH_EXPIRED"), 401},
        {"refused with error only", Json{{"status", 403}, {"body", {{"error", "Session_Revoked"}}}}, true,
         QStringLiteral("SESSION_REVOKED"), 401},
        {"token reuse", Json{{"status", 400}, {"body", {{"code", "TOKEN_REUSE_CONFIRMED"}}}}, true,
         QStringLiteral("TOKEN_REUSE_CONFIRMED"), 401},
        {"another refusal", Json{{"status", 400}, {"body", {{"code", "bad_thing"}}}}, false, QStringLiteral("BAD_THING"),
         401},
        {"server down", Json{{"status", 502}}, false, std::nullopt, 503},
        {"reply without both tokens", Json{{"status", 200}, {"body", {{"accessToken", "x"}}}}, false,
         QStringLiteral("TOKEN_EXPIRED"), 401},
    };
    for (const auto &c : cases) {
        resetServer();
        unauthorized.clear();
        // Every row starts from a new sign-in with an expired token. The terminal mark must not
        // outlive it: the third row sets the mark and the fourth expects it to be gone.
        signInAs(QString::fromLatin1(kAnna), -30);
        // The table is const, so the route shared by all rows is added to a copy.
        Json fault = c.fault;
        fault["route"] = "POST /api/auth/refresh";
        addFault(fault);
        const HttpResult result = run(api->get(QStringLiteral("/auth/me")));
        ASSERT_TRUE(result.isResponse()) << c.what;
        EXPECT_EQ(result.response().status, c.status) << c.what;
        EXPECT_EQ(api->hasTerminalAuthFailure(), c.terminal) << c.what;
        if (c.code) {
            ASSERT_EQ(unauthorized.size(), 1u) << c.what;
            EXPECT_EQ(unauthorized[0].code, c.code) << c.what;
        } else {
            EXPECT_TRUE(unauthorized.empty()) << c.what;
        }
    }

    // The real server: a revoked session is refused for good.
    resetServer();
    unauthorized.clear();
    // Signs in through the server to get a session that it can revoke itself, in place of a queued
    // fault.
    const ResultMap signedIn = run(api->login(QStringLiteral("anna@velmina.test"), QString::fromLatin1(kPassword)));
    ASSERT_TRUE(signedIn.success());
    // A second session of the same user. Its token makes the call below, so "others" there means
    // the session of the login above, whose refresh token is then refused.
    const TokenPair other = mintTokens(QString::fromLatin1(kAnna));
    serverCall("DELETE", QStringLiteral("/api/users/sessions/actions/revoke-others"), nullptr,
               {{"authorization", "Bearer " + other.token.toUtf8()}});
    // Puts the tokens of the revoked session into the client, so that the refresh below presents
    // them.
    api->setTokens(readText(signedIn.json(), {"token"}), readText(signedIn.json(), {"refreshToken"}));
    EXPECT_FALSE(run(api->refreshSession()));
    EXPECT_TRUE(api->hasTerminalAuthFailure());
    EXPECT_EQ(api->lastRefreshFailureCode(), QStringLiteral("SESSION_REVOKED"));
}

// The reply is a well-formed 200 with both tokens, so it is the owner in the access token that
// stops it. Taking Boris's tokens would turn Anna's session into his; the client keeps hers, calls
// no callback and answers with the 503.
TEST_F(ApiChainTest, ARefreshedTokenOfAnotherUserIsRefused)
{
    const TokenPair annas = signInAs(QString::fromLatin1(kAnna), -30);
    const TokenPair boris = mintTokens(QString::fromLatin1(kBoris));
    addFault(Json{{"route", "POST /api/auth/refresh"},
                  {"status", 200},
                  {"body", {{"accessToken", toStd(boris.token)}, {"refreshToken", toStd(boris.refreshToken)}}}});
    const HttpResult result = run(api->get(QStringLiteral("/auth/me")));
    ASSERT_TRUE(result.isResponse());
    EXPECT_EQ(result.response().status, 503);
    EXPECT_EQ(api->accessToken(), annas.token);
    EXPECT_EQ(api->refreshToken(), annas.refreshToken);
    EXPECT_TRUE(refreshed.empty());
    EXPECT_TRUE(unauthorized.empty());

    // A held token without a readable owner lets any new token pass.
    api->setTokens(QStringLiteral("opaque"), annas.refreshToken);
    addFault(Json{{"route", "POST /api/auth/refresh"},
                  {"status", 200},
                  {"body", {{"accessToken", toStd(boris.token)}, {"refreshToken", toStd(boris.refreshToken)}}}});
    EXPECT_TRUE(run(api->refreshSession()));
    EXPECT_EQ(api->accessToken(), boris.token);
}

// The client asks the provider for the key as part of the refresh and sends it as a header. If the
// provider throws, the refresh fails like one without a network: unavailable, but not terminal.
TEST_F(ApiChainTest, TheRefreshCarriesTheDeviceRecoveryKeyAndNeedsIt)
{
    int asked = 0;
    api->setRecoveryKeyProvider([&asked]() -> QCoro::Task<QString> {
        ++asked;
        co_return QStringLiteral("0123456789abcdef");
    });
    signInAs(QString::fromLatin1(kAnna), -30);
    ASSERT_TRUE(run(api->refreshSession()));
    // One refresh asks for the key once.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(loggedHeader(lastRequest(serverRequests(QStringLiteral("POST /api/auth/refresh"))), "x-refresh-recovery-key"),
              QStringLiteral("0123456789abcdef"));

    // A key that cannot be had ends the attempt without a request or a verdict.
    api->setRecoveryKeyProvider([]() -> QCoro::Task<QString> {
        throw std::runtime_error("storage unavailable");
        // Never reached, but needed: a co_return makes the lambda a coroutine. Without it the
        // exception would leave the call itself, instead of being kept in the task and thrown when
        // the task is awaited.
        co_return QString();
    });
    signInAs(QString::fromLatin1(kAnna), -30);
    EXPECT_FALSE(run(api->refreshSession()));
    EXPECT_TRUE(api->refreshUnavailable());
    // The one request counted is that of the first refresh; the second ended before sending.
    EXPECT_EQ(requestCount(QStringLiteral("POST /api/auth/refresh")), 1);
}

TEST_F(ApiChainTest, WithoutARefreshTokenNothingIsSent)
{
    // A refresh token of blanks only counts as none, which the next line checks. The expired
    // access token then makes the request need a refresh that can't start.
    api->setTokens(mintTokens(QString::fromLatin1(kAnna), -30).token, QStringLiteral("   "));
    EXPECT_EQ(api->refreshToken(), std::nullopt);
    const HttpResult result = run(api->get(QStringLiteral("/auth/me")));
    ASSERT_TRUE(result.isResponse());
    // The caller gets the same 503 as after a lost connection and not the 401 that set off the
    // attempt.
    EXPECT_EQ(result.response().status, 503);
    EXPECT_EQ(requestCount(QStringLiteral("POST /api/auth/refresh")), 0);
    EXPECT_FALSE(api->isRefreshing());
}

// Setting tokens begins a new session, and whatever the old one still has under way must not touch
// it. Otherwise Anna's late profile would reach a caller in Boris's session, or her late refresh
// would overwrite his tokens.
TEST_F(ApiChainTest, NewTokensCancelWhatTheOldSessionStarted)
{
    signInAs(QString::fromLatin1(kAnna));
    const TokenPair borisTokens = mintTokens(QString::fromLatin1(kBoris));
    addFault(Json{{"route", "GET /api/auth/me"}, {"stallMs", 100}});
    auto call = api->getMe();
    // Waits until the server has the request, so that the tokens change between the send and the
    // answer.
    ASSERT_TRUE(processEventsUntil([] { return requestCount(QStringLiteral("GET /api/auth/me")) == 1; }));
    api->setTokens(borisTokens.token, borisTokens.refreshToken);
    const ResultMap result = run(std::move(call));
    EXPECT_FALSE(result.success());
    EXPECT_EQ(result.error(), QStringLiteral("Запрос отменён."));

    // A refresh under way is forgotten: its reply is dropped and the next
    // refresh sends a new request.
    signInAs(QString::fromLatin1(kAnna), -30);
    addFault(Json{{"route", "POST /api/auth/refresh"}, {"stallMs", 100}});
    auto refresh = api->refreshSession();
    // True at once, because the task runs up to its first wait before refreshSession() returns.
    ASSERT_TRUE(api->isRefreshing());
    ASSERT_TRUE(processEventsUntil([] { return requestCount(QStringLiteral("POST /api/auth/refresh")) == 1; }));
    api->setTokens(borisTokens.token, borisTokens.refreshToken);
    EXPECT_FALSE(api->isRefreshing());
    EXPECT_FALSE(run(std::move(refresh)));
    EXPECT_TRUE(refreshed.empty());
    EXPECT_EQ(api->accessToken(), borisTokens.token);
    EXPECT_TRUE(run(api->refreshSession()));
    // One is the dropped refresh, one the new refresh made with Boris's token.
    EXPECT_EQ(requestCount(QStringLiteral("POST /api/auth/refresh")), 2);
}

// The request is made while the refresh is running, so it is held back. The single logged GET
// shows that it didn't first go out with the expired token and get replayed.
TEST_F(ApiChainTest, RequestsWaitForARefreshUnderWayAndGoOutWithTheNewToken)
{
    signInAs(QString::fromLatin1(kAnna), -30);
    auto refresh = api->refreshSession();
    ASSERT_TRUE(api->isRefreshing());
    auto me = api->get(QStringLiteral("/auth/me"));
    EXPECT_TRUE(run(std::move(refresh)));
    const HttpResult result = run(std::move(me));
    ASSERT_TRUE(result.isResponse());
    EXPECT_EQ(result.response().status, 200);
    EXPECT_EQ(requestCount(QStringLiteral("GET /api/auth/me")), 1);
    EXPECT_EQ(loggedHeader(lastRequest(serverRequests(QStringLiteral("GET /api/auth/me"))), "authorization"),
              QStringLiteral("Bearer ") + *api->accessToken());
}

TEST_F(ApiChainTest, TrustedDeviceHeaderGoesOnlyToAccountSecurityPathsOfAKnownUser)
{
    // The store does its reading and writing through the two coroutines below; here they work on a
    // hash in memory.
    QHash<QString, QString> vault;
    TrustedDeviceStore store(
        [&](QString key) -> QCoro::Task<std::optional<QString>> {
            // Testing for the key keeps "nothing stored" apart from a stored empty text, which
            // value() alone would not.
            co_return vault.contains(key) ? std::optional<QString>(vault.value(key)) : std::nullopt;
        },
        [&](QString key, QString value) -> QCoro::Task<> {
            vault.insert(key, value);
            co_return;
        });
    // The device is saved with both the user's id and the address. Requests made with a token find
    // it by the token's owner, the sign-in, which has no owner yet, by the address typed in.
    run(store.save(QString::fromLatin1(kAnna), QStringLiteral("anna@velmina.test"), QStringLiteral("device-token-1")));
    // Builds the client anew with the store. The sign-in has to follow, because the tokens are
    // held by the client.
    makeApi(&store);
    signInAs(QString::fromLatin1(kAnna));

    run(api->get(QStringLiteral("/account-security/overview")));
    EXPECT_EQ(loggedHeader(lastRequest(serverRequests(QStringLiteral("/api/account-security/overview"))), "x-velmina-trusted-device"),
              QStringLiteral("device-token-1"));
    run(api->get(QStringLiteral("/users/sessions")));
    EXPECT_FALSE(readObject(lastRequest(serverRequests(QStringLiteral("/api/users/sessions"))), {"headers"})
                     ->contains("x-velmina-trusted-device"));
    // The sign-in request looks the device up by the e-mail address.
    run(api->login(QStringLiteral("ANNA@velmina.test "), QString::fromLatin1(kPassword)));
    const Json login = lastRequest(serverRequests(QStringLiteral("/api/auth/login")));
    EXPECT_EQ(loggedHeader(login, "x-velmina-trusted-device"), QStringLiteral("device-token-1"));
    EXPECT_EQ(loggedHeader(login, "x-velmina-client"), QStringLiteral("mobile"));

    // This token names no readable owner, so there is no user to look a device up for and the
    // header stays away, even on a path that would otherwise carry it.
    api->setTokens(QStringLiteral("opaque-token"), std::nullopt);
    run(api->get(QStringLiteral("/account-security/overview")));
    EXPECT_FALSE(readObject(lastRequest(serverRequests(QStringLiteral("/api/account-security/overview"))), {"headers"})
                     ->contains("x-velmina-trusted-device"));
    EXPECT_EQ(TrustedDeviceStore::keyFor(QStringLiteral(" Anna@Velmina.test")),
              QStringLiteral("trusted_device_v1_") + QString::fromLatin1(QCryptographicHash::hash("anna@velmina.test", QCryptographicHash::Sha256).toHex()));
}

TEST_F(ApiChainTest, DisplayNamesLoseTheirHtmlEntitiesOtherTextsKeepThem)
{
    signInAs(QString::fromLatin1(kAnna));
    // {"name"} nested so that its map sits at the given level (the body is 0).
    const auto nested = [](int level) {
        Json node{{"name", "deep &amp; deeper"}};
        // nested(1) is the bare name map and each further level wraps it in one "next". The value
        // of a body field is at level 1, so nested(15) puts the name at level 15, the deepest
        // still decoded, and nested(16) one level too deep.
        for (int i = 1; i < level; ++i)
            node = Json{{"next", node}};
        return node;
    };
    // Follows "next" down to the last map. Moving a pointer avoids copying the tree at each step.
    const auto innermost = [](const Json &node) {
        const Json *at = &node;
        while (at->contains("next"))
            at = &(*at)["next"];
        return readText(*at, {"name"});
    };
    // A small answer is decoded as it lands, a large one on a worker: the
    // names come out the same.
    for (const int padding : {0, 64 * 1024}) {
        SCOPED_TRACE(padding);
        addFault(Json{{"route", "GET /api/auth/me"},
                      {"status", 200},
                      {"body", {{"user", {{"displayName", "Tom &amp; Jerry"}, {"text", "a &amp; b"}}},
                                {"list", Json::array({Json{{"chatName", "&lt;3"}}})},
                                {"level15", nested(15)},
                                {"level16", nested(16)},
                                {"padding", std::string(padding, 'x')}}}});
        const ResultMap me = run(api->getMe());
        ASSERT_TRUE(me.success());
        // The key decides: displayName, chatName and name are decoded, while "text" keeps its
        // entities, since there they may be what the user typed.
        EXPECT_EQ(readText(me["user"], {"displayName"}), QStringLiteral("Tom & Jerry"));
        EXPECT_EQ(readText(me["user"], {"text"}), QStringLiteral("a &amp; b"));
        EXPECT_EQ(readText(me["list"][0], {"chatName"}), QStringLiteral("<3"));
        EXPECT_EQ(innermost(me["level15"]), QStringLiteral("deep & deeper"));
        EXPECT_EQ(innermost(me["level16"]), QStringLiteral("deep &amp; deeper"));
    }
}

TEST_F(ApiChainTest, CredentialsNeverFollowARedirectToAnotherOrigin)
{
    const TokenPair tokens = signInAs(QString::fromLatin1(kAnna));
    // The same server and port under another host name, which makes it another origin. If the
    // client followed the redirect, the server would log a second request, so the count of one
    // below proves that it didn't.
    const QString elsewhere = QStringLiteral("https://localhost:%1/api/auth/me").arg(server().port());
    addFault(Json{{"route", "GET /api/auth/me"}, {"status", 302}, {"headers", {{"location", toStd(elsewhere)}}}});
    const HttpResult crossOrigin = run(api->get(QStringLiteral("/auth/me")));
    EXPECT_FALSE(crossOrigin.isResponse());
    const Json sent = serverRequests(QStringLiteral("GET /api/auth/me"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(loggedHeader(sent[0], "host").startsWith(QStringLiteral("127.0.0.1")));

    // Within the origin a redirect is followed, and each request goes out
    // once (Qt's own following now and then sent the first one twice).
    resetServer();
    // A relative location stays within the origin. The added query tells the two requests apart in
    // the log.
    addFault(Json{{"route", "GET /api/auth/me"}, {"status", 302}, {"headers", {{"location", "/api/auth/me?again=1"}}}});
    const HttpResult sameOrigin = run(api->get(QStringLiteral("/auth/me")));
    ASSERT_TRUE(sameOrigin.isResponse());
    EXPECT_EQ(sameOrigin.response().status, 200);
    const Json asked = serverRequests(QStringLiteral("GET /api/auth/me"));
    ASSERT_EQ(asked.size(), 2u) << dumpJson(asked);
    EXPECT_EQ(asked[0].at("query"), Json::object());
    EXPECT_EQ(asked[1].at("query"), (Json{{"again", "1"}}));
    for (const Json &request : asked) {
        EXPECT_TRUE(loggedHeader(request, "host").startsWith(QStringLiteral("127.0.0.1")));
        EXPECT_EQ(loggedHeader(request, "authorization"), QStringLiteral("Bearer ") + tokens.token);
    }
}

TEST_F(ApiChainTest, OutsideValuesStayOneSegmentAndQueriesArriveIntact)
{
    signInAs(QString::fromLatin1(kAnna));
    // The value tries to climb out of its segment and to add a query and a fragment. Slashes, "?",
    // "=" and "#" are percent-encoded, so the server still matches the route with one id and finds
    // no such session.
    const ResultMap revoked = run(api->revokeSession(QStringLiteral("../../auth/me?x=1#y")));
    EXPECT_FALSE(revoked.success());
    EXPECT_EQ(revoked.error(), QStringLiteral("Сессия не найдена"));
    EXPECT_EQ(readText(lastRequest(serverRequests(QStringLiteral("DELETE /api/users/sessions/:id"))), {"path"}),
              QStringLiteral("/api/users/sessions/..%2F..%2Fauth%2Fme%3Fx%3D1%23y"));

    // A dot segment would be folded away by the server, an empty one names
    // the collection ("/users/sessions/"): neither is sent.
    resetServer();
    for (const char *dots : {"..", ".", ""})
        EXPECT_FALSE(run(api->revokeSession(QString::fromLatin1(dots))).success()) << dots;
    // The same rule holds for paths passed in whole: dot segments, also when percent-encoded in
    // either case, and empty segments at the end, before a query or in the middle.
    for (const char *path : {"/users/sessions/..", "/users/sessions/.", "/users/sessions/%2e%2E", "/users/sessions/.%2E",
                             "/users/sessions/", "/users/sessions/?x=1", "/users//sessions"}) {
        ApiRequest raw;
        raw.path = QString::fromLatin1(path);
        EXPECT_EQ(run(api->fetch(std::move(raw))).error().kind, HttpErrorKind::Other) << path;
    }
    // Nothing reached the server, so the errors above are the client's own.
    EXPECT_EQ(requestCount(QStringLiteral("/api/users")), 0);
    EXPECT_EQ(requestCount(QStringLiteral("DELETE /api/users/sessions/:id")), 0);

    // Each of these characters has a meaning in a query string; a bare "+", for one, is often read
    // as a space. A null value must arrive as an empty one and not drop its key.
    run(api->get(QStringLiteral("/auth/me"), {{QStringLiteral("q"), QStringLiteral("a+b & c=d/é")}, {QStringLiteral("k&"), QString()}}));
    const Json sent = lastRequest(serverRequests(QStringLiteral("GET /api/auth/me")));
    const Json *query = readObject(sent, {"query"});
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(*query, (Json{{"q", "a+b & c=d/é"}, {"k&", ""}}));
}

TEST_F(ApiChainTest, ConnectionFailuresMoveToAHealthyOriginForLaterRequests)
{
    QTcpServer dead;
    // Port 0 lets the system choose a free port. Closing the server again leaves an address where
    // connections are refused.
    dead.listen(QHostAddress::LocalHost, 0);
    const QString deadOrigin = QStringLiteral("https://127.0.0.1:%1").arg(dead.serverPort());
    dead.close();
    TempDir dir;
    Preferences prefs(dir.file(QStringLiteral("prefs.json")));
    prefs.setStringList(QStringLiteral("vl_endpoints_api_v1"), {deadOrigin, origin()});
    // The client works on the EndpointManager it was built with, and the next assignment destroys
    // that one. So the client goes first and is made again when the new manager is ready.
    api.reset();
    endpoints = std::make_unique<EndpointManager>(deadOrigin, *transport, &prefs);
    endpoints->load();
    makeApi();
    signInAs(QString::fromLatin1(kAnna));
    ASSERT_EQ(api->baseUrl(), deadOrigin + QStringLiteral("/api"));

    const HttpResult post = run(api->postJson(QStringLiteral("/auth/me"), Json::object()));
    ASSERT_FALSE(post.isResponse());
    EXPECT_EQ(post.error().kind, HttpErrorKind::ConnectionError);
    EXPECT_EQ(endpoints->failureCount(), 1); // sent once, no probe yet
    EXPECT_FALSE(endpoints->isProbing());

    // A GET is tried three times; the second failure within 30 s probes.
    const HttpResult first = run(api->get(QStringLiteral("/auth/me")));
    ASSERT_FALSE(first.isResponse());
    EXPECT_EQ(first.error().kind, HttpErrorKind::ConnectionError);
    // The probe isn't part of the request and may still be running when the request has failed, so
    // its end has to be awaited before looking at the origin.
    ASSERT_TRUE(processEventsUntil([&] { return !endpoints->isProbing(); }));
    EXPECT_EQ(endpoints->currentApiOrigin(), origin());
    EXPECT_EQ(api->baseUrl(), origin() + QStringLiteral("/api"));
    EXPECT_EQ(requestCount(QStringLiteral("GET /api/auth/me")), 0); // the failed request kept its origin

    const HttpResult later = run(api->get(QStringLiteral("/auth/me")));
    ASSERT_TRUE(later.isResponse());
    EXPECT_EQ(later.response().status, 200);
    // Any answer, even an error status, resets the count.
    addFault(Json{{"route", "GET /api/auth/me"}, {"status", 400}});
    // Raises the count above zero first; otherwise the zero expected below would prove nothing.
    endpoints->noteFailure();
    run(api->get(QStringLiteral("/auth/me")));
    EXPECT_EQ(endpoints->failureCount(), 0);
}

// A plain TEST, because no server is needed: the manager accepts the http origin, and the client's
// constructor throws before any request is made.
TEST(VelminaApiConstruction, RefusesAnOriginThatIsNotHttps)
{
    SystemClock clock;
    HttpTransport transport(clock);
    EndpointManager endpoints(QStringLiteral("http://127.0.0.1:1"), transport, nullptr);
    EXPECT_THROW(VelminaApi(VelminaApi::Callbacks{}, endpoints, transport), std::runtime_error);
}

} // namespace
