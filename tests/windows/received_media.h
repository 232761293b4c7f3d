#pragma once

// What a call's media have brought in, counted the same on both systems; and
// the word the Linux party of a Windows test leaves in a file both see
// (Wine reaches the Linux file system as drive Z:): what it received, or
// what the Windows side is to join.

#include "services/broadcast_peer_media.h"
#include "services/channel_broadcast_service.h"
#include "services/group_call_service.h"
#include "services/webrtc_service.h"

#include "utils/json.h"

#include <QtCore/QFile>
#include <QtCore/QSaveFile>

#include <algorithm>
#include <optional>

namespace velmina::testing {

struct ReceivedMedia {
    qint64 audio = 0;
    qint64 video = 0;
};

inline ReceivedMedia receivedBy(const WebRTCService &media)
{
    ReceivedMedia received;
    if (const MediaStreamPtr &remote = media.remoteStream()) {
        for (const auto &track : remote->audioTracks())
            received.audio += track->buffersReceived();
        for (const auto &track : remote->videoTracks())
            received.video += track->buffersReceived();
    }
    return received;
}

// How loud the other party plays at this side's output (playedPeak of its
// received sound: 0 for silence or none).
inline double playedPeakOf(const WebRTCService &media)
{
    double loudest = 0;
    if (const MediaStreamPtr &remote = media.remoteStream())
        for (const auto &track : remote->audioTracks())
            loudest = std::max(loudest, track->playedPeak());
    return loudest;
}

// The frames of every picture of `identity` the group call's room receives.
inline qint64 groupVideoFramesOf(const GroupCallService &calls, const QString &identity)
{
    qint64 frames = 0;
    if (!calls.room())
        return 0;
    for (const GroupCallParticipant &participant : calls.participants())
        if (participant.identity == identity)
            for (const GroupCallTrackPublication &publication : participant.publications)
                if (const MediaStreamPtr video = calls.room()->videoStream(identity, publication.id))
                    for (const auto &track : video->videoTracks())
                        frames += track->buffersReceived();
    return frames;
}

// What a broadcast's viewer has from its host: the frames of the host's
// picture the stage shows (0 while none is shown) and the sound of every
// connection of the broadcast's media.
inline ReceivedMedia receivedFromHost(ChannelBroadcastService &broadcasts, const QString &hostId)
{
    ReceivedMedia received;
    for (const ChannelBroadcastVideoFeed &feed : broadcasts.videoFeeds())
        if (feed.id == hostId && !feed.isLocal && feed.renderer && feed.renderer->source())
            for (const MediaTrackPtr &track : feed.renderer->source()->videoTracks())
                received.video += track->buffersReceived();
    if (const auto *media = dynamic_cast<const BroadcastPeerMedia *>(&broadcasts.media()))
        for (const QString &socket : media->peerSockets())
            if (const PeerConnectionPtr peer = media->peerOf(socket))
                for (const MediaStreamPtr &stream : peer->remoteStreams())
                    for (const MediaTrackPtr &track : stream->audioTracks())
                        received.audio += track->buffersReceived();
    return received;
}

// The party's word (a JSON object), written whole or not at all, so that a
// reader never sees half of it.
inline bool writeReport(const QString &path, const Json &word)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray::fromStdString(dumpJson(word)));
    return file.commit();
}

// None until the party has written it.
inline std::optional<Json> readReport(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<Json> word = parseJson(file.readAll());
    return word && word->is_object() ? word : std::nullopt;
}

} // namespace velmina::testing
