#pragma once

// Which users some screen is watching right now (the profile screen watches
// the user it shows), with a count per user, so that a presence change of a
// watched user redraws even when no contact or chat holds that user.

#include <QtCore/QHash>
#include <QtCore/QString>

namespace velmina {

class PresenceInterest {
public:
    void watch(const QString &userId)
    {
        if (!userId.isEmpty())
            ++m_counts[userId];
    }
    void unwatch(const QString &userId)
    {
        const auto it = m_counts.find(userId);
        if (it == m_counts.end())
            return;
        if (*it <= 1)
            m_counts.erase(it);
        else
            --*it;
    }
    bool isWatched(const QString &userId) const { return m_counts.contains(userId); }

private:
    QHash<QString, int> m_counts;
};

} // namespace velmina
