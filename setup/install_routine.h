#pragma once

// The install: the payload cabinet unpacked into a staging folder beside the
// target, the running copy closed, the staging folder swapped in, the
// shortcuts made and the installation registered for the current user.

#include "setup_entry.h"
#include "setup_system.h"
#include "setup_worker.h"

#include <windows.h>
#include <shobjidl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace velmina::setup {

struct Payload {
    const void *data = nullptr;
    std::size_t size = 0;
    // The unpacked size of the payload's files, fixed by the build.
    std::uint64_t total = 0;
};
// Raw-data resource 1 of the module; empty when it is missing.
Payload loadPayload(HMODULE module, std::uint64_t total);

struct InstallJob {
    const SetupSettings &settings;
    Payload payload;
    ProgressSink progress;
    const SetupSystem &system;
};
bool runInstall(const InstallJob &job, std::wstring &errorText);

// A name inside the cabinet may only name a file below the staging folder:
// not rooted, no drive or ":", no empty, "." or ".." part.
bool cabinetNameIsSafe(std::wstring_view name);

// Extracts a cabinet file into the folder; what the install's extraction
// step does, on its own for the tests.
struct ExtractResult {
    bool ok = false;
    std::wstring errorText;
};
ExtractResult extractCabinet(const std::wstring &cabinet, const std::wstring &destination, std::uint64_t total,
                             const ProgressSink &progress);

// The AppUserModel ID property of a shell link.
inline constexpr PROPERTYKEY kAppUserModelIdProperty = {
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};

// A shell link to the target with the AppUserModel ID, not yet saved; null
// when the shell cannot make one. The caller releases it.
using ShellLinkMaker = std::function<IShellLinkW *()>;
IShellLinkW *newShellLink();
IShellLinkW *makeShortcutLink(const std::wstring &target, const ShellLinkMaker &makeLink = newShellLink);
// The link saved to the path, overwriting one there; failures ignored.
void createShortcut(const std::wstring &target, const std::wstring &linkPath);

} // namespace velmina::setup
