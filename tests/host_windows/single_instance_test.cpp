#include "app_host_window.h"
#include "fake_engine.h"
#include "host_text.h"
#include "single_instance.h"

#include <gtest/gtest.h>

#include <string_view>

namespace velmina {
namespace {

using channel::EncodableList;
using channel::EncodableValue;

enum class Interface { Serving, Busy };

// Starts the deployed host program while this process is the
// running instance, and, unless the interface is to be busy all along, serves
// the window until the program has exited; its exit code.
DWORD RunSecondStart(const std::wstring &arguments, Interface state = Interface::Serving)
{
    std::wstring host;
    for (const char c : std::string_view(VELMINA_HOST_PROGRAM))
        host += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    std::wstring commandLine = L"\"" + host + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 0xFFFFFFFF;
    if (state == Interface::Busy)
        WaitForSingleObject(process.hProcess, 30000);
    else
        while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 30000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
            testing::PumpMessages();
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// This process as the first instance: it holds the mutex, the hand-over
// window and the main window.
struct RunningInstance {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kInstanceMutexName);
    HandOverReceiver handOver;
    testing::FakeEngine engine;
    testing::AppSide app{engine.messenger};
    AppHostWindow window{engine, {}, true, [this](HWND frame) {
                             DesktopServices services;
                             services.handOver = &handOver;
                             return std::make_unique<DesktopIntegration>(frame, std::move(services));
                         }};
    ~RunningInstance() { CloseHandle(mutex); }
};

TEST(SingleInstance, ASecondStartHandsItsArgumentsToTheRunningInstanceAndExits)
{
    ASSERT_EQ(EnsureSingleInstance({}), StartRole::Instance);
    RunningInstance running;
    auto &[mutex, handOver, engine, app, window] = running;
    ASSERT_TRUE(window.Create(kWindowTitle, {10, 10}, {400, 300}));

    EXPECT_EQ(RunSecondStart(L"velmina://chat/42 \"\" \"два слова\""), 0u);
    EXPECT_EQ(RunSecondStart(L""), 0u);
    app.pump();
    ASSERT_EQ(app.received.size(), 2u);
    EXPECT_EQ(app.received[0].method, "secondInstance");
    EXPECT_EQ(app.received[0].arguments, EncodableValue(EncodableList{"velmina://chat/42", "два слова"}));
    EXPECT_EQ(app.received[1].arguments, EncodableValue(EncodableList{}));
    EXPECT_FALSE(engine.log.saw(WM_COPYDATA));
}

// The interface's thread may be busy for seconds while the app starts; the
// second start is answered all the same, and its arguments reach the app once
// the interface gets to them.
TEST(SingleInstance, ABusyInterfaceStillTakesTheHandOverAndGetsItLater)
{
    RunningInstance running;
    auto &[mutex, handOver, engine, app, window] = running;
    ASSERT_TRUE(window.Create(kWindowTitle, {10, 10}, {400, 300}));
    EXPECT_EQ(RunSecondStart(L"velmina://chat/7", Interface::Busy), 0u);
    testing::PumpMessages();
    app.pump();
    ASSERT_EQ(app.received.size(), 1u);
    EXPECT_EQ(app.received[0].arguments, EncodableValue(EncodableList{"velmina://chat/7"}));
}

TEST(SingleInstance, WithoutTheRunningInstancesWindowThisProcessRuns)
{
    // The mutex is held but no hand-over window exists.
    HANDLE held = CreateMutexW(nullptr, FALSE, kInstanceMutexName);
    int pauses = 0;
    EXPECT_EQ(EnsureSingleInstance({"x"}, InstanceSearch{3, [&pauses] { ++pauses; }}), StartRole::Instance);
    EXPECT_EQ(pauses, 3);
    CloseHandle(held);
}

} // namespace
} // namespace velmina
