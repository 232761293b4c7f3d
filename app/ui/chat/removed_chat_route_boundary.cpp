#include "ui/chat/removed_chat_route_boundary.h"

#include "ui/layout/navigator.h"

#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace velmina {

RemovedChatRouteBoundary::RemovedChatRouteBoundary(QWidget *page, std::function<void()> onRemoved)
    : QObject(page)
    , m_page(page)
    , m_onRemoved(std::move(onRemoved))
{
}

bool RemovedChatRouteBoundary::update(bool removed)
{
    m_removed = removed;
    if (!removed || m_closing)
        return removed;
    m_closing = true;
    m_navigator = Navigator::of(m_page);
    m_inNavigator = !m_navigator.isNull();
    m_route = m_navigator ? m_navigator->routePageOf(m_page) : nullptr;
    QTimer::singleShot(0, this, &RemovedChatRouteBoundary::closeAfterFrame);
    return true;
}

void RemovedChatRouteBoundary::closeAfterFrame()
{
    Navigator *navigator = m_navigator;
    const auto routeIndex = [&]() -> int {
        for (int i = 0; navigator && m_route && i < navigator->depth(); ++i)
            if (navigator->pageAt(i) == m_route)
                return i;
        return -1;
    };
    const int index = routeIndex();
    // A page standing in no navigator (a window of its own) is its own
    // route, active for as long as it lives.
    const bool active = !m_inNavigator ? true
                                     : index >= 0 && !(qobject_cast<NavigatorPage *>(m_route) &&
                                                       static_cast<NavigatorPage *>(m_route.data())->isClosing());
    if (!m_page || !m_removed || !active) {
        m_closing = false;
        return;
    }
    // Whatever was opened over the chat goes with it (the first page stays).
    while (navigator && navigator->depth() > std::max(index + 1, 1) && navigator->top() != m_route)
        navigator->pop();
    if (m_onRemoved) {
        m_onRemoved();
        return;
    }
    if (navigator && navigator->top() == m_route && index > 0)
        navigator->pop();
}

} // namespace velmina
