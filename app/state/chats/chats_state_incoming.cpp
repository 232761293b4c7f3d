// What the realtime socket reports about single messages: a new message, an
// edit, a deletion (for everyone or for this user alike) and a chat's pinned
// list. A deleted message leaves the store, its chat's preview and pinned
// list, stops counting as unread and stays hidden on this device; replies
// and pin notices that name it are masked, never the message's own text.

#include "state/chats/chats_state.h"

#include "l10n/tr.h"
#include "state/messages/messages_state.h"
#include "storage/indexed_message_store.h"
#include "utils/async.h"

#include <algorithm>

namespace velmina {

namespace {

// The only two message contents whose meta pinTargetOf masks.
const QString kPinned = QStringLiteral("sys_msg_pinned");
const QString kUnpinned = QStringLiteral("sys_msg_unpinned");

// A deletion may name a message by one of its other identity strings, so comparing the id alone
// would miss it.
bool matchesDeleted(const Message &message, const QString &id)
{
    return message.id == id || identityStringsOf(message).contains(id);
}

} // namespace

// A message that arrives already deleted takes the deletion path and is never stored.
void ChatsState::applyIncomingMessage(const MessagePtr &incoming)
{
    if (!incoming)
        return;
    if (incoming->deletedForEveryone) {
        onMessageDeleted(incoming->chatId, incoming->id);
        return;
    }
    // The store puts the message in this account's terms itself (the
    // sender's contact name, the pinned mark), which never changes its chat:
    // doing that here as well was a second pass over every message of a
    // burst.
    const QString chatId = incoming->chatId;
    // Asked before storing, so the answer tells whether the chat was listed when the message came.
    const bool listed = indexOfChat(chatId) >= 0;
    storeMessage(incoming, {.countUnread = true});
    if (!listed && !chatId.isEmpty())
        spawnDetached(refreshChats());
    // Comes after the store step, which was told to count unread messages, so that an open chat's
    // new message is there to be marked read.
    if (state().isChatOpen(chatId))
        state().messages().markReadIfOpen(chatId);
    // Windows notifications for the other chats are raised by the
    // notifications area.
}

void ChatsState::onMessageUpdated(const MessagePtr &message)
{
    if (!message)
        return;
    if (message->deletedForEveryone) {
        onMessageDeleted(message->chatId, message->id);
        return;
    }
    // An edit is no new message, so it must not raise the unread count.
    storeMessage(normalizeMessage(message), {.countUnread = false});
}

// Works in a fixed order: collect the matching messages and their chats, hide the ids, mask what
// refers to them, remove the messages, then recompute previews and unread counts. Each step relies
// on the ones before it.
void ChatsState::onMessageDeleted(const QString &chatIdGiven, const QString &messageIdGiven)
{
    const QString id = messageIdGiven.trimmed();
    if (id.isEmpty())
        return;
    const QString given = chatIdGiven.trimmed();
    IndexedMessageStore &messages = store();

    // These pointers keep the messages alive after they leave the store; the timers and unread
    // counts below still read them.
    std::vector<MessagePtr> affected;
    QSet<QString> touched;
    for (const MessagePtr &stored : messages) {
        if (!matchesDeleted(*stored, id))
            continue;
        MessagePtr message = stored;
        // A message stored without a chat is put down to the chat the event names, or the per-chat
        // steps below would pass it over. Only this copy changes, not the stored message.
        if (message->chatId.isEmpty() && !given.isEmpty())
            message = message->copyWith({.chatId = given});
        if (!message->chatId.isEmpty())
            touched.insert(message->chatId);
        affected.push_back(std::move(message));
    }
    // The named chat counts even when nothing of it is loaded: the id is then hidden before a
    // later load can bring the message.
    if (!given.isEmpty())
        touched.insert(given);
    // A chat's preview may show a message that the store does not hold; this also finds the chat
    // when the event names none.
    for (const ChatPtr &chat : m_chats) {
        if (!chat->lastMessage || !matchesDeleted(*chat->lastMessage, id))
            continue;
        touched.insert(chat->id);
        MessagePtr last = chat->lastMessage;
        if (last->chatId.isEmpty())
            last = last->copyWith({.chatId = chat->id});
        const bool known = std::any_of(affected.begin(), affected.end(), [&](const MessagePtr &m) {
            return m->chatId == last->chatId && m->id == last->id;
        });
        if (!known)
            affected.push_back(std::move(last));
    }

    QHash<QString, QStringList> idsByChat;
    for (const QString &chatId : touched) {
        // If the event names t1 and the stored message has the id m1 with t1 among its identity
        // strings, both end up here, so a reply quoting m1 is masked too.
        QStringList ids{id};
        for (const MessagePtr &message : affected)
            if (message->chatId == chatId)
                ids << message->id << identityStringsOf(*message);
        ids.removeDuplicates();
        idsByChat.insert(chatId, ids);
        // Must come before applyDeletedMessages, whose masking asks the hidden set and would
        // otherwise find nothing to mask.
        hideMessageIds(chatId, ids);
    }
    // One save after the loop covers all chats, as it writes the whole hidden table.
    if (!touched.isEmpty())
        saveHiddenMessages();
    for (const QString &chatId : touched) {
        const QStringList &ids = idsByChat[chatId];
        applyDeletedMessages(chatId, QSet<QString>(ids.begin(), ids.end()));
    }

    const qsizetype before = messages.length();
    messages.removeWhere([&](const MessagePtr &stored) { return matchesDeleted(*stored, id); });
    const bool removed = messages.length() != before;
    for (const MessagePtr &message : affected)
        m_expiryTimers.erase(message->id);
    // With nothing removed and no chat concerned, there is nothing to redraw or save.
    if (!removed && touched.isEmpty())
        return;

    for (const QString &chatId : touched) {
        // Needs the removal above to be done: it picks the newest visible message left in the
        // store, or clears the preview.
        refreshChatPreview(chatId);
        // A set of ids, so a message gathered twice under one id in this chat lowers the count
        // once.
        QSet<QString> unread;
        for (const MessagePtr &message : affected)
            if (message->chatId == chatId && countsAsUnread(*message))
                unread.insert(message->id);
        const qsizetype at = indexOfChat(chatId);
        if (!unread.isEmpty() && at >= 0) {
            // Read again here, because refreshChatPreview may have replaced the record; a copy of
            // the older one would bring the deleted preview back.
            const ChatPtr &chat = m_chats[static_cast<std::size_t>(at)];
            // Five unread with one deleted gives four; a count already at zero stays there.
            const qint64 lowered = std::max<qint64>(0, chat->unreadCount - unread.size());
            if (lowered != chat->unreadCount)
                replaceListedChat(at, chat->copyWith({.unreadCount = lowered}));
        }
    }
    bumpMessagesVersion(touched);
    scheduleChatsCacheSave();
    state().notifyListenersAbout(ChangedChats::of(touched));
}

// Expects the ids to be in the hidden set already. They serve here to clear the pins; the masking
// goes by the hidden set, so it also catches references to messages hidden earlier.
void ChatsState::applyDeletedMessages(const QString &chatId, const QSet<QString> &ids)
{
    for (const QString &id : ids)
        m_pinnedPayloads.remove(chatId + QLatin1Char(':') + id);
    IndexedMessageStore &messages = store();
    for (qsizetype i = 0; i < messages.length(); ++i) {
        const MessagePtr &message = messages[i];
        if (message->chatId != chatId)
            continue;
        MessagePtr masked = markMessageDeleted(message);
        // The same pointer back means nothing was masked, so untouched messages are not written to
        // the store again.
        if (masked != message)
            messages.set(i, std::move(masked));
    }
    const qsizetype at = indexOfChat(chatId);
    if (at >= 0) {
        const ChatPtr &chat = m_chats[static_cast<std::size_t>(at)];
        // Pins and preview are gathered into one change, so the chat is replaced at most once.
        Chat::Changes changes;
        bool changed = false;
        if (chat->pinnedMessages && chat->pinnedMessages->is_array()) {
            Json kept = Json::array();
            for (const Json &entry : *chat->pinnedMessages)
                if (!ids.contains(pinnedMessageIdOf(entry)))
                    kept.push_back(entry);
            // Filtering only takes entries out, so equal sizes mean an equal list.
            if (kept.size() != chat->pinnedMessages->size()) {
                changes.pinnedMessages = std::move(kept);
                changed = true;
            }
        }
        if (chat->lastMessage) {
            // The preview may be another message that quotes the deleted one.
            MessagePtr masked = markMessageDeleted(chat->lastMessage);
            if (masked != chat->lastMessage) {
                changes.lastMessage = std::move(masked);
                changed = true;
            }
        }
        if (changed)
            replaceListedChat(at, chat->copyWith(changes));
    }
    state().messages().scheduleWarmCacheSave(chatId);
}

// Masks what a message says about hidden messages, not the message itself. Returns the same
// pointer when nothing changes, which the callers rely on to tell.
MessagePtr ChatsState::markMessageDeleted(const MessagePtr &message) const
{
    MessagePtr result = message;
    if (message->systemMeta) {
        Json meta = pinTargetOf(message->chatId, message->content.value_or(QString()), *message->systemMeta);
        if (meta != *message->systemMeta)
            result = result->copyWith({.systemMeta = std::move(meta)});
    }
    if (!message->replyTo)
        return result;
    const Json &reply = *message->replyTo;
    // The quote may be a whole map or just the bare id.
    const QString quoted = reply.is_object() ? idToString(field(reply, {"_id", "id"})) : idToString(&reply);
    if (quoted.isEmpty() || !isHiddenId(message->chatId, quoted))
        return result;
    // Replaces the quote whole, so its former text, sender and media go with it; only the id is
    // kept.
    const Json placeholder{{"_id", quoted.toStdString()},
                           {"content", l10n::tr(QStringLiteral("Сообщение удалено")).toStdString()},
                           {"type", "text"},
                           {"deletedForEveryone", true}};
    // Keeps a second pass over the same message from making a new copy.
    if (reply == placeholder)
        return result;
    return result->copyWith({.replyTo = placeholder});
}

Json ChatsState::pinTargetOf(const QString &chatId, const QString &content, const Json &meta) const
{
    if ((content != kPinned && content != kUnpinned) || !meta.is_object())
        return meta;
    const QString target = idToString(field(meta, {"targetMessageId", "targetId"}));
    if (target.isEmpty() || !isHiddenId(chatId, target))
        return meta;
    // True for a meta masked before, which is returned as it is.
    const bool masked = readText(meta, {"targetType"}) == u"deleted" && !meta.contains("targetText") &&
                        !meta.contains("targetFileName") && !meta.contains("newValue");
    if (masked)
        return meta;
    // Only what shows the target's content is taken out; the target's id stays, so the notice can
    // still be matched.
    Json copy = meta;
    copy.erase("targetText");
    copy.erase("targetFileName");
    copy.erase("newValue");
    copy["targetType"] = "deleted";
    return copy;
}

namespace {

// How long an own pin answer waits for its echo; one that never comes (the
// socket was down) does not hold back later events for longer.
constexpr std::int64_t kPinnedEchoWaitMicros = 15'000'000;

} // namespace

// Notes the answer as it came, since the echo is recognised by comparing the same raw entries,
// then shows it at once.
void ChatsState::applyPinnedAnswer(const QString &chatId, const Json &entries)
{
    std::vector<PinnedEcho> &echoes = m_pinnedEchoes[chatId];
    echoes.push_back({entries, clock().nowMicros()});
    applyPinnedList(chatId, entries);
}

// With own answers A and then B shown, the echo of A is dropped, as it would bring the older list
// back for a moment; the echo of B is applied. A list that matches no own answer is applied even
// while echoes are awaited.
void ChatsState::onPinnedMessagesUpdate(const QString &chatId, const Json &entries)
{
    const auto pending = m_pinnedEchoes.find(chatId);
    if (pending != m_pinnedEchoes.end()) {
        std::vector<PinnedEcho> &echoes = *pending;
        const std::int64_t stale = clock().nowMicros() - kPinnedEchoWaitMicros;
        std::erase_if(echoes, [&](const PinnedEcho &echo) { return echo.at < stale; });
        // The socket keeps the server's order: the echo of an own answer
        // also stands for the earlier answers whose echoes never came.
        const auto echo = std::find_if(echoes.begin(), echoes.end(),
                                       [&](const PinnedEcho &own) { return own.entries == entries; });
        const bool ownEcho = echo != echoes.end();
        // If A's echo was lost, B's echo removes both, so A does not wait on.
        if (ownEcho)
            echoes.erase(echoes.begin(), std::next(echo));
        // Taken before the erase below, after which the echoes reference is no longer valid.
        const bool newerApplied = !echoes.empty();
        if (echoes.empty())
            m_pinnedEchoes.erase(pending);
        if (ownEcho && newerApplied)
            return; // the list of a later own answer is shown already
    }
    applyPinnedList(chatId, entries);
}

void ChatsState::applyPinnedList(const QString &chatId, const Json &entries)
{
    // Anything but an array counts as an empty list.
    Json maps = Json::array();
    if (entries.is_array())
        for (const Json &entry : entries)
            if (entry.is_object())
                maps.push_back(entry);
    const qsizetype at = indexOfChat(chatId);
    // Copied before the chat is replaced, for the hydration to draw on; null when the chat is
    // unlisted or has no pins yet.
    const Json previous = at >= 0 && m_chats[static_cast<std::size_t>(at)]->pinnedMessages
                              ? *m_chats[static_cast<std::size_t>(at)]->pinnedMessages
                              : Json();
    Json merged = hydratePinnedMessages(chatId, maps, previous);
    // Collected before the merged list is moved into the chat.
    QSet<QString> pinned;
    for (const Json &entry : merged)
        if (const QString id = pinnedMessageIdOf(entry); !id.isEmpty())
            pinned.insert(id);
    if (at >= 0)
        replaceListedChat(at, m_chats[static_cast<std::size_t>(at)]->copyWith({.pinnedMessages = std::move(merged)}));
    IndexedMessageStore &messages = store();
    // Sets and clears the mark alike, and runs for an unlisted chat too, whose messages may be
    // loaded.
    for (qsizetype i = 0; i < messages.length(); ++i) {
        const MessagePtr &message = messages[i];
        if (message->chatId != chatId)
            continue;
        const bool isPinned = pinned.contains(message->id);
        if (message->isPinned != isPinned)
            messages.set(i, message->copyWith({.isPinned = isPinned}));
    }
    bumpMessagesVersion({chatId});
    state().notifyListenersAbout(ChangedChats::of(chatId));
}

} // namespace velmina
