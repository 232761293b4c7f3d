#include "setup_entry.h"

#include "setup_system.h"
#include "setup_text.h"

#include <windows.h>
#include <knownfolders.h>

namespace velmina::setup {

namespace {

bool argumentIs(const std::wstring &argument, std::wstring_view switchText)
{
    return sameTextIgnoringCase(argument, switchText);
}

} // namespace

SetupSwitches parseSwitches(const std::vector<std::wstring> &arguments)
{
    SetupSwitches switches;
    for (const auto &argument : arguments) {
        if (argumentIs(argument, L"/S")) {
            switches.silent = true;
        } else if (argumentIs(argument, L"/NODESKTOP")) {
            switches.noDesktop = true;
        } else if (argumentIs(argument, L"/DATA")) {
            switches.deleteUserData = true;
        } else if (argument.starts_with(L"/D=")) {
            std::wstring folder = argument.substr(3);
            if (folder.empty())
                switches.folder.reset();
            else
                switches.folder = std::move(folder);
        }
    }
    return switches;
}

std::wstring normalizeInstallFolder(std::wstring_view path)
{
    std::wstring text(path);
    for (auto &c : text) {
        if (c == L'/')
            c = L'\\';
    }
    // The root stays as written: "D:\", "\\server\share\", "\" or nothing.
    std::wstring root;
    std::size_t at = 0;
    if (text.size() >= 2 && text[1] == L':') {
        at = 2;
        if (text.size() > 2 && text[2] == L'\\')
            at = 3;
    } else if (text.starts_with(L"\\\\")) {
        const std::size_t server = text.find(L'\\', 2);
        const std::size_t share = server == std::wstring::npos ? server : text.find(L'\\', server + 1);
        at = share == std::wstring::npos ? text.size() : share + 1;
    } else if (text.starts_with(L"\\")) {
        at = 1;
    }
    root = text.substr(0, at);
    if (root.size() > 2 && root.back() != L'\\')
        root += L'\\';
    const bool rooted = !root.empty();

    std::vector<std::wstring> parts;
    std::size_t start = at;
    while (start <= text.size()) {
        std::size_t end = text.find(L'\\', start);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring part = text.substr(start, end - start);
        if (part.empty() || part == L".") {
            // dropped
        } else if (part == L"..") {
            if (!parts.empty() && parts.back() != L"..")
                parts.pop_back();
            else if (!rooted)
                parts.push_back(part);
        } else {
            parts.push_back(part);
        }
        start = end + 1;
    }
    if (parts.empty() || !sameTextIgnoringCase(parts.back(), kFolderName))
        parts.emplace_back(kFolderName);

    std::wstring result = root;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            result += L'\\';
        result += parts[i];
    }
    return result;
}

unsigned reportedWindowsMajorVersion()
{
    struct VersionRecord {
        ULONG size;
        ULONG major;
        ULONG minor;
        ULONG build;
        ULONG platform;
        WCHAR servicePack[128];
    };
    static_assert(sizeof(VersionRecord) == 276);
    using RtlGetVersionFunction = LONG WINAPI(VersionRecord *);
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto *rtlGetVersion = ntdll ? reinterpret_cast<RtlGetVersionFunction *>(
                                      reinterpret_cast<void *>(GetProcAddress(ntdll, "RtlGetVersion")))
                                : nullptr;
    if (!rtlGetVersion)
        return 0;
    VersionRecord record{};
    record.size = sizeof(record);
    if (rtlGetVersion(&record) != 0)
        return 0;
    return record.major;
}

void showUnsupportedWindows()
{
    MessageBoxW(nullptr, kTextUnsupportedWindows, kProductName, MB_OK | MB_ICONINFORMATION);
}

InstallTargetSources installTargetSources()
{
    InstallTargetSources sources;
    sources.installLocation = [] { return readRegistryString(kUninstallKey, L"InstallLocation"); };
    sources.fileExists = [](const std::wstring &path) { return fileExists(path); };
    sources.desktopFolder = [] { return knownFolderPath(FOLDERID_Desktop); };
    sources.localAppDataFolder = [] { return knownFolderPath(FOLDERID_LocalAppData); };
    return sources;
}

SetupSettings chooseInstallTarget(const SetupSwitches &switches, const InstallTargetSources &sources)
{
    SetupSettings settings;
    settings.silent = switches.silent;
    settings.createDesktopShortcut = !switches.noDesktop;
    if (switches.folder) {
        settings.installFolder = normalizeInstallFolder(*switches.folder);
        return settings;
    }
    // Only a folder named as the installer names it counts: a stale value
    // pointing at some other folder that happens to hold a Velmina.exe would
    // otherwise have that folder moved aside and deleted by the update.
    const std::optional<std::wstring> location = sources.installLocation();
    if (location && !location->empty() && sameTextIgnoringCase(lastComponent(*location), kFolderName) &&
        sources.fileExists(joinPath(*location, kProgramFile))) {
        settings.installFolder = *location;
        settings.isUpdate = true;
        const std::wstring desktop = sources.desktopFolder();
        settings.createDesktopShortcut = !desktop.empty() && sources.fileExists(joinPath(desktop, kShortcutFile));
        return settings;
    }
    settings.installFolder = joinPath(joinPath(sources.localAppDataFolder(), L"Programs"), kFolderName);
    return settings;
}

} // namespace velmina::setup
