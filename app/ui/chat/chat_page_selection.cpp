/*
 * Holds the choice as one flag and one set of ids; start cuts its items at kMaxSelectedMessages,
 * whereas set stores what it is given unchecked.
 */
#include "ui/chat/chat_page_selection.h"

#include "ui/chat/message_row_actions.h"

namespace velmina {

void ChatPageSelection::set(bool active, QSet<QString> ids)
{
    m_active = active;
    m_ids = std::move(ids);
}

bool ChatPageSelection::toggle(const QStringList &itemIds)
{
    // The flag is tested first, so m_ids stays untouched while not choosing.
    return m_active && toggleSelectedItem(m_ids, itemIds);
}

void ChatPageSelection::start(const QStringList &itemIds)
{
    m_active = true;
    m_ids.clear();
    for (const QString &id : itemIds.mid(0, kMaxSelectedMessages))
        m_ids.insert(id);
}

bool ChatPageSelection::end()
{
    if (!m_active)
        return false;
    m_active = false;
    m_ids.clear();
    return true;
}

} // namespace velmina
