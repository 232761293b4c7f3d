#pragma once

// Whether the person is looking at the app: resumed (the window is shown
// and active), inactive (shown, but another window has the focus) or hidden
// (minimised, hidden, or the system suspended the app). Screens that poll,
// count down or lock listen to it instead of asking Qt themselves, so tests
// can drive it with `ManualAppLifecycle`.

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QWindow;

namespace velmina {

enum class LifecycleState { resumed, inactive, hidden };

class AppLifecycle : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual LifecycleState state() const = 0;
    bool isResumed() const { return state() == LifecycleState::resumed; }

Q_SIGNALS:
    // Only on a real change.
    void stateChanged(velmina::LifecycleState now);
};

// The application's activity joined with one window's visibility: a
// minimised or hidden window is hidden even while its process stays active.
class QtAppLifecycle final : public AppLifecycle {
    Q_OBJECT
public:
    explicit QtAppLifecycle(QObject *parent = nullptr);
    // The window whose minimising or hiding counts; null follows the
    // application's state alone.
    void watchWindow(QWindow *window);
    LifecycleState state() const override { return m_state; }

private:
    void reevaluate();

    QPointer<QWindow> m_window;
    QMetaObject::Connection m_visibility;
    LifecycleState m_state = LifecycleState::resumed;
};

// Set by hand: tests, and hosts that learn the state some other way.
class ManualAppLifecycle final : public AppLifecycle {
    Q_OBJECT
public:
    explicit ManualAppLifecycle(LifecycleState initial = LifecycleState::resumed, QObject *parent = nullptr)
        : AppLifecycle(parent), m_state(initial)
    {
    }
    LifecycleState state() const override { return m_state; }
    void set(LifecycleState now);

private:
    LifecycleState m_state;
};

// The state a window and an application state amount to.
LifecycleState lifecycleStateOf(Qt::ApplicationState application, bool windowShown);

} // namespace velmina
