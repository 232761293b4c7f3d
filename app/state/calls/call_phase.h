#pragma once

namespace velmina {

// The phase of the one-to-one call; only "idle" matters to the session code.
enum class CallPhase { Idle, Dialling, Ringing, Connected, Reconnecting, Minimized };

} // namespace velmina
