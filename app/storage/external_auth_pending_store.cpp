/*
 * Holds one pending sign-in record per provider and makes each check-then-change on it a single
 * step. The public functions wrap their work in runExclusive, which keeps the store's one queue
 * locked until the inner coroutine ends, so different providers also wait for each other. The
 * inner functions count on that turn being held and call readRecord, not read, which would queue
 * behind them. Queued work uses this object, so the store must outlive it.
 */
#include "storage/external_auth_pending_store.h"

namespace velmina {

namespace {

// The record's member equals the id given: text to text only.
bool memberIs(const Json &record, const char *member, const QString &id)
{
    const auto it = record.find(member);
    // The type test guards get_ref, so a stored number 42 is a mismatch with "42" and raises
    // nothing.
    return it != record.end() && it->is_string() && toQString(it->get_ref<const std::string &>()) == id;
}

} // namespace

const QString ExternalAuthPendingStore::kKeyPrefix = QStringLiteral("external_auth_pending_");

ExternalAuthPendingStore::ExternalAuthPendingStore(SecureStorage storage)
    : m_storage(storage)
{
}

QCoro::Task<std::optional<Json>> ExternalAuthPendingStore::readRecord(QString provider)
{
    auto reading = m_storage.readValue(keyFor(provider));
    // A storage error passes to the caller; only missing or malformed text counts as absent.
    const std::optional<QString> text = co_await std::move(reading);
    if (!text)
        co_return std::nullopt;
    std::optional<Json> parsed = parseJson(text->toUtf8());
    if (!parsed || !parsed->is_object())
        co_return std::nullopt;
    co_return parsed;
}

// The public operations are plain functions that queue the work: a lambda
// made inside a coroutine must not capture the coroutine's parameters.

QCoro::Task<std::optional<Json>> ExternalAuthPendingStore::read(QString provider)
{
    // The lambda may run after this function has returned, so it holds its own copy of provider.
    return runExclusive<std::optional<Json>>([this, provider] { return readRecord(provider); });
}

QCoro::Task<bool> ExternalAuthPendingStore::clearIntent(QString provider, std::optional<QString> intentId,
                                                        std::optional<QString> localFlowId)
{
    return runExclusive<bool>([this, provider, intentId, localFlowId] {
        return clearIntentNow(provider, intentId, localFlowId);
    });
}

QCoro::Task<bool> ExternalAuthPendingStore::clearIntentNow(QString provider, std::optional<QString> intentId,
                                                           std::optional<QString> localFlowId)
{
    if (!intentId && !localFlowId)
        co_return false; // nothing to match: the record is not even read
    auto reading = readRecord(provider);
    const std::optional<Json> record = co_await std::move(reading);
    if (!record)
        co_return false;
    if (intentId && !memberIs(*record, "intentId", *intentId))
        co_return false;
    // Given "a" and "x" against a record with "a" and "y", the first id passes, this one fails and
    // the record stays.
    if (localFlowId && !memberIs(*record, "localFlowId", *localFlowId))
        co_return false;
    auto deleting = m_storage.deleteValue(keyFor(provider));
    co_await std::move(deleting);
    co_return true;
}

QCoro::Task<bool> ExternalAuthPendingStore::storeReceipt(QString provider, Json record,
                                                         std::function<bool()> stillCurrent,
                                                         std::optional<QString> expectedIntentId)
{
    return runExclusive<bool>([this, provider, record, stillCurrent, expectedIntentId] {
        return storeReceiptNow(provider, record, stillCurrent, expectedIntentId);
    });
}

QCoro::Task<bool> ExternalAuthPendingStore::storeReceiptNow(QString provider, Json record,
                                                            std::function<bool()> stillCurrent,
                                                            std::optional<QString> expectedIntentId)
{
    // Must be callable: an empty std::function throws here.
    if (!stillCurrent())
        co_return false;
    if (expectedIntentId) {
        auto reading = readRecord(provider);
        const std::optional<Json> stored = co_await std::move(reading);
        if (!stored || !memberIs(*stored, "intentId", *expectedIntentId))
            co_return false;
    }
    // Asked again because the flow may have ended while the read was awaited.
    if (!stillCurrent())
        co_return false;
    const QString key = keyFor(provider);
    auto writing = m_storage.writeValue(key, toQString(dumpJson(record)));
    co_await std::move(writing);
    // The write is a wait too, so a flow that ended during it has its new record removed. The
    // record overwritten is not brought back, and an error from the delete reaches the caller in
    // place of false.
    if (stillCurrent())
        co_return true;
    auto deleting = m_storage.deleteValue(key);
    co_await std::move(deleting);
    co_return false;
}

} // namespace velmina
