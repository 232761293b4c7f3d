#pragma once

// The persisted list of unfinished media sends of every account: one JSON
// list under one preference key. Operations run one after another (each
// waits for the one before it), so a read-change-write never interleaves
// with another. A stored value that is not a list would fail every media
// send for good: it is moved aside under the key + ".invalid", logged, and
// the list starts empty.

#include "utils/async_mutex.h"
#include "utils/json.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

class Preferences;

class PendingUploadStore {
public:
    PendingUploadStore(Preferences *preferences, QString key)
        : m_preferences(preferences)
        , m_key(std::move(key))
    {
    }

    const QString &key() const { return m_key; }
    Preferences *preferences() const { return m_preferences; }

    // The account's jobs. A job without an account is taken over when
    // `adoptLegacy` or its id is one of `legacyIds`; of one (account, id)
    // pair the last stays. Written back when that changed anything.
    QCoro::Task<std::vector<Json>> load(QString accountId, bool adoptLegacy = false, QSet<QString> legacyIds = {});
    QCoro::Task<> setUploadedUrl(QString accountId, QString id, QString url);
    // Replaces (or adds) the account's job of that id; throws
    // std::invalid_argument "Upload owner or id mismatch" for a job of another
    // account or without an id.
    QCoro::Task<> update(QString accountId, Json job);
    // Every job of that account and id; the first removed, else none.
    QCoro::Task<std::optional<Json>> remove(QString accountId, QString id);

    // Runs `operation` after every operation queued before it, and gives
    // its result or its error; a failure does not stop the ones after it.
    // The operation must not call the store itself (it would wait on itself).
    template <typename T>
    QCoro::Task<T> runExclusive(std::function<QCoro::Task<T>()> operation)
    {
        const AsyncMutex::Guard turn = co_await m_turn.lock();
        auto running = operation();
        co_return co_await std::move(running);
    }
    QCoro::Task<> runExclusive(std::function<QCoro::Task<>()> operation)
    {
        const AsyncMutex::Guard turn = co_await m_turn.lock();
        auto running = operation();
        co_await std::move(running);
    }

private:
    // A stored value that is not a list is moved aside first.
    std::vector<Json> readAll();
    // Throws std::runtime_error "Не удалось сохранить очередь отправки".
    void writeAll(const std::vector<Json> &jobs);

    Preferences *m_preferences;
    QString m_key;
    AsyncMutex m_turn;
};

} // namespace velmina
