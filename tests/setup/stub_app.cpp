// A stand-in for Velmina.exe in the setup programs' tests: a hidden main
// window of the host's class that quits on the host's quit message, or,
// with "--ignore-quit", stays until it is terminated.

#include "host_text.h"

#include <windows.h>

#include <cwchar>

namespace {

UINT quitMessage = 0;
bool ignoreQuit = false;

LRESULT CALLBACK stubProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == quitMessage && !ignoreQuit) {
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int)
{
    ignoreQuit = commandLine && std::wcsstr(commandLine, L"--ignore-quit");
    quitMessage = RegisterWindowMessageW(velmina::kQuitMessageName);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = stubProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = velmina::kWindowClass;
    RegisterClassW(&windowClass);
    CreateWindowW(velmina::kWindowClass, velmina::kWindowTitle, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                  instance, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}
