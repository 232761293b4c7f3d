/*
 * Keeps a cached on/off state for one widget and signals only when it flips. Events of the widget
 * and its window, and stack changes of its navigator, lead to reevaluate(), which asks
 * enabledFor() again.
 */
#include "ui/layout/ticker_mode.h"

#include "ui/layout/navigator.h"

#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

namespace velmina {

TickerMode::TickerMode(QWidget *widget)
    : QObject(widget)
    , m_widget(widget)
{
    widget->installEventFilter(this);
    follow();
    m_enabled = enabledFor(widget);
}

bool TickerMode::enabledFor(const QWidget *widget)
{
    if (!widget || !widget->isVisible())
        return false;
    const QWidget *window = widget->window();
    if (window && window->isMinimized())
        return false;
    const Navigator *navigator = Navigator::of(widget);
    // Outside a navigator, visibility alone decides.
    return !navigator || navigator->routePageOf(widget) == navigator->top();
}

void TickerMode::follow()
{
    Navigator *navigator = Navigator::of(m_widget);
    if (navigator != m_navigator) {
        if (m_navigator)
            disconnect(m_navigator, nullptr, this, nullptr);
        m_navigator = navigator;
        if (navigator)
            connect(navigator, &Navigator::stackChanged, this, &TickerMode::reevaluate);
    }
    QWidget *window = m_widget->window();
    if (window != m_window) {
        // When the widget is its own window, its filter comes from the constructor and must stay,
        // or Show and Hide would go unnoticed.
        if (m_window && m_window != m_widget)
            m_window->removeEventFilter(this);
        m_window = window;
        if (window && window != m_widget)
            window->installEventFilter(this);
    }
}

bool TickerMode::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        // A new parent can mean another navigator or window, so the subscriptions move before the
        // state is asked again.
        if (watched == m_widget)
            follow();
        reevaluate();
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        reevaluate();
        break;
    default:
        break;
    }
    // The event is only observed, never consumed.
    return false;
}

void TickerMode::reevaluate()
{
    const bool now = enabledFor(m_widget);
    if (now == m_enabled)
        return;
    m_enabled = now;
    Q_EMIT changed(now);
}

} // namespace velmina
