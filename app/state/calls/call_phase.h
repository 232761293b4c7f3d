#pragma once

namespace velmina {

// The phase of the one-to-one call.
enum class CallPhase { idle, outgoingRinging, incomingRinging, connecting, connected, reconnecting, ending, minimized };

} // namespace velmina
