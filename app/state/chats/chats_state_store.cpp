// Every message that reaches the client enters the one store here: a copy
// already held is merged (read marks, views, identity strings), a local echo
// is replaced by the server's message in place, the chat's preview and
// unread count follow, and self-destructing messages expire on the clock.

#include "utils/local_id_source.h"
#include "state/session/session_state.h"
#include "state/chats/chats_state.h"

#include "state/messages/messages_state.h"
#include "storage/indexed_message_store.h"

#include <algorithm>

namespace velmina {

namespace {


bool blank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

// An empty string becomes an absent one, so the value_or and fallback chains below step past it to
// the next candidate.
std::optional<QString> nonEmptyOr(const std::optional<QString> &text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

// Entries of both lists once each, by key; entries without a key dropped.
Json mergeKeyed(const std::optional<Json> &a, const std::optional<Json> &b, const std::function<QString(const Json &)> &keyOf,
                std::size_t limit)
{
    // The first list wins: its entries come first, and a repeated key in the second adds nothing.
    // The limit is tested after each push, so a limit of 3 stops at the third entry.
    Json merged = Json::array();
    QSet<QString> seen;
    for (const std::optional<Json> *list : {&a, &b}) {
        if (!*list || !(*list)->is_array())
            continue;
        for (const Json &entry : **list) {
            const QString key = keyOf(entry);
            if (key.isEmpty() || seen.contains(key))
                continue;
            seen.insert(key);
            merged.push_back(entry);
            if (merged.size() >= limit)
                return merged;
        }
    }
    return merged;
}

// Absent, not an array and an array without entries all count as the same "nobody" here.
bool emptyList(const std::optional<Json> &list)
{
    return !list || !list->is_array() || list->empty();
}

} // namespace

// Ids decide when both sides have one, whatever else differs. With an id missing on either side,
// chat, creation time to the microsecond, sender and content must all agree; two absent senders
// compare as equal.
bool ChatsState::isSameMessage(const Message &a, const Message &b)
{
    const QString idA = a.id.trimmed();
    const QString idB = b.id.trimmed();
    if (!idA.isEmpty() && !idB.isEmpty())
        return idA == idB;
    const QString senderA = a.sender ? a.sender->id : QString();
    const QString senderB = b.sender ? b.sender->id : QString();
    return a.chatId == b.chatId && a.createdAt.micros == b.createdAt.micros && senderA == senderB && a.content == b.content;
}

std::optional<Json> ChatsState::mergeReadBy(const std::optional<Json> &a, const std::optional<Json> &b)
{
    // Returning the first argument as it came, be it absent or an empty array, lets
    // mergeWithStored see "unchanged" and keep the incoming record.
    if (emptyList(a) && emptyList(b))
        return a;
    return mergeKeyed(a, b, [](const Json &entry) {
        // A reader entry without an id is keyed by its whole JSON text, so two identical ones
        // collapse into one. A null entry gets an empty key and is dropped.
        const QString id = idToString(entry);
        return id.isEmpty() && !entry.is_null() ? QString::fromStdString(dumpJson(entry)) : id;
    }, std::numeric_limits<std::size_t>::max());
}

std::optional<Json> ChatsState::mergeReadPreviewUsers(const std::optional<Json> &a, const std::optional<Json> &b)
{
    if (emptyList(a) && emptyList(b))
        return a;
    // At most three users are kept, the incoming ones first: u1, u2 merged with a stored u2, u3,
    // u4 gives u1, u2, u3.
    return mergeKeyed(a, b, [](const Json &entry) {
        return entry.is_object() ? idToString(field(entry, {"_id", "id"})) : QString();
    }, 3);
}

// The incoming message is the base; the stored copy only fills in or raises what the merge must
// not lose. The result is either the incoming pointer itself or a new record, and neither argument
// is modified.
MessagePtr ChatsState::mergeWithStored(const MessagePtr &incoming, const Message &stored)
{
    if (!isSameMessage(*incoming, stored))
        return incoming;
    std::optional<Json> readBy = mergeReadBy(incoming->readBy, stored.readBy);
    std::optional<Json> readPreviewUsers = mergeReadPreviewUsers(incoming->readPreviewUsers, stored.readPreviewUsers);
    // Views never drop through a merge: 120 incoming against 150 stored stays 150, and an absent
    // count takes the other side's.
    std::optional<qint64> views = incoming->views;
    if (!incoming->views)
        views = stored.views;
    else if (stored.views)
        views = std::max(*incoming->views, *stored.views);
    const bool isRead = incoming->isRead || stored.isRead || !emptyList(readBy);
    std::optional<QString> clientMessageId = nonEmptyOr(incoming->clientMessageId);
    if (!clientMessageId)
        clientMessageId = nonEmptyOr(stored.clientMessageId);
    // A stored copy under a local temporary id passes that id on as the client id, so later
    // arrivals can still be matched with it.
    if (!clientMessageId && LocalIdSource::isTempId(stored.id))
        clientMessageId = stored.id;
    std::optional<QString> tempId = nonEmptyOr(incoming->tempId) ? incoming->tempId : nonEmptyOr(stored.tempId);
    // A list's answer brings every chat's last message again, most of them
    // as known: the record read is kept then, not copied for each chat (the
    // copy and the freed read of ten thousand broke up the heap).
    if (readBy == incoming->readBy && readPreviewUsers == incoming->readPreviewUsers && views == incoming->views &&
        isRead == incoming->isRead && clientMessageId == incoming->clientMessageId && tempId == incoming->tempId)
        return incoming;
    Message merged = *incoming;
    merged.readBy = std::move(readBy);
    merged.readPreviewUsers = std::move(readPreviewUsers);
    merged.views = views;
    merged.isRead = isRead;
    merged.clientMessageId = std::move(clientMessageId);
    merged.tempId = std::move(tempId);
    return Message::make(std::move(merged));
}

// Nothing is unread without a signed-in user, nor is the user's own message. A filled reader list
// is asked before the isRead flag, because mergeWithStored sets that flag as soon as anyone has
// read the message, which says nothing about this user.
bool ChatMergeView::countsAsUnread(const QString &userId, const Message &message)
{
    if (userId.isEmpty() || (message.sender && message.sender->id == userId))
        return false;
    if (!emptyList(message.readBy)) {
        return std::none_of(message.readBy->begin(), message.readBy->end(),
                            [&](const Json &entry) { return idToString(entry) == userId; });
    }
    return !message.isRead;
}

bool ChatsState::countsAsUnread(const Message &message) const
{
    return ChatMergeView::countsAsUnread(state().currentUserId(), message);
}

// Brings a message into the form the store holds: the sender with contact details, the pin flag as
// the chat's pinned list has it. When the chat is unknown, the message's own pin flag stays.
// Copies are made only where something differs.
MessagePtr ChatsState::normalizeMessage(const MessagePtr &message) const
{
    MessagePtr result = message;
    if (result->sender) {
        const UserPtr sender = userWithContactInfo(result->sender);
        if (sender != result->sender)
            result = result->copyWith({.sender = sender});
    }
    const ChatPtr chat = chatById(result->chatId);
    if (!chat)
        return result;
    bool pinned = false;
    if (chat->pinnedMessages && chat->pinnedMessages->is_array())
        for (const Json &entry : *chat->pinnedMessages) {
            const QString id = pinnedMessageIdOf(entry);
            if (!id.isEmpty() && id == result->id) {
                pinned = true;
                break;
            }
        }
    if (pinned != result->isPinned)
        result = result->copyWith({.isPinned = pinned});
    return result;
}

QSet<QString> ChatsState::identitiesOf(const Message &message) const
{
    const QStringList list = identityStringsOf(message);
    return QSet<QString>(list.begin(), list.end());
}

// True for a message being deleted, hidden, or covered by the clearing of its chat. storeMessage
// then leaves it out, so a late server answer does not bring it back.
bool ChatsState::suppressed(const QString &chatId, const Message &message) const
{
    return m_deletingMessageIds.contains(message.id) || isHidden(chatId, message) ||
           isCleared(chatId, message.createdAt);
}

// Finds the local echo of a server message that carries no shared id: same chat, sender, type and
// content, sent close in time. The first match among the chat's temporary messages is taken; -1
// means none. The result is a position in the store, valid only until the store next changes.
qsizetype ChatsState::findEcho(const Message &message) const
{
    const IndexedMessageStore &messages = store();
    const QString senderId = message.sender ? message.sender->id : QString();
    const QString content = message.content.value_or(QString());
    for (const MessagePtr &temp : messages.tempMessagesOf(message.chatId)) {
        const QString tempSender = temp->sender ? temp->sender->id : QString();
        if (tempSender != senderId || temp->type != message.type || temp->content.value_or(QString()) != content)
            continue;
        // File addresses can rule an echo out only when both are known; an echo without one still
        // matches on the other fields.
        if (!blank(message.fileUrl) && !blank(temp->fileUrl) && *message.fileUrl != *temp->fileUrl)
            continue;
        // Whole seconds apart, truncated toward zero: 119.9 s still matches.
        const qint64 seconds = (message.createdAt.micros - temp->createdAt.micros) / 1'000'000;
        if (seconds > -kEchoWindowSeconds && seconds < kEchoWindowSeconds)
            return messages.indexOf(temp->id);
    }
    return -1;
}

// Runs in a fixed order: normalize, handle deletion and expiry, drop what is suppressed, find the
// copies held, merge, write, then update chat, versions, caches and listeners. The early returns
// before the write leave the store as it was, except in the deletion and expiry branches, whose
// job is removal.
void ChatsState::storeMessage(const MessagePtr &incoming, StoreOptions options)
{
    if (!incoming)
        return;
    // Normalizing comes first because the comparison with the stored copy further down would
    // otherwise see differences in sender details or pin flag that are not real.
    MessagePtr message = normalizeMessage(incoming);
    const QString chatId = message->chatId;
    if (chatId.isEmpty() || message->id.isEmpty())
        return;
    if (message->deletedForEveryone) {
        onMessageDeleted(chatId, message->id);
        return;
    }
    state().session().cancelMessageSyncTimers(chatId, message->id);

    IndexedMessageStore &messages = store();
    const std::int64_t now = clock().nowMicros();
    // A deadline equal to now already counts as expired. This is handled before the suppression
    // test, so an expired message is removed even if it is also hidden.
    if (message->destroyed || (message->destroyedAt && message->destroyedAt->micros <= now)) {
        m_expiryTimers.erase(message->id);
        QSet<QString> chats;
        // The chat ids are gathered during the removal, since afterwards the records that name
        // them are gone from the store. An echo the message was to replace goes with it.
        messages.removeWhere([&](const MessagePtr &stored) {
            const bool gone = stored->id == message->id || (options.replaceTempId && stored->id == *options.replaceTempId);
            if (gone)
                chats.insert(stored->chatId);
            return gone;
        });
        if (chats.isEmpty())
            return;
        bumpMessagesVersion(chats);
        // The warm cache forgets it too: a restart must not show it again.
        for (const QString &id : chats) {
            refreshChatPreview(id);
            state().messages().scheduleWarmCacheSave(id);
        }
        state().notifyListenersAbout(ChangedChats::of(chats));
        return;
    }
    if (suppressed(chatId, *message))
        return;

    // Two positions are tracked from here: e is the copy under the message's own id, f its local
    // echo. Either may be -1, and both may point at the same entry, because the identity strings
    // can lead back to the message itself.
    const qsizetype e = messages.indexOf(message->id);
    qsizetype f = -1;
    const QStringList identities = identityStringsOf(*message);
    if (options.replaceTempId)
        f = messages.indexOf(*options.replaceTempId);
    else if (!identities.isEmpty())
        f = messages.lowestIndexOf(chatId, identities);
    // Matching by content is the last resort, and only for a message with a server id. A temporary
    // one would otherwise be taken for an earlier echo with the same text, and two equal messages
    // sent in a row would become one.
    if (f < 0 && !LocalIdSource::isTempId(message->id))
        f = findEcho(*message);
    // Taken before the store changes; the unread count further down depends on it, so a server
    // message replacing its echo is not counted.
    const bool isNew = e < 0 && f < 0;
    // Nearly always the message's own chat alone: nothing to allocate. It
    // is also what the notification at the end is about.
    ChangedChats affected = ChangedChats::of(chatId);
    // A held copy may lie under another chat than the one the message names now; that chat needs
    // its version, cache and listeners updated too.
    for (const qsizetype at : {e, f})
        if (at >= 0)
            affected.add(messages[at]->chatId);

    if (e >= 0)
        message = mergeWithStored(message, *messages[e]);
    if (f >= 0) {
        const Message &echo = *messages[f];
        Message merged = *message;
        // The client id comes from the message, else from the echo, else it is the echo's own id.
        // An echo with id X and no other ids leaves X in both clientMessageId and tempId, so the
        // next copy can be matched after the echo is gone.
        merged.clientMessageId = nonEmptyOr(message->clientMessageId).value_or(
            nonEmptyOr(echo.clientMessageId).value_or(echo.id));
        merged.tempId = nonEmptyOr(message->tempId).value_or(nonEmptyOr(echo.tempId).value_or(echo.id));
        message = Message::make(std::move(merged));
    }
    // The path of the file on this device is carried over from the held copy, the one under the
    // same id before the echo.
    if (blank(message->localFilePath)) {
        const qsizetype matched = e >= 0 ? e : f;
        if (matched >= 0 && !blank(messages[matched]->localFilePath))
            message = message->copyWith({.localFilePath = messages[matched]->localFilePath});
    }

    // An identical copy ends here, with no version raised and no listener told. A separate echo
    // rules this out, since it still has to be removed.
    if (e >= 0 && (f < 0 || f == e) && messages[e]->toJson() == message->toJson())
        return;

    if (e >= 0) {
        // Write first, remove second: removing f first would shift the entries after it, and e
        // could then point at the wrong message.
        messages.set(e, message);
        if (f >= 0 && f != e)
            messages.removeAt(f);
    } else if (f >= 0) {
        // The echo's slot is reused, so the message does not jump in the list when the server
        // confirms it.
        messages.set(f, message);
    } else if (messages.isEmpty() || !(message->createdAt < messages[messages.length() - 1]->createdAt)) {
        messages.add(message);
    } else {
        // The first position created strictly later: equal times keep arrival order.
        const auto at = std::upper_bound(messages.begin(), messages.end(), message->createdAt,
                                         [](const DateTimeUs &time, const MessagePtr &stored) {
                                             return time < stored->createdAt;
                                         });
        messages.insert(static_cast<qsizetype>(at - messages.begin()), message);
    }

    scheduleMessageExpiry(*message);
    m_historyLoaded.insert(chatId);

    const qsizetype listed = indexOfChat(chatId);
    if (listed >= 0) {
        const ChatPtr &chat = m_chats[static_cast<std::size_t>(listed)];
        const MessagePtr &last = chat->lastMessage;
        Chat::Changes changes;
        // An equal time also replaces the preview, in line with the insert above, which puts the
        // later arrival last. An older message, as from loaded history, leaves the preview alone.
        if (!last || last->id == message->id || !(message->createdAt < last->createdAt)) {
            changes.lastMessage = message;
            changes.updatedAt = message->createdAt;
        }
        // An open chat is set to zero whatever it had. Elsewhere only a message new to the store
        // adds one, so repeated deliveries do not count twice.
        qint64 unread = chat->unreadCount;
        if (state().isChatOpen(chatId))
            unread = 0;
        else if (isNew && options.countUnread && countsAsUnread(*message))
            ++unread;
        changes.unreadCount = unread;
        replaceListedChat(listed, chat->copyWith(changes));
    } else {
        ++m_localChanges; // a chat the list does not show yet: a list asked before may lack it
    }

    refreshPinnedMessages(chatId);
    // Must come before the per-chat counters are raised: it may clear them all when earlier
    // changes were not yet settled.
    raiseMessagesVersion();
    affected.forEachChat([this](const QString &id) { ++m_chatMessagesVersions[id]; });
    scheduleChatsCacheSave();
    touchChatMessages(chatId);
    affected.forEachChat([this](const QString &id) { state().messages().scheduleWarmCacheSave(id); });
    state().messages().scheduleStoreTrim();
    state().notifyListenersAbout(affected);
}

// A message that already has a timer keeps it, so storing it again does not start a second one. A
// deadline passed meanwhile removes the message at once.
void ChatsState::scheduleMessageExpiry(const Message &message)
{
    if (message.destroyed || !message.destroyedAt || message.id.isEmpty() || m_expiryTimers.contains(message.id))
        return;
    const std::int64_t remaining = message.destroyedAt->micros - clock().nowMicros();
    if (remaining <= 0) {
        removeMessage(message.id);
        return;
    }
    // The callback runs long after the message reference has ended, so it holds its own copy of
    // the id.
    const QString id = message.id;
    // Cleared with the account's chats at a switch or sign-out.
    m_expiryTimers[id] = clock().singleShot(std::chrono::microseconds(remaining), [this, id] {
        auto timer = std::move(m_expiryTimers[id]); // freed after this callback
        m_expiryTimers.erase(id);
        removeMessage(id);
    });
}

void ChatsState::removeMessage(const QString &messageId)
{
    IndexedMessageStore &messages = store();
    const qsizetype at = messages.indexOf(messageId);
    if (at < 0)
        return;
    m_expiryTimers.erase(messageId);
    // Copied, not referenced: the record may be freed by the removal on the next line.
    const QString chatId = messages[at]->chatId;
    messages.removeAt(at);
    refreshChatPreview(chatId);
    state().messages().scheduleWarmCacheSave(chatId);
    ++m_messagesVersion;
    state().notifyListenersAbout(ChangedChats::of(chatId));
}

// Empties the chat but keeps it listed, without preview, pins or unread count. A chat missing from
// the list still loses its messages.
void ChatsState::dropChatHistory(const QString &chatId)
{
    m_closedHistoryChats.insert(chatId);
    store().removeWhere([&](const MessagePtr &message) { return message->chatId == chatId; });
    clearPinnedPayloads(chatId);
    const qsizetype at = indexOfChat(chatId);
    if (at >= 0)
        replaceListedChat(at, m_chats[static_cast<std::size_t>(at)]->copyWith(
                                  {.clearLastMessage = true, .pinnedMessages = Json::array(), .unreadCount = 0}));
    ++m_messagesVersion;
    // The chat's cached messages are written as the now empty list: the
    // user may no longer read them, also after a restart.
    state().messages().scheduleWarmCacheSave(chatId);
}

void ChatsState::markChatBanned(const QString &chatId, const std::optional<QString> &reason,
                                const std::optional<DateTimeUs> &until)
{
    store().removeWhere([&](const MessagePtr &message) { return message->chatId == chatId; });
    clearPinnedPayloads(chatId);
    m_historyLoaded.remove(chatId);
    const qsizetype at = indexOfChat(chatId);
    if (at >= 0) {
        const ChatPtr &chat = m_chats[static_cast<std::size_t>(at)];
        // An absent reason or end time means "not told", so the values the chat already has are
        // kept.
        replaceListedChat(at, chat->copyWith({.bannedReason = reason ? reason : chat->bannedReason,
                                              .bannedUntil = until ? until : chat->bannedUntil,
                                              .isBanned = true,
                                              .pinnedMessages = Json::array(),
                                              .unreadCount = 0}));
    }
    ++m_messagesVersion;
}

void ChatsState::replaceMessages(std::vector<MessagePtr> messages)
{
    // Read before the vector is moved from, after which its size says nothing.
    const bool empty = messages.empty();
    store().replaceAll(std::move(messages));
    if (empty)
        m_chatRevisions.clear();
}

// removeMessage, dropChatHistory and markChatBanned raise only the total version, without naming a
// chat. Such a gap is settled here: the per-chat counters no longer tell the whole story, so they
// are cleared and the epoch moves on.
void ChatsState::commitMessagesVersion()
{
    if (m_committedMessagesVersion == m_messagesVersion)
        return;
    ++m_messagesEpoch;
    m_chatMessagesVersions.clear();
    m_committedMessagesVersion = m_messagesVersion;
}

void ChatsState::bumpMessagesVersion(const QSet<QString> &chatIds)
{
    raiseMessagesVersion();
    for (const QString &chatId : chatIds)
        ++m_chatMessagesVersions[chatId];
}

// For changes whose chats are known. Example: total and committed are 7, removeMessage makes the
// total 8; the next call finds 7 and 8 apart, starts a new epoch, then sets both to 9. The caller
// raises the counters of its chats afterwards.
void ChatsState::raiseMessagesVersion()
{
    commitMessagesVersion();
    ++m_messagesVersion;
    m_committedMessagesVersion = m_messagesVersion;
}

// One counter serves all chats, so clearing the map does not restart the numbers: after revision 5
// a chat next gets 6 or more, not 1.
void ChatsState::touchChatMessages(const QString &chatId)
{
    m_chatRevisions.insert(chatId, ++m_revisionCounter);
}

// An empty chat id accepts the message from whichever chat holds it.
MessagePtr ChatsState::messageInChat(const QString &chatId, const QString &messageId) const
{
    if (messageId.isEmpty())
        return nullptr;
    const MessagePtr message = store().byId(messageId);
    return message && (chatId.isEmpty() || message->chatId == chatId) ? message : nullptr;
}

// True for a channel's text message with nothing to show: no text, file, forwarded text, poll,
// checklist, location or buttons. Text of spaces alone counts as none, and an unknown chat gives
// false.
bool ChatsState::isEmptyChannelText(const Message &message) const
{
    const ChatPtr chat = chatById(message.chatId);
    return chat && chat->type == u"channel" && message.type == u"text" && blank(message.content) &&
           blank(message.fileUrl) && blank(message.forwardedContent) && !message.poll && !message.checklist &&
           !message.location && !message.replyMarkup;
}

bool ChatsState::hasMessagesOf(const QString &chatId) const
{
    const MessageView view = store().messagesOf(chatId);
    return std::any_of(view.begin(), view.end(), [](const MessagePtr &m) { return m != nullptr; });
}

void ChatsState::setHistoryLoaded(const QString &chatId, bool loaded)
{
    if (loaded)
        m_historyLoaded.insert(chatId);
    else
        m_historyLoaded.remove(chatId);
}

void ChatsState::setChatBlocked(const QString &chatId, bool blockedByMe, bool blockedByPeer)
{
    const bool blocked = blockedByMe || blockedByPeer;
    // Kept apart from the chat record, so the state is also known for a chat that is not listed.
    m_chatBlocked.insert(chatId, blocked);
    const qsizetype at = indexOfChat(chatId);
    if (at >= 0)
        replaceListedChat(at, m_chats[static_cast<std::size_t>(at)]->copyWith(
                                  {.blockedByMe = blockedByMe, .blockedByPeer = blockedByPeer, .isBlocked = blocked}));
}

void ChatsState::setDeleting(const QString &messageId, bool deleting)
{
    // Worked out before the set is touched; afterwards both cases would look unchanged. Only a
    // real change raises m_mergeInputs, so repeating the same call has no effect there.
    const bool changed = deleting ? !m_deletingMessageIds.contains(messageId) : m_deletingMessageIds.contains(messageId);
    if (deleting)
        m_deletingMessageIds.insert(messageId);
    else
        m_deletingMessageIds.remove(messageId);
    if (changed)
        ++m_mergeInputs;
}

} // namespace velmina
