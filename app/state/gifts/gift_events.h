#pragma once

// The received gifts waiting to be announced, and the counter that tells
// every gift list on screen to reload. The socket feeds it, the unseen check
// after each connection adds what was missed, and the main shell takes the
// queue when a notice is current. A notice is queued once per account (its
// id), however many times it arrives; an account switch forgets everything,
// and a check that started before the switch drops its answer.

#include "models/gifts.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <optional>

namespace velmina {

class GiftEvents final : public QObject {
    Q_OBJECT
public:
    const std::optional<GiftNotice> &current() const { return m_current; }
    qint64 changed() const { return m_changed; }
    bool isChecking() const { return m_checking; }

    // A "gift_received" payload; anything but an object is ignored.
    void onReceived(const Json &payload, const QString &apiOrigin);
    // "gifts_changed", "gift_sent", and the screens after a payment or a
    // visibility change.
    void onChanged();
    void enqueue(const QList<GiftNotice> &notices);
    // The notices newest first; the queue empties and nothing is current.
    QList<GiftNotice> takeQueued();
    void reset();

    // The unseen check's two halves. `beginCheck` answers the generation the
    // check runs under, none while another runs; `finishCheck` queues the
    // answer (oldest last, so it is taken first) only under that generation.
    // A check whose generation passed leaves the flag to the newer one.
    std::optional<qint64> beginCheck();
    void finishCheck(qint64 generation, const std::optional<QList<GiftNotice>> &unseen);

Q_SIGNALS:
    void currentChanged();
    void changedCountChanged(qint64 count);

private:
    void setCurrent(std::optional<GiftNotice> notice);

    std::optional<GiftNotice> m_current;
    qint64 m_changed = 0;
    QList<GiftNotice> m_queue;
    QSet<QString> m_queuedIds;
    bool m_checking = false;
    qint64 m_generation = 0;
};

} // namespace velmina
