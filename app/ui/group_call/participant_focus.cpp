/*
 * Both optionals are written before changed goes out, so a slot already reads the new focus and
 * pin together.
 */
#include "ui/group_call/participant_focus.h"

namespace velmina {

void GroupCallParticipantFocus::toggleFocus(const QString &identity)
{
    if (identity.isEmpty() || m_pinned)
        return;
    if (m_focused == identity)
        m_focused.reset();
    else
        m_focused = identity;
    Q_EMIT changed();
}

void GroupCallParticipantFocus::togglePin(const QString &identity)
{
    if (identity.isEmpty())
        return;
    if (m_pinned == identity) {
        m_pinned.reset();
    } else {
        m_pinned = identity;
        m_focused = identity;
    }
    Q_EMIT changed();
}

void GroupCallParticipantFocus::step(const QStringList &identities, int by)
{
    if (identities.isEmpty()) {
        retainOnly({});
        return;
    }
    const qsizetype count = identities.size();
    qsizetype at = identities.indexOf(m_focused.value_or(QString()));
    // Without a focus, or with one that has left, the step counts from the first identity.
    if (at < 0)
        at = 0;
    // C++ keeps the sign of the dividend in %, hence the second + count: with three identities, a
    // step of -1 from 0 gives (-1 + 3) % 3 = 2, the last one.
    const qsizetype next = ((at + by) % count + count) % count;
    m_focused = identities[next];
    if (m_pinned)
        m_pinned = m_focused;
    Q_EMIT changed();
}

void GroupCallParticipantFocus::retainOnly(const QStringList &identities)
{
    bool cleared = false;
    if (m_focused && !identities.contains(*m_focused)) {
        m_focused.reset();
        cleared = true;
    }
    if (m_pinned && !identities.contains(*m_pinned)) {
        m_pinned.reset();
        cleared = true;
    }
    if (cleared)
        Q_EMIT changed();
}

} // namespace velmina
