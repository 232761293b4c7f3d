/*
 * Reads a server or stored chat map into an immutable Chat, writes it back, and answers what the
 * chat list and chat screen ask of it. Chat::fromJson scans the map once into slots, reads members
 * first so that a rejected one ends the work early, and passes the last message and pinned entries
 * to helpers that settle their varying shapes. toJson writes one canonical form, which operator[]
 * looks into. The titles, peer lookups, search and counts derive from the record or their
 * arguments, and nothing here changes an existing Chat.
 */
#include "models/chat.h"

#include "l10n/tr.h"
#include "models/builtin_chat_identity.h"
#include "models/record_json.h"
#include "models/shared_users.h"
#include "utils/json_slots.h"
#include "utils/message_read_cursor.h"
#include "utils/text_rules.h"

#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

// Each key that fromJson asks for through K has to be listed here. The member-count keys are
// absent because chatMemberCount looks them up in the map itself.
constexpr JsonKeySet kChatKeys{std::to_array<std::string_view>({
    "_id", "id", "messageId", "message_id", "type", "numericId", "handle", "inviteCode", "name", "description",
    "avatar", "avatarUrl", "photo", "photoUrl", "image", "isOfficialVerified", "officialVerification", "isBanned",
    "administrativeStatus", "isTester", "badges", "owner", "participants", "isMember", "admins", "lastMessage",
    "updatedAt", "unreadCount", "isPinned", "pinnedBy", "isMuted", "isArchived", "mutedUntil",
    "requireJoinApproval", "slowMode", "pinnedMessages", "pinned_messages", "isBlocked", "blocked", "blockedByMe",
    "blocked_by_me", "blockedByPeer", "blocked_by_peer", "messageRequest",
})};

// The id and the type are both tested, so a chat that carries the notes id in only one of them
// still counts.
bool isNotesChat(const Chat &chat)
{
    return isLocalNotesChatId(chat.id) || isLocalNotesChatId(chat.type);
}

// Users of a list value, those that give none dropped; false when a map in
// it is rejected.
bool readUsers(const Json *value, std::vector<UserPtr> &users, SharedUsers *shared)
{
    // A missing or non-list value is not a failure: the users stay empty and the chat is still
    // read.
    if (!value || !value->is_array())
        return true;
    users.reserve(value->size());
    for (const Json &element : *value) {
        UserPtr user = User::fromAny(element);
        if (user)
            users.push_back(shared ? shared->share(std::move(user)) : std::move(user));
        else if (element.is_object())
            return false;
    }
    return true;
}

// The id text of a pinned entry's parts: a map's "_id", else "id", else
// "userId"; any other value's text trimmed, the text "null" counting as
// empty.
QString idTextOf(const Json *value)
{
    if (!value || value->is_null())
        return {};
    // The id found in a map may itself be a map, so this recurses: {"_id": {"id": "7"}} gives "7".
    // A map with none of the three keys ends as a null pointer and gives empty text.
    if (value->is_object())
        return idTextOf(field(*value, {"_id", "id", "userId"}));
    QString text = trimText(textForm(*value));
    return text == QLatin1String("null") ? QString() : text;
}

// Whether a pinned reference leads to a message id. A plain value is the id itself; a map is tried
// by its own id first and then through its nested reference, so {"messageId": {"id": "5"}} is
// usable while {"messageId": "null"} is not.
bool hasUsableId(const Json &value)
{
    if (!value.is_object())
        return !idTextOf(&value).isEmpty();
    if (!idTextOf(field(value, {"_id", "id"})).isEmpty())
        return true;
    const Json *nested = field(value, {"messageId", "message_id"});
    return nested && hasUsableId(*nested);
}

// An id alone is not enough, since a bare {"id": "5"} may be some other record; at least one
// message field has to accompany it, as in {"id": "5", "content": "hi"}.
bool looksLikeMessage(const Json &map)
{
    return hasUsableId(map) && field(map, {"content", "type", "fileUrl", "fileName", "sender", "chatId", "createdAt"});
}

// Elements of the list may be plain ids or user maps, as idTextOf reads both. It trims what it
// reads, so userId has to arrive trimmed or it would not match. Without a user nothing is hidden.
bool hiddenFor(const Json &entry, const QString &userId)
{
    const Json *hidden = readArray(entry, {"hiddenFor"});
    if (!hidden || userId.isEmpty())
        return false;
    for (const Json &element : *hidden)
        if (idTextOf(&element) == userId)
            return true;
    return false;
}

// Gives null for a value that is not a map, a rejected message and one deleted for everyone, so
// the chat then simply has no last message.
MessagePtr lastMessageOf(const Json *value, const Json &chat, const Clock &clock, SharedUsers *users)
{
    if (!value || !value->is_object())
        return nullptr;
    MessagePtr message = Message::fromJson(*value, clock, users);
    if (!message)
        return nullptr;
    // A message nested in its chat may omit the chat id; it is filled in from the enclosing map,
    // on a copy because messages are shared and immutable.
    if (message->chatId.isEmpty())
        message = message->copyWith({.chatId = readText(chat, {"_id", "id"})});
    if (message->deletedForEveryone)
        return nullptr;
    return message;
}

// Derives the per-user pin from the list of users who pinned the chat. With no signed-in user the
// answer is false.
bool pinnedByUser(const Json *pinnedBy, const std::optional<QString> &userId)
{
    if (!pinnedBy || !pinnedBy->is_array() || !userId)
        return false;
    for (const Json &element : *pinnedBy)
        if (textForm(element) == *userId)
            return true;
    return false;
}

// The first participant other than the signed-in user, or the placeholder.
UserPtr peerOf(const Chat &chat, const std::optional<QString> &userId)
{
    // Without a user id the first participant is taken, whoever it is. Callers dereference the
    // result unchecked, so every path has to return a user.
    for (const UserPtr &participant : chat.participants)
        if (!userId || participant->id != *userId)
            return participant;
    return User::unknown();
}

Json usersJson(const std::vector<UserPtr> &users)
{
    Json list = Json::array();
    for (const UserPtr &user : users)
        list.push_back(user->toJson());
    return list;
}

} // namespace

// Brings three entry shapes to one: a reference under "messageId", a map under "message", or the
// message itself. Its output takes the first branch when read again, so entries that were stored
// through toJson are not wrapped twice.
Json normalizePinnedMessages(const Json &list, const std::optional<QString> &userId)
{
    const QString user = trimText(userId.value_or(QString()));
    Json entries = Json::array();
    if (!list.is_array())
        return entries;
    for (const Json &element : list) {
        if (!element.is_object() || hiddenFor(element, user))
            continue;
        Json entry = element;
        if (const auto id = entry.find("messageId"); id != entry.end()) {
            // Once "messageId" is present it decides alone: an unusable one drops the entry even
            // if a "message" map stands beside it.
            if (!hasUsableId(*id))
                continue;
        } else if (const Json *message = readObject(entry, {"message"})) {
            if (!hasUsableId(*message))
                continue;
            // The message pointer leads into entry, and adding a key can move the values a map
            // holds, so the copy is made before the insertion.
            Json reference = *message;
            entry["messageId"] = std::move(reference);
        } else if (looksLikeMessage(entry)) {
            // The whole message becomes the reference: {"id": "5", "content": "hi"} turns into
            // {"messageId": {"id": "5", "content": "hi"}}.
            JsonObjectBuilder wrapped(1);
            wrapped.add("messageId", std::move(entry));
            entry = wrapped.take();
        } else {
            continue;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

ChatPtr Chat::fromJson(const Json &json, const std::optional<QString> &userId, const Clock &clock,
                       SharedUsers *users)
{
    constexpr const auto &K = kChatKeys;
    const auto v = K.scan(json);
    auto at = [&v](std::size_t slot) { return v[slot]; };

    Chat chat;
    // A rejected member map ends the read here, before any other field is worked out.
    if (!readUsers(at(K("participants")), chat.participants, users) || !readUsers(at(K("admins")), chat.admins, users))
        return nullptr;
    if (const Json *owner = at(K("owner"))) {
        chat.owner = User::fromAny(*owner);
        if (!chat.owner && owner->is_object())
            return nullptr;
        if (users)
            chat.owner = users->share(std::move(chat.owner));
    }
    chat.id = optionalText(K.first(v, {K("_id"), K("id"), K("messageId"), K("message_id")})).value_or(QString());
    // A map without "type" keeps the default "private".
    if (const Json *type = at(K("type")))
        chat.type = textForm(*type);
    chat.numericId = integerOrText(at(K("numericId")));
    chat.handle = optionalText(at(K("handle")));
    chat.inviteCode = optionalText(at(K("inviteCode")));
    chat.name = optionalText(at(K("name")));
    chat.description = optionalText(at(K("description")));
    chat.avatar = avatarText(K.first(v, {K("avatar"), K("avatarUrl"), K("photo"), K("photoUrl"), K("image")}));

    const Json *official = at(K("officialVerification"));
    chat.isOfficialVerified = isJsonTrue(at(K("isOfficialVerified")))
                              || (official && official->is_object() && readFlag(*official, {"isVerified"}));
    // A status that is not a map is treated as absent, so the lookups below may assume a map.
    const Json *administrative = at(K("administrativeStatus"));
    if (administrative && !administrative->is_object())
        administrative = nullptr;
    chat.isBanned = isJsonTrue(at(K("isBanned"))) || (administrative && readFlag(*administrative, {"isBanned"}));
    if (administrative) {
        chat.bannedReason = readOptionalText(*administrative, {"bannedReason"});
        chat.bannedUntil = dateTimeOf(field(*administrative, "bannedUntil"));
    }
    chat.isTester = isJsonTrue(at(K("isTester"))) || hasTesterBadge(at(K("badges")));

    // The parsed list may be shorter than the raw one because unreadable entries were dropped.
    // With no count key, three raw entries of which two were read still give 3.
    chat.participantsCount =
        chatMemberCount(&json, 0, static_cast<qint64>(chat.participants.size()));
    // Only a real boolean is taken; anything else leaves the field absent, which keeps "not said"
    // distinct from "not a member".
    if (const Json *member = at(K("isMember")); member && member->is_boolean())
        chat.isMember = member->get<bool>();
    chat.lastMessage = lastMessageOf(at(K("lastMessage")), json, clock, users);
    chat.updatedAt = dateTimeOf(at(K("updatedAt")));
    chat.mutedUntil = dateTimeOf(at(K("mutedUntil")));
    chat.unreadCount = integerOrText(at(K("unreadCount"))).value_or(0);
    chat.isPinned = isJsonTrue(at(K("isPinned"))) || pinnedByUser(at(K("pinnedBy")), userId);
    chat.isMuted = isJsonTrue(at(K("isMuted")));
    chat.isArchived = isJsonTrue(at(K("isArchived")));
    chat.requireJoinApproval = isJsonTrue(at(K("requireJoinApproval")));
    chat.slowMode = objectCopy(at(K("slowMode")));
    // A value that is not a list leaves the field unset, whereas a list whose entries are all
    // dropped gives an empty list.
    if (const Json *pinned = K.first(v, {K("pinnedMessages"), K("pinned_messages")}); pinned && pinned->is_array())
        chat.pinnedMessages = normalizePinnedMessages(*pinned, userId);
    chat.isBlocked = isJsonTrue(at(K("isBlocked"))) || isJsonTrue(at(K("blocked")));
    chat.blockedByMe = isJsonTrue(at(K("blockedByMe"))) || isJsonTrue(at(K("blocked_by_me")));
    chat.blockedByPeer = isJsonTrue(at(K("blockedByPeer"))) || isJsonTrue(at(K("blocked_by_peer")));
    chat.messageRequest = objectCopy(at(K("messageRequest")));
    return make(std::move(chat));
}

// Alternative spellings are not kept: each value goes out under one key, apart from the id.
// Per-user data is written as already resolved, "isPinned" without "pinnedBy" and the pins without
// those hidden, so the stored form belongs to the user it was read for.
Json Chat::toJson() const
{
    JsonObjectBuilder json(36);
    const Json idText = jsonText(id);
    json.add("_id", idText);
    json.add("id", idText);
    json.add("type", jsonText(type));
    json.add("numericId", jsonInt(numericId));
    json.add("handle", jsonText(handle));
    json.add("inviteCode", jsonText(inviteCode));
    json.add("name", jsonText(name));
    json.add("description", jsonText(description));
    json.add("avatar", jsonText(avatar));
    json.add("isOfficialVerified", isOfficialVerified);
    json.add("isBanned", isBanned);
    json.add("administrativeStatus", administrativeStatusJson(isBanned, bannedReason, bannedUntil));
    json.add("isTester", isTester);
    json.add("owner", owner ? owner->toJson() : Json());
    json.add("participants", usersJson(participants));
    json.add("participantsCount", participantsCount);
    // Left out rather than written as null when the server did not say.
    if (isMember)
        json.add("isMember", *isMember);
    json.add("admins", usersJson(admins));
    json.add("lastMessage", lastMessage ? lastMessage->toJson() : Json());
    json.add("updatedAt", jsonDate(updatedAt));
    json.add("unreadCount", unreadCount);
    json.add("isPinned", isPinned);
    json.add("isMuted", isMuted);
    json.add("isArchived", isArchived);
    json.add("mutedUntil", jsonDate(mutedUntil));
    json.add("requireJoinApproval", requireJoinApproval ? Json(*requireJoinApproval) : Json());
    json.add("slowMode", jsonValue(slowMode));
    json.add("pinnedMessages", jsonValue(pinnedMessages));
    json.add("isBlocked", isBlocked);
    json.add("blockedByMe", blockedByMe);
    json.add("blockedByPeer", blockedByPeer);
    json.add("messageRequest", jsonValue(messageRequest));
    return json.take();
}

// Builds the entire map for one lookup, members and last message included, so its cost grows with
// the chat.
Json Chat::operator[](std::string_view key) const
{
    return valueAtKey(toJson(), key);
}

ChatPtr Chat::copyWith(const Changes &changes) const
{
    Chat copy = *this;
    replaceIfGiven(copy.bannedReason, changes.bannedReason);
    replaceIfGiven(copy.bannedUntil, changes.bannedUntil);
    replaceIfGiven(copy.blockedByMe, changes.blockedByMe);
    replaceIfGiven(copy.blockedByPeer, changes.blockedByPeer);
    replaceIfGiven(copy.isBanned, changes.isBanned);
    replaceIfGiven(copy.isBlocked, changes.isBlocked);
    replaceIfGiven(copy.isMember, changes.isMember);
    replaceIfGiven(copy.isMuted, changes.isMuted);
    replaceIfGiven(copy.isPinned, changes.isPinned);
    // The owner and the last message are plain pointers, where null means "not given" instead of
    // "set to nothing".
    if (changes.owner)
        copy.owner = changes.owner;
    replaceIfGiven(copy.participants, changes.participants);
    replaceIfGiven(copy.pinnedMessages, changes.pinnedMessages);
    replaceIfGiven(copy.unreadCount, changes.unreadCount);
    replaceIfGiven(copy.updatedAt, changes.updatedAt);
    if (changes.clearLastMessage)
        copy.lastMessage = nullptr;
    else if (changes.lastMessage)
        copy.lastMessage = changes.lastMessage;
    return make(std::move(copy));
}

// Tries the sources in a fixed order: notes chat, built-in identity, the chat's own name, then its
// members. The order matters, as a built-in chat shows its identity's name even when the record
// carries another.
QString Chat::displayTitle(const std::optional<QString> &userId) const
{
    if (isNotesChat(*this))
        return name && !name->isEmpty() ? *name : l10n::tr(QStringLiteral("Заметки"));
    if (const auto identity = builtinChatIdentityFor(id, type))
        return identity->name;
    if (name && !name->isEmpty())
        return *name;
    // Unnamed chats with several members list all usernames, the signed-in user's too, such as
    // "anna, boris". Private and bot chats go on to the single peer's name below.
    if (type != QLatin1String("private") && type != QLatin1String("bot")) {
        if (participants.empty())
            return QStringLiteral("Unknown");
        QStringList names;
        for (const UserPtr &participant : participants)
            names.append(participant->username);
        return names.join(QLatin1String(", "));
    }
    const QString peerName = peerOf(*this, userId)->nameOrCompany();
    return peerName.isEmpty() ? l10n::tr(QStringLiteral("Собеседник")) : peerName;
}

// Only type "private" falls back to the peer; a "bot" chat without its own avatar gives none,
// although displayTitle does use the peer's name there.
std::optional<QString> Chat::peerAvatarUrl(const std::optional<QString> &userId) const
{
    if (avatar && !avatar->isEmpty())
        return avatar;
    if (type != QLatin1String("private"))
        return std::nullopt;
    return peerOf(*this, userId)->effectiveAvatarUrl();
}

bool Chat::isBotConversation() const
{
    if (type == QLatin1String("bot"))
        return true;
    if (type != QLatin1String("private"))
        return false;
    for (const UserPtr &participant : participants)
        if (participant->isBot)
            return true;
    return false;
}

// Accepts a null chat. A chat of type "bot" gives null here, even though isBotConversation is true
// for it.
UserPtr Chat::botPeerOf(const Chat *chat, const QString &userId)
{
    if (!chat || chat->type != QLatin1String("private"))
        return nullptr;
    for (const UserPtr &participant : chat->participants)
        if (participant->id != userId && participant->isBot)
            return participant;
    return nullptr;
}

// An empty or blank user id matches nobody. The notes chat needs its own test because its type may
// still be the default "private".
bool isPrivateChatWith(const Chat &chat, const std::optional<QString> &userId)
{
    const QString id = trimText(userId.value_or(QString()));
    if (id.isEmpty() || isNotesChat(chat) || chat.type != QLatin1String("private"))
        return false;
    for (const UserPtr &participant : chat.participants)
        if (trimText(participant->id) == id)
            return true;
    return false;
}

// An empty search matches every chat. Since the texts are lowered and the search is not, the
// caller has to pass it in lower case: "Ann" would not find "anna".
bool chatMatchesSearch(const Chat &chat, const QString &search, const std::optional<QString> &userId)
{
    if (search.isEmpty())
        return true;
    if (chat.displayTitle(userId).toLower().contains(search))
        return true;
    if (chat.handle && !chat.handle->isEmpty()) {
        // Only the handle test drops the "@"; the title above was compared with it in place.
        const QStringView bare = search.startsWith(u'@') ? QStringView(search).sliced(1) : QStringView(search);
        if (chat.handle->toLower().contains(bare))
            return true;
    }
    if (chat.numericId) {
        QString digits = search;
        digits.remove(u'#');
        // The digits may stand anywhere in the number, so "#12" finds 4123.
        if (QString::number(*chat.numericId).contains(digits))
            return true;
    }
    return false;
}

std::optional<qint64> asWholeNumber(const Json &value)
{
    const std::optional<double> number = asNumber(value);
    if (!number || !std::isfinite(*number) || *number < 0 || *number != std::trunc(*number))
        return std::nullopt;
    // 2^63 and above have no 64-bit form.
    if (*number >= 9223372036854775808.0)
        return std::nullopt;
    // The checks ran on a double, which is exact only up to 2^53. Integers are read again from the
    // JSON value, so 9007199254740993 does not become 9007199254740992.
    if (value.is_number_integer())
        return value.is_number_unsigned() ? static_cast<qint64>(value.get<quint64>()) : value.get<qint64>();
    return static_cast<qint64>(*number);
}

// A key with an unusable value is passed over: {"participantsCount": -1, "membersCount": 12} gives
// 12. A count of 0 is usable and wins over a longer participant list.
qint64 chatMemberCount(const Json *chat, qint64 fallbackCount, qint64 fallbackListLength)
{
    qint64 listLength = 0;
    if (chat && chat->is_object()) {
        for (const char *key : {"participantsCount", "membersCount", "subscribersCount", "totalMembers"})
            if (const Json *value = field(*chat, key))
                if (const auto count = asWholeNumber(*value))
                    return *count;
        if (const Json *participants = readArray(*chat, {"participants"}))
            listLength = static_cast<qint64>(participants->size());
    }
    // The zero keeps negative fallbacks from giving a negative count.
    return std::max({listLength, fallbackCount, fallbackListLength, qint64(0)});
}

qint64 effectiveUnreadCount(bool markedRead, const std::optional<QString> &lastMessageId,
                            const std::optional<QString> &readCursor, qint64 count)
{
    if (count <= 0)
        return count;
    if (markedRead)
        return 0;
    // The cursor can clear the count only when both ids are known; otherwise the server's count
    // stands.
    if (lastMessageId && readCursor)
        return MessageReadCursor::isAtOrBefore(*lastMessageId, *readCursor) ? 0 : count;
    return count;
}

} // namespace velmina
