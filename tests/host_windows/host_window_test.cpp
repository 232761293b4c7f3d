#include "app_host_window.h"
#include "fake_engine.h"
#include "host_main.h"
#include "host_text.h"

#include <gtest/gtest.h>

#include <tuple>

namespace velmina {
namespace {

using testing::AppSide;
using testing::FakeEngine;
using testing::PumpMessages;

struct HostWindowFixture : ::testing::Test {
    FakeEngine engine;
    AppSide app{engine.messenger};

    std::unique_ptr<AppHostWindow> createWindow(bool autostart)
    {
        auto window = std::make_unique<AppHostWindow>(engine, ProjectBeside(L"C:\\Velmina\\Velmina.exe", {"a"}),
                                                      autostart);
        EXPECT_TRUE(window->Create(kWindowTitle, {10, 10}, {1180, 760}));
        return window;
    }
};

TEST_F(HostWindowFixture, AutostartKeepsTheWindowHiddenWithNoTimer)
{
    auto window = createWindow(true);
    EXPECT_FALSE(IsWindowVisible(window->Handle()));
    // No fallback timer to kill: none was started.
    EXPECT_FALSE(KillTimer(window->Handle(), kShowFallbackTimer));
    EXPECT_EQ(engine.log.pluginRegistrations, 1);
    EXPECT_GE(engine.log.redraws, 1);
    EXPECT_EQ(GetParent(window->viewController()->viewWindow()), window->Handle());
}

TEST_F(HostWindowFixture, FallbackShowsTheHiddenWindowOnceAndNeverAgain)
{
    auto window = createWindow(false);
    const HWND handle = window->Handle();
    EXPECT_FALSE(IsWindowVisible(handle));
    SendMessageW(handle, WM_TIMER, kShowFallbackTimer, 0);
    EXPECT_TRUE(IsWindowVisible(handle));
    // The tick killed the timer: it cannot show a window the app hides later.
    EXPECT_FALSE(KillTimer(handle, kShowFallbackTimer));
    EXPECT_FALSE(engine.log.saw(WM_TIMER));
}

TEST_F(HostWindowFixture, FallbackStartsWithoutAutostartAndLeavesAShownWindowAlone)
{
    auto window = createWindow(false);
    const HWND handle = window->Handle();
    ShowWindow(handle, SW_SHOWMINNOACTIVE); // the app showed it, minimised
    SendMessageW(handle, WM_TIMER, kShowFallbackTimer, 0);
    EXPECT_TRUE(IsIconic(handle));
    auto other = createWindow(false);
    EXPECT_TRUE(KillTimer(other->Handle(), kShowFallbackTimer));
}

TEST(AutostartSwitch, OnlyTheWholeSwitchInItsCaseCounts)
{
    EXPECT_TRUE(HasAutostartSwitch({"velmina://x", "--autostart"}));
    for (const char *argument : {"--Autostart", "--autostart=1", "--autostart ", "-autostart", ""})
        EXPECT_FALSE(HasAutostartSwitch({argument})) << argument;
}

TEST_F(HostWindowFixture, TheProjectPointsIntoTheDataFolderBesideTheProgram)
{
    auto window = createWindow(true);
    EXPECT_EQ(engine.log.project.icuDataPath, L"C:\\Velmina\\data\\icudtl.dat");
    EXPECT_EQ(engine.log.project.appLibraryPath, L"C:\\Velmina\\data\\app.dll");
    EXPECT_EQ(engine.log.project.entrypointArguments, std::vector<std::string>{"a"});
    EXPECT_EQ(ProjectBeside(L"Velmina.exe", {}).icuDataPath, L"data\\icudtl.dat");
}

TEST_F(HostWindowFixture, MessagesGoToTimerMediaDesktopEngineAndBaseInThatOrder)
{
    auto window = createWindow(false);
    const HWND handle = window->Handle();
    const UINT engineOwn = WM_APP + 7;
    engine.log.consumes[engineOwn] = 42;

    // The fallback timer takes its tick.
    SendMessageW(handle, WM_TIMER, kShowFallbackTimer, 0);
    // The media service takes its task message and runs the queued task.
    bool taskRan = false;
    window->media()->shared()->PostToUiThread([&taskRan] { taskRan = true; });
    PumpMessages();
    EXPECT_TRUE(taskRan);
    // The desktop integration consumes the quit request, so the engine and
    // its plugins never see it.
    SendMessageW(handle, window->desktop()->quitMessage(), 0, 0);
    // A power event reaches the app and goes on to the engine.
    SendMessageW(handle, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    // The engine's answer ends the message's way.
    EXPECT_EQ(SendMessageW(handle, engineOwn, 0, 0), 42);
    // WM_FONTCHANGE reaches the engine and reloads its fonts.
    SendMessageW(handle, WM_FONTCHANGE, 0, 0);
    // What no one consumes reaches the base window: the view follows the size.
    SetWindowPos(handle, nullptr, 0, 0, 700, 500, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);

    EXPECT_FALSE(engine.log.saw(WM_TIMER));
    EXPECT_FALSE(engine.log.saw(kMediaTaskMessage));
    EXPECT_FALSE(engine.log.saw(window->desktop()->quitMessage()));
    EXPECT_TRUE(engine.log.saw(WM_POWERBROADCAST));
    EXPECT_TRUE(engine.log.saw(engineOwn));
    EXPECT_EQ(engine.log.fontReloads, 1);
    RECT client{};
    RECT view{};
    GetClientRect(handle, &client);
    GetClientRect(window->viewController()->viewWindow(), &view);
    EXPECT_EQ(view.right, client.right);
    EXPECT_EQ(view.bottom, client.bottom);

    app.pump();
    EXPECT_EQ(app.methods(), (std::vector<std::string>{"quitRequested", "powerSuspended"}));
}

TEST(HostWindow, IsScaledForTheMonitorsDpi)
{
    // Small enough for any test screen: a window is never made larger than it.
    for (const auto &[dpi, x, width, height] : {std::tuple{96u, 10, 400, 300}, std::tuple{144u, 15, 600, 450}}) {
        FakeEngine engine(dpi);
        AppHostWindow window(engine, {}, true);
        ASSERT_TRUE(window.Create(kWindowTitle, {10, 10}, {400, 300}));
        RECT frame{};
        GetWindowRect(window.Handle(), &frame);
        EXPECT_EQ(frame.left, x) << dpi;
        EXPECT_EQ(frame.top, x) << dpi;
        EXPECT_EQ(frame.right - frame.left, width) << dpi;
        EXPECT_EQ(frame.bottom - frame.top, height) << dpi;
    }
}

TEST(HostWindow, MovesToTheRectangleADpiChangeSuggests)
{
    FakeEngine engine;
    AppHostWindow window(engine, {}, true);
    ASSERT_TRUE(window.Create(kWindowTitle, {10, 10}, {400, 300}));
    RECT suggested{20, 30, 620, 480};
    SendMessageW(window.Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    RECT frame{};
    GetWindowRect(window.Handle(), &frame);
    EXPECT_EQ(frame.left, 20);
    EXPECT_EQ(frame.top, 30);
    EXPECT_EQ(frame.right, 620);
    EXPECT_EQ(frame.bottom, 480);
}

TEST(HostWindow, FailsWithoutAnEngine)
{
    FakeEngine engine;
    engine.startEngine = false;
    AppHostWindow window(engine, {}, false);
    EXPECT_FALSE(window.Create(kWindowTitle, {10, 10}, {1180, 760}));
}

TEST(ProgramPath, GrowsItsBufferUntilThePathFits)
{
    const std::wstring path = ProgramPath();
    ASSERT_GT(path.size(), 8u);
    EXPECT_EQ(ProgramPath(4), path);
    EXPECT_EQ(path.substr(path.size() - 4), L".exe");
}

} // namespace
} // namespace velmina
