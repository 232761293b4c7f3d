/*
 * Answers the factory and the availability query with fixed results, needing no protobuf types.
 */
#include "services/livekit/livekit_room.h"

namespace velmina {

std::unique_ptr<GroupCallRoom> makeLiveKitRoom(Clock &, LiveKitRoomOptions) { return makeUnavailableGroupCallRoom(); }

bool liveKitRoomAvailable() { return false; }

} // namespace velmina
