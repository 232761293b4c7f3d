/*
 * Reports how long the input has been idle and when the session locks or the system is about to
 * suspend. Idle time is asked for by the caller, through an implementation chosen once at
 * creation; lock and suspend arrive as D-Bus signals that the slots pass on as Qt signals. The
 * lock subscription comes later than the suspend one, because it needs the session's object path
 * from an asynchronous reply.
 */
#include "session_watch.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtGui/QGuiApplication>

#include <unistd.h>

#if defined(VELMINA_HOST_XSS)
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#endif

namespace velmina {

namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");

#if defined(VELMINA_HOST_XSS)
class X11IdleTime final : public IdleTime {
public:
    explicit X11IdleTime(Display *display)
        : m_display(display)
        , m_info(XScreenSaverAllocInfo())
    {
    }
    ~X11IdleTime() override
    {
        if (m_info)
            XFree(m_info);
    }
    std::int64_t seconds() override
    {
        if (!m_info || !XScreenSaverQueryInfo(m_display, DefaultRootWindow(m_display), m_info))
            return 0;
        // The extension counts in milliseconds; the division rounds down, so 59999 gives 59.
        return static_cast<std::int64_t>(m_info->idle / 1000);
    }

private:
    // Borrowed from the Qt application and not closed here, so this object must not be used after
    // the application is gone.
    Display *m_display;
    XScreenSaverInfo *m_info;
};
#endif

class NoIdleTime final : public IdleTime {
public:
    std::int64_t seconds() override { return 0; }
};

} // namespace

std::unique_ptr<IdleTime> createX11IdleTime()
{
#if defined(VELMINA_HOST_XSS)
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // Null when Qt runs on another platform plugin, such as Wayland; the function then falls
    // through to the reader that returns 0.
    auto *x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    int event = 0, error = 0;
    if (display && XScreenSaverQueryExtension(display, &event, &error))
        return std::make_unique<X11IdleTime>(display);
#endif
    return std::make_unique<NoIdleTime>();
}

LogindSessionEvents::LogindSessionEvents(QObject *parent)
    : SessionEvents(parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    bus.connect(kLogind, kManagerPath, kManager, QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
    QDBusMessage ask = QDBusMessage::createMethodCall(kLogind, kManagerPath, kManager, QStringLiteral("GetSessionByPID"));
    ask << static_cast<quint32>(::getpid());
    // As a child of this object the watcher goes with it, so a late reply cannot reach a destroyed
    // listener.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        const QDBusPendingReply<QDBusObjectPath> reply = *done;
        done->deleteLater();
        // A process outside any session (started by a service) has none
        // to lock.
        if (reply.isValid())
            watchSession(reply.value().path());
    });
}

void LogindSessionEvents::watchSession(const QString &path)
{
    // The slot is looked up by its text at run time: renaming onLock without changing this string
    // still compiles, but the signal no longer arrives.
    QDBusConnection::systemBus().connect(kLogind, path, kSession, QStringLiteral("Lock"), this, SLOT(onLock()));
}

void LogindSessionEvents::onLock() { Q_EMIT locked(); }

void LogindSessionEvents::onPrepareForSleep(bool starting)
{
    // logind sends the same signal with false on resume, which is not passed on.
    if (starting)
        Q_EMIT suspending();
}

} // namespace velmina
