// Raw errors arrive from the server's answers, the socket and the HTTP
// client in English or Russian; the screens show one Russian text for each
// family, matched by substring on the lower-case text.

#include "state/sending/send_errors.h"

#include "l10n/tr.h"

#include <initializer_list>

namespace velmina {

namespace {

bool containsAny(const QString &text, std::initializer_list<const char *> parts)
{
    for (const char *part : parts)
        if (text.contains(QString::fromUtf8(part)))
            return true;
    return false;
}

} // namespace

std::optional<QString> sendErrorText(const std::optional<QString> &error)
{
    if (!error || error->trimmed().isEmpty())
        return std::nullopt;
    const QString trimmed = error->trimmed();
    const QString lower = trimmed.toLower();
    // The error texts below are matched, not shown.
    if (containsAny(lower, {"запрос отмен", "request cancelled", "request canceled"}))
        return std::nullopt;
    if (lower.contains(QLatin1String("spam_detected")))
        return l10n::tr(QStringLiteral("Требуется проверка безопасности"));
    if (containsAny(lower, {"status code of 503", "status code: 503", "statuscode=503"}))
        return l10n::tr(QStringLiteral("Сервис временно недоступен. Нажмите «Повторить» через несколько секунд."));
    if (lower.contains(QLatin1String("message too long")))
        return l10n::tr(QStringLiteral("Сообщение слишком длинное"));
    if (containsAny(lower, {"file too large", "file too big"}))
        return l10n::tr(QStringLiteral("Файл слишком большой"));
    if (containsAny(lower, {"invalid credentials", "wrong password"}))
        return l10n::tr(QStringLiteral("Неверные учетные данные"));
    if (lower.contains(QLatin1String("user not found")))
        return l10n::tr(QStringLiteral("Пользователь не найден"));
    if (lower.contains(QLatin1String("failed to send")))
        return l10n::tr(QStringLiteral("Не удалось отправить сообщение"));
    // Our HTTP client reports "HttpError" and the socket layer "SocketException";
    // their names stand for the platform's exception types.
    if (containsAny(lower, {"network error", "network failure", "ошибка сети", "httperror", "socketexception",
                            "connection timeout", "connect timeout", "receive timeout", "send timeout",
                            "failed host lookup"}))
        return l10n::tr(QStringLiteral("Нет соединения с сервером. Проверьте интернет и повторите попытку."));
    if (containsAny(lower, {"exception was thrown", "validatestatus", "developer.mozilla.org"}))
        return l10n::tr(QStringLiteral("Не удалось выполнить запрос. Попробуйте ещё раз."));
    return trimmed;
}

bool isTransientSendError(const Json &result)
{
    if (readFlag(result, {"transient"}))
        return true;
    const QString error = readText(result, {"error"}).toLower();
    if (error.isEmpty())
        return false;
    return containsAny(error, {"socket not connected", "timeout sending message", "connection", "timeout", "network",
                               "socketexception", "failed host lookup", "connection refused", "connection reset",
                               "send timeout", "receive timeout", "connect timeout", "internet"});
}

} // namespace velmina
