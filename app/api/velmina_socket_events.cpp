// The core realtime events: each handler checks the payload's shape, reads
// each value from the several keys the server may use, and calls one of the
// socket's callbacks with plain values or a parsed record.

#include "api/velmina_socket.h"

#include <QtCore/QDebug>
#include <exception>

namespace velmina {

namespace {

using OptText = std::optional<QString>;

// A value counts as absent when the key is missing or holds null.
const Json *at(const Json *map, std::string_view key)
{
    if (!map || !map->is_object())
        return nullptr;
    const auto it = map->find(key);
    return it == map->end() || it->is_null() ? nullptr : &*it;
}
const Json *at(const Json &map, std::string_view key) { return at(&map, key); }

OptText textOf(const Json *value) { return value ? OptText(textForm(*value)) : std::nullopt; }

std::optional<Json> mapOf(const Json *value)
{
    if (!value || !value->is_object())
        return std::nullopt;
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
    for (const auto &v : values)
        if (v)
            return v;
    return std::nullopt;
}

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
    Json root;
    QString chatId;
    QString userId;
};
std::optional<ChatUserPayload> chatUserOf(const Json &payload)
{
    std::optional<Json> root = rootOf(payload);
    if (!root)
        return std::nullopt;
    const OptText chatId = textOf(at(*root, "chatId"));
    const OptText userId = textOf(at(*root, "userId"));
    if (!chatId || !userId)
        return std::nullopt;
    return ChatUserPayload{std::move(*root), *chatId, *userId};
}

// The activity map of a typing-like event: its action and the texts of the
// extra keys the payload carries.
Json activityMap(const Json &root, const QString &action, std::initializer_list<const char *> extras)
{
    Json map{{"action", action.toStdString()}};
    for (const char *key : extras)
        if (const OptText value = textOf(at(root, key)))
            map[key] = value->toStdString();
    return map;
}

template <typename Fn, typename... Args>
void call(const Fn &callback, Args &&...args)
{
    if (callback)
        callback(std::forward<Args>(args)...);
}

void logParseError(const char *event, const QString &error)
{
    qWarning().noquote() << QStringLiteral("[Socket] %1 parse error: %2").arg(QLatin1String(event), error);
}

// The incoming message map as the server may wrap it: under "message", under
// "data"."message", as "data" itself, or as the root.
Json incomingMessageMap(const Json &root)
{
    const std::optional<Json> data = mapOf(at(root, "data"));
    std::optional<Json> inner = mapOf(at(root, "message"));
    if (!inner && data)
        inner = mapOf(at(*data, "message"));
    if (!inner)
        inner = data;
    Json m = inner ? *inner : root;
    const Json *dataMap = data ? &*data : nullptr;
    if (!at(m, "_id")) {
        const Json *id = firstPresent({at(m, "messageId"), at(m, "message_id"), at(root, "messageId"),
                                       at(root, "message_id"), at(root, "_id"), at(root, "id")});
        m["_id"] = id ? *id : Json();
    }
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

Json editedMessageMap(const Json &root)
{
    const std::optional<Json> inner = mapOf(at(root, "message"));
    Json m = inner ? *inner : root;
    if (!at(m, "_id")) {
        const Json *id = firstPresent({at(root, "messageId"), at(root, "id")});
        m["_id"] = id ? *id : Json();
    }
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
std::optional<std::pair<QString, OptText>> deletedMessage(const Json &payload)
{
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
    if (!inner)
        inner = data ? data : root;
    const Json *id = firstPresent({at(*root, "messageId"), at(*root, "message_id"), at(*root, "_id"), at(*root, "id"),
                                   at(*inner, "messageId"), at(*inner, "message_id"), at(*inner, "_id"), at(*inner, "id")});
    const QString messageId = id ? textForm(*id).trimmed() : QString();
    if (messageId.isEmpty())
        return std::nullopt;
    const Json *chat = firstPresent({at(*root, "chatId"), at(*root, "chat_id"), at(*inner, "chatId"), at(*inner, "chat_id"),
                                     at(*inner, "chat"), at(*root, "chat")});
    OptText chatId = chatIdOf(chat);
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
    const auto bind = [this](const char *event, SocketHandlerFn fn) {
        on(QString::fromLatin1(event), makeSocketHandler(std::move(fn)));
    };
    const VelminaSocketCallbacks &cb = m_callbacks;

    bind("connect", [&cb](const Json &) { call(cb.onConnect); });
    bind("disconnect", [&cb](const Json &) { call(cb.onDisconnect); });
    for (const char *event : {"error", "connect_error", "reconnect_error", "connect_timeout"})
        bind(event, [&cb](const Json &payload) { call(cb.onError, payload); });

    for (const char *event : {"receive_message", "message"}) {
        bind(event, [this, &cb, event](const Json &payload) {
            const auto root = rootOf(payload);
            if (!root)
                return;
            try {
                if (MessagePtr message = Message::fromJson(incomingMessageMap(*root), m_clock))
                    call(cb.onMessage, message);
                else
                    logParseError(event, QStringLiteral("the sender could not be read"));
            } catch (const std::exception &e) {
                logParseError(event, QString::fromUtf8(e.what()));
            }
        });
    }
    bind("message_edited", [this, &cb](const Json &payload) {
        const auto root = rootOf(payload);
        if (!root)
            return;
        try {
            if (MessagePtr message = Message::fromJson(editedMessageMap(*root), m_clock))
                call(cb.onMessageEdited, message);
            else
                logParseError("message_edited", QStringLiteral("the sender could not be read"));
        } catch (const std::exception &e) {
            logParseError("message_edited", QString::fromUtf8(e.what()));
        }
    });
    for (const char *event : {"message_deleted", "message_deleted_for_me"}) {
        bind(event, [&cb](const Json &payload) {
            if (const auto deleted = deletedMessage(payload))
                call(cb.onMessageDeleted, deleted->first, deleted->second);
        });
    }
    bind("chat_pinned_update", [&cb](const Json &payload) {
        const auto root = rootOf(payload);
        if (!root)
            return;
        const OptText chatId = textOf(at(*root, "chatId"));
        const std::optional<Json> pinned = listOf(at(*root, "pinnedMessages"));
        if (chatId && pinned)
            call(cb.onPinnedMessages, *chatId, *pinned);
    });
    bind("chat_updated", [&cb](const Json &payload) {
        if (const auto root = rootOf(payload))
            call(cb.onChatUpdated, *root);
    });

    // Presence: "user_status_change" and "user_offline" stamp a missing
    // "lastSeen" with now; "user_online" leaves it absent.
    const auto presence = [this, &cb](std::optional<bool> fixedOnline, bool nowWhenMissing) {
        return [this, &cb, fixedOnline, nowWhenMissing](const Json &payload) {
            const auto root = rootOf(payload);
            if (!root)
                return;
            const OptText userId = userIdOf(*root);
            if (!userId)
                return;
            const bool online = fixedOnline ? *fixedOnline
                                            : textOf(at(*root, "status")).value_or(QStringLiteral("offline")) == QLatin1String("online");
            const Json *lastSeen = at(*root, "lastSeen");
            std::optional<DateTimeUs> time = timeOf(lastSeen);
            if (!lastSeen && nowWhenMissing)
                time = DateTimeUs::fromMicros(m_clock.nowMicros(), /*utc=*/false);
            call(cb.onUserStatus, *userId, online, time);
        };
    };
    bind("user_status_change", presence(std::nullopt, true));
    bind("user_online", presence(true, false));
    bind("action_error", [&cb](const Json &payload) {
        const auto root = rootOf(payload);
        if (!root)
            return;
        if (const Json *message = at(*root, "message"))
            call(cb.onActionError, *message);
    });
    bind("user_offline", presence(false, true));

    // Typing and other peer activity: a map of texts, or false when it ended.
    const auto stopped = [&cb](const Json &payload) {
        if (const auto p = chatUserOf(payload))
            call(cb.onTyping, p->chatId, p->userId, Json(false));
    };
    bind("user_typing", [&cb](const Json &payload) {
        if (const auto p = chatUserOf(payload)) {
            const QString action = textOf(at(p->root, "action")).value_or(QStringLiteral("typing"));
            call(cb.onTyping, p->chatId, p->userId, activityMap(p->root, action, {"username"}));
        }
    });
    bind("user_stopped_typing", stopped);
    bind("peer_uploading", [&cb](const Json &payload) {
        if (const auto p = chatUserOf(payload)) {
            const QString action = textOf(at(p->root, "action")).value_or(QStringLiteral("uploading_file"));
            call(cb.onTyping, p->chatId, p->userId, activityMap(p->root, action, {"fileName", "username"}));
        }
    });
    bind("peer_upload_done", stopped);
    bind("chat:activity", [&cb](const Json &payload) {
        const auto p = chatUserOf(payload);
        if (!p)
            return;
        const Json *active = at(p->root, "active");
        if (active && *active == false) {
            call(cb.onTyping, p->chatId, p->userId, Json(false));
            return;
        }
        const QString type = firstOf<QString>({textOf(at(p->root, "type")), textOf(at(p->root, "action"))})
                                 .value_or(QStringLiteral("typing"));
        call(cb.onTyping, p->chatId, p->userId, activityMap(p->root, type, {"username", "fileName"}));
    });
    bind("chat_deleted_everyone", [&cb](const Json &payload) {
        const auto root = rootOf(payload);
        if (!root)
            return;
        if (const OptText chatId = textOf(at(*root, "chatId")))
            call(cb.onChatDeletedEveryone, *chatId);
    });
    const auto preview = [&cb](const Json &payload) {
        if (const auto p = chatUserOf(payload))
            call(cb.onTypingPreview, p->chatId, p->userId, textOf(at(p->root, "content")).value_or(QString()));
    };
    bind("user_typing_preview", preview);
    bind("chat:thoughts:update", preview);
    bind("chat_block_update", [&cb](const Json &payload) {
        const auto root = rootOf(payload);
        if (!root)
            return;
        const OptText chatId = textOf(at(*root, "chatId"));
        if (!chatId)
            return;
        const Json *blocked = at(*root, "blocked");
        call(cb.onChatBlockUpdate, *chatId, textOf(at(*root, "blockedBy")).value_or(QString()), blocked && *blocked == true);
    });
    bind("official_story_update", [&cb](const Json &) { call(cb.onOfficialStoryUpdate); });
    bind("story_update", [this, &cb](const Json &payload) {
        const auto root = rootOf(payload);
        if (!root)
            return;
        try {
            call(cb.onStoryUpdate, Story::fromJson(*root, m_clock));
        } catch (const std::exception &) {
            // A story we cannot read is skipped without a word.
        }
    });
    const auto reactions = [&cb](const Json &payload) {
        const auto root = rootOf(payload);
        if (!root)
            return;
        const OptText messageId = firstOf<QString>({textOf(at(*root, "_id")), textOf(at(*root, "messageId"))});
        if (!messageId)
            return;
        std::optional<Json> video;
        if (root->contains("videoReactions"))
            video = listOf(at(*root, "videoReactions")).value_or(Json::array());
        call(cb.onReactionUpdate, *messageId, listOf(at(*root, "reactions")).value_or(Json::array()), video);
    };
    bind("reaction_update", reactions);
    bind("message_reaction_update", reactions);
    bind("messages_read_update", [&cb](const Json &payload) {
        if (const auto p = chatUserOf(payload))
            call(cb.onMessagesRead, p->chatId, p->userId, mapOf(at(p->root, "viewsMap")), mapOf(at(p->root, "viewer")),
                 textOf(at(p->root, "readThroughMessageId")));
    });
    bind("message_pinned", [](const Json &) {});
    bind("message_unpinned", [](const Json &) {});
    const std::pair<const char *, const char *> threadEvents[] = {
        {"thread_comment", "comment"},           {"thread_comment_deleted", "deleted"},
        {"thread_comment_edited", "edited"},     {"thread_reaction", "reaction"},
        {"thread_typing_start", "typing_start"}, {"thread_typing_stop", "typing_stop"},
    };
    for (const auto &[event, type] : threadEvents) {
        bind(event, [&cb, type = type](const Json &payload) {
            const auto root = rootOf(payload);
            if (!root)
                return;
            // "type" leads; a "type" sent by the server replaces ours in place.
            Json event{{"type", type}};
            for (const auto &[key, value] : root->items())
                event[key] = value;
            call(cb.onThreadEvent, event);
        });
    }
    bind("chat_cleared", [&cb](const Json &payload) {
        const auto root = rootOf(payload);
        if (!root)
            return;
        if (const OptText chatId = textOf(at(*root, "chatId")))
            call(cb.onChatCleared, *chatId, textOf(at(*root, "clearedAt")));
    });
}

} // namespace velmina
