#include "ui/widgets/secondary_click.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QWidget>

namespace velmina {

namespace {

bool isEditableText(const QWidget *widget)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly() || (text->textInteractionFlags() & Qt::TextEditable);
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    if (qobject_cast<const QAbstractSpinBox *>(widget))
        return true;
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->isEditable();
    return false;
}

} // namespace

SecondaryClickBridge::SecondaryClickBridge(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

void SecondaryClickBridge::install()
{
    if (m_installed || !QCoreApplication::instance())
        return;
    m_installed = true;
    QCoreApplication::instance()->installEventFilter(this);
}

std::optional<QPoint> SecondaryClickBridge::recentMouseDown(Duration within) const
{
    if (!m_lastMouseDown || m_clock.monotonic() - m_lastMouseDown->at > within)
        return std::nullopt;
    return m_lastMouseDown->globalPos;
}

bool SecondaryClickBridge::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType())
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->pointingDevice() && mouse->pointingDevice()->type() != QInputDevice::DeviceType::Mouse)
        return false;
    // A press that a widget ignores reaches the filter again for each
    // parent it propagates to: only its first delivery counts.
    QWidget *widget = static_cast<QWidget *>(watched);
    if (m_pendingHit && (m_pendingHit == widget || widget->isAncestorOf(m_pendingHit)))
        return false;
    const QPoint global = mouse->globalPosition().toPoint();
    m_lastMouseDown = MouseDownRecord{global, m_clock.monotonic()};
    m_pendingHit = widget;
    const bool secondaryOnly = mouse->button() == Qt::RightButton && mouse->buttons() == Qt::RightButton;
    // After the views have had the press, before the next event.
    QMetaObject::invokeMethod(
        this,
        [this, secondaryOnly, global] {
            const QPointer<QWidget> hit = std::exchange(m_pendingHit, nullptr);
            if (secondaryOnly && hit)
                offerSecondaryClick(hit, global);
        },
        Qt::QueuedConnection);
    return false;
}

bool SecondaryClickBridge::offerSecondaryClick(QWidget *hit, const QPoint &globalPos)
{
    // Text fields keep their own right-click menu, also inside a view that
    // has a long press.
    for (QWidget *w = hit; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (isEditableText(w))
            return false;
    for (QWidget *w = hit; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        auto *target = dynamic_cast<LongPressTarget *>(w);
        if (!target)
            continue;
        if (target->handlesSecondaryClick())
            return false;
        if (target->playLongPress(globalPos, w->mapFromGlobal(globalPos)))
            return true;
    }
    return false;
}

} // namespace velmina
