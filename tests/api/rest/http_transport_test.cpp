// The transport on its own: what it trusts, what it refuses, and how each
// failure is named.

#include "api_test_support.h"

#include "api/reply_finished.h"
#include "api/tls_recheck.h"

#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpServer>

using namespace velmina;
using namespace velmina::testing;

namespace {

// A reply ended by hand, as often as a test wants.
class HandEndedReply : public QNetworkReply {
public:
    void end()
    {
        setFinished(true);
        Q_EMIT finished();
    }
    void abort() override {}

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

QCoro::Task<> awaitEnd(QNetworkReply *reply, int *resumed)
{
    co_await replyFinished(reply);
    ++*resumed;
}

TEST(ReplyFinished, AReplyThatReportsItsEndTwiceResumesItsWaiterOnce)
{
    HandEndedReply reply;
    int resumed = 0;
    QCoro::Task<> waiting = awaitEnd(&reply, &resumed);
    EXPECT_EQ(resumed, 0);
    reply.end();
    EXPECT_EQ(resumed, 1);
    // The waiter has ended and its frame is gone: a second report reaches
    // nothing (it used to resume the freed frame).
    reply.end();
    EXPECT_EQ(resumed, 1);

    // A reply already ended does not suspend at all.
    int again = 0;
    QCoro::Task<> ended = awaitEnd(&reply, &again);
    EXPECT_EQ(again, 1);
}

class HttpTransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        resetServer();
    }

    HttpResult get(HttpTransport &transport, const QString &url, HttpTimeouts timeouts = {})
    {
        HttpRequest request;
        request.url = QUrl(url);
        request.timeouts = timeouts;
        return runTask(transport.send(std::move(request)));
    }
    QString health() const { return TestServer::instance().origin() + QStringLiteral("/api/cluster/health"); }

    FakeClock fake;
    SelfAdvancingClock clock{fake};
};

TEST_F(HttpTransportTest, TrustsTheExtraCertificatesNamedByTheEnvironmentAndNothingElse)
{
    HttpTransport untrusting(clock, QSslConfiguration::defaultConfiguration());
    const HttpResult refused = get(untrusting, health());
    ASSERT_FALSE(refused.isResponse());
    EXPECT_EQ(refused.error().kind, HttpErrorKind::BadCertificate);

    qputenv("VELMINA_EXTRA_CA", TestServer::instance().caPath().toUtf8());
    HttpTransport trusting(clock);
    qunsetenv("VELMINA_EXTRA_CA");
    const HttpResult answered = get(trusting, health());
    ASSERT_TRUE(answered.isResponse());
    EXPECT_EQ(answered.response().status, 200);
    EXPECT_EQ(answered.response().body, (Json{{"ok", true}}));
}

// The chain the test server presents, as a client that trusts it receives it.
QList<QSslCertificate> testServerChain()
{
    QSslSocket socket;
    socket.setSslConfiguration(TestServer::instance().sslConfiguration());
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), TestServer::instance().port());
    if (!socket.waitForEncrypted(10000))
        return {};
    return socket.peerCertificateChain();
}

// A backend that cannot use the configured CAs (schannel under Wine) reports
// an unknown issuer; only that complaint is set aside, and only for a chain
// that verifies against the list and the host's name.
TEST_F(HttpTransportTest, OwnCaRecheckSetsAsideOnlyAnUnknownIssuerOfAChainThatVerifies)
{
    const QList<QSslCertificate> chain = testServerChain();
    ASSERT_FALSE(chain.isEmpty());
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(TestServer::instance().caPath());
    ASSERT_EQ(ca.size(), 1);
    const QList<QSslError> unknownIssuer{QSslError(QSslError::UnableToGetIssuerCertificate, chain.front())};
    const QString host = QStringLiteral("127.0.0.1");

    EXPECT_TRUE(chainTrustedByOwnCas(unknownIssuer, chain, ca, host));
    EXPECT_TRUE(chainTrustedByOwnCas(unknownIssuer, chain, ca, QStringLiteral("localhost")));
    // Not the certificate's name; not our CA; another complaint beside it.
    EXPECT_FALSE(chainTrustedByOwnCas(unknownIssuer, chain, ca, QStringLiteral("api.velmina.ru")));
    EXPECT_FALSE(chainTrustedByOwnCas(unknownIssuer, chain, QSslConfiguration::systemCaCertificates(), host));
    EXPECT_FALSE(chainTrustedByOwnCas({QSslError(QSslError::HostNameMismatch, chain.front())}, chain, ca, host));
    EXPECT_FALSE(chainTrustedByOwnCas(unknownIssuer + QList<QSslError>{QSslError(QSslError::CertificateExpired,
                                                                                 chain.front())},
                                      chain, ca, host));
    EXPECT_FALSE(chainTrustedByOwnCas({}, chain, ca, host));
}

TEST_F(HttpTransportTest, RefusesPlainHttpWithoutSending)
{
    HttpTransport transport(clock, TestServer::instance().sslConfiguration());
    const QString plain = QStringLiteral("http://127.0.0.1:%1/api/cluster/health").arg(TestServer::instance().port());
    const HttpResult result = get(transport, plain);
    ASSERT_FALSE(result.isResponse());
    EXPECT_EQ(result.error().kind, HttpErrorKind::Other);
}

TEST_F(HttpTransportTest, NamesConnectionFailuresAndTimeOuts)
{
    HttpTransport transport(clock, TestServer::instance().sslConfiguration());
    QTcpServer silent; // accepts connections, never speaks TLS
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const QString silentUrl = QStringLiteral("https://127.0.0.1:%1/x").arg(silent.serverPort());

    HttpRequest request;
    request.url = QUrl(silentUrl);
    request.timeouts = {std::chrono::seconds(5), std::chrono::seconds(5), std::chrono::seconds(5)};
    auto hanging = transport.send(request);
    ASSERT_TRUE(processEventsUntil([&] { return silent.hasPendingConnections(); }));
    fake.advance(std::chrono::seconds(5));
    const HttpResult timedOut = runTask(std::move(hanging));
    ASSERT_FALSE(timedOut.isResponse());
    EXPECT_EQ(timedOut.error().kind, HttpErrorKind::ConnectionTimeout);

    const quint16 port = silent.serverPort();
    silent.close();
    const HttpResult refused = get(transport, QStringLiteral("https://127.0.0.1:%1/x").arg(port));
    ASSERT_FALSE(refused.isResponse());
    EXPECT_EQ(refused.error().kind, HttpErrorKind::ConnectionError);
}

TEST_F(HttpTransportTest, CancellingAllEndsWhatIsUnderWayAndLaterRequestsStillGoOut)
{
    HttpTransport transport(clock, TestServer::instance().sslConfiguration());
    QTcpServer silent; // accepts connections, never speaks TLS
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    HttpRequest request;
    request.url = QUrl(QStringLiteral("https://127.0.0.1:%1/x").arg(silent.serverPort()));
    auto hanging = transport.send(request);
    ASSERT_TRUE(processEventsUntil([&] { return silent.hasPendingConnections(); }));

    transport.cancelAll();
    const HttpResult cancelled = runTask(std::move(hanging));
    ASSERT_FALSE(cancelled.isResponse());
    EXPECT_EQ(cancelled.error().kind, HttpErrorKind::Cancel);

    const HttpResult later = get(transport, health());
    ASSERT_TRUE(later.isResponse());
    EXPECT_EQ(later.response().status, 200);
}

TEST_F(HttpTransportTest, KeepsTheBodyOfEveryStatusAndTextThatIsNotJson)
{
    HttpTransport transport(clock, TestServer::instance().sslConfiguration());
    addFault(Json{{"route", "/api/cluster/health"}, {"status", 418}, {"body", "not json at all"}});
    const HttpResult teapot = get(transport, health());
    ASSERT_TRUE(teapot.isResponse());
    EXPECT_EQ(teapot.response().status, 418);
    EXPECT_EQ(teapot.response().body, Json("not json at all"));
}

// A long answer is decoded off the UI thread, and comes back the same as a
// short one: JSON as its value, anything else as its text.
TEST_F(HttpTransportTest, ALongAnswerComesBackDecodedAsAShortOneDoes)
{
    HttpTransport transport(clock, TestServer::instance().sslConfiguration());
    Json chats = Json::array();
    for (int i = 0; i < 2000; ++i)
        chats.push_back(Json{{"_id", "chat" + std::to_string(i)}, {"name", "Чат с длинным названием"}, {"unread", i}});
    const std::string text(64 * 1024, 'x');
    const struct {
        Json body;
        Json expected;
    } cases[] = {{chats, chats}, {Json(text), Json(text)}, {Json{{"ok", true}}, Json{{"ok", true}}}};
    for (const auto &c : cases) {
        addFault(Json{{"route", "/api/cluster/health"}, {"status", 200}, {"body", c.body}});
        const HttpResult answer = get(transport, health());
        ASSERT_TRUE(answer.isResponse());
        EXPECT_EQ(answer.response().status, 200);
        EXPECT_EQ(answer.response().body, c.expected) << c.body.dump().substr(0, 40);
    }
}

// An answer kept as a file: the bytes as sent, never decoded; one byte over
// the limit ends the request as an error and leaves no file.
TEST_F(HttpTransportTest, AnAnswerKeptAsAFileIsTheRawBytesWithinItsLimit)
{
    HttpTransport transport(clock, TestServer::instance().sslConfiguration());
    TempDir dir;
    const QString target = dir.file(QStringLiteral("answer.bin"));
    HttpRequest request;
    request.url = QUrl(health());
    request.bodyFile = target;
    const HttpResult kept = runTask(transport.send(request));
    ASSERT_TRUE(kept.isResponse());
    EXPECT_EQ(kept.response().status, 200);
    EXPECT_TRUE(kept.response().body.is_null());
    const QByteArray bytes = readFile(target);
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(parseJson(bytes), (Json{{"ok", true}}));

    QFile::remove(target);
    request.maxBodyBytes = bytes.size();
    ASSERT_TRUE(runTask(transport.send(request)).isResponse());
    EXPECT_EQ(readFile(target), bytes);

    QFile::remove(target);
    request.maxBodyBytes = bytes.size() - 1;
    const HttpResult refused = runTask(transport.send(request));
    ASSERT_FALSE(refused.isResponse());
    EXPECT_EQ(refused.error().kind, HttpErrorKind::Other);
    EXPECT_FALSE(QFile::exists(target));
}

// Redirects within the origin are followed by the transport: each request
// goes out once, a 303 (or 301, 302) asks again with a bodiless GET, a 307
// repeats the request as it was, a redirect's own body reaches no file, and
// past the allowed number the request ends as an error.
TEST_F(HttpTransportTest, RedirectsAreFollowedOnceEachAsTheirStatusAsks)
{
    HttpTransport transport(clock, TestServer::instance().sslConfiguration());
    const QString path = QStringLiteral("/api/cluster/health");
    const struct {
        const char *what;
        QByteArray method;
        int status;
        int redirects; // how many the server answers with a redirect
        int maxRedirects;
        std::vector<std::string> sent; // "<METHOD> <query hop>" as the server saw them
        int answer;                    // status, 0: an error
    } cases[] = {
        {"a GET redirected by a 302", "GET", 302, 1, 5, {"GET -", "GET 1"}, 200},
        {"a POST redirected by a 303", "POST", 303, 1, 5, {"POST -", "GET 1"}, 200},
        {"a POST redirected by a 307", "POST", 307, 1, 5, {"POST -", "POST 1"}, 404},
        {"two redirects in a row", "GET", 302, 2, 5, {"GET -", "GET 1", "GET 1"}, 200},
        {"one redirect more than allowed", "GET", 302, 3, 2, {"GET -", "GET 1", "GET 1"}, 0},
        {"a request that follows none", "GET", 302, 1, 0, {"GET -"}, 302},
    };
    for (const auto &c : cases) {
        resetServer();
        addFault(Json{{"route", toStd(QString::fromLatin1(c.method) + QLatin1Char(' ') + path)},
                      {"status", c.status},
                      {"times", c.redirects},
                      {"headers", {{"location", toStd(path + QStringLiteral("?hop=1"))}}}});
        HttpRequest request;
        request.method = c.method;
        request.url = QUrl(TestServer::instance().origin() + path);
        request.maxRedirects = c.maxRedirects;
        if (c.method == "POST") {
            request.body = R"({"note":"kept"})";
            setHeader(request.headers, "content-type", "application/json");
        }
        const HttpResult result = runTask(transport.send(std::move(request)));

        std::vector<std::string> sent;
        for (const Json &logged : serverRequests(path)) {
            const QString hop = readText(logged.at("query"), {"hop"});
            sent.push_back(toStd(readText(logged, {"method"})) + ' ' + (hop.isEmpty() ? "-" : toStd(hop)));
            const bool withBody = readText(logged, {"method"}) == QStringLiteral("POST");
            const Json body = withBody ? Json{{"note", "kept"}} : Json();
            EXPECT_EQ(logged.at("body"), body) << c.what;
        }
        EXPECT_EQ(sent, c.sent) << c.what;
        EXPECT_EQ(result.isResponse() ? result.response().status : 0, c.answer) << c.what;
        if (!result.isResponse()) {
            EXPECT_EQ(result.error().kind, HttpErrorKind::Other) << c.what;
        }
    }

    // The file holds the answer the redirect led to, not the redirect's body.
    resetServer();
    addFault(Json{{"route", "GET " + toStd(path)},
                  {"status", 302},
                  {"body", "the redirect's own page"},
                  {"headers", {{"location", toStd(path + QStringLiteral("?hop=1"))}}}});
    TempDir dir;
    HttpRequest toFile;
    toFile.url = QUrl(TestServer::instance().origin() + path);
    toFile.bodyFile = dir.file(QStringLiteral("answer.bin"));
    ASSERT_TRUE(runTask(transport.send(toFile)).isResponse());
    EXPECT_EQ(parseJson(readFile(toFile.bodyFile)), (Json{{"ok", true}}));
}

// A body handed to the network from the sending thread: the server gets the
// request and the caller the answer that the same request sent from here
// gets, a redirect that repeats it included; a time-out, a cancel and cancelAll end it as they end
// any other request, and later requests still go out.
TEST_F(HttpTransportTest, ABodySentFromTheSendingThreadGoesAndEndsAsAnyOther)
{
    HttpTransport transport(clock, TestServer::instance().sslConfiguration());
    const QString path = QStringLiteral("/api/cluster/health");
    const QByteArray body = "{\"note\":\"" + QByteArray(60 * 1024, 'b') + "\"}"; // pieces of 16 KB go out
    struct Outcome {
        std::vector<std::string> sent;
        std::vector<Json> bodies;
        int status = 0;
        Json answer;
    };
    const auto post = [&](bool fromSendingThread, int status) {
        resetServer();
        addFault(Json{{"route", "POST " + toStd(path)},
                      {"status", status},
                      {"body", "refused"},
                      {"headers", {{"location", toStd(path + QStringLiteral("?hop=1"))}}}});
        Outcome outcome;
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(TestServer::instance().origin() + path);
        request.body = body;
        request.fromSendingThread = fromSendingThread;
        setHeader(request.headers, "content-type", "application/json");
        const HttpResult result = runTask(transport.send(std::move(request)));
        for (const Json &logged : serverRequests(path)) {
            const QString hop = readText(logged.at("query"), {"hop"});
            outcome.sent.push_back(toStd(readText(logged, {"method"})) + ' ' + (hop.isEmpty() ? "-" : toStd(hop)));
            outcome.bodies.push_back(logged.at("body"));
        }
        if (result.isResponse()) {
            outcome.status = result.response().status;
            outcome.answer = result.response().body;
        }
        return outcome;
    };
    for (const int status : {307, 418}) {
        SCOPED_TRACE(status);
        const Outcome here = post(false, status);
        const Outcome there = post(true, status);
        EXPECT_EQ(there.sent, here.sent);
        EXPECT_EQ(there.bodies, here.bodies);
        EXPECT_EQ(there.status, here.status);
        EXPECT_EQ(there.answer, here.answer);
        EXPECT_EQ(there.status, status == 307 ? 404 : 418);
        EXPECT_EQ(there.sent.size(), status == 307 ? 2u : 1u);
    }

    QTcpServer silent; // accepts connections, never speaks TLS
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    std::vector<std::unique_ptr<QTcpSocket>> accepted; // kept open to the end
    enum class End { TimeOut, Cancel, CancelAll };
    for (const End end : {End::TimeOut, End::Cancel, End::CancelAll}) {
        SCOPED_TRACE(static_cast<int>(end));
        // Each on a transport of its own: Qt opens no second connection to
        // a peer whose handshake it gave up on a moment ago.
        HttpTransport own(clock, TestServer::instance().sslConfiguration());
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(QStringLiteral("https://127.0.0.1:%1/x").arg(silent.serverPort()));
        request.body = body;
        request.fromSendingThread = true;
        request.timeouts = {std::chrono::seconds(5), std::chrono::seconds(5), std::chrono::seconds(5)};
        request.cancelToken = std::make_shared<CancelToken>();
        const CancelTokenPtr token = request.cancelToken;
        const Started<HttpResult> hanging = startTask(own.send(std::move(request)));
        ASSERT_TRUE(processEventsUntil([&] { return silent.hasPendingConnections(); }));
        accepted.emplace_back(silent.nextPendingConnection());
        if (end == End::TimeOut)
            fake.advance(std::chrono::seconds(5));
        else if (end == End::Cancel)
            token->cancel();
        else
            own.cancelAll();
        ASSERT_TRUE(processEventsUntil([&] { return hanging.done(); }));
        ASSERT_FALSE(hanging.result().isResponse());
        EXPECT_EQ(hanging.result().error().kind,
                  end == End::TimeOut ? HttpErrorKind::ConnectionTimeout : HttpErrorKind::Cancel);
    }
    EXPECT_EQ(post(true, 418).status, 418);
    const HttpResult later = get(transport, health());
    ASSERT_TRUE(later.isResponse());
    EXPECT_EQ(later.response().status, 200);
}

TEST_F(HttpTransportTest, MultipartNamesCannotBreakOutOfTheirHeader)
{
    HttpTransport transport(clock, TestServer::instance().sslConfiguration());
    auto form = std::make_shared<MultipartForm>();
    form->parts.append({"file\"", "a\".txt\r\nX-Injected: 1", "text/plain", "hello"});
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(TestServer::instance().origin() + QStringLiteral("/api/cluster/health"));
    request.multipart = form;
    runTask(transport.send(std::move(request)));
    const Json sent = serverRequests(QStringLiteral("POST /api/cluster/health"));
    ASSERT_EQ(sent.size(), 1u);
    const QString body = readText(sent[0], {"body"});
    EXPECT_TRUE(body.contains(QStringLiteral("name=\"file\"; filename=\"a.txtX-Injected: 1\""))) << body.toStdString();
    EXPECT_FALSE(body.contains(QStringLiteral("\r\nX-Injected")));
}

} // namespace
