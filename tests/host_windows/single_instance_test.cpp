#include "app_host_window.h"
#include "fake_engine.h"
#include "host_text.h"
#include "single_instance.h"

#include <gtest/gtest.h>

namespace velmina {
namespace {

using channel::EncodableList;
using channel::EncodableValue;

// Starts the host program (built beside the tests) while this process is the
// running instance, and serves the window until the program has exited; its
// exit code.
DWORD RunSecondStart(const std::wstring &arguments)
{
    const std::wstring host = FolderPrefix(ProgramPath()) + L"..\\..\\Velmina.exe";
    std::wstring commandLine = L"\"" + host + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 0xFFFFFFFF;
    // The hand-off is a message sent to our window: keep delivering.
    while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 30000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
        testing::PumpMessages();
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

TEST(SingleInstance, ASecondStartHandsItsArgumentsToTheRunningInstanceAndExits)
{
    // This process is the first instance: it holds the mutex and the window.
    ASSERT_TRUE(EnsureSingleInstance({}));
    testing::FakeEngine engine;
    testing::AppSide app(engine.messenger);
    AppHostWindow window(engine, {}, true);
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

TEST(SingleInstance, WithoutTheRunningInstancesWindowThisProcessRuns)
{
    // The mutex is held but no window carries the title.
    HANDLE held = CreateMutexW(nullptr, FALSE, kInstanceMutexName);
    int pauses = 0;
    EXPECT_TRUE(EnsureSingleInstance({"x"}, InstanceSearch{3, [&pauses] { ++pauses; }}));
    EXPECT_EQ(pauses, 3);
    CloseHandle(held);
}

} // namespace
} // namespace velmina
