/*
 * Sends the phone requests and reduces each answer to a JSON object, a number or a text. The
 * public request methods only build bodies and paths and hand over to free coroutines, which hold
 * the client and the secret store by reference and not the PhoneIdentityApi object. Most calls
 * meet in sendPhoneRequest, which fixes the session, loads the device secret, sets the headers and
 * sends; the capabilities request goes without the secret. A search asks for the capabilities
 * first and sends the number only when they allow it. Documents bypass the client's fetch and are
 * accepted by digest.
 */
#include "api/phone_identity_api.h"
#include "api/reply_finished.h"

#include "api/html_document_read.h"
#include "api/tls_recheck.h"

#include "config/endpoint_manager.h"
#include "l10n/tr.h"
#include "storage/phone_device_secret.h"
#include "api/velmina_api.h"
#include "utils/phone_number.h"
#include "utils/storage_errors.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkRequest>


namespace velmina {

namespace {

// The pattern must cover the whole text: 24 hex digits inside a longer string, or followed by a
// line feed, do not match.
bool matches(const QString &pattern, const QString &text)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

// The body of a request's outcome, which must be a JSON object.
Json bodyMap(HttpResult result)
{
    // The order matters: a failed outcome has no response to inspect, so its error is thrown
    // before the body's type is looked at.
    if (!result.isResponse())
        throw HttpClientError(std::move(result.error()));
    if (!result.response().body.is_object())
        throw FormatError(QStringLiteral("Unexpected response format"));
    return std::move(result.response().body);
}

QString phoneBase(bool forAccount)
{
    return forAccount ? QStringLiteral("/account") : QStringLiteral("/auth");
}

// Serves both for a search that is off and for one that found nobody; a query that is no number
// gives no value at all instead.
Json emptySearchResult()
{
    return Json{{"users", Json::array()}, {"chats", Json::array()}, {"phoneSearch", true}};
}

QCoro::Task<Json> sendPhoneRequest(VelminaApi &api, PhoneDeviceSecret &deviceSecret, QString path,
                                   PhoneIdentityApi::RequestOptions options)
{
    ApiRequest request;
    request.method = options.method;
    request.path = std::move(path);
    // Pinned now: a sign-out or switch while the secret loads cancels it.
    request.markers.authSessionAtDispatch = options.expectedSession.value_or(api.authSession());
    request.followRedirects = false;
    request.cancelToken = options.cancelToken;
    if (options.body) {
        request.json = std::move(*options.body);
        setHeader(request.headers, "content-type", "application/json");
    }
    // The client may be destroyed while the secret loads, so the reference is used again only
    // after this pointer is checked. Nothing suspends between that check and the fetch.
    QPointer<VelminaApi> client(&api);
    QCoro::Task<QString> loading = deviceSecret.value();
    const QString secret = co_await std::move(loading);
    if (!client)
        throw HttpClientError(HttpError{HttpErrorKind::Cancel, QStringLiteral("Account session changed"), std::nullopt});
    setHeader(request.headers, "X-Velmina-Phone", "1");
    setHeader(request.headers, "X-Phone-Device", secret.toLatin1());
    setHeader(request.headers, "X-Velmina-Client", "mobile");
    QCoro::Task<HttpResult> sending = api.fetch(std::move(request));
    co_return bodyMap(co_await std::move(sending));
}

QCoro::Task<Json> fetchCapabilities(VelminaApi &api)
{
    ApiRequest request;
    request.path = QStringLiteral("/auth/phone/capabilities");
    request.markers.authSessionAtDispatch = api.authSession();
    request.followRedirects = false;
    QCoro::Task<HttpResult> sending = api.fetch(std::move(request));
    co_return bodyMap(co_await std::move(sending));
}

QCoro::Task<std::optional<QString>> fetchPhoneOfUser(VelminaApi &api, PhoneDeviceSecret &deviceSecret, QString userId,
                                                     CancelTokenPtr cancelToken)
{
    if (!matches(QStringLiteral("[0-9a-fA-F]{24}"), userId))
        co_return std::nullopt;
    PhoneIdentityApi::RequestOptions options;
    // Replaces the default POST. No session is given, so sendPhoneRequest pins the one current
    // when it starts.
    options.method = "GET";
    options.cancelToken = std::move(cancelToken);
    QCoro::Task<Json> asking =
        sendPhoneRequest(api, deviceSecret, QStringLiteral("/users/") + pathSegment(userId) + QStringLiteral("/phone"),
                         std::move(options));
    const Json body = co_await std::move(asking);
    const Json *number = field(body, {"number"});
    if (!number || !number->is_string())
        co_return std::nullopt;
    const QString text = toQString(number->get_ref<const std::string &>());
    // +79000000000 passes; 89000000000 or a number with spaces gives none, as the answer is not
    // normalised here.
    if (!matches(QStringLiteral(R"(\+79\d{9})"), text))
        co_return std::nullopt;
    co_return text;
}

bool accountChanged(const QPointer<VelminaApi> &client, quint64 session)
{
    // A destroyed client counts as a change, and testing it first keeps the session from being
    // read through a null pointer.
    return !client || client->authSession() != session;
}

QCoro::Task<std::optional<Json>> searchUsersByPhone(VelminaApi &api, PhoneDeviceSecret &deviceSecret, QString query)
{
    const std::optional<QString> number = normalizeRussianPhone(query);
    if (!number)
        co_return std::nullopt;
    QPointer<VelminaApi> client(&api);
    // Read before the first wait: the later checks and the search itself go by this number. Read
    // afterwards, it could already belong to the next account.
    const quint64 session = api.authSession();

    std::optional<Json> capabilities;
    try {
        QCoro::Task<Json> asking = fetchCapabilities(api);
        capabilities = co_await std::move(asking);
    } catch (const HttpClientError &error) {
        // A change of account cancels the request under way; that is the
        // account change, not a failure of the request.
        if (accountChanged(client, session))
            throw PhoneIdentityMessage(l10n::tr(QStringLiteral("Аккаунт изменился.")));
        if (error.error().status() == 404) // the service has no phone search
            co_return emptySearchResult();
        throw;
    }
    if (accountChanged(client, session))
        throw PhoneIdentityMessage(l10n::tr(QStringLiteral("Аккаунт изменился.")));
    // Only the JSON value true turns the search on; a missing field, 1 or "true" in quotes count
    // as off.
    const Json *enabled = field(*capabilities, {"enabled"});
    if (!enabled || *enabled != Json(true))
        co_return emptySearchResult();

    PhoneIdentityApi::RequestOptions options;
    options.body = Json{{"number", toStd(*number)}, {"country", "RU"}};
    options.expectedSession = session;
    QCoro::Task<Json> searching = sendPhoneRequest(api, deviceSecret, QStringLiteral("/contacts/phone-search"),
                                                   std::move(options));
    const Json reply = co_await std::move(searching);
    Json result = emptySearchResult();
    // An answer without a user object is no failure: the list stays empty.
    if (const Json *user = field(reply, {"user"}); user && user->is_object())
        result["users"].push_back(*user);
    co_return result;
}

// ---- legal documents ----

QCoro::Task<QString> fetchDocument(VelminaApi &api, QString documentId, QString expectedDigest)
{
    // The id goes into the path, so it may hold only lower-case letters and hyphens: no slash, dot
    // or query. The digest must be lower-case because toHex() below produces that and the
    // comparison is exact.
    if (!matches(QStringLiteral("[a-z-]{1,64}"), documentId) || !matches(QStringLiteral("[a-f0-9]{64}"), expectedDigest))
        throw FormatError(QStringLiteral("Invalid document"));
    QUrl url(api.endpoints().currentApiOrigin() + QStringLiteral("/api/auth/phone/documents/") + documentId);
    url.setQuery(QString());
    url.setFragment(QString());
    if (!url.isValid() || url.scheme() != QLatin1String("https") || !url.userInfo().isEmpty())
        throw FormatError(QStringLiteral("Invalid document origin"));

    // A client of its own: none of the API's chain, default headers or
    // connections. Deleted later, since this may run inside its reply's
    // "finished" signal.
    auto *manager = new QNetworkAccessManager;
    // Covers every exit from here on, thrown ones included, and the reply goes with its manager.
    // The reader and the timer are declared later, so they are gone before the reply is deleted.
    const auto closeClient = qScopeGuard([manager] { manager->deleteLater(); });
    QNetworkRequest request(url);
    request.setSslConfiguration(api.transport().sslConfiguration());
    // A redirect is not followed, so content can only come from the URL checked above.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Accept", "text/html");
    QNetworkReply *reply = manager->get(request);
    // The transport's own CAs count here as they do for its requests.
    trustOwnCas(reply, request.sslConfiguration().caCertificates(), url.host());

    HtmlDocumentRead read(reply, PhoneIdentityApi::kMaxDocumentBytes);
    // Declared after the reader, which its callback refers to, so it is destroyed first.
    const Timer limit = api.transport().clock().singleShot(PhoneIdentityApi::kDocumentLimit,
                                                           [&read] { read.fail(HtmlDocumentRead::Failure::TimedOut); });
    co_await replyFinished(reply);
    read.finishReading();

    // The reader's verdict goes before the reply's error: a document over its time limit gives
    // TimeoutError whatever error the reply carries.
    switch (read.failure()) {
    case HtmlDocumentRead::Failure::TimedOut:
        throw TimeoutError(QStringLiteral("The document did not arrive within 10 s"));
    case HtmlDocumentRead::Failure::BadResponse:
        throw FormatError(QStringLiteral("Invalid document response"));
    case HtmlDocumentRead::Failure::TooLarge:
        throw FormatError(QStringLiteral("Document too large"));
    case HtmlDocumentRead::Failure::None:
        break;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // A refused status is an answer, judged like any other.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            throw FormatError(QStringLiteral("Invalid document response"));
        throw HttpClientError(HttpError{httpErrorKind(reply->error()), reply->errorString(), std::nullopt});
    }
    // Hashed over the raw bytes, before decoding, which replaces invalid UTF-8 and could hide a
    // difference. One changed byte gives another digest, and the text is not returned.
    const QByteArray digest = QCryptographicHash::hash(read.body(), QCryptographicHash::Sha256).toHex();
    if (QString::fromLatin1(digest) != expectedDigest)
        throw FormatError(QStringLiteral("Document edition changed"));
    co_return QString::fromUtf8(read.body());
}

} // namespace

PhoneIdentityApi::PhoneIdentityApi(VelminaApi &api, PhoneDeviceSecret &deviceSecret)
    : m_api(api)
    , m_deviceSecret(deviceSecret)
{
}

QCoro::Task<Json> PhoneIdentityApi::request(QString path, RequestOptions options)
{
    return sendPhoneRequest(m_api, m_deviceSecret, std::move(path), std::move(options));
}

QCoro::Task<Json> PhoneIdentityApi::capabilities() { return fetchCapabilities(m_api); }

QCoro::Task<Json> PhoneIdentityApi::start(Start start)
{
    Json body{{"number", toStd(start.number)},
              {"country", "RU"},
              {"purpose", toStd(start.purpose)},
              {"legal", std::move(start.legal)}};
    // The key is left out when there is no token, not sent as null.
    if (start.managementToken)
        body["managementToken"] = toStd(*start.managementToken);
    RequestOptions options;
    options.body = std::move(body);
    options.expectedSession = m_api.authSession();
    return request(phoneBase(start.forAccount) + QStringLiteral("/phone/start"), std::move(options));
}

QCoro::Task<Json> PhoneIdentityApi::finish(Finish finish)
{
    // The caller's object is the base, and the two optional fields overwrite its keys: a body with
    // username "a" and finish.username "b" sends "b". A body that is not an object is replaced by
    // an empty one.
    Json body = finish.body.is_object() ? std::move(finish.body) : Json::object();
    if (finish.username)
        body["username"] = toStd(*finish.username);
    if (finish.managementToken)
        body["managementToken"] = toStd(*finish.managementToken);
    RequestOptions options;
    options.body = std::move(body);
    options.expectedSession = m_api.authSession();
    return request(phoneBase(finish.forAccount) + QStringLiteral("/phone/finish"), std::move(options));
}

QCoro::Task<std::optional<QString>> PhoneIdentityApi::phoneOfUser(QString userId, CancelTokenPtr cancelToken)
{
    return fetchPhoneOfUser(m_api, m_deviceSecret, std::move(userId), std::move(cancelToken));
}

QCoro::Task<std::optional<Json>> PhoneIdentityApi::searchByPhone(QString query)
{
    return searchUsersByPhone(m_api, m_deviceSecret, std::move(query));
}

QString PhoneIdentityApi::errorText(std::exception_ptr error)
{
    try {
        // Rethrowing is how the stored exception's type is found. A null pointer may not be
        // rethrown, so it skips to the general text, which other exception types reach through the
        // last catch.
        if (error)
            std::rethrow_exception(error);
    } catch (const PhoneIdentityMessage &message) {
        return message.text();
    } catch (const HttpClientError &failure) {
        return describeRequestError(failure.error());
    } catch (...) {
    }
    return describeRequestError(nullptr);
}

QCoro::Task<QString> PhoneIdentityApi::loadDocument(QString documentId, QString expectedDigest)
{
    // The device secret is not passed on: a document request carries neither it nor the phone
    // headers.
    return fetchDocument(m_api, std::move(documentId), std::move(expectedDigest));
}

} // namespace velmina
