/*
 * Turns scroll offsets and connectivity reports into a button's visibility and an online flag,
 * returning whether the caller has something to redraw.
 */
#include "ui/chats/chats_pull.h"

#include "platform/connectivity.h"

namespace velmina {

bool NewChatButtonTracker::onScroll(double offset)
{
    const bool was = m_visible;
    m_scrolled = offset > 8;
    if (offset > 24) {
        // The mark stays put within 6 px, so slow scrolling adds up: from 30, 34 changes nothing,
        // 37 hides.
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
