/*
 * Sends the requests about duos through VelminaApi and turns the answers into values. Every call
 * passes its result through duoBody(), which either yields the JSON body or throws DuoStatusError,
 * so the parsing after it sees successful answers only. Parsing is lenient: a body of an
 * unexpected kind gives an empty overview or no duo, not an error.
 */
#include "api/duo_status_api.h"

#include "api/velmina_api.h"

namespace velmina {

namespace {

const Json *objectAt(const Json &object, std::string_view key)
{
    const Json *value = field(object, key);
    return value && value->is_object() ? value : nullptr;
}

// The body of a request that reached the server; the failure as DuoStatusError.
Json duoBody(HttpResult result)
{
    if (!result.isResponse())
        throw DuoStatusError::fromRequest(result.error());
    // The chain's own 401 and 503 answers are failures too, never a picture.
    if (result.response().status < 200 || result.response().status > 299)
        throw DuoStatusError::fromRequest(HttpError{HttpErrorKind::BadResponse, QString(), std::move(result.response())});
    // The result was taken by value, so its body can be moved out; the explicit move is needed
    // because it is a member reached through a reference, not a local.
    return std::move(result.response().body);
}

std::optional<DuoStatus> duoOf(const Json &body)
{
    // value() works on objects only, hence the test before it. A missing or null "duo" becomes a
    // null Json, which tryParse() turns into no duo.
    return body.is_object() ? DuoStatus::tryParse(body.value("duo", Json())) : std::nullopt;
}

QList<DuoStatus> duoList(const Json &body, std::string_view key)
{
    QList<DuoStatus> out;
    const Json *list = field(body, key);
    if (!list || !list->is_array())
        return out;
    for (const auto &item : *list) {
        // An entry that cannot be parsed is skipped, so the list may be shorter than the server's:
        // three entries, one without "_id", give two.
        if (std::optional<DuoStatus> duo = DuoStatus::tryParse(item))
            out.append(std::move(*duo));
    }
    return out;
}

// Ids go into the path as one encoded segment each: an id from the wire
// never reaches another route.
QString duoPath(const QString &duoId, const QString &tail = QString())
{
    return QStringLiteral("/duo-status/") + pathSegment(duoId) + tail;
}

} // namespace

std::optional<DuoStatus> DuoStatus::tryParse(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const Json *id = field(value, "_id");
    if (!id || id->is_null())
        return std::nullopt;
    DuoStatus duo;
    duo.id = textForm(*id);
    // An empty id is refused because accept(), decline() and end() build their path from it;
    // "/duo-status//accept" would name no duo.
    if (duo.id.isEmpty())
        return std::nullopt;
    duo.text = readText(value, {"text"});
    duo.emoji = readText(value, {"emoji"});
    if (const Json *with = objectAt(value, "withUser")) {
        duo.withUserId = readText(*with, {"_id"});
        duo.withUsername = readText(*with, {"username"});
    }
    // Any proposal object, even an empty one, gives both optionals a value, and hasPendingChange()
    // is then true. Without the object both stay absent and awaitingMe stays false.
    if (const Json *proposal = objectAt(value, "proposal")) {
        duo.proposalText = readText(*proposal, {"text"});
        duo.proposalEmoji = readText(*proposal, {"emoji"});
        duo.awaitingMe = readFlag(*proposal, {"awaitingMe"});
    }
    return duo;
}

QString DuoStatus::proposalLabel() const
{
    QStringList parts;
    for (const QString &part : {proposalEmoji.value_or(QString()), proposalText.value_or(QString())}) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QLatin1Char(' '));
}

DuoStatusOverview DuoStatusOverview::parse(const Json &body)
{
    DuoStatusOverview overview;
    if (!body.is_object())
        return overview;
    overview.active = DuoStatus::tryParse(body.value("active", Json()));
    overview.incoming = duoList(body, "incoming");
    overview.outgoing = duoList(body, "outgoing");
    return overview;
}

DuoStatusError DuoStatusError::fromRequest(const HttpError &error)
{
    const Json *body = error.body();
    // A 404 whose body is {"code": "X"} is an ordinary failure; a 404 with no body, or with one
    // lacking "code", marks the whole feature as unsupported.
    const bool named = body && body->is_object() && field(*body, "code");
    return DuoStatusError(describeHttpClientError(error), error.status() == 404 && !named);
}

QCoro::Task<DuoStatusOverview> DuoStatusApi::loadOverview()
{
    QCoro::Task<HttpResult> asking = m_api.get(QStringLiteral("/duo-status/me"));
    co_return DuoStatusOverview::parse(duoBody(co_await std::move(asking)));
}

QCoro::Task<std::optional<DuoStatus>> DuoStatusApi::loadForUser(QString userId)
{
    QCoro::Task<HttpResult> asking = m_api.get(QStringLiteral("/duo-status/user/") + pathSegment(userId));
    co_return duoOf(duoBody(co_await std::move(asking)));
}

// The emoji comes before the text, and both are plain strings: swapped arguments would compile and
// send each under the other's key.
QCoro::Task<std::optional<DuoStatus>> DuoStatusApi::propose(QString userId, QString emoji, QString text)
{
    QCoro::Task<HttpResult> asking = m_api.postJson(
        QStringLiteral("/duo-status/requests"), Json{{"userId", toStd(userId)}, {"text", toStd(text)}, {"emoji", toStd(emoji)}});
    co_return duoOf(duoBody(co_await std::move(asking)));
}

QCoro::Task<> DuoStatusApi::accept(QString duoId)
{
    QCoro::Task<HttpResult> asking = m_api.postJson(duoPath(duoId, QStringLiteral("/accept")), Json::object());
    // The body is of no interest here; duoBody() is called for the exception it throws on a failed
    // request.
    duoBody(co_await std::move(asking));
}

QCoro::Task<> DuoStatusApi::decline(QString duoId)
{
    QCoro::Task<HttpResult> asking = m_api.postJson(duoPath(duoId, QStringLiteral("/decline")), Json::object());
    duoBody(co_await std::move(asking));
}

QCoro::Task<> DuoStatusApi::end(QString duoId)
{
    QCoro::Task<HttpResult> asking = m_api.deleteRequest(duoPath(duoId));
    duoBody(co_await std::move(asking));
}

} // namespace velmina
