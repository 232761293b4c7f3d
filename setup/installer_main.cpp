// VelminaSetup.exe: installs or updates Velmina for the current user, with
// the setup window or silently ("/S", the result in the exit code).

#include "install_routine.h"
#include "payload_total.h"
#include "setup_entry.h"
#include "setup_system.h"
#include "setup_window.h"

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
        SetupSettings settings = chooseInstallTarget(switches, installTargetSources());
        const SetupSystem system = systemCalls();
        const Payload payload = loadPayload(instance, kPayloadTotal);
        const SetupRoutine install = [&settings, payload, &system](const ProgressSink &progress,
                                                                   std::wstring &error) {
            return runInstall({settings, payload, progress, system}, error);
        };
        if (settings.silent) {
            std::wstring discarded;
            exitCode = runRoutineHere(install, {}, discarded) ? 0 : 1;
        } else {
            SetupWindowHooks hooks;
            hooks.routine = install;
            hooks.openProgram = openInstalledProgram;
            hooks.pickFolder = pickInstallFolder;
            exitCode = runSetupWindow(instance, SetupProgram::installer, settings, std::move(hooks));
        }
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return exitCode;
}
