/*
 * Builds the list of JSON maps that the chat screen shows for one chat and hands back the same
 * list object while its inputs are unchanged. A request first compares a cheap key of versions and
 * counts, then a signature over the addresses of the kept messages, and only when both differ does
 * it build a new list. Even then a message whose stored object is unchanged keeps its old map. The
 * memo per chat holds the stored messages as well as the maps, so a remembered address cannot be
 * taken by another message while the memo lives.
 */
#include "state/message_view/chat_message_view.h"

#include "state/chats/chats_state.h"
#include "state/messages/messages_state.h"
#include "storage/indexed_message_store.h"

namespace velmina {

namespace {

quint64 mix(quint64 seed, quint64 value)
{
    // 64-bit hash combine (the golden ratio constant spreads the bits).
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

const ChatMessageView::MessageMaps &emptyMaps()
{
    // One shared object for the whole run, so callers that compare list pointers see no change
    // between two empty answers.
    static const auto empty = std::make_shared<const std::vector<ChatMessageView::MessageMap>>();
    return empty;
}

} // namespace

ChatMessageView::MessageMaps ChatMessageView::chatMessageMaps(const QString &chatId)
{
    // Checked before the memo, so a list built earlier is not handed out while the chat may not be
    // shown.
    if (!state().messages().canShowChatMessages(chatId))
        return emptyMaps();
    ChatsState &chats = state().chats();
    chats.touchChatMessages(chatId);
    chats.commitMessagesVersion();

    const std::optional<DateTimeUs> cleared = chats.clearedHistoryAt(chatId);
    const QStringList hiddenList = chats.hiddenIds(chatId);
    const Key key{chats.messagesEpoch(), chats.chatMessagesVersion(chatId),
                  cleared ? std::optional(cleared->micros) : std::nullopt, hiddenList.size(), chats.deletingCount()};
    Memo &memo = m_memos[chatId];
    // A fresh memo has null maps, so its default key can never pass for a hit.
    if (memo.maps && memo.key == key)
        return memo.maps;

    quint64 signature = mix(mix(mix(0, cleared ? static_cast<quint64>(cleared->micros) : 0), hiddenList.size()),
                            static_cast<quint64>(key.deleting));
    // Each kept message as stored and as shown.
    std::vector<std::pair<MessagePtr, MessagePtr>> kept;
    const MessageView stored = state().messageStore().messagesOf(chatId);
    for (const MessagePtr &message : stored) {
        if (!message || (cleared && message->createdAt.micros <= cleared->micros) || chats.isHidden(chatId, *message) ||
            chats.isDeleting(message->id))
            continue;
        // The reactions area lays its pending reactions over the message here.
        signature = mix(signature, reinterpret_cast<quintptr>(message.get()));
        // The pair keeps both objects: the stored one decides identity in the signature and in the
        // entries, the shown one is what gets converted.
        kept.emplace_back(message, chats.markMessageDeleted(message));
    }
    // The key moved but the same objects remain in the same order, so the old list still holds.
    // Storing the new key lets the next call stop at the cheap check.
    if (memo.maps && memo.signature == signature) {
        memo.key = key;
        return memo.maps;
    }

    auto maps = std::make_shared<std::vector<MessageMap>>();
    maps->reserve(kept.size());
    QHash<QString, std::pair<MessagePtr, MessageMap>> entries;
    entries.reserve(static_cast<qsizetype>(kept.size()));
    for (const auto &[message, shown] : kept) {
        const auto previous = memo.entries.constFind(message->id);
        MessageMap map = previous != memo.entries.cend() && previous->first == message
                             ? previous->second
                             : std::make_shared<const Json>(shown->toJson());
        // The list takes its copy first; the next line moves the map away, so in the other order
        // the list would receive a null pointer.
        maps->push_back(map);
        entries.insert(message->id, {message, std::move(map)});
    }
    memo.key = key;
    memo.signature = signature;
    memo.maps = std::move(maps);
    memo.entries = std::move(entries);
    m_lastSignatures.insert(chatId, signature);
    return memo.maps;
}

std::optional<quint64> ChatMessageView::lastSignature(const QString &chatId) const
{
    const auto it = m_lastSignatures.constFind(chatId);
    return it == m_lastSignatures.cend() ? std::nullopt : std::optional(*it);
}

// Leaves m_lastSignatures alone, so lastSignature still answers after the memo is gone.
void ChatMessageView::forget(const QString &chatId) { m_memos.remove(chatId); }

void ChatMessageView::clear()
{
    m_memos.clear();
}

} // namespace velmina
