/*
 * Keeps an account's unsent drafts as a single JSON value in secure storage. A save replaces the
 * whole stored set without reading it first, so the caller passes every draft to keep, not just
 * the changed ones. Saving and loading share keyFor and the same blank test. Errors part ways: a
 * failed write or delete reaches the caller, while a failed read looks like having no drafts.
 */
#include "storage/chat_draft_store.h"

#include "utils/account_key.h"
#include "utils/json.h"
#include "utils/text_rules.h"

namespace velmina {

const QString ChatDraftStore::kKeyPrefix = QStringLiteral("chat_drafts_v1_");

ChatDraftStore::ChatDraftStore(SecureStorage storage)
    : m_storage(storage)
{
}

QString ChatDraftStore::keyFor(const QString &accountId)
{
    const QString account = trimText(accountId);
    // Without the empty result, blank accounts would all share one key; both callers stop on it.
    return account.isEmpty() ? QString() : accountScopedKey(kKeyPrefix, account);
}

// Both work on a copy of the storage handle, so a save handed off at
// shut-down runs to its end after this object is gone.

QCoro::Task<> ChatDraftStore::saveDrafts(QString accountId, ChatDraftMap drafts) const
{
    const SecureStorage storage = m_storage;
    const QString key = keyFor(accountId);
    if (key.isEmpty())
        co_return;
    Json kept = Json::object();
    for (auto it = drafts.cbegin(); it != drafts.cend(); ++it) {
        // With "c1" holding " hi " and "c2" holding only spaces, just "c1" is saved, its spaces
        // included.
        if (!it.key().isEmpty() && !isBlankText(it.value()))
            kept[toStd(it.key())] = toStd(it.value());
    }
    if (kept.empty()) {
        auto deleting = storage.deleteValue(key);
        co_await std::move(deleting);
        co_return;
    }
    const Json stored = {{"version", 1}, {"drafts", std::move(kept)}};
    auto writing = storage.writeValue(key, toQString(dumpJson(stored)));
    co_await std::move(writing);
}

QCoro::Task<ChatDraftMap> ChatDraftStore::loadDrafts(QString accountId) const
{
    const SecureStorage storage = m_storage;
    const QString key = keyFor(accountId);
    ChatDraftMap drafts;
    if (key.isEmpty())
        co_return drafts;
    std::optional<QString> text;
    try {
        auto reading = storage.readValue(key);
        text = co_await std::move(reading);
    } catch (...) {
        co_return drafts;
    }
    if (!text || text->isEmpty())
        co_return drafts;
    const std::optional<Json> parsed = parseJson(text->toUtf8());
    if (!parsed || !parsed->is_object())
        co_return drafts;
    const Json *stored = readObject(*parsed, {"drafts"});
    if (!stored)
        co_return drafts;
    for (const auto &[chatId, value] : stored->items()) {
        // A bad entry is dropped alone and the rest still load. The type test must come before
        // get_ref, which throws on a value that is not a string.
        if (chatId.empty() || !value.is_string())
            continue;
        const QString draft = toQString(value.get_ref<const std::string &>());
        if (!isBlankText(draft))
            drafts.insert(toQString(chatId), draft);
    }
    co_return drafts;
}

} // namespace velmina
