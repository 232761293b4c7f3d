#pragma once

#include "storage/secure_storage_interface.h"

namespace velmina {

// A named front of the secure-storage interface: "primary", "backup" or
// "legacy". On this platform every front reaches the same store and the same
// flat map of keys, so the name selects nothing; it only tells the copies
// apart in the code that writes them. A front keeps nothing of its own and
// adds no time limit (callers that must not wait long add their own).
class StartupSnapshotStorage {
public:
    StartupSnapshotStorage(QString name, SecureStorageInterface &store)
        : m_name(std::move(name))
        , m_store(&store)
    {
    }

    static StartupSnapshotStorage primary(SecureStorageInterface &store)
    {
        return {QStringLiteral("primary"), store};
    }
    static StartupSnapshotStorage backup(SecureStorageInterface &store) { return {QStringLiteral("backup"), store}; }
    static StartupSnapshotStorage legacy(SecureStorageInterface &store) { return {QStringLiteral("legacy"), store}; }

    const QString &name() const { return m_name; }

    QCoro::Task<std::optional<QString>> read(QString key) { return m_store->read(std::move(key)); }
    QCoro::Task<> write(QString key, QString value) { return m_store->write(std::move(key), std::move(value)); }
    QCoro::Task<> remove(QString key) { return m_store->remove(std::move(key)); }

private:
    QString m_name;
    SecureStorageInterface *m_store;
};

} // namespace velmina
