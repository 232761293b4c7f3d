#pragma once

// The orders of one account whose payment is not confirmed yet, kept in the
// preferences under "gift_pending_orders_<user id>": a JSON list of order
// ids, the most recently stored last, at most ten. A damaged value reads as
// no orders and is overwritten by the next change.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace velmina {

class Preferences;

class PendingGifts {
public:
    explicit PendingGifts(Preferences *preferences) : m_preferences(preferences) {}

    static QString keyFor(const QString &userId);

    QStringList load(const QString &userId) const;
    // Moves an id already stored to the end; the oldest go past ten.
    void add(const QString &userId, const QString &orderId);
    void remove(const QString &userId, const QString &orderId);

private:
    void store(const QString &userId, const QStringList &ids);

    Preferences *m_preferences;
};

} // namespace velmina
