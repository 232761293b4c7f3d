#include "services/broadcast_media.h"

namespace velmina {

QString resolveMediaModeRequest(const QString &requested, const QString &current)
{
    if (requested == QLatin1String("screen") && current == QLatin1String("screen"))
        return QStringLiteral("audio");
    return requested;
}

bool BroadcastOfferGate::tryBegin(const QString &socketId)
{
    if (m_inFlight.contains(socketId)) {
        m_again.insert(socketId);
        return false;
    }
    m_inFlight.insert(socketId);
    return true;
}

bool BroadcastOfferGate::finish(const QString &socketId)
{
    m_inFlight.remove(socketId);
    return m_again.remove(socketId);
}

void BroadcastOfferGate::forget(const QString &socketId)
{
    m_inFlight.remove(socketId);
    m_again.remove(socketId);
}

void BroadcastSpeakerActivityTracker::forget(const QString &userId)
{
    m_levels.remove(userId);
    m_lastActive.remove(userId);
    m_activeSpeakers.remove(userId);
    if (m_dominantSpeaker == userId)
        m_dominantSpeaker.reset();
}

void BroadcastSpeakerActivityTracker::reset()
{
    m_levels.clear();
    m_lastActive.clear();
    m_activeSpeakers.clear();
    m_dominantSpeaker.reset();
}

void BroadcastSpeakerActivityTracker::noteActivity(const QString &userId, std::int64_t atMicros)
{
    if (userId.isEmpty())
        return;
    m_levels[userId] += 1;
    m_lastActive[userId] = atMicros;
}

QStringList BroadcastSpeakerActivityTracker::orderParticipants(const QStringList &ids, const QString &hostId) const
{
    QStringList unique;
    for (const QString &id : ids)
        if (!id.isEmpty() && !unique.contains(id))
            unique << id;
    QStringList ordered;
    if (!hostId.isEmpty() && unique.contains(hostId))
        ordered << hostId;
    if (m_dominantSpeaker && *m_dominantSpeaker != hostId && unique.contains(*m_dominantSpeaker))
        ordered << *m_dominantSpeaker;
    for (const QString &id : unique)
        if (!ordered.contains(id))
            ordered << id;
    return ordered;
}

} // namespace velmina
