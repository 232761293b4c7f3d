#pragma once

// The one small window both setup programs show: a logo, a title, a status
// line, the ready phase's options, a progress bar while the work runs, the
// result and one large button, all drawn with GDI+ into an off-screen
// bitmap that WM_PAINT copies to the screen.

#include "gdiplus_api.h"
#include "setup_entry.h"
#include "setup_worker.h"

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace velmina::setup {

enum class SetupPhase { ready = 0, busy = 1, done = 2, failed = 3 };
enum class SetupControl { none = 0, mainButton = 1, optionCheckbox = 2, changeFolder = 3 };
enum class SetupProgram { installer, uninstaller };

struct SetupWindowState {
    SetupProgram program = SetupProgram::installer;
    SetupPhase phase = SetupPhase::ready;
    int progressPercent = 0;
    std::wstring errorText;
    SetupControl hoverControl = SetupControl::none;
    bool darkTheme = false;
    double uiScale = 1.0;
    // Owned by whoever made the state (the window releases its own).
    Gdiplus::GpBitmap *logoImage = nullptr;
};

struct SetupWindowHooks {
    SetupRoutine routine;
    ThreadStarter startThread = startDetachedThread;
    // The installer's "Открыть": starts the installed program.
    std::function<void(const std::wstring &folder)> openProgram;
    // The folder the person chose, or none when they cancelled.
    std::function<std::optional<std::wstring>(HWND owner)> pickFolder;
};

// Logical pixels to screen pixels, each number on its own.
int scaled(double value, double scale);
SIZE clientSize(double scale);
// The control under a point of the client area (screen pixels) in the
// state's phase, taken in the order the left button's release takes them.
SetupControl controlAt(const SetupWindowState &state, const SetupSettings &settings, POINT point);
// The bar's width in logical pixels: never less than its height.
int progressBarWidth(int percent);

// A 32-bit premultiplied bitmap of the client area at the scale; null when
// GDI+ cannot make one. The caller disposes of it.
Gdiplus::GpBitmap *createWindowBitmap(const GdiPlus &gdi, double scale);
// Draws the whole client area of the state into the bitmap.
void paintSetupWindow(const GdiPlus &gdi, Gdiplus::GpBitmap *bitmap, const SetupWindowState &state,
                      const SetupSettings &settings);
// The install folder as the ready phase shows it on its one line: whole, or
// with an ellipsis in its middle.
std::wstring shownInstallFolder(const GdiPlus &gdi, const SetupWindowState &state, const SetupSettings &settings);
// Raw-data resource 2 decoded; null without it.
Gdiplus::GpBitmap *loadLogo(const GdiPlus &gdi, HMODULE module);
bool readDarkTheme();
double readScreenScale();

class SetupWindow {
public:
    SetupWindow(HINSTANCE instance, const GdiPlus &gdi, SetupSettings &settings, SetupWindowState state,
                SetupWindowHooks hooks);
    ~SetupWindow();
    SetupWindow(const SetupWindow &) = delete;
    SetupWindow &operator=(const SetupWindow &) = delete;

    // Registers the class and creates the window; when quitOnDestroy, its
    // end posts the thread's quit message.
    bool create(bool quitOnDestroy);
    HWND handle() const { return window_; }
    const SetupWindowState &state() const { return state_; }
    bool destroyed() const { return destroyed_; }
    // 0 when the window ended in done, 1 otherwise.
    int exitCode() const { return exitCode_; }
    std::wstring title() const;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void activate(SetupControl control);
    void mainAction();
    void startWorker();
    void toggleOption();
    void repaint();
    void paint();

    HINSTANCE instance_;
    const GdiPlus &gdi_;
    SetupSettings &settings_;
    SetupWindowState state_;
    SetupWindowHooks hooks_;
    HWND window_ = nullptr;
    Gdiplus::GpBitmap *bitmap_ = nullptr;
    bool quitOnDestroy_ = false;
    bool trackingLeave_ = false;
    bool destroyed_ = false;
    int exitCode_ = 1;
};

// The whole windowed run: GDI+, the theme, the scale, the logo, the window
// in the middle of the screen and its message loop; the exit code.
int runSetupWindow(HINSTANCE instance, SetupProgram program, SetupSettings &settings, SetupWindowHooks hooks);

// The installer's folder choice in the common item dialog.
std::optional<std::wstring> pickInstallFolder(HWND owner);
// Opens Velmina.exe in the folder; the result is not looked at.
void openInstalledProgram(const std::wstring &folder);

} // namespace velmina::setup
