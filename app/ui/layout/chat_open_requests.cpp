/*
 * Holds the latest chat request until takePending empties the slot; the counters go up with each
 * request, so repeated ones can be told apart.
 */
#include "ui/layout/chat_open_requests.h"

#include "theme/attached.h"

namespace velmina {

ChatOpenRequests::ChatOpenRequests(QWidget *root)
    : QObject(root)
{
}

ChatOpenRequests *ChatOpenRequests::of(const QWidget *widget)
{
    return nearestAttached<ChatOpenRequests>(widget);
}

void ChatOpenRequests::open(ChatSelection selection)
{
    ++m_revealChats;
    Q_EMIT revealChatsChanged();
    m_pending = std::move(selection);
    Q_EMIT pendingChanged();
}

std::optional<ChatSelection> ChatOpenRequests::takePending()
{
    // The slot empties without pendingChanged, so taking a request does not notify listeners
    // again.
    return std::exchange(m_pending, std::nullopt);
}

void ChatOpenRequests::requestChatList()
{
    ++m_revealChatList;
    Q_EMIT revealChatListChanged();
}

} // namespace velmina
