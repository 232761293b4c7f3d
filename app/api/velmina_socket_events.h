#pragma once

// What the socket's application events carry, read from the several keys
// the server may use. The state's event table (`SocketEventRoutes`) binds
// each event's name to its reader and hands the typed value to the area
// that takes it. A reader answers none for a payload it cannot read: the
// event is dropped.

#include "models/message.h"
#include "models/story.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QString>
#include <optional>

namespace velmina::socket_events {

// "receive_message" and "message": the message as the server may wrap it.
// A message the record refuses is dropped with a log line naming `event`.
MessagePtr incomingMessage(const Json &payload, const Clock &clock, const char *event);
// "message_edited".
MessagePtr editedMessage(const Json &payload, const Clock &clock);

// "message_deleted" and "message_deleted_for_me".
struct DeletedMessage {
    QString messageId;
    std::optional<QString> chatId;
};
std::optional<DeletedMessage> deletedMessage(const Json &payload);

// "chat_pinned_update".
struct PinnedMessages {
    QString chatId;
    Json entries; // a list
};
std::optional<PinnedMessages> pinnedMessages(const Json &payload);

// "chat_updated": the chat map.
std::optional<Json> updatedChat(const Json &payload);

// "user_status_change" and "user_offline" stamp a missing "lastSeen" with
// now; "user_online" leaves it absent.
enum class Presence { StatusChange, Online, Offline };
struct UserStatus {
    QString userId;
    bool online = false;
    std::optional<DateTimeUs> lastSeen;
};
std::optional<UserStatus> userStatus(const Json &payload, Presence kind, const Clock &clock);

// "action_error": its "message".
std::optional<Json> actionError(const Json &payload);

// Typing and other peer activity: a map of texts, or false when it ended.
enum class Activity { Typing, Stopped, Uploading, ChatActivity };
struct PeerActivity {
    QString chatId;
    QString userId;
    Json activity;
};
std::optional<PeerActivity> peerActivity(const Json &payload, Activity kind);

// "user_typing_preview" and "chat:thoughts:update".
struct TypingPreview {
    QString chatId;
    QString userId;
    QString content;
};
std::optional<TypingPreview> typingPreview(const Json &payload);

// "chat_deleted_everyone": the chat's id.
std::optional<QString> deletedForEveryone(const Json &payload);

// "chat_block_update".
struct ChatBlock {
    QString chatId;
    QString blockedBy;
    bool blocked = false;
};
std::optional<ChatBlock> chatBlock(const Json &payload);

// "story_update"; a story that cannot be read is skipped without a word.
std::optional<Story> story(const Json &payload, const Clock &clock);

// "reaction_update" and "message_reaction_update".
struct ReactionUpdate {
    QString messageId;
    Json reactions; // a list
    std::optional<Json> videoReactions;
};
std::optional<ReactionUpdate> reactionUpdate(const Json &payload);

// "messages_read_update".
struct MessagesRead {
    QString chatId;
    QString userId;
    std::optional<Json> viewsMap;
    std::optional<Json> viewer;
    std::optional<QString> readThroughMessageId;
};
std::optional<MessagesRead> messagesRead(const Json &payload);

// The thread events ("thread_comment" …) as one map whose "type" is
// `type` unless the server sent one.
std::optional<Json> threadEvent(const Json &payload, const char *type);
// The thread events' names with their types, in binding order.
struct ThreadEventName {
    const char *event;
    const char *type;
};
inline constexpr ThreadEventName kThreadEvents[] = {
    {"thread_comment", "comment"},           {"thread_comment_deleted", "deleted"},
    {"thread_comment_edited", "edited"},     {"thread_reaction", "reaction"},
    {"thread_typing_start", "typing_start"}, {"thread_typing_stop", "typing_stop"},
};

// "chat_cleared".
struct ChatCleared {
    QString chatId;
    std::optional<QString> clearedAt;
};
std::optional<ChatCleared> chatCleared(const Json &payload);

} // namespace velmina::socket_events
