#pragma once

// The app's presence on the desktop: the main window (its saved place, size
// and maximised state), hiding to the tray on close and quitting for real,
// the unread count on the taskbar badge and in the tray, flashing the
// taskbar button for messages that arrive in the background, starting with
// the system, app links from the command line and from later starts, the
// interface zoom, and trimming memory while the window is hidden.

#include "platform/desktop_window.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class Preferences;
class WindowsShell;

class WindowsDesktopService : public QObject {
    Q_OBJECT
public:
    struct Deps {
        Clock &clock;
        WindowsShell &shell;
        DesktopWindow &window;
        // Absent where the desktop has no notification area.
        TrayIcon *tray = nullptr;
        AutostartEntry *autostart = nullptr;
        const DisplayList *displays = nullptr;
        Preferences *preferences = nullptr;
        bool portable = false;
        QString programPath = {};
        // Removes the app's notifications from the notification centre.
        std::function<void()> clearNotifications = {};
        // Drops decoded images, also those views still hold.
        std::function<void()> clearImageCache = {};
        // Ends the process at once (the window could not be destroyed).
        std::function<void()> exitProcess = {};
    };

    explicit WindowsDesktopService(Deps deps, QObject *parent = nullptr);
    ~WindowsDesktopService() override;

    // "VELMINA_PORTABLE" = "1", else a "portable.txt" beside the program.
    static bool detectPortable(const QString &environmentValue, const QString &programDir);
    // The saved bounds the displays accept, with the size limits applied.
    static std::optional<QRectF> acceptedBounds(const std::optional<Json> &stored,
                                                const std::optional<QList<QRectF>> &displays);

    QCoro::Task<> initialize(QStringList arguments);
    QCoro::Task<> showWindow();
    QCoro::Task<> hideToTray();
    QCoro::Task<> quit();
    // A quit the person asked for (the window closed, Ctrl+Q, the tray's
    // "Выйти"): the quit guard is asked first and may keep the app running.
    // The system's and the installer's quits are not asked.
    QCoro::Task<> quitAsked();
    void setQuitGuard(std::function<QCoro::Task<bool>()> guard) { m_quitGuard = std::move(guard); }
    QCoro::Task<> saveWindowState();
    // What closing the window does: hide to the tray or quit.
    void requestClose();
    void flashIfBackground();
    bool isFullScreen() const { return m_deps.window.isFullScreen(); }
    void setFullScreen(bool on) { m_deps.window.setFullScreen(on); }
    void setUnreadCount(int count);

    // Links that arrived before anyone listened, in order; the list empties.
    QList<QUrl> takePendingLinks();
    // The first link of the program's own start arguments, kept for its
    // life (a sign-in screen made later still finds the callback it was
    // started with).
    std::optional<QUrl> initialLink() const { return m_initialLink; }
    // Subscribes to links; from now on they are published, not queued.
    QMetaObject::Connection listenToAppLinks(QObject *context, std::function<void(const QUrl &)> handler);

    void setOnFirstHide(std::function<void()> callback) { m_onFirstHide = std::move(callback); }

    bool initialized() const { return m_initialized; }
    bool trayReady() const { return m_trayReady; }
    bool quitting() const { return m_quitting; }
    bool windowVisible() const { return m_windowVisible; }
    bool windowFocused() const { return m_windowFocused; }
    bool flashing() const { return m_flashing; }
    int unreadCount() const { return m_unreadCount; }
    double zoom() const { return m_zoom; }
    bool portable() const { return m_deps.portable; }

    bool autostartEnabled() const;
    bool startHidden() const;
    bool closeToTray() const;
    bool badgeEnabled() const;
    bool flashEnabled() const;
    QString trayTooltip() const;
    QList<TrayMenuItem> trayMenu() const;

    void setAutostart(bool on);
    void setStartHidden(bool on);
    void setCloseToTray(bool on);
    void setShowBadge(bool on);
    void setFlashTaskbar(bool on);
    void setZoom(double value);
    void syncWindowBrightness(bool dark);

Q_SIGNALS:
    void changed();
    void zoomChanged(double zoom);
    void appLink(const QUrl &link);

private:
    bool flag(const QString &key, bool fallback) const;
    void writeFlag(const QString &key, bool value);
    void setUpWindow(bool hidden);
    void setUpTray();
    void refreshTrayMenu();
    QCoro::Task<> updateBadge(bool withIcon);
    void routeArguments(const QStringList &arguments, bool atStart = false);
    void syncAutostart();
    void trimIfHidden();
    void scheduleSave();
    void onFocusGained();
    void onFocusLost();
    void onTrayItem(const QString &key);

    Deps m_deps;
    bool m_initialized = false;
    bool m_trayReady = false;
    bool m_quitting = false;
    bool m_windowVisible = true;
    bool m_windowFocused = true;
    int m_unreadCount = 0;
    bool m_flashing = false;
    std::optional<Duration> m_lastClear;
    Timer m_saveTimer;
    Timer m_trimTimer;
    QList<QUrl> m_pendingLinks;
    std::optional<QUrl> m_initialLink;
    int m_linkListeners = 0;
    std::function<void()> m_onFirstHide;
    std::function<QCoro::Task<bool>()> m_quitGuard;
    double m_zoom = 1.0;
    std::optional<bool> m_darkFrame;
};

} // namespace velmina
