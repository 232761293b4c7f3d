/*
 * Ties a prepared send to the composer text it was made from: noteComposerText counts changes,
 * lease copies the count, and holds compares it later.
 */
#include "ui/composer/composer_send_guard.h"

namespace velmina {

QString replyTargetId(const std::optional<Json> &reply)
{
    return reply && reply->is_object() && reply->contains("_id") ? idToString((*reply)["_id"]) : QString();
}

void ComposerSendGuard::noteComposerText(const QString &text)
{
    if (text == m_lastText)
        return;
    m_lastText = text;
    // Returning to an earlier text does not revive its lease: "hi", "" and "hi" again are
    // generations 1, 2 and 3.
    ++m_generation;
}

ComposerSendLease ComposerSendGuard::lease(const QString &accountId, const QString &chatId) const
{
    return {accountId, chatId, m_generation};
}

bool ComposerSendGuard::holds(const ComposerSendLease &lease, const QString &accountId, const QString &chatId) const
{
    return lease.accountId == accountId && lease.chatId == chatId && lease.generation == m_generation;
}

} // namespace velmina
