#pragma once

// One HTTPS request at a time as a coroutine, on Qt Network, with its
// time-outs on the injected Clock. No policy lives here (status checks,
// retries, authorization are the callers'): the transport sends what it is
// given to an https URL, trusting the system roots plus the configured extra
// certificates, and never switches certificate checks off.

#include "config/endpoint_transport.h"
#include "utils/cancel_token.h"
#include "utils/clock.h"
#include "utils/json.h"
#include "utils/json_items.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QSslConfiguration>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace velmina {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Sets a header, replacing one of the same name (names compare without case).
void setHeader(HttpHeaders &headers, const QByteArray &name, const QByteArray &value);
void removeHeader(HttpHeaders &headers, const QByteArray &name);
std::optional<QByteArray> headerValue(const HttpHeaders &headers, const QByteArray &name);

struct HttpTimeouts {
    Duration connect{0}; // until the connection is up (zero: no limit)
    Duration send{0};    // between pieces of the request body
    Duration receive{0}; // until the answer starts, then between pieces of it
};

// A multipart/form-data body, built afresh for every send.
struct MultipartForm {
    struct Part {
        QByteArray name;
        QByteArray fileName; // empty: a plain field
        QByteArray contentType;
        QByteArray data;
        // Not empty: the part's body is this file, read from disk as it is
        // sent (its length then is the file's), never held in memory.
        QString filePath;
    };
    QList<Part> parts;
};

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body; // sent as given (set "content-type" in headers)
    // The body sent from a thread of the transport's own, not from the
    // thread that sends (Qt's network thread asks the thread that made a
    // request for each next 16 KB of its body: an 8 MiB body cost the UI
    // thread some 500 wakes), over an HTTP/1.1 exchange of the transport's
    // own with Nagle's algorithm off (api/http1_exchange.h), a connection
    // per request. For a plain body whose answer is decoded in memory (no
    // multipart, body file, raw answer or list key: those go out as usual)
    // and is at most 16 MiB; TLS trust, time-outs, cancelling, redirects and
    // the answer are as for any other request.
    bool fromSendingThread = false;
    std::shared_ptr<const MultipartForm> multipart;
    HttpTimeouts timeouts;
    int maxRedirects = 5; // same-origin redirects only; 0: a redirect is answered as it came
    std::function<void(qint64 sent, qint64 total)> onSendProgress;
    // The answer's bytes so far and its announced length (-1: not known).
    std::function<void(qint64 received, qint64 total)> onReceiveProgress;
    CancelTokenPtr cancelToken; // cancelling ends the request as a Cancel error
    // Not empty: the answer's bytes go into this file as they arrive, exactly
    // as sent (the response's body stays null), and the request ends as an
    // error once they pass `maxBodyBytes` (0: no limit). The file is left
    // only when an answer came whole.
    QString bodyFile;
    qint64 maxBodyBytes = 0;
    // With a body file: the file is written in place (truncated first) and
    // left as far as it got, whatever the end, and an answer that broke off
    // after its status ends as an error of the transfer's kind carrying the
    // response, so a cut body never passes as whole. Downloads that resume
    // or judge a cut themselves ask for it.
    bool keepPartialBody = false;
    // Not null: an answer whose status it refuses ends as BadResponse
    // carrying the answer.
    std::function<bool(int status)> acceptStatus;
    // Without a file: the answer's bytes kept in memory exactly as sent, in
    // `HttpResponse::raw`, and not decoded.
    bool rawBody = false;
    // Not null: run over a 2xx answer's decoded body where it is decoded, on
    // a worker for a large one, so a walk over the whole tree never holds
    // the UI thread. It must touch nothing but the body.
    std::function<void(Json &body)> shapeBody;
    // Not empty: a 2xx answer that is a list, or an object holding a list
    // under this key, is not decoded whole: the list's items stay text, in
    // `HttpResponse::items`, each made a tree (and handed to `shapeItem`)
    // only when it is read, and the body holds the rest, that list empty.
    // An answer of any other shape is decoded whole.
    std::string listKey;
    // `depth`: the item's level in the answer (1 in a bare list, 2 in an
    // object's), as a walk of the whole body would have met it.
    std::function<void(Json &item, int depth)> shapeItem;
};

struct HttpResponse {
    int status = 0;
    // The decoded body: JSON when it parses, else the text as a JSON string;
    // null when the answer had no body.
    Json body;
    HttpHeaders headers;
    QByteArray raw; // the bytes of an answer asked for raw
    // The list under the request's `listKey`, where the answer held one.
    std::shared_ptr<const JsonItems> items;
};

enum class HttpErrorKind {
    ConnectionTimeout,
    SendTimeout,
    ReceiveTimeout,
    BadCertificate,
    BadResponse, // an answer whose status the caller does not accept
    Cancel,
    ConnectionError, // refused, reset, unreachable, name not found: the socket failed
    Other,
};

struct HttpError {
    HttpErrorKind kind = HttpErrorKind::Other;
    QString message;
    std::optional<HttpResponse> response; // BadResponse carries the answer

    const Json *body() const { return response ? &response->body : nullptr; }
    std::optional<int> status() const { return response ? std::optional<int>(response->status) : std::nullopt; }
};

// An HttpError thrown, by the calls that let the HTTP client's error reach
// their caller.
class HttpClientError : public std::runtime_error {
public:
    explicit HttpClientError(HttpError error)
        : std::runtime_error(error.message.toStdString())
        , m_error(std::move(error))
    {
    }
    const HttpError &error() const { return m_error; }

private:
    HttpError m_error;
};

// What one request ends with: an answer (any status) or an error.
class HttpResult {
public:
    HttpResult(HttpResponse response) : m_value(std::move(response)) {}
    HttpResult(HttpError error) : m_value(std::move(error)) {}

    bool isResponse() const { return std::holds_alternative<HttpResponse>(m_value); }
    const HttpResponse &response() const { return std::get<HttpResponse>(m_value); }
    HttpResponse &response() { return std::get<HttpResponse>(m_value); }
    const HttpError &error() const { return std::get<HttpError>(m_value); }
    HttpError &error() { return std::get<HttpError>(m_value); }

private:
    std::variant<HttpResponse, HttpError> m_value;
};

// The kind of a failed reply of Qt Network.
HttpErrorKind httpErrorKind(QNetworkReply::NetworkError error);

// System roots plus the certificates of the PEM file named by the
// environment variable VELMINA_EXTRA_CA (read once per call; a missing or
// unreadable file adds nothing).
QSslConfiguration sslConfigurationFromEnvironment();
// System roots plus the given certificates.
QSslConfiguration sslConfigurationTrusting(const QList<QSslCertificate> &extra);

// Also the endpoint list's transport: its GETs go out as plain requests.
class HttpTransport : public EndpointTransport {
public:
    explicit HttpTransport(Clock &clock, QSslConfiguration ssl = sslConfigurationFromEnvironment());
    ~HttpTransport();
    HttpTransport(const HttpTransport &) = delete;
    HttpTransport &operator=(const HttpTransport &) = delete;

    void setSslConfiguration(const QSslConfiguration &ssl) { m_ssl = ssl; }
    const QSslConfiguration &sslConfiguration() const { return m_ssl; }
    Clock &clock() const override { return m_clock; }

    // Sends the request; never throws. A URL that is not https is refused
    // without a request (kind Other).
    QCoro::Task<HttpResult> send(HttpRequest request);

    // A GET with "accept: application/json" and the time-out for each
    // phase; none for an error of any kind.
    QCoro::Task<std::optional<EndpointAnswer>> getJson(QUrl url, Duration timeout) override;

    // Ends every request under way with a Cancel error, so the coroutines
    // awaiting them unwind now rather than being left suspended when their
    // owner goes; requests sent afterwards go out as usual.
    void cancelAll();

private:
    class SendingThread;
    class SendingWait;

    // One exchange, a redirect not followed: that is send()'s.
    QCoro::Task<HttpResult> sendOnce(HttpRequest request);
    // The same for a request sent from the sending thread.
    QCoro::Task<HttpResult> sendFromSendingThread(HttpRequest request);

    Clock &m_clock;
    QSslConfiguration m_ssl;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    // Made with the first request that asks for it.
    std::unique_ptr<SendingThread> m_sendingThread;
    std::vector<QPointer<SendingWait>> m_sendingWaits; // for cancelAll
};

} // namespace velmina
