#pragma once

// The host's side of "velmina/windows" on Linux: it answers the app's desktop
// requests with what Linux offers (bringing the window forward, the urgency
// hint, the clipboard's files, the battery, a ringtone, trimming the heap,
// the idle time) and the rest with the answer the app falls back to anyway.
// In the other direction it tells the app of a second start, of the
// session's lock, the system's suspend, the session's end and of a request
// to terminate.

#include "channel/binary_messenger.h"
#include "channel/method_channel.h"
#include "ringtone_player.h"
#include "session_watch.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMimeData;

namespace velmina {

class HostWindow;

inline constexpr std::size_t kClipboardFileLimit = 100;

struct DesktopEnvironment {
    QString soundsFolder;
    QString powerSupplyRoot;
    std::unique_ptr<RingtonePlayer> ringtone;
    // The person's idle time and the session's lock and suspend; none
    // answers 0 and sends nothing.
    std::unique_ptr<IdleTime> idle;
    std::unique_ptr<SessionEvents> session;
    // Ends the host when the app does not take a quit request.
    std::function<void()> quit;

    // The sounds beside the program ("assets/sounds"), the kernel's power
    // supplies, Qt Multimedia, the X screensaver's idle time, logind,
    // QCoreApplication::quit.
    static DesktopEnvironment standard();
};

// The local files of the clipboard's URL list, in order, at most the limit.
std::vector<std::string> clipboardFilePaths(const QMimeData *data);

class DesktopIntegration : public QObject {
    Q_OBJECT
public:
    DesktopIntegration(channel::BinaryMessenger &messenger, HostWindow &window, DesktopEnvironment environment,
                       QObject *parent = nullptr);
    ~DesktopIntegration() override;

    // Calls the app without waiting for an answer.
    void notify(std::string method, channel::EncodableValue arguments = {});
    void notifySecondInstance(std::vector<std::string> arguments);
    // "quitRequested"; when no one on the app's side takes it, the host quits
    // itself rather than ignore a termination request.
    void requestQuit();

private:
    void handleMethodCall(const channel::MethodCall &call, std::unique_ptr<channel::MethodResult> result);
    bool playRingtone(const channel::EncodableValue &arguments);

    HostWindow &m_window;
    DesktopEnvironment m_environment;
    channel::MethodChannel m_channel;
};

} // namespace velmina
