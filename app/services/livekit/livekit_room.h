#pragma once

// The group call room over the room server's own signalling: a WebSocket to
// "<url>/rtc?access_token=<room token>" (wss only; the room token of the
// call's join, never the account's bearer token) carrying protobuf frames.
// It joins, keeps the link alive with pings, follows the participants, who
// speaks and their tracks, announces its own tracks and leaves. With a media
// layer it publishes the own tracks on a publisher peer connection (offered
// by us) and takes the others' on a subscriber one (offered by the server),
// both negotiated and trickled over the same signalling. Builds without the
// protobuf library make the room that never connects.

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
    // The layer of the room's peer connections and captures; none keeps the
    // room to its signalling (tracks are announced, no media flows).
    std::shared_ptr<PeerConnectionFactory> media;
    // The peer connections' configuration ({"iceServers": [...]}).
    Json peerConfiguration = Json::object();
};

std::unique_ptr<GroupCallRoom> makeLiveKitRoom(Clock &clock, LiveKitRoomOptions options);
// Whether this build carries the room client.
bool liveKitRoomAvailable();

} // namespace velmina
