#pragma once

#include "utils/clock.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

namespace velmina {

class PhoneIdentityApi;

// Matches the device's contact book against the service's users for the
// signed-in account. A desktop has no contact book of its own, so a sync
// finds no matches; the account bookkeeping (generation, timers, listeners)
// is what the session code relies on.
class ContactBookSync : public QObject {
    Q_OBJECT
public:
    using CurrentUserId = std::function<std::optional<QString>()>;
    // The phone lookups a sync would match the contact book with.
    using PhoneApiFactory = std::function<std::unique_ptr<PhoneIdentityApi>()>;

    static constexpr Duration kFirstSyncDelay = std::chrono::seconds(8);
    static constexpr Duration kRequestDelay = std::chrono::seconds(1);

    ContactBookSync(Clock &clock, PhoneApiFactory phoneApi, CurrentUserId currentUserId, QObject *parent = nullptr);

    // Contact-book names by user id for the signed-in account; empty when
    // the matches belong to another account.
    QHash<QString, QString> matchesById() const;
    // Forgets the previous account's matches and schedules a sync for the
    // new one.
    void onAccountChanged();
    void requestSync();
    void dispose();

    qint64 generation() const { return m_generation; }
    bool syncScheduled() const { return static_cast<bool>(m_syncTimer); }

Q_SIGNALS:
    void changed();

private:
    void sync();

    Clock &m_clock;
    PhoneApiFactory m_phoneApi;
    CurrentUserId m_currentUserId;
    qint64 m_generation = 0;
    std::optional<QString> m_accountId;
    QHash<QString, QString> m_matches;
    Timer m_syncTimer;
    bool m_syncing = false;
    bool m_syncPending = false;
    bool m_disposed = false;
};

} // namespace velmina
