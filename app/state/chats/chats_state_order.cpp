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

namespace {

// The list's chats in the order of `places` (the place in the list of each,
// first to last). The handles are copied in the list's order, where their
// chats were made one after another, and then moved: copied in the sorted
// order, each copy reached a chat far from the one before.
ChatsState::ChatList gathered(const std::vector<ChatPtr> &list, const std::vector<std::uint32_t> &places)
{
    std::vector<ChatPtr> held(list);
    auto sorted = std::make_shared<std::vector<ChatPtr>>();
    sorted->reserve(places.size());
    for (const std::uint32_t place : places)
        sorted->push_back(std::move(held[place]));
    return sorted;
}

} // namespace

ChatsState::SortedOrder ChatsState::sortedOrderOf(const std::vector<ChatPtr> &list)
{
    // Plain pointers with their places are sorted, stably: chats that sort
    // alike keep the order of their places, as a sort of the chats
    // themselves would, and no handle's count is touched while they move.
    struct Placed {
        const Chat *chat;
        std::uint32_t place;
    };
    std::vector<Placed> byOrder;
    byOrder.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        byOrder.push_back({list[i].get(), static_cast<std::uint32_t>(i)});
    std::stable_sort(byOrder.begin(), byOrder.end(),
                     [](const Placed &a, const Placed &b) { return comesBefore(*a.chat, *b.chat); });
    SortedOrder order;
    order.places.reserve(list.size());
    for (const Placed &placed : byOrder)
        order.places.push_back(placed.place);
    order.sorted = gathered(list, order.places);
    return order;
}

ChatsState::ChatList ChatsState::sortedChats()
{
    const bool sameLength = m_sorted && m_sortedKey && m_sortedKey->size() == m_chats.size() &&
                            m_sortedPlaces.size() == m_chats.size();
    if (sameLength && *m_sortedKey == m_chats)
        return m_sorted;
    if (sameLength) {
        const std::vector<ChatPtr> &key = *m_sortedKey;
        // A chat replaced by one that sorts alike at the same place (the
        // stable order is made of the places and what is compared), or by a
        // copy that changed only presence, keeps its place in the order:
        // the order of places stands, and only the chats at them are taken
        // again, each place on its own (a chat listed twice may be replaced
        // by two). No chat is compared but the replaced ones.
        bool inPlace = true;
        for (std::size_t i = 0; i < m_chats.size() && inPlace; ++i)
            inPlace = key[i] == m_chats[i] || sortsAlike(*key[i], *m_chats[i]) ||
                      presenceBaseOf(key[i]) == presenceBaseOf(m_chats[i]);
        if (inPlace) {
            m_sortedKey = std::make_shared<const std::vector<ChatPtr>>(m_chats);
            m_sorted = gathered(m_chats, m_sortedPlaces);
            return m_sorted;
        }
    }
    m_sortedKey = std::make_shared<const std::vector<ChatPtr>>(m_chats);
    SortedOrder order = sortedOrderOf(m_chats);
    m_sorted = std::move(order.sorted);
    m_sortedPlaces = std::move(order.places);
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
