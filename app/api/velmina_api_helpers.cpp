// Request helpers and the user-facing texts of failed requests.

#include "api/velmina_api.h"

#include "l10n/tr.h"
#include "storage/trusted_device_store.h"
#include "utils/presentable_error_text.h"

#include <QtCore/QPointer>
#include <QtCore/QTimeZone>

namespace velmina {

namespace {

ApiRequest jsonRequest(QByteArray method, QString path, Json body)
{
    ApiRequest request;
    request.method = std::move(method);
    request.path = std::move(path);
    request.json = std::move(body);
    // Set here so that every JSON helper sends the type; postJson applies the caller's headers
    // afterwards, and they may replace it.
    setHeader(request.headers, "content-type", "application/json");
    return request;
}

QString lowerCode(const Json &body, Keys keys)
{
    return readText(body, keys).trimmed().toLower();
}

} // namespace

// ---- helpers ----------------------------------------------------------------------

QCoro::Task<HttpResult> VelminaApi::get(QString path, QueryItems query)
{
    ApiRequest request;
    request.path = std::move(path);
    request.query = std::move(query);
    co_return co_await fetch(std::move(request));
}

QCoro::Task<HttpResult> VelminaApi::postJson(QString path, Json body, HttpHeaders headers)
{
    ApiRequest request = jsonRequest("POST", std::move(path), std::move(body));
    for (const auto &[name, value] : headers)
        setHeader(request.headers, name, value);
    co_return co_await fetch(std::move(request));
}

QCoro::Task<HttpResult> VelminaApi::putJson(QString path, Json body)
{
    co_return co_await fetch(jsonRequest("PUT", std::move(path), std::move(body)));
}

QCoro::Task<HttpResult> VelminaApi::deleteJson(QString path, Json body)
{
    co_return co_await fetch(jsonRequest("DELETE", std::move(path), std::move(body)));
}

QCoro::Task<HttpResult> VelminaApi::deleteRequest(QString path)
{
    ApiRequest request;
    request.method = "DELETE";
    request.path = std::move(path);
    co_return co_await fetch(std::move(request));
}

QCoro::Task<HttpResult> VelminaApi::postAuthRequest(QString path, Json body, std::optional<QString> email)
{
    QPointer<VelminaApi> self(this);
    // The path and body are moved into the request before the lookup waits, so the coroutine owns
    // all it needs when it resumes.
    ApiRequest request = jsonRequest("POST", std::move(path), std::move(body));
    // Pinned before the lookup below waits: a sign-out meanwhile cancels it.
    request.markers.authSessionAtDispatch = m_authSession;
    setHeader(request.headers, "X-Velmina-Client", "mobile");
    // At sign-in no user id is known yet, so the store is asked by email. Without an email, a
    // store or a stored value the request goes out without the header.
    if (email && m_trustedDevices) {
        const auto trusted = co_await m_trustedDevices->read(*email);
        if (!self)
            co_return HttpError{HttpErrorKind::Cancel, QStringLiteral("Account session changed"), std::nullopt};
        if (trusted)
            setHeader(request.headers, "X-Velmina-Trusted-Device", trusted->toUtf8());
    }
    co_return co_await fetch(std::move(request));
}

QCoro::Task<HttpResult> VelminaApi::postOutsideSession(QString path, Json body)
{
    ApiRequest request = jsonRequest("POST", std::move(path), std::move(body));
    // The request still takes the chain, but the marker makes onRequest add no token and isCurrent
    // accept the answer after a change of account.
    request.markers.outsideSession = true;
    co_return co_await fetch(std::move(request));
}

QCoro::Task<HttpResult> VelminaApi::postWithLongTimeout(QString path, Json body)
{
    ApiRequest request = jsonRequest("POST", std::move(path), std::move(body));
    request.sendTimeout = kLongSendTimeout;
    request.receiveTimeout = kReceiveTimeout;
    co_return co_await fetch(std::move(request));
}

QCoro::Task<HttpResult> VelminaApi::putWithLongTimeout(QString path, Json body)
{
    ApiRequest request = jsonRequest("PUT", std::move(path), std::move(body));
    request.sendTimeout = kLongSendTimeout;
    request.receiveTimeout = kReceiveTimeout;
    co_return co_await fetch(std::move(request));
}

// ---- texts ------------------------------------------------------------------------

QString describeRequestError(const HttpError *error, const QString &fallback)
{
    // Only a null fallback gets the general text; an empty but non-null one is kept and may be
    // returned as it is.
    const QString fallbackText =
        fallback.isNull() ? l10n::tr(QStringLiteral("Не удалось выполнить запрос. Попробуйте ещё раз.")) : fallback;
    if (!error)
        return fallbackText;
    // Comes before the body is read, so the server's own wording on a 5xx is not shown: a 503 with
    // an "error" text still gives the general message.
    if (error->status().value_or(0) >= 500)
        return l10n::tr(QStringLiteral("Сервис временно недоступен. Попробуйте ещё раз чуть позже."));
    if (const Json *body = error->body(); body && body->is_object()) {
        // Both keys are compared in lower case, and either may carry the reason:
        // "AUTH_RISK_LIMITED" in "systemCode" works like "auth_risk_limited" in "code".
        const QString code = lowerCode(*body, {"code"});
        const QString systemCode = lowerCode(*body, {"systemCode"});
        const auto either = [&](const QString &wanted) { return code == wanted || systemCode == wanted; };
        if (either(QStringLiteral("auth_risk_limited")))
            return l10n::tr(QStringLiteral("Запрос временно ограничен защитой аккаунта. Подождите немного и повторите."));
        if (either(QStringLiteral("group_invites_disabled")) || either(QStringLiteral("group_invite_privacy_denied"))
            || either(QStringLiteral("sys_group_invite_privacy_denied")))
            return l10n::tr(QStringLiteral("Пользователь не принимает приглашения в группы"));
        // Known codes come first, so their localized text wins over the server's. Other server
        // text is shown only if isPresentableErrorText accepts it; otherwise the choice falls to
        // the error kind below.
        if (const auto text = readOptionalText(*body, {"error", "message"}); text && isPresentableErrorText(*text))
            return text->trimmed();
    }
    switch (error->kind) {
    case HttpErrorKind::ConnectionTimeout:
    case HttpErrorKind::SendTimeout:
    case HttpErrorKind::ReceiveTimeout:
        return l10n::tr(QStringLiteral("Сервер отвечает слишком долго. Проверьте интернет и повторите попытку."));
    case HttpErrorKind::BadCertificate:
        return l10n::tr(QStringLiteral("Не удалось установить безопасное соединение с сервером."));
    case HttpErrorKind::ConnectionError:
        return l10n::tr(QStringLiteral("Нет соединения с сервером. Проверьте интернет и повторите попытку."));
    case HttpErrorKind::Cancel:
        return l10n::tr(QStringLiteral("Запрос отменён."));
    // An answer below 500 without a usable text, such as a 404 with an empty body, ends with the
    // caller's fallback.
    case HttpErrorKind::BadResponse:
    case HttpErrorKind::Other:
        break;
    }
    return fallbackText;
}

// Puts the server's text first, even on a 5xx and without the presentability test. A 503 with
// {"error": "Maintenance"} gives "Maintenance" here, where describeRequestError gives its general
// text. A blank text is passed over.
QString describeHttpClientError(const HttpError &error, const QString &fallback)
{
    if (const Json *body = error.body(); body && body->is_object()) {
        if (const auto text = readOptionalText(*body, {"error", "message"}); text && !text->trimmed().isEmpty())
            return *text;
    }
    return describeRequestError(&error, fallback);
}

Duration localUtcOffset(const QDateTime &time)
{
    // A local time is exempt from this shortcut, though the result is the same zero where the
    // local zone is at UTC. A time with another fixed offset is converted first: on a device at
    // +03:00, a +05:00 time gives 10800 seconds, the device's offset at that instant and not the
    // time's own.
    if (time.timeSpec() != Qt::LocalTime && time.offsetFromUtc() == 0)
        return Duration::zero(); // a time in UTC
    return std::chrono::seconds(time.toLocalTime().offsetFromUtc());
}

QString VelminaApi::registrationErrorMessage(const Json &body)
{
    const QString code = readText(body, {"code"});
    if (code == QLatin1String("REGISTRATION_DEVICE_RESTRICTED")) {
        // Stays empty when the body has no readable expiry, and the sentence then closes without a
        // date. The leading space belongs to the inserted part, so no stray space is left before
        // the full stop.
        QString until;
        if (const auto expiresAt = readDateTime(body, {"expiresAt"})) {
            // The instant is built in UTC and then converted, so the user sees the end of the
            // restriction by the device's own clock.
            const QDateTime local = QDateTime::fromMSecsSinceEpoch(expiresAt->millis(), QTimeZone::utc()).toLocalTime();
            until = l10n::trFormat(QStringLiteral(" до {0}"), {local.toString(QStringLiteral("yyyy-MM-dd HH:mm"))});
        }
        return l10n::trFormat(QStringLiteral("Регистрация с этого устройства временно запрещена{0}."), {until});
    }
    if (code == QLatin1String("REGISTRATION_DEVICE_REQUIRED"))
        return l10n::tr(QStringLiteral("Обновите Velmina: защищённый идентификатор устройства недоступен."));
    if (code == QLatin1String("EMAIL_PERMANENTLY_BLOCKED"))
        return l10n::tr(QStringLiteral("Этот адрес электронной почты нельзя использовать для повторной регистрации."));
    // Reached for codes not handled above; the server's text is returned without filtering or
    // trimming.
    if (const auto error = readOptionalText(body, {"error"}))
        return *error;
    return l10n::tr(QStringLiteral("Ошибка регистрации"));
}

} // namespace velmina
