// What the choice of messages (its own part) means for the rest of the
// page: a change rebuilds, its start lets the composer go and closes its
// panels and reply.

#include "ui/chat/chat_detail_screen_state.h"

namespace velmina {

void ChatDetailScreenState::toggleSelectedItem(const QStringList &itemIds)
{
    if (!m_disposed && m_messageSelection.toggle(itemIds))
        rebuild();
}

void ChatDetailScreenState::startSelectionWith(const QStringList &itemIds)
{
    if (m_disposed)
        return;
    Q_EMIT composerFocusRequested(false);
    m_messageSelection.start(itemIds);
    m_panels.setStickerPanelOpen(false);
    m_attachPanelOpen = false;
    m_composing.dropReply();
    rebuild();
}

} // namespace velmina
