#pragma once

// One host per logon session. The first start owns a session-local named
// mutex for its whole life; a later start finds the running instance's
// window by class and title and hands it its arguments in a WM_COPYDATA
// message with the magic "VEL1", then exits.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace velmina {

inline constexpr wchar_t kInstanceMutexName[] = L"Local\\VelminaMessengerInstance";

struct InstanceSearch {
    // A first instance may hold the mutex before its window exists: look
    // this many times, pausing after each miss.
    int attempts = 40;
    std::function<void()> pause = [] { Sleep(100); };
};

// True: this process runs as the instance. False: the arguments went to the
// running instance, and this process is to exit with code 0.
bool EnsureSingleInstance(const std::vector<std::string> &arguments, const InstanceSearch &search = {});

// Sends the arguments to a window as a second start does; the send's own
// result is of no interest to the sender.
void SendSecondInstanceArguments(HWND window, const std::vector<std::string> &arguments);

} // namespace velmina
