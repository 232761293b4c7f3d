// A post's thread of comments: load, send (with a captcha answer when the
// server asked for one), edit, react and delete. Each is one request turned into a
// small result for the thread screen, which keeps the comments itself.

#include "state/message_actions/message_actions.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"

namespace velmina {

namespace {

QString genericError() { return l10n::tr(QStringLiteral("Ошибка")); }

// Loading and sending share this path; deleting adds the comment's id to it.
QString threadPath(const QString &rootId) { return QStringLiteral("/messages/") + pathSegment(rootId) + QStringLiteral("/thread"); }

Json objectBody(const HttpResponse &response)
{
    // Gives the field lookups an object in every case: a null, text or array body reads as one
    // without fields, so errorOr() then answers its fallback.
    return response.body.is_object() ? response.body : Json::object();
}

QString errorOr(const Json &body, const QString &fallback)
{
    return readOptionalText(body, {"error"}).value_or(fallback);
}

Json commentMaps(const Json *list)
{
    // Always yields an array, empty when the list is missing or of another type. Entries that are
    // not objects are skipped: [{...}, null, 5] gives one comment.
    Json comments = Json::array();
    if (list && list->is_array())
        for (const Json &entry : *list)
            if (entry.is_object())
                comments.push_back(entry);
    return comments;
}

Json failed(const QString &error)
{
    return Json{{"error", error.toStdString()}};
}

} // namespace

// Accepts two shapes of answer, a bare array of comments or an object with "comments" and the root
// message. Every result carries a "comments" array, on errors too, so the screen can read it
// without checking.
QCoro::Task<Json> MessageActions::loadThreadComments(QString rootMessageId)
{
    const QString fallback = l10n::tr(QStringLiteral("Не удалось загрузить комментарии. Попробуйте ещё раз."));
    Json result{{"comments", Json::array()}};
    const WaitGuard noted = guard();
    try {
        const HttpResult answer = co_await noted.waitFor(api().get(threadPath(rootMessageId)));
        if (!answer.isResponse()) {
            // A 403 arrives here as a request error, not as a response, and gets its own text
            // because the reader can act on it by joining the channel.
            result["error"] = (answer.error().status() == 403
                                   ? l10n::tr(QStringLiteral("Вступите в канал, чтобы открыть комментарии"))
                                   : describeRequestError(answer.error(), fallback))
                                  .toStdString();
            co_return result;
        }
        const HttpResponse &response = answer.response();
        // A response can still be unusable: another status than 200, or a 200 with no body, gives
        // the generic error and no comments.
        if (response.status != 200 || response.body.is_null()) {
            result["error"] = genericError().toStdString();
            co_return result;
        }
        // This shape has no place for the root message, so the result goes without "rootMessage".
        if (response.body.is_array()) {
            result["comments"] = commentMaps(&response.body);
            co_return result;
        }
        const Json body = objectBody(response);
        result["comments"] = commentMaps(field(body, "comments"));
        // The root may come under any of these three keys; the result names it "rootMessage"
        // whichever it was, and leaves the key out when none is there.
        if (const Json *root = field(body, {"rootMessage", "rootMsg", "root"}))
            result["rootMessage"] = *root;
        co_return result;
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        // Builds a new result instead of using `result`, which may be partly filled when the
        // exception comes.
        co_return Json{{"error", fallback.toStdString()}, {"comments", Json::array()}};
    }
}

QCoro::Task<Json> MessageActions::sendThreadComment(QString rootMessageId, ThreadComment comment)
{
    const QString fallback = l10n::tr(QStringLiteral("Не удалось отправить комментарий. Попробуйте ещё раз."));
    Json body = Json::object();
    body["content"] = comment.content.toStdString();
    // Optional parts are sent only when set; "content" and "type" always go, so a comment with
    // just a file still carries its text field.
    if (comment.replyToId)
        body["replyToId"] = comment.replyToId->toStdString();
    if (comment.captchaAnswer)
        body["captcha"] = comment.captchaAnswer->toStdString();
    body["type"] = comment.type.toStdString();
    if (comment.fileUrl)
        body["fileUrl"] = comment.fileUrl->toStdString();
    if (comment.fileName)
        body["fileName"] = comment.fileName->toStdString();
    const WaitGuard noted = guard();
    try {
        const HttpResult answer = co_await noted.waitFor(api().postJson(threadPath(rootMessageId), body));
        if (!answer.isResponse())
            co_return failed(describeRequestError(answer.error(), fallback));
        const HttpResponse &response = answer.response();
        // The whole body is the new comment. A 200 or 201 without a body does not count as sent
        // and falls through to the refusal below.
        if ((response.status == 200 || response.status == 201) && !response.body.is_null())
            co_return Json{{"comment", response.body}};
        const Json refusal = objectBody(response);
        // Only a boolean true asks for a captcha. The caller shows the picture and sends the same
        // comment again with `captchaAnswer` set.
        if (const Json *captcha = field(refusal, "captcha"); captcha && captcha->is_boolean() && captcha->get<bool>()) {
            Json result = failed(errorOr(refusal, l10n::tr(QStringLiteral("Требуется капча"))));
            result["captcha"] = true;
            const Json *svg = field(refusal, "svg");
            // The "svg" key is present in every captcha result, as null when the server sent no
            // picture.
            result["svg"] = svg ? *svg : Json();
            co_return result;
        }
        co_return failed(errorOr(refusal, genericError()));
    } catch (const StaleAnswer &) {
        // Rethrown so that the catch-all does not report a stale answer as a failed send.
        throw;
    } catch (...) {
        co_return failed(fallback);
    }
}

QCoro::Task<Json> MessageActions::reactToThreadComment(QString commentId, QString emoji)
{
    const QString fallback = l10n::tr(QStringLiteral("Не удалось изменить реакцию. Попробуйте ещё раз."));
    const WaitGuard noted = guard();
    try {
        const QString path = QStringLiteral("/messages/") + pathSegment(commentId) + QStringLiteral("/thread-reaction");
        Json request = Json::object();
        request["emoji"] = emoji.toStdString();
        const HttpResult answer = co_await noted.waitFor(api().postJson(path, request));
        if (!answer.isResponse())
            co_return failed(describeRequestError(answer.error(), fallback));
        const Json body = objectBody(answer.response());
        if (answer.response().status != 200)
            co_return failed(errorOr(body, genericError()));
        const Json *reactions = field(body, "reactions");
        // The server's reactions replace the caller's own as a whole; an answer without them gives
        // null here, not an empty list, so the caller must expect both.
        co_return Json{{"reactions", reactions ? *reactions : Json()}};
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        co_return failed(fallback);
    }
}

QCoro::Task<std::optional<QString>> MessageActions::deleteThreadComment(QString rootMessageId, QString commentId)
{
    const QString fallback = l10n::tr(QStringLiteral("Не удалось удалить комментарий. Попробуйте ещё раз."));
    const WaitGuard noted = guard();
    try {
        // With root 12 and comment 34 this is /messages/12/thread/34.
        const QString path = threadPath(rootMessageId) + QLatin1Char('/') + pathSegment(commentId);
        const HttpResult answer = co_await noted.waitFor(api().deleteRequest(path));
        if (!answer.isResponse())
            co_return describeRequestError(answer.error(), fallback);
        // Only a 200 means deleted, and its body is not read; any other response gives the
        // server's error text or the generic one.
        if (answer.response().status == 200)
            co_return std::nullopt;
        co_return errorOr(objectBody(answer.response()), genericError());
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        co_return fallback;
    }
}

QCoro::Task<Json> MessageActions::editThreadComment(QString rootMessageId, QString commentId, QString content)
{
    const WaitGuard noted = guard();
    // The api call already returns the result in the form the header promises, so it is passed on
    // unchanged. Nothing is caught here: StaleAnswer goes straight to the caller.
    const ResultMap result = co_await noted.waitFor(api().editThreadComment(std::move(rootMessageId), std::move(commentId), std::move(content)));
    co_return result.json();
}

} // namespace velmina
