#pragma once

// The system's wheel, turned by `notches` (positive: down the page) with
// the pointer at the window's point: it goes to the widget under the
// pointer and on to its parents until one takes it. One a program sends
// stops at the first (a button in a row would keep the row from turning),
// so the walk up is done here, as the system does it.

#include <QtCore/QCoreApplication>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QWidget>

namespace velmina::testing {

inline void turnWheelAt(QWidget &window, QPoint point, int notches)
{
    QWidget *under = window.childAt(point);
    for (QWidget *w = under ? under : &window; w; w = w->parentWidget()) {
        QWheelEvent wheel(QPointF(w->mapFrom(&window, point)), QPointF(window.mapToGlobal(point)), QPoint(),
                          QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Taken only when the widget both handled and accepted it (a
        // scroll area's frame hands its wheel on without ignoring it).
        const bool handled = QCoreApplication::sendEvent(w, &wheel);
        if ((handled && wheel.isAccepted()) || w->isWindow() || w->testAttribute(Qt::WA_NoMousePropagation))
            break;
    }
}

} // namespace velmina::testing
