/*
 * Sends requests to the bot interface and hands back the answers as JSON. The public calls just
 * pick a method, a path and a body; call() builds the request from the stored origin and token,
 * awaits the transport and passes the bytes to readAnswer(). An HTTP error status is not an
 * exception here: the caller gets its JSON like any other, and must look inside it.
 */
#include "api/bot_api_client.h"

#include "api/http_transport.h"

#include <QtCore/QStringDecoder>
#include <stdexcept>

namespace velmina {

BotApiClient::BotApiClient(HttpTransport &transport, QString token, QUrl origin)
    : m_transport(transport)
    , m_token(std::move(token))
    , m_origin(std::move(origin))
{
}

Json BotApiClient::readAnswer(const QByteArray &bytes, const QByteArray &contentType)
{
    QByteArray charset = "UTF-8";
    // The position is found in a lowercased copy but used on the original, which has the same
    // length. For `application/json; charset="utf-8"; v=1` the steps leave `"utf-8"; v=1`, then
    // `"utf-8"`, then `utf-8`.
    const qsizetype at = contentType.toLower().indexOf("charset=");
    if (at >= 0) {
        charset = contentType.mid(at + 8).trimmed();
        if (const qsizetype end = charset.indexOf(';'); end >= 0)
            charset = charset.left(end).trimmed();
        charset.replace('"', "");
    }
    QStringDecoder decoder(charset.constData());
    // A charset name Qt does not know falls back to UTF-8 instead of failing.
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    const std::optional<Json> parsed = parseJson(text.toUtf8());
    if (!parsed)
        throw std::runtime_error("the bot interface answered something that is not JSON");
    return *parsed;
}

QCoro::Task<Json> BotApiClient::call(QByteArray method, QString path, std::optional<Json> body)
{
    HttpRequest request;
    request.method = method;
    QUrl url = m_origin.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    url.setPath(QLatin1String(kBasePath) + path);
    request.url = url;
    setHeader(request.headers, "authorization", "Bearer " + m_token.toUtf8());
    if (body) {
        setHeader(request.headers, "content-type", "application/json");
        request.body = QByteArray::fromStdString(body->dump());
    }
    // readAnswer() does its own charset decoding, so the request asks for the raw bytes and
    // response.raw is read below.
    request.rawBody = true;
    request.maxRedirects = 0;
    QCoro::Task<HttpResult> sending = m_transport.send(std::move(request));
    const HttpResult result = co_await std::move(sending);
    if (!result.isResponse())
        throw HttpClientError(result.error());
    const HttpResponse &response = result.response();
    co_return readAnswer(response.raw, headerValue(response.headers, "content-type").value_or(QByteArray()));
}

QCoro::Task<Json> BotApiClient::getMe() { return call("GET", QStringLiteral("/me"), std::nullopt); }
QCoro::Task<Json> BotApiClient::getUpdates() { return call("GET", QStringLiteral("/updates"), std::nullopt); }

QCoro::Task<Json> BotApiClient::setWebhook(QString url)
{
    Json body = Json::object();
    body["url"] = url.toStdString();
    return call("POST", QStringLiteral("/webhook"), body);
}

QCoro::Task<Json> BotApiClient::deleteWebhook() { return call("DELETE", QStringLiteral("/webhook"), std::nullopt); }
QCoro::Task<Json> BotApiClient::sendMessage(Json payload) { return call("POST", QStringLiteral("/sendMessage"), std::move(payload)); }

} // namespace velmina
