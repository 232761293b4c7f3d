#include "services/livekit/livekit_signal_frames.h"

#include <climits>

namespace velmina {

std::optional<livekit::SignalResponse> decodeRoomSignalFrame(const char *data, std::size_t size)
{
    if (size > static_cast<std::size_t>(INT_MAX))
        return std::nullopt;
    livekit::SignalResponse response;
    if (!response.ParseFromArray(data, static_cast<int>(size)))
        return std::nullopt;
    return response;
}

GroupCallParticipant roomParticipantFrom(const livekit::ParticipantInfo &info, std::optional<qint64> spoke)
{
    GroupCallParticipant p;
    p.identity = QString::fromStdString(info.identity());
    p.name = QString::fromStdString(info.name());
    p.metadata = QString::fromStdString(info.metadata());
    p.lastSpokeAtMicros = spoke;
    for (const livekit::TrackInfo &track : info.tracks()) {
        const QString sid = QString::fromStdString(track.sid());
        p.publications.append({sid, sid, track.muted()});
    }
    return p;
}

} // namespace velmina
