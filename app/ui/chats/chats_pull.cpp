#include "ui/chats/chats_pull.h"

#include "platform/connectivity.h"

#include <QtGui/QWheelEvent>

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
    m_pullStart = std::max(0.0, *m_pullStart + dy);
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
        if (!m_fromTop || !((dy > 0 && listAtTop) || (dy < 0 && pulling)))
            return Step::passed;
        pull.overscroll(dy);
        return Step::pulled;
    }
    case Qt::ScrollEnd:
        return std::exchange(m_fromTop, false) ? Step::ended : Step::passed;
    case Qt::NoScrollPhase:
    case Qt::ScrollMomentum:
        break;
    }
    return Step::passed;
}

bool NewChatButtonTracker::onScroll(double offset)
{
    const bool was = m_visible;
    m_scrolled = offset > 8;
    if (offset > 24) {
        if (offset - m_mark > 6) {
            m_visible = false;
            m_mark = offset;
        } else if (m_mark - offset > 6) {
            m_visible = true;
            m_mark = offset;
        }
    } else {
        m_visible = true;
        m_mark = offset;
    }
    return was != m_visible;
}

bool ConnectivityStatus::update(const QStringList &kinds)
{
    const bool online = Connectivity::isOnline(kinds);
    if (m_known && online == m_online)
        return false;
    m_known = true;
    m_online = online;
    return true;
}

} // namespace velmina
