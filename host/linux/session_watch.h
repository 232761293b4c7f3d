#pragma once

// What the Linux session tells of a person being away, for the app lock:
// how long the input has been idle (the X server's screensaver extension)
// and the session's lock and the system's suspend (logind on the system
// bus). Either is absent where the session does not offer it (Wayland
// without X, no system bus): the idle time reads 0 and no event comes, as
// the app expects of a host that cannot tell.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <cstdint>
#include <memory>

namespace velmina {

class IdleTime {
public:
    virtual ~IdleTime() = default;
    // Seconds since the last input of the person at this display.
    virtual std::int64_t seconds() = 0;
};

// The X screensaver extension's idle time of the application's display; 0
// without an X display or without the extension.
std::unique_ptr<IdleTime> createX11IdleTime();

class SessionEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // The session was locked (by the person or the desktop's screen lock).
    void locked();
    // The system is about to suspend.
    void suspending();
};

// Listens to logind: "Lock" of this process's session and the manager's
// "PrepareForSleep" with true. The session is looked up without blocking;
// events before it is known are of no session of ours.
class LogindSessionEvents final : public SessionEvents {
    Q_OBJECT
public:
    explicit LogindSessionEvents(QObject *parent = nullptr);

private Q_SLOTS:
    void onLock();
    void onPrepareForSleep(bool starting);

private:
    void watchSession(const QString &path);
};

} // namespace velmina
