// The chat list in display order (pinned first, then the newest activity)
// and the count behind the unread badge. Screens ask for the order on every
// rebuild, so the sorted copy is kept while the list holds the same chats,
// and a change of presence only swaps objects without sorting again.

#include "state/chats/chats_state.h"

#include "state/chat_states/chat_states.h"

#include <algorithm>

namespace velmina {

namespace {

std::optional<qint64> activityOf(const Chat &chat)
{
    if (chat.lastMessage)
        return chat.lastMessage->createdAt.micros;
    if (chat.updatedAt)
        return chat.updatedAt->micros;
    return std::nullopt;
}

} // namespace

bool ChatsState::comesBefore(const Chat &a, const Chat &b)
{
    if (a.isPinned != b.isPinned)
        return a.isPinned;
    const std::optional<qint64> ta = activityOf(a);
    const std::optional<qint64> tb = activityOf(b);
    // A chat without any activity time has no defined place in its pin
    // group; it goes after the dated ones, which keeps the relation a
    // proper order for the sort.
    if (!ta || !tb)
        return ta.has_value() && !tb.has_value();
    return *ta > *tb;
}

bool ChatsState::sortsAlike(const Chat &a, const Chat &b)
{
    return a.isPinned == b.isPinned && activityOf(a) == activityOf(b);
}

const Chat *ChatsState::presenceBaseOf(const ChatPtr &chat) const
{
    const auto it = m_presenceOnlyBase.find(chat.get());
    if (it != m_presenceOnlyBase.end() && !it->second.copy.expired())
        return it->second.base.get();
    return chat.get();
}

ChatPtr ChatsState::presenceOnlyBaseOf(const ChatPtr &chat) const
{
    const auto it = chat ? m_presenceOnlyBase.find(chat.get()) : m_presenceOnlyBase.end();
    if (it != m_presenceOnlyBase.end() && !it->second.copy.expired())
        return it->second.base;
    return chat;
}

void ChatsState::replacePresenceOnly(const ChatPtr &replaced, const ChatPtr &copy)
{
    if (!replaced || !copy)
        return;
    std::erase_if(m_presenceOnlyBase, [](const auto &entry) { return entry.second.copy.expired(); });
    const auto chain = m_presenceOnlyBase.find(replaced.get());
    ChatPtr base = chain != m_presenceOnlyBase.end() && !chain->second.copy.expired() ? chain->second.base : replaced;
    m_presenceOnlyBase[copy.get()] = PresenceBase{copy, std::move(base)};
    const qsizetype at = indexOfChat(replaced->id);
    if (at >= 0 && m_chats[static_cast<std::size_t>(at)] == replaced)
        replaceListedChat(at, copy);
}

ChatsState::ChatList ChatsState::sortedChats()
{
    const bool sameLength = m_sorted && m_sortedKey && m_sortedKey->size() == m_chats.size();
    if (sameLength && *m_sortedKey == m_chats)
        return m_sorted;
    if (sameLength) {
        const std::vector<ChatPtr> &key = *m_sortedKey;
        // A chat replaced by a copy that changed only presence, or by one
        // that sorts alike at the same place (the stable order is made of the
        // places and what is compared), keeps its place in the order.
        bool inPlace = true;
        QHash<const Chat *, ChatPtr> replacements;
        for (std::size_t i = 0; i < m_chats.size() && inPlace; ++i) {
            if (key[i] == m_chats[i])
                continue;
            inPlace = presenceBaseOf(key[i]) == presenceBaseOf(m_chats[i]) ||
                      sortsAlike(*key[i], *m_chats[i]);
            // A chat listed twice must be replaced by the same one at both places.
            const auto known = replacements.constFind(key[i].get());
            inPlace = inPlace && (known == replacements.constEnd() || *known == m_chats[i]);
            replacements.insert(key[i].get(), m_chats[i]);
        }
        if (inPlace) {
            auto swapped = std::make_shared<std::vector<ChatPtr>>(*m_sorted);
            for (ChatPtr &chat : *swapped)
                if (const auto it = replacements.constFind(chat.get()); it != replacements.constEnd())
                    chat = *it;
            m_sortedKey = std::make_shared<const std::vector<ChatPtr>>(m_chats);
            m_sorted = std::move(swapped);
            return m_sorted;
        }
    }
    m_sortedKey = std::make_shared<const std::vector<ChatPtr>>(m_chats);
    auto sorted = std::make_shared<std::vector<ChatPtr>>(m_chats);
    std::stable_sort(sorted->begin(), sorted->end(),
                     [](const ChatPtr &a, const ChatPtr &b) { return comesBefore(*a, *b); });
    m_sorted = std::move(sorted);
    return m_sorted;
}

int ChatsState::unreadChatsCount() const
{
    return static_cast<int>(std::count_if(m_chats.begin(), m_chats.end(), [&](const ChatPtr &chat) {
        return !isArchived(chat->id) && (chat->unreadCount > 0 || isMarkedUnread(chat->id));
    }));
}

bool ChatsState::isArchived(const QString &chatId) const
{
    return state().chatStates().isArchived(chatId);
}

bool ChatsState::isMarkedUnread(const QString &chatId) const
{
    return state().chatStates().isMarkedUnread(chatId);
}

void ChatsState::clearMarkedUnread(const QString &chatId)
{
    state().chatStates().clearMarkedUnread(chatId);
}

} // namespace velmina
