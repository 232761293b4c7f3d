#include "services/contact_book_sync.h"

#include "api/phone_identity_api.h"

namespace velmina {

ContactBookSync::ContactBookSync(Clock &clock, PhoneApiFactory phoneApi, CurrentUserId currentUserId, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_phoneApi(std::move(phoneApi))
    , m_currentUserId(std::move(currentUserId))
{
}

QHash<QString, QString> ContactBookSync::matchesById() const
{
    const std::optional<QString> user = m_currentUserId ? m_currentUserId() : std::nullopt;
    return user && user == m_accountId ? m_matches : QHash<QString, QString>();
}

void ContactBookSync::onAccountChanged()
{
    if (m_disposed)
        return;
    ++m_generation;
    m_syncTimer.reset();
    m_syncPending = false;
    const bool hadMatches = !m_matches.isEmpty();
    m_matches.clear();
    m_accountId = m_currentUserId ? m_currentUserId() : std::nullopt;
    if (m_accountId && !m_accountId->isEmpty())
        m_syncTimer = m_clock.singleShot(kFirstSyncDelay, [this] { sync(); });
    if (hadMatches)
        Q_EMIT changed();
}

void ContactBookSync::requestSync()
{
    if (m_disposed)
        return;
    if (m_syncing) {
        m_syncPending = true;
        return;
    }
    m_syncTimer = m_clock.singleShot(kRequestDelay, [this] { sync(); });
}

void ContactBookSync::sync()
{
    m_syncTimer.reset();
    if (m_disposed || !m_accountId)
        return;
    m_syncing = true;
    // No contact book to read here: the matches stay empty.
    m_syncing = false;
    if (m_syncPending) {
        m_syncPending = false;
        requestSync();
    }
}

void ContactBookSync::dispose()
{
    m_disposed = true;
    m_syncTimer.reset();
    disconnect();
}

} // namespace velmina
