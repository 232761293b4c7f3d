#pragma once

#include "storage/secure_storage.h"
#include "utils/async_mutex.h"
#include "utils/json.h"

#include <functional>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

namespace velmina {

// The one record, per external sign-in provider, of a sign-in started in the
// browser and not finished: first the intent written when the flow starts,
// then the receipt its answer brings. Kept as JSON text under
// "external_auth_pending_" + provider. Operations run one at a time, so a
// late answer, a cancel and a new start cannot interleave; a failed one never
// blocks the next.
class ExternalAuthPendingStore {
public:
    static const QString kKeyPrefix; // "external_auth_pending_"

    explicit ExternalAuthPendingStore(SecureStorage storage);

    // The record as a JSON object; absent when none is stored or the stored
    // text is not a JSON object.
    QCoro::Task<std::optional<Json>> read(QString provider);

    // Deletes the record when every id given equals the record's own
    // ("intentId", "localFlowId"; a number never equals a text). False with
    // neither id (nothing is read), without a record or on a mismatch.
    QCoro::Task<bool> clearIntent(QString provider, std::optional<QString> intentId,
                                  std::optional<QString> localFlowId = std::nullopt);

    // Stores `record` in place of the provider's record while `stillCurrent`
    // answers true; with an expected intent id, only over a record with that
    // "intentId". A record written while the flow stopped being current is
    // deleted again. True when the record stays stored.
    QCoro::Task<bool> storeReceipt(QString provider, Json record, std::function<bool()> stillCurrent,
                                   std::optional<QString> expectedIntentId = std::nullopt);

    // Runs the operation once every earlier operation of this store has
    // finished; the caller gets its own result or error.
    template <typename T>
    QCoro::Task<T> runExclusive(std::function<QCoro::Task<T>()> operation)
    {
        auto turn = co_await m_queue.lock();
        auto running = operation();
        if constexpr (std::is_void_v<T>)
            co_await std::move(running);
        else
            co_return co_await std::move(running);
    }

private:
    static QString keyFor(const QString &provider) { return kKeyPrefix + provider; }
    QCoro::Task<std::optional<Json>> readRecord(QString provider);
    QCoro::Task<bool> clearIntentNow(QString provider, std::optional<QString> intentId,
                                     std::optional<QString> localFlowId);
    QCoro::Task<bool> storeReceiptNow(QString provider, Json record, std::function<bool()> stillCurrent,
                                      std::optional<QString> expectedIntentId);

    SecureStorage m_storage;
    AsyncMutex m_queue;
};

} // namespace velmina
