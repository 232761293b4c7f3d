// The Windows host. The engine that hosts the app inside the window is not
// part of this build yet: its stand-in starts no engine, so the host exits
// with code 1 once it has settled the single instance, as it does whenever
// the engine cannot start.

#include "host_main.h"

#include <windows.h>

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
