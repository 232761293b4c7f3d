/*
 * Implements the control calls to the test server, the clock that moves itself and the client
 * fixture. Control calls share one transport on the system clock, so moving a test's fake clock
 * doesn't touch them. The fixture resets the server, then builds transport, endpoints and client
 * in that order, since each later one uses those before it.
 */
#include "api_test_support.h"

#include <QtCore/QTimer>

namespace velmina::testing {

namespace {

HttpTransport &controlTransport()
{
    // Declared before the transport that refers to it, so it is built first and destroyed last.
    static SystemClock clock;
    static HttpTransport transport(clock, TestServer::instance().sslConfiguration());
    return transport;
}

} // namespace

ServerAnswer serverCall(const QByteArray &method, const QString &path, const Json &body, const HttpHeaders &headers)
{
    HttpRequest request;
    request.method = method;
    request.url = QUrl(TestServer::instance().origin() + path);
    request.headers = headers;
    // A null body, the default, sends neither a body nor a content type.
    if (!body.is_null()) {
        request.body = QByteArray::fromStdString(dumpJson(body));
        setHeader(request.headers, "content-type", "application/json");
    }
    const HttpResult result = runTask(controlTransport().send(std::move(request)));
    if (!result.isResponse()) {
        // Reports the failure, then returns status 0 and a null body, so a caller that expects 200
        // fails as well.
        ADD_FAILURE() << "test server call " << path.toStdString() << " failed: " << result.error().message.toStdString();
        return {};
    }
    return {result.response().status, result.response().body};
}

void resetServer()
{
    EXPECT_EQ(serverCall("POST", QStringLiteral("/__test/reset"), Json{{"store", true}}).status, 200);
}

void addFault(const Json &fault)
{
    const auto answer = serverCall("POST", QStringLiteral("/__test/fault"), fault);
    EXPECT_EQ(answer.status, 200) << dumpJson(answer.body);
}

Json serverRequests(const QString &route)
{
    // Encoding is needed because a route may hold a space and slashes, as in "POST
    // /api/auth/refresh".
    const auto answer = serverCall("GET", QStringLiteral("/__test/requests?") + encodeQuery({{QStringLiteral("route"), route}}));
    const Json *requests = readArray(answer.body, {"requests"});
    return requests ? *requests : Json::array();
}

int requestCount(const QString &route)
{
    return static_cast<int>(serverRequests(route).size());
}

TokenPair mintTokens(const QString &userId, std::optional<int> expiresInSeconds)
{
    Json body{{"userId", toStd(userId)}};
    // Without a lifetime the key is left out, and the server picks its own.
    if (expiresInSeconds)
        body["expiresIn"] = *expiresInSeconds;
    const auto answer = serverCall("POST", QStringLiteral("/__test/token"), body);
    return {readText(answer.body, {"token"}), readText(answer.body, {"refreshToken"})};
}

QString mailedCode(const QString &userId, const QString &purpose)
{
    const auto answer = serverCall("GET", QStringLiteral("/__test/codes?") + encodeQuery({{QStringLiteral("userId"), userId}}));
    const Json *codes = readObject(answer.body, {"codes"});
    return codes ? readText(*codes, {toStd(purpose)}) : QString();
}

Timer SelfAdvancingClock::singleShot(Duration delay, std::function<void()> callback)
{
    m_delays.push_back(delay);
    Timer timer = m_fake.singleShot(delay, std::move(callback));
    // Only an exact match moves the clock; a time-out of another length waits for the test to
    // advance it.
    if (m_auto.contains(delay)) {
        // After the caller has started waiting, not inside its call.
        QTimer::singleShot(0, &m_context, [fake = &m_fake, delay] { fake->advance(delay); });
    }
    return timer;
}

std::vector<Duration> SelfAdvancingClock::shortDelays() const
{
    std::vector<Duration> out;
    for (Duration d : m_delays) {
        if (d < std::chrono::seconds(1))
            out.push_back(d);
    }
    return out;
}

void ApiTest::SetUp()
{
    // A fatal failure returns at once, so nothing is built without a server.
    ASSERT_TRUE(server().ensureStarted());
    resetServer();
    transport = std::make_unique<HttpTransport>(clock, server().sslConfiguration());
    endpoints = std::make_unique<EndpointManager>(origin(), *transport, nullptr);
    makeApi();
}

void ApiTest::TearDown()
{
    // The reverse of the building order: the client goes before the endpoints and transport it
    // refers to.
    api.reset();
    endpoints.reset();
    transport.reset();
}

void ApiTest::makeApi(TrustedDeviceStore *trustedDevices)
{
    // Ends the old client before its successor is built, so the two never share the endpoints and
    // transport.
    api.reset();
    VelminaApi::Callbacks callbacks;
    callbacks.onUnauthorized = [this](const UnauthorizedRequest &request) { unauthorized.push_back(request); };
    callbacks.onAccountRestricted = [this](const Json &body) { restricted.push_back(body); };
    callbacks.onEntityBanned = [this](const Json &body) { banned.push_back(body); };
    // The tokens are taken by value because this is a coroutine; the co_return is what makes it
    // one.
    callbacks.onTokensRefreshed = [this](QString access, QString refresh) -> QCoro::Task<> {
        refreshed.emplace_back(access, refresh);
        co_return;
    };
    api = std::make_unique<VelminaApi>(std::move(callbacks), *endpoints, *transport, trustedDevices);
}

TokenPair ApiTest::signInAs(const QString &userId, std::optional<int> accessExpiresIn)
{
    TokenPair tokens = mintTokens(userId, accessExpiresIn);
    // Sets the tokens directly, so no sign-in request shows up in the server's log.
    api->setTokens(tokens.token, tokens.refreshToken);
    return tokens;
}

} // namespace velmina::testing
