/*
 * Turns the bytes of one signalling frame into a protobuf message, and the numbers and records
 * inside such a message into the app's own call types. No function keeps state, so they can be
 * called in any order. The participant conversion runs each track through the kind and source
 * mappings.
 */
#include "services/livekit/livekit_signal_frames.h"

#include <climits>

namespace velmina {

std::optional<livekit::SignalResponse> decodeRoomSignalFrame(const char *data, std::size_t size)
{
    // ParseFromArray takes its length as an int, so a larger size would be cut by the cast below.
    if (size > static_cast<std::size_t>(INT_MAX))
        return std::nullopt;
    livekit::SignalResponse response;
    if (!response.ParseFromArray(data, static_cast<int>(size)))
        return std::nullopt;
    return response;
}

GroupCallTrackKind roomTrackKind(int type)
{
    // Data tracks carry no picture or sound: read as audio, never shown.
    return type == livekit::VIDEO ? GroupCallTrackKind::video : GroupCallTrackKind::audio;
}

GroupCallTrackSource roomTrackSource(int source)
{
    switch (source) {
    case livekit::CAMERA:
        return GroupCallTrackSource::camera;
    case livekit::MICROPHONE:
        return GroupCallTrackSource::microphone;
    case livekit::SCREEN_SHARE:
        return GroupCallTrackSource::screenShare;
    default:
        // The screen's sound is not a picture of it.
        return GroupCallTrackSource::unknown;
    }
}

GroupCallConnectionQuality roomConnectionQuality(int quality)
{
    // The numbers are no scale to compare: 2 is the best link, while 3 is a lost one.
    switch (quality) {
    case 0:
        return GroupCallConnectionQuality::poor;
    case 1:
        return GroupCallConnectionQuality::good;
    case 2:
        return GroupCallConnectionQuality::excellent;
    case 3:
        return GroupCallConnectionQuality::lost;
    default:
        return GroupCallConnectionQuality::unknown;
    }
}

GroupCallParticipant roomParticipantFrom(const livekit::ParticipantInfo &info, std::optional<qint64> spoke)
{
    // The record is built anew from `info`, so the speaking time has to be handed in or an update
    // would drop it.
    GroupCallParticipant p;
    p.identity = QString::fromStdString(info.identity());
    p.name = QString::fromStdString(info.name());
    p.metadata = QString::fromStdString(info.metadata());
    p.lastSpokeAtMicros = spoke;
    for (const livekit::TrackInfo &track : info.tracks()) {
        const QString sid = QString::fromStdString(track.sid());
        // No track until its media are subscribed (the room fills it in).
        p.publications.append({sid, QString(), track.muted(), roomTrackKind(track.type()), roomTrackSource(track.source())});
    }
    return p;
}

} // namespace velmina
