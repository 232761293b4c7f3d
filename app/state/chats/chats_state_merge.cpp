// A chat record from the server replaces the known one, but not blindly: the
// last message respects hidden messages and what the store knows of reads, a
// private chat keeps its peer when the server names only the user, and the
// pinned entries that carry only an id are completed from the store or a
// small cache. Also the "chat updated" and "history cleared" events.

#include "state/chats/chats_state.h"

#include "state/messages/messages_state.h"
#include "state/sending/sending_state.h"

#include "storage/indexed_message_store.h"

#include <algorithm>

namespace velmina {

namespace {

// The colon is part of a contract: clearPinnedPayloads finds a chat's entries by the prefix
// "chatId:". Chat c1 and message m7 give "c1:m7".
QString pinKey(const QString &chatId, const QString &messageId)
{
    return chatId + u':' + messageId;
}

// The message payload of a pinned entry; null when it has none.
const Json *pinPayload(const Json &entry)
{
    // A bare value, such as an id string, is its own payload. A JSON null comes back the same way,
    // so callers must check for is_null as well as for a null pointer. The pointer returned leads
    // into the entry, which must outlive it.
    if (!entry.is_object())
        return &entry;
    // This can be a plain id or a whole message put in place of the id; hydratePinnedMessages
    // writes the latter form.
    if (const Json *id = field(entry, "messageId"))
        return id;
    if (const Json *message = field(entry, "message"))
        return message;
    // An object with neither wrapper key may be the message itself. One of these keys is enough to
    // take it as such; an object with none of them has no payload.
    static constexpr std::array kMessageKeys{"_id", "id", "content", "type", "fileUrl", "fileName", "sender",
                                             "chatId", "createdAt"};
    const bool looksLikeMessage =
        std::any_of(kMessageKeys.begin(), kMessageKeys.end(), [&](const char *key) { return entry.contains(key); });
    return looksLikeMessage ? &entry : nullptr;
}

// True only while the request is pending and this user made it; mergeParticipants then takes the
// server's participants as they are.
bool isPendingRequestBy(const std::optional<Json> &request, const QString &userId)
{
    return request && request->is_object() && readText(*request, {"status"}) == u"pending" &&
           idToString(field(*request, "requester")) == userId;
}

} // namespace

// Gives an empty string when no id can be read. For {"messageId": {"_id": "m7", "content": "hi"}}
// the payload is the inner object, and its _id gives m7.
QString ChatsState::pinnedMessageIdOf(const Json &entry)
{
    const Json *payload = pinPayload(entry);
    if (!payload || payload->is_null())
        return QString();
    if (!payload->is_object())
        return textForm(*payload);
    // An object under this name is not an id, so it is passed over, as is an id that reads as
    // empty; _id and then id are tried after it.
    if (const Json *id = field(*payload, {"messageId", "message_id"}); id && !id->is_object()) {
        const QString text = idToString(id);
        if (!text.isEmpty())
            return text;
    }
    const QString id = idToString(field(*payload, "_id"));
    return id.isEmpty() ? idToString(field(*payload, "id")) : id;
}

// Tells a payload worth showing or caching from one that has little more than an id. A bare id
// string has no content by this test, because it is not an object.
bool ChatsState::payloadHasContent(const Json *payload)
{
    if (!payload || !payload->is_object())
        return false;
    if (!readText(*payload, {"content"}).isEmpty())
        return true;
    // A type other than text counts by itself, even with no content or file. A plain text type
    // proves nothing, so the keys below still decide.
    const QString type = readText(*payload, {"type"});
    if (!type.isEmpty() && type != u"text")
        return true;
    static constexpr std::array kKeys{"fileUrl", "fileName", "duration", "waveform", "poll",
                                      "checklist", "location", "systemMeta", "replyMarkup"};
    return std::any_of(kKeys.begin(), kKeys.end(), [&](const char *key) {
        const Json *value = field(*payload, key);
        return value && !value->is_null();
    });
}

// The view decides which message wins but has no access to the message store. It reports through
// lookUpStored whether the stored copy must still be merged in, and that step is done here.
MessagePtr ChatsState::resolveMergedLastMessage(const Chat &known, const Chat &merged, bool preserveMissingLastMessage) const
{
    const ChatMergeView::LastMessage last = mergeView().mergedLastMessage(known, merged, preserveMissingLastMessage);
    return last.lookUpStored ? withStoredCopy(last.message, merged.id) : last.message;
}

MessagePtr ChatsState::withStoredCopy(const MessagePtr &last, const QString &chatId) const
{
    // The message's own chat id goes first; the chat's id is used only when the message names
    // none. A null message stays null.
    const MessagePtr stored = last ? messageInChat(last->chatId.isEmpty() ? chatId : last->chatId, last->id) : nullptr;
    return stored ? mergeWithStored(last, *stored) : last;
}

// Both pointers are read without a check, so neither may be null. The result is one of the two
// given records whenever the merge equals it.
UserPtr ChatsState::mergeParticipant(const UserPtr &server, const UserPtr &known)
{
    User merged;
    // A record with neither status nor lastSeen is taken as a partial one: it says nothing of
    // presence, so isOnline, lastSeen and status come from the known user, and each blank optional
    // field is filled from there too.
    if (!server->status && !server->lastSeen) {
        const auto orKnown = [](const auto &mine, const auto &theirs) { return mine ? mine : theirs; };
        merged = User{.id = server->id,
                      .username = server->username.isEmpty() ? known->username : server->username,
                      .numericId = orKnown(server->numericId, known->numericId),
                      .handle = orKnown(server->handle, known->handle),
                      .email = orKnown(server->email, known->email),
                      .avatar = orKnown(server->avatar, known->avatar),
                      .bio = orKnown(server->bio, known->bio),
                      .isVerified = server->isVerified || known->isVerified,
                      .isTester = server->isTester || known->isTester,
                      .isOnline = known->isOnline,
                      .lastSeen = known->lastSeen,
                      .status = known->status,
                      .isBot = server->isBot || known->isBot,
                      .role = orKnown(server->role, known->role),
                      .settings = orKnown(server->settings, known->settings),
                      .privacy = orKnown(server->privacy, known->privacy)};
    } else {
        // With presence data the server's record is the base, so an avatar or bio it lacks is not
        // brought back. Only the fields below fall back to the known user, and the verified and
        // tester flags stay on once either side has them.
        merged = *server;
        merged.isVerified = server->isVerified || known->isVerified;
        merged.isTester = server->isTester || known->isTester;
        merged.lastSeen = server->lastSeen ? server->lastSeen : known->lastSeen;
        merged.privacy = server->privacy ? server->privacy : known->privacy;
        merged.settings = server->settings ? server->settings : known->settings;
    }
    // Most merges change nothing: the record read (one for each user of the
    // list) is kept then, not a copy of it for every chat it is a member of.
    if (merged == *server)
        return server;
    if (merged == *known)
        return known;
    return User::make(std::move(merged));
}

std::vector<UserPtr> ChatsState::mergeParticipants(const Chat &known, const Chat &merged) const
{
    return mergeView().mergeParticipants(known, merged);
}

ChatPtr ChatsState::reconcileUnreadCount(const ChatPtr &chat) const
{
    return mergeView().reconcileUnreadCount(chat);
}

std::optional<Json> ChatsState::cachedPinnedPayload(const QString &chatId, const QString &messageId) const
{
    const auto it = m_pinnedPayloads.constFind(pinKey(chatId, messageId));
    return it == m_pinnedPayloads.constEnd() ? std::nullopt : std::optional(*it);
}

// Keeps the payload alone, without its pinned entry. Hidden messages, entries without an id and
// payloads without content are refused, so a later id-only entry cannot overwrite a full payload.
void ChatsState::cachePinnedPayload(const QString &chatId, const Json &entry)
{
    const QString messageId = pinnedMessageIdOf(entry);
    if (chatId.isEmpty() || messageId.isEmpty() || isHiddenId(chatId, messageId))
        return;
    const Json *payload = pinPayload(entry);
    if (!payloadHasContent(payload))
        return;
    const QString key = pinKey(chatId, messageId);
    // An equal payload must not raise the merge counter below, or a ChatMergeSnapshot taken
    // earlier would count as outdated for no change.
    if (const auto known = m_pinnedPayloads.constFind(key); known != m_pinnedPayloads.constEnd() && *known == *payload)
        return;
    m_pinnedPayloads.insert(key, *payload);
    ++m_mergeInputs;
}

void ChatsState::clearPinnedPayloads(const QString &chatId)
{
    // With the colon in the prefix, clearing chat c1 leaves an entry such as "c10:m7" alone.
    const QString prefix = chatId + u':';
    for (auto it = m_pinnedPayloads.begin(); it != m_pinnedPayloads.end();)
        if (it.key().startsWith(prefix)) {
            // erase returns the next position, so the iterator is advanced only in the other
            // branch; doing both would skip an entry.
            it = m_pinnedPayloads.erase(it);
            ++m_mergeInputs;
        } else {
            ++it;
        }
}

// Returns the new pinned list with hidden messages dropped and id-only objects filled in. Content
// is looked for in the message store, then the payload cache, then the previous entries. When
// nothing is found, the entry stays as it came.
Json ChatsState::hydratePinnedMessages(const QString &chatId, const Json &entries, const Json &previousEntries)
{
    // No pins left means the cached payloads of this chat have no more use. Anything that is not
    // an array comes back as an empty one.
    if (!entries.is_array() || entries.empty()) {
        clearPinnedPayloads(chatId);
        return entries.is_array() ? entries : Json::array();
    }
    // The table points into previousEntries, which must therefore stay unchanged until the method
    // ends. If an id occurs twice, the later entry wins.
    QHash<QString, const Json *> previous;
    if (previousEntries.is_array())
        for (const Json &entry : previousEntries) {
            const QString id = pinnedMessageIdOf(entry);
            if (id.isEmpty())
                continue;
            previous.insert(id, &entry);
            // Caching the old entries before the loop lets a payload known only from the previous
            // list be found even when the new list carries just its id.
            cachePinnedPayload(chatId, entry);
        }
    Json result = Json::array();
    for (const Json &original : entries) {
        const QString id = pinnedMessageIdOf(original);
        if (!id.isEmpty() && isHiddenId(chatId, id))
            continue;
        Json entry = original;
        // An entry whose id cannot be read can be neither checked against the hidden messages nor
        // completed, so it passes through unchanged.
        if (id.isEmpty()) {
            result.push_back(std::move(entry));
            continue;
        }
        const bool hadContent = payloadHasContent(pinPayload(entry));
        bool completed = false;
        if (!hadContent) {
            // Only an object is filled in; {"messageId": "m7"} becomes {"messageId": {the whole
            // message}}, with its other keys kept. A bare id string is passed on in its own form.
            if (entry.is_object() || entry.is_null()) {
                if (const MessagePtr stored = messageInChat(chatId, id); stored && stored->chatId == chatId) {
                    entry = entry.is_object() ? entry : Json::object();
                    entry["messageId"] = stored->toJson();
                    completed = true;
                } else if (const std::optional<Json> cached = cachedPinnedPayload(chatId, id);
                           cached && payloadHasContent(&*cached)) {
                    entry = entry.is_object() ? entry : Json::object();
                    entry["messageId"] = *cached;
                    // This payload has just come from the cache, so the entry skips the caching
                    // step at the end of the loop.
                    result.push_back(std::move(entry));
                    continue;
                } else if (const auto before = previous.constFind(id);
                           before != previous.constEnd() && payloadHasContent(pinPayload(**before))) {
                    entry = entry.is_object() ? entry : Json::object();
                    entry["messageId"] = *pinPayload(**before);
                    completed = true;
                }
            }
        }
        // A payload completed from the store is cached too, so the pin can still be filled in
        // after the message has left the store.
        if (hadContent || completed)
            cachePinnedPayload(chatId, entry);
        result.push_back(std::move(entry));
    }
    return result;
}

void ChatsState::refreshPinnedMessages(const QString &chatId)
{
    const qsizetype at = indexOfChat(chatId);
    if (at < 0)
        return;
    const ChatPtr &chat = m_chats[static_cast<std::size_t>(at)];
    if (!chat->pinnedMessages || !chat->pinnedMessages->is_array() || chat->pinnedMessages->empty())
        return;
    // The same list serves as new and previous entries, so full entries feed the cache and id-only
    // ones are completed from what the store holds now. The chat is replaced only if that changed
    // something.
    Json hydrated = hydratePinnedMessages(chatId, *chat->pinnedMessages, *chat->pinnedMessages);
    if (hydrated != *chat->pinnedMessages)
        replaceListedChat(at, chat->copyWith({.pinnedMessages = std::move(hydrated)}));
}

std::optional<DateTimeUs> ChatsState::historyClearedAtOf(const Json &payload)
{
    const Json *value = field(payload, {"historyClearedForEveryoneAt", "historyClearedAt"});
    if (!value || value->is_null())
        return std::nullopt;
    return parseIsoDateTime(textForm(*value));
}

void ChatsState::applyHistoryClearedAt(const QString &chatId, const Json &payload)
{
    if (const std::optional<DateTimeUs> at = historyClearedAtOf(payload))
        applyHistoryClearedAt(chatId, *at);
}

// Acts only on a clearing later than the one on record. The same time comes again with each chat
// record that carries it: with 5000 known, 5000 does nothing and 6000 clears the chat. Without a
// record the base is 0.
void ChatsState::applyHistoryClearedAt(const QString &chatId, const DateTimeUs &at)
{
    const qint64 known = m_clearedAt.contains(chatId) ? m_clearedAt.value(chatId).micros : 0;
    if (at.micros > known)
        onChatCleared(chatId, formatIsoDateTime(at));
}

void ChatsState::onChatUpdatedRealtime(const Json &payload)
{
    if (!payload.is_object())
        return;
    const QString chatId = idToString(field(payload, {"_id", "id", "chatId"}));
    if (chatId.isEmpty())
        return;
    // A pending message request brings a removed chat back. The mark has to go before the check
    // below, which would otherwise drop the event.
    if (const Json *request = readObject(payload, {"messageRequest"}); request && readText(*request, {"status"}) == u"pending")
        m_recentlyRemoved.remove(chatId);
    if (m_recentlyRemoved.contains(chatId))
        return;
    try {
        const qsizetype at = indexOfChat(chatId);
        const ChatPtr old = at >= 0 ? m_chats[static_cast<std::size_t>(at)] : nullptr;
        // The payload may be partial, so it is laid over the known chat's JSON before parsing.
        // Each key sent replaces the whole old value; nested objects are not merged.
        Json merged = old ? old->toJson() : Json::object();
        for (const auto &[key, value] : payload.items())
            merged[key] = value;
        const Json *isMember = field(payload, "isMember");
        // A new participant list without isMember could contradict the flag carried over from the
        // old record, so the old flag is taken out.
        if (payload.contains("participants") && !isMember)
            merged.erase("isMember");
        // When the user is no longer a member, the participants, owner and admins carried over
        // from the old record must not survive. Each is replaced by what the payload sends, or
        // emptied.
        if (isMember && isMember->is_boolean() && !isMember->get<bool>()) {
            merged["participants"] = payload.contains("participants") ? payload["participants"] : Json::array();
            merged["owner"] = payload.contains("owner") ? payload["owner"] : Json();
            merged["admins"] = payload.contains("admins") ? payload["admins"] : Json::array();
        }
        ChatPtr fresh = parseChat(merged);
        if (!fresh)
            return;
        fresh = withVisibleLastMessage(fresh);
        {
            Chat aliased = *fresh;
            for (UserPtr &user : aliased.participants)
                user = userWithContactInfo(user);
            aliased.owner = aliased.owner ? userWithContactInfo(aliased.owner) : nullptr;
            if (aliased.lastMessage && aliased.lastMessage->sender) {
                const UserPtr sender = userWithContactInfo(aliased.lastMessage->sender);
                if (sender != aliased.lastMessage->sender)
                    aliased.lastMessage = aliased.lastMessage->copyWith({.sender = sender});
            }
            // Must follow the steps that settle the last message, because the unread count is
            // judged by that message's id against the read cursor.
            fresh = reconcileUnreadCount(Chat::make(std::move(aliased)));
        }
        if (!old) {
            m_chats.insert(m_chats.begin(), fresh);
            // A list answer asked for before it came does not know of it.
            m_localChangeAt.insert(chatId, ++m_localChanges);
        } else {
            Chat combined = *fresh;
            // The old list is kept when neither spelling of the key was sent, and also when the
            // sent value did not parse into a list.
            const bool pinnedSent = payload.contains("pinnedMessages") || payload.contains("pinned_messages");
            combined.pinnedMessages = pinnedSent && fresh->pinnedMessages
                ? std::optional(hydratePinnedMessages(chatId, *fresh->pinnedMessages,
                                                      old->pinnedMessages.value_or(Json::array())))
                : old->pinnedMessages;
            // Without participants in the payload the old ones are kept as they are. A lost
            // membership goes through the merge, since the list was emptied or replaced above.
            if (payload.contains("participants") || (isMember && isMember->is_boolean() && !isMember->get<bool>()))
                combined.participants = mergeParticipants(*old, *fresh);
            else
                combined.participants = old->participants;
            // Here the known last message is kept if the new record has none or names one that is
            // hidden or being deleted.
            combined.lastMessage = resolveMergedLastMessage(*old, *fresh, true);
            replaceListedChat(indexOfChat(chatId), Chat::make(std::move(combined)));
        }
        // Runs after the chat is in the list, because a clearing also rewrites the listed chat's
        // last message and pins. The chat is read again afterwards, since it may have been
        // replaced.
        applyHistoryClearedAt(chatId, payload);
        const ChatPtr now = chatById(chatId);
        // A group or channel that needs approval to join keeps no history for a user who is not in
        // it. Either an explicit false flag or absence by isChatMember is enough.
        if (now && (now->type == u"group" || now->type == u"channel") && now->requireJoinApproval.value_or(false) &&
            (now->isMember == std::optional(false) || !isChatMember(now.get())))
            dropChatHistory(chatId);
        else
            m_closedHistoryChats.remove(chatId);
    } catch (...) {
        return; // a record that cannot be applied changes no more than it already has
    }
    scheduleChatsCacheSave();
    state().notifyListeners();
}

// Removes what the chat holds up to the given moment and rebuilds its last message and pins from
// the rest. A missing or unreadable time means now.
void ChatsState::onChatCleared(const QString &chatId, const std::optional<QString> &clearedAt)
{
    const std::optional<DateTimeUs> parsed = clearedAt ? parseIsoDateTime(*clearedAt) : std::nullopt;
    const DateTimeUs at = parsed.value_or(DateTimeUs::fromMicros(clock().nowMicros()));
    state().sending().cancelClearedSends(chatId, at);
    IndexedMessageStore &messages = store();
    messages.removeWhere([&](const MessagePtr &message) {
        // The limit is inclusive, as in isCleared: a message created exactly at the clearing goes,
        // one created a microsecond later stays.
        return message->chatId == chatId && message->createdAt.micros <= at.micros;
    });
    const qsizetype listed = indexOfChat(chatId);
    if (listed >= 0) {
        MessagePtr newest;
        // The store has already been purged, so the newest message found here is later than the
        // clearing and can serve as the chat's last one.
        for (const MessagePtr &message : messages.messagesOf(chatId))
            if (!newest || message->createdAt > newest->createdAt)
                newest = message;
        Json pinned = Json::array();
        const ChatPtr &chat = m_chats[static_cast<std::size_t>(listed)];
        if (chat->pinnedMessages && chat->pinnedMessages->is_array())
            for (const Json &entry : *chat->pinnedMessages) {
                const Json *payload = pinPayload(entry);
                // The entry's own createdAt goes before that of its payload. With a clearing at
                // 12:00, a pin dated 11:59 is dropped and one dated 12:01 stays; a pin without a
                // readable time is dropped.
                const Json *time = entry.is_object() && entry.contains("createdAt")
                    ? field(entry, "createdAt")
                    : (payload && payload->is_object() ? field(*payload, "createdAt") : nullptr);
                const std::optional<DateTimeUs> pinnedAt = time ? parseIsoDateTime(textForm(*time)) : std::nullopt;
                if (pinnedAt && pinnedAt->micros > at.micros)
                    pinned.push_back(entry);
            }
        Chat::Changes changes{.pinnedMessages = std::move(pinned)};
        if (newest)
            changes.lastMessage = newest;
        else
            changes.clearLastMessage = true;
        replaceListedChat(listed, chat->copyWith(changes));
    }
    const auto stored = m_clearedAt.constFind(chatId);
    // The recorded time only moves forward. An older clearing arriving late still removes
    // messages, but does not lower the mark or touch the merge counter.
    if (stored == m_clearedAt.constEnd() || stored->micros < at.micros) {
        m_clearedAt.insert(chatId, at);
        ++m_mergeInputs;
        saveClearedHistory();
    }
    m_historyLoaded.insert(chatId);
    state().messages().forgetHistorySync(chatId);
    ++m_messagesVersion;
    state().messages().scheduleWarmCacheSave(chatId);
    state().notifyListeners();
}

bool ChatMergeView::isHiddenId(const HiddenTable &hidden, const QString &chatId, const QString &id)
{
    const auto it = hidden.constFind(chatId);
    return it != hidden.constEnd() && it->ids.contains(id);
}

bool ChatMergeView::isHidden(const HiddenTable &hidden, const QString &chatId, const Message &message)
{
    const auto it = hidden.constFind(chatId);
    if (it == hidden.constEnd() || it->ids.isEmpty())
        return false; // most chats: nothing to read of the message
    if (it->ids.contains(message.id))
        return true;
    // A message can be known by more ids than its main one, and hiding any of them hides it. The
    // list is built only after the cheaper checks have failed to decide.
    const QStringList identities = identityStringsOf(message);
    return std::any_of(identities.begin(), identities.end(), [&](const QString &id) { return it->ids.contains(id); });
}

bool ChatMergeView::isDeleting(const Message &message) const
{
    const QSet<QString> &deleting = *m_t.deleting;
    if (deleting.isEmpty())
        return false;
    return deleting.contains(message.id) ||
           std::ranges::any_of(identityStringsOf(message), [&](const QString &id) { return deleting.contains(id); });
}

bool ChatMergeView::isCleared(const ClearedTable &cleared, const QString &chatId, const DateTimeUs &createdAt)
{
    const auto it = cleared.constFind(chatId);
    return it != cleared.constEnd() && createdAt.micros <= it->micros;
}

std::optional<QString> ChatMergeView::readCursor(const QString &chatId) const
{
    // A cursor in the sent table wins over a pending read. An absent or empty pending entry means
    // there is no cursor.
    if (const auto sent = m_t.readCursors->constFind(chatId); sent != m_t.readCursors->constEnd())
        return *sent;
    const QString pending = m_t.pendingReads->value(chatId);
    return pending.isEmpty() ? std::nullopt : std::optional(pending);
}

// Returns the same chat when its last message may be shown, otherwise a copy without one. No older
// message is put in its place here.
ChatPtr ChatMergeView::withVisibleLastMessage(const ChatPtr &chat) const
{
    if (!chat || !chat->lastMessage)
        return chat;
    const Message &last = *chat->lastMessage;
    // A post's comment is the thread's, not the chat's: a server that names
    // one the chat's last message leaves the chat without one, its unread
    // count as it says.
    if (last.threadRoot)
        return chat->copyWith({.clearLastMessage = true});
    const QString chatId = last.chatId.isEmpty() ? chat->id : last.chatId;
    bool visible = !last.deletedForEveryone;
    // Most chats hide nothing and nothing is being deleted: then there is
    // no need to list the message's identities.
    if (visible && (!m_t.deleting->isEmpty() || m_t.hidden->contains(chatId))) {
        QStringList ids{last.id};
        ids += identityStringsOf(last);
        visible = std::none_of(ids.begin(), ids.end(), [&](const QString &id) {
            return m_t.deleting->contains(id) || isHiddenId(chatId, id);
        });
    }
    if (visible && !isCleared(chat->id, last.createdAt))
        return chat;
    // The removed message no longer counts, so one is taken off if it was unread: 3 becomes 2,
    // while 0 stays 0.
    const qint64 unread = countsAsUnread(last) ? std::max<qint64>(0, chat->unreadCount - 1) : chat->unreadCount;
    return chat->copyWith({.clearLastMessage = true, .unreadCount = unread});
}

ChatPtr ChatMergeView::zeroUnreadWhenCleared(const ChatPtr &chat) const
{
    if (chat->unreadCount == 0 || !chat->lastMessage)
        return chat;
    const auto cleared = m_t.clearedAt->constFind(chat->id);
    // If even the last message is not later than the clearing, none of the counted ones can be, so
    // the whole count drops to zero.
    if (cleared != m_t.clearedAt->constEnd() && chat->lastMessage->createdAt <= *cleared)
        return chat->copyWith({.unreadCount = 0});
    return chat;
}

ChatPtr ChatMergeView::reconcileUnreadCount(const ChatPtr &chat) const
{
    if (chat->unreadCount <= 0)
        return chat;
    // A read sent from here that the server's count may not have seen yet:
    // a last message the cursor covers is read.
    const qint64 count =
        effectiveUnreadCount(isChatOpen(chat->id), chat->lastMessage ? std::optional(chat->lastMessage->id) : std::nullopt,
                             readCursor(chat->id), chat->unreadCount);
    return count == chat->unreadCount ? chat : chat->copyWith({.unreadCount = count});
}

// Gives the message to show and whether the caller should still merge in the stored copy. A known
// message kept for a missing one is returned as it is, with no lookup; an empty result means
// neither side has a usable message.
ChatMergeView::LastMessage ChatMergeView::mergedLastMessage(const Chat &known, const Chat &merged,
                                                            bool preserveMissing) const
{
    const auto excluded = [&](const MessagePtr &message) {
        const QString chatId = message->chatId.isEmpty() ? merged.id : message->chatId;
        return isHidden(chatId, *message) || isDeleting(*message);
    };
    MessagePtr candidate = merged.lastMessage;
    if (!candidate || excluded(candidate)) {
        if (preserveMissing && known.lastMessage && !excluded(known.lastMessage))
            return {known.lastMessage, false};
        return {};
    }
    if (known.lastMessage)
        candidate = ChatsState::mergeWithStored(candidate, *known.lastMessage);
    return {std::move(candidate), true};
}

std::vector<UserPtr> ChatMergeView::mergeParticipants(const Chat &known, const Chat &merged) const
{
    const QString &userId = m_t.userId;
    // While the user's own request is pending, the server's list is final: nothing is merged from
    // the known chat and no peer is added back.
    if (isPendingRequestBy(merged.messageRequest, userId))
        return merged.participants;
    // A chat has two participants, or a few: a table of them costs more than
    // looking; a large group gets one.
    constexpr std::size_t kLookUpFrom = 16;
    QHash<QString, UserPtr> knownById;
    if (known.participants.size() >= kLookUpFrom)
        for (const UserPtr &user : known.participants)
            if (user && !knownById.contains(user->id))
                knownById.insert(user->id, user);
    const auto knownAs = [&](const QString &id) -> UserPtr {
        if (known.participants.size() >= kLookUpFrom)
            return knownById.value(id);
        for (const UserPtr &user : known.participants)
            if (user && user->id == id)
                return user; // the first, as the table keeps
        return nullptr;
    };
    std::vector<UserPtr> result;
    result.reserve(merged.participants.size());
    for (const UserPtr &user : merged.participants) {
        if (!user)
            continue;
        const UserPtr match = knownAs(user->id);
        // A user not known before stands in for both sides, because mergeParticipant needs a known
        // record to read.
        result.push_back(ChatsState::mergeParticipant(user, match ? match : user));
    }
    if (known.type != u"private" || merged.type != u"private")
        return result;
    // In a private chat the peer is whoever has an id other than the current user's. For user u1,
    // a known list of u1 and u2 and a server list of only u1 give u1 and u2 again.
    const auto isPeer = [&](const UserPtr &user) { return !user->id.isEmpty() && user->id != userId; };
    if (std::any_of(result.begin(), result.end(), isPeer))
        return result;
    for (const UserPtr &user : known.participants)
        if (user && isPeer(user) &&
            std::none_of(result.begin(), result.end(), [&](const UserPtr &in) { return in->id == user->id; }))
            result.push_back(user);
    return result;
}

// Merges a server record with the listed chat using only the view's tables. The store lookup is
// left to the caller, who learns from lookUpStored that it is due.
ChatMergeView::Merged ChatMergeView::mergeWithListed(const Chat &known, const Chat &server) const
{
    const LastMessage last = mergedLastMessage(known, server, false);
    Merged merged{.chat = server, .lookUpStored = last.lookUpStored && last.message};
    merged.chat.participants = mergeParticipants(known, server);
    merged.chat.lastMessage = last.message ? last.message : server.lastMessage;
    // The listed chat decides the pins; those in the server's record are not used here, even when
    // the listed chat has none.
    if (known.pinnedMessages && !known.pinnedMessages->is_null())
        merged.chat.pinnedMessages = known.pinnedMessages;
    else
        merged.chat.pinnedMessages = std::nullopt;
    // True when the three parts replaced above ended up equal to the server's, so the merge added
    // nothing to its record.
    merged.asServer = merged.chat.participants == server.participants && merged.chat.lastMessage == server.lastMessage &&
                      merged.chat.pinnedMessages == server.pinnedMessages;
    return merged;
}

// Copies the tables instead of keeping the pointers, so later changes to the live ones do not
// reach a merge that works from this snapshot.
ChatMergeSnapshot::ChatMergeSnapshot(const ChatMergeView::Tables &live, quint64 mergeInputs)
    : m_userId(live.userId)
    , m_hidden(*live.hidden)
    , m_deleting(*live.deleting)
    , m_clearedAt(*live.clearedAt)
    , m_readCursors(*live.readCursors)
    , m_pendingReads(*live.pendingReads)
    , m_openChatId(live.openChatId)
    , m_mergeInputs(mergeInputs)
{
}

// The view points into this snapshot's members, so the snapshot must outlive it.
ChatMergeView ChatMergeSnapshot::view() const
{
    return ChatMergeView({.userId = m_userId,
                          .hidden = &m_hidden,
                          .deleting = &m_deleting,
                          .clearedAt = &m_clearedAt,
                          .readCursors = &m_readCursors,
                          .pendingReads = &m_pendingReads,
                          .openChatId = m_openChatId});
}

bool ChatMergeSnapshot::stillCurrent(const ChatMergeView::Tables &live, quint64 mergeInputs) const
{
    // The hidden, deleting and cleared tables are counted; the cursors
    // change with every read and are compared by their data.
    return mergeInputs == m_mergeInputs && live.userId == m_userId && live.openChatId == m_openChatId &&
           live.readCursors->isSharedWith(m_readCursors) && live.pendingReads->sharesDataWith(m_pendingReads);
}

ChatMergeView ChatsState::mergeView() const
{
    const std::optional<QString> &open = state().openChatId();
    return ChatMergeView({.userId = state().currentUserId(),
                          .hidden = &m_hidden,
                          .deleting = &m_deletingMessageIds,
                          .clearedAt = &m_clearedAt,
                          .readCursors = &state().messages().readCursors(),
                          .pendingReads = &state().messages().pendingReads(),
                          .openChatId = state().appVisible() ? open : std::optional<QString>()});
}

} // namespace velmina
