// Chat and message feature calls: one request each, its answer read through
// the shared reply shapes. Outside ids go into paths as single segments.

#include "api/velmina_api.h"

#include "api/feature_replies.h"
#include "l10n/tr.h"

namespace velmina {

using replies::ErrorMark;
using replies::Shape;

namespace {

// "/chats/<id>" and "/chats/<id>/<rest>", the id as one segment.
QString chatPath(const QString &chatId, const char *rest = nullptr)
{
    // Only the id passes through pathSegment. The rest is appended as given, so "theme/propose"
    // keeps its inner slash and becomes two segments. A rest that holds an outside id has to be
    // escaped by the caller first.
    QString path = QStringLiteral("/chats/") + pathSegment(chatId);
    if (rest)
        path += QLatin1Char('/') + QLatin1String(rest);
    return path;
}

// The same layout under "/messages/": an id of 42 with "view-once/open" gives
// "/messages/42/view-once/open", and without a rest it gives "/messages/42".
QString messagePath(const QString &messageId, const char *rest = nullptr)
{
    QString path = QStringLiteral("/messages/") + pathSegment(messageId);
    if (rest)
        path += QLatin1Char('/') + QLatin1String(rest);
    return path;
}

// Scheduled messages have an id space of their own below "/messages/scheduled/". This helper takes
// no rest, so sendScheduledNow adds its suffix itself.
QString scheduledPath(const QString &scheduledId)
{
    return QStringLiteral("/messages/scheduled/") + pathSegment(scheduledId);
}

// "scheduledAt" in UTC and the time's own offset in whole minutes; absent
// for a time that cannot be converted.
std::optional<Json> scheduledTimeFields(const QDateTime &time)
{
    // Both callers test for this empty result before they send, so a bad time costs no request.
    if (!time.isValid())
        return std::nullopt;
    // The offset is taken for the scheduled time, not for the present moment, since the two can
    // differ across a daylight saving change. The cast drops any part below a minute.
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(localUtcOffset(time)).count();
    // For 12:00 at three hours ahead of UTC this gives a "scheduledAt" that ends in T09:00:00.000Z
    // and an offset of 180. The two belong together: the UTC text alone no longer tells which
    // local hour was picked.
    return Json{{"scheduledAt", toStd(time.toUTC().toString(Qt::ISODateWithMs))},
                {"clientUtcOffsetMinutes", minutes}};
}

} // namespace

// ---- chats ------------------------------------------------------------------------

QCoro::Task<VelminaApi::ChatListReply> VelminaApi::getChatList()
{
    ApiRequest request;
    request.path = QStringLiteral("/chats");
    // The same key is used three times here: for the request, for the reply shape and for the
    // lookup below. Change them together, or the list will not be found.
    request.listKey = "chats";
    HttpResult result = co_await fetch(std::move(request));
    ChatListReply list;
    // No answer came to shape, so the failure is built here. It also carries whether a repeat is
    // worthwhile. The list is set to an empty one, not left null, because getChats and other
    // readers may dereference it.
    if (!result.isResponse()) {
        const HttpError &error = result.error();
        list.reply = ResultMap::failure(
            describeRequestError(error, l10n::tr(QStringLiteral("Не удалось загрузить чаты. Попробуйте ещё раз."))),
            isRetryableRequestError(error));
        list.chats = std::make_shared<const JsonItems>();
        co_return list;
    }
    // Copy the pointer before the next statement moves result away; afterwards its response can no
    // longer be relied on. A null pointer here means that the list, if there is one, is still
    // inside the JSON body.
    std::shared_ptr<const JsonItems> items = result.response().items;
    list.reply = replies::reply(std::move(result), Shape::List, QStringLiteral("Failed to fetch chats"), ErrorMark::r(),
                                "chats");
    // An answer read whole hands its list over as it is.
    Json &json = list.reply.json();
    // Used only when no separate items came. The exchange moves the array out without copying the
    // chats and leaves an empty array under "chats", so the key keeps its type and getChats can
    // still find the place to fill.
    if (const auto listed = json.find("chats"); !items && listed != json.end() && listed->is_array())
        items = std::make_shared<const JsonItems>(std::make_shared<const Json>(std::exchange(*listed, Json::array())));
    // Together with the early return above this keeps one rule: list.chats is never null, whatever
    // the answer held.
    list.chats = items ? std::move(items) : std::make_shared<const JsonItems>();
    co_return list;
}

// The same request for callers that want one plain map. The list that getChatList split off is
// turned back into JSON and put under "chats". A reply without an array there, such as a failure,
// is passed on untouched.
QCoro::Task<ResultMap> VelminaApi::getChats()
{
    ChatListReply list = co_await getChatList();
    Json &json = list.reply.json();
    if (const auto listed = json.find("chats"); listed != json.end() && listed->is_array())
        *listed = list.chats->toJson();
    // The move is needed because a member of a local object is not moved implicitly on return;
    // without it the whole reply, chats included, would be copied.
    co_return std::move(list.reply);
}

// Parameters are taken by value here and in the other calls because a coroutine outlives the
// caller's expression: a reference could dangle once the body resumes after co_await.
QCoro::Task<ResultMap> VelminaApi::createChat(QStringList participants, QString type)
{
    // Starting from an explicit array makes an empty participant list go out as []; a default Json
    // would stay null.
    Json ids = Json::array();
    for (const QString &id : participants)
        ids.push_back(toStd(id));
    Json body{{"type", toStd(type)}, {"participants", std::move(ids)}};
    const HttpResult result = co_await postJson(QStringLiteral("/chats"), std::move(body));
    if (!result.isResponse())
        co_return ResultMap::failure(replies::errorText(ErrorMark::s(), &result.error()));
    const HttpResponse &response = result.response();
    // Three outcomes for a 200: an object becomes "chat", another non-null value such as [] is a
    // success without "chat", and null falls through to the failure below. Callers must not take
    // "chat" for granted on success.
    if (response.status == 200 && !response.body.is_null()) {
        if (response.body.is_object())
            co_return ResultMap(Json{{"success", true}, {"chat", response.body}});
        co_return ResultMap::ok();
    }
    // The server's own error text wins, and the fixed English text is used when the body has none.
    co_return ResultMap::failure(replies::bodyError(response.body).value_or(QStringLiteral("Failed to create chat")));
}

QCoro::Task<ResultMap> VelminaApi::deleteChat(QString chatId, std::optional<QString> mode)
{
    QueryItems query;
    // Without a mode the parameter is left out altogether, which is not the same as sending an
    // empty one.
    if (mode)
        query.append({QStringLiteral("mode"), *mode});
    ApiRequest request;
    request.method = "DELETE";
    request.path = chatPath(chatId);
    request.query = std::move(query);
    const HttpResult result = co_await fetch(std::move(request));
    if (result.isResponse())
        co_return replies::reply(result, Shape::Plain, QStringLiteral("Failed to delete chat"), ErrorMark::r());
    const HttpError &error = result.error();
    // The body pointer is null when the error brought no body, so it is tested before its type.
    if (const Json *body = error.body(); body && body->is_object()) {
        // "error" is consulted only when there is no "code" field. A body with both is judged by
        // "code" alone, even if its "error" would match below.
        const QString code = field(*body, "code") ? readText(*body, {"code"}) : readText(*body, {"error"});
        // Matching by prefix covers the whole family: any code that begins with either one gets
        // the text saying that the chat was not deleted and that support should be told. Other
        // errors go on to the general description.
        if (code.startsWith(QLatin1String("ORI_ATTACHMENT_SOURCE_")) || code.startsWith(QLatin1String("ORI_ATTACHMENT_ARCHIVE_"))) {
            co_return ResultMap::failure(l10n::tr(QStringLiteral(
                "Не удалось удалить чат: один из файлов истории недоступен для сохранения. Данные не удалены. "
                "Сообщите об этой ошибке поддержке.")));
        }
    }
    co_return ResultMap::failure(describeRequestError(error, QStringLiteral("Failed to delete chat")));
}

QCoro::Task<ResultMap> VelminaApi::leaveChat(QString chatId)
{
    const HttpResult result = co_await postJson(chatPath(chatId, "leave"), Json::object());
    co_return replies::reply(result, Shape::FixedPlain, QStringLiteral("Failed to leave group"), ErrorMark::r());
}

// The request carries no wanted state, just the chat id and an empty object, so the caller cannot
// choose between pinned and unpinned here.
QCoro::Task<ResultMap> VelminaApi::setChatPinned(QString chatId)
{
    const HttpResult result = co_await postJson(chatPath(chatId, "pin"), Json::object());
    const QString text = l10n::tr(QStringLiteral("Не удалось изменить закрепление чата"));
    // The mark holds the translated text in both of its places, while the English text is handed
    // to reply separately.
    ErrorMark mark = ErrorMark::h(text);
    mark.otherText = text;
    co_return replies::reply(result, Shape::StrictObject, QStringLiteral("Failed to pin chat"), mark);
}

QCoro::Task<ResultMap> VelminaApi::muteChat(QString chatId, int durationMinutes)
{
    Json body = Json::object();
    // A zero or negative duration is not sent: 60 gives {"durationMinutes":60}, while 0 and -5
    // both give {}. Zero therefore does not lift a mute; that is the job of unmuteChat.
    if (durationMinutes > 0)
        body["durationMinutes"] = durationMinutes;
    const HttpResult result = co_await postJson(chatPath(chatId, "mute"), std::move(body));
    co_return replies::reply(result, Shape::Plain, QStringLiteral("Failed to mute chat"), ErrorMark::r());
}

// Uses the path that muteChat posts to, with DELETE in place of POST.
QCoro::Task<ResultMap> VelminaApi::unmuteChat(QString chatId)
{
    const HttpResult result = co_await deleteRequest(chatPath(chatId, "mute"));
    co_return replies::reply(result, Shape::Plain, QStringLiteral("Failed to unmute chat"), ErrorMark::r());
}

QCoro::Task<ResultMap> VelminaApi::clearChatHistory(QString chatId)
{
    const QString text = l10n::tr(QStringLiteral("Не удалось очистить историю. Попробуйте ещё раз."));
    const HttpResult result = co_await postJson(chatPath(chatId, "clear"), Json::object());
    if (!result.isResponse())
        co_return ResultMap::failure(describeRequestError(result.error(), text));
    const HttpResponse &response = result.response();
    // Only 200 counts as cleared. Any other status that arrives as a response fails with the
    // body's error, or with the same translated text that request errors fall back to.
    if (response.status != 200)
        co_return ResultMap::failure(replies::bodyError(response.body).value_or(text));
    ResultMap map = ResultMap::ok();
    // The time is optional: a body that is no object, or one with a missing or null "clearedAt",
    // still gives a success, only without the key. Otherwise the value is stored as text.
    if (const Json *cleared = response.body.is_object() ? field(response.body, "clearedAt") : nullptr; cleared && !cleared->is_null())
        map.json()["clearedAt"] = toStd(readText(response.body, {"clearedAt"}));
    co_return map;
}

QCoro::Task<ResultMap> VelminaApi::getChatTheme(QString chatId)
{
    const HttpResult result = co_await get(chatPath(chatId, "theme"));
    // The fixed text is empty on purpose of this shape's call: the only message given is the one
    // in the mark, as in proposeChatTheme.
    co_return replies::reply(result, Shape::Raw, QString(), ErrorMark::h(QStringLiteral("Failed to load chat theme")));
}

QCoro::Task<ResultMap> VelminaApi::proposeChatTheme(QString chatId, Json payload, QString themeId)
{
    // The payload is forwarded as the caller built it; nothing here checks its fields.
    Json body{{"themeId", toStd(themeId)}, {"payload", std::move(payload)}};
    const HttpResult result = co_await postJson(chatPath(chatId, "theme/propose"), std::move(body));
    co_return replies::reply(result, Shape::Raw, QString(), ErrorMark::h(QStringLiteral("Failed to propose chat theme")));
}

// ---- messages ---------------------------------------------------------------------

QCoro::Task<ResultMap> VelminaApi::editMessage(QString messageId, std::optional<QString> content,
                                               std::optional<QString> fileName, std::optional<QString> fileUrl)
{
    // Each field is sent only when given, so an absent one differs from an empty one: content ""
    // goes out as an empty string, absent content is not mentioned. With nothing given, an empty
    // object is still sent.
    Json body = Json::object();
    if (content)
        body["content"] = toStd(*content);
    if (fileUrl)
        body["fileUrl"] = toStd(*fileUrl);
    if (fileName)
        body["fileName"] = toStd(*fileName);
    const HttpResult result = co_await putJson(messagePath(messageId), std::move(body));
    if (!result.isResponse())
        co_return ResultMap::failure(
            describeRequestError(result.error(), l10n::tr(QStringLiteral("Не удалось изменить сообщение. Попробуйте ещё раз."))));
    const HttpResponse &response = result.response();
    if (response.status != 200)
        co_return ResultMap::failure(replies::bodyError(response.body).value_or(QStringLiteral("Failed to edit message")));
    ResultMap map = ResultMap::ok();
    // The edited message is handed back when the server includes it. A success without "message"
    // is possible, so callers have to check for it.
    if (const Json *message = response.body.is_object() ? field(response.body, "message") : nullptr)
        map.json()["message"] = *message;
    co_return map;
}

// Deletes the message resource itself, whereas hideMessageForMe posts to "delete-for-me" below it.
QCoro::Task<ResultMap> VelminaApi::deleteMessage(QString messageId)
{
    const HttpResult result = co_await deleteRequest(messagePath(messageId));
    co_return replies::reply(result, Shape::FixedPlain, QStringLiteral("Failed to delete message"), ErrorMark::r());
}

QCoro::Task<ResultMap> VelminaApi::hideMessageForMe(QString messageId)
{
    const HttpResult result = co_await postJson(messagePath(messageId, "delete-for-me"), Json::object());
    co_return replies::reply(result, Shape::FixedPlain, QStringLiteral("Failed to hide message"), ErrorMark::r());
}

QCoro::Task<ResultMap> VelminaApi::reportMessage(QString messageId, QString reason)
{
    // Reports have one common address, so the message id travels in the body and is not escaped as
    // a path segment.
    Json body{{"messageId", toStd(messageId)}, {"reason", toStd(reason)}};
    const HttpResult result = co_await postJson(QStringLiteral("/reports/messages"), std::move(body));
    co_return replies::reply(result, Shape::Merged, QStringLiteral("Failed to report message"), ErrorMark::r());
}

// Just the emoji is sent, with no flag for adding or removing. One translated text serves both the
// reply and its mark. addReaction is a plain forward to this call.
QCoro::Task<ResultMap> VelminaApi::postReaction(QString messageId, QString emoji)
{
    const QString text = l10n::tr(QStringLiteral("Не удалось обновить реакцию"));
    Json body{{"emoji", toStd(emoji)}};
    const HttpResult result = co_await postJson(messagePath(messageId, "reactions"), std::move(body));
    co_return replies::reply(result, Shape::Merged, text, ErrorMark::r(text));
}

QCoro::Task<ResultMap> VelminaApi::addReaction(QString messageId, QString emoji)
{
    co_return co_await postReaction(std::move(messageId), std::move(emoji));
}

QCoro::Task<ResultMap> VelminaApi::sendVideoReaction(QString messageId, qint64 durationMs, QString fileUrl)
{
    const QString text = l10n::tr(QStringLiteral("Не удалось отправить видео-реакцию"));
    // The video itself is not sent, only its address and its length in milliseconds, and neither
    // is checked here.
    Json body{{"fileUrl", toStd(fileUrl)}, {"durationMs", durationMs}};
    const HttpResult result = co_await postJson(messagePath(messageId, "video-reaction"), std::move(body));
    co_return replies::reply(result, Shape::Merged, text, ErrorMark::r(text));
}

// Opening and finishing are two separate requests on one message. No state is kept between them
// here, so pairing them in the right order is up to the caller.
QCoro::Task<ResultMap> VelminaApi::openViewOnce(QString messageId)
{
    const HttpResult result = co_await postJson(messagePath(messageId, "view-once/open"), Json::object());
    co_return replies::reply(result, Shape::Merged, QStringLiteral("View-once image is unavailable"), ErrorMark::r());
}

QCoro::Task<ResultMap> VelminaApi::finishViewOnce(QString messageId)
{
    const HttpResult result = co_await postJson(messagePath(messageId, "view-once/finish"), Json::object());
    co_return replies::reply(result, Shape::Merged, QStringLiteral("Failed to finish view-once image"), ErrorMark::r());
}

QCoro::Task<ResultMap> VelminaApi::getForwardSource(QString messageId)
{
    const HttpResult result = co_await get(messagePath(messageId, "forward-source"));
    // Two different texts are passed: the reply's says the source could not be opened, the mark's
    // that it could not be checked.
    co_return replies::reply(result, Shape::FixedMerged, l10n::tr(QStringLiteral("Не удалось открыть источник сообщения")),
                             ErrorMark::r(l10n::tr(QStringLiteral("Не удалось проверить источник сообщения"))));
}

QCoro::Task<ResultMap> VelminaApi::editThreadComment(QString messageId, QString commentId, QString content)
{
    const QString text = l10n::tr(QStringLiteral("Не удалось изменить комментарий"));
    Json body{{"content", toStd(content)}};
    // The comment id is escaped and joined by hand because messagePath adds its rest unescaped.
    // Message m1 and comment c2 give "/messages/m1/thread/c2".
    const QString path = messagePath(messageId, "thread") + QLatin1Char('/') + pathSegment(commentId);
    const HttpResult result = co_await putJson(path, std::move(body));
    if (!result.isResponse())
        co_return ResultMap::failure(describeRequestError(result.error(), text));
    const HttpResponse &response = result.response();
    // Stricter than createChat: a 200 whose body is not an object counts as a failure, so a
    // success here always has "comment".
    if (response.status == 200 && response.body.is_object())
        co_return ResultMap(Json{{"success", true}, {"comment", response.body}});
    co_return ResultMap::failure(replies::bodyError(response.body).value_or(text));
}

// ---- scheduled messages ---------------------------------------------------------------

QCoro::Task<ResultMap> VelminaApi::getScheduledMessages()
{
    const QString text = QStringLiteral("Failed to load scheduled messages");
    const HttpResult result = co_await get(QStringLiteral("/messages/scheduled"));
    co_return replies::reply(result, Shape::FixedMerged, text, ErrorMark::h(text));
}

QCoro::Task<ResultMap> VelminaApi::scheduleMessage(QString chatId, QString messageText, QDateTime scheduledAt,
                                                   std::optional<Json> selfDestructDuration)
{
    const QString text = QStringLiteral("Failed to schedule message");
    const auto time = scheduledTimeFields(scheduledAt);
    // The time is settled before anything is sent. There is no HttpError to describe at this
    // point, hence the null pointer.
    if (!time)
        co_return ResultMap::failure(replies::errorText(ErrorMark::h(text), nullptr));
    Json body{{"chatId", toStd(chatId)}, {"messageText", toStd(messageText)}};
    // Adds both time fields to the body at once, so neither can go out without the other.
    body.update(*time);
    // Passed through as raw JSON. A present value that is JSON null is sent as null, which differs
    // from leaving the field out.
    if (selfDestructDuration)
        body["selfDestructDuration"] = *selfDestructDuration;
    const HttpResult result = co_await postJson(QStringLiteral("/messages/scheduled"), std::move(body));
    co_return replies::reply(result, Shape::Merged, text, ErrorMark::h(text));
}

QCoro::Task<ResultMap> VelminaApi::updateScheduledMessage(QString scheduledId, std::optional<QString> messageText,
                                                          std::optional<QDateTime> scheduledAt)
{
    const QString text = QStringLiteral("Failed to update scheduled message");
    Json body = Json::object();
    if (messageText)
        body["messageText"] = toStd(*messageText);
    // A time that is given but invalid fails the whole call, even if a new text came with it, so
    // no half of the change is applied. An absent time leaves both time fields out of the body.
    if (scheduledAt) {
        const auto time = scheduledTimeFields(*scheduledAt);
        if (!time)
            co_return ResultMap::failure(replies::errorText(ErrorMark::h(text), nullptr));
        body.update(*time);
    }
    // The PATCH request is put together by hand, so its method, JSON body and content type all
    // have to be set here.
    ApiRequest request;
    request.method = "PATCH";
    request.path = scheduledPath(scheduledId);
    request.json = std::move(body);
    setHeader(request.headers, "content-type", "application/json");
    const HttpResult result = co_await fetch(std::move(request));
    co_return replies::reply(result, Shape::Merged, text, ErrorMark::h(text));
}

QCoro::Task<ResultMap> VelminaApi::deleteScheduledMessage(QString scheduledId)
{
    const QString text = QStringLiteral("Failed to delete scheduled message");
    const HttpResult result = co_await deleteRequest(scheduledPath(scheduledId));
    co_return replies::reply(result, Shape::FixedMerged, text, ErrorMark::h(text));
}

QCoro::Task<ResultMap> VelminaApi::sendScheduledNow(QString scheduledId)
{
    const QString text = QStringLiteral("Failed to send scheduled message");
    // The suffix is added after the id has been escaped, so its slash stays a separator.
    const HttpResult result = co_await postJson(scheduledPath(scheduledId) + QStringLiteral("/send-now"), Json::object());
    co_return replies::reply(result, Shape::Merged, text, ErrorMark::h(text));
}

} // namespace velmina
