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

std::optional<Json> GroupCallService::activeCallForChat(const QString &chatId) const
{
    const QString id = chatId.trimmed();
    if (id.isEmpty())
        return std::nullopt;
    const auto found = m_activeCallsByChat.constFind(id);
    if (found == m_activeCallsByChat.constEnd() || readText(*found, {"status"}) != QLatin1String("active"))
        return std::nullopt;
    return *found;
}

void GroupCallService::setScreenVisible(bool visible)
{
    if (m_screenVisible == visible)
        return;
    m_screenVisible = visible;
    Q_EMIT changed();
}

void GroupCallService::applyCall(const Json &call)
{
    const QString chatId = readText(call, {"chatId"}).trimmed();
    if (chatId.isEmpty())
        return;
    m_activeCallsByChat.insert(chatId, call);
    Q_EMIT changed();
}

void GroupCallService::setRoom(std::optional<Json> call)
{
    m_currentCall = std::move(call);
    if (!m_currentCall)
        m_screenVisible = false;
    Q_EMIT changed();
}

} // namespace velmina
