// The transport's own HTTP/1.1 exchange, which sends the large file's
// chunks: what it sends, how it reads an answer (outside input, within
// bounds), and how a cut one ends, against a TLS server of this test's own.

#include "api_test_support.h"

#include "api/http1_exchange.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtNetwork/QSslKey>
#include <QtNetwork/QSslServer>
#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpServer>

using namespace velmina;
using namespace velmina::testing;

namespace {

// One connection at a time: reads the request's head and body, then writes
// its answer and closes. With a small read buffer and `reading` off it
// takes nothing, so the client's body backs up.
class ScriptedServer {
public:
    // Uses the certificate of the shared test server, so a client that trusts that server's CA
    // trusts this one as well, yet the answers here can be malformed in ways a real server would
    // not produce.
    ScriptedServer()
    {
        const QString folder = QFileInfo(TestServer::instance().caPath()).absolutePath();
        QFile cert(folder + QStringLiteral("/server.pem")), key(folder + QStringLiteral("/server.key"));
        if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
            ADD_FAILURE() << "the test server's certificate is not beside its CA";
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(cert.readAll(), QSsl::Pem));
        config.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem));
        // The client is not asked for a certificate.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(config);
        // With QSslServer a connection becomes pending once its handshake is complete, so serve
        // gets a socket that is already encrypted. The loop empties the queue, as one signal may
        // stand for several connections.
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] {
            while (QTcpSocket *next = m_server.nextPendingConnection())
                serve(static_cast<QSslSocket *>(next));
        });
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
    }

    QUrl url(const QString &pathAndQuery) const
    {
        return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort()) + pathAndQuery);
    }

    QByteArray answer;
    bool reading = true;
    qint64 readBuffer = 0; // 0: unbounded
    // What came.
    QByteArray head;
    QByteArray body;
    qint64 received = 0;
    bool closed = false;
    QPointer<QSslSocket> socket;

    // Lifts the limit and then calls take by hand: bytes already waiting in the socket raise no
    // new readyRead, so without the call a full buffer could stay full. Needs a connection to have
    // been made.
    void readOn()
    {
        reading = true;
        socket->setReadBufferSize(0);
        take();
    }

private:
    void serve(QSslSocket *next)
    {
        socket = next;
        // Zero means no limit. With a limit the socket stops taking data from the network once its
        // buffer is full, which holds the sender back.
        next->setReadBufferSize(readBuffer);
        QObject::connect(next, &QIODevice::readyRead, next, [this] { take(); });
        // An error counts as closed as well, since a client that drops the connection need not end
        // it in an orderly way.
        QObject::connect(next, &QAbstractSocket::disconnected, next, [this] { closed = true; });
        QObject::connect(next, &QAbstractSocket::errorOccurred, next, [this] { closed = true; });
    }

    void take()
    {
        if (!reading || !socket)
            return;
        const QByteArray piece = socket->readAll();
        // Counted before the early return, so bytes that come after the answer are still drained
        // and included. The total covers the head as well as the body.
        received += piece.size();
        if (m_answered)
            return;
        m_buffer += piece;
        if (head.isEmpty()) {
            // The blank line may arrive in a later piece, so the search runs on the collected
            // buffer and waits if it is not there yet.
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Two of the four end bytes are kept, so the last header still ends in CRLF and a test
            // can look for any header as "\r\nname: value\r\n". All four are then removed, which
            // leaves the body at the start of the buffer.
            head = m_buffer.left(end + 2);
            m_buffer.remove(0, end + 4);
            // 15 is the length of "content-length:". A request without that header leaves the
            // length at 0 and is answered as soon as its head is complete.
            for (const QByteArray &line : head.split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    m_length = line.mid(15).trimmed().toLongLong();
        }
        if (m_buffer.size() < m_length)
            return;
        body = m_buffer;
        m_answered = true;
        socket->write(answer);
        // Closes after the pending answer has been written. This close is what ends an answer
        // without a length, and what cuts short one that promised more.
        socket->disconnectFromHost();
    }

    QSslServer m_server;
    QByteArray m_buffer;
    qint64 m_length = 0;
    bool m_answered = false;
};

class Http1ExchangeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(TestServer::instance().ensureStarted()); }

    // The CA is given twice, in the TLS configuration and as a list of its own; a test that wants
    // an untrusted server has to take away both.
    Http1Request request(const QUrl &url, QByteArray body = "chunk bytes") const
    {
        return Http1Request{"POST", url, {{"authorization", "Bearer token-1"}, {"content-type", "application/octet-stream"}},
                            std::move(body), TestServer::instance().sslConfiguration(),
                            QSslCertificate::fromPath(TestServer::instance().caPath())};
    }

    // Runs one exchange on this thread to its end.
    std::optional<Http1Answer> exchange(Http1Request sent)
    {
        // Declared before the exchange whose callback writes to it, so it is destroyed after it.
        // If no answer comes in time the function returns nothing, which the tests assert on.
        std::optional<Http1Answer> answer;
        Http1Exchange::Listener listener;
        listener.finished = [&](Http1Answer came) { answer = std::move(came); };
        Http1Exchange running(std::move(listener));
        running.start(std::move(sent));
        EXPECT_TRUE(processEventsUntil([&] { return answer.has_value(); }));
        return answer;
    }
};

TEST_F(Http1ExchangeTest, SendsTheRequestAsGivenWithItsOwnFraming)
{
    ScriptedServer server;
    server.answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}";
    QUrl url = server.url(QStringLiteral("/api/upload/chunk"));
    // The blank must go out as %20, as a raw one would split the request line.
    url.setQuery(QStringLiteral("uploadId=a b&chunkIndex=3"));
    Http1Request sent = request(url, QByteArray(300 * 1024, 'c'));
    sent.headers.append(qMakePair(QByteArray("expect"), QByteArray("100-continue"))); // framing is the exchange's own
    const std::optional<Http1Answer> answer = exchange(sent);
    ASSERT_TRUE(answer && answer->status);

    const QList<QByteArray> lines = server.head.split('\n');
    EXPECT_EQ(lines.value(0), "POST /api/upload/chunk?uploadId=a%20b&chunkIndex=3 HTTP/1.1\r");
    // Header names have no fixed case, so they are looked for in a lower-case copy. The
    // authorization line is checked in the original head, because its value must arrive exactly as
    // given.
    const QByteArray head = server.head.toLower();
    EXPECT_TRUE(head.contains(QByteArray("\r\nhost: 127.0.0.1:") + QByteArray::number(url.port()) + "\r\n")) << head.toStdString();
    // 300 × 1024 is 307200, the size of the body given.
    EXPECT_TRUE(head.contains("\r\ncontent-length: 307200\r\n"));
    EXPECT_TRUE(server.head.contains("\r\nauthorization: Bearer token-1\r\n"));
    EXPECT_FALSE(head.contains("expect"));
    EXPECT_EQ(server.body, sent.body);
}

// Every answer a chunk may get, and every way one may be malformed: a whole
// answer comes back as it was sent, anything else as an error, never as a
// cut or unbounded body.
TEST_F(Http1ExchangeTest, ReadsAnswersWithinTheirBoundsAndRefusesMalformedOnes)
{
    // The value alone is 8192 bytes, to which the name is added. The nine filler lines stay below
    // that at 7914 bytes each, so no single line is at fault there; together with the status line
    // they make a head of 71243 bytes, and it is the sum that is refused.
    const QByteArray longValue(8 * 1024, 'v');
    QByteArray longHead = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 9; ++i)
        longHead += "x-filler-" + QByteArray::number(i) + ": " + QByteArray(7900, 'f') + "\r\n";
    QByteArray manyHeaders = "HTTP/1.1 200 OK\r\n";
    // The loop runs up to and including the limit, which makes one header too many.
    for (int i = 0; i <= Http1AnswerReader::kMaxHeaders; ++i)
        manyHeaders += "x-h" + QByteArray::number(i) + ": 1\r\n";
    // One byte over the largest body, so a limit compared with the wrong operator would be
    // noticed.
    const QByteArray overBound = QByteArray::number(Http1AnswerReader::kMaxBody + 1);
    // An error is expected with status 0 and no body, even where a good status line had come
    // before it. The sizes try overflow too: twenty nines exceed 9223372036854775807, and eighteen
    // hex digits are more than 64 bits hold. Malformed answers are protocol failures, while those
    // merely cut off are reported as a closed connection. In the good rows the chunk extension and
    // trailer leave no trace in the body, and the interim 100 gives way to the 500 after it.
    const struct {
        const char *what;
        QByteArray answer;
        QNetworkReply::NetworkError error;
        int status;
        QByteArray body;
    } cases[] = {
        {"a fixed length", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 17\r\n\r\n{\"received\":true}",
         QNetworkReply::NoError, 200, "{\"received\":true}"},
        {"chunked, with an extension and a trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;x=1\r\n world\r\n0\r\nX-Trailer: t\r\n\r\n",
         QNetworkReply::NoError, 200, "hello world"},
        {"ended by the close", "HTTP/1.1 409 Conflict\r\n\r\n{\"error\":\"busy\"}", QNetworkReply::NoError, 409,
         "{\"error\":\"busy\"}"},
        {"an interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 500 Oops\r\nContent-Length: 1\r\n\r\nx",
         QNetworkReply::NoError, 500, "x"},
        {"a header line too long", "HTTP/1.1 200 OK\r\nx-long: " + longValue + "\r\n\r\n", QNetworkReply::ProtocolFailure, 0, {}},
        {"a head too long", longHead + "\r\n", QNetworkReply::ProtocolFailure, 0, {}},
        {"too many headers", manyHeaders + "\r\n", QNetworkReply::ProtocolFailure, 0, {}},
        {"a bad protocol", "HTPP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", QNetworkReply::ProtocolFailure, 0, {}},
        {"a bad status", "HTTP/1.1 2x0 OK\r\nContent-Length: 0\r\n\r\n", QNetworkReply::ProtocolFailure, 0, {}},
        {"a folded header", "HTTP/1.1 200 OK\r\nx-a: 1\r\n  2\r\n\r\n", QNetworkReply::ProtocolFailure, 0, {}},
        {"a length over the bound", "HTTP/1.1 200 OK\r\nContent-Length: " + overBound + "\r\n\r\n",
         QNetworkReply::ProtocolFailure, 0, {}},
        {"a length past qint64", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n",
         QNetworkReply::ProtocolFailure, 0, {}},
        {"a negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", QNetworkReply::ProtocolFailure, 0, {}},
        {"two lengths that differ", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nxx",
         QNetworkReply::ProtocolFailure, 0, {}},
        {"a length and chunks", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n",
         QNetworkReply::ProtocolFailure, 0, {}},
        {"a chunk over the bound", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFF\r\n",
         QNetworkReply::ProtocolFailure, 0, {}},
        {"a chunk longer than it said", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nxy\r\n0\r\n\r\n",
         QNetworkReply::ProtocolFailure, 0, {}},
        {"closed in the body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"par", QNetworkReply::RemoteHostClosedError, 0, {}},
        {"closed in the chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel",
         QNetworkReply::RemoteHostClosedError, 0, {}},
        {"closed in the head", "HTTP/1.1 200 OK\r\nContent-Le", QNetworkReply::RemoteHostClosedError, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new server for each row, because one gives its answer a single time.
        ScriptedServer server;
        server.answer = c.answer;
        const std::optional<Http1Answer> answer = exchange(request(server.url(QStringLiteral("/api/upload/chunk"))));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->error, c.error) << answer->errorString.toStdString();
        EXPECT_EQ(answer->status.value_or(0), c.status);
        EXPECT_EQ(answer->body, c.body);
        if (c.error == QNetworkReply::NoError)
            continue;
        EXPECT_FALSE(answer->errorString.isEmpty());

        // Fed a byte at a time the reader comes to the same end.
        Http1AnswerReader reader;
        bool fed = true;
        for (qsizetype i = 0; fed && i < c.answer.size(); ++i)
            fed = reader.feed(c.answer.constData() + i, 1);
        // Two endings are right here: a malformed answer makes feed return false, while a cut one
        // is accepted to its last byte but is then neither done nor complete when the peer closes.
        // Single bytes also split each CRLF and each number across calls.
        EXPECT_FALSE(fed && (reader.done() || reader.peerClosed()));
    }
    // The whole answers, a byte at a time.
    for (const auto &c : cases) {
        if (c.error != QNetworkReply::NoError)
            continue;
        SCOPED_TRACE(c.what);
        Http1AnswerReader reader;
        for (qsizetype i = 0; i < c.answer.size(); ++i)
            ASSERT_TRUE(reader.feed(c.answer.constData() + i, 1));
        // An answer with neither length nor chunks, such as the 409 row, is not done by itself:
        // peerClosed turns the close into its end. It is asked only when done is false.
        ASSERT_TRUE(reader.done() || reader.peerClosed());
        EXPECT_EQ(reader.status(), c.status);
        EXPECT_EQ(reader.takeBody(), c.body);
    }
}

// A server the client cannot trust, or none at all, is named as Qt names
// it, so the waiting side maps it as any other request's failure.
TEST_F(Http1ExchangeTest, NamesAnUntrustedServerAndARefusedConnection)
{
    ScriptedServer server;
    Http1Request untrusting = request(server.url(QStringLiteral("/x")));
    // The default configuration does not know the test CA, and the separate list is emptied too,
    // or the server would still be trusted.
    untrusting.ssl = QSslConfiguration::defaultConfiguration();
    untrusting.ownCas.clear();
    const std::optional<Http1Answer> refusedTrust = exchange(untrusting);
    ASSERT_TRUE(refusedTrust);
    EXPECT_EQ(refusedTrust->error, QNetworkReply::SslHandshakeFailedError);
    EXPECT_FALSE(refusedTrust->status);
    // The request carries an authorization header, so nothing of it may be sent before the
    // server's certificate has been accepted.
    EXPECT_TRUE(server.head.isEmpty());

    QTcpServer gone;
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
    // Taken while the server still listens; after the close this port refuses connections.
    const quint16 port = gone.serverPort();
    gone.close();
    const std::optional<Http1Answer> refused =
        exchange(request(QUrl(QStringLiteral("https://127.0.0.1:%1/x").arg(port))));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->error, QNetworkReply::ConnectionRefusedError);
}

// A chunk cancelled while its body is going out: the wait ends at once as
// cancelled, the connection closes and the rest of the body never goes.
TEST_F(Http1ExchangeTest, ACancelWhileTheBodyGoesOutClosesTheConnection)
{
    FakeClock fake;
    SelfAdvancingClock clock{fake};
    HttpTransport transport(clock, TestServer::instance().sslConfiguration());
    ScriptedServer server;
    // Not reading and a 64 KiB buffer together stall the upload: once this buffer and the system's
    // own are full, the client cannot write on.
    server.reading = false;
    server.readBuffer = 64 * 1024;
    server.answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}";
    // 48 MiB, far more than the buffers on the way are expected to hold, so most of the body is
    // still unsent at the cancel.
    const qint64 size = 48LL * 1024 * 1024;
    HttpRequest request;
    request.method = "POST";
    request.url = server.url(QStringLiteral("/api/upload/chunk"));
    request.body = QByteArray(size, 'c');
    request.fromSendingThread = true;
    request.cancelToken = std::make_shared<CancelToken>();
    qint64 reported = 0;
    request.onSendProgress = [&](qint64 sent, qint64) { reported = sent; };
    // Copied out first, because the request is moved into send on the next line and must not be
    // used after that.
    const CancelTokenPtr token = request.cancelToken;
    const Started<HttpResult> sending = startTask(transport.send(std::move(request)));
    // The server's buffer is full: the body is backed up behind it.
    ASSERT_TRUE(processEventsUntil([&] { return server.socket && server.socket->bytesAvailable() >= 32 * 1024; }));
    // By now at least 32 KiB lie unread at the server, so the cancel hits a body on its way and
    // not a request still connecting.
    token->cancel();
    ASSERT_TRUE(processEventsUntil([&] { return sending.done(); }));
    ASSERT_FALSE(sending.result().isResponse());
    EXPECT_EQ(sending.result().error().kind, HttpErrorKind::Cancel);

    // With its buffer full the server cannot see the close behind the unread bytes, so it has to
    // drain them first.
    server.readOn();
    ASSERT_TRUE(processEventsUntil([&] { return server.closed; }));
    // Half is 24 MiB. Both counts stay below it: what the server received, buffered bytes
    // included, and what the client reported as sent, so progress did not run ahead to the full
    // size.
    EXPECT_LT(server.received, size / 2);
    EXPECT_LT(reported, size / 2);
    EXPECT_TRUE(server.body.isEmpty()); // the request never came whole
}

} // namespace
