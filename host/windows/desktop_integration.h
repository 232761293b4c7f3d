#pragma once

// The host's side of "velmina/windows": the app drives the taskbar (badge,
// progress, flashing, thumbnail), the window's foreground state and capture
// protection, the ringtone, the clipboard's files, idle time, full-screen
// detection, the battery, the working set, device consent and the shell
// registration. In the other direction the window's messages become calls to
// the app: power and session changes, the end of the Windows session, the
// setup programs' quit request and a second start's arguments.

#include "host_text.h"

#include "channel/binary_messenger.h"
#include "channel/method_channel.h"

#include <windows.h>
#include <mmsystem.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmina {

class HandOverReceiver;

inline constexpr char kDesktopChannel[] = "velmina/windows";
inline constexpr std::size_t kClipboardFileLimit = 100;

// The system services the channel reaches through, replaceable in tests.
struct DesktopServices {
    // The shell's taskbar list, initialised; null when there is none.
    std::function<ITaskbarList3 *()> createTaskbar;
    // One MCI command string, without a return buffer or notification window.
    std::function<MCIERROR(const std::wstring &command)> sendMci;
    std::function<bool()> registerIntegration;
    // The folder of the app's sounds, with its trailing backslash.
    std::wstring soundsFolder;
    // Where second starts leave their arguments; none in a window of tests.
    HandOverReceiver *handOver = nullptr;

    static DesktopServices System();
};

// A bare file name: no path separator, drive colon or quote that could lead
// out of the sounds folder or out of the quoted MCI argument.
bool IsBareSoundName(const std::string &name);
// The file paths of a drop list, at most the limit.
std::vector<std::string> DropListPaths(HDROP drop);

class DesktopIntegration {
public:
    DesktopIntegration(HWND window, DesktopServices services = DesktopServices::System());
    ~DesktopIntegration();
    DesktopIntegration(const DesktopIntegration &) = delete;
    DesktopIntegration &operator=(const DesktopIntegration &) = delete;

    void RegisterChannel(channel::BinaryMessenger &messenger);
    // A result means the message is consumed and goes no further.
    std::optional<LRESULT> HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Calls the app without waiting for a reply; dropped without a channel.
    void Notify(std::string method, channel::EncodableValue arguments = {});

    void ApplyBadge(int count);
    int badgeCount() const { return badgeCount_; }
    UINT quitMessage() const { return quitMessage_; }
    UINT handOverMessage() const { return handOverMessage_; }
    UINT taskbarCreatedMessage() const { return taskbarCreatedMessage_; }

private:
    void HandleMethodCall(const channel::MethodCall &call, std::unique_ptr<channel::MethodResult> result);
    // Hands the waiting second starts' arguments to the app, once it listens.
    void DeliverHandOvers();
    void SetProgress(int percent, int state);
    bool PlayRingtone(const channel::EncodableValue &arguments);
    bool ProtectScreen(bool on);
    std::vector<std::string> ClipboardFiles();
    void Activate();

    HWND window_;
    DesktopServices services_;
    UINT taskbarCreatedMessage_ = 0;
    UINT quitMessage_ = 0;
    UINT handOverMessage_ = 0;
    bool sessionNotifications_ = false;
    ITaskbarList3 *taskbar_ = nullptr;
    HICON badgeIcon_ = nullptr;
    int badgeCount_ = 0;
    std::unique_ptr<channel::MethodChannel> channel_;
};

// "idleSeconds", "fullScreenBusy", "battery", "privacy" as the system answers.
std::uint32_t IdleSeconds();
bool FullScreenBusy();
channel::EncodableMap BatteryStatus();
std::string DevicePrivacy(const channel::EncodableValue &arguments);

} // namespace velmina
