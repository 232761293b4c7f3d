#pragma once

// A conversation as the app holds it: a private chat, a chat with a bot, a
// group, a channel, the support chat, the service's system chat and the
// notes chat "local_notes". The chat list, the chat screen and the badge
// logic all read Chat records.
//
// A Chat is immutable and shared (ChatPtr); two chats are the same only when
// they are the same object. A changed chat is a new one made by copyWith.

#include "models/message.h"
#include "models/user.h"
#include "utils/json.h"

#include <memory>
#include <optional>
#include <vector>

namespace velmina {

class Clock;
class SharedUsers;
struct Chat;
using ChatPtr = std::shared_ptr<const Chat>;

struct Chat {
    QString id{};
    QString type = QStringLiteral("private"); // "private", "bot", "group", "channel", "support", "velmina_system"
    std::optional<qint64> numericId{};
    std::optional<QString> handle{};
    std::optional<QString> inviteCode{};
    std::optional<QString> name{};
    std::optional<QString> description{};
    std::optional<QString> avatar{};
    bool isOfficialVerified = false;
    bool isBanned = false;
    std::optional<QString> bannedReason{};
    std::optional<DateTimeUs> bannedUntil{};
    bool isTester = false;
    UserPtr owner{};
    std::vector<UserPtr> participants{};
    qint64 participantsCount = 0;
    std::optional<bool> isMember{}; // absent when the server did not say
    std::vector<UserPtr> admins{};
    MessagePtr lastMessage{};
    std::optional<DateTimeUs> updatedAt{};
    qint64 unreadCount = 0;
    bool isPinned = false; // in the signed-in user's chat list
    bool isMuted = false;
    bool isArchived = false;
    std::optional<DateTimeUs> mutedUntil{};
    std::optional<bool> requireJoinApproval{};
    std::optional<Json> slowMode{};       // a map, as sent
    std::optional<Json> pinnedMessages{}; // a list of maps, each with "messageId"
    bool isBlocked = false;
    bool blockedByMe = false;
    bool blockedByPeer = false;
    std::optional<Json> messageRequest{}; // a map, as sent

    // Shares a record built field by field: Chat::make({.id = …, .type = …}).
    static ChatPtr make(Chat fields) { return std::make_shared<const Chat>(std::move(fields)); }

    // Reads every server and stored shape; `userId` is the signed-in user's,
    // for the data that differs per user (who pinned the chat, whose pins are
    // hidden). Null only when the owner's, a participant's or an
    // administrator's map is rejected (User::fromJson); nothing else in the
    // map can reject it. The clock dates a last message without "createdAt".
    // `users`, when given, shares each member and sender with an equal record
    // already read (one record of the signed-in user across a whole list).
    static ChatPtr fromJson(const Json &json, const std::optional<QString> &userId, const Clock &clock,
                            SharedUsers *users = nullptr);
    // The stored form, keys in a fixed order; fromJson reads it back.
    Json toJson() const;
    // The value toJson writes under the key; null when it writes none.
    Json operator[](std::string_view key) const;

    struct Changes {
        std::optional<QString> bannedReason{};
        std::optional<DateTimeUs> bannedUntil{};
        std::optional<bool> blockedByMe{};
        std::optional<bool> blockedByPeer{};
        bool clearLastMessage = false; // wins over lastMessage
        std::optional<bool> isBanned{};
        std::optional<bool> isBlocked{};
        std::optional<bool> isMember{};
        std::optional<bool> isMuted{};
        std::optional<bool> isPinned{};
        MessagePtr lastMessage{};
        UserPtr owner{};
        std::optional<std::vector<UserPtr>> participants{};
        std::optional<Json> pinnedMessages{};
        std::optional<qint64> unreadCount{};
        std::optional<DateTimeUs> updatedAt{};
    };
    // Each given value replaces its field; everything else (the member count
    // too, also when the participants change) is kept. Only the last message
    // can be cleared, through clearLastMessage.
    ChatPtr copyWith(const Changes &changes) const;

    // The title shown for the chat to the signed-in user.
    QString displayTitle(const std::optional<QString> &userId) const;
    // The avatar shown for the chat: its own, else a private chat's peer's.
    std::optional<QString> peerAvatarUrl(const std::optional<QString> &userId) const;
    // Whether the record says the chat is blocked, by the signed-in user or by
    // the other side: the server sends the general flag, the one-sided ones,
    // or both, so each alone counts.
    bool blockedByEitherSide() const { return isBlocked || blockedByMe || blockedByPeer; }
    // A kind "bot" chat, or a private chat with a bot among its participants.
    bool isBotConversation() const;
    // The first participant of a private chat that is a bot and not `userId`.
    static UserPtr botPeerOf(const Chat *chat, const QString &userId);
};

// Whether the chat is a private chat (not the notes chat) with that user.
bool isPrivateChatWith(const Chat &chat, const std::optional<QString> &userId);

// The chat list's search: the displayed title (for the signed-in user), the
// handle without one leading "@", or the numeric id without "#". The chat's
// texts are compared in lower case; `search` is used as given.
bool chatMatchesSearch(const Chat &chat, const QString &search, const std::optional<QString> &userId);

// The member count of a chat payload: the first count key that holds a
// whole number, else the largest of the raw participant list's length and
// the fallbacks.
qint64 chatMemberCount(const Json *chat, qint64 fallbackCount = 0, qint64 fallbackListLength = 0);

// A finite, whole, non-negative number given as a number or as text.
std::optional<qint64> asWholeNumber(const Json &value);

// The unread count to show: none once the chat is marked read or the read
// cursor has reached the last message.
qint64 effectiveUnreadCount(bool markedRead, const std::optional<QString> &lastMessageId,
                            const std::optional<QString> &readCursor, qint64 count);

// The pinned-message entries of a chat as the signed-in user sees them:
// each a map whose "messageId" is the pinned message's id or its map; entries
// hidden for the user or without a usable id are dropped.
Json normalizePinnedMessages(const Json &list, const std::optional<QString> &userId);

} // namespace velmina
