/*
 * Ties a native window to a C++ object through the window's user data. Create passes the object to
 * CreateWindowExW, WndProc stores it at WM_NCCREATE, and later messages go to the virtual
 * MessageHandler until WM_NCDESTROY cuts the link. Closing by the user and closing by code both
 * meet in Destroy. The window class is shared by all objects and registered by the first Create.
 */
#include "win32_window.h"

#include "host_text.h"

#include <dwmapi.h>

namespace velmina {

namespace {

// Both live on the UI thread only.
int liveWindows = 0;
bool classRegistered = false;

constexpr DWORD kDarkModeAttribute = 20; // DWMWA_USE_IMMERSIVE_DARK_MODE
constexpr WORD kProgramIcon = 101;

void EnableNonClientScaling(HWND window)
{
    HMODULE user32 = GetModuleHandleW(L"User32.dll");
    if (!user32)
        return;
    using EnableFunction = BOOL(WINAPI *)(HWND);
    // Looked up by name because older Windows versions lack the function; a direct import would
    // stop the program from loading there.
    auto enable = reinterpret_cast<EnableFunction>(
        reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
}

} // namespace

Win32Window::Win32Window(DpiForMonitor dpiForMonitor)
    : dpiForMonitor_(std::move(dpiForMonitor))
{
    // Counts objects, not windows: an object whose window has closed still counts.
    ++liveWindows;
}

Win32Window::~Win32Window()
{
    // Lowered before Destroy, so that Destroy sees zero for the last object. A derived part is
    // already gone here, so its OnDestroy override is not reached.
    --liveWindows;
    Destroy();
}

bool Win32Window::Create(const wchar_t *title, Point origin, Size size)
{
    // A second Create replaces the earlier window.
    Destroy();
    if (!classRegistered) {
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = WndProc;
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kProgramIcon));
        windowClass.lpszClassName = kWindowClass;
        RegisterClassW(&windowClass);
        classRegistered = true;
    }

    const POINT target{origin.x, origin.y};
    const HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const UINT dpi = dpiForMonitor_ ? dpiForMonitor_(monitor) : USER_DEFAULT_SCREEN_DPI;
    // At 144 DPI the scale is 1.5, so a logical width of 1280 becomes 1920 pixels. The origin is
    // scaled too.
    const double scale = dpi / 96.0;

    // The last argument comes back in WM_NCCREATE, so window_ is set before this call returns.
    // Without WS_VISIBLE the window stays hidden until Show.
    const HWND window = CreateWindowExW(0, kWindowClass, title, WS_OVERLAPPEDWINDOW,
                                        static_cast<int>(origin.x * scale), static_cast<int>(origin.y * scale),
                                        static_cast<int>(size.width * scale), static_cast<int>(size.height * scale),
                                        nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    UpdateTheme(window);
    return OnCreate();
}

bool Win32Window::Show()
{
    // ShowWindow tells whether the window was visible before, so showing a hidden window returns
    // false.
    return ShowWindow(window_, SW_SHOWNORMAL);
}

void Win32Window::Destroy()
{
    // DestroyWindow sends WM_DESTROY at once, and its handler calls Destroy again. OnDestroy can
    // therefore run more than once for one window, or with no window at all, and overrides must
    // allow for that.
    OnDestroy();
    if (window_) {
        DestroyWindow(window_);
        window_ = nullptr;
    }
    if (liveWindows == 0 && classRegistered) {
        UnregisterClassW(kWindowClass, GetModuleHandleW(nullptr));
        classRegistered = false;
    }
}

void Win32Window::AttachContent(HWND content)
{
    child_ = content;
    // A child, not an owned pop-up: it moves, hides and goes with the window.
    const LONG_PTR style = GetWindowLongPtrW(content, GWL_STYLE);
    // The style has to change before SetParent, which does not turn a pop-up into a child itself.
    SetWindowLongPtrW(content, GWL_STYLE, (style & ~static_cast<LONG_PTR>(WS_POPUP)) | WS_CHILD | WS_VISIBLE);
    SetParent(content, window_);
    const RECT area = ClientArea();
    // Fits the content now, as WM_SIZE comes only with the next size change.
    MoveWindow(content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    SetFocus(content);
}

RECT Win32Window::ClientArea() const
{
    RECT area{};
    GetClientRect(window_, &area);
    return area;
}

void Win32Window::UpdateTheme(HWND window)
{
    DWORD lightTheme = 0;
    DWORD size = sizeof(lightTheme);
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &lightTheme, &size);
    // Without the setting the title bar stays as it is.
    if (status != ERROR_SUCCESS)
        return;
    const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(window, kDarkModeAttribute, &dark, sizeof(dark));
}

// Messages that arrive before WM_NCCREATE find no object and get the default handling.
LRESULT CALLBACK Win32Window::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
        auto *self = static_cast<Win32Window *>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        EnableNonClientScaling(window);
        self->window_ = window;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        // The window's last message: nothing may reach the object after it.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->MessageHandler(window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Win32Window::MessageHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        // Cleared first, so the nested Destroy does not call DestroyWindow on a window already
        // going away.
        window_ = nullptr;
        Destroy();
        if (quitOnDestroy_)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        const auto *suggested = reinterpret_cast<const RECT *>(lParam);
        // Windows suggests a rectangle for the new DPI; taking it leads to WM_SIZE, which refits
        // the child.
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (child_) {
            const RECT area = ClientArea();
            MoveWindow(child_, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        // The frame itself takes no typing, so focus passes on to the content.
        if (child_)
            SetFocus(child_);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        // The colour change serves as the cue to read the theme setting again.
        UpdateTheme(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace velmina
