// The store keeps the chats the user looked at; the warm cache keeps each
// chat's newest messages on disk per account, so a chat opens at once in a
// later run. After every change a chat's newest 100 messages are handed to
// the cache (500 ms after the last change); above 6 chats or 6000 messages
// the least recently touched chats go to the cache and leave memory. The
// open chat, chats being loaded and chats with sends or uploads under way
// always stay.

#include "utils/local_id_source.h"
#include "state/messages/messages_state.h"

#include "state/media/media_state.h"

#include "state/chats/chats_state.h"
#include "state/message_view/chat_message_view.h"
#include "storage/indexed_message_store.h"
#include "storage/message_warm_cache.h"
#include "storage/pending_upload_store.h"

#include <algorithm>

namespace velmina {

namespace {

const QString kUploadPrefix = QStringLiteral("temp_file_");

// Keeps destroyed messages, messages deleted for everyone and empty channel texts out of the
// delayed save and out of what is shown from the cache.
bool worthCaching(const ChatsState &chats, const Message &message)
{
    return !message.destroyed && !message.deletedForEveryone && !chats.isEmptyChannelText(message);
}

} // namespace

// A blank or whitespace-only user id means no account, and then nothing is read from or written to
// the warm cache.
std::optional<QString> MessagesState::accountCacheScope() const
{
    const QString id = state().currentUserId().trimmed();
    return id.isEmpty() ? std::nullopt : std::optional(id);
}

bool MessagesState::isPendingUploadMessage(const Message &message) const
{
    return state().media().isPendingUploadMessage(message);
}

void MessagesState::scheduleWarmCacheSave(const QString &chatId)
{
    std::optional<QString> scope = accountCacheScope();
    if (!scope || chatId.isEmpty() || chatId == ChatsState::kLocalNotesId)
        return;
    auto it = m_warmCacheTimers.find(chatId);
    // One entry per chat: the first change creates it together with its timer, later changes reuse
    // it and only restart the delay.
    if (it == m_warmCacheTimers.end())
        it = m_warmCacheTimers.try_emplace(chatId, clock(), [this, chatId] { saveWarmCache(chatId); }).first;
    // Overwritten on every change, so the save is tied to the account of the latest change and not
    // to the one that created the entry.
    it->second.scope = std::move(*scope);
    it->second.timer.restart();
}

void MessagesState::saveWarmCache(const QString &chatId)
{
    const auto entry = m_warmCacheTimers.find(chatId);
    const QString remembered = entry->second.scope;
    m_warmCacheTimers.erase(entry);
    // After a sign-out or a switch within the delay the scopes differ and the save is dropped;
    // otherwise one account's messages could be written under another.
    if (state().isDisposed() || accountCacheScope() != remembered)
        return;
    const ChatsState &chats = state().chats();
    const MessageView view = state().messageStore().messagesOf(chatId);
    MessageWarmCache::Messages newest;
    // Walks back from the newest message and counts only those kept. With 250 messages of which 3
    // among the newest are not worth caching, it reads indexes 249 down to 147 and still collects
    // 100.
    for (qsizetype i = view.size() - 1; i >= 0 && static_cast<int>(newest.size()) < kWarmCacheMessages; --i) {
        const MessagePtr &message = view[i];
        if (message && worthCaching(chats, *message))
            newest.push_back(message->toJson());
    }
    // Collected newest first, handed over oldest first, the same order the trim writes.
    std::reverse(newest.begin(), newest.end());
    state().warmCache().scheduleWrite(remembered, chatId, std::move(newest));
}

void MessagesState::scheduleStoreTrim()
{
    // A pending trim is left as it is, so a stream of changes cannot postpone it: it runs 250 ms
    // after the first call, unlike the warm save, which waits for a pause.
    if (state().isDisposed() || m_storeTrimTimer)
        return;
    m_storeTrimTimer = clock().singleShot(kTrimDelay, [this] {
        // Emptying the member also keeps the reset in trimMessageStore from destroying the timer
        // whose callback is running, and lets a later call arm a new one.
        auto timer = std::move(m_storeTrimTimer); // freed after this callback
        trimMessageStore();
    });
}

void MessagesState::trimMessageStore()
{
    m_storeTrimTimer.reset();
    if (state().isDisposed())
        return;
    IndexedMessageStore &store = state().messageStore();
    ChatsState &chats = state().chats();
    QStringList candidates = store.chatIds();
    // The local notes are no candidates for eviction, though their messages still count in
    // store.length().
    candidates.removeAll(ChatsState::kLocalNotesId);
    if (candidates.size() <= kMaxChatsInMemory && store.length() <= kMaxMessagesInMemory)
        return;
    // The lowest revision comes first, so the least recently touched chats are evicted first;
    // chats with equal revisions keep the store's order.
    std::stable_sort(candidates.begin(), candidates.end(), [&](const QString &a, const QString &b) {
        return chats.chatRevision(a) < chats.chatRevision(b);
    });
    const std::optional<QString> scope = accountCacheScope();
    const std::optional<QString> open = state().openChatId();
    qsizetype chatsLeft = candidates.size();
    qsizetype messagesLeft = store.length();
    QSet<QString> evicted;
    for (const QString &chatId : candidates) {
        // Eviction stops as soon as both bounds hold. With 8 chats and 3000 messages two chats go;
        // with 4 chats and 9000 messages chats go until 6000 or fewer messages are left.
        if (chatsLeft <= kMaxChatsInMemory && messagesLeft <= kMaxMessagesInMemory)
            break;
        // A skipped chat still counts in chatsLeft, so the loop moves on to more recent chats, and
        // the store may stay above its bounds when too many are skipped.
        if ((open && *open == chatId) || m_historyLoading.contains(chatId) || m_loadingOlder.contains(chatId))
            continue;
        const MessageView view = store.messagesOf(chatId);
        bool busy = false;
        qsizetype count = 0;
        for (const MessagePtr &message : view) {
            if (!message)
                continue;
            ++count;
            // One message with a temporary id or an upload under way keeps the whole chat in
            // memory.
            if (LocalIdSource::isTempId(message->id) || isPendingUploadMessage(*message))
                busy = true;
        }
        if (busy)
            continue;
        if (scope) {
            MessageWarmCache::Messages newest;
            // Takes the last 100 positions: for 250 messages indexes 150 to 249, for 40 messages
            // all of them.
            for (qsizetype i = std::max<qsizetype>(0, view.size() - kWarmCacheMessages); i < view.size(); ++i)
                if (view[i])
                    newest.push_back(view[i]->toJson());
            // The delayed save must go too: firing after the eviction, it would find no messages
            // and hand the cache an empty list over this one.
            m_warmCacheTimers.erase(chatId);
            state().warmCache().scheduleWrite(*scope, chatId, std::move(newest));
        }
        evicted.insert(chatId);
        messagesLeft -= count;
        --chatsLeft;
    }
    if (evicted.isEmpty())
        return;
    // Removal waits until the loop is done and covers all evicted chats in one pass, followed by a
    // single version bump and a single notification.
    store.removeWhere([&](const MessagePtr &m) { return evicted.contains(m->chatId); });
    for (const QString &chatId : evicted)
        forgetChat(chatId);
    chats.bumpMessagesVersion(evicted);
    state().notifyListeners();
}

// Puts the chat back to the state of one never opened, so its next opening loads history again.
// With the m_hasMoreHistory entry gone, hasMoreHistory answers true by default.
void MessagesState::forgetChat(const QString &chatId)
{
    ChatsState &chats = state().chats();
    chats.setHistoryLoaded(chatId, false);
    chats.forgetChatRevision(chatId);
    m_hasMoreHistory.remove(chatId);
    m_historyCursor.remove(chatId);
    m_historySyncedAt.remove(chatId);
    state().messageView().forget(chatId);
}

bool MessagesState::historyReadable(const QString &chatId) const
{
    return canShowChatMessages(chatId);
}

// Fills an empty chat from the disk cache until the server's history arrives. The parameters are
// taken by value because the coroutine outlives its caller's arguments once it suspends.
QCoro::Task<> MessagesState::showWarmCachedMessages(QString chatId, Pending showHistoryAfter)
{
    const std::optional<QString> scope = accountCacheScope();
    ChatsState &chats = state().chats();
    const auto stillWanted = [&] {
        return historyReadable(chatId) && !chats.isRecentlyRemovedChat(chatId);
    };
    if (!scope || chatId.isEmpty() || chatId == ChatsState::kLocalNotesId || !stillWanted() ||
        chats.hasMessagesOf(chatId))
        co_return;
    // Shown only while the cache's account and the chat's history are still
    // the ones it was read for.
    const QString chat = chatId;
    // Captures copies of the chat id and the account, so the check compares against the values the
    // read began with.
    const std::function<bool()> wanted = [this, chat, scope] {
        ChatsState &list = state().chats();
        return accountCacheScope() == scope && historyReadable(chat) && !list.isRecentlyRemovedChat(chat);
    };
    WaitGuard noted = guard();
    noted.whileWanted(wanted);
    QCoro::Task<MessageWarmCache::Messages> read = state().warmCache().read(*scope, chatId);
    const MessageWarmCache::Messages cached = co_await noted.waitFor(std::move(read));
    if (cached.empty())
        co_return;
    // Only the end of the pending step matters here; its result is ignored.
    if (showHistoryAfter) {
        const SharedTask<bool> pending = *showHistoryAfter;
        QCoro::Task<bool> shown = pending.result();
        (void)co_await noted.waitFor(std::move(shown));
    }
    // An upload placeholder is worth showing while its upload is still on
    // record: the send resumes it.
    const auto isPlaceholder = [](const Json &entry) {
        return idToString(field(entry, {"_id", "id"})).startsWith(kUploadPrefix);
    };
    QSet<QString> uploading;
    // The upload records are read only when the cache holds at least one placeholder.
    if (std::any_of(cached.begin(), cached.end(), isPlaceholder)) {
        std::vector<Json> jobs;
        try {
            QCoro::Task<std::vector<Json>> load = state().pendingUploads().load(*scope);
            jobs = co_await noted.waitFor(std::move(load));
        } catch (const StaleAnswer &) {
            // Passed on so that it ends the whole coroutine; the catch-all below would turn it
            // into an empty list of uploads and the messages would still be shown.
            throw;
        } catch (...) {
            // Unreadable records: no placeholder is shown.
        }
        for (const Json &job : jobs)
            if (readText(job, {"chatId"}) == chatId)
                uploading.insert(readText(job, {"id"}));
    }
    // Asked again because history or single messages may have reached the store during the waits;
    // adding the cached copies then would mix older versions in.
    if (chats.historyLoaded(chatId) || chats.hasMessagesOf(chatId))
        co_return;
    std::vector<MessagePtr> list;
    for (const Json &entry : cached) {
        if (isPlaceholder(entry) && !uploading.contains(idToString(field(entry, {"_id", "id"}))))
            continue;
        MessagePtr message = Message::fromJson(entry, clock());
        // Entries that do not parse, name another chat or are no longer worth showing are skipped
        // one by one, without giving up the rest.
        if (!message || message->chatId != chatId || !worthCaching(chats, *message))
            continue;
        list.push_back(chats.normalizeMessage(message));
    }
    if (list.empty())
        co_return;
    std::stable_sort(list.begin(), list.end(), [](const MessagePtr &a, const MessagePtr &b) {
        return a->createdAt < b->createdAt;
    });
    // Taken before the list is moved into the store. A full page of 50 suggests older messages
    // exist; with 49 or fewer the chat is recorded as having no more, but only if nothing was
    // recorded before.
    const bool many = list.size() >= static_cast<std::size_t>(kPageSize);
    IndexedMessageStore &store = state().messageStore();
    store.addAll(std::move(list));
    store.sort([](const MessagePtr &a, const MessagePtr &b) { return a->createdAt < b->createdAt; });
    // The cached messages count as loaded history, while m_historySyncedAt stays untouched, so
    // they are not recorded as a merge with the server.
    chats.setHistoryLoaded(chatId, true);
    if (!m_hasMoreHistory.contains(chatId))
        m_hasMoreHistory.insert(chatId, many);
    chats.bumpMessagesVersion({chatId});
    state().notifyListeners();
}

} // namespace velmina
