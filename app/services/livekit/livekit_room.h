#pragma once

// The group call room over the room server's own signalling: a WebSocket to
// "<url>/rtc?access_token=<room token>" (wss only; the room token of the
// call's join, never the account's bearer token) carrying protobuf frames.
// It joins, keeps the link alive with pings, follows the participants, who
// speaks and their tracks, announces its own tracks and leaves. Builds
// without the protobuf library make the room that never connects.

#include "services/group_call_room.h"

#include <QtNetwork/QSslConfiguration>
#include <memory>

namespace velmina {

class Clock;

struct LiveKitRoomOptions {
    // Trusted for the room's TLS as for the API's.
    QSslConfiguration ssl;
    // The time a join may take before it counts as failed.
    int joinTimeoutMs = 10'000;
};

std::unique_ptr<GroupCallRoom> makeLiveKitRoom(Clock &clock, LiveKitRoomOptions options);
// Whether this build carries the room client.
bool liveKitRoomAvailable();

} // namespace velmina
