#include "ui/widgets/layout_utils.h"

#include <QtCore/QTimer>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QScrollBar>
#include <algorithm>

namespace velmina {

std::optional<int> wheelToHorizontalOffset(int deltaX, int deltaY, bool shift, int value, int minimum, int maximum,
                                           int step)
{
    if (deltaX != 0 || deltaY == 0 || shift || maximum <= minimum)
        return std::nullopt;
    // Turning the wheel towards the user (negative delta) moves forward.
    const bool forward = deltaY < 0;
    if (forward ? value >= maximum : value <= minimum)
        return std::nullopt;
    // 120 units are one notch of the wheel.
    const int move = static_cast<int>(static_cast<long long>(-deltaY) * step / 120);
    return std::clamp(value + (move == 0 ? (forward ? 1 : -1) : move), minimum, maximum);
}

WheelToHorizontal::WheelToHorizontal(QAbstractScrollArea *area)
    : QObject(area)
    , m_area(area)
{
    area->viewport()->installEventFilter(this);
}

bool WheelToHorizontal::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel || !m_area)
        return false;
    auto *wheel = static_cast<QWheelEvent *>(event);
    QScrollBar *bar = m_area->horizontalScrollBar();
    const std::optional<int> offset =
        wheelToHorizontalOffset(wheel->angleDelta().x(), wheel->angleDelta().y(),
                                wheel->modifiers().testFlag(Qt::ShiftModifier), bar->value(), bar->minimum(),
                                bar->maximum(), bar->singleStep() * 3);
    if (!offset) {
        // Not ours: a vertical turn at the end goes to the outer area.
        if (wheel->angleDelta().x() == 0 && !wheel->modifiers().testFlag(Qt::ShiftModifier)) {
            wheel->ignore();
            return true;
        }
        return false;
    }
    bar->setValue(*offset);
    wheel->accept();
    Q_UNUSED(watched);
    return true;
}

LayoutHeightReporter::LayoutHeightReporter(QWidget *watched, std::function<void(double)> onHeight)
    : QObject(watched)
    , m_watched(watched)
    , m_onHeight(std::move(onHeight))
{
    watched->installEventFilter(this);
    if (watched->isVisible()) {
        m_measured = watched->height();
        m_pending = true;
        QTimer::singleShot(0, this, [this] { report(); });
    }
}

bool LayoutHeightReporter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watched && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        m_measured = m_watched->height();
        if (!m_pending && m_measured != m_reported) {
            m_pending = true;
            QTimer::singleShot(0, this, [this] { report(); });
        }
    }
    return false;
}

void LayoutHeightReporter::report()
{
    m_pending = false;
    if (!m_watched || !m_measured || m_measured == m_reported)
        return;
    m_reported = m_measured;
    if (m_onHeight)
        m_onHeight(*m_reported);
}

} // namespace velmina
