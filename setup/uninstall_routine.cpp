#include "uninstall_routine.h"

#include "setup_text.h"

#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <vector>

namespace velmina::setup {

bool runUninstall(const UninstallJob &job, std::wstring &errorText)
{
    const std::wstring &folder = job.settings.installFolder;
    if (!sameTextIgnoringCase(lastComponent(folder), kFolderName) || !fileExists(joinPath(folder, kProgramFile))) {
        errorText = kTextFolderNotFound;
        return false;
    }
    job.progress.post(10);
    closeRunningApp(folder, job.system);
    job.progress.post(40);

    bool gone = false;
    for (int attempt = 0; attempt < 25 && !gone; ++attempt) {
        removeTree(folder);
        gone = !pathExists(folder);
        if (!gone)
            job.system.wait(200);
    }
    if (!gone) {
        errorText = kTextSomeFilesBusy;
        return false;
    }
    job.progress.post(75);

    for (const GUID *known : {&FOLDERID_Desktop, &FOLDERID_Programs}) {
        const std::wstring place = knownFolderPath(*known);
        if (!place.empty())
            DeleteFileW(joinPath(place, kShortcutFile).c_str());
    }
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kProductName);
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kStartupApprovedKey, kProductName);
    RegDeleteTreeW(HKEY_CURRENT_USER, kProtocolKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, kAppUserModelIdKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, kUninstallKey);
    if (job.settings.deleteUserData) {
        for (const GUID *known : {&FOLDERID_RoamingAppData, &FOLDERID_LocalAppData}) {
            const std::wstring place = knownFolderPath(*known);
            if (!place.empty())
                removeTree(joinPath(joinPath(place, kDataParentFolder), kFolderName));
        }
    }
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    job.progress.post(100);
    return true;
}

int startUninstallCopy(const SetupSwitches &switches)
{
    std::vector<wchar_t> buffer(32768);
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size())
        return 1;
    const std::wstring own(buffer.data(), length);
    const std::wstring temporary = temporaryFolder();
    if (temporary.empty())
        return 1;
    const std::wstring copy = joinPath(temporary, kUninstallCopyName);
    if (!CopyFileW(own.c_str(), copy.c_str(), FALSE))
        return 1;
    std::wstring arguments = L"\"/D=" + parentFolder(own) + L"\"";
    if (switches.silent)
        arguments += L" /S";
    if (switches.deleteUserData)
        arguments += L" /DATA";
    const auto started = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, nullptr, copy.c_str(), arguments.c_str(), temporary.c_str(), SW_SHOWNORMAL));
    return started > 32 ? 0 : 1;
}

} // namespace velmina::setup
