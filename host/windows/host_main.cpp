/*
 * Starts the host process and runs its message loop. A process that is not to be the instance
 * leaves before any window exists; otherwise the hand-over receiver, the window and the loop live
 * in one inner block. That block closes before COM is shut down on the normal way out.
 */
#include "host_main.h"

#include "app_host_window.h"
#include "host_text.h"
#include "single_instance.h"

#include <objbase.h>
#include <shobjidl.h>

#include <cstdio>
#include <io.h>

namespace velmina {

namespace {

// A debugged process started outside a console gets one of its own, so that
// the engine's output is seen.
void AttachDebugConsole(EngineEmbedder &embedder)
{
    if (!AllocConsole())
        return;
    if (!std::freopen("CONOUT$", "w", stdout))
        _dup2(_fileno(stdout), 1);
    if (!std::freopen("CONOUT$", "w", stderr))
        _dup2(_fileno(stdout), 2);
    // The streams are synchronised once both point at the console, and the engine is told last so
    // that it picks up the new targets.
    std::ios::sync_with_stdio();
    embedder.resyncOutputStreams();
}

} // namespace

EngineProject ProjectBeside(const std::wstring &programPath, std::vector<std::string> arguments)
{
    const std::wstring data = FolderPrefix(programPath) + kDataFolder + L"\\";
    EngineProject project;
    project.assetsPath = data + kEngineAssetFolder;
    project.icuDataPath = data + L"icudtl.dat";
    project.appLibraryPath = data + L"app.dll";
    project.entrypointArguments = std::move(arguments);
    return project;
}

int RunHost(EngineEmbedder &embedder)
{
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        AttachDebugConsole(embedder);
    // The interface thread needs a single-threaded apartment for shell objects such as the taskbar
    // list. The application ID has to be set before the process shows any window.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    SetCurrentProcessExplicitAppUserModelID(kAppUserModelId);

    std::vector<std::string> arguments = ReadCommandLineArguments();
    if (const StartRole role = EnsureSingleInstance(arguments); role != StartRole::Instance) {
        CoUninitialize();
        return role == StartRole::HandedOver ? 0 : 1;
    }
    // Read now, because the arguments are moved into the project below.
    const bool autostart = HasAutostartSwitch(arguments);
    {
        // From the moment this process is the instance, second starts are
        // taken, however long the interface then takes to come up.
        HandOverReceiver handOver;
        // Holds a reference to handOver, which is declared before the window and therefore
        // destroyed after it.
        const auto desktop = [&handOver](HWND frame) {
            DesktopServices services = DesktopServices::System();
            services.handOver = &handOver;
            return std::make_unique<DesktopIntegration>(frame, std::move(services));
        };
        AppHostWindow window(embedder, ProjectBeside(ProgramPath(), std::move(arguments)), autostart, desktop);
        if (!window.Create(kWindowTitle, {10, 10}, {1180, 760})) {
            std::fprintf(stderr, "Velmina: the window could not be made, or the app in it did not start\n");
            return 1;
        }
        window.SetQuitOnDestroy(true);
        MSG message;
        // The call gives 0 for the quit message and -1 for an error; both end the loop.
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    CoUninitialize();
    return 0;
}

} // namespace velmina
