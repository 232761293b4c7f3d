/*
 * Downloads a web page over TLS, picks a title and an image address from its start tags, then
 * downloads and measures that image. LinkPagePreviewService::load answers from a list of shared
 * tasks or starts fetchPreview, which runs download for the page and, when the page names an
 * image, once more for that. For a request, download checks the URI, turns the host into an
 * address with publicAddressOf and drives one Exchange; a redirect goes through the same steps
 * again. The Clock is held by reference throughout, so it has to outlive the fetches.
 */
#include "services/link_page_preview.h"

#include "utils/completion.h"
#include "utils/html_entities.h"

#include <QtCore/QBuffer>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringDecoder>
#include <QtGui/QImageReader>
#include <QtNetwork/QHostInfo>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QSslSocket>

namespace velmina {

namespace {

// Tested while the blank line that ends the head is still missing, so endless headers cannot make
// the buffer grow without bound.
constexpr qint64 kMaxHeadBytes = 32 * 1024;

// ---- addresses ---------------------------------------------------------------------

bool isPublicIpv4(quint32 ip)
{
    // The first octet sits in the top bits: 0x0A000001 gives a = 10, b = 0, c = 0 and is refused
    // by the next test.
    const quint32 a = ip >> 24, b = (ip >> 16) & 0xFF, c = (ip >> 8) & 0xFF;
    // Multicast, the reserved block and the broadcast address fill the range from 224 up, so one
    // comparison covers them.
    if (a == 0 || a == 10 || a == 127 || a >= 224)
        return false;
    if (a == 100 && b >= 64 && b <= 127)
        return false; // shared address space
    // With a = 172, b = 16 and b = 31 are refused, while 15 and 32 go on to the later tests.
    if ((a == 169 && b == 254) || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168))
        return false;
    if (a == 192 && b == 0)
        return false; // protocol assignments and documentation
    if (a == 192 && b == 88 && c == 99)
        return false;
    // Two neighbouring values of b form the one block set aside for benchmarks.
    if (a == 198 && (b == 18 || b == 19))
        return false;
    if ((a == 198 && b == 51 && c == 100) || (a == 203 && b == 0 && c == 113))
        return false;
    return true;
}

// Joins four bytes, first byte highest: 1, 2, 3, 4 give 0x01020304. The offset must be 12 or less,
// since an IPv6 address has sixteen bytes.
quint32 ipv4At(const Q_IPV6ADDR &bytes, int offset)
{
    // The cast comes before the shift because a byte is otherwise promoted to a signed int, where
    // 0x80 or more shifted left by 24 does not fit.
    return (quint32(bytes[offset]) << 24) | (quint32(bytes[offset + 1]) << 16) | (quint32(bytes[offset + 2]) << 8)
        | quint32(bytes[offset + 3]);
}

// The order matters. Forms that carry an IPv4 address are settled by that address first, then come
// the refused blocks, and at the end just one range is let through. A 6to4 address also begins
// with 0x20, so the last test on its own would accept one that wraps a private host.
bool isPublicIpv6(const Q_IPV6ADDR &b)
{
    // True when bytes 0 to 9 are zero. For ::1 bytes 10 and 11 are zero as well, so its last four
    // bytes are read as an IPv4 address with first octet 0, which is refused.
    bool zeroTo10 = true;
    for (int i = 0; i < 10; ++i)
        zeroTo10 = zeroTo10 && b[i] == 0;
    // ::ffff:a.b.c.d (mapped) and ::a.b.c.d (compatible, also :: and ::1).
    if (zeroTo10 && ((b[10] == 0xFF && b[11] == 0xFF) || (b[10] == 0 && b[11] == 0)))
        return isPublicIpv4(ipv4At(b, 12));
    // 64:ff9b::a.b.c.d (translated) and 2002:a.b.c.d:: (6to4) name an IPv4 host.
    if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xFF && b[3] == 0x9B)
        return isPublicIpv4(ipv4At(b, 12));
    // Here the IPv4 host follows the two-byte prefix in bytes 2 to 5, whereas the translated form
    // above keeps it in the last four.
    if (b[0] == 0x20 && b[1] == 0x02)
        return isPublicIpv4(ipv4At(b, 2));
    if (b[0] == 0xFF)
        return false; // multicast
    // The mask clears the lowest bit, so 0xFC and 0xFD both match.
    if ((b[0] & 0xFE) == 0xFC)
        return false; // unique local
    if (b[0] == 0xFE && (b[1] & 0xC0) != 0)
        return false; // link-local and the old site-local (fe80::/10, fec0::/10)
    // This block and the Teredo one below lie inside 2000::/3, so the closing test would let them
    // pass.
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0D && b[3] == 0xB8)
        return false; // documentation
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x00 && b[3] == 0x00)
        return false; // Teredo tunnels hide the real host
    if (b[0] == 0x01 && b[1] == 0x00 && b[2] == 0 && b[3] == 0 && b[4] == 0 && b[5] == 0 && b[6] == 0 && b[7] == 0)
        return false; // discard-only
    // The mask keeps the top three bits: first bytes 0x20 to 0x3F pass and others are refused.
    return (b[0] & 0xE0) == 0x20; // only global unicast (2000::/3) is left
}

// ---- one HTTP/1.1 exchange over TLS -------------------------------------------------------

using Headers = QList<QPair<QByteArray, QByteArray>>; // names in lower case

// For a repeated header the last value is returned and *several becomes true. It is not set to
// false here, so the caller must start it that way. The comparison is exact, so `name` has to be
// in lower case. An absent header gives nullopt, which is not the same as a header with an empty
// value.
std::optional<QByteArray> onlyHeader(const Headers &headers, const QByteArray &name, bool *several = nullptr)
{
    std::optional<QByteArray> found;
    for (const auto &[key, value] : headers) {
        if (key != name)
            continue;
        if (found && several)
            *several = true;
        found = value;
    }
    return found;
}

// A GET on a connection of its own to a checked address, with the original
// host name for TLS and the Host header. The head is handed to `acceptHead`;
// the body is read only when it says so, within the byte limit and the time
// limits.
class Exchange {
public:
    // `address` and `port` say where the socket goes, `hostName` says who must answer there. They
    // are separate because the connection is made to an address that was already checked, not to
    // the name.
    struct Target {
        QHostAddress address;
        quint16 port = 443;
        QString hostName; // ASCII form
        QByteArray pathAndQuery;
        QByteArray accept;
    };
    // HeadOnly means that the head was read and acceptHead declined the body. Status and headers
    // are then usable, which is how download gets to see a redirect.
    enum class Result { Failed, HeadOnly, Complete };

    Exchange(Clock &clock, const QSslConfiguration &ssl, qint64 byteLimit, std::function<bool(int, const Headers &)> acceptHead)
        : m_clock(clock)
        , m_limit(byteLimit)
        , m_acceptHead(std::move(acceptHead))
    {
        // Through a proxy the socket would talk to the proxy's address instead of the one that was
        // checked.
        m_socket.setProxy(QNetworkProxy::NoProxy);
        m_socket.setSslConfiguration(ssl);
    }

    void start(const Target &target)
    {
        QObject *ctx = &m_context; // the socket's handlers go with the exchange
        // The target is captured by value because the handshake ends long after start has
        // returned.
        QObject::connect(&m_socket, &QSslSocket::encrypted, ctx, [this, target] { onEncrypted(target); });
        QObject::connect(&m_socket, &QSslSocket::readyRead, ctx, [this] { onReadyRead(); });
        QObject::connect(&m_socket, &QSslSocket::disconnected, ctx, [this] { onClosed(); });
        // A peer that hangs up may be the regular end of a body without a length, so this error
        // takes the same path as `disconnected`. One close can raise both signals; finish ignores
        // the second.
        QObject::connect(&m_socket, &QSslSocket::errorOccurred, ctx, [this](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::RemoteHostClosedError)
                onClosed();
            else
                finish(Result::Failed);
        });
        // One limit spans the TCP connect and the TLS handshake, as the timer is armed again in
        // onEncrypted and not between the two.
        armTimer(LinkPagePreviewService::kConnectLimit);
        // The third argument is the name the certificate is verified against; without it the check
        // would use the bare address.
        m_socket.connectToHostEncrypted(target.address.toString(), target.port, target.hostName);
    }

    const Completion<> &done() const { return m_done; }
    Result result() const { return m_result; }
    int status() const { return m_status; }
    const Headers &headers() const { return m_headers; }
    const QByteArray &body() const { return m_body; }

private:
    enum class Phase { Connecting, Head, Body, Done };
    enum class Framing { Length, Chunked, UntilClose };

    // m_timer is one slot for the limit of the current step: connecting, then the head, then the
    // whole body, which readHead sets itself.
    void armTimer(Duration limit)
    {
        m_timer = m_clock.singleShot(limit, [this] { finish(Result::Failed); });
    }

    void onEncrypted(const Target &target)
    {
        // "Connection: close" lets a body without a length end with the connection. The identity
        // encoding asks for bytes that need no unpacking, so the byte limit counts what is kept.
        // The path and query go into the request line unchanged and must already be
        // percent-encoded.
        QByteArray request = "GET " + target.pathAndQuery + " HTTP/1.1\r\nHost: " + target.hostName.toLatin1();
        request += "\r\nAccept: " + target.accept;
        request += "\r\nAccept-Encoding: identity\r\nConnection: close\r\nUser-Agent: VelminaLinkPreview/1.0\r\n\r\n";
        m_socket.write(request);
        m_phase = Phase::Head;
        armTimer(LinkPagePreviewService::kStepLimit);
    }

    void onReadyRead()
    {
        if (m_phase == Phase::Done)
            return;
        // Bytes pile up here until a step can use them. readHead leaves what follows the head in
        // the buffer, so body bytes from the same read are handled right away, and a
        // Content-Length of 0 completes without a further read.
        m_buffer += m_socket.readAll();
        if (m_phase == Phase::Head && !readHead())
            return;
        if (m_phase == Phase::Body)
            readBody(false);
    }

    void onClosed()
    {
        // What the socket still holds is read before the last look at the body. A body without a
        // length completes there; one cut short of its length or final chunk does not, and ends as
        // Failed below.
        if (m_phase == Phase::Body) {
            m_buffer += m_socket.readAll();
            readBody(true);
        }
        finish(Result::Failed); // nothing when already finished
    }

    // false while the head is incomplete or when the exchange ended.
    bool readHead()
    {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_buffer.size() > kMaxHeadBytes)
                finish(Result::Failed);
            return false;
        }
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        m_buffer.remove(0, end + 4);
        // "HTTP/1.1 200 OK" splits into three parts and the second is the status. value() yields
        // an empty text for a missing part, so a short line fails in toInt instead of reading past
        // the list.
        const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
        bool ok = false;
        m_status = statusLine.value(1).toInt(&ok);
        if (!statusLine.value(0).startsWith("HTTP/1.") || !ok) {
            finish(Result::Failed);
            return false;
        }
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                m_headers.append({lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed()});
        }
        // Asked before the framing headers are looked at, so a redirect is reported as HeadOnly
        // whatever it says about its body.
        if (!m_acceptHead(m_status, m_headers)) {
            finish(Result::HeadOnly);
            return false;
        }
        bool several = false;
        const auto transfer = onlyHeader(m_headers, "transfer-encoding");
        const auto length = onlyHeader(m_headers, "content-length", &several);
        // Chunked coding takes precedence over a length, as in HTTP/1.1. Without it, a length that
        // is repeated, negative or not a number fails the exchange, even when repeated values
        // agree.
        if (transfer && transfer->toLower().contains("chunked")) {
            m_framing = Framing::Chunked;
        } else if (length) {
            m_remaining = length->toLongLong(&ok);
            if (!ok || several || m_remaining < 0) {
                finish(Result::Failed);
                return false;
            }
            m_framing = Framing::Length;
        } else {
            m_framing = Framing::UntilClose;
        }
        m_phase = Phase::Body;
        // take compares against this start time, so a body that runs too long is also caught when
        // bytes arrive before the timer has fired.
        m_bodyStarted = m_clock.monotonic();
        m_timer = m_clock.singleShot(LinkPagePreviewService::kBodyLimit, [this] { finish(Result::Failed); });
        m_idle = m_clock.singleShot(LinkPagePreviewService::kIdleLimit, [this] { finish(Result::Failed); });
        return true;
    }

    // Adds decoded bytes; false (and the exchange failed) past a limit.
    bool take(const QByteArray &piece)
    {
        // Tested before appending, so m_body does not grow past the limit: with 196608 allowed and
        // 196600 held, a piece of 8 bytes fits and one of 9 fails.
        if (m_body.size() + piece.size() > m_limit || m_clock.monotonic() - m_bodyStarted > LinkPagePreviewService::kBodyLimit) {
            finish(Result::Failed);
            return false;
        }
        m_body += piece;
        return true;
    }

    // `closed` says that no more bytes will come. It matters just for UntilClose, since the other
    // framings know their own end. A call also restarts the idle limit, which therefore measures
    // the gap between reads.
    void readBody(bool closed)
    {
        m_idle = m_clock.singleShot(LinkPagePreviewService::kIdleLimit, [this] { finish(Result::Failed); });
        switch (m_framing) {
        case Framing::UntilClose:
            if (!take(std::exchange(m_buffer, {})))
                return;
            if (closed)
                finish(Result::Complete);
            return;
        case Framing::Length: {
            // left() takes at most what is still due: with 100 bytes remaining and 150 buffered,
            // 100 are taken and the body is complete.
            const QByteArray piece = m_buffer.left(m_remaining);
            m_buffer.remove(0, piece.size());
            m_remaining -= piece.size();
            if (!take(piece))
                return;
            if (m_remaining == 0)
                finish(Result::Complete);
            return;
        }
        case Framing::Chunked:
            // One read may bring several chunks, so the loop goes on until the buffer holds no
            // whole one.
            while (m_phase == Phase::Body) {
                const qsizetype lineEnd = m_buffer.indexOf("\r\n");
                if (lineEnd < 0)
                    return;
                bool ok = false;
                // The size is hexadecimal and may be followed by an extension after a semicolon:
                // "1a;x=1" gives 26.
                const qint64 size = m_buffer.left(lineEnd).split(';').value(0).trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0) {
                    finish(Result::Failed);
                    return;
                }
                if (size == 0) {
                    finish(Result::Complete); // trailers are not read
                    return;
                }
                if (m_body.size() + size > m_limit) {
                    finish(Result::Failed);
                    return;
                }
                // Waits for the size line, the data and both line ends, and leaves the buffer as
                // it is meanwhile, so the next read parses the same size line again. A size line
                // of 2 characters announcing 26 bytes needs 2 + 2 + 26 + 2 = 32.
                if (m_buffer.size() < lineEnd + 2 + size + 2)
                    return;
                if (!take(m_buffer.mid(lineEnd + 2, size)))
                    return;
                m_buffer.remove(0, lineEnd + 2 + size + 2);
            }
            return;
        }
    }

    // The first result stands. The phase changes before abort(), because abort() can raise
    // `disconnected`, which leads back here through onClosed; the guard then keeps m_done from
    // completing twice.
    void finish(Result result)
    {
        if (m_phase == Phase::Done)
            return;
        m_phase = Phase::Done;
        m_result = result;
        m_timer.reset();
        m_idle.reset();
        m_socket.abort(); // the connection is never reused
        m_done.complete();
    }

    Clock &m_clock;
    qint64 m_limit;
    std::function<bool(int, const Headers &)> m_acceptHead;
    QSslSocket m_socket;
    // Declared after the socket and so destroyed before it: signals the socket raises while it is
    // torn down no longer reach a handler.
    QObject m_context;
    // The waiter goes on from the event loop, never inside the socket's signal.
    Completion<> m_done{CompletionResume::NextTurn};
    Timer m_timer;
    Timer m_idle;
    Phase m_phase = Phase::Connecting;
    Framing m_framing = Framing::UntilClose;
    qint64 m_remaining = 0;
    Duration m_bodyStarted{0};
    QByteArray m_buffer;
    int m_status = 0;
    Headers m_headers;
    QByteArray m_body;
    Result m_result = Result::Failed;
};

// ---- downloads -----------------------------------------------------------------------------

enum class Mode { Page, Image };

// Applied to the first address and again after a redirect. An image address may carry a query and
// a page address may not; the other conditions are the same.
bool allowedUri(const QUrl &uri, Mode mode)
{
    if (mode == Mode::Page)
        return LinkPagePreview::isFetchable(uri);
    return uri.isValid() && uri.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && !uri.host().isEmpty()
        && uri.userInfo().isEmpty() && uri.port(443) == 443;
}

// "Text/HTML; charset=utf-8" becomes "text/html". A missing header gives an empty type, which is
// in neither list of acceptableType.
QByteArray mediaType(const Headers &headers)
{
    return onlyHeader(headers, "content-type").value_or(QByteArray()).split(';').value(0).trimmed().toLower();
}

bool acceptableType(const QByteArray &type, Mode mode)
{
    static const QList<QByteArray> pages{"text/html", "application/xhtml+xml"};
    static const QList<QByteArray> images{"image/jpeg", "image/png",  "image/webp",
                                          "image/gif",  "image/avif", "image/x-icon",
                                          "image/vnd.microsoft.icon"};
    return (mode == Mode::Page ? pages : images).contains(type);
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The first address of the host that a preview may connect to.
QCoro::Task<std::optional<QHostAddress>> publicAddressOf(Clock &clock, const PreviewNetwork &network, QString host)
{
    QList<QHostAddress> addresses;
    // An address written as a literal needs no lookup but still has to pass the public test below.
    if (const QHostAddress literal(host); !literal.isNull()) {
        addresses = {literal};
    } else {
        // The waiter goes on from the event loop, never inside the lookup's
        // answer; an answer after this frame ended finds nothing to complete.
        Completion<QList<QHostAddress>> lookedUp(CompletionResume::NextTurn);
        QObject context; // the lookup's delivery goes with this frame
        const std::function<void(QList<QHostAddress>)> done = lookedUp.completer();
        // The timer and the lookup share one completer: a time-out delivers an empty list, which
        // ends as nullopt like a failed lookup.
        const Timer limit = clock.singleShot(LinkPagePreviewService::kLookupLimit, [done] { done({}); });
        if (network.resolve) {
            network.resolve(host, &context, done);
        } else {
            QHostInfo::lookupHost(host, &context, [done](const QHostInfo &info) {
                done(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>());
            });
        }
        auto waiting = lookedUp.wait();
        addresses = co_await std::move(waiting);
    }
    // Addresses are tried in the resolver's order and the first public one is taken. The caller
    // makes a single connection attempt and does not come back for the next address.
    for (const QHostAddress &address : addresses) {
        if (isPublicPreviewAddress(address))
            co_return address;
    }
    co_return std::nullopt;
}

struct Downloaded {
    QByteArray bytes;
    QUrl uri; // after redirects
};

// Makes up to four requests, going round again for a redirect with the new address in `uri`. The
// address returned is the last one, so that relative references in a page resolve against where it
// was really found.
QCoro::Task<std::optional<Downloaded>> download(Clock &clock, PreviewNetwork network, QUrl uri, Mode mode, qint64 limit)
{
    for (int request = 0; request < LinkPagePreviewService::kMaxRequests; ++request) {
        if (!allowedUri(uri, mode))
            co_return std::nullopt;
        // The encoded form is plain ASCII also for international names, as the lookup, the
        // certificate check and the Host header need it.
        const QString host = uri.host(QUrl::FullyEncoded);
        QCoro::Task<std::optional<QHostAddress>> lookup = publicAddressOf(clock, network, host);
        const std::optional<QHostAddress> address = co_await std::move(lookup);
        if (!address)
            co_return std::nullopt;

        Exchange::Target target;
        target.address = *address;
        // The route is applied after the address has passed the public test, so a replacement does
        // not get tested itself.
        if (network.route)
            std::tie(target.address, target.port) = network.route(*address, 443);
        target.hostName = host;
        target.pathAndQuery = uri.path(QUrl::FullyEncoded).toLatin1();
        if (target.pathAndQuery.isEmpty())
            target.pathAndQuery = "/";
        if (uri.hasQuery())
            target.pathAndQuery += '?' + uri.query(QUrl::FullyEncoded).toLatin1();
        target.accept = mode == Mode::Page ? "text/html" : "image/*";

        // Declines a wrong type or a declared length above the limit before the body is read. A
        // length that is not a number counts as 0 here and is left to readHead.
        const auto acceptHead = [mode, limit](int status, const Headers &headers) {
            if (status != 200)
                return false;
            if (const auto length = onlyHeader(headers, "content-length"); length && length->toLongLong() > limit)
                return false;
            return acceptableType(mediaType(headers), mode);
        };
        Exchange exchange(clock, network.ssl, limit, acceptHead);
        exchange.start(target);
        auto finished = exchange.done().wait();
        co_await std::move(finished);

        if (exchange.result() == Exchange::Result::Complete)
            co_return Downloaded{exchange.body(), uri};
        // HeadOnly also comes from a 200 whose type or length was declined, so the status has to
        // tell whether there is a redirect to follow.
        if (exchange.result() == Exchange::Result::Failed || !isRedirect(exchange.status()))
            co_return std::nullopt;
        bool several = false;
        const auto location = onlyHeader(exchange.headers(), "location", &several);
        if (!location || several)
            co_return std::nullopt;
        const QUrl next(QString::fromUtf8(*location), QUrl::StrictMode);
        if (!next.isValid())
            co_return std::nullopt;
        // A relative location is resolved against the address just asked: "/b#x" received from
        // "/a" leads to "/b" on the same host.
        uri = uri.resolved(next).adjusted(QUrl::RemoveFragment);
    }
    co_return std::nullopt; // more than three redirects
}

// ---- reading the page ------------------------------------------------------------------------

using Attributes = QList<QPair<QString, QString>>; // names in lower case, values decoded

struct Tag {
    QString name; // lower case
    Attributes attributes;
};

// A missing attribute gives a null text; hasAttribute tells it apart from one that is present but
// empty.
QString attribute(const Tag &tag, const char *name)
{
    for (const auto &[key, value] : tag.attributes) {
        if (key == QLatin1String(name))
            return value;
    }
    return QString();
}

bool hasAttribute(const Tag &tag, const char *name)
{
    for (const auto &pair : tag.attributes) {
        if (pair.first == QLatin1String(name))
            return true;
    }
    return false;
}

// The start tags of a document in order, and the text of its first title.
// A forgiving scan, not a full parser: comments, scripts and styles are
// skipped, attributes may be quoted or bare.
struct ScannedPage {
    QList<Tag> tags;
    std::optional<QString> titleText;
};

// `at` moves past whatever was just read. A comment or tag that is not closed ends the scan, and
// the tags found up to there are kept.
ScannedPage scanPage(const QString &html)
{
    static const QRegularExpression attributeRe(
        QStringLiteral(R"re(([^\s"'>/=]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))?)re"));
    ScannedPage page;
    qsizetype at = 0;
    while (true) {
        const qsizetype open = html.indexOf(QLatin1Char('<'), at);
        if (open < 0 || open + 1 >= html.size())
            break;
        if (html.mid(open, 4) == QLatin1String("<!--")) {
            const qsizetype close = html.indexOf(QLatin1String("-->"), open + 4);
            if (close < 0)
                break;
            at = close + 3;
            continue;
        }
        const qsizetype close = html.indexOf(QLatin1Char('>'), open);
        if (close < 0)
            break;
        at = close + 1;
        const QString inside = html.mid(open + 1, close - open - 1);
        qsizetype nameEnd = 0;
        while (nameEnd < inside.size() && !inside[nameEnd].isSpace() && inside[nameEnd] != QLatin1Char('/'))
            ++nameEnd;
        Tag tag{inside.left(nameEnd).toLower(), {}};
        // An end tag such as "/script" stops at its slash and has an empty name; a doctype begins
        // with an exclamation mark. Both are skipped here.
        if (tag.name.isEmpty() || !tag.name[0].isLetter())
            continue;
        auto it = attributeRe.globalMatch(inside.mid(nameEnd));
        while (it.hasNext()) {
            const auto m = it.next();
            QString value = m.captured(2);
            // A group that took no part in the match is null, while an empty quoted value is empty
            // but not null. Testing for null keeps content="" as a real, empty value.
            if (value.isNull())
                value = m.captured(3);
            if (value.isNull())
                value = m.captured(4);
            tag.attributes.append({m.captured(1).toLower(), decodeHtmlEntities(value)});
        }
        if (tag.name == QLatin1String("script") || tag.name == QLatin1String("style")) {
            // The scan resumes at the end tag itself, so markup written inside a script or style
            // does not become a tag. Without an end tag the rest of the document is skipped.
            const qsizetype end = html.indexOf(QStringLiteral("</") + tag.name, at, Qt::CaseInsensitive);
            at = end < 0 ? html.size() : end;
        } else if (tag.name == QLatin1String("title") && !page.titleText) {
            const qsizetype end = html.indexOf(QLatin1String("</title"), at, Qt::CaseInsensitive);
            // Taken as plain text up to the end tag, with any "<" in it. A length of -1 takes the
            // rest of the document when the end tag is missing.
            page.titleText = decodeHtmlEntities(html.mid(at, end < 0 ? -1 : end - at));
            if (end >= 0)
                at = end;
        }
        page.tags.append(std::move(tag));
    }
    return page;
}

std::optional<QString> metaContent(const ScannedPage &page, const char *property, const char *name)
{
    for (const Tag &tag : page.tags) {
        if (tag.name != QLatin1String("meta"))
            continue;
        // The first tag that matches by either attribute decides, in document order, so `property`
        // has no precedence over `name`.
        if (attribute(tag, "property") == QLatin1String(property) || attribute(tag, "name") == QLatin1String(name)) {
            if (!hasAttribute(tag, "content"))
                return std::nullopt;
            return attribute(tag, "content").trimmed();
        }
    }
    return std::nullopt;
}

std::optional<QString> pageTitle(const ScannedPage &page)
{
    std::optional<QString> title = metaContent(page, "og:title", "twitter:title");
    if (!title)
        title = page.titleText;
    if (!title)
        return std::nullopt;
    QString text = title->simplified();
    if (text.isEmpty())
        return std::nullopt;
    // Counted in code points, not UTF-16 units, so the cut at 300 cannot split a surrogate pair.
    const QList<uint> points = text.toUcs4();
    if (points.size() > 300)
        text = QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), 300);
    return text;
}

// Three sources are tried in turn: the main image properties, their alternatives, then the first
// link tag whose rel list names an image or icon. The result has passed the same rules that
// download will apply.
std::optional<QUrl> pageImage(const ScannedPage &page, const QUrl &pageUri)
{
    std::optional<QString> address = metaContent(page, "og:image", "twitter:image");
    if (!address || address->isEmpty())
        address = metaContent(page, "og:image:secure_url", "twitter:image:src");
    if (!address || address->isEmpty()) {
        for (const Tag &tag : page.tags) {
            if (tag.name != QLatin1String("link"))
                continue;
            const QStringList rel = attribute(tag, "rel").toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            if (rel.contains(QLatin1String("image_src")) || rel.contains(QLatin1String("icon"))) {
                address = attribute(tag, "href");
                break;
            }
        }
    }
    if (!address || address->trimmed().isEmpty())
        return std::nullopt;
    // An unreadable reference is replaced by an empty one. That resolves to the page itself, which
    // the comparison below refuses.
    QUrl reference(address->trimmed(), QUrl::StrictMode);
    if (!reference.isValid())
        reference = QUrl();
    const QUrl resolved = pageUri.resolved(reference);
    if (resolved == pageUri || !allowedUri(resolved, Mode::Image))
        return std::nullopt;
    return resolved.adjusted(QUrl::RemoveFragment);
}

bool acceptableImage(const QByteArray &bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return false;
    // The size comes from the image's header, so an oversized picture is refused without being
    // decoded. 4000 by 2000 is exactly 8000000 pixels and passes; 4096 by 4096 keeps to the side
    // limit but has 16777216 pixels and does not.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return false;
    return size.width() <= LinkPagePreviewService::kMaxImageSide && size.height() <= LinkPagePreviewService::kMaxImageSide
        && qint64(size.width()) * size.height() <= LinkPagePreviewService::kMaxImagePixels;
}

// The fragment is not sent to a server, so "/a#one" and "/a#two" share one cache entry.
QString cacheKey(const QUrl &uri)
{
    return uri.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

// The page and the image have separate redirect counts and size limits. A failed image leaves the
// title standing; a failed page, or one yielding neither title nor image, gives no preview.
QCoro::Task<std::optional<LinkPagePreview>> fetchPreview(Clock &clock, PreviewNetwork network, QUrl uri)
{
    QCoro::Task<std::optional<Downloaded>> loadingPage = download(clock, network, uri, Mode::Page, LinkPagePreviewService::kPageLimit);
    const std::optional<Downloaded> page = co_await std::move(loadingPage);
    if (!page)
        co_return std::nullopt;
    // The page is read as UTF-8 whatever charset it declares; invalid bytes turn into replacement
    // characters and do not stop the scan.
    auto decode = QStringDecoder(QStringDecoder::Utf8);
    const ScannedPage scanned = scanPage(decode(page->bytes));
    LinkPagePreview preview;
    preview.title = pageTitle(scanned);
    if (const auto image = pageImage(scanned, page->uri)) {
        QCoro::Task<std::optional<Downloaded>> loadingImage = download(clock, network, *image, Mode::Image, LinkPagePreviewService::kImageLimit);
        const std::optional<Downloaded> bytes = co_await std::move(loadingImage);
        if (bytes && acceptableImage(bytes->bytes))
            preview.imageBytes = bytes->bytes;
    }
    if (!preview.title && !preview.imageBytes)
        co_return std::nullopt;
    co_return preview;
}

} // namespace

// ---- the public parts ---------------------------------------------------------------------------

std::optional<QUrl> LinkPagePreview::parseWebUrl(const QString &text)
{
    // Plain http is accepted here but not by isFetchable, so a text can be a web link and still
    // get no preview.
    const QUrl uri(text.trimmed(), QUrl::StrictMode);
    const QString scheme = uri.scheme().toLower();
    if (!uri.isValid() || uri.host().isEmpty() || !uri.userInfo().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    return uri;
}

bool LinkPagePreview::isFetchable(const QUrl &uri)
{
    // port(443) yields 443 when the address names no port, so an absent and an explicit 443 are
    // treated alike.
    return uri.isValid() && uri.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && !uri.host().isEmpty()
        && uri.userInfo().isEmpty() && uri.port(443) == 443 && !uri.hasQuery();
}

bool isPublicPreviewAddress(const QHostAddress &address)
{
    if (address.isNull())
        return false;
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return isPublicIpv4(address.toIPv4Address());
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return isPublicIpv6(address.toIPv6Address());
    return false;
}

struct LinkPagePreviewService::State {
    // A hit does not move its entry, so the one dropped is the oldest fetch, not the least used.
    // Failed fetches take up entries as well.
    QList<QPair<QString, SharedTask<std::optional<LinkPagePreview>>>> cache; // oldest first
    int running = 0;
};

namespace {

// Counts the fetch down when it ends, whatever its outcome; the count lives
// as long as the service or the last fetch.
QCoro::Task<std::optional<LinkPagePreview>> counted(QCoro::Task<std::optional<LinkPagePreview>> fetch, int *running,
                                                    std::shared_ptr<void> keepAlive)
{
    std::optional<LinkPagePreview> result;
    try {
        result = co_await std::move(fetch);
    } catch (...) {
    }
    // `running` points into the state that keepAlive holds, so the count goes down before that
    // reference is released.
    --*running;
    keepAlive.reset();
    co_return result;
}

} // namespace

LinkPagePreviewService::LinkPagePreviewService(Clock &clock, PreviewNetwork network)
    : m_clock(clock)
    , m_network(std::move(network))
    , m_state(std::make_shared<State>())
{
}

LinkPagePreviewService::~LinkPagePreviewService() = default;

int LinkPagePreviewService::runningFetches() const { return m_state->running; }
int LinkPagePreviewService::cacheSize() const { return static_cast<int>(m_state->cache.size()); }

// Neither cached nor counted in runningFetches. An address that is not fetchable is refused by
// download in its first round.
QCoro::Task<std::optional<LinkPagePreview>> LinkPagePreviewService::fetch(QUrl uri)
{
    return fetchPreview(m_clock, m_network, std::move(uri));
}

QCoro::Task<std::optional<LinkPagePreview>> LinkPagePreviewService::load(QUrl uri)
{
    if (!LinkPagePreview::isFetchable(uri))
        co_return std::nullopt;
    const QString key = cacheKey(uri);
    const std::shared_ptr<State> state = m_state;
    for (const auto &[cachedKey, task] : state->cache) {
        if (cachedKey == key) {
            // Copied out of the list before waiting: while this call is suspended, another load
            // may drop the entry the loop refers to.
            const SharedTask<std::optional<LinkPagePreview>> shared = task;
            co_return co_await shared.result();
        }
    }
    // Tested before an old entry is dropped, so a refused call costs the cache nothing.
    if (state->running >= kMaxRunningFetches)
        co_return std::nullopt; // nothing kept: a later call tries again
    if (state->cache.size() >= kCacheEntries)
        state->cache.removeFirst();
    // Raised before the task is made, because a QCoro task starts running at once and counted
    // could already lower the number before the constructor returns.
    ++state->running;
    const SharedTask<std::optional<LinkPagePreview>> shared(
        counted(fetchPreview(m_clock, m_network, uri.adjusted(QUrl::RemoveFragment)), &state->running, state));
    state->cache.append({key, shared});
    co_return co_await shared.result();
}

} // namespace velmina
