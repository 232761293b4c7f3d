// The socket's own connection events, bound on every live socket, and the
// readers of its application events: each checks the payload's shape and
// reads each value from the several keys the server may use.

#include "api/velmina_socket.h"
#include "api/velmina_socket_events.h"

#include <QtCore/QDebug>
#include <exception>

namespace velmina {

namespace {

using OptText = std::optional<QString>;

// A value counts as absent when the key is missing or holds null.
const Json *at(const Json *map, std::string_view key)
{
    // Null and non-map inputs give null instead of failing, so lookups can be chained on a map
    // that may not exist, as with `dataMap` below. The result points into `map` and must not
    // outlive it.
    if (!map || !map->is_object())
        return nullptr;
    const auto it = map->find(key);
    return it == map->end() || it->is_null() ? nullptr : &*it;
}
const Json *at(const Json &map, std::string_view key) { return at(&map, key); }

// An empty string counts as present here: only a missing or null value gives an absent text.
OptText textOf(const Json *value) { return value ? OptText(textForm(*value)) : std::nullopt; }

std::optional<Json> mapOf(const Json *value)
{
    if (!value || !value->is_object())
        return std::nullopt;
    // Returns a normalised copy, so the result stays valid independently of the payload it was
    // read from.
    return VelminaSocket::normalizeSocketValue(*value);
}

std::optional<Json> listOf(const Json *value)
{
    if (!value || !value->is_array())
        return std::nullopt;
    return VelminaSocket::normalizeSocketValue(*value);
}

// A map's "_id", else its "id"; any other value's text when not empty.
OptText chatIdOf(const Json *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_object()) {
        // A map with neither id gives absent; it never falls through to the text form below. The
        // emptiness check applies only to values that are not maps, so an empty "_id" comes back
        // as an empty text.
        if (const Json *id = at(*value, "_id"))
            return textForm(*id);
        return textOf(at(*value, "id"));
    }
    const QString text = textForm(*value);
    return text.isEmpty() ? std::nullopt : OptText(text);
}

std::optional<DateTimeUs> timeOf(const Json *value)
{
    return value ? parseIsoDateTime(textForm(*value)) : std::nullopt;
}

template <typename T>
std::optional<T> firstOf(std::initializer_list<std::optional<T>> values)
{
    // The order of the list is the priority. The candidates are all computed before the call, so
    // they must be cheap and free of side effects.
    for (const auto &v : values)
        if (v)
            return v;
    return std::nullopt;
}

// Like firstOf, but hands back a pointer into one of the searched maps, so that map must still be
// alive when the result is read.
const Json *firstPresent(std::initializer_list<const Json *> values)
{
    for (const Json *v : values)
        if (v)
            return v;
    return nullptr;
}

// The payload as a normalised map; absent when it is not a map.
std::optional<Json> rootOf(const Json &payload) { return mapOf(&payload); }

// A payload map that names both a chat and a user.
struct ChatUserPayload {
    // The normalised copy, kept so that callers can read further keys after the two ids have been
    // checked.
    Json root;
    QString chatId;
    QString userId;
};
std::optional<ChatUserPayload> chatUserOf(const Json &payload)
{
    std::optional<Json> root = rootOf(payload);
    if (!root)
        return std::nullopt;
    // Ids that are not strings are accepted through their text form. A missing or null id rejects
    // the whole payload, while an empty string passes.
    const OptText chatId = textOf(at(*root, "chatId"));
    const OptText userId = textOf(at(*root, "userId"));
    if (!chatId || !userId)
        return std::nullopt;
    // The root can be moved because both ids were already copied out of it as separate texts.
    return ChatUserPayload{std::move(*root), *chatId, *userId};
}

// The activity map of a typing-like event: its action and the texts of the
// extra keys the payload carries.
Json activityMap(const Json &root, const QString &action, std::initializer_list<const char *> extras)
{
    // The action is always there; an extra that is missing or null is left out rather than stored
    // as null, so a reader can test for the key.
    Json map{{"action", action.toStdString()}};
    for (const char *key : extras)
        if (const OptText value = textOf(at(root, key)))
            map[key] = value->toStdString();
    return map;
}

void logParseError(const char *event, const QString &error)
{
    qWarning().noquote() << QStringLiteral("[Socket] %1 parse error: %2").arg(QLatin1String(event), error);
}

// The incoming message map as the server may wrap it: under "message", under
// "data"."message", as "data" itself, or as the root.
Json incomingMessageMap(const Json &root)
{
    // The message is looked for from the most specific wrapping to the least. For example,
    // {"data": {"message": {...}}} yields the innermost map, {"data": {"_id": "m1"}} yields the
    // data map, and {"_id": "m1"} yields the root.
    const std::optional<Json> data = mapOf(at(root, "data"));
    std::optional<Json> inner = mapOf(at(root, "message"));
    if (!inner && data)
        inner = mapOf(at(*data, "message"));
    if (!inner)
        inner = data;
    Json m = inner ? *inner : root;
    const Json *dataMap = data ? &*data : nullptr;
    // Ids may sit beside the wrapped message instead of in it: {"message": {"text": "hi"},
    // "messageId": "m1"} ends up with "_id" set to "m1". An "_id" already in the message is never
    // overwritten, and when nothing is found the key is set to an explicit null.
    if (!at(m, "_id")) {
        const Json *id = firstPresent({at(m, "messageId"), at(m, "message_id"), at(root, "messageId"),
                                       at(root, "message_id"), at(root, "_id"), at(root, "id")});
        m["_id"] = id ? *id : Json();
    }
    // Flat keys are tried first, in the message, then the root, then the data map. Only when none
    // of them exists is the "chat" value used, which may be a map holding the id or the id itself.
    if (!at(m, "chatId")) {
        const Json *chat = firstPresent({at(m, "chat_id"), at(root, "chatId"), at(root, "chat_id"), at(dataMap, "chatId"),
                                         at(dataMap, "chat_id")});
        if (chat) {
            m["chatId"] = *chat;
        } else {
            const OptText id = chatIdOf(at(m, "chat"));
            m["chatId"] = id ? Json(id->toStdString()) : Json();
        }
    }
    return m;
}

// Edits are unwrapped from "message" only; a "data" wrapper is not looked into here, unlike for
// incoming messages.
Json editedMessageMap(const Json &root)
{
    const std::optional<Json> inner = mapOf(at(root, "message"));
    Json m = inner ? *inner : root;
    if (!at(m, "_id")) {
        const Json *id = firstPresent({at(root, "messageId"), at(root, "id")});
        m["_id"] = id ? *id : Json();
    }
    // Has to follow the "_id" step, since it copies that result: a root of {"messageId": "m7"}
    // leaves both "_id" and "id" as "m7".
    if (!at(m, "id"))
        m["id"] = m["_id"];
    if (!at(m, "chatId")) {
        if (const Json *chat = at(root, "chatId")) {
            m["chatId"] = *chat;
        } else {
            const OptText id = chatIdOf(at(m, "chat"));
            m["chatId"] = id ? Json(id->toStdString()) : Json();
        }
    }
    return m;
}

// Message id and chat id of a deletion; absent when it names no message.
std::optional<std::pair<QString, OptText>> deletedMessageIds(const Json &payload)
{
    // The payload may be the bare message id instead of a map. Such a deletion carries no chat id,
    // so the caller gets the message id alone.
    if (payload.is_string() || payload.is_number()) {
        const QString id = textForm(payload).trimmed();
        if (id.isEmpty())
            return std::nullopt;
        return std::pair{id, OptText()};
    }
    const std::optional<Json> root = rootOf(payload);
    if (!root)
        return std::nullopt;
    const std::optional<Json> data = mapOf(at(*root, "data"));
    std::optional<Json> inner = mapOf(at(*root, "message"));
    if (!inner && data)
        inner = mapOf(at(*data, "message"));
    // From here on `inner` always holds a map, at worst the root itself, which is what makes the
    // dereferences below valid.
    if (!inner)
        inner = data ? data : root;
    // Ids on the root win over those of the wrapped map: {"messageId": "m1", "message": {"_id":
    // "m2"}} deletes "m1".
    const Json *id = firstPresent({at(*root, "messageId"), at(*root, "message_id"), at(*root, "_id"), at(*root, "id"),
                                   at(*inner, "messageId"), at(*inner, "message_id"), at(*inner, "_id"), at(*inner, "id")});
    // Only the first id present is considered. If it is blank after trimming, the payload is
    // rejected without trying the later keys.
    const QString messageId = id ? textForm(*id).trimmed() : QString();
    if (messageId.isEmpty())
        return std::nullopt;
    // Each candidate may be a plain id or a chat map, because chatIdOf reads both forms.
    const Json *chat = firstPresent({at(*root, "chatId"), at(*root, "chat_id"), at(*inner, "chatId"), at(*inner, "chat_id"),
                                     at(*inner, "chat"), at(*root, "chat")});
    OptText chatId = chatIdOf(chat);
    // A blank chat id is dropped but the deletion is still reported, since the message id is
    // enough to name it.
    if (chatId) {
        *chatId = chatId->trimmed();
        if (chatId->isEmpty())
            chatId.reset();
    }
    return std::pair{messageId, chatId};
}

OptText userIdOf(const Json &root) { return firstOf<QString>({textOf(at(root, "userId")), textOf(at(root, "id"))}); }

} // namespace

void VelminaSocket::bindCoreEvents()
{
    // Goes through on(), so these handlers enter the same table as the owner's and are removed
    // along with them.
    const auto bind = [this](const char *event, SocketHandlerFn fn) {
        on(QString::fromLatin1(event), makeSocketHandler(std::move(fn)));
    };
    // The handlers refer to the member, not to a copy or to this local name. Each event therefore
    // uses the callbacks as they are at that moment, and `m_callbacks` must live as long as the
    // handlers can run.
    const VelminaSocketCallbacks &cb = m_callbacks;
    // Skips a callback the owner left empty; calling an empty std::function would throw. It is
    // captured by value below because the handlers outlive this function.
    const auto call = [](const auto &callback, const auto &...args) {
        if (callback)
            callback(args...);
    };

    bind("connect", [&cb, call](const Json &) { call(cb.onConnect); });
    bind("disconnect", [&cb, call](const Json &) { call(cb.onDisconnect); });
    // All four failures reach the same callback with their payload but without the event name, so
    // the owner cannot tell them apart by name.
    for (const char *event : {"error", "connect_error", "reconnect_error", "connect_timeout"})
        bind(event, [&cb, call](const Json &payload) { call(cb.onError, payload); });
    // The server ends this connection's session.
    bind("force_logout", [&cb, call](const Json &) { call(cb.onForceLogout); });
}

namespace socket_events {

// Null stands for every failure. A payload that is not a map is dropped silently, while a null or
// an exception from Message::fromJson is logged under `event`, which serves only to label the log
// line. No std::exception escapes to the socket's dispatch.
MessagePtr incomingMessage(const Json &payload, const Clock &clock, const char *event)
{
    const auto root = rootOf(payload);
    if (!root)
        return nullptr;
    try {
        if (MessagePtr message = Message::fromJson(incomingMessageMap(*root), clock))
            return message;
        logParseError(event, QStringLiteral("the sender could not be read"));
    } catch (const std::exception &e) {
        logParseError(event, QString::fromUtf8(e.what()));
    }
    return nullptr;
}

MessagePtr editedMessage(const Json &payload, const Clock &clock)
{
    const auto root = rootOf(payload);
    if (!root)
        return nullptr;
    try {
        if (MessagePtr message = Message::fromJson(editedMessageMap(*root), clock))
            return message;
        logParseError("message_edited", QStringLiteral("the sender could not be read"));
    } catch (const std::exception &e) {
        logParseError("message_edited", QString::fromUtf8(e.what()));
    }
    return nullptr;
}

std::optional<DeletedMessage> deletedMessage(const Json &payload)
{
    if (const auto deleted = deletedMessageIds(payload))
        return DeletedMessage{deleted->first, deleted->second};
    return std::nullopt;
}

std::optional<PinnedMessages> pinnedMessages(const Json &payload)
{
    const auto root = rootOf(payload);
    if (!root)
        return std::nullopt;
    const OptText chatId = textOf(at(*root, "chatId"));
    // An empty list is a valid update, meaning nothing is pinned; a missing list or another type
    // rejects the payload.
    std::optional<Json> pinned = listOf(at(*root, "pinnedMessages"));
    if (!chatId || !pinned)
        return std::nullopt;
    return PinnedMessages{*chatId, std::move(*pinned)};
}

std::optional<Json> updatedChat(const Json &payload)
{
    return rootOf(payload);
}

std::optional<UserStatus> userStatus(const Json &payload, Presence kind, const Clock &clock)
{
    const auto root = rootOf(payload);
    if (!root)
        return std::nullopt;
    const OptText userId = userIdOf(*root);
    if (!userId)
        return std::nullopt;
    // Only a status change reads "status": the match is exact, and a missing status means offline.
    // For the other kinds the event itself decides and any "status" in the payload is ignored.
    const bool online = kind == Presence::StatusChange
        ? textOf(at(*root, "status")).value_or(QStringLiteral("offline")) == QLatin1String("online")
        : kind == Presence::Online;
    const Json *lastSeen = at(*root, "lastSeen");
    std::optional<DateTimeUs> time = timeOf(lastSeen);
    // The test is on the key, not on the parsed time, so a "lastSeen" that is present but
    // unreadable is not replaced by the present moment. A status change without the key gets the
    // current local time even when the user is online; an Online event without it keeps no time.
    if (!lastSeen && kind != Presence::Online)
        time = DateTimeUs::fromMicros(clock.nowMicros(), /*utc=*/false);
    return UserStatus{*userId, online, time};
}

std::optional<Json> actionError(const Json &payload)
{
    const auto root = rootOf(payload);
    if (!root)
        return std::nullopt;
    // The value is passed on unchanged, so it need not be a string.
    if (const Json *message = at(*root, "message"))
        return *message;
    return std::nullopt;
}

// The activity is either the value false, meaning the user stopped, or a map with at least an
// "action". Callers have to handle both forms.
std::optional<PeerActivity> peerActivity(const Json &payload, Activity kind)
{
    const auto p = chatUserOf(payload);
    if (!p)
        return std::nullopt;
    switch (kind) {
    case Activity::Stopped:
        return PeerActivity{p->chatId, p->userId, Json(false)};
    case Activity::Typing: {
        const QString action = textOf(at(p->root, "action")).value_or(QStringLiteral("typing"));
        return PeerActivity{p->chatId, p->userId, activityMap(p->root, action, {"username"})};
    }
    case Activity::Uploading: {
        const QString action = textOf(at(p->root, "action")).value_or(QStringLiteral("uploading_file"));
        return PeerActivity{p->chatId, p->userId, activityMap(p->root, action, {"fileName", "username"})};
    }
    // Leaves the switch for the general event below, which can report either a start or a stop.
    case Activity::ChatActivity:
        break;
    }
    const Json *active = at(p->root, "active");
    // Only an explicit false stops the activity; a missing or null "active" counts as still going
    // on.
    if (active && *active == false)
        return PeerActivity{p->chatId, p->userId, Json(false)};
    // "type" wins over "action", yet the result is stored under "action": {"type": "recording"}
    // becomes {"action": "recording"}, the same form the other kinds produce.
    const QString type = firstOf<QString>({textOf(at(p->root, "type")), textOf(at(p->root, "action"))})
                             .value_or(QStringLiteral("typing"));
    return PeerActivity{p->chatId, p->userId, activityMap(p->root, type, {"username", "fileName"})};
}

std::optional<TypingPreview> typingPreview(const Json &payload)
{
    // Missing content becomes an empty preview, while a missing chat or user id discards the
    // event.
    if (const auto p = chatUserOf(payload))
        return TypingPreview{p->chatId, p->userId, textOf(at(p->root, "content")).value_or(QString())};
    return std::nullopt;
}

std::optional<QString> deletedForEveryone(const Json &payload)
{
    const auto root = rootOf(payload);
    if (!root)
        return std::nullopt;
    return textOf(at(*root, "chatId"));
}

std::optional<ChatBlock> chatBlock(const Json &payload)
{
    const auto root = rootOf(payload);
    if (!root)
        return std::nullopt;
    const OptText chatId = textOf(at(*root, "chatId"));
    if (!chatId)
        return std::nullopt;
    const Json *blocked = at(*root, "blocked");
    // Anything but true, including a missing "blocked", reads as not blocked. A missing
    // "blockedBy" gives an empty text and does not reject the event.
    return ChatBlock{*chatId, textOf(at(*root, "blockedBy")).value_or(QString()), blocked && *blocked == true};
}

std::optional<Story> story(const Json &payload, const Clock &clock)
{
    const auto root = rootOf(payload);
    if (!root)
        return std::nullopt;
    try {
        return Story::fromJson(*root, clock);
    } catch (const std::exception &) {
        // A story that cannot be read is dropped without a log line, unlike a message.
        return std::nullopt;
    }
}

std::optional<ReactionUpdate> reactionUpdate(const Json &payload)
{
    const auto root = rootOf(payload);
    if (!root)
        return std::nullopt;
    const OptText messageId = firstOf<QString>({textOf(at(*root, "_id")), textOf(at(*root, "messageId"))});
    if (!messageId)
        return std::nullopt;
    std::optional<Json> video;
    // Tests for the key itself, unlike the other readers, to keep two cases apart. Without
    // "videoReactions" the field stays absent; with it set to null or to something other than a
    // list, the field is an empty list.
    if (root->contains("videoReactions"))
        video = listOf(at(*root, "videoReactions")).value_or(Json::array());
    // "reactions" has no such distinction: when missing, it reads as an empty list.
    return ReactionUpdate{*messageId, listOf(at(*root, "reactions")).value_or(Json::array()), std::move(video)};
}

std::optional<MessagesRead> messagesRead(const Json &payload)
{
    const auto p = chatUserOf(payload);
    if (!p)
        return std::nullopt;
    // The last three fields are independent and optional; a wrong type for either map makes only
    // that field absent.
    return MessagesRead{p->chatId, p->userId, mapOf(at(p->root, "viewsMap")), mapOf(at(p->root, "viewer")),
                        textOf(at(p->root, "readThroughMessageId"))};
}

std::optional<Json> threadEvent(const Json &payload, const char *type)
{
    const auto root = rootOf(payload);
    if (!root)
        return std::nullopt;
    // "type" leads; a "type" sent by the server replaces ours in place.
    Json event{{"type", type}};
    // For example, type "reply" with {"threadId": "t1"} gives {"type": "reply", "threadId": "t1"}.
    // Null values are copied too, so a null "type" from the server also replaces ours.
    for (const auto &[key, value] : root->items())
        event[key] = value;
    return event;
}

std::optional<ChatCleared> chatCleared(const Json &payload)
{
    const auto root = rootOf(payload);
    if (!root)
        return std::nullopt;
    const OptText chatId = textOf(at(*root, "chatId"));
    if (!chatId)
        return std::nullopt;
    // The time is handed on as the server's text, without being parsed or checked.
    return ChatCleared{*chatId, textOf(at(*root, "clearedAt"))};
}

} // namespace socket_events

} // namespace velmina
