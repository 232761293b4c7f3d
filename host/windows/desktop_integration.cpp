/*
 * Connects the app's desktop channel to Windows in both directions. Calls from the app enter at
 * HandleMethodCall, which runs the matching shell, clipboard, sound or power function and answers
 * at once; window messages enter at HandleWindowMessage and leave as notifications through Notify.
 * The constructor registers with the system and the destructor undoes it, so the window has to
 * exist for both. RegisterChannel must run before any notification can go out; arguments of later
 * launches wait for it, other events do not.
 */
#include "desktop_integration.h"

#include "badge_icon.h"
#include "channel/arguments.h"
#include "host_text.h"
#include "shell_registration.h"
#include "single_instance.h"

#include <dwmapi.h>
#include <psapi.h>
#include <shellapi.h>
#include <wtsapi32.h>

#include <algorithm>

namespace velmina {

using channel::EncodableList;
using channel::EncodableMap;
using channel::EncodableValue;

namespace {

// Every ringtone command uses this one alias, so a new sound can be opened only after the previous
// one is closed. Closing when nothing is open merely returns an error, which the callers ignore.
constexpr wchar_t kRingtoneClose[] = L"close velmina_ring";
constexpr DWORD kForceIconic = 7;    // DWMWA_FORCE_ICONIC_REPRESENTATION
constexpr DWORD kDisallowPeek = 11;  // DWMWA_DISALLOW_PEEK
constexpr DWORD kExcludeFromCapture = 0x11; // WDA_EXCLUDEFROMCAPTURE
constexpr wchar_t kConsentStoreKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\";

// The caller owns the returned reference, which ~DesktopIntegration releases. Null, for instance
// when COM is not initialised on this thread, turns badge and progress into no-ops.
ITaskbarList3 *CreateShellTaskbar()
{
    ITaskbarList3 *taskbar = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                reinterpret_cast<void **>(&taskbar))))
        return nullptr;
    // The interface must be initialised before its other methods may be used.
    if (FAILED(taskbar->HrInit())) {
        taskbar->Release();
        return nullptr;
    }
    return taskbar;
}

// "Deny" in the value, read as at most 30 characters; anything else is not.
bool ConsentDenied(HKEY root, const std::wstring &key)
{
    wchar_t value[31] = {};
    // Counted in bytes, 62 here with the terminator. A longer string, another type or a missing
    // key makes the read fail, which counts as not denied.
    DWORD size = sizeof(value);
    if (RegGetValueW(root, key.c_str(), L"Value", RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return false;
    return std::wstring_view(value) == L"Deny";
}

} // namespace

// The callbacks return what their users test: sendMci gives the MCI error code, 0 for success. The
// sounds folder ends in a backslash because PlayRingtone appends the bare name directly.
DesktopServices DesktopServices::System()
{
    DesktopServices services;
    services.createTaskbar = CreateShellTaskbar;
    services.sendMci = [](const std::wstring &command) { return mciSendStringW(command.c_str(), nullptr, 0, nullptr); };
    services.registerIntegration = [] { return RegisterIntegration(ProgramPath()); };
    services.soundsFolder = FolderPrefix(ProgramPath()) + kDataFolder + L"\\" + kEngineAssetFolder + L"\\assets\\sounds\\";
    return services;
}

// Without separators or a colon the name cannot lead out of the sounds folder, and without a quote
// it cannot end the quoted path in the MCI command.
bool IsBareSoundName(const std::string &name)
{
    return name.find_first_of("\\/:\"") == std::string::npos;
}

std::vector<std::string> DropListPaths(HDROP drop)
{
    std::vector<std::string> paths;
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count && paths.size() < kClipboardFileLimit; ++i) {
        // The length leaves out the terminator, but the copy needs room for it: "C:\a.txt" reports
        // 8, gets a buffer of 9, and is cut back to the 8 characters read.
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(length + 1, L'\0');
        const UINT read = DragQueryFileW(drop, i, path.data(), length + 1);
        path.resize(read);
        paths.push_back(Utf16ToUtf8(path));
    }
    return paths;
}

DesktopIntegration::DesktopIntegration(HWND window, DesktopServices services)
    : window_(window)
    , services_(std::move(services))
{
    // Registering the same name gives the same number in every process of the session. A failure
    // gives 0, which equals WM_NULL, so each number is tested for 0 before it is compared.
    quitMessage_ = RegisterWindowMessageW(kQuitMessageName);
    handOverMessage_ = RegisterWindowMessageW(L"VELMINA_HAND_OVER_ARRIVED");
    taskbarCreatedMessage_ = RegisterWindowMessageW(L"TaskbarButtonCreated");
    // So that the shell's announcement arrives even when the program runs elevated.
    if (taskbarCreatedMessage_)
        ChangeWindowMessageFilterEx(window_, taskbarCreatedMessage_, MSGFLT_ALLOW, nullptr);
    // Remembered so that the destructor unregisters only what was registered.
    sessionNotifications_ = WTSRegisterSessionNotification(window_, NOTIFY_FOR_THIS_SESSION);
    if (services_.createTaskbar)
        taskbar_ = services_.createTaskbar();
    if (services_.handOver && handOverMessage_)
        services_.handOver->attach(window_, handOverMessage_);
}

DesktopIntegration::~DesktopIntegration()
{
    if (services_.handOver)
        services_.handOver->detach();
    if (sessionNotifications_)
        WTSUnRegisterSessionNotification(window_);
    if (taskbar_)
        taskbar_->Release();
    if (badgeIcon_)
        DestroyIcon(badgeIcon_);
    channel_.reset();
}

// May be called again: the old channel goes first, so two never exist under the same name. The
// handler captures this, which holds because the object owns the channel.
void DesktopIntegration::RegisterChannel(channel::BinaryMessenger &messenger)
{
    channel_.reset();
    channel_ = std::make_unique<channel::MethodChannel>(messenger, kDesktopChannel);
    channel_->setMethodCallHandler(
        [this](const channel::MethodCall &call, std::unique_ptr<channel::MethodResult> result) {
            HandleMethodCall(call, std::move(result));
        });
    // Launches that arrived before the channel existed are still in the receiver and go out now.
    DeliverHandOvers();
}

// Without a channel the event is dropped, not queued.
void DesktopIntegration::Notify(std::string method, EncodableValue arguments)
{
    if (channel_)
        channel_->invokeMethod(std::move(method), std::move(arguments));
}

// An empty result lets the message travel on to the engine and the base window; a value ends it
// here. Registered messages get their numbers at run time, so they are compared before the switch
// and cannot be case labels.
std::optional<LRESULT> DesktopIntegration::HandleWindowMessage(UINT message, WPARAM wParam, LPARAM)
{
    // A newly created taskbar button, as after a restart of the shell, has no overlay, so the
    // remembered count is drawn again.
    if (taskbarCreatedMessage_ && message == taskbarCreatedMessage_) {
        ApplyBadge(badgeCount_);
        return std::nullopt;
    }
    if (quitMessage_ && message == quitMessage_) {
        Notify("quitRequested");
        return 0;
    }
    if (handOverMessage_ && message == handOverMessage_) {
        DeliverHandOvers();
        return 0;
    }
    switch (message) {
    case WM_QUERYENDSESSION:
        // A nonzero answer lets the session end; the app hears of it only with WM_ENDSESSION.
        return 1;
    case WM_ENDSESSION:
        // A zero wParam means that the shutdown was called off.
        if (wParam)
            Notify("sessionEnding");
        return 0;
    case WM_POWERBROADCAST:
        if (wParam == PBT_APMSUSPEND)
            Notify("powerSuspended");
        else if (wParam == PBT_APMRESUMEAUTOMATIC)
            Notify("powerResumed");
        else if (wParam == PBT_APMPOWERSTATUSCHANGE)
            Notify("powerStatus");
        return std::nullopt;
    case WM_WTSSESSION_CHANGE:
        if (wParam == WTS_SESSION_LOCK)
            Notify("sessionLocked");
        else if (wParam == WTS_SESSION_UNLOCK)
            Notify("sessionUnlocked");
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

void DesktopIntegration::DeliverHandOvers()
{
    // Before the channel exists they keep waiting in the receiver.
    if (!channel_ || !services_.handOver)
        return;
    // One window message may find several launches waiting; each becomes its own notification with
    // its own argument list.
    for (std::vector<std::string> &arguments : services_.handOver->take())
        Notify("secondInstance", EncodableList(std::make_move_iterator(arguments.begin()),
                                               std::make_move_iterator(arguments.end())));
}

// The count is stored before the taskbar is checked, so HandleWindowMessage can apply it again
// later. The object owns the current icon and destroys it before drawing the next; zero or a
// negative count removes the overlay.
void DesktopIntegration::ApplyBadge(int count)
{
    badgeCount_ = count;
    if (!taskbar_)
        return;
    if (badgeIcon_) {
        DestroyIcon(badgeIcon_);
        badgeIcon_ = nullptr;
    }
    if (count <= 0) {
        taskbar_->SetOverlayIcon(window_, nullptr, L"");
        return;
    }
    badgeIcon_ = DrawBadgeIcon(count);
    taskbar_->SetOverlayIcon(window_, badgeIcon_, BadgeDescription(count).c_str());
}

void DesktopIntegration::SetProgress(int percent, int state)
{
    if (!taskbar_)
        return;
    TBPFLAG flag = TBPF_NOPROGRESS;
    switch (state) {
    case 1: flag = TBPF_NORMAL; break;
    case 2: flag = TBPF_PAUSED; break;
    case 3: flag = TBPF_ERROR; break;
    case 4: flag = TBPF_INDETERMINATE; break;
    default: break;
    }
    taskbar_->SetProgressState(window_, flag);
    // Setting a value would turn an indeterminate or absent bar into a normal one, so only states
    // 1 to 3 send it. State 2 with 140 percent shows a paused bar at 100; state 4 ignores the
    // percentage.
    if (state >= 1 && state <= 3)
        taskbar_->SetProgressValue(window_, static_cast<ULONGLONG>(std::clamp(percent, 0, 100)), 100);
}

bool DesktopIntegration::PlayRingtone(const EncodableValue &arguments)
{
    // Whatever follows, the ringtone that plays ends here.
    services_.sendMci(kRingtoneClose);
    const EncodableValue *file = channel::findArgument(arguments, "file");
    const std::string *name = file ? file->getIf<std::string>() : nullptr;
    if (!name || !IsBareSoundName(*name))
        return false;
    const std::wstring path = services_.soundsFolder + Utf8ToUtf16(*name);
    // The quotes allow spaces in the path. Any nonzero code is a failure, and then no device is
    // left open.
    if (services_.sendMci(L"open \"" + path + L"\" type mpegvideo alias velmina_ring") != 0)
        return false;
    const bool loop = channel::readBool(arguments, "loop");
    if (services_.sendMci(loop ? L"play velmina_ring repeat" : L"play velmina_ring") != 0) {
        // The device was opened but does not play, so it is closed before the failure is reported.
        services_.sendMci(kRingtoneClose);
        return false;
    }
    return true;
}

bool DesktopIntegration::ProtectScreen(bool on)
{
    if (!on)
        return SetWindowDisplayAffinity(window_, WDA_NONE);
    // Older systems refuse the exclusion; they can still hide the content.
    if (SetWindowDisplayAffinity(window_, kExcludeFromCapture))
        return true;
    // WDA_MONITOR leaves the window in a capture with its content blanked; false comes back only
    // when both settings are refused.
    return SetWindowDisplayAffinity(window_, WDA_MONITOR);
}

// The drop handle belongs to the clipboard, so it is not freed, and its paths are copied out
// before the clipboard is closed. The list is empty when there are no files or another program
// holds the clipboard.
std::vector<std::string> DesktopIntegration::ClipboardFiles()
{
    std::vector<std::string> paths;
    if (!IsClipboardFormatAvailable(CF_HDROP) || !OpenClipboard(window_))
        return paths;
    if (HANDLE drop = GetClipboardData(CF_HDROP))
        paths = DropListPaths(static_cast<HDROP>(drop));
    CloseClipboard();
    return paths;
}

void DesktopIntegration::Activate()
{
    // Restoring is kept to a minimised window, because SW_RESTORE would also shrink a maximised
    // one. SW_SHOW then covers a hidden window.
    if (IsIconic(window_))
        ShowWindow(window_, SW_RESTORE);
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
}

// Each branch answers the result exactly once before returning, and a new method has to do the
// same. Failures of the system calls reach the app only where a branch passes on a value.
void DesktopIntegration::HandleMethodCall(const channel::MethodCall &call,
                                          std::unique_ptr<channel::MethodResult> result)
{
    const std::string &method = call.method;
    const EncodableValue &arguments = call.arguments;
    if (method == "setBadge") {
        ApplyBadge(channel::readInt(arguments, "count"));
        result->success();
    } else if (method == "setProgress") {
        SetProgress(channel::readInt(arguments, "percent"), channel::readInt(arguments, "state"));
        result->success();
    } else if (method == "flash") {
        FLASHWINFO flash{};
        flash.cbSize = sizeof(flash);
        flash.hwnd = window_;
        // Without "stop" the taskbar button flashes until the window comes to the foreground.
        flash.dwFlags = channel::readBool(arguments, "stop") ? FLASHW_STOP : (FLASHW_TRAY | FLASHW_TIMERNOFG);
        FlashWindowEx(&flash);
        result->success();
    } else if (method == "idleSeconds") {
        result->success(static_cast<std::int32_t>(IdleSeconds()));
    } else if (method == "registerIntegration") {
        result->success(services_.registerIntegration ? services_.registerIntegration() : false);
    } else if (method == "fullScreenBusy") {
        result->success(FullScreenBusy());
    } else if (method == "protectScreen") {
        result->success(ProtectScreen(channel::readBool(arguments, "on")));
    } else if (method == "ringtone") {
        result->success(PlayRingtone(arguments));
    } else if (method == "ringtoneStop") {
        services_.sendMci(kRingtoneClose);
        result->success();
    } else if (method == "clipboardFiles") {
        const std::vector<std::string> paths = ClipboardFiles();
        result->success(EncodableList(paths.begin(), paths.end()));
    } else if (method == "battery") {
        result->success(BatteryStatus());
    } else if (method == "trimMemory") {
        // The pair of -1 asks Windows to empty the working set; the pages return as they are used.
        SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
        result->success();
    } else if (method == "privacy") {
        result->success(DevicePrivacy(arguments));
    } else if (method == "hidePreview") {
        // The attribute is read as a four-byte BOOL, so a C++ bool would have the wrong size.
        const BOOL on = channel::readBool(arguments, "on") ? TRUE : FALSE;
        DwmSetWindowAttribute(window_, kForceIconic, &on, sizeof(on));
        DwmSetWindowAttribute(window_, kDisallowPeek, &on, sizeof(on));
        result->success();
    } else if (method == "activate") {
        Activate();
        result->success();
    } else {
        result->notImplemented();
    }
}

// A failed query gives 0, the same as input just now. If the last input came at tick 4294967000
// and the counter now reads 1704, the difference is 2000 ms, so 2 seconds.
std::uint32_t IdleSeconds()
{
    LASTINPUTINFO input{};
    input.cbSize = sizeof(input);
    if (!GetLastInputInfo(&input))
        return 0;
    // Unsigned, so a wrap of the tick count does no harm.
    return (GetTickCount() - input.dwTime) / 1000;
}

// Only a full-screen Direct3D program or presentation mode counts; other states, QUNS_BUSY among
// them, and a failed query give false.
bool FullScreenBusy()
{
    QUERY_USER_NOTIFICATION_STATE state = QUNS_ACCEPTS_NOTIFICATIONS;
    if (FAILED(SHQueryUserNotificationState(&state)))
        return false;
    return state == QUNS_RUNNING_D3D_FULL_SCREEN || state == QUNS_PRESENTATION_MODE;
}

// An empty map means no usable reading: flag bit 128 reports that there is no battery, and an
// unknown charge is given as 255. The "charging" entry tells whether mains power is connected.
EncodableMap BatteryStatus()
{
    SYSTEM_POWER_STATUS status{};
    if (!GetSystemPowerStatus(&status) || (status.BatteryFlag & 128) || status.BatteryLifePercent > 100)
        return {};
    return EncodableMap{{"level", static_cast<std::int32_t>(status.BatteryLifePercent)},
                        {"charging", status.ACLineStatus == 1}};
}

// A missing name or one with a separator, which would reach another registry key, gives "unknown".
// Otherwise one "Deny" is enough, whether for the machine, the user or the user's desktop programs
// under NonPackaged. With no entry at all, the answer is "allow".
std::string DevicePrivacy(const EncodableValue &arguments)
{
    const EncodableValue *device = channel::findArgument(arguments, "device");
    const std::string *name = device ? device->getIf<std::string>() : nullptr;
    if (!name || name->find_first_of("\\/") != std::string::npos)
        return "unknown";
    const std::wstring key = kConsentStoreKey + Utf8ToUtf16(*name);
    if (ConsentDenied(HKEY_LOCAL_MACHINE, key) || ConsentDenied(HKEY_CURRENT_USER, key)
        || ConsentDenied(HKEY_CURRENT_USER, key + L"\\NonPackaged"))
        return "deny";
    return "allow";
}

} // namespace velmina
