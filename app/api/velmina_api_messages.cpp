// The main road of a message: the REST send, one page of history, and the
// removal of an upload that will not be used.

#include "api/velmina_api.h"

#include "api/feature_replies.h"
#include "l10n/tr.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

namespace velmina {

namespace {

QString sendFailedText()
{
    return l10n::tr(QStringLiteral("Не удалось отправить сообщение. Попробуйте ещё раз."));
}

QString historyFailedText()
{
    return l10n::tr(QStringLiteral("Не удалось загрузить сообщения. Попробуйте ещё раз."));
}

bool isEmptyValue(const Json &value)
{
    // The type test is needed because empty() is also true for null. So [], {} and "" count as
    // empty, while null, 0 and false do not.
    return (value.is_structured() || value.is_string()) && value.empty();
}

// Fields that are not set are left out of the body instead of being sent as null. An empty string
// or container is dropped just for waveform, systemMeta, forwardedSourceMessageId and
// clientMessageId; the other fields are sent as given.
Json messageBody(const QString &chatId, const QString &content, const OutgoingMessage &m)
{
    Json body{{"chatId", toStd(chatId)}, {"content", toStd(content)}};
    const auto text = [&](const char *key, const std::optional<QString> &value) {
        if (value)
            body[key] = toStd(*value);
    };
    const auto value = [&](const char *key, const std::optional<Json> &given) {
        if (given)
            body[key] = *given;
    };
    text("replyToId", m.replyToId);
    text("fileUrl", m.fileUrl);
    text("fileName", m.fileName);
    text("type", m.type);
    value("duration", m.duration);
    if (m.waveform && !isEmptyValue(*m.waveform))
        body["waveform"] = *m.waveform;
    value("poll", m.poll);
    value("checklist", m.checklist);
    value("location", m.location);
    value("forwardedFrom", m.forwardedFrom);
    text("forwardedContent", m.forwardedContent);
    if (m.forwardedSourceMessageId && !m.forwardedSourceMessageId->isEmpty())
        body["forwardedSourceMessageId"] = toStd(*m.forwardedSourceMessageId);
    if (m.systemMeta && !isEmptyValue(*m.systemMeta))
        body["systemMeta"] = *m.systemMeta;
    value("viewDuration", m.viewDuration);
    value("selfDestructDuration", m.selfDestructDuration);
    if (m.clientMessageId && !m.clientMessageId->isEmpty()) {
        // One id goes out under both keys, so they cannot disagree within a message.
        body["tempId"] = toStd(*m.clientMessageId);
        body["clientMessageId"] = toStd(*m.clientMessageId);
    }
    return body;
}

// The failed reply's "code", for the history caller.
ResultMap withCode(ResultMap map, const Json &body)
{
    // Copied as it stands, whatever its JSON type; a body that is not an object, or has no code,
    // leaves the map unchanged.
    if (const Json *code = body.is_object() ? field(body, "code") : nullptr)
        map.json()["code"] = *code;
    return map;
}

} // namespace

// Turns each outcome into a ResultMap, so callers need not look at HTTP errors. No member is used
// after the wait, which is why no guard on the object's lifetime is needed here.
QCoro::Task<ResultMap> VelminaApi::postMessage(QString chatId, QString content, OutgoingMessage extras)
{
    const HttpResult result = co_await postJson(QStringLiteral("/messages"), messageBody(chatId, content, extras));
    if (!result.isResponse()) {
        const HttpError &error = result.error();
        const std::optional<QString> serverText = error.body() ? replies::bodyError(*error.body()) : std::nullopt;
        // The chain does not repeat a POST after a network failure, so the second argument tells
        // the caller whether a new attempt makes sense: true for a time-out or a 503, false for a
        // 400.
        co_return ResultMap::failure(serverText.value_or(describeRequestError(error, sendFailedText())),
                                     isRetryableRequestError(error));
    }
    const HttpResponse &response = result.response();
    // A 200 is the server's acceptance, with or without the message: the
    // send must not be offered again (the echo waits for the realtime copy).
    if (response.status == 200) {
        if (response.body.is_object())
            co_return ResultMap(Json{{"success", true}, {"message", response.body}});
        co_return ResultMap::ok();
    }
    // Another 2xx, or the chain's own 401 and 503 answers.
    const Json body = response.body.is_object() ? response.body : Json::object();
    const int status = response.status;
    // The 503 that onUnauthorizedError builds when a refresh gets no verdict is transient both by
    // its flag and by its status; a final 401 is not.
    const bool transient = readFlag(body, {"transient"}) || status == 408 || status == 503 || status == 504;
    co_return ResultMap::failure(replies::bodyError(body).value_or(QStringLiteral("Failed to send message")), transient);
}

QCoro::Task<ResultMap> VelminaApi::sendMessage(QString chatId, QString content, OutgoingMessage extras)
{
    // This form of sending never carries a reply, and any client id in extras is replaced by a new
    // one, so two calls with the same arguments are two different messages.
    extras.replyToId.reset();
    extras.clientMessageId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    co_return co_await postMessage(std::move(chatId), std::move(content), std::move(extras));
}

// Makes up to two attempts, each under its own watchdog. Network errors, time-outs and retryable
// statuses on the first lead to the second; everything else returns at once.
QCoro::Task<ResultMap> VelminaApi::getChatMessages(QString chatId, std::optional<QString> aroundId,
                                                   std::optional<QString> beforeId)
{
    QPointer<VelminaApi> self(this);
    Clock &clock = m_transport.clock();
    for (int attempt = 0; attempt < 2; ++attempt) {
        ApiRequest request;
        request.path = QStringLiteral("/chats/") + pathSegment(chatId) + QStringLiteral("/messages");
        // If both ids are given, aroundId wins and beforeId is ignored; with neither, the request
        // has no position.
        if (aroundId)
            request.query.append({QStringLiteral("around"), *aroundId});
        else if (beforeId)
            request.query.append({QStringLiteral("before"), *beforeId});
        request.markers.skipAutomaticRetry = true; // this call makes its own second attempt
        // Each attempt needs a new token, since the first one is already cancelled if its watchdog
        // fired.
        const CancelTokenPtr token = std::make_shared<CancelToken>();
        request.cancelToken = token;
        bool timedOut = false;
        Timer watchdog = clock.singleShot(attempt == 0 ? kHistoryFirstWatchdog : kHistorySecondWatchdog,
                                          [&timedOut, token] {
                                              // A token cancelled elsewhere, as by cancelAll,
                                              // leaves timedOut false, so the result is reported
                                              // as a cancellation and is not tried again.
                                              if (token->isCancelled())
                                                  return;
                                              timedOut = true;
                                              token->cancel();
                                          });
        const HttpResult result = co_await fetch(std::move(request));
        // Stopped as soon as the answer is in: firing later, it would set timedOut during the
        // retry pause or after a finished request.
        watchdog.reset();

        if (result.isResponse()) {
            const HttpResponse &response = result.response();
            const int status = response.status;
            if (status == 200 && !response.body.is_null()) {
                // An object is merged into the result and an array becomes "messages". Any other
                // non-null value, such as a bare string, gives a success with an empty list.
                ResultMap map = response.body.is_object()
                    ? ResultMap::merged(response.body)
                    : ResultMap(Json{{"success", true},
                                     {"messages", response.body.is_array() ? response.body : Json::array()}});
                if (const auto cleared = headerValue(response.headers, "x-velmina-history-cleared-at"))
                    map.json()["historyClearedForEveryoneAt"] = cleared->toStdString();
                co_return map;
            }
            // Answers in this branch are not tried again here. They include the 401 and 503 that
            // the chain returns as responses; a 5xx from the server itself normally arrives as an
            // error and is handled below.
            const bool transient = status == 408 || status == 429 || status >= 500;
            QString text = historyFailedText();
            if (status == 401)
                text = l10n::tr(QStringLiteral("Не удалось подтвердить сеанс. Повторите попытку."));
            else if (const auto serverText = replies::bodyError(response.body))
                text = *serverText;
            co_return withCode(ResultMap::failure(text, transient), response.body);
        }

        const HttpError &error = result.error();
        // The watchdog ends the request with a Cancel error, which isRetryableRequestError
        // refuses, so timedOut has to be asked separately.
        const bool transient = timedOut || isRetryableRequestError(error);
        if (attempt == 0 && transient) {
            co_await clock.sleep(kHistoryRetryDelay);
            // The object may be gone after the pause, and the next round would use it through
            // fetch.
            if (!self)
                co_return ResultMap::failure(describeRequestError(nullptr, historyFailedText()), false);
            continue;
        }
        ResultMap map = ResultMap::failure(
            timedOut ? l10n::tr(QStringLiteral("Сервер отвечает слишком долго. Проверьте интернет и повторите попытку."))
                     : describeRequestError(error, historyFailedText()),
            transient);
        // The code is added when the error has a body, so the caller can tell reasons apart
        // without parsing the text.
        co_return error.body() ? withCode(std::move(map), *error.body()) : map;
    }
    co_return ResultMap::failure(historyFailedText()); // not reached: the second attempt always returns
}

QCoro::Task<> VelminaApi::deleteUploadedFile(QString fileUrl)
{
    const QUrl url(fileUrl.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        co_return;
    // Takes the last part of the decoded path, without the query: "/files/a%20b.png?x=1" gives "a
    // b.png". A path ending in a slash gives an empty name, and no request is sent.
    const QString name = url.path(QUrl::FullyDecoded).section(QLatin1Char('/'), -1).trimmed();
    if (name.isEmpty())
        co_return;
    Json body{{"filename", toStd(name)}};
    (void)co_await deleteJson(QStringLiteral("/upload"), std::move(body)); // every failure is ignored
}

} // namespace velmina
