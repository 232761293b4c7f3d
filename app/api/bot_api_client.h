#pragma once

// The bot interface tried from the desktop with a bot's own token: "/me",
// "/updates", "/webhook" and "sendMessage" under "/api/bots" on the service's
// built-in web origin only (never the active endpoint, never a host from
// outside). The token goes only in the Authorization header and never into
// the log. Answers are read as JSON whatever their status; a body that is
// not JSON, or no answer, is an error.

#include "utils/json.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <qcoro/qcorotask.h>

namespace velmina {

class HttpTransport;

class BotApiClient {
public:
    static constexpr const char *kBasePath = "/api/bots";

    BotApiClient(HttpTransport &transport, QString token, QUrl origin);

    QCoro::Task<Json> getMe();
    QCoro::Task<Json> getUpdates();
    QCoro::Task<Json> setWebhook(QString url);
    QCoro::Task<Json> deleteWebhook();
    QCoro::Task<Json> sendMessage(Json payload);

    // The answer's bytes as JSON: the charset its content type names, UTF-8
    // when it names none (the service writes UTF-8); throws on anything else.
    static Json readAnswer(const QByteArray &bytes, const QByteArray &contentType);

private:
    QCoro::Task<Json> call(QByteArray method, QString path, std::optional<Json> body);

    HttpTransport &m_transport;
    QString m_token;
    QUrl m_origin;
};

} // namespace velmina
