#pragma once

// The app's end of the host channel "velmina/windows": desktop requests to
// the host, and the host's own calls republished as Qt signals.
//
// Every request survives a host that lacks the method or fails it: an error
// answer and "not implemented" read as an absent result, and each operation
// gives its fall-back value. Only a failure of the channel itself (a reply
// that cannot be decoded, arguments that cannot be encoded) or a value of an
// unexpected type reaches the caller, as HostChannelError; a channel that
// closes with requests still waiting ends each with HostChannelClosed.

#include "channel/binary_messenger.h"
#include "channel/encodable_value.h"
#include "channel/media_channels.h"
#include "channel/method_channel.h"
#include "utils/clock.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include <qcoro/qcorotask.h>

namespace velmina {

class HostChannelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a request throws when the channel closed before the host answered:
// the host, or the shell, is going away. A cancellation, so the waiting
// chain unwinds without a report and none of it goes on as if answered.
class HostChannelClosed : public WaitCancelled {
public:
    const char *what() const noexcept override { return "host channel: closed before the reply"; }
};

// The kind of taskbar progress, sent as the integer "state".
enum class TaskbarProgress { none = 0, indeterminate = 4 };

class WindowsShell : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kChannel = "velmina/windows";
    // Where the host answers whether the system lets the app notify.
    static constexpr const char *kVideoChannel = channel::kVideoChannel;

    // Installs the handler for the host's calls at once; from then on every
    // host call is published. The messenger must outlive the shell.
    explicit WindowsShell(channel::BinaryMessenger &messenger, QObject *parent = nullptr);
    ~WindowsShell() override;

    // The host's value; absent for an error answer or "not implemented".
    QCoro::Task<std::optional<channel::EncodableValue>>
    invoke(std::string method, std::optional<channel::EncodableMap> arguments = std::nullopt);

    QCoro::Task<> setBadge(int count);
    QCoro::Task<> setTaskbarProgress(TaskbarProgress progress);
    QCoro::Task<> flash();
    QCoro::Task<> stopFlash();
    QCoro::Task<> activate();
    QCoro::Task<> trimMemory();
    // 0 when absent.
    QCoro::Task<std::int64_t> idleSeconds();
    // false when absent.
    QCoro::Task<bool> isFullScreenBusy();
    QCoro::Task<bool> registerIntegration();
    QCoro::Task<bool> protectScreen(bool on);
    QCoro::Task<> setHidePreview(bool on);
    // A bare file name of the app's sound assets, played in a loop; false
    // when absent.
    QCoro::Task<bool> playRingtone(QString file);
    QCoro::Task<> stopRingtone();
    // The non-empty texts of the host's list, in order; empty when absent.
    QCoro::Task<QStringList> clipboardFiles();
    // "level" and "charging" as the host reports them; empty when absent.
    QCoro::Task<channel::EncodableMap> batteryStatus();
    // "allow", "deny" or "unknown"; "unknown" when absent.
    QCoro::Task<QString> privacyStatus(QString device);
    // Whether the system lets the app show notifications; true when the host
    // does not implement the question, answers nothing or fails.
    QCoro::Task<bool> notificationsAllowed();

Q_SIGNALS:
    // Each reaches only the receivers connected at that moment.
    void secondInstances(const QStringList &arguments);
    void events(const QString &name);

private:
    void onCall(const channel::MethodCall &call, std::unique_ptr<channel::MethodResult> result);
    static QCoro::Task<std::optional<channel::EncodableValue>>
    invokeOn(channel::MethodChannel &channel, std::string method,
             std::optional<channel::EncodableMap> arguments = std::nullopt);

    channel::MethodChannel m_channel;
    // Only ever called; the video services own its incoming side.
    channel::MethodChannel m_video;
};

// Wrappers that ignore the host's answer.
QCoro::Task<> enableScreenProtection(WindowsShell &shell);
QCoro::Task<> disableScreenProtection(WindowsShell &shell);
QCoro::Task<> setTaskbarPreviewHidden(WindowsShell &shell, bool hidden);

} // namespace velmina
