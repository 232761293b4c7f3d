// uninstall.exe: removes Velmina for the current user. Started from the
// install folder it only copies itself to the temporary folder and starts
// the copy with the folder ("/D="), because a running program cannot delete
// its own file; the copy does the removal, with the window or silently.

#include "setup_entry.h"
#include "setup_system.h"
#include "setup_window.h"
#include "uninstall_routine.h"

#include <objbase.h>

using namespace velmina::setup;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    restrictLibrarySearch();
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int exitCode = 1;
    if (reportedWindowsMajorVersion() < 10) {
        showUnsupportedWindows();
    } else {
        const SetupSwitches switches = parseSwitches(commandLineArguments());
        if (!switches.folder) {
            exitCode = startUninstallCopy(switches);
        } else {
            SetupSettings settings;
            // Exactly as written: the folder check decides, nothing is guessed.
            settings.installFolder = *switches.folder;
            settings.silent = switches.silent;
            settings.deleteUserData = switches.deleteUserData;
            const SetupSystem system = systemCalls();
            const SetupRoutine uninstall = [&settings, &system](const ProgressSink &progress, std::wstring &error) {
                return runUninstall({settings, progress, system}, error);
            };
            if (settings.silent) {
                std::wstring discarded;
                exitCode = runRoutineHere(uninstall, {}, discarded) ? 0 : 1;
            } else {
                SetupWindowHooks hooks;
                hooks.routine = uninstall;
                exitCode = runSetupWindow(instance, SetupProgram::uninstaller, settings, std::move(hooks));
            }
        }
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return exitCode;
}
