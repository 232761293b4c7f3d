#pragma once

// The host's entry point apart from the engine it starts: prepares the
// process, keeps one instance per session, creates the hidden main window
// and runs the message loop until the window is destroyed.

#include "engine.h"

namespace velmina {

// The process's exit code: 0 after the loop or a hand-off to the running
// instance, 1 when the window or the engine could not be made.
int RunHost(EngineEmbedder &embedder);

// The project of the data folder beside the program.
EngineProject ProjectBeside(const std::wstring &programPath, std::vector<std::string> arguments);

} // namespace velmina
