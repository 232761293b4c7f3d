/*
 * Carries one HTTPS request over its own TLS socket and reads the HTTP/1.x answer. Once the socket
 * is encrypted, writeHead() sends the head and topUp() feeds the body in pieces as the socket
 * drains; read() passes arriving bytes to Http1AnswerReader, a state machine that accepts them cut
 * at any point. Every ending, good or bad, goes through finish(), which sets m_ended, reports to
 * the listener once and leaves the closing of the socket to the event loop.
 */
#include "api/http1_exchange.h"

#include "api/tls_recheck.h"

#include <QtNetwork/QSslSocket>

#include <algorithm>
#include <cstring>
#include <limits>

namespace velmina {

namespace {

// Pieces of the body handed to the socket while less than this waits in
// it, so a cut stops the body within that much and progress is what left.
constexpr qint64 kWriteAhead = 256 * 1024;
// topUp() tests the amount waiting before it adds a piece, so the queue can pass kWriteAhead by
// almost one piece.
constexpr qint64 kPiece = 64 * 1024;

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // strchr also finds the terminating zero of the list, so a NUL byte would count as a token
    // character without the first test.
    return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Control characters other than a tab have no place in a head's text.
bool hasControl(QByteArrayView text)
{
    for (const char c : text) {
        // Where char is signed, a byte such as 0xE9 is negative and would pass for a control
        // character; as unsigned it is 233 and allowed.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f)
            return true;
    }
    return false;
}

QByteArrayView trimmedSpace(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

// A non-negative number in the given base that fits in qint64, nothing else.
std::optional<qint64> parseCount(QByteArrayView text, int base)
{
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        // Signs, blanks and prefixes such as "0x" end here too, as no digit matches them.
        if (digit < 0)
            return std::nullopt;
        // Checked before the multiplication, which could overflow. In base 10, with value
        // 922337203685477580 and digit 8, the bound is 922337203685477579, so the number is
        // refused; digit 7 gives exactly the largest qint64.
        if (value > (std::numeric_limits<qint64>::max() - digit) / base)
            return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

// The socket's failure as a network reply names it, so the waiting side
// maps it as it maps any other request's.
QNetworkReply::NetworkError replyError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::ProxyConnectionRefusedError:
        return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError:
        return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyNotFoundError:
        return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyProtocolError:
        return QNetworkReply::UnknownProxyError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

// Headers that frame the message or the connection: the exchange's own.
bool framingHeader(const QByteArray &name)
{
    // writeHead() writes Host, Content-Length and Connection itself. A caller's header of one of
    // these names is dropped silently, since a second copy could contradict the framing really
    // used.
    for (const char *own : {"host", "content-length", "transfer-encoding", "connection", "expect", "te", "upgrade",
                            "keep-alive"})
        if (name.compare(own, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// Returns false so that a parsing step can end with `return fail(...)`. The partial line, body and
// headers are dropped, and feed() refuses further bytes from then on.
bool Http1AnswerReader::fail(const char *why)
{
    m_state = State::Failed;
    m_failure = QString::fromLatin1(why);
    m_line = {};
    m_body = {};
    m_headers = {};
    return false;
}

// True means no error so far, not a complete answer; the caller asks done() for that. What is
// unfinished stays in m_line, m_left and m_state until the next piece.
bool Http1AnswerReader::feed(const char *data, qsizetype size)
{
    qsizetype at = 0;
    while (at < size) {
        switch (m_state) {
        case State::Failed:
            return false;
        case State::Done:
            return true; // what follows a whole answer is nobody's
        case State::Body:
        case State::ChunkData:
        case State::UntilClose: {
            const qsizetype take = m_state == State::UntilClose ? size - at
                                                                : static_cast<qsizetype>(std::min<qint64>(m_left, size - at));
            if (!takeBody(data + at, take))
                return false;
            at += take;
            if (m_state == State::UntilClose)
                break;
            m_left -= take;
            // A body of known length is complete at this point, while a chunk must still be
            // followed by its own line end, which ChunkEnd checks.
            if (m_left == 0)
                m_state = m_state == State::Body ? State::Done : State::ChunkEnd;
            break;
        }
        default: {
            // A line: up to its LF, within the bound with or without its CR.
            const char *end = static_cast<const char *>(memchr(data + at, '\n', static_cast<std::size_t>(size - at)));
            const qsizetype piece = end ? end - (data + at) : size - at;
            // The extra one leaves room for a CR that may be the last character. A line of
            // kMaxLine + 1 characters without a CR passes here and is refused by the second test
            // below.
            if (m_line.size() + piece > kMaxLine + 1)
                return fail("A line of the answer is too long");
            m_line.append(data + at, piece);
            at += piece;
            if (!end)
                return true;
            ++at; // the LF
            QByteArray line = std::exchange(m_line, {});
            // A line ended by a bare LF is accepted as well.
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.size() > kMaxLine)
                return fail("A line of the answer is too long");
            if (!takeLine(line))
                return false;
            break;
        }
        }
    }
    return m_state != State::Failed;
}

// Closing is a proper end only for a body with neither length nor chunks. With Content-Length 100
// and 60 bytes received, the state is still Body, so this returns false and the answer counts as
// cut off.
bool Http1AnswerReader::peerClosed()
{
    if (m_state == State::UntilClose)
        m_state = State::Done;
    return m_state == State::Done;
}

bool Http1AnswerReader::takeLine(const QByteArray &line)
{
    if (m_state == State::StatusLine || m_state == State::Headers || m_state == State::Trailers) {
        // The 2 stands for the line end, counted even if just an LF came. No line handler resets
        // the sum, so interim heads, the final head and the trailers share one bound.
        m_headBytes += line.size() + 2;
        if (m_headBytes > kMaxHead)
            return fail("The answer's head is too long");
    }
    switch (m_state) {
    case State::StatusLine:
        return statusLine(line);
    case State::Headers:
        return line.isEmpty() ? headEnded() : headerLine(line, false);
    case State::ChunkSize:
        return chunkSizeLine(line);
    case State::ChunkEnd:
        if (!line.isEmpty())
            return fail("A chunk of the answer does not end where it said");
        m_state = State::ChunkSize;
        return true;
    case State::Trailers:
        if (line.isEmpty()) {
            m_state = State::Done;
            return true;
        }
        return headerLine(line, true);
    default:
        return fail("Unexpected state");
    }
}

bool Http1AnswerReader::statusLine(const QByteArray &line)
{
    // "HTTP/1.x NNN" and an optional reason after a space.
    const bool shaped = line.size() >= 12 && line.startsWith("HTTP/1.") && (line[7] == '0' || line[7] == '1')
        && line[8] == ' ' && (line.size() == 12 || line[12] == ' ');
    // The shape test guarantees the 12 bytes that sliced(9, 3) needs. "HTTP/1.1 200 OK" gives 200;
    // "HTTP/1.1 2000" is refused because its thirteenth character is not a space.
    const std::optional<qint64> code = shaped ? parseCount(QByteArrayView(line).sliced(9, 3), 10) : std::nullopt;
    if (!code || *code < 100 || hasControl(line))
        return fail("The answer's status line is malformed");
    m_status = static_cast<int>(*code);
    // Starts afresh for each status line, so the headers of an interim answer do not mix with
    // those of the final one.
    m_headerCount = 0;
    m_headers.clear();
    m_state = State::Headers;
    return true;
}

bool Http1AnswerReader::headerLine(const QByteArray &line, bool trailer)
{
    if (++m_headerCount > kMaxHeaders)
        return fail("The answer has too many headers");
    const qsizetype colon = line.indexOf(':');
    // Refuses a line without a colon and one with an empty name. The token test below also refuses
    // a blank before the colon and a folded line, whose name would start with a blank.
    if (colon <= 0)
        return fail("A header of the answer is malformed");
    const QByteArrayView name = QByteArrayView(line).first(colon);
    const QByteArrayView value = trimmedSpace(QByteArrayView(line).sliced(colon + 1));
    for (const char c : name)
        if (!isTokenChar(c))
            return fail("A header of the answer is malformed");
    if (hasControl(value))
        return fail("A header of the answer is malformed");
    // Trailers are checked and counted like headers but not kept.
    if (!trailer)
        m_headers.append({name.toByteArray(), value.toByteArray()});
    return true;
}

bool Http1AnswerReader::headEnded()
{
    // An interim answer is followed by the real one.
    if (m_status >= 100 && m_status <= 199) {
        if (m_status == 101)
            return fail("The server switched protocols unasked");
        // The reader goes back to the status line, so any number of interim answers can come
        // first, as far as the shared head bound allows.
        m_state = State::StatusLine;
        return true;
    }
    std::optional<qint64> length;
    bool chunked = false;
    for (const auto &[name, value] : m_headers) {
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
            const std::optional<qint64> given = parseCount(value, 10);
            // A repeated length is accepted when the values agree: two headers saying 5 pass, 5
            // and 6 fail, and a single "5, 5" fails because the comma is no digit.
            if (!given || (length && *length != *given))
                return fail("The answer's length is malformed");
            length = given;
        } else if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
            // Chunked is the one coding handled, and once; "gzip, chunked" is refused as a whole.
            if (chunked || value.compare("chunked", Qt::CaseInsensitive) != 0)
                return fail("The answer's transfer encoding is not supported");
            chunked = true;
        }
    }
    // Length and chunks could put the end of the body in two different places, so neither is
    // preferred.
    if (chunked && length)
        return fail("The answer's length is given twice");
    if (length && *length > kMaxBody)
        return fail("The answer is longer than allowed");
    // These answers have no body whatever their headers say. Without this test a HEAD answer with
    // Content-Length 500 would wait for 500 bytes that never come.
    if (m_headRequest || m_status == 204 || m_status == 304 || (length && *length == 0)) {
        m_state = State::Done;
    } else if (chunked) {
        m_state = State::ChunkSize;
    } else if (length) {
        m_left = *length;
        // Reserves memory on the server's word, which is why the bound on the length must be
        // tested first.
        m_body.reserve(static_cast<qsizetype>(*length));
        m_state = State::Body;
    } else {
        m_state = State::UntilClose;
    }
    return true;
}

bool Http1AnswerReader::chunkSizeLine(const QByteArray &line)
{
    QByteArrayView size(line);
    // What follows a semicolon is ignored: "1A;name=x" is read as "1A", a chunk of 26 bytes.
    if (const qsizetype extension = size.indexOf(';'); extension >= 0)
        size = size.first(extension);
    const std::optional<qint64> count = parseCount(trimmedSpace(size), 16);
    if (!count)
        return fail("A chunk size of the answer is malformed");
    // Written as a subtraction because adding a count near the qint64 maximum to the body's size
    // would overflow. takeBody() keeps the size within kMaxBody, so the difference is never
    // negative.
    if (*count > kMaxBody - m_body.size())
        return fail("The answer is longer than allowed");
    if (*count == 0) {
        m_state = State::Trailers;
        return true;
    }
    m_left = *count;
    m_state = State::ChunkData;
    return true;
}

bool Http1AnswerReader::takeBody(const char *data, qsizetype size)
{
    // For a body that runs until the close no size was announced, so this is its only bound.
    if (m_body.size() + size > kMaxBody)
        return fail("The answer is longer than allowed");
    m_body.append(data, size);
    return true;
}

Http1Exchange::Http1Exchange(Listener listener, QObject *parent)
    : QObject(parent)
    , m_listener(std::move(listener))
{
}

// Deleting a running exchange cancels it without a call to the listener's finished().
Http1Exchange::~Http1Exchange()
{
    m_ended = true;
    close();
}

// Never from inside one of the socket's own signals: it may be emitted in
// the middle of the TLS backend's work, which an abort would pull from
// under it. A socket deleted goes with the flushes it had queued.
void Http1Exchange::close()
{
    if (!m_socket)
        return;
    QSslSocket *socket = m_socket;
    m_socket = nullptr;
    // Disconnected before the abort, whose own signals would otherwise lead back into
    // socketFailed().
    socket->disconnect(this);
    socket->abort();
    delete socket;
}

void Http1Exchange::start(Http1Request request)
{
    m_request = std::move(request);
    m_reader = Http1AnswerReader(m_request.method == "HEAD");
    for (const auto &[name, value] : m_request.headers) {
        // A line break inside a name or value would start a new line of the head, so the request
        // fails before a socket exists. The listener's finished() is then called from within
        // start(), before it returns.
        if (name.isEmpty() || hasControl(name) || hasControl(value) || name.contains(':')) {
            fail(QNetworkReply::ProtocolInvalidOperationError, QStringLiteral("A header of the request is malformed"));
            return;
        }
    }
    auto *socket = new QSslSocket(this);
    m_socket = socket;
    // The application's proxy, as Qt's own HTTP client would use: none is
    // configured.
    QSslConfiguration ssl = m_request.ssl;
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // The reader understands HTTP/1.x only, so no other protocol is offered in the handshake.
    ssl.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
    socket->setSslConfiguration(ssl);
    socket->setReadBufferSize(1024 * 1024);
    connect(socket, &QAbstractSocket::connected, this,
            [socket] { socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
    // The errors have to be ignored inside this direct slot: once it returns without that, the
    // socket gives up the handshake and the failure arrives through errorOccurred.
    connect(socket, &QSslSocket::sslErrors, this, [this, socket](const QList<QSslError> &errors) {
        if (chainTrustedByOwnCas(errors, socket->peerCertificateChain(), m_request.ownCas, m_request.url.host()))
            socket->ignoreSslErrors(errors);
    });
    connect(socket, &QSslSocket::encrypted, this, [this] {
        // Set before topUp(), which does nothing until then. The head must be written first so
        // that the body follows it in the stream.
        m_encrypted = true;
        if (m_listener.encrypted)
            m_listener.encrypted();
        writeHead();
        topUp();
    });
    connect(socket, &QIODevice::bytesWritten, this, [this] { topUp(); });
    // bytesWritten tells of plain bytes passed on for encryption, this signal of encrypted bytes
    // leaving the socket. topUp() needs both, as it calls the request sent only when both buffers
    // are empty.
    connect(socket, &QSslSocket::encryptedBytesWritten, this, [this] { topUp(); });
    connect(socket, &QIODevice::readyRead, this, [this] { read(); });
    connect(socket, &QAbstractSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) { socketFailed(error); });
    // A close can arrive as an error, as this signal, or as both; after the first one that ends
    // the exchange, m_ended turns the other away.
    connect(socket, &QAbstractSocket::disconnected, this,
            [this] { socketFailed(QAbstractSocket::RemoteHostClosedError); });
    socket->connectToHostEncrypted(m_request.url.host(), static_cast<quint16>(m_request.url.port(443)));
}

void Http1Exchange::writeHead()
{
    QByteArray target = m_request.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    QByteArray host = m_request.url.host(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 host without its brackets, which the Host header needs to tell the
    // address from the port.
    if (host.contains(':'))
        host = '[' + host + ']';
    if (const int port = m_request.url.port(443); port != 443)
        host += ':' + QByteArray::number(port);
    QByteArray head = m_request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto &[name, value] : m_request.headers)
        if (!framingHeader(name))
            head += name + ": " + value + "\r\n";
    // The length is stated even for an empty body, as 0. Asking the server to close fits an
    // exchange that uses its connection for one request.
    head += "Content-Length: " + QByteArray::number(m_request.body.size()) + "\r\nConnection: close\r\n\r\n";
    m_socket->write(head);
}

void Http1Exchange::topUp()
{
    if (m_ended || !m_encrypted || m_sent)
        return;
    if (m_listener.cut && m_listener.cut())
        return; // the wait has ended: its deleting this closes the socket
    const qint64 total = m_request.body.size();
    qint64 waiting = m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite();
    while (m_written < total && waiting < kWriteAhead) {
        const qint64 piece = std::min(kPiece, total - m_written);
        const qint64 taken = m_socket->write(m_request.body.constData() + m_written, piece);
        if (taken <= 0)
            return; // the socket's error comes as news
        m_written += taken;
        waiting += taken;
    }
    // What is still in the socket has not gone yet; its head is counted in
    // as body, which a progress bar never shows.
    const qint64 sent = std::clamp<qint64>(m_written - waiting, 0, total);
    // With 262144 bytes written and 100000 still waiting, 162144 are reported. The waiting bytes
    // include the head and the TLS overhead, so early on the difference can be negative and is
    // clamped to 0. An unchanged number is not reported again.
    if (sent != m_reported && m_listener.sending) {
        m_reported = sent;
        // Members are read after this call, so the listener must not delete the exchange from
        // inside it.
        m_listener.sending(sent, total);
    }
    // With an empty body this holds as soon as the head has left. Setting m_sent stops later calls
    // at the top, before they would take the emptied body for the total.
    if (!m_sent && m_written == total && waiting == 0) {
        m_sent = true;
        m_request.body = {}; // all of it is out
        if (m_listener.receiving)
            m_listener.receiving();
    }
}

void Http1Exchange::read()
{
    if (m_ended)
        return;
    const QByteArray piece = m_socket->readAll();
    if (piece.isEmpty())
        return;
    // Called for each piece that arrives, so the listener may hear it many times, and even before
    // the request is fully sent if the server answers early.
    if (m_listener.receiving)
        m_listener.receiving();
    if (!m_reader.feed(piece.constData(), piece.size())) {
        fail(QNetworkReply::ProtocolFailure, m_reader.failure());
        return;
    }
    // Does not wait for m_sent: a whole answer ends the exchange even while part of the request
    // body is unsent.
    if (m_reader.done())
        finishWhole();
}

void Http1Exchange::finishWhole()
{
    Http1Answer answer;
    answer.status = m_reader.status();
    answer.headers = m_reader.takeHeaders();
    answer.body = m_reader.takeBody();
    finish(std::move(answer));
}

void Http1Exchange::socketFailed(int socketError)
{
    if (m_ended)
        return;
    const auto error = static_cast<QAbstractSocket::SocketError>(socketError);
    if (error == QAbstractSocket::RemoteHostClosedError) {
        // Bytes still in the socket may complete the answer, so they are read before the close is
        // judged. That read may itself finish or fail the exchange, hence the second look at
        // m_ended.
        read(); // what came before the close
        if (m_ended)
            return;
        if (m_reader.peerClosed()) {
            finishWhole();
            return;
        }
    }
    fail(replyError(error), m_socket ? m_socket->errorString() : QString());
}

void Http1Exchange::fail(QNetworkReply::NetworkError error, const QString &text)
{
    Http1Answer answer;
    answer.error = error;
    answer.errorString = text;
    finish(std::move(answer));
}

void Http1Exchange::finish(Http1Answer answer)
{
    // Several paths can reach this point for one exchange; the first decides the outcome and the
    // rest are ignored.
    if (m_ended)
        return;
    m_ended = true;
    if (m_socket)
        m_socket->disconnect(this);
    // Queued because finish() often runs inside one of the socket's signals, where close() must
    // not be called. If the exchange is deleted first, the queued call goes with it and the
    // destructor closes the socket.
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
    if (m_listener.finished)
        m_listener.finished(std::move(answer));
}

} // namespace velmina
