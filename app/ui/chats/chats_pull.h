#pragma once

// The chat list's own parts of its scrolling: the new-chat button's show
// and hide while scrolling, and the connectivity the title follows. The
// pull at its top is the lists' own (ui/widgets/list_pull.h).

#include "ui/widgets/list_pull.h"

#include <QtCore/QStringList>

namespace velmina {

// The new-chat button: hidden after scrolling down more than 6 px past the
// last mark once beyond 24 px, shown after scrolling up more than 6 px or
// near the top.
class NewChatButtonTracker {
public:
    bool visible() const { return m_visible; }
    bool scrolled() const { return m_scrolled; }
    // True when the visibility changed.
    bool onScroll(double offset);

private:
    bool m_visible = true;
    bool m_scrolled = false;
    double m_mark = 0;
};

// The last connectivity report: online when it lists any connection other
// than "none".
class ConnectivityStatus {
public:
    bool online() const { return m_online; }
    bool known() const { return m_known; }
    bool offline() const { return m_known && !m_online; }
    // True when what the header shows changed.
    bool update(const QStringList &kinds);

private:
    bool m_online = true;
    bool m_known = false;
};

} // namespace velmina
