/*
 * Turns a downward pull, by touchpad scroll over a list at its top or by mouse drag on a header,
 * into a refresh callback. ListPullToRefresh's filter receives the events; PullPanReader decides
 * which wheel steps belong to a pull, and header drags go straight to the controller. Both add up
 * distance in the same ChatsPullController, whose end() closes the gesture, says whether it went
 * far enough and clears the totals for the next one.
 */
#include "ui/widgets/list_pull.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <utility>

namespace velmina {

void ChatsPullController::beginDrag(bool listAtTop)
{
    if (listAtTop)
        m_pullStart = 0;
}

void ChatsPullController::dragBy(double dy)
{
    if (!m_pullStart)
        return;
    // The sum stops at zero, so moving back too far leaves no debt: at 20, a step of -30 gives 0,
    // and a following +10 gives 10.
    m_pullStart = std::max(0.0, *m_pullStart + dy);
    // The furthest point is kept apart from m_distance, which updatePull() zeroes on opening;
    // end() judges the refresh by it, so easing back before release does not cancel one.
    m_gestureMax = std::max(m_gestureMax, *m_pullStart);
    if (!m_expanded)
        updatePull(*m_pullStart);
}

void ChatsPullController::overscroll(double dy)
{
    m_pan = std::max(0.0, m_pan + dy);
    m_gestureMax = std::max(m_gestureMax, m_pan);
    if (!m_expanded)
        updatePull(m_pan);
}

void ChatsPullController::updatePull(double distance)
{
    if (m_expanded)
        return;
    m_distance = std::max(m_distance, distance);
    if (distance >= kOpenDistance) {
        m_expanded = true;
        m_progress = 0;
        m_distance = 0;
        return;
    }
    // Nothing shows within the dead zone; halfway from there to the open distance gives half the
    // strip height.
    m_progress = std::clamp((distance - kDeadZone) / (kOpenDistance - kDeadZone), 0.0, 1.0) * m_stripHeight;
}

bool ChatsPullController::end()
{
    const bool refresh = m_gestureMax >= kOpenDistance;
    if (!m_expanded && m_distance >= kOpenDistance)
        m_expanded = true;
    m_pullStart.reset();
    m_pan = 0;
    m_gestureMax = 0;
    m_distance = 0;
    m_progress = 0;
    return refresh;
}

void ChatsPullController::toggle()
{
    m_expanded = !m_expanded;
    m_progress = 0;
    m_distance = 0;
}

void ChatsPullController::listScrolled(double offset)
{
    if (m_expanded && offset > 48)
        m_expanded = false;
    else if (!m_expanded && offset > 1.5 && m_progress > 0)
        m_progress = 0;
}

PullPanReader::Step PullPanReader::read(const QWheelEvent &wheel, ChatsPullController &pull, bool listAtTop)
{
    switch (wheel.phase()) {
    case Qt::ScrollBegin:
        m_fromTop = listAtTop;
        return Step::passed;
    case Qt::ScrollUpdate: {
        const double dy = wheel.pixelDelta().y();
        const bool pulling = pull.pullProgress() > 0 || pull.pullDistance() > 0;
        // Downward steps count only at the top, upward ones only while a pull is showing;
        // otherwise the list scrolls as usual.
        if (!m_fromTop || !((dy > 0 && listAtTop) || (dy < 0 && pulling)))
            return Step::passed;
        pull.overscroll(dy);
        return Step::pulled;
    }
    case Qt::ScrollEnd:
        // Reported once per gesture begun at the top, even if nothing was pulled; the controller's
        // end() then finds no distance and asks for no refresh.
        return std::exchange(m_fromTop, false) ? Step::ended : Step::passed;
    case Qt::NoScrollPhase:
    case Qt::ScrollMomentum:
        break;
    }
    return Step::passed;
}

ListPullToRefresh::ListPullToRefresh(QAbstractScrollArea &list, QWidget &header, std::function<void()> refresh)
    : m_list(list)
    , m_header(header)
    , m_refresh(std::move(refresh))
{
}

bool ListPullToRefresh::listAtTop() const
{
    const QScrollBar *bar = m_list.verticalScrollBar();
    // Scroll bar values are whole numbers, so with a minimum of 0 both 0 and 1 count as the top.
    return bar->value() <= bar->minimum() + 1.5;
}

bool ListPullToRefresh::filter(QObject *watched, QEvent *event)
{
    // The type first: the viewport still hears events while the list is
    // being destroyed, when the list can no longer be asked for it.
    if (event->type() == QEvent::Wheel && watched == m_list.viewport()) {
        switch (m_pan.read(*static_cast<QWheelEvent *>(event), m_pull, listAtTop())) {
        case PullPanReader::Step::pulled:
            // Consumed, so the list does not scroll by the same step.
            return true;
        case PullPanReader::Step::ended:
            end();
            break;
        case PullPanReader::Step::passed:
            break;
        }
        return false;
    }
    if (watched != &m_header)
        return false;
    // Only mouse events are read as such; the header hears every kind.
    auto *mouse = event->isPointerEvent() ? dynamic_cast<QMouseEvent *>(event) : nullptr;
    switch (mouse ? event->type() : QEvent::None) {
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton) {
            m_dragY = mouse->position().y();
            m_pull.beginDrag(listAtTop());
        }
        break;
    case QEvent::MouseMove:
        if (m_dragY) {
            // The controller wants steps, not totals: a press at 10 and moves to 25 and 22 send 15
            // and -3.
            m_pull.dragBy(mouse->position().y() - *m_dragY);
            m_dragY = mouse->position().y();
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragY && mouse->button() == Qt::LeftButton) {
            m_dragY.reset();
            end();
        }
        break;
    default:
        break;
    }
    return false;
}

void ListPullToRefresh::end()
{
    const bool refresh = m_pull.end();
    // The controller opens a strip past the refresh distance; these lists
    // have none, so the next pull starts from closed again.
    if (m_pull.storiesExpanded())
        m_pull.toggle();
    // Called last, once the pull state is reset and closed.
    if (refresh && m_refresh)
        m_refresh();
}

} // namespace velmina
