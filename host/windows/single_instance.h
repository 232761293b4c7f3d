#pragma once

// One host per logon session. The first start owns a session-local named
// mutex for its whole life and, from right after taking it, a hand-over
// window of its own; a later start finds that window by its class and hands
// it its arguments in a WM_COPYDATA message with the magic "VEL1", then
// exits.

#include <windows.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmina {

inline constexpr wchar_t kInstanceMutexName[] = L"Local\\VelminaMessengerInstance";
inline constexpr wchar_t kHandOverClass[] = L"VELMINA_HAND_OVER";

struct InstanceSearch {
    // A first instance holds the mutex a moment before its hand-over window
    // exists: look this many times, pausing after each miss.
    int attempts = 40;
    std::function<void()> pause = [] { Sleep(100); };
};

enum class StartRole {
    Instance,       // this process runs as the instance
    HandedOver,     // the running instance took the arguments: exit with 0
    HandOverFailed, // there is a running instance, and it did not take them
};

StartRole EnsureSingleInstance(const std::vector<std::string> &arguments, const InstanceSearch &search = {});

// Sends the arguments to a hand-over window as a second start does; true when
// they were taken.
bool SendSecondInstanceArguments(HWND window, const std::vector<std::string> &arguments);

// The running instance's end of the hand-over. Its window is message-only and
// lives on a thread of its own, so a second start is answered at once however
// long the interface's thread is busy (starting up takes seconds): a hand-over
// sent to the interface's own window waited for it and was lost past the
// sender's timeout. The arguments wait here until the desktop channel takes
// them.
class HandOverReceiver {
public:
    HandOverReceiver();
    ~HandOverReceiver();
    HandOverReceiver(const HandOverReceiver &) = delete;
    HandOverReceiver &operator=(const HandOverReceiver &) = delete;

    // Null when the window could not be made.
    HWND window() const { return window_; }

    // Where to announce arrivals: `message` is posted to `target`, without a
    // payload (the arguments stay here, so a post from another program
    // carries nothing), also at once when some already wait.
    void attach(HWND target, UINT message);
    void detach();
    // The waiting hand-overs, oldest first; they are then gone from here.
    std::vector<std::vector<std::string>> take();

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool accept(const COPYDATASTRUCT *data);
    void run(HANDLE ready);

    HWND window_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    HWND target_ = nullptr;
    UINT message_ = 0;
    std::vector<std::vector<std::string>> pending_;
};

} // namespace velmina
