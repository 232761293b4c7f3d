// Small reads on messages the screens need beside the history: view-once
// photos, forward sources, viewers, the message of a date, the dates that
// have messages and the media of a chat.

#include "state/media/media_state.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "state/chats/chats_state.h"
#include "state/sending/sending_state.h"
#include "utils/message_read_cursor.h"

#include <QtCore/QDate>

namespace velmina {

namespace {

// The id goes through pathSegment so that it fills one path segment; `rest` is appended as it is
// and must be Latin-1. An id that needs no escaping, such as "abc", with "jump" gives
// "/chats/abc/jump".
QString chatPathOf(const QString &chatId, const char *rest)
{
    return QStringLiteral("/chats/") + pathSegment(chatId) + QLatin1Char('/') + QLatin1String(rest);
}

} // namespace

QCoro::Task<ResultMap> MediaSendState::openViewOnce(QString messageId)
{
    // The guard is taken before the request starts and the wait goes through it, the same pattern
    // as in the other methods here. An exception from the wait passes on to the caller.
    const WaitGuard noted = guard();
    QCoro::Task<ResultMap> call = api().openViewOnce(messageId);
    co_return co_await noted.waitFor(std::move(call));
}

QCoro::Task<> MediaSendState::finishViewOnce(QString messageId)
{
    const WaitGuard noted = guard();
    QCoro::Task<ResultMap> call = api().finishViewOnce(messageId);
    (void)co_await noted.waitFor(std::move(call)); // gone locally whatever the server said
    // Reached only when the wait returns normally. The returned map is ignored, so a refusal
    // reported in it still removes the message, while an exception leaves the message in place.
    state().chats().removeMessage(messageId);
}

QCoro::Task<ResultMap> MediaSendState::openForwardSource(QString messageId)
{
    const WaitGuard noted = guard();
    QCoro::Task<ResultMap> call = api().getForwardSource(messageId);
    co_return co_await noted.waitFor(std::move(call));
}

QCoro::Task<Json> MediaSendState::loadMessageViewers(QString messageId)
{
    const WaitGuard noted = guard();
    QCoro::Task<HttpResult> call = api().get(QStringLiteral("/messages/") + pathSegment(messageId) + QStringLiteral("/viewers"));
    const HttpResult result = co_await noted.waitFor(std::move(call));
    // Two kinds of failure stay apart: no response at all throws HttpClientError, while a wrong
    // status or a body that is not an object throws the translated text.
    if (!result.isResponse())
        throw HttpClientError(result.error());
    if (result.response().status != 200 || !result.response().body.is_object())
        throw std::runtime_error(l10n::tr(QStringLiteral("Не удалось загрузить список просмотров")).toStdString());
    // A copy of the body is changed and returned, so its other fields reach the caller untouched.
    Json body = result.response().body;
    Json viewers = Json::array();
    // A missing or malformed list leaves `viewers` an empty array, and entries that are not
    // objects are dropped.
    if (const Json *listed = field(body, "viewers"); listed && listed->is_array()) {
        for (const Json &entry : *listed) {
            if (!entry.is_object())
                continue;
            Json viewer = entry;
            // Name and avatar from the local contact replace the server's, but only when they are
            // not blank after trimming. For a contact with a name and no avatar, the name is
            // replaced and the server's avatar stays.
            if (const UserPtr contact = state().chats().contactUserById(idToString(entry))) {
                const QString name = contact->username.trimmed();
                if (!name.isEmpty())
                    viewer["username"] = name.toStdString();
                const QString avatar = contact->avatar.value_or(QString()).trimmed();
                if (!avatar.isEmpty())
                    viewer["avatar"] = avatar.toStdString();
            }
            viewers.push_back(std::move(viewer));
        }
    }
    // Set in every successful answer, so callers can rely on "viewers" being an array.
    body["viewers"] = std::move(viewers);
    co_return body;
}

QCoro::Task<std::optional<QString>> MediaSendState::jumpToDate(QString chatId, QDate date)
{
    const WaitGuard noted = guard();
    QCoro::Task<HttpResult> call =
        api().get(chatPathOf(chatId, "jump"), {{QStringLiteral("date"), date.toString(QStringLiteral("yyyy-MM-dd"))}});
    const HttpResult result = co_await noted.waitFor(std::move(call));
    // Request errors, other statuses and an empty body all become "no message", as does a missing
    // or null id below. The caller cannot tell a failed request from a date without messages.
    if (!result.isResponse() || result.response().status != 200 || result.response().body.is_null())
        co_return std::nullopt;
    const Json *id = field(result.response().body, "messageId");
    if (!id || id->is_null())
        co_return std::nullopt;
    co_return textForm(*id);
}

QCoro::Task<QSet<QString>> MediaSendState::loadCalendarDates(QString chatId)
{
    const WaitGuard noted = guard();
    QCoro::Task<HttpResult> call = api().get(chatPathOf(chatId, "calendar"));
    const HttpResult result = co_await noted.waitFor(std::move(call));
    // Stays empty on failure, so a failed request looks like a chat without dates. Being a set, it
    // also merges repeated dates.
    QSet<QString> dates;
    if (!result.isResponse() || result.response().status != 200)
        co_return dates;
    if (const Json *listed = field(result.response().body, "dates"); listed && listed->is_array())
        for (const Json &entry : *listed)
            dates.insert(textForm(entry));
    co_return dates;
}

QCoro::Task<std::vector<Json>> MediaSendState::loadChatMedia(QString chatId)
{
    const WaitGuard noted = guard();
    // The local notes chat is answered from storage, without a request to the server.
    if (isLocalNotesChatId(chatId)) {
        static const QSet<QString> kMediaTypes{
            QStringLiteral("image"), QStringLiteral("video"), QStringLiteral("voice"), QStringLiteral("audio"),
            QStringLiteral("p2p_audio"), QStringLiteral("videonote"), QStringLiteral("video_note"),
            QStringLiteral("video_note_"), QStringLiteral("p2p_video"), QStringLiteral("file"),
            QStringLiteral("document"), QStringLiteral("sticker")};
        QCoro::Task<std::vector<MessagePtr>> read = state().sending().localNotesStorage();
        const std::vector<MessagePtr> notes = co_await noted.waitFor(std::move(read));
        std::vector<Json> media;
        // Either sign is enough: a note with a file URL is listed whatever its type, and a note of
        // a known media type is listed even without a URL. The type is lowercased because the set
        // holds lowercase names only.
        for (const MessagePtr &note : notes)
            if (!note->fileUrl.value_or(QString()).isEmpty() || kMediaTypes.contains(note->type.toLower()))
                media.push_back(note->toJson());
        co_return media;
    }
    QCoro::Task<HttpResult> call = api().get(QStringLiteral("/messages/") + pathSegment(chatId) + QStringLiteral("/media"));
    const HttpResult result = co_await noted.waitFor(std::move(call));
    if (!result.isResponse())
        throw HttpClientError(result.error());
    if (result.response().status != 200)
        throw std::logic_error(l10n::tr(QStringLiteral("Не удалось загрузить медиа")).toStdString());
    const Json &body = result.response().body;
    // Three shapes are accepted: a bare array, an object with "media", or an object with "items".
    // If "media" is present it wins, so a "media" that is not an array is an error even when
    // "items" is valid.
    const Json *list = body.is_array() ? &body : nullptr;
    if (body.is_object())
        list = body.contains("media") ? field(body, "media") : field(body, "items");
    if (!list || !list->is_array())
        throw std::logic_error(l10n::tr(QStringLiteral("Некорректный список медиа")).toStdString());
    // The elements are copied out, since `list` points into `result`, which ends with this
    // coroutine.
    co_return std::vector<Json>(list->begin(), list->end());
}

} // namespace velmina
