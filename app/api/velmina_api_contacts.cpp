// Contacts, blocked users, today's birthdays, the stories feed, the support
// chat and public tickets, and the assistant's text actions. Every call
// answers a ResultMap and never throws; a refused status arrives as an
// error and is described by describeRequestError.

#include "api/velmina_api.h"

#include "l10n/tr.h"

namespace velmina {

namespace {

// The order matters: response() is read only once isResponse() has confirmed that there is one.
bool isOk(const HttpResult &result)
{
    return result.isResponse() && result.response().status == 200;
}

// Only JSON null counts as no body; an empty list or an empty object passes.
bool hasBody(const HttpResult &result)
{
    return isOk(result) && !result.response().body.is_null();
}

// A reply that reached the call but is not a 200 (the client's own 401 or
// 503) or a request error: the fixed text, or the error's description.
ResultMap notOk(const HttpResult &result, const QString &fixedText, const QString &errorFallback = QString())
{
    // Callers also land here with a 200 whose body was null or of the wrong type, and those get
    // the fixed text too. The fallback for request errors is empty unless passed, which only the
    // block and unblock calls do.
    if (result.isResponse())
        return ResultMap::failure(fixedText);
    return ResultMap::failure(describeRequestError(result.error(), errorFallback));
}

// A JSON list under `key`; an object merged over "success" true.
ResultMap listReply(const HttpResult &result, const char *key, const QString &fixedText)
{
    if (!hasBody(result))
        return notOk(result, fixedText);
    const Json &body = result.response().body;
    if (body.is_array())
        return ResultMap(Json{{"success", true}, {key, body}});
    // An object is taken over as it stands. Nothing checks that it holds the key, so the list is
    // present only if the server put it there.
    if (body.is_object())
        return ResultMap::merged(body);
    // Any other non-null body, for example a bare string, is read as an empty list and a success.
    // A null body never gets this far; it failed above.
    return ResultMap(Json{{"success", true}, {key, Json::array()}});
}

// The body must be an object; anything else is an unexpected answer.
ResultMap strictObjectReply(const HttpResult &result, const QString &fixedText)
{
    if (!hasBody(result))
        return notOk(result, fixedText);
    // There is no request error to describe, so a null pointer asks for the general text. A 200
    // with [] ends here, while a 200 with null has already received the fixed text.
    if (!result.response().body.is_object())
        return ResultMap::failure(describeRequestError(nullptr));
    return ResultMap::merged(result.response().body);
}

// The body's own "error" when it has one.
ResultMap errorOrFixed(const HttpResult &result, const QString &fixedText, const QString &errorFallback = QString())
{
    if (!result.isResponse())
        return ResultMap::failure(describeRequestError(result.error(), errorFallback));
    const Json &body = result.response().body;
    // The field is looked up only in an object. {"error":"Busy"} gives "Busy", while a list, null
    // or an object without that text gives the fixed one.
    const std::optional<QString> error = body.is_object() ? readOptionalText(body, {"error"}) : std::nullopt;
    return ResultMap::failure(error.value_or(fixedText));
}

} // namespace

QCoro::Task<ResultMap> VelminaApi::getContacts()
{
    // A QCoro task starts running when it is called, so the request is under way from here on and
    // the await below collects its result. The other calls in this namespace follow the same two
    // steps.
    QCoro::Task<HttpResult> resultCall = get(QStringLiteral("/contacts"));
    const HttpResult result = co_await std::move(resultCall);
    co_return listReply(result, "contacts", QStringLiteral("Failed to fetch contacts"));
}

QCoro::Task<ResultMap> VelminaApi::addContact(QString userId)
{
    // The id is a body field here, so it needs no path escaping. An answer that is not an object
    // fails, even with status 200.
    QCoro::Task<HttpResult> resultCall = postJson(QStringLiteral("/contacts/add"), Json{{"userId", toStd(userId)}});
    const HttpResult result = co_await std::move(resultCall);
    co_return strictObjectReply(result, QStringLiteral("Failed to add contact"));
}

QCoro::Task<ResultMap> VelminaApi::removeContact(QString userId)
{
    QCoro::Task<HttpResult> resultCall = postJson(QStringLiteral("/contacts/remove"), Json{{"userId", toStd(userId)}});
    const HttpResult result = co_await std::move(resultCall);
    co_return strictObjectReply(result, QStringLiteral("Failed to remove contact"));
}

QCoro::Task<ResultMap> VelminaApi::getBlockedUsers()
{
    QCoro::Task<HttpResult> resultCall = get(QStringLiteral("/users/blocked"));
    const HttpResult result = co_await std::move(resultCall);
    const QString fixed = QStringLiteral("Failed to fetch blocked users");
    if (!hasBody(result))
        co_return notOk(result, fixed);
    const Json &body = result.response().body;
    // Accepts a bare array as well as an object with the array under "blocked". The pointer looks
    // into result's body, so it is valid only while result lives; the return below copies the
    // list.
    const Json *list = body.is_array() ? &body : (body.is_object() ? readArray(body, {"blocked"}) : nullptr);
    // One entry that is not an object rejects the whole list, so [{}, "b"] fails instead of being
    // shortened. An empty array passes, because all_of holds for an empty range.
    if (!list || !std::all_of(list->begin(), list->end(), [](const Json &item) { return item.is_object(); }))
        co_return ResultMap::failure(l10n::tr(QStringLiteral("Некорректный чёрный список")));
    co_return ResultMap(Json{{"success", true}, {"blocked", *list}});
}

QCoro::Task<ResultMap> VelminaApi::blockUser(QString userId)
{
    const QString fixed = l10n::tr(QStringLiteral("Не удалось заблокировать пользователя"));
    // Blocking and unblocking share one address, and the "blocked" flag in the body tells them
    // apart.
    QCoro::Task<HttpResult> resultCall = postJson(QStringLiteral("/users/block"), Json{{"userId", toStd(userId)}, {"blocked", true}});
    const HttpResult result = co_await std::move(resultCall);
    if (!hasBody(result))
        co_return notOk(result, fixed, fixed);
    const Json &body = result.response().body;
    const Json *blocked = body.is_object() ? field(body, "blocked") : nullptr;
    // The server's value is handed on unchanged when there is one. Without it the accepted request
    // is taken as blocked.
    co_return ResultMap(Json{{"success", true}, {"blocked", blocked ? *blocked : Json(true)}});
}

QCoro::Task<ResultMap> VelminaApi::unblockUser(QString userId)
{
    const QString fixed = l10n::tr(QStringLiteral("Не удалось разблокировать пользователя"));
    QCoro::Task<HttpResult> resultCall = postJson(QStringLiteral("/users/block"), Json{{"userId", toStd(userId)}, {"blocked", false}});
    const HttpResult result = co_await std::move(resultCall);
    // An object is required here, because the outcome is read from the body and not from the
    // status alone.
    if (!isOk(result) || !result.response().body.is_object())
        co_return notOk(result, fixed, fixed);
    // A server that still reports the user blocked makes the call fail.
    const bool blocked = readFlag(result.response().body, {"blocked"});
    // The two fields are always opposites: a reported true gives "success" false and "blocked"
    // true. That failure carries no error text, so callers need to supply their own.
    co_return ResultMap(Json{{"success", !blocked}, {"blocked", blocked}});
}

QCoro::Task<ResultMap> VelminaApi::getTodayBirthdays(QDateTime now)
{
    // Uses the offset that applies at the given moment, in whole minutes: three hours are sent as
    // the text "180".
    const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(localUtcOffset(now)).count();
    QueryItems query;
    query.push_back({QStringLiteral("timezoneOffsetMinutes"), QString::number(minutes)});
    QCoro::Task<HttpResult> resultCall = get(QStringLiteral("/birthdays/today"), query);
    const HttpResult result = co_await std::move(resultCall);
    const QString fixed = l10n::tr(QStringLiteral("Не удалось загрузить дни рождения"));
    if (isOk(result) && result.response().body.is_object()) {
        // An object without a "birthdays" array still succeeds, with an empty list. A bare array
        // is wrapped under the same key below, so callers see one form.
        const Json *list = readArray(result.response().body, {"birthdays"});
        co_return ResultMap(Json{{"success", true}, {"birthdays", list ? *list : Json::array()}});
    }
    if (isOk(result) && result.response().body.is_array())
        co_return ResultMap(Json{{"success", true}, {"birthdays", result.response().body}});
    co_return notOk(result, fixed);
}

QCoro::Task<ResultMap> VelminaApi::getStoriesFeed()
{
    QCoro::Task<HttpResult> resultCall = get(QStringLiteral("/stories/feed"));
    const HttpResult result = co_await std::move(resultCall);
    co_return listReply(result, "stories", QStringLiteral("Failed to fetch stories"));
}

QCoro::Task<ResultMap> VelminaApi::deleteStory(QString storyId)
{
    QCoro::Task<HttpResult> resultCall = deleteRequest(QStringLiteral("/stories/") + pathSegment(storyId));
    const HttpResult result = co_await std::move(resultCall);
    // Unlike the other calls, any 2xx status is a success and the body is not read: 204 / 100 is 2
    // and passes, 302 / 100 is 3 and does not.
    if (isOk(result) || (result.isResponse() && result.response().status / 100 == 2))
        co_return ResultMap::ok();
    co_return notOk(result, QStringLiteral("Failed to delete story"));
}

QCoro::Task<ResultMap> VelminaApi::openSupportChat()
{
    const QString fixed = l10n::tr(QStringLiteral("Служба поддержки временно недоступна"));
    QCoro::Task<HttpResult> resultCall = postJson(QStringLiteral("/support/chat"), Json::object());
    const HttpResult result = co_await std::move(resultCall);
    if (isOk(result) && result.response().body.is_object())
        co_return ResultMap(Json{{"success", true}, {"chat", result.response().body}});
    // Reached by a response that is not 200 and by a 200 without an object. From here on result
    // holds an error, which makes error() below valid to read.
    if (result.isResponse())
        co_return ResultMap::failure(fixed);
    const HttpError &error = result.error();
    if (error.status() == 404) {
        // No support desk on this server: the private chat with the support
        // account, answered as that call answers ("chat" on success).
        QCoro::Task<ResultMap> chatCall = createChat(QStringList{kSupportUserId}, QStringLiteral("private"));
        // The result of the fallback is final: if createChat fails, its failure is returned and
        // the 404 is not mentioned.
        co_return co_await std::move(chatCall);
    }
    if (const Json *body = error.body(); body && body->is_object()) {
        // The server's own wording comes before the general description.
        if (const auto text = readOptionalText(*body, {"error", "message"}))
            co_return ResultMap::failure(*text);
    }
    co_return ResultMap::failure(describeRequestError(error));
}

QCoro::Task<ResultMap> VelminaApi::createSupportTicket(SupportTicket ticket)
{
    // The account hint, the address and the message are trimmed; the subject, the client id and
    // the start value go out as given.
    const Json body{{"subject", toStd(ticket.subject)},
                    {"accountHint", toStd(ticket.accountHint.trimmed())},
                    {"contactEmail", toStd(ticket.contactEmail.trimmed())},
                    {"message", toStd(ticket.message.trimmed())},
                    {"clientId", toStd(ticket.clientId)},
                    {"startedAt", ticket.startedAt},
                    {"website", ""}};
    QCoro::Task<HttpResult> resultCall = postJson(QStringLiteral("/public-support/tickets"), body);
    const HttpResult result = co_await std::move(resultCall);
    // The status is not looked at: an object body is returned as it is, so "success" is there only
    // if the server sent it. Anything else becomes a bare failure without a text.
    if (result.isResponse())
        co_return result.response().body.is_object() ? ResultMap(result.response().body)
                                                     : ResultMap(Json{{"success", false}});
    // The whole error object is returned, not only its message, so further fields from the server
    // reach the caller.
    if (const Json *errorBody = result.error().body(); errorBody && errorBody->is_object())
        co_return ResultMap(*errorBody);
    ResultMap failed = ResultMap::failure(
        describeRequestError(result.error(), l10n::tr(QStringLiteral("Не удалось отправить обращение"))));
    co_return failed;
}

// Answers plain Json without a "success" field: a request error shows as an "error" text, and a
// body that is not an object becomes {}. The token goes in a header and so stays out of the path.
QCoro::Task<Json> VelminaApi::getSupportTicket(QString ticketId, QString supportToken)
{
    ApiRequest request;
    request.method = "GET";
    request.path = QStringLiteral("/public-support/tickets/") + pathSegment(ticketId);
    setHeader(request.headers, "x-support-token", supportToken.toUtf8());
    const HttpResult result = co_await sendOutsideChain(std::move(request));
    if (result.isResponse())
        co_return result.response().body.is_object() ? result.response().body : Json::object();
    co_return Json{{"error", toStd(describeRequestError(result.error(),
                                                        l10n::tr(QStringLiteral("Не удалось загрузить обращение"))))}};
}

QCoro::Task<Json> VelminaApi::postSupportTicketMessage(QString ticketId, QString supportToken, QString message)
{
    ApiRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/public-support/tickets/") + pathSegment(ticketId) + QStringLiteral("/messages");
    // The message is trimmed but not tested, so one made of blanks only is sent as an empty text.
    request.json = Json{{"message", toStd(message.trimmed())}};
    // The request is built directly, without postJson, so the content type has to be set here.
    setHeader(request.headers, "content-type", "application/json");
    setHeader(request.headers, "x-support-token", supportToken.toUtf8());
    const HttpResult result = co_await sendOutsideChain(std::move(request));
    if (result.isResponse())
        co_return result.response().body.is_object() ? result.response().body : Json::object();
    co_return Json{{"error", toStd(describeRequestError(result.error(),
                                                        l10n::tr(QStringLiteral("Не удалось отправить сообщение"))))}};
}

QCoro::Task<ResultMap> VelminaApi::runAiComposer(QString action, QString chatId, QString text)
{
    Json body{{"action", toStd(action)}, {"text", toStd(text)}};
    // A blank chat id is left out, and "  c1 " is sent as "c1". The text itself keeps its outer
    // spaces.
    if (!chatId.trimmed().isEmpty())
        body["chatId"] = toStd(chatId.trimmed());
    QCoro::Task<HttpResult> resultCall = postJson(QStringLiteral("/ai/composer"), std::move(body));
    const HttpResult result = co_await std::move(resultCall);
    if (isOk(result) && result.response().body.is_object())
        co_return ResultMap::merged(result.response().body);
    // Also taken by a 200 whose body is not an object, since there is nothing to merge.
    if (result.isResponse())
        co_return errorOrFixed(result, l10n::tr(QStringLiteral("ОРВЕН AI не смог обработать текст")));
    const Json *errorBody = result.error().body();
    // A refusal can carry its own explanation; that text is preferred, and the translated fallback
    // is left for errors without one.
    if (errorBody && errorBody->is_object())
        if (const auto error = readOptionalText(*errorBody, {"error"}))
            co_return ResultMap::failure(*error);
    co_return ResultMap::failure(describeRequestError(result.error(), l10n::tr(QStringLiteral("ОРВЕН AI временно недоступен"))));
}

QCoro::Task<ResultMap> VelminaApi::regenerateAiMessage(QString messageId)
{
    const QString fixed = l10n::tr(QStringLiteral("Не удалось перегенерировать ответ"));
    QCoro::Task<HttpResult> resultCall = postJson(
        QStringLiteral("/ai/messages/") + pathSegment(messageId) + QStringLiteral("/regenerate"), Json::object());
    const HttpResult result = co_await std::move(resultCall);
    // The body is ignored: success means only that the request was accepted, and the new answer is
    // not part of this result.
    if (isOk(result))
        co_return ResultMap::ok();
    if (result.isResponse())
        co_return errorOrFixed(result, fixed);
    const Json *errorBody = result.error().body();
    // The same order as in runAiComposer: the server's text first, then the description with the
    // fixed text as its fallback.
    if (errorBody && errorBody->is_object())
        if (const auto error = readOptionalText(*errorBody, {"error"}))
            co_return ResultMap::failure(*error);
    co_return ResultMap::failure(describeRequestError(result.error(), fixed));
}

} // namespace velmina
