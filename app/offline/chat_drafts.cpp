/*
 * Keeps unsent message texts per account and chat in memory and saves them to the store after a
 * delay. setDraft changes the memory and starts the account's timer, which ends in startSave;
 * dispose saves at once. load brings in the stored drafts, and until it has finished for an
 * account, each save first merges what is stored. Texts in memory win over stored ones in both
 * merges.
 */
#include "offline/chat_drafts.h"

#include "utils/async.h"
#include "utils/text_rules.h"

namespace velmina {

namespace {

// Writes an account's drafts. When its stored drafts were not merged in yet,
// they are read first and the ones in memory laid over them, so an early
// save never drops drafts of other chats. A failure is dropped: the next
// change writes again.
QCoro::Task<> writeDrafts(ChatDraftStore store, QString accountId, ChatDraftMap drafts, bool mergeStored)
{
    try {
        if (mergeStored) {
            auto reading = store.loadDrafts(accountId);
            ChatDraftMap stored = co_await std::move(reading);
            // With stored a="x", b="y" and a="z" in memory, a="z", b="y" is written.
            for (auto it = drafts.cbegin(); it != drafts.cend(); ++it)
                stored.insert(it.key(), it.value());
            drafts = std::move(stored);
        }
        auto saving = store.saveDrafts(accountId, std::move(drafts));
        co_await std::move(saving);
    } catch (...) {
    }
}

} // namespace

ChatDrafts::ChatDrafts(ChatDraftStore store, Clock &clock)
    : m_store(store)
    , m_clock(clock)
{
}

ChatDrafts::~ChatDrafts()
{
    dispose();
}

std::optional<QString> ChatDrafts::draft(const QString &accountId, const QString &chatId) const
{
    const auto account = m_drafts.constFind(accountId);
    if (accountId.isEmpty() || chatId.isEmpty() || account == m_drafts.cend())
        return std::nullopt;
    const auto it = account->constFind(chatId);
    return it == account->cend() ? std::nullopt : std::optional<QString>(*it);
}

bool ChatDrafts::setDraft(const QString &accountId, const QString &chatId, const QString &text)
{
    if (m_disposed || accountId.isEmpty() || chatId.isEmpty())
        return false;
    ChatDraftMap &drafts = m_drafts[accountId];
    const std::optional<QString> old = drafts.contains(chatId) ? std::optional(drafts.value(chatId)) : std::nullopt;
    // Blank text means no draft, so clearing the input removes the entry. Other text is kept
    // exactly as typed, outer spaces included.
    const std::optional<QString> next = isBlankText(text) ? std::nullopt : std::optional(text);
    if (old == next)
        return false;
    if (next)
        drafts.insert(chatId, *next);
    else
        drafts.remove(chatId);
    scheduleSave(accountId);
    return true;
}

void ChatDrafts::scheduleSave(const QString &accountId)
{
    // There is one entry per account, so a further change replaces the timer instead of adding a
    // second one.
    m_saveTimers[accountId] = m_clock.singleShot(kSaveDelay, [this, accountId] {
        m_saveTimers.erase(accountId);
        startSave(accountId);
    });
}

void ChatDrafts::startSave(const QString &accountId)
{
    // The coroutine gets its own copies and uses nothing of this object, so a save begun by the
    // destructor can outlive it. Drafts typed later are not part of this save.
    spawnDetached(writeDrafts(m_store, accountId, m_drafts.value(accountId), !m_loaded.contains(accountId)));
}

void ChatDrafts::dispose()
{
    if (m_disposed)
        return;
    // Set before saving, so setDraft accepts nothing more and no new timer is started.
    m_disposed = true;
    m_saveTimers.clear();
    for (auto it = m_drafts.cbegin(); it != m_drafts.cend(); ++it)
        startSave(it.key());
}

QCoro::Task<> ChatDrafts::load(QString accountId)
{
    if (accountId.isEmpty() || m_loaded.contains(accountId))
        co_return;
    auto running = m_loading.find(accountId);
    // Callers that arrive while a read is running join it instead of starting another.
    if (running == m_loading.end())
        running = m_loading.emplace(accountId, SharedTask<bool>(loadNow(accountId))).first;
    // A copy, because the map entry may be gone by the time the wait ends.
    const SharedTask<bool> shared = running->second;
    // Taken before the wait: afterwards this object may no longer exist, and the weak pointer can
    // be tested without touching it.
    const std::weak_ptr<int> alive = m_lifetime;
    auto waiting = shared.result();
    co_await std::move(waiting);
    if (alive.expired())
        co_return;
    // Only this very run clears its entry; a newer one is left alone.
    if (auto it = m_loading.find(accountId); it != m_loading.end() && it->second.sameRun(shared))
        m_loading.erase(it);
}

QCoro::Task<bool> ChatDrafts::loadNow(QString accountId)
{
    const std::weak_ptr<int> alive = m_lifetime;
    auto reading = m_store.loadDrafts(accountId);
    ChatDraftMap stored = co_await std::move(reading);
    if (alive.expired())
        co_return false;
    // Read after the wait, so drafts typed while the store was being read are included and kept.
    const ChatDraftMap typed = m_drafts.value(accountId);
    for (auto it = typed.cbegin(); it != typed.cend(); ++it)
        stored.insert(it.key(), it.value());
    m_drafts.insert(accountId, std::move(stored));
    // Marked only after the merge, since from here on startSave writes the memory alone, without
    // reading the store first.
    m_loaded.insert(accountId);
    co_return true;
}

} // namespace velmina
