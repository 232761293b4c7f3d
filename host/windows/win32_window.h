#pragma once

// A plain top-level Win32 window: created hidden, scaled for its monitor's
// DPI, with a title bar that follows the Windows app theme and one child
// (the engine's view) kept to the client area.

#include <windows.h>

#include <functional>

namespace velmina {

class Win32Window {
public:
    struct Point {
        int x;
        int y;
    };
    struct Size {
        int width;
        int height;
    };
    // The DPI of the monitor nearest to the origin (the engine knows it).
    using DpiForMonitor = std::function<UINT(HMONITOR)>;

    explicit Win32Window(DpiForMonitor dpiForMonitor);
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window hidden at origin and size (logical pixels) and calls
    // OnCreate; false when either fails.
    bool Create(const wchar_t *title, Point origin, Size size);
    // Shows the window restored and activated.
    bool Show();
    // OnDestroy, then the window goes; the class goes with the last object.
    void Destroy();
    void AttachContent(HWND content);
    void SetQuitOnDestroy(bool quitOnDestroy) { quitOnDestroy_ = quitOnDestroy; }

    HWND Handle() const { return window_; }
    RECT ClientArea() const;

    static void UpdateTheme(HWND window);

protected:
    virtual LRESULT MessageHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool OnCreate() { return true; }
    virtual void OnDestroy() {}

private:
    static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    DpiForMonitor dpiForMonitor_;
    HWND window_ = nullptr;
    HWND child_ = nullptr;
    bool quitOnDestroy_ = false;
};

} // namespace velmina
