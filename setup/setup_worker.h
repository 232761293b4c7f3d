#pragma once

// The two mechanisms both setup programs share: ending the application that
// runs from the folder about to be replaced or removed, and the worker
// thread that runs the routine while the window stays responsive.

#include "setup_system.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace velmina::setup {

inline constexpr UINT kProgressMessage = WM_APP + 1;
// wParam: 1 on success; lParam: a std::wstring the worker allocated with the
// error text, owned by the window from then on.
inline constexpr UINT kFinishedMessage = WM_APP + 2;

// Posts the window's progress message; does nothing without a window (a
// silent run).
struct ProgressSink {
    HWND window = nullptr;
    void post(int percent) const;
};

// The routine posts its progress through the sink it is given (none in a
// silent run).
using SetupRoutine = std::function<bool(const ProgressSink &progress, std::wstring &errorText)>;
// Starts the body on a detached thread; false when no thread could be started.
using ThreadStarter = std::function<bool(std::function<void()> body)>;
bool startDetachedThread(std::function<void()> body);

// The worker's body: COM for the thread, the routine (an exception is a
// failure with "Нет доступа к файлам или папке."), then the finished message.
void runWorkerBody(HWND window, const SetupRoutine &routine);
// The same routine on the calling thread, for a silent run.
bool runRoutineHere(const SetupRoutine &routine, const ProgressSink &progress, std::wstring &errorText);

// The ids of the processes whose program is "Velmina.exe" in the folder.
std::vector<DWORD> findAppProcesses(const std::wstring &folder);
// Asks those processes' main windows to quit once, checks every 100 ms for
// ten seconds, then terminates what is left.
void closeRunningApp(const std::wstring &folder, const SetupSystem &system);

} // namespace velmina::setup
