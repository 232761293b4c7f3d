#include "services/call_services.h"


namespace velmina {

std::optional<ChannelBroadcast> ChannelBroadcastService::liveBroadcastForChat(const QString &chatId) const
{
    const auto found = m_broadcastsByChat.constFind(chatId.trimmed());
    if (found == m_broadcastsByChat.constEnd() || !found->isLive())
        return std::nullopt;
    return *found;
}

void ChannelBroadcastService::setScreenVisible(bool visible)
{
    if (m_screenVisible == visible)
        return;
    m_screenVisible = visible;
    Q_EMIT changed();
}

void ChannelBroadcastService::applyBroadcast(const ChannelBroadcast &broadcast)
{
    if (broadcast.id.isEmpty() || broadcast.chatId.isEmpty())
        return;
    m_broadcastsByChat.insert(broadcast.chatId, broadcast);
    if (m_current && m_current->id == broadcast.id)
        m_current = broadcast;
    Q_EMIT changed();
}

void ChannelBroadcastService::setSession(std::optional<ChannelBroadcast> broadcast)
{
    m_joined = broadcast.has_value();
    m_current = std::move(broadcast);
    if (m_current)
        m_broadcastsByChat.insert(m_current->chatId, *m_current);
    Q_EMIT changed();
}

} // namespace velmina
