#include "platform/app_lifecycle.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>

namespace velmina {

LifecycleState lifecycleStateOf(Qt::ApplicationState application, bool windowShown)
{
    if (!windowShown)
        return LifecycleState::hidden;
    switch (application) {
    case Qt::ApplicationActive:
        return LifecycleState::resumed;
    case Qt::ApplicationInactive:
        return LifecycleState::inactive;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        break;
    }
    return LifecycleState::hidden;
}

QtAppLifecycle::QtAppLifecycle(QObject *parent) : AppLifecycle(parent)
{
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] { reevaluate(); });
    m_state = lifecycleStateOf(qGuiApp ? QGuiApplication::applicationState() : Qt::ApplicationActive, true);
}

void QtAppLifecycle::watchWindow(QWindow *window)
{
    disconnect(m_visibility);
    m_window = window;
    if (window)
        m_visibility = connect(window, &QWindow::visibilityChanged, this, [this] { reevaluate(); });
    reevaluate();
}

void QtAppLifecycle::reevaluate()
{
    const bool shown = !m_window || (m_window->isVisible() && m_window->visibility() != QWindow::Minimized);
    const auto now = lifecycleStateOf(qGuiApp ? QGuiApplication::applicationState() : Qt::ApplicationActive, shown);
    if (now == m_state)
        return;
    m_state = now;
    Q_EMIT stateChanged(now);
}

void ManualAppLifecycle::set(LifecycleState now)
{
    if (now == m_state)
        return;
    m_state = now;
    Q_EMIT stateChanged(now);
}

} // namespace velmina
