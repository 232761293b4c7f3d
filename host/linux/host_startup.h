#pragma once

// The host's start: its arguments and the app library it runs.

#include "app_entry.h"

#include <QtCore/QString>
#include <string>
#include <vector>

class QLibrary;

namespace velmina {

inline constexpr const char *kAutostartSwitch = "--autostart";

// The arguments without the program name, as the system gave them.
std::vector<std::string> hostArguments(int argc, const char *const *argv);
// An argument equal to "--autostart", exactly.
bool hasAutostartSwitch(const std::vector<std::string> &arguments);

// "libapp.so" beside the program.
QString appLibraryPath();
// The app's entry point, or null with the reason in *error.
VelminaAppMain loadAppEntry(QLibrary &library, QString *error);

} // namespace velmina
