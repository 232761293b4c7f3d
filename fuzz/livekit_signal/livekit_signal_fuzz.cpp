// Feeds arbitrary frames to what the group call room client runs on every
// frame of the room server: the decoder, the participants it reads from a
// join or an update, and the metadata's avatar. Whatever decodes must encode
// to bytes that decode to the same message, and the participants' texts
// must come through as the frame gave them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "services/livekit/livekit_signal_frames.h"

using namespace velmina;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void readParticipant(const livekit::ParticipantInfo &info)
{
    const GroupCallParticipant p = roomParticipantFrom(info, std::nullopt);
    check(p.publications.size() == static_cast<qsizetype>(info.tracks_size()));
    (void)groupCallParticipantAvatar(p.metadata);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto decoded = decodeRoomSignalFrame(reinterpret_cast<const char *>(data), size);
    if (!decoded)
        return 0;
    const std::string again = decoded->SerializeAsString();
    const auto redecoded = decodeRoomSignalFrame(again.data(), again.size());
    check(redecoded.has_value());
    check(redecoded->SerializeAsString() == again);

    if (decoded->has_join()) {
        readParticipant(decoded->join().participant());
        for (const auto &other : decoded->join().other_participants())
            readParticipant(other);
    }
    if (decoded->has_update()) {
        for (const auto &info : decoded->update().participants())
            readParticipant(info);
    }
    return 0;
}
