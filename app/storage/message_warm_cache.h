#pragma once

#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QString>
#include <map>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

class SecureFileStore;
class SecureStorageInterface;

// The newest messages of each chat, per account, kept in encrypted files of
// the secure cache so that a chat with nothing in memory can show its recent
// history at once while the server is asked. Entries hold the stored JSON
// form of messages (Message::toJson), oldest first, at most 100. Writes are delayed 350 ms per chat so
// a burst of changes ends in one write of the last state; JSON and AES work
// runs on worker threads.
class MessageWarmCache {
public:
    static constexpr int kMaxMessages = 100;
    static constexpr auto kWriteDelay = std::chrono::milliseconds(350);
    using Messages = std::vector<Json>;

    // `keys`: where the file keys live (the vault); `cacheDir`: the
    // application cache folder.
    MessageWarmCache(SecureStorageInterface &keys, QString cacheDir, Clock &clock);
    ~MessageWarmCache();
    MessageWarmCache(const MessageWarmCache &) = delete;
    MessageWarmCache &operator=(const MessageWarmCache &) = delete;

    // Writes the chat's entry 350 ms from now unless a later call for the
    // same chat comes first. Ignored when closed or an id is empty. A failed
    // write is not retried; its error goes to the uncaught-error handler.
    void scheduleWrite(const QString &userId, const QString &chatId, Messages messages);
    // The chat's entry, oldest first; empty when there is none or it cannot
    // be read. Works after dispose too.
    QCoro::Task<Messages> read(QString userId, QString chatId);
    // Closes the cache and drops the writes not yet started.
    void dispose();

    bool isClosed() const { return m_closed; }
    int pendingWriteCount() const { return static_cast<int>(m_pending.size()); }

    // Every element copied, sorted by "createdAt" (undated ones first), the
    // newest 100 kept.
    static Messages prepare(Messages messages);

private:
    static QCoro::Task<> writeEntry(std::shared_ptr<SecureFileStore> store, QString userId, QString chatId,
                                    Messages messages);

    Clock &m_clock;
    std::shared_ptr<SecureFileStore> m_store;
    std::map<QString, Timer> m_pending;
    bool m_closed = false;
};

} // namespace velmina
