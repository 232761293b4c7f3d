/*
 * Collects gift notices in arrival order and makes the first one current until the whole queue is
 * taken or reset. Live notices and the answer of the unseen check both pass through enqueue, which
 * drops repeated ids.
 */
#include "state/gifts/gift_events.h"

#include <algorithm>

namespace velmina {

void GiftEvents::onReceived(const Json &payload, const QString &apiOrigin)
{
    if (!payload.is_object())
        return;
    enqueue({GiftNotice::fromMap(payload, apiOrigin)});
    onChanged();
}

void GiftEvents::onChanged()
{
    ++m_changed;
    Q_EMIT changedCountChanged(m_changed);
}

void GiftEvents::enqueue(const QList<GiftNotice> &notices)
{
    for (const GiftNotice &notice : notices) {
        // A notice without an id cannot be recognised as a repeat, so it is queued each time.
        if (!notice.id.isEmpty()) {
            if (m_queuedIds.contains(notice.id))
                continue;
            m_queuedIds.insert(notice.id);
        }
        m_queue.append(notice);
    }
    if (!m_queue.isEmpty() && !m_current)
        setCurrent(m_queue.first());
}

QList<GiftNotice> GiftEvents::takeQueued()
{
    QList<GiftNotice> taken(m_queue.crbegin(), m_queue.crend());
    // The ids stay in m_queuedIds, so a notice already taken is not queued again by a later check.
    m_queue.clear();
    setCurrent(std::nullopt);
    return taken;
}

void GiftEvents::reset()
{
    ++m_generation;
    // A check of the old account may still be waiting; it must not keep the
    // new account's first check from running.
    m_checking = false;
    m_queue.clear();
    m_queuedIds.clear();
    setCurrent(std::nullopt);
}

std::optional<qint64> GiftEvents::beginCheck()
{
    if (m_checking)
        return std::nullopt;
    m_checking = true;
    return m_generation;
}

void GiftEvents::finishCheck(qint64 generation, const std::optional<QList<GiftNotice>> &unseen)
{
    if (generation != m_generation)
        return;
    m_checking = false;
    if (unseen) {
        // An answer C, B, A is queued as A, B, C, and takeQueued turns it back to C, B, A.
        QList<GiftNotice> oldestFirst(unseen->crbegin(), unseen->crend());
        enqueue(oldestFirst);
    }
}

void GiftEvents::setCurrent(std::optional<GiftNotice> notice)
{
    const bool was = m_current.has_value();
    m_current = std::move(notice);
    if (was || m_current)
        Q_EMIT currentChanged();
}

} // namespace velmina
