#pragma once

// Reading the room server's frames, apart from the socket so that a fuzzer
// runs exactly what the room client runs on every frame.

#include "livekit_signal.pb.h"
#include "services/group_call_room.h"

#include <cstddef>
#include <optional>

namespace velmina {

// None for a frame that does not decode.
std::optional<livekit::SignalResponse> decodeRoomSignalFrame(const char *data, std::size_t size);

// The wire's track type, track source and connection quality (poor, good,
// excellent, lost) in the room client's terms; what it does not know reads
// as audio, unknown source, unknown quality.
GroupCallTrackKind roomTrackKind(int type);
GroupCallTrackSource roomTrackSource(int source);
GroupCallConnectionQuality roomConnectionQuality(int quality);
// The room's participant as the service reads it; `spoke` carries the time
// it last spoke over from the earlier record.
GroupCallParticipant roomParticipantFrom(const livekit::ParticipantInfo &info, std::optional<qint64> spoke);

} // namespace velmina
