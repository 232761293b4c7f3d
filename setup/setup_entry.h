#pragma once

// What both setup programs read at start: the system's version, the switches
// and, for the installer, the folder to install into.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmina::setup {

// The settings the entry chooses and the window's controls change in the
// ready phase; the routines read them once they run.
struct SetupSettings {
    std::wstring installFolder;
    bool createDesktopShortcut = true;
    bool isUpdate = false;
    bool silent = false;
    bool deleteUserData = false;
};

struct SetupSwitches {
    bool silent = false;
    bool noDesktop = false;
    bool deleteUserData = false;
    // The rest of the last "/D=" argument, when it was not empty.
    std::optional<std::wstring> folder;
};
SetupSwitches parseSwitches(const std::vector<std::wstring> &arguments);

// Lexical: "." and "x\.." go, separators become backslashes, a trailing one
// is dropped, and "Velmina" is appended unless it is already the last part
// (the uninstaller deletes only a folder of that name).
std::wstring normalizeInstallFolder(std::wstring_view path);

// The major version the system reports about itself (not the one an
// application manifest makes it pretend); 0 when it cannot be asked.
unsigned reportedWindowsMajorVersion();
// Shows the message box for a system older than Windows 10.
void showUnsupportedWindows();

// What the installer looks at to pick its folder; the real ones read the
// registry and the known folders.
struct InstallTargetSources {
    std::function<std::optional<std::wstring>()> installLocation;
    std::function<bool(const std::wstring &path)> fileExists;
    std::function<std::wstring()> desktopFolder;
    std::function<std::wstring()> localAppDataFolder;
};
InstallTargetSources installTargetSources();
SetupSettings chooseInstallTarget(const SetupSwitches &switches, const InstallTargetSources &sources);

} // namespace velmina::setup
