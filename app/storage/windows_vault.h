#pragma once

#include "storage/secure_storage_interface.h"
#include "utils/async_mutex.h"

#include <QtCore/QByteArray>
#include <functional>

namespace velmina {

class Clock;
class DataProtection;

// The protected key-value store behind the secure-storage interface: one
// file, "secure_storage.dat" in the data folder, holding one compact JSON
// object (keys in first-stored order, values as strings) protected for the
// current user. The file is read once, reads are served from memory, and
// every change rewrites the whole file through ".tmp", keeping the previous
// file as ".bak". Operations run one at a time in the order asked; a failed
// one never blocks the next.
//
// One object per process, made by the start-up and handed to whoever needs
// secrets; nothing reaches it through a global.
class WindowsVault final : public SecureStorageInterface {
public:
    static constexpr int kSaveAttempts = 6;
    static constexpr auto kFirstRetryDelay = std::chrono::milliseconds(40);

    // `dataDir` empty: every operation fails (no application-support folder).
    WindowsVault(QString dataDir, DataProtection &protection, Clock &clock);

    QString filePath() const;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> containsKey(QString key) override;
    QCoro::Task<SecureEntries> readAll() override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    using Change = std::function<void(SecureEntries &)>;

    const SecureEntries &load();
    QCoro::Task<> mutate(Change change);
    QCoro::Task<> save(const SecureEntries &entries);
    SecureEntries readCandidate(const QString &path) const;
    void requireFolder() const;

    const QString m_dataDir;
    DataProtection &m_protection;
    Clock &m_clock;
    std::optional<SecureEntries> m_entries;
    AsyncMutex m_queue;
};

} // namespace velmina
