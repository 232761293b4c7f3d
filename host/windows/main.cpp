// The Windows host. In the full build the engine is Qt with the app library
// beside the program; the host-only build (its tests need no Qt) has a
// stand-in that starts no engine, so that host exits with code 1 once it has
// settled the single instance, as it does whenever the engine cannot start.

#include "host_main.h"

#include <windows.h>

#ifdef VELMINA_QT_ENGINE
#include "host_text.h"
#include "qt/qt_engine.h"

#include <cstdio>
#include <string>
#include <vector>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // Qt reads its own switches from these and leaves the rest to the app.
    std::vector<std::string> arguments = velmina::ReadCommandLineArguments();
    arguments.insert(arguments.begin(), velmina::Utf16ToUtf8(velmina::ProgramPath()));
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(arguments.size());
    int code = 0;
    {
        velmina::QtEngine engine(argc, argv.data());
        code = velmina::RunHost(engine);
    }
    // The app has written what it keeps by now (its end waits for its
    // writes) and the engine is gone. The process ends here, not through the
    // libraries' detach at its end: Windows has ended every other thread by
    // then, and a library that waits there for a thread of its own (after a
    // call, one of the media's) waits for ever.
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    return code;
}
#else
namespace {

class NoEngine : public velmina::EngineEmbedder {
public:
    std::unique_ptr<velmina::EngineViewController> createViewController(int, int,
                                                                         const velmina::EngineProject &) override
    {
        return nullptr;
    }
    UINT dpiForMonitor(HMONITOR) override { return USER_DEFAULT_SCREEN_DPI; }
    void resyncOutputStreams() override {}
};

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    NoEngine engine;
    return velmina::RunHost(engine);
}
#endif
