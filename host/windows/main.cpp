// The Windows host. In the full build the engine is Qt with the app library
// beside the program; the host-only build (its tests need no Qt) has a
// stand-in that starts no engine, so that host exits with code 1 once it has
// settled the single instance, as it does whenever the engine cannot start.

#include "host_main.h"

#include <windows.h>

#ifdef VELMINA_QT_ENGINE
#include "host_text.h"
#include "qt/qt_engine.h"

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
    velmina::QtEngine engine(argc, argv.data());
    return velmina::RunHost(engine);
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
