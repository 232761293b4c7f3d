#pragma once

// The app lock over the whole window. With a PIN set it covers everything
// with the lock screen at start, on coming back after the time-out, after
// the time-out without input, and at once when the system locks the session
// or suspends. Before the settings are read it shows a short checking page,
// so a locked app never flashes its content; an unreadable vault shows an
// error page with a retry. While it covers the app, the app below takes no
// pointer, key or focus and paints nothing, its layers included (they stay
// below it as they come). It also switches the window's privacy (capture
// protection, preview, notification privacy) as the app leaves, returns,
// locks and unlocks, and reports whether the app is usable.

#include "platform/app_lifecycle.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

class LockScreen;
class SecurityService;
class WindowsShell;

class AppLockGate : public QWidget {
    Q_OBJECT
public:
    static constexpr Duration kReadLimit = std::chrono::seconds(5);
    static constexpr Duration kIdleTick = std::chrono::seconds(20);
    static constexpr Duration kInactiveRecheck = std::chrono::seconds(30);
    static constexpr Duration kNoticeDelay = std::chrono::milliseconds(600);

    struct Deps {
        SecurityService &security;
        Clock &clock;
        AppLifecycle &lifecycle;
        // Idle time and the session's lock and suspension; none: no idle
        // lock and no host events.
        WindowsShell *shell = nullptr;
        // After every check, lock and unlock: whether the app is usable.
        std::function<void(bool ready)> onReadyChanged = {};
    };

    enum class Cover { none, checking, lock, error };

    // Covers `root` (the app's root view), above every other child of it.
    AppLockGate(Deps deps, QWidget *root);
    ~AppLockGate() override;

    Cover cover() const;
    bool locked() const { return m_locked; }
    bool checking() const { return m_checking; }
    // The small notice of a quiet re-check is showing.
    bool quietNoticeShown() const;
    LockScreen *lockScreen() const;
    // The app below is covered: it takes no input, focus or accessibility.
    bool covering() const { return m_inert; }
    QWidget *coverPage() const { return m_page; }
    QWidget *retryButton() const { return m_retry; }

    QCoro::Task<> initLockState();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> recheckLockOnResume(Duration since);
    QCoro::Task<> checkIdle();
    void onLifecycle(LifecycleState now);
    void onHostEvent(const QString &name);
    void lockNow();
    void unlock();
    QCoro::Task<> applyUnlockedPrivacy();
    void reportReady();
    void sync();
    void setInert(bool inert);
    void keepOnTop();
    void watchChild(QObject *child);

    Deps m_deps;
    QWidget *m_root;
    bool m_locked = false;
    bool m_checking = true;
    bool m_settingsLoaded = false;
    bool m_error = false;
    std::optional<Duration> m_inactiveSince;
    std::optional<Duration> m_awaySince;
    int m_timeoutMinutes = 5;
    bool m_secureScreen = false;
    bool m_incognitoRecents = false;
    Timer m_idleTimer;
    Timer m_noticeTimer;
    bool m_noticeDue = false;
    Cover m_shownCover = Cover::none;
    bool m_shownQuiet = false;
    QWidget *m_page = nullptr;
    QWidget *m_retry = nullptr;
    bool m_inert = false;
    // The root's children this gate disabled, to enable again.
    std::vector<QPointer<QWidget>> m_disabled;
};

} // namespace velmina
