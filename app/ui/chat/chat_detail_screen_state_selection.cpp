// Choosing messages from the list: taps toggle rows, a long press in a
// blocked chat starts the choice.

#include "ui/chat/chat_detail_screen_state.h"

#include "ui/chat/message_row_actions.h"

namespace velmina {

void ChatDetailScreenState::toggleSelectedItem(const QStringList &itemIds)
{
    if (m_disposed || !m_selectionMode)
        return;
    if (velmina::toggleSelectedItem(m_selectedIds, itemIds))
        rebuild();
}

void ChatDetailScreenState::startSelectionWith(const QStringList &itemIds)
{
    if (m_disposed)
        return;
    Q_EMIT composerFocusRequested(false);
    m_selectionMode = true;
    m_panels.setStickerPanelOpen(false);
    m_attachPanelOpen = false;
    m_replyTo.reset();
    m_selectedIds.clear();
    for (const QString &id : itemIds.mid(0, kMaxSelectedMessages))
        m_selectedIds.insert(id);
    rebuild();
}

} // namespace velmina
