// Construction, default headers and the request/response/error chain.

#include "api/velmina_api.h"

#include "config/endpoint_manager.h"
#include "l10n/tr.h"
#include "models/access_token.h"
#include "storage/trusted_device_store.h"
#include "utils/html_entities.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

namespace velmina {

namespace {

const QString kSessionChanged = QStringLiteral("Account session changed");
constexpr int kDisplayNameDepth = 15;
constexpr std::array<std::string_view, 11> kDisplayNameKeys = {
    "username", "bio",      "name",       "displayName", "senderName", "authorName",
    "fromName", "actorName", "targetName", "groupName",   "chatName"};

// The Cancel kind matters: isRetryableRequestError refuses it, so a request dropped because its
// session ended is not sent again.
HttpError sessionChanged()
{
    return {HttpErrorKind::Cancel, kSessionChanged, std::nullopt};
}

// The match is exact and case-sensitive: "displayName" is decoded, "displayname" is left alone.
bool isDisplayNameKey(const std::string &key)
{
    return std::find(kDisplayNameKeys.begin(), kDisplayNameKeys.end(), key) != kDisplayNameKeys.end();
}

// The server sends some names HTML-escaped; they are shown as plain text.
void decodeDisplayNames(Json &node, int depth)
{
    // The root counts as depth 0, so containers at depths 0 to 15 are walked and anything nested
    // deeper stays as received. The limit bounds the recursion on a deeply nested answer.
    if (depth > kDisplayNameDepth)
        return;
    if (node.is_array()) {
        for (Json &element : node)
            decodeDisplayNames(element, depth + 1);
        return;
    }
    if (!node.is_object())
        return;
    for (auto it = node.begin(); it != node.end(); ++it) {
        Json &value = it.value();
        if (value.is_structured()) {
            decodeDisplayNames(value, depth + 1);
        } else if (value.is_string() && isDisplayNameKey(it.key())) {
            const QString text = toQString(value.get_ref<const std::string &>());
            // An HTML entity starts with an ampersand, so a name without one skips the decoding
            // and the string conversions that follow it.
            if (!text.contains(QLatin1Char('&')))
                continue;
            const QString decoded = decodeHtmlEntities(text);
            if (decoded != text)
                value = toStd(decoded);
        }
    }
}

// Removes everything outside printable ASCII, then trims.
QByteArray headerSafe(const QString &value)
{
    QByteArray out;
    // Dropping control characters keeps a line break in a device name from splitting the header.
    // Letters outside ASCII vanish rather than being replaced: "Аня PC" becomes " PC" and,
    // trimmed, "PC". A name wholly in Cyrillic ends up empty.
    for (QChar c : value) {
        if (c.unicode() >= 0x20 && c.unicode() <= 0x7E)
            out.append(static_cast<char>(c.unicode()));
    }
    return out.trimmed();
}

// A body that is null, an array or a bare value gives nullopt, so callers need not check its type
// before asking for a key.
std::optional<QString> bodyText(const Json &body, Keys keys)
{
    return body.is_object() ? readOptionalText(body, keys) : std::nullopt;
}

} // namespace

// ---- pure helpers ------------------------------------------------------------

QString pathSegment(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString apiRequestPath(const QString &url)
{
    const QUrl parsed(url);
    QString path = parsed.isValid() && !parsed.path().isEmpty() ? parsed.path() : url;
    // Four characters go, not five, so the slash after "api" stays: "/api/auth/login?x=1" parses
    // to "/api/auth/login" and ends as "/auth/login". A path without the prefix is returned as it
    // is.
    if (path.startsWith(QLatin1String("/api/")))
        path.remove(0, 4);
    return path;
}

// For these paths a 401 means a refused sign-in or code, not a lost session. They do not wait for
// a running refresh, do not start one and do not raise onUnauthorized. "/auth/refresh" has to be
// here: a refresh that waited for the refresh in flight would wait for itself.
bool isAuthPath(const QString &path)
{
    static const QStringList exact{
        QStringLiteral("/auth/login"),           QStringLiteral("/auth/register"),
        QStringLiteral("/auth/login-2fa"),       QStringLiteral("/auth/verify-code"),
        QStringLiteral("/auth/forgot-password"), QStringLiteral("/auth/reset-password"),
        QStringLiteral("/auth/refresh"),         QStringLiteral("/auth/qr/claim"),
        QStringLiteral("/phone/confirmation/status")};
    const QString p = apiRequestPath(path);
    return exact.contains(p) || p.startsWith(QLatin1String("/auth/phone/")) || p.startsWith(QLatin1String("/auth/security/"));
}

// Selects the signed-in requests to which onRequest adds the trusted-device header. Sign-in
// requests get theirs in postAuthRequest, where the store is asked by email instead of user id.
bool isAccountSecurityPath(const QString &path)
{
    static const QStringList exact{QStringLiteral("/account-security"), QStringLiteral("/auth/qr/confirm"),
                                   QStringLiteral("/auth/mobile-qr/confirm"),
                                   QStringLiteral("/users/request-email-change")};
    const QString p = apiRequestPath(path);
    return exact.contains(p) || p.startsWith(QLatin1String("/account-security/")) || p.startsWith(QLatin1String("/account/phone"));
}

bool isRetryableRequestError(const HttpError &error)
{
    switch (error.kind) {
    case HttpErrorKind::ConnectionTimeout:
    case HttpErrorKind::SendTimeout:
    case HttpErrorKind::ReceiveTimeout:
    case HttpErrorKind::ConnectionError:
        return true;
    case HttpErrorKind::BadResponse: {
        // A missing response counts as status 0 and is not retryable. Among real answers 408, 429
        // and 503 are, while 400 or 404 would fail the same way again.
        const int status = error.status().value_or(0);
        return status == 408 || status == 429 || status >= 500;
    }
    case HttpErrorKind::BadCertificate:
    case HttpErrorKind::Cancel:
    case HttpErrorKind::Other:
        return false;
    }
    return false;
}

bool hasUnsafeSegment(const QString &path)
{
    const QString withoutQuery = path.section(QLatin1Char('?'), 0, 0);
    const QStringList segments = withoutQuery.split(QLatin1Char('/'));
    // The leading slash makes segment 0 empty, which is allowed; any later empty one is refused.
    // "/chats//messages" splits into "", "chats", "", "messages" and fails at index 2, and a
    // trailing slash fails too. Lower-casing first lets one replacement cover "%2E" and "%2e".
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString segment = segments[i].toLower().replace(QLatin1String("%2e"), QLatin1String("."));
        if (segment == QLatin1String(".") || segment == QLatin1String("..") || (i > 0 && segment.isEmpty()))
            return true;
    }
    return false;
}

// Asked before a request is repeated with a new token. A multipart form is never repeated, and a
// request that reports upload progress is repeated only if its maker marked the body as
// replayable.
bool canReplayRequest(const ApiRequest &request)
{
    if (request.multipart)
        return false;
    return !request.onSendProgress || request.markers.replayableBody;
}

// ---- construction and headers ----------------------------------------------------

VelminaApi::VelminaApi(Callbacks callbacks, EndpointManager &endpoints, HttpTransport &transport,
                       TrustedDeviceStore *trustedDevices, QObject *parent)
    : QObject(parent)
    , m_callbacks(std::move(callbacks))
    , m_endpoints(endpoints)
    , m_transport(transport)
    , m_trustedDevices(trustedDevices)
{
    const QString origin = m_endpoints.currentApiOrigin();
    if (!origin.startsWith(QLatin1String("https://")))
        throw std::runtime_error("Production builds must use HTTPS (API_BASE).");
    m_baseUrl = origin + QStringLiteral("/api");
    m_defaultHeaders = {{"accept", "application/json"},
                        {"X-Client", "velmina_mobile/1.0"},
                        {"X-Auth-Version", "2"},
                        {"User-Agent", "VELMINA WINDOWS"}};
    // Affects requests that have not been dispatched yet. One already under way keeps the base URL
    // that dispatch wrote into it, so its retries go to the origin it started with.
    connect(&m_endpoints, &EndpointManager::activeOriginChanged, this,
            [this](const QString &active) { m_baseUrl = active + QStringLiteral("/api"); });
}

VelminaApi::~VelminaApi() = default;

void VelminaApi::setDeviceHeaders(const QString &clientName, const QString &deviceName)
{
    const std::pair<QByteArray, QString> values[] = {{"X-Device-Name", deviceName},
                                                     {"X-Client-Name", clientName},
                                                     {"X-Device-Type", QStringLiteral("desktop")}};
    for (const auto &[name, value] : values) {
        const QByteArray clean = headerSafe(value);
        // An empty result removes the header instead of sending it blank, which also clears the
        // value left by an earlier call with a usable name.
        if (clean.isEmpty())
            removeHeader(m_defaultHeaders, name);
        else
            setHeader(m_defaultHeaders, name, clean);
    }
}

// ---- the chain ------------------------------------------------------------------

bool VelminaApi::isCurrent(const ApiRequest &request) const
{
    // The session value pinned at dispatch is compared with the present one, so an answer that
    // arrives after a sign-out or a change of account is not taken for the new session's. Requests
    // outside the session pass regardless.
    return request.markers.outsideSession || request.markers.authSessionAtDispatch == m_authSession;
}

HttpRequest VelminaApi::toHttpRequest(const ApiRequest &request) const
{
    HttpRequest http;
    http.method = request.method;
    // The path is appended to the base URL as text, so it can only ever add
    // to the base's path: the request stays on the service's own origin.
    http.url = QUrl(request.baseUrl + request.path, QUrl::StrictMode);
    if (!request.query.isEmpty())
        http.url.setQuery(encodeQuery(request.query), QUrl::StrictMode);
    http.headers = m_defaultHeaders;
    // Applied after the defaults, so a header of the request wins over the default of the same
    // name.
    for (const auto &[name, value] : request.headers)
        setHeader(http.headers, name, value);
    // JSON takes precedence when both bodies are set, and the sending-thread flag below is then
    // cleared, as it describes the raw body alone.
    if (request.json)
        http.body = QByteArray::fromStdString(dumpJson(*request.json));
    else if (request.rawBody)
        http.body = *request.rawBody;
    http.fromSendingThread = request.rawBodyFromSendingThread && request.rawBody && !request.json;
    http.multipart = request.multipart;
    http.timeouts = {kConnectTimeout, request.sendTimeout.value_or(kSendTimeout),
                     request.receiveTimeout.value_or(kReceiveTimeout)};
    http.onSendProgress = request.onSendProgress;
    if (!request.followRedirects)
        http.maxRedirects = 0;
    http.cancelToken = request.cancelToken;
    http.rawBody = request.rawAnswer;
    http.listKey = request.listKey;
    return http;
}

QCoro::Task<HttpResult> VelminaApi::fetch(ApiRequest request)
{
    return dispatch(std::move(request), true);
}

QCoro::Task<HttpResult> VelminaApi::sendOutsideChain(ApiRequest request)
{
    return dispatch(std::move(request), false);
}

// The common road of fetch and sendOutsideChain. With throughChain the request passes onRequest
// before sending and onResponse or onRequestError after it; without it, the transport's result
// comes back with non-2xx answers turned into errors. The object may be destroyed during any wait,
// so self is checked after each one before a member is touched.
QCoro::Task<HttpResult> VelminaApi::dispatch(ApiRequest request, bool throughChain)
{
    QPointer<VelminaApi> self(this);
    if (request.baseUrl.isEmpty())
        request.baseUrl = m_baseUrl;
    // Servers fold "." and ".." segments (also percent-encoded) away, and an
    // empty segment (an empty id) names the collection instead of one of its
    // items: either would send the request to another route.
    if (!request.path.startsWith(QLatin1Char('/')) || hasUnsafeSegment(request.path))
        co_return HttpError{HttpErrorKind::Other, QStringLiteral("Malformed request path"), std::nullopt};

    if (throughChain) {
        if (auto rejection = co_await onRequest(request))
            co_return std::move(*rejection);
        if (!self)
            co_return sessionChanged();
    }
    // Checked after onRequest, which may wait for a refresh or the device store: a cancelAll
    // during that wait would not find this request in m_inFlight yet.
    if (m_cancelledAll)
        co_return HttpError{HttpErrorKind::Cancel, QStringLiteral("Request cancelled"), std::nullopt};
    if (!request.cancelToken)
        request.cancelToken = std::make_shared<CancelToken>();
    // The list holds weak references, so finished requests leave expired entries behind; they are
    // swept here to keep it from growing.
    std::erase_if(m_inFlight, [](const std::weak_ptr<CancelToken> &token) { return token.expired(); });
    m_inFlight.push_back(request.cancelToken);
    HttpRequest http = toHttpRequest(request);
    // The names are made plain where the answer is decoded: walking a
    // 10,000-chat list here held the UI thread for 13-17 ms.
    if (throughChain) {
        // Neither function captures anything, so they do not depend on this object outliving the
        // transfer. The depth handed to shapeItem lets a single item obey the same nesting limit
        // as a walk from the root.
        http.shapeBody = [](Json &body) { decodeDisplayNames(body, 0); };
        http.shapeItem = [](Json &item, int depth) { decodeDisplayNames(item, depth); };
    }
    HttpResult result = co_await m_transport.send(std::move(http));
    if (!self)
        co_return sessionChanged();
    const bool success = result.isResponse() && result.response().status >= 200 && result.response().status <= 299;
    if (success && throughChain)
        co_return onResponse(request, std::move(result.response()));
    if (success)
        co_return result;
    // Any status outside 200 to 299 becomes a BadResponse error that still carries the full
    // response, so later steps can read its status and body.
    HttpError error = result.isResponse()
        ? HttpError{HttpErrorKind::BadResponse, QString(), std::move(result.response())}
        : std::move(result.error());
    if (!throughChain)
        co_return error;
    co_return co_await onRequestError(std::move(request), std::move(error));
}

void VelminaApi::cancelAll()
{
    // Set before the tokens are cancelled, so a caller that reacts by sending a new request gets a
    // Cancel error from dispatch.
    m_cancelledAll = true;
    // Cancelling answers the request at once, and its callers may run on:
    // work on a copy.
    const auto tokens = std::exchange(m_inFlight, {});
    for (const std::weak_ptr<CancelToken> &weak : tokens)
        if (const CancelTokenPtr token = weak.lock())
            token->cancel();
}

QCoro::Task<std::optional<HttpError>> VelminaApi::onRequest(ApiRequest &request)
{
    QPointer<VelminaApi> self(this);
    // Pinned once: a retry, or a postAuthRequest call that has already set it, keeps the session
    // it began with.
    if (!request.markers.authSessionAtDispatch)
        request.markers.authSessionAtDispatch = m_authSession;
    if (request.markers.outsideSession) {
        // Nothing of the session goes with it: no token, no wait for a refresh.
        request.markers.authTokenAtDispatch.reset();
        co_return std::nullopt;
    }
    if (m_refreshInFlight && !request.markers.authRefreshRequest && !isAuthPath(request.path)) {
        // The shared task is copied because m_refreshInFlight may change while this coroutine
        // waits.
        const SharedTask<bool> refresh = *m_refreshInFlight;
        (void)co_await refresh.result(); // its outcome is the error step's business
        if (!self)
            co_return sessionChanged();
    }
    // Read after the refresh wait, to pick up a renewed token, and held in a local so that the
    // header and the authTokenAtDispatch marker name the same token even if m_accessToken changes
    // during the store lookup.
    const std::optional<QString> token = m_accessToken;
    if (m_trustedDevices && isAccountSecurityPath(request.path)) {
        if (const auto userId = accessTokenUserId(token)) {
            const auto trusted = co_await m_trustedDevices->read(*userId);
            if (!self)
                co_return sessionChanged();
            if (trusted)
                setHeader(request.headers, "X-Velmina-Trusted-Device", trusted->toUtf8());
        }
    }
    request.markers.authTokenAtDispatch = token;
    // The session may have changed in either wait above; without this test a request of the old
    // session could leave with the new session's token.
    if (!isCurrent(request))
        co_return sessionChanged();
    if (token && !token->isEmpty())
        setHeader(request.headers, "Authorization", "Bearer " + token->toUtf8());
    co_return std::nullopt;
}

HttpResult VelminaApi::onResponse(const ApiRequest &request, HttpResponse response)
{
    // A successful answer for an ended session is discarded, so its data cannot reach the screens
    // of the next account.
    if (!isCurrent(request))
        return sessionChanged();
    m_endpoints.noteSuccess();
    return response;
}

QCoro::Task<HttpResult> VelminaApi::onRequestError(ApiRequest request, HttpError error)
{
    QPointer<VelminaApi> self(this);
    // An answer of any status shows that the origin is reachable, so even a 500 counts as a
    // success here. Send and receive time-outs count as neither.
    if (error.kind == HttpErrorKind::ConnectionError || error.kind == HttpErrorKind::ConnectionTimeout)
        m_endpoints.noteFailure();
    else if (error.response)
        m_endpoints.noteSuccess();
    if (!isCurrent(request))
        co_return sessionChanged();

    const std::optional<int> status = error.status();
    if (status == 403 && error.body()->is_object()) {
        const QString code = readText(*error.body(), {"code", "error"});
        if (code == QLatin1String("ACCOUNT_TEMPORARILY_RESTRICTED") && m_callbacks.onAccountRestricted)
            m_callbacks.onAccountRestricted(*error.body());
        else if (code == QLatin1String("ENTITY_BANNED") && m_callbacks.onEntityBanned)
            m_callbacks.onEntityBanned(*error.body());
    }

    if (status == 401)
        co_return co_await onUnauthorizedError(std::move(request), std::move(error));

    const int attempt = request.markers.networkRetryAttempt;
    const QByteArray method = request.method.toUpper();
    // Only methods that change nothing on the server are repeated: a POST that timed out may
    // already have been carried out, and sending it again could do its work twice.
    const bool idempotent = method == "GET" || method == "HEAD" || method == "OPTIONS";
    if (request.markers.skipAutomaticRetry || attempt >= kMaxNetworkRetries || !idempotent
        || !isRetryableRequestError(error))
        co_return error;
    // The count travels inside the request, so the nested fetch goes through the whole chain again
    // and stops once kMaxNetworkRetries is reached.
    request.markers.networkRetryAttempt = attempt + 1;
    co_await m_transport.clock().sleep(attempt == 0 ? kFirstRetryDelay : kSecondRetryDelay);
    if (!self)
        co_return sessionChanged();
    co_return co_await fetch(std::move(request));
}

// Turns a 401 into a replay with a new token, a 503 when the refresh gave no verdict, or a final
// 401. The last two are returned as responses, not errors, so callers of fetch must check the
// status even when isResponse() is true.
QCoro::Task<HttpResult> VelminaApi::onUnauthorizedError(ApiRequest request, HttpError error)
{
    QPointer<VelminaApi> self(this);
    const Json &body = *error.body();
    std::optional<QString> code = bodyText(body, {"code"});
    const bool expired = code == QLatin1String("TOKEN_EXPIRED");

    if (expired && !request.markers.authRefreshRetry && !isAuthPath(request.path)) {
        const bool noToken = !m_accessToken || m_accessToken->isEmpty();
        bool refreshed = true; // another request already brought a new token
        // If the request left with token A and the current token is already B, the refresh is
        // skipped and the request is replayed with B.
        if (noToken || request.markers.authTokenAtDispatch == m_accessToken)
            refreshed = co_await refreshSession();
        if (!self || !isCurrent(request))
            co_return sessionChanged();
        if (refreshed) {
            // The token is fresh by now, but the body cannot be sent twice; the caller gets the
            // 401 error and onUnauthorized is not raised.
            if (!canReplayRequest(request))
                co_return error;
            // Allows one replay: a second TOKEN_EXPIRED skips this branch and goes on to
            // onUnauthorized.
            request.markers.authRefreshRetry = true;
            request.markers.authTokenAtDispatch = m_accessToken;
            co_return co_await fetch(std::move(request));
        }
        if (m_refreshUnavailable) {
            // No verdict on the session (no network, no refresh token, a
            // token of another user): the session stays.
            HttpResponse unavailable;
            unavailable.status = 503;
            unavailable.body = Json{{"success", false},
                                    {"transient", true},
                                    {"code", "AUTH_REFRESH_NETWORK_UNAVAILABLE"},
                                    {"error", toStd(l10n::tr(QStringLiteral("Нет соединения с сервером")))}};
            co_return unavailable;
        }
    }
    if (expired && m_lastRefreshFailureCode)
        code = m_lastRefreshFailureCode;

    if (!isAuthPath(request.path) && m_callbacks.onUnauthorized) {
        // Passes the token the request was sent with, which may differ from the current one. This
        // must come before the response is moved out below, since body refers into it.
        m_callbacks.onUnauthorized(UnauthorizedRequest{request.path, request.markers.authTokenAtDispatch, code,
                                                       bodyText(body, {"error", "message"})});
    }
    HttpResponse response = std::move(*error.response);
    // Sign-in calls put their own text on an empty refusal.
    if (response.body.is_null() && !isAuthPath(request.path))
        response.body = Json{{"error", "Unauthorized"}, {"success", false}};
    co_return response;
}

} // namespace velmina
