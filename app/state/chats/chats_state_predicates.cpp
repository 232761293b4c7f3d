// Questions the screens ask about a chat (member? may write? blocked, and by
// whom? peer restricted?) and the texts they show for it (title, header
// line, last seen, the blocked composer line). Read-only; a chat comes as a
// record or as the server's map.

#include "state/chats/chats_state.h"

#include "services/contact_book_sync.h"

#include "state/contacts/contacts_state.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "models/builtin_chat_identity.h"
#include "state/chats/chat_texts.h"
#include "storage/indexed_message_store.h"
#include "config/media_urls.h"

#include <QtCore/QUrl>
#include <algorithm>

namespace velmina {

namespace {

// A value that is not an object gives an empty id, even when it is itself an id in plain text;
// callers that accept bare ids deal with that form themselves.
QString mapId(const Json &value)
{
    return value.is_object() ? idToString(field(value, {"_id", "id"})) : QString();
}

// Only a JSON boolean true counts: a missing key, null, 1 or the text "true" all give false. The
// type is tested before get<bool>(), which throws on a value of another type.
bool isTrue(const Json &map, const char *key)
{
    const Json *value = field(map, key);
    return value && value->is_boolean() && value->get<bool>();
}

} // namespace

// Without a signed-in id nobody is a member; the early return also keeps an empty id from matching
// an owner or participant whose id is empty.
bool ChatsState::isChatMember(const Chat *chat) const
{
    const QString userId = state().currentUserId();
    if (!chat || userId.isEmpty())
        return false;
    if (chat->owner && chat->owner->id == userId)
        return true;
    if (std::any_of(chat->participants.begin(), chat->participants.end(),
                    [&](const UserPtr &user) { return user && user->id == userId; }))
        return true;
    // The flag is asked last, so it can add a membership but not take one away: a user found among
    // the participants is a member even when isMember is false. An unset flag counts as false.
    return chat->isMember.value_or(false);
}

// Follows the same order as the record form: owner, participants, then the flag.
bool ChatsState::isChatMember(const Json &chat) const
{
    const QString userId = state().currentUserId();
    if (!chat.is_object() || userId.isEmpty())
        return false;
    // Owner and participants may each come as a map with an id or as the id in plain text. A null
    // pointer, as for a missing owner, and values of other types match nobody.
    const auto isUser = [&](const Json *value) {
        return value && ((value->is_object() && mapId(*value) == userId) || (value->is_string() && textForm(*value) == userId));
    };
    if (isUser(field(chat, "owner")))
        return true;
    if (const Json *participants = readArray(chat, {"participants"}))
        for (const Json &participant : *participants)
            if (isUser(&participant))
                return true;
    const Json *isMember = field(chat, "isMember");
    return isMember && isMember->is_boolean() && isMember->get<bool>();
}

// Looks for a block by either side. The flags are read first and need no signed-in user; the
// blockedBy list counts only when it names the current user.
bool ChatsState::isBlockedInChatJson(const Json &chat) const
{
    if (!chat.is_object())
        return false;
    // The same flags are looked up in several spellings, and one true is enough. A false flag does
    // not end the search, so the list below can still report a block.
    for (const char *key : {"blocked", "isBlocked", "blockedByMe", "blocked_by_me", "blockedByPeer", "blocked_by_peer",
                            "peerBlockedMe"})
        if (isTrue(chat, key))
            return true;
    const QString userId = state().currentUserId();
    const Json *blockedBy = readArray(chat, {"blockedBy"});
    if (userId.isEmpty() || !blockedBy)
        return false;
    return std::any_of(blockedBy->begin(), blockedBy->end(), [&](const Json &entry) {
        if (entry.is_string())
            return textForm(entry) == userId;
        return entry.is_object() && idToString(field(entry, {"_id", "id", "userId"})) == userId;
    });
}

// The first participant who is not the current user is the peer, so with several others the order
// of the list decides. The id is returned as it stands and may be empty, which callers must test
// for besides nullopt.
std::optional<QString> ChatsState::privateChatPeerId(const Chat *chat) const
{
    const QString userId = state().currentUserId();
    if (!chat || userId.isEmpty() || chat->type != u"private")
        return std::nullopt;
    for (const UserPtr &user : chat->participants)
        if (user && user->id != userId)
            return user->id;
    return std::nullopt;
}

std::optional<QString> ChatsState::privateChatPeerId(const Json &chat) const
{
    const QString userId = state().currentUserId();
    if (!chat.is_object() || userId.isEmpty() || readText(chat, {"type"}) != u"private")
        return std::nullopt;
    if (const Json *participants = readArray(chat, {"participants"}))
        for (const Json &participant : *participants) {
            // A participant may be a map or a bare id. Unlike in the record form, an empty id is
            // passed over and the search goes on.
            const QString id = participant.is_object() ? mapId(participant) : idToString(participant);
            if (!id.isEmpty() && id != userId)
                return id;
        }
    return std::nullopt;
}

bool ChatsState::isPrivateChatBlocked(const Chat *chat) const
{
    if (!chat)
        return false;
    // This test comes before the look at the type, so a chat of any type whose own id is blocked
    // is reported as blocked.
    if (!chat->id.isEmpty() && isChatBlocked(chat->id))
        return true;
    // A block can also be known only from the contacts, with nothing set on the chat itself.
    // privateChatPeerId gives nullopt for other types, so this concerns private chats alone.
    if (const std::optional<QString> peer = privateChatPeerId(chat); peer && !peer->isEmpty() && state().contacts().isBlocked(*peer))
        return true;
    if (chat->type != u"private")
        return false;
    // The record keeps every block a chat's map can name in its flags: its
    // map is not made again for each row painted.
    return chat->blockedByEitherSide();
}

bool ChatsState::isPrivateChatBlocked(const Json &chat) const
{
    if (!chat.is_object())
        return false;
    const QString id = mapId(chat);
    if (!id.isEmpty() && isChatBlocked(id))
        return true;
    if (const std::optional<QString> peer = privateChatPeerId(chat); peer && !peer->isEmpty() && state().contacts().isBlocked(*peer))
        return true;
    // The flags and the blockedBy list of the map count for private chats only; for other types
    // the answer rests on the chat's id.
    return readText(chat, {"type"}) == u"private" && isBlockedInChatJson(chat);
}

// True for a private chat that is banned itself or has another participant under a restriction.
// The user's own entry is skipped, so a restriction on the own account does not show as the
// peer's.
bool ChatsState::isPeerRestricted(const Chat *chat) const
{
    if (!chat || chat->type != u"private")
        return false;
    if (chat->isBanned)
        return true;
    const QString userId = state().currentUserId();
    return std::any_of(chat->participants.begin(), chat->participants.end(), [&](const UserPtr &user) {
        if (!user || user->id == userId)
            return false;
        // Having a securityBan is not enough: it counts only while its "active" is the boolean
        // true, so a ban kept with active set to false does not restrict the peer.
        const bool banActive = user->securityBan && user->securityBan->is_object() && isTrue(*user->securityBan, "active");
        return user->securityRestricted || user->isBanned || banActive;
    });
}

bool ChatsState::isPeerRestricted(const Json &chat) const
{
    if (!chat.is_object() || readText(chat, {"type"}) != u"private")
        return false;
    const Json *participants = readArray(chat, {"participants"});
    if (!participants)
        return false;
    const QString userId = state().currentUserId();
    return std::any_of(participants->begin(), participants->end(), [&](const Json &user) {
        const QString id = mapId(user);
        // Participants given as bare ids end here too, since mapId returns an empty id for them;
        // past this line the value is certainly an object.
        if (id.isEmpty() || id == userId)
            return false;
        const Json *status = readObject(user, {"administrativeStatus"});
        const Json *ban = readObject(user, {"securityBan"});
        return isTrue(user, "securityRestricted") || isTrue(user, "isBanned") || (status && isTrue(*status, "isBanned")) ||
               (ban && isTrue(*ban, "active"));
    });
}

bool ChatsState::isChatOwnerOrAdmin(const Chat *chat) const
{
    const QString userId = state().currentUserId();
    if (!chat || userId.isEmpty())
        return false;
    if (chat->owner && chat->owner->id == userId)
        return true;
    return std::any_of(chat->admins.begin(), chat->admins.end(), [&](const UserPtr &admin) { return admin && admin->id == userId; });
}

// The chat's own flag counts for every type, a participant's ban only in private chats. Narrower
// than isPeerRestricted, which also counts securityRestricted and an active securityBan.
bool ChatsState::isChatBanned(const Chat *chat) const
{
    if (!chat)
        return false;
    if (chat->isBanned)
        return true;
    const QString userId = state().currentUserId();
    return chat->type == u"private" &&
           std::any_of(chat->participants.begin(), chat->participants.end(),
                       [&](const UserPtr &user) { return user && user->id != userId && user->isBanned; });
}

// Each test can only refuse, except the one for local notes. A plain member may write in a group
// but not in a channel, where the owner or an admin passes both the member test and the next one.
bool ChatsState::canSendToChat(const Chat *chat) const
{
    if (!chat || isPeerRestricted(chat))
        return false;
    // Must stay ahead of the tests below: local notes are accepted here without any look at
    // blocks, type or membership.
    if (chat->id == kLocalNotesId)
        return true;
    if (!chat->id.isEmpty() && isChatBlocked(chat->id))
        return false;
    if (chat->type == u"velmina_system")
        return false;
    if ((chat->type == u"group" || chat->type == u"channel") && !isChatMember(chat))
        return false;
    if (chat->type == u"channel" && !isChatOwnerOrAdmin(chat))
        return false;
    return !chat->blockedByEitherSide();
}

// Group members are visible unless the map denies membership, channel members only to the owner
// and admins, and those of other types to nobody.
bool ChatsState::canSeeChatMembers(const Json &chat, const QString &userId)
{
    if (!chat.is_object() || userId.isEmpty())
        return false;
    // Only an explicit false refuses. A map without isMember goes on to the type, so a group that
    // says nothing about membership shows its members.
    if (const Json *isMember = field(chat, "isMember"); isMember && isMember->is_boolean() && !isMember->get<bool>())
        return false;
    const QString type = readText(chat, {"type"});
    if (type == u"group")
        return true;
    if (type != u"channel")
        return false;
    if (idToString(field(chat, "owner")) == userId)
        return true;
    const Json *admins = readArray(chat, {"admins"});
    return admins && std::any_of(admins->begin(), admins->end(), [&](const Json &admin) { return idToString(admin) == userId; });
}

QString ChatsState::blockedComposerText(const Chat *chat) const
{
    // A null chat also ends here, as isPrivateChatBlocked returns false for it, so the flags below
    // are read from an existing record.
    if (!isPrivateChatBlocked(chat))
        return l10n::tr(QStringLiteral("Отправка сообщений недоступна"));
    if (chat->blockedByMe && chat->blockedByPeer)
        return l10n::tr(QStringLiteral("Общение недоступно: вы заблокировали друг друга"));
    // Reached only when the two flags are not both set, so the order matters: tested first, this
    // would hide the text for a mutual block.
    if (chat->blockedByMe)
        return l10n::tr(QStringLiteral("Вы заблокировали собеседника"));
    return l10n::tr(QStringLiteral("Собеседник вас заблокировал"));
}

QString ChatsState::blockedComposerText(const Json &chat) const
{
    if (!isPrivateChatBlocked(chat))
        return l10n::tr(QStringLiteral("Отправка сообщений недоступна"));
    return l10n::tr(QStringLiteral("Собеседник вас заблокировал"));
}

QString ChatsState::chatTitle(const Chat *chat) const
{
    if (!chat)
        return QStringLiteral("Unknown");
    return chat->displayTitle(state().currentUserId());
}

// The chat's own name wins; otherwise the first other participant with a non-empty name gives the
// title. One whose name is empty is passed over, so an unnamed participant followed by "Ann" gives
// "Ann".
QString ChatsState::chatTitle(const Json &chat) const
{
    if (!chat.is_object())
        return QStringLiteral("Unknown");
    if (const QString name = readText(chat, {"name"}); !name.isEmpty())
        return name;
    const QString userId = state().currentUserId();
    if (const Json *participants = readArray(chat, {"participants"}))
        for (const Json &participant : *participants) {
            if (!participant.is_object() || mapId(participant) == userId)
                continue;
            const Json *name = field(participant, {"username", "displayName", "name"});
            if (name && !textForm(*name).isEmpty())
                return textForm(*name);
        }
    return QStringLiteral("Unknown");
}

QString ChatsState::chatHeaderInfo(const Chat *chat) const
{
    if (!chat)
        return QString();
    if (chat->id == kLocalNotesId) {
        const qsizetype count = store().messagesOf(kLocalNotesId).size();
        return QString::number(count) + u' ' + notesCountWord(count);
    }
    // The built-in identity is looked up by the chat's type, not its id. One with an empty status
    // falls through to the tests below.
    if (const std::optional<BuiltinChatIdentity> identity = BuiltinChatIdentity::forId(chat->type);
        identity && !identity->status.isEmpty())
        return identity->status;
    if (chat->type == u"velmina_ai")
        return l10n::tr(QStringLiteral("ОРВЕН AI"));
    // Stands before the presence lines, so a blocked chat shows neither "online" nor a last seen
    // time.
    if (isPrivateChatBlocked(chat))
        return QString();
    // The larger of the two numbers is shown, as either may lag: a count of 250 with 50 listed
    // participants gives 250, a count of 0 with 3 listed gives 3.
    if (chat->type != u"private")
        return memberCountText(std::max<qint64>(chat->participantsCount, static_cast<qint64>(chat->participants.size())),
                               chat->type == u"channel");
    const QString userId = state().currentUserId();
    for (const UserPtr &user : chat->participants)
        if (user && user->id != userId)
            return user->isOnline ? l10n::tr(QStringLiteral("в сети")) : lastSeenText(user->lastSeen);
    return QString();
}

QString ChatsState::lastSeenText(const std::optional<DateTimeUs> &lastSeen) const
{
    // The namespace must be written out: a plain lastSeenText would find this one-argument member
    // and hide the free function.
    return velmina::lastSeenText(lastSeen, clock().nowMicros());
}

std::optional<QString> ChatsState::chatAvatarUrl(const Chat *chat) const
{
    if (!chat || isPrivateChatBlocked(chat))
        return std::nullopt;
    const std::optional<QString> avatar = chat->peerAvatarUrl(state().currentUserId());
    if (!avatar)
        return std::nullopt;
    // Path, query and fragment are cut off, so a base of host, port and /api/v1 leaves host and
    // port: the avatar is resolved against the server's root, not the API's path.
    const QUrl base(api().baseUrl());
    return absoluteMediaUrl(base.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString(), avatar);
}

// Takes the first non-blank avatar from the contact, the signed-in user if the id is theirs, then
// the fallback. A blocked user gets none, not even the fallback.
std::optional<QString> ChatsState::userAvatarUrl(const QString &userId, const std::optional<QString> &fallback) const
{
    const QString id = userId.trimmed();
    if (state().contacts().isBlocked(id))
        return std::nullopt;
    QString candidate;
    if (const UserPtr contact = contactUserById(id))
        candidate = contact->avatar.value_or(QString()).trimmed();
    // The test for an empty id keeps a blank userId from matching a blank current id and showing
    // the user's own picture.
    if (candidate.isEmpty() && !id.isEmpty() && id == state().currentUserId().trimmed() && state().currentUser())
        candidate = state().currentUser()->avatar.value_or(QString()).trimmed();
    if (candidate.isEmpty())
        candidate = fallback.value_or(QString()).trimmed();
    if (candidate.isEmpty())
        return std::nullopt;
    const QUrl base(api().baseUrl());
    return absoluteMediaUrl(base.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString(),
                            candidate);
}

// Walks the whole list on each call, and ids are compared trimmed on both sides. Calling it for
// each of many users multiplies the two lengths: 500 users against 500 contacts is up to 250,000
// comparisons.
UserPtr ChatsState::contactUserById(const QString &id) const
{
    const QString key = id.trimmed();
    for (const UserPtr &contact : state().contacts().list())
        if (contact && contact->id.trimmed() == key)
            return contact;
    return nullptr;
}

UserPtr ChatsState::userWithContactInfo(const UserPtr &user) const
{
    if (!user)
        return user;
    const QHash<QString, QString> &aliases = state().contactAliases();
    const UserPtr contact = state().contacts().list().empty() ? nullptr : contactUserById(user->id);
    const auto alias = aliases.constFind(user->id);
    // With nothing to add, the same handle is returned and no new user is made. A user who already
    // carries a phoneContactAlias still goes on, with nullopt passed when the table has no alias
    // for the id.
    if (!contact && alias == aliases.constEnd() && !user->phoneContactAlias)
        return user;
    return User::withContactAlias(user, contact, alias == aliases.constEnd() ? std::nullopt : std::optional(*alias));
}

// Merges the contact book's entries with the contacts, or returns the contacts as they are when
// there are no aliases. The reference points into the contacts' own list or the cache here, and a
// later call may rebuild that cache, so copy what must be kept.
const std::vector<UserPtr> &ChatsState::contactBookUsers() const
{
    const std::vector<UserPtr> &contacts = state().contacts().list();
    const QHash<QString, QString> &names = state().contactAliases();
    if (names.isEmpty())
        return contacts;
    const std::vector<Json> &entries = state().contactBook().entries();
    // The cached list holds only while all three inputs equal those it was built from; anything
    // new that the result depends on must be stored and compared here too.
    if (m_contactBookUsers && m_contactBookUsers->contacts == contacts && m_contactBookUsers->names == names
        && m_contactBookUsers->entries == entries)
        return m_contactBookUsers->users;
    std::vector<UserPtr> ordered;
    QHash<QString, std::size_t> at;
    // The first user put under an id fixes its place, a later one takes that place over. Entries
    // A, B followed by contacts B, C give A, B as the contact, C.
    const auto put = [&](const QString &id, UserPtr user) {
        if (!user)
            return;
        if (const auto found = at.constFind(id); found != at.constEnd()) {
            ordered[*found] = std::move(user);
            return;
        }
        at.insert(id, ordered.size());
        ordered.push_back(std::move(user));
    };
    for (const Json &entry : entries) {
        const QString id = readOptionalText(entry, {"userId"}).value_or(QString());
        Json map{{"_id", toStd(id)}};
        // The entry's username is preferred, then its name, then an empty text, so the key is
        // present in every map given to User::fromJson.
        map["username"] = toStd(readOptionalText(entry, {"username"}).value_or(
            readOptionalText(entry, {"name"}).value_or(QString())));
        for (const char *key : {"avatar", "handle", "numericId"})
            if (const Json *value = field(entry, key))
                map[key] = *value;
        put(id, User::fromJson(map));
    }
    // Contacts must come after the entries: put lets the later one win, so a real contact replaces
    // the user built from an entry with the same id.
    for (const UserPtr &contact : contacts)
        if (contact)
            put(contact->id, contact);
    // Done once the merge is complete, so that users from entries and contacts alike get their
    // alias, and none is spent on a user who is then replaced.
    for (UserPtr &user : ordered)
        user = userWithContactInfo(user);
    m_contactBookUsers = ContactBookUsersCache{contacts, names, entries, std::move(ordered)};
    return m_contactBookUsers->users;
}

// The contact's name comes first, then the signed-in user's own, then the fallback. Blank names
// are passed over and the result is trimmed; it is empty when all three are blank.
QString ChatsState::userDisplayName(const QString &userId, const QString &fallback) const
{
    const QString id = userId.trimmed();
    if (const UserPtr contact = contactUserById(id); contact && !contact->username.trimmed().isEmpty())
        return contact->username.trimmed();
    const UserPtr &me = state().currentUser();
    if (me && !id.isEmpty() && id == me->id.trimmed() && !me->username.trimmed().isEmpty())
        return me->username.trimmed();
    return fallback.trimmed();
}

QString ChatsState::userNameFromMap(const Json &value) const
{
    QString id;
    QString name;
    if (value.is_object()) {
        id = idToString(field(value, {"_id", "id"}));
        if (const Json *text = field(value, {"username", "name", "displayName", "fullName"}))
            name = textForm(*text).trimmed();
    } else {
        id = idToString(value);
    }
    // The map's name is only the fallback here: for id "u7" named "Ann", a contact "u7" with a
    // username shows that username, otherwise "Ann". A bare id that nobody is known by is shown as
    // the id itself.
    const QString shown = userDisplayName(id, name);
    return shown.isEmpty() ? id : shown;
}

} // namespace velmina
