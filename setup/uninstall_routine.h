#pragma once

// The uninstall, in two stages: the program in the install folder copies
// itself to the temporary folder and starts the copy, which removes the
// folder, the shortcuts, the registry entries and, when asked, the data.

#include "setup_entry.h"
#include "setup_system.h"
#include "setup_worker.h"

#include <string>

namespace velmina::setup {

struct UninstallJob {
    const SetupSettings &settings;
    ProgressSink progress;
    const SetupSystem &system;
};
bool runUninstall(const UninstallJob &job, std::wstring &errorText);

// The first stage: 0 when the copy was made and started, 1 otherwise.
int startUninstallCopy(const SetupSwitches &switches);

} // namespace velmina::setup
