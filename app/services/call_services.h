#pragma once

// The call services as the session code sees them: the one-to-one call
// media (webrtc_service.h), the channel broadcast service
// (channel_broadcast_service.h) and the group call service; the session
// code only reads whether something is live and is told of their changes.

#include "models/channel_broadcast.h"
#include "services/channel_broadcast_service.h"
#include "services/call_ice.h"
#include "services/call_media.h"
#include "services/group_call_service.h"
#include "services/webrtc_service.h"
