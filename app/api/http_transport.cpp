#include "api/http_transport.h"
#include "api/http1_exchange.h"
#include "api/reply_finished.h"

#include "api/tls_recheck.h"

#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>
#include <QtCore/QThread>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QHttpMultiPart>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslCertificate>


#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "utils/worker.h"

#include <coroutine>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace velmina {

void setHeader(HttpHeaders &headers, const QByteArray &name, const QByteArray &value)
{
    for (auto &[key, existing] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            existing = value;
            return;
        }
    }
    headers.append({name, value});
}

void removeHeader(HttpHeaders &headers, const QByteArray &name)
{
    headers.removeIf([&](const auto &header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

std::optional<QByteArray> headerValue(const HttpHeaders &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QSslConfiguration sslConfigurationTrusting(const QList<QSslCertificate> &extra)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates(config.caCertificates() + extra);
    return config;
}

bool chainTrustedByOwnCas(const QList<QSslError> &errors, const QList<QSslCertificate> &peerChain,
                          const QList<QSslCertificate> &cas, const QString &host)
{
    if (errors.isEmpty() || peerChain.isEmpty() || cas.isEmpty() || host.isEmpty())
        return false;
    for (const QSslError &error : errors) {
        switch (error.error()) {
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
        case QSslError::SelfSignedCertificateInChain:
            break;
        default:
            return false;
        }
    }
    const auto toX509 = [](const QSslCertificate &certificate) {
        const QByteArray der = certificate.toDer();
        const auto *data = reinterpret_cast<const unsigned char *>(der.constData());
        return d2i_X509(nullptr, &data, der.size());
    };
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    for (const QSslCertificate &ca : cas) {
        if (X509 *certificate = toX509(ca)) {
            X509_STORE_add_cert(store.get(), certificate);
            X509_free(certificate);
        }
    }
    std::unique_ptr<X509, decltype(&X509_free)> leaf(toX509(peerChain.front()), X509_free);
    const auto freeStack = [](STACK_OF(X509) *stack) { sk_X509_pop_free(stack, X509_free); };
    std::unique_ptr<STACK_OF(X509), decltype(freeStack)> intermediates(sk_X509_new_null(), freeStack);
    for (qsizetype i = 1; i < peerChain.size(); ++i) {
        if (X509 *certificate = toX509(peerChain[i]))
            sk_X509_push(intermediates.get(), certificate);
    }
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                           X509_STORE_CTX_free);
    if (!store || !leaf || !intermediates || !context
        || X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), intermediates.get()) != 1)
        return false;
    X509_VERIFY_PARAM *parameters = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_purpose(parameters, X509_PURPOSE_SSL_SERVER);
    const QByteArray name = host.toUtf8();
    const bool named = QHostAddress().setAddress(host)
        ? X509_VERIFY_PARAM_set1_ip_asc(parameters, name.constData()) == 1
        : X509_VERIFY_PARAM_set1_host(parameters, name.constData(), static_cast<std::size_t>(name.size())) == 1;
    return named && X509_verify_cert(context.get()) == 1;
}

void trustOwnCas(QNetworkReply *reply, QList<QSslCertificate> cas, QString host)
{
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [reply, cas = std::move(cas), host = std::move(host)](const QList<QSslError> &errors) {
                         if (chainTrustedByOwnCas(errors, reply->sslConfiguration().peerCertificateChain(), cas, host))
                             reply->ignoreSslErrors(errors);
                     });
}

QSslConfiguration sslConfigurationFromEnvironment()
{
    const QString path = qEnvironmentVariable("VELMINA_EXTRA_CA").trimmed();
    if (path.isEmpty())
        return QSslConfiguration::defaultConfiguration();
    return sslConfigurationTrusting(QSslCertificate::fromPath(path, QSsl::Pem));
}

namespace {

// A download's body written on a thread of its own, so a slow disk never
// stalls the UI loop: pieces are queued as they arrive and written in order;
// finishing waits (off the loop) until all are on disk and closes the file.
class BackgroundBodyWriter {
public:
    explicit BackgroundBodyWriter(const QString &path) : m_file(path) {}
    ~BackgroundBodyWriter() { stop(); }
    BackgroundBodyWriter(const BackgroundBodyWriter &) = delete;
    BackgroundBodyWriter &operator=(const BackgroundBodyWriter &) = delete;

    bool open()
    {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        m_thread = std::thread([this] { run(); });
        return true;
    }
    void write(QByteArray piece)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_pending.push_back(std::move(piece));
        }
        m_wake.notify_one();
    }
    // Blocks until every piece is written and the file is closed; true when
    // all of it was written.
    bool finish()
    {
        stop();
        return !m_failed;
    }

private:
    void stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }
    void run()
    {
        while (true) {
            QByteArray piece;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_closing || !m_pending.empty(); });
                if (m_pending.empty())
                    break;
                piece = std::move(m_pending.front());
                m_pending.pop_front();
            }
            if (!m_failed && m_file.write(piece) != piece.size())
                m_failed = true;
        }
        if (!m_file.flush())
            m_failed = true;
        m_file.close();
    }

    QFile m_file;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QByteArray> m_pending;
    bool m_closing = false;
    std::atomic_bool m_failed = false;
};


// Aborts a reply that stalls longer than the limit of the phase it is in: a
// connection that does not come up, a body that stops going out, an answer
// that does not start or stops coming in. A reply of the sending thread
// tells it its phases through the same calls.
class Watchdog {
public:
    Watchdog(Clock &clock, const HttpTimeouts &limits)
        : m_clock(clock)
        , m_limits(limits)
    {
    }

    void watch(QNetworkReply *reply)
    {
        start([reply = QPointer<QNetworkReply>(reply)] {
            if (reply)
                reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::encrypted, &m_context, [this] { encrypted(); });
        QObject::connect(reply, &QNetworkReply::uploadProgress, &m_context, [this] { sending(); });
        const auto receiving = [this] { this->receiving(); };
        QObject::connect(reply, &QNetworkReply::requestSent, &m_context, receiving);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_context, receiving);
        QObject::connect(reply, &QNetworkReply::downloadProgress, &m_context, receiving);
        QObject::connect(reply, &QNetworkReply::finished, &m_context, [this] { finished(); });
    }

    // `abort` ends the exchange when a phase outlasts its limit.
    void start(std::function<void()> abort)
    {
        m_abort = std::move(abort);
        arm(Phase::Connect);
    }
    void encrypted()
    {
        if (m_phase == Phase::Connect)
            arm(Phase::Send);
    }
    void sending()
    {
        if (m_phase != Phase::Receive)
            arm(Phase::Send);
    }
    void receiving() { arm(Phase::Receive); }
    void finished() { m_timer.reset(); }

    std::optional<HttpErrorKind> expired() const { return m_expired; }

private:
    enum class Phase { Connect, Send, Receive };

    void arm(Phase phase)
    {
        m_phase = phase;
        m_timer.reset();
        const Duration limit = phase == Phase::Connect ? m_limits.connect
            : phase == Phase::Send                     ? m_limits.send
                                                       : m_limits.receive;
        if (limit <= Duration::zero())
            return;
        m_timer = m_clock.singleShot(limit, [this] {
            m_expired = m_phase == Phase::Connect ? HttpErrorKind::ConnectionTimeout
                : m_phase == Phase::Send          ? HttpErrorKind::SendTimeout
                                                  : HttpErrorKind::ReceiveTimeout;
            if (m_abort)
                m_abort();
        });
    }

    Clock &m_clock;
    HttpTimeouts m_limits;
    std::function<void()> m_abort;
    Phase m_phase = Phase::Connect;
    Timer m_timer;
    std::optional<HttpErrorKind> m_expired;
    // The receiver of the reply's signals, gone first: a reply freed later
    // (deleteLater) may still deliver queued signals after its request ended.
    QObject m_context;
};

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// A name inside a quoted header parameter: quotes and line breaks would end
// the parameter or the header.
QByteArray quotable(QByteArray value)
{
    value.removeIf([](char c) { return c == '"' || c == '\r' || c == '\n'; });
    return value;
}

// Null when a file part's file cannot be opened.
QHttpMultiPart *buildMultipart(const MultipartForm &form)
{
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto &part : form.parts) {
        QHttpPart httpPart;
        QByteArray disposition = "form-data; name=\"" + quotable(part.name) + '"';
        if (!part.fileName.isEmpty())
            disposition += "; filename=\"" + quotable(part.fileName) + '"';
        httpPart.setRawHeader("Content-Disposition", disposition);
        if (!part.contentType.isEmpty())
            httpPart.setRawHeader("Content-Type", part.contentType);
        if (part.filePath.isEmpty()) {
            httpPart.setBody(part.data);
        } else {
            auto *file = new QFile(part.filePath, multipart);
            if (!file->open(QIODevice::ReadOnly)) {
                delete multipart;
                return nullptr;
            }
            httpPart.setBodyDevice(file);
        }
        multipart->append(httpPart);
    }
    return multipart;
}

ReplyPtr start(QNetworkAccessManager &manager, const QNetworkRequest &request, const HttpRequest &job)
{
    if (job.multipart) {
        QHttpMultiPart *multipart = buildMultipart(*job.multipart);
        if (!multipart)
            return nullptr;
        ReplyPtr reply(manager.sendCustomRequest(request, job.method, multipart));
        multipart->setParent(reply.get());
        return reply;
    }
    if (job.body.isEmpty()) {
        if (job.method == "GET")
            return ReplyPtr(manager.get(request));
        if (job.method == "HEAD")
            return ReplyPtr(manager.head(request));
        if (job.method == "DELETE")
            return ReplyPtr(manager.deleteResource(request));
    }
    return ReplyPtr(manager.sendCustomRequest(request, job.method, job.body));
}

Json decodeBody(const QByteArray &raw)
{
    if (raw.isEmpty())
        return nullptr;
    if (auto json = parseJson(raw))
        return std::move(*json);
    return Json(std::string(raw.constData(), static_cast<size_t>(raw.size())));
}

// Bodies from this size on are decoded on a worker: a chat list of ten
// thousand chats held the UI thread for half a second. Smaller ones take
// well under a millisecond, less than the hop there and back.
constexpr qsizetype kDecodeOnWorkerFrom = 16 * 1024;

// How a 2xx answer's body is made ready where it is decoded.
struct BodyShape {
    std::function<void(Json &)> body;
    std::string listKey;
    std::function<void(Json &, int depth)> item;
};

struct DecodedBody {
    Json body;
    std::shared_ptr<const JsonItems> items;
};

// The body as it came, in the one block it was read into: neither a list
// of pieces joined at the end nor a copy of it is ever held beside it.
DecodedBody decodeText(QByteArray text, const BodyShape &shape)
{
    DecodedBody decoded;
    if (!shape.listKey.empty()) {
        // A long list is never one tree: its items stay text, a tenth of
        // the tree's size, and are read one at a time.
        std::optional<SplitJsonList> split =
            splitJsonList(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), shape.listKey);
        if (split) {
            if (std::optional<Json> rest = parseJson(split->rest))
                decoded.body = std::move(*rest);
            if (shape.body)
                shape.body(decoded.body);
            std::function<void(Json &)> shapeItem;
            if (shape.item)
                shapeItem = [item = shape.item, depth = split->itemDepth](Json &value) { item(value, depth); };
            decoded.items =
                std::make_shared<const JsonItems>(std::move(text), std::move(split->items), std::move(shapeItem));
            return decoded;
        }
    }
    decoded.body = decodeBody(text);
    text = {};
    if (shape.body)
        shape.body(decoded.body);
    return decoded;
}

// Not a coroutine: the lambda is made here, where g++ 12 copies what it
// captures once (see utils/worker.h).
QCoro::Task<DecodedBody> decodeOnWorker(QByteArray text, BodyShape shape)
{
    return runOnWorker<DecodedBody>([text = std::move(text), shape = std::move(shape)]() mutable {
        return decodeText(std::move(text), shape);
    });
}

// A body kept in memory, read off the reply into one block as it comes: no
// turn copies a whole large answer at its end, and no piece is held beside
// the block. The block is taken at once where the answer announces its
// length (up to a bound, so that no header reserves what never comes).
struct BodyInMemory {
    QByteArray text;
    bool sized = false;

    void readFrom(QNetworkReply &reply)
    {
        const qint64 available = reply.bytesAvailable();
        if (available <= 0)
            return;
        if (!sized) {
            sized = true;
            bool known = false;
            const qint64 announced = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            constexpr qint64 kReservedAtMost = 64 * 1024 * 1024;
            if (known && announced > available)
                text.reserve(static_cast<qsizetype>(std::min(announced, kReservedAtMost)));
        }
        const qsizetype had = text.size();
        text.resize(had + static_cast<qsizetype>(available));
        const qint64 read = reply.read(text.data() + had, available);
        text.resize(had + static_cast<qsizetype>(std::max<qint64>(read, 0)));
    }
};

// A redirect the transport follows: a redirect status with a place to go,
// to a request that follows redirects. Its body is nobody's.
bool followsRedirect(int maxRedirects, int status, bool hasLocation)
{
    const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    return maxRedirects > 0 && redirect && hasLocation;
}

bool followsRedirect(int maxRedirects, const QNetworkReply &reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() && followsRedirect(maxRedirects, status.toInt(), reply.hasRawHeader("location"));
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(443) == b.port(443);
}

// The request a redirect asks for: 307 and 308 repeat it as it was, the
// others ask with GET and no body (a HEAD stays a HEAD).
void redirect(HttpRequest &job, QUrl target, int status)
{
    job.url = std::move(target);
    if (status == 307 || status == 308)
        return;
    if (job.method != "HEAD")
        job.method = "GET";
    job.body.clear();
    job.multipart.reset();
    job.onSendProgress = nullptr;
    removeHeader(job.headers, "content-type");
    removeHeader(job.headers, "content-length");
}

// What an exchange on the sending thread tells its wait, written and read
// under their line's lock. The wait takes it whole each time it hears the
// bell, so the flags say what happened since it last looked.
struct SendingNews {
    bool encrypted = false;
    bool progressed = false;
    qint64 sent = 0;
    qint64 total = 0;
    bool receiving = false;
    bool finished = false;
    Http1Answer answer; // set once it has finished
};

struct SendingLine {
    explicit SendingLine(WorkerBell *bell)
        : line(bell)
    {
    }
    WorkerLine line;
    SendingNews news;
    // Set by the wait as it ends, read by the exchange before each piece
    // of the body: a cut wait's body stops going out at once.
    std::atomic_bool cut = false;
};

// One request on the sending thread, over an exchange of the transport's
// own (api/http1_exchange.h): Qt's HTTP connections leave Nagle's algorithm
// on, and each 8 MiB chunk's last segment waited some 40 ms for the peer's
// delayed acknowledgement. Made on the thread that sends and moved to the
// sending thread before it starts; only its wait deletes it (deleteLater),
// which closes a socket still open, so nothing of it goes out after its
// wait has ended.
class SendingExchange : public QObject {
public:
    explicit SendingExchange(std::shared_ptr<SendingLine> line)
        : m_line(std::move(line))
    {
    }
    SendingExchange(const SendingExchange &) = delete;
    SendingExchange &operator=(const SendingExchange &) = delete;

    // On the sending thread.
    void start(Http1Request request)
    {
        Http1Exchange::Listener listener;
        listener.encrypted = [this] { m_line->line.ringAfter([&] { m_line->news.encrypted = true; }); };
        listener.sending = [this](qint64 sent, qint64 total) {
            note([&](SendingNews &news) {
                news.progressed = true;
                news.sent = sent;
                news.total = total;
            }, sent == total);
        };
        listener.receiving = [this] {
            const bool first = !m_receiving;
            m_receiving = true;
            note([](SendingNews &news) { news.receiving = true; }, first);
        };
        listener.finished = [this](Http1Answer answer) {
            m_line->line.ringAfter([&] {
                SendingNews &news = m_line->news;
                news.finished = true;
                news.answer = std::move(answer);
            });
        };
        listener.cut = [line = m_line] { return line->cut.load(); };
        (new Http1Exchange(std::move(listener), this))->start(std::move(request));
    }

private:
    // Progress comes for every piece sent: the wait hears of it at most
    // once in a while, which is all its watchdog and a progress bar need.
    static constexpr qint64 kRingEveryMs = 40;

    template <typename Write>
    void note(Write write, bool now)
    {
        if (now || !m_sinceRing.isValid() || m_sinceRing.elapsed() >= kRingEveryMs) {
            m_sinceRing.start();
            m_line->line.ringAfter([&] { write(m_line->news); });
            return;
        }
        const std::unique_lock<std::mutex> held = m_line->line.hold();
        write(m_line->news);
    }

    std::shared_ptr<SendingLine> m_line;
    QElapsedTimer m_sinceRing;
    bool m_receiving = false;
};

// Resumes its coroutine on the bell's next ring, at once and once. (The
// library's signal awaiter is queued: two rings before it is resumed would
// resume it twice, the second time after it has gone.)
class NextRing {
public:
    explicit NextRing(WorkerBell *bell)
        : m_bell(bell)
    {
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        QObject::connect(m_bell, &WorkerBell::rung, m_bell, [waiting] { waiting.resume(); }, Qt::SingleShotConnection);
    }
    void await_resume() const noexcept {}

private:
    WorkerBell *m_bell;
};

} // namespace

// A thread of the transport's own, for the requests whose bodies go out
// from there.
class HttpTransport::SendingThread {
public:
    SendingThread()
    {
        m_thread.setObjectName(QStringLiteral("Velmina sending"));
        m_thread.start();
    }
    ~SendingThread()
    {
        // Exchanges whose waits deleted them go as the thread ends.
        m_thread.quit();
        m_thread.wait();
    }
    SendingThread(const SendingThread &) = delete;
    SendingThread &operator=(const SendingThread &) = delete;

    SendingExchange *start(std::shared_ptr<SendingLine> line, Http1Request request)
    {
        // Held while the exchange and its call are made here and when the
        // sending thread first takes them, so that what they carry was
        // written before, in an order a thread checker can prove (Qt's event
        // queue hands them over under locks it cannot see).
        const std::lock_guard<std::mutex> starting(workerStartLock());
        auto *exchange = new SendingExchange(std::move(line));
        exchange->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            exchange,
            [exchange, request = std::move(request)]() mutable {
                std::unique_lock<std::mutex> started(workerStartLock());
                Http1Request taken = std::move(request);
                started.unlock();
                exchange->start(std::move(taken));
            },
            Qt::QueuedConnection);
        return exchange;
    }

private:
    QThread m_thread;
};

// The sending side of one request, on the thread that sent it: it hears the
// exchange's news, and is cut short by a cancel, a time-out or cancelAll.
class HttpTransport::SendingWait : public WorkerBell {
public:
    bool cut = false;

    // Resumes the wait at once, as an aborted reply does.
    void cutShort()
    {
        if (cut)
            return;
        cut = true;
        Q_EMIT rung();
    }
};

HttpErrorKind httpErrorKind(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::OperationCanceledError:
        return HttpErrorKind::Cancel;
    case QNetworkReply::SslHandshakeFailedError:
        return HttpErrorKind::BadCertificate;
    case QNetworkReply::TimeoutError:
        return HttpErrorKind::ConnectionTimeout;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return HttpErrorKind::Other;
    default:
        break;
    }
    // Qt's connection-level codes (1..99) and proxy codes (101..199) are
    // failures of the socket underneath.
    if ((error > QNetworkReply::NoError && error <= QNetworkReply::UnknownNetworkError)
        || (error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::UnknownProxyError))
        return HttpErrorKind::ConnectionError;
    return HttpErrorKind::Other;
}

HttpTransport::HttpTransport(Clock &clock, QSslConfiguration ssl)
    : m_clock(clock)
    , m_ssl(std::move(ssl))
    , m_manager(std::make_unique<QNetworkAccessManager>())
{
    // Redirects are followed by send() itself. Qt's own following sends the
    // first request a second time now and then: the exchange that met the
    // redirect still hears the start of the next one and starts again over
    // the kept-alive connection, and its answer comes into the same reply.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpTransport::~HttpTransport() = default;

QCoro::Task<std::optional<EndpointAnswer>> HttpTransport::getJson(QUrl url, Duration timeout)
{
    HttpRequest request;
    request.url = std::move(url);
    request.headers = {{"accept", "application/json"}};
    request.timeouts = {timeout, timeout, timeout};
    HttpResult result = co_await send(std::move(request));
    if (!result.isResponse())
        co_return std::nullopt;
    co_return EndpointAnswer{result.response().status, std::move(result.response().body)};
}

void HttpTransport::cancelAll()
{
    // Aborting resumes the awaiting coroutine at once, and it may send again:
    // work on a copy of the replies under way now.
    std::vector<QPointer<QNetworkReply>> replies;
    for (QNetworkReply *reply : m_manager->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly))
        replies.emplace_back(reply);
    for (const QPointer<QNetworkReply> &reply : replies)
        if (reply && reply->isRunning())
            reply->abort();
    const std::vector<QPointer<SendingWait>> waits = m_sendingWaits;
    for (const QPointer<SendingWait> &wait : waits)
        if (wait)
            wait->cutShort();
}

QCoro::Task<HttpResult> HttpTransport::send(HttpRequest job)
{
    for (int followed = 0;; ++followed) {
        HttpResult result = co_await sendOnce(job);
        if (!result.isResponse())
            co_return result;
        const HttpResponse &answer = result.response();
        const std::optional<QByteArray> location = headerValue(answer.headers, "location");
        if (!followsRedirect(job.maxRedirects, answer.status, location.has_value()))
            co_return result;
        if (followed == job.maxRedirects)
            co_return HttpError{HttpErrorKind::Other, QStringLiteral("Too many redirects"), std::nullopt};
        // Within the origin only, so credentials never follow a redirect
        // to another one.
        const QUrl target = job.url.resolved(QUrl::fromEncoded(*location));
        if (!sameOrigin(target, job.url))
            co_return HttpError{HttpErrorKind::Other, QStringLiteral("Insecure redirect"), std::nullopt};
        redirect(job, target, answer.status);
    }
}

QCoro::Task<HttpResult> HttpTransport::sendOnce(HttpRequest job)
{
    if (job.url.scheme() != QLatin1String("https") || job.url.host().isEmpty())
        co_return HttpError{HttpErrorKind::Other, QStringLiteral("Only https URLs are allowed"), std::nullopt};

    const CancelTokenPtr cancelToken = job.cancelToken;
    if (cancelToken && cancelToken->isCancelled())
        co_return HttpError{HttpErrorKind::Cancel, QStringLiteral("Request cancelled"), std::nullopt};

    if (job.fromSendingThread && !job.multipart && job.bodyFile.isEmpty() && !job.rawBody && job.listKey.empty())
        co_return co_await sendFromSendingThread(std::move(job));

    QNetworkRequest request(job.url);
    request.setSslConfiguration(m_ssl);
    for (const auto &[name, value] : job.headers)
        request.setRawHeader(name, value);
    // Cookies are the caller's to send: the transport keeps none, so nothing
    // a server set during one account's session travels with another's.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

    Watchdog watchdog(m_clock, job.timeouts);
    ReplyPtr reply = start(*m_manager, request, job);
    if (!reply)
        co_return HttpError{HttpErrorKind::Other, QStringLiteral("The file to send cannot be read"), std::nullopt};
    watchdog.watch(reply.get());
    trustOwnCas(reply.get(), m_ssl.caCertificates(), job.url.host());
    if (job.onSendProgress) {
        QObject::connect(reply.get(), &QNetworkReply::uploadProgress, reply.get(),
                         [progress = job.onSendProgress](qint64 sent, qint64 total) { progress(sent, total); });
    }
    if (job.onReceiveProgress) {
        // The announced length only: at the end of a body without one Qt
        // reports what came as the total, which would make a cut body look
        // whole.
        QNetworkReply *raw = reply.get();
        QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
                         [raw, progress = job.onReceiveProgress, redirects = job.maxRedirects](qint64 received, qint64) {
                             if (followsRedirect(redirects, *raw))
                                 return;
                             const QVariant announced = raw->header(QNetworkRequest::ContentLengthHeader);
                             progress(received, announced.isValid() ? announced.toLongLong() : -1);
                         });
    }

    if (cancelToken) {
        QNetworkReply *raw = reply.get();
        QObject::connect(cancelToken.get(), &CancelToken::cancelled, raw, [raw] { raw->abort(); });
    }

    // The body kept byte for byte on disk, never decoded nor held whole.
    struct BodySink {
        std::unique_ptr<QFileDevice> file;
        std::shared_ptr<BackgroundBodyWriter> writer;
        qint64 written = 0;
        bool tooLarge = false;
        bool failed = false;
    };
    const auto sink = std::make_shared<BodySink>();
    if (!job.bodyFile.isEmpty()) {
        if (job.keepPartialBody)
            sink->writer = std::make_shared<BackgroundBodyWriter>(job.bodyFile);
        else
            sink->file = std::make_unique<QSaveFile>(job.bodyFile);
        if (sink->writer ? !sink->writer->open() : !sink->file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            reply->abort();
            co_return HttpError{HttpErrorKind::Other, QStringLiteral("The answer's file cannot be written"), std::nullopt};
        }
        QNetworkReply *raw = reply.get();
        const qint64 limit = job.maxBodyBytes;
        QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, sink, limit, redirects = job.maxRedirects] {
            const QByteArray piece = raw->readAll();
            if (followsRedirect(redirects, *raw))
                return;
            sink->written += piece.size();
            if (limit > 0 && sink->written > limit) {
                sink->tooLarge = true;
                raw->abort();
                return;
            }
            if (sink->writer)
                sink->writer->write(piece);
            else if (!sink->failed && sink->file->write(piece) != piece.size())
                sink->failed = true;
        });
    }

    // A body kept in memory is taken off the reply as it comes.
    const auto body = std::make_shared<BodyInMemory>();
    if (job.bodyFile.isEmpty() && !job.rawBody) {
        QNetworkReply *raw = reply.get();
        QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, body, redirects = job.maxRedirects] {
            if (followsRedirect(redirects, *raw))
                return;
            body->readFrom(*raw);
        });
    }

    co_await replyFinished(reply.get());

    // A redirect to follow ends here, its body unread: send() asks again.
    if (reply->error() == QNetworkReply::NoError && followsRedirect(job.maxRedirects, *reply)) {
        HttpResponse redirectAnswer;
        redirectAnswer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        for (const auto &[name, value] : reply->rawHeaderPairs())
            redirectAnswer.headers.append({name, value});
        co_return redirectAnswer;
    }

    if (sink->file || sink->writer) {
        const QByteArray rest = reply->readAll();
        sink->written += rest.size();
        sink->tooLarge = sink->tooLarge || (job.maxBodyBytes > 0 && sink->written > job.maxBodyBytes);
        if (sink->writer) {
            if (!sink->tooLarge)
                sink->writer->write(rest);
            auto finish = [writer = sink->writer] { return writer->finish(); };
            if (!co_await runOnWorker<bool>(std::move(finish)))
                sink->failed = true;
        } else if (!sink->tooLarge && !sink->failed && sink->file->write(rest) != rest.size()) {
            sink->failed = true;
        }
        if (sink->tooLarge)
            co_return HttpError{HttpErrorKind::Other, QStringLiteral("The answer is larger than allowed"), std::nullopt};
    }

    if (cancelToken && cancelToken->isCancelled())
        co_return HttpError{HttpErrorKind::Cancel, QStringLiteral("Request cancelled"), std::nullopt};
    if (const auto expired = watchdog.expired())
        co_return HttpError{*expired, QStringLiteral("Timed out"), std::nullopt};
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        HttpResponse response;
        response.status = status.toInt();
        for (const auto &[name, value] : reply->rawHeaderPairs())
            response.headers.append({name, value});
        if (!sink->file && !sink->writer && job.rawBody) {
            response.raw = reply->readAll();
        } else if (!sink->file && !sink->writer) {
            body->readFrom(*reply);
            BodyShape shape;
            if (response.status >= 200 && response.status <= 299)
                shape = {job.shapeBody, job.listKey, job.shapeItem};
            DecodedBody decoded;
            if (body->text.size() < kDecodeOnWorkerFrom) {
                decoded = decodeText(std::exchange(body->text, {}), shape);
            } else {
                // Nothing more is read from the reply: it goes now, as the
                // transport itself may go while the body is decoded.
                reply.reset();
                decoded = co_await decodeOnWorker(std::exchange(body->text, {}), std::move(shape));
                if (cancelToken && cancelToken->isCancelled())
                    co_return HttpError{HttpErrorKind::Cancel, QStringLiteral("Request cancelled"), std::nullopt};
            }
            response.body = std::move(decoded.body);
            response.items = std::move(decoded.items);
        } else if (job.keepPartialBody) {
            if (sink->failed)
                co_return HttpError{HttpErrorKind::Other, QStringLiteral("The answer's file cannot be written"), response};
            // Errors below 100 are the transfer's own (the peer closed, the
            // network failed), not an answer's status.
            const int code = static_cast<int>(reply->error());
            if (code > 0 && code < 100)
                co_return HttpError{httpErrorKind(reply->error()), reply->errorString(), std::move(response)};
        } else if (sink->failed || !static_cast<QSaveFile *>(sink->file.get())->commit()) {
            co_return HttpError{HttpErrorKind::Other, QStringLiteral("The answer's file cannot be written"), std::nullopt};
        }
        if (job.acceptStatus && !job.acceptStatus(response.status))
            co_return HttpError{HttpErrorKind::BadResponse, QStringLiteral("HTTP ") + QString::number(response.status),
                                std::move(response)};
        co_return response;
    }
    co_return HttpError{httpErrorKind(reply->error()), reply->errorString(), std::nullopt};
}

QCoro::Task<HttpResult> HttpTransport::sendFromSendingThread(HttpRequest job)
{
    if (!m_sendingThread)
        m_sendingThread = std::make_unique<SendingThread>();
    SendingWait wait;
    std::erase_if(m_sendingWaits, [](const QPointer<SendingWait> &gone) { return !gone; });
    m_sendingWaits.emplace_back(&wait);
    const auto line = std::make_shared<SendingLine>(&wait);
    const WorkerLine::HangUp hangUp(line->line);
    // Cookies are the caller's to send, and the exchange keeps none.
    SendingExchange *exchange = m_sendingThread->start(
        line, Http1Request{job.method, job.url, job.headers, job.body, m_ssl, m_ssl.caCertificates()});
    const auto dropExchange = qScopeGuard([exchange, line] {
        line->cut = true;
        exchange->deleteLater();
    });

    const CancelTokenPtr cancelToken = job.cancelToken;
    if (cancelToken)
        QObject::connect(cancelToken.get(), &CancelToken::cancelled, &wait, [&wait] { wait.cutShort(); });
    Watchdog watchdog(m_clock, job.timeouts);
    watchdog.start([&wait] { wait.cutShort(); });
    SendingNews outcome;
    // News is taken before each wait, so a ring heard while this was busy
    // (a progress callback may run a loop of its own) loses nothing; and a
    // progress callback may cut the wait short itself.
    while (!wait.cut) {
        SendingNews news;
        {
            const std::unique_lock<std::mutex> held = line->line.hold();
            news = std::exchange(line->news, SendingNews{});
        }
        if (!news.encrypted && !news.progressed && !news.receiving && !news.finished) {
            co_await NextRing(&wait);
            continue;
        }
        if (news.encrypted)
            watchdog.encrypted();
        if (news.progressed) {
            watchdog.sending();
            if (job.onSendProgress)
                job.onSendProgress(news.sent, news.total);
        }
        if (news.receiving)
            watchdog.receiving();
        if (news.finished) {
            outcome = std::move(news);
            break;
        }
    }
    watchdog.finished();

    if (cancelToken && cancelToken->isCancelled())
        co_return HttpError{HttpErrorKind::Cancel, QStringLiteral("Request cancelled"), std::nullopt};
    if (const auto expired = watchdog.expired())
        co_return HttpError{*expired, QStringLiteral("Timed out"), std::nullopt};
    if (wait.cut)
        co_return HttpError{HttpErrorKind::Cancel, QStringLiteral("Request cancelled"), std::nullopt};
    if (!outcome.answer.status)
        co_return HttpError{httpErrorKind(outcome.answer.error), outcome.answer.errorString, std::nullopt};

    HttpResponse response;
    response.status = *outcome.answer.status;
    response.headers = std::move(outcome.answer.headers);
    // A redirect to follow ends here, its body unread: send() asks again.
    if (outcome.answer.error == QNetworkReply::NoError
        && followsRedirect(job.maxRedirects, response.status, headerValue(response.headers, "location").has_value()))
        co_return response;
    BodyShape shape;
    if (response.status >= 200 && response.status <= 299)
        shape = {job.shapeBody, job.listKey, job.shapeItem};
    DecodedBody decoded;
    if (outcome.answer.body.size() < kDecodeOnWorkerFrom) {
        decoded = decodeText(std::move(outcome.answer.body), shape);
    } else {
        decoded = co_await decodeOnWorker(std::move(outcome.answer.body), std::move(shape));
        if (cancelToken && cancelToken->isCancelled())
            co_return HttpError{HttpErrorKind::Cancel, QStringLiteral("Request cancelled"), std::nullopt};
    }
    response.body = std::move(decoded.body);
    response.items = std::move(decoded.items);
    if (job.acceptStatus && !job.acceptStatus(response.status))
        co_return HttpError{HttpErrorKind::BadResponse, QStringLiteral("HTTP ") + QString::number(response.status),
                            std::move(response)};
    co_return response;
}

} // namespace velmina
