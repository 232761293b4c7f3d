// A chat's history, a page at a time: the newest page when a chat opens (the
// warm cache shows first), older pages as the user scrolls up, a page around
// a message, and the merge of each page with what the store holds. The
// newest page is the truth for its span; messages the store got while it
// was on the way, echoes and uploads under way survive it.

#include "utils/local_id_source.h"
#include "state/session/session_state.h"
#include "state/messages/messages_state.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "models/shared_users.h"
#include "state/chats/chats_state.h"
#include "state/media/media_state.h"
#include "state/sending/send_errors.h"
#include "state/sending/sending_state.h"
#include "storage/indexed_message_store.h"
#include "utils/async.h"

#include <QtCore/QFileInfo>
#include <algorithm>

namespace velmina {

namespace {


bool byCreation(const MessagePtr &a, const MessagePtr &b)
{
    return a->createdAt < b->createdAt;
}

// Gives the caller a list of its own, which it can hold across a wait while the store changes
// underneath. The entries are the stored pointers themselves, so the merge can tell a replaced
// message by comparing pointers.
std::vector<MessagePtr> chatMessages(const IndexedMessageStore &store, const QString &chatId)
{
    std::vector<MessagePtr> list;
    for (const MessagePtr &message : store.messagesOf(chatId))
        if (message)
            list.push_back(message);
    return list;
}

} // namespace

MessagesState::MessagesState(AppState &state) : StateArea(state) {}

MessagesState::~MessagesState() = default;

bool MessagesState::hasLoadedHistory(const QString &chatId) const
{
    return state().chats().historyLoaded(chatId);
}

// An error counts only while no history is loaded. Once a page is in, a stored error text no
// longer comes back from here.
std::optional<QString> MessagesState::historyStatusOf(const QString &chatId) const
{
    if (hasLoadedHistory(chatId) || !m_historyErrors.contains(chatId))
        return std::nullopt;
    return m_historyErrors.value(chatId);
}

std::optional<QString> MessagesState::historyCursor(const QString &chatId) const
{
    return m_historyCursor.contains(chatId) ? std::optional(m_historyCursor.value(chatId)) : std::nullopt;
}

// Fetches one page and filters it, but leaves adding to the store to mergeRemoteHistoryPage. It is
// not free of side effects: it updates the block state and the cleared time, and takes confirmed
// echoes out of the store. No value means the request failed or the body had no message array; an
// empty array is a success, a Page with rawCount 0.
QCoro::Task<std::optional<MessagesState::Page>> MessagesState::loadMessagesPage(QString chatId,
                                                                                std::optional<QString> aroundId,
                                                                                std::optional<QString> beforeId)
{
    const WaitGuard noted = guard();
    QCoro::Task<ResultMap> request = api().getChatMessages(chatId, aroundId, beforeId);
    const ResultMap answer = co_await noted.waitFor(std::move(request));
    ChatsState &chats = state().chats();
    const Json &body = answer.json();

    if (!answer.success()) {
        const bool membersOnly = readText(body, {"code"}) == u"CHAT_HISTORY_MEMBERS_ONLY";
        const ChatPtr chat = chats.chatById(chatId);
        const bool isPrivate = chat && chat->type == u"private";
        // A chat that is not in the list counts as not private here, so its history is dropped
        // too.
        if (membersOnly && !isPrivate) {
            chats.dropChatHistory(chatId);
            state().notifyListeners();
        }
        const std::optional<QString> &open = state().openChatId();
        // A failure is kept from the user when the page was wanted around a message, when a
        // private chat answers members-only, or when another chat is open. With no chat open at
        // all the failure still counts as the user's own.
        const bool background = aroundId.has_value() || (membersOnly && isPrivate) || (open && *open != chatId);
        if (!background) {
            const QString fallback = l10n::tr(QStringLiteral("Не удалось загрузить сообщения. Попробуйте ещё раз."));
            const QString raw = answer.error().isEmpty() ? fallback : answer.error();
            const QString text = sendErrorText(raw).value_or(fallback);
            // A passing failure over history already on show stays quiet and falls through to the
            // socket check below. A lasting one, or one that leaves the chat without history, sets
            // the error text and returns here.
            if (!answer.transient() || !chats.historyLoaded(chatId)) {
                state().setSendError(text);
                state().notifyListeners();
                co_return std::nullopt;
            }
        }
        state().session().ensureSocketSoon();
        co_return std::nullopt;
    }

    const bool byMe = readFlag(body, {"blockedByMe"});
    const bool byPeer = readFlag(body, {"blockedByPeer"});
    const bool blocked = readFlag(body, {"blocked"});
    // The bare blocked flag is laid to the peer only when the body names neither side: {blocked:
    // true} gives byPeer, while {blocked: true, blockedByMe: true} gives byMe alone. With no flag
    // set the call is skipped, so such a page does not lift a block already known.
    if (blocked || byMe || byPeer)
        chats.setChatBlocked(chatId, byMe,
                             byPeer || (blocked && !body.contains("blockedByMe") && !body.contains("blockedByPeer")));
    // Goes before the filter at the end, which asks isCleared for each message of this page.
    chats.applyHistoryClearedAt(chatId, body);
    const Json *list = field(body, "messages");
    if (!list || !list->is_array())
        co_return std::nullopt;

    // Echoes the page confirms go: the server's copies take their places.
    QHash<QString, QString> localFiles;
    QSet<QString> confirmed;
    for (const Json &entry : *list) {
        if (!entry.is_object())
            continue;
        QString id = readText(entry, {"clientMessageId"});
        if (id.isEmpty())
            id = readText(entry, {"tempId"});
        if (id.isEmpty())
            continue;
        confirmed.insert(id);
        // A media item the server already holds: its job is adopted (not
        // uploaded again) and its file kept for the message.
        QCoro::Task<std::optional<QString>> adopt = state().media().restorePendingUploadFiles(id);
        const std::optional<QString> path = co_await noted.waitFor(std::move(adopt));
        if (path && !path->isEmpty())
            localFiles.insert(id, *path);
    }
    IndexedMessageStore &store = state().messageStore();
    // An echo sits in the store under its local id, so the ids collected from clientMessageId or
    // tempId are matched against the message's own id. This runs after the loop because the waits
    // in it let the store change.
    if (!confirmed.isEmpty())
        store.removeWhere([&](const MessagePtr &m) { return m->chatId == chatId && confirmed.contains(m->id); });

    Page page;
    // Counted before the filter. Callers compare it with kPageSize to see whether older history
    // exists; a full page with a few hidden messages would look like the last one if only the kept
    // messages were counted.
    page.rawCount = static_cast<int>(list->size());
    if (!list->empty() && list->front().is_object()) {
        // The first entry is taken as the oldest, again from the raw list: even if every message
        // of the page is filtered out, the cursor still moves past it and paging does not ask for
        // the same page again.
        const QString oldest = idToString(field(list->front(), {"_id", "id"}));
        if (!oldest.isEmpty())
            page.oldestId = oldest;
    }
    const std::int64_t now = clock().nowMicros();
    // A page names a few senders over and over: each is held once, not
    // once a message (a long group's history was thousands of copies).
    SharedUsers senders;
    for (const Json &entry : *list) {
        if (!entry.is_object() || readFlag(entry, {"deletedForEveryone"}))
            continue;
        MessagePtr message = Message::fromJson(entry, clock(), &senders);
        if (!message)
            continue;
        message = chats.normalizeMessage(message);
        // The key is chosen in the same order as above, clientMessageId and then tempId, or the
        // lookup would miss. The path is used only if the file is still on disk.
        if (!message->localFilePath || message->localFilePath->isEmpty()) {
            QString key = message->clientMessageId.value_or(QString());
            if (key.isEmpty())
                key = message->tempId.value_or(QString());
            const QString path = localFiles.value(key);
            if (!path.isEmpty() && QFileInfo::exists(path))
                message = message->copyWith({.localFilePath = path});
        }
        // A post's comments live on its thread's page, not in the chat's history.
        if (message->threadRoot || chats.isDeleting(message->id) || chats.isHidden(chatId, *message) || message->destroyed ||
            message->deletedForEveryone || chats.isEmptyChannelText(*message) ||
            (message->destroyedAt && message->destroyedAt->micros <= now) ||
            chats.isCleared(chatId, message->createdAt))
            continue;
        page.messages.push_back(std::move(message));
    }
    for (const MessagePtr &message : page.messages)
        chats.scheduleMessageExpiry(*message);
    co_return page;
}

// Weighs three states of the chat: what was held when the page was asked for, what is held once it
// arrives, and the page itself. Returns the page's raw count, or no value when there was no page,
// in which case nothing is merged and the chat is not marked loaded.
QCoro::Task<std::optional<int>> MessagesState::mergeRemoteHistoryPage(QString chatId, std::optional<QString> aroundId,
                                                                      std::optional<QString> beforeId)
{
    IndexedMessageStore &store = state().messageStore();
    // The copies held when the page was asked for: one replaced meanwhile
    // (an edit, a reaction, a read over the socket) is newer than the page.
    QHash<QString, MessagePtr> before;
    for (const MessagePtr &message : chatMessages(store, chatId))
        before.insert(message->id, message);
    const WaitGuard noted = guard();
    QCoro::Task<std::optional<Page>> request = loadMessagesPage(chatId, aroundId, beforeId);
    std::optional<Page> page = co_await noted.waitFor(std::move(request));
    if (!page)
        co_return std::nullopt;
    ChatsState &chats = state().chats();

    // Read again after the wait: it holds what came in meanwhile and no longer has the echoes the
    // page confirmed.
    const std::vector<MessagePtr> snapshot = chatMessages(store, chatId);
    QHash<QString, MessagePtr> storedById;
    for (const MessagePtr &message : snapshot)
        storedById.insert(message->id, message);
    std::vector<MessagePtr> incoming;
    incoming.reserve(page->messages.size());
    for (MessagePtr message : page->messages) {
        if (const MessagePtr stored = storedById.value(message->id)) {
            // Compares pointers, not content. Held as copy A at the request, replaced by B during
            // the wait, sent as C in the page: B differs from A, so B stays and C is dropped. A
            // message that arrived during the wait has no earlier copy and is kept the same way.
            if (stored != before.value(message->id)) {
                incoming.push_back(stored);
                continue;
            }
            if ((!message->localFilePath || message->localFilePath->trimmed().isEmpty()) && stored->localFilePath)
                message = message->copyWith({.localFilePath = stored->localFilePath});
            // The kept pointer matters at the end, where the list is compared with the snapshot to
            // decide whether the messages version goes up.
            if (message->toJson() == stored->toJson())
                message = stored; // unchanged messages keep their identity
        }
        incoming.push_back(std::move(message));
    }
    // An older page moves the cursor on; the newest page sets it only when
    // nothing older is held by a cursor yet: synced again (the open chat's
    // refresh) under pages already held, it would send paging back to just
    // under the newest page, through pages already held.
    const bool older = beforeId && !beforeId->isEmpty();
    // A page around a message does not touch the cursor. It may lie far up the history, and paging
    // on from there would skip everything between it and the pages already held.
    if (!aroundId && page->oldestId && !page->oldestId->isEmpty() && (older || !m_historyCursor.contains(chatId)))
        m_historyCursor.insert(chatId, *page->oldestId);

    // An older page or one around a message only adds. A stored message missing from it is not
    // removed, and one already stored is not replaced by the page's copy.
    if ((beforeId && !beforeId->isEmpty()) || (aroundId && !aroundId->isEmpty())) {
        QSet<QString> known;
        // Ids held before the request count as known even if they have since left the store, so a
        // message deleted during the wait is not brought back by the page.
        for (const QString &id : before.keys())
            known.insert(id);
        for (const MessagePtr &message : snapshot)
            known.insert(message->id);
        for (const MessagePtr &message : incoming) {
            if (!message->id.isEmpty() && known.contains(message->id))
                continue;
            known.insert(message->id);
            store.add(message);
        }
    } else {
        // What the newest page cannot speak for: echoes with a local id, uploads under way, and
        // messages that reached the store after the request went out.
        std::vector<MessagePtr> keptAside;
        for (const MessagePtr &message : snapshot)
            if (LocalIdSource::isTempId(message->id) || isPendingUploadMessage(*message) || !before.contains(message->id))
                keptAside.push_back(message);
        std::optional<DateTimeUs> oldest;
        for (const MessagePtr &message : incoming)
            if (!oldest || message->createdAt < *oldest)
                oldest = message->createdAt;
        std::vector<MessagePtr> merged;
        // Stored messages older than the page stay; within its span a message the page lacks falls
        // out. With a page starting at 10:00, a stored one from 9:50 is kept and one from 10:15
        // that the page does not list is dropped, unless it was set aside above. An empty page has
        // no oldest time, so only those set aside remain.
        if (oldest)
            for (const MessagePtr &message : snapshot)
                if (!LocalIdSource::isTempId(message->id) && !isPendingUploadMessage(*message) &&
                    message->createdAt < *oldest)
                    merged.push_back(message);
        merged.insert(merged.end(), incoming.begin(), incoming.end());
        // A message set aside may be in the list already, because the page brought it too or
        // because it is older than the page. Checking the ids keeps it from being stored twice.
        QSet<QString> ids;
        for (const MessagePtr &message : merged)
            ids.insert(message->id);
        for (const MessagePtr &message : keptAside)
            if (message->id.isEmpty() || !ids.contains(message->id))
                merged.push_back(message);
        store.removeWhere([&](const MessagePtr &m) { return m->chatId == chatId; });
        store.addAll(std::move(merged));
    }
    // Both branches add without regard to order, so the sort has to come before the pinned
    // messages, the preview and the comparison below.
    store.sort(byCreation);

    // Any merged page, not just the newest, marks the chat loaded and restarts its freshness time,
    // which loadChatHistory goes by.
    chats.setHistoryLoaded(chatId, true);
    m_historySyncedAt.insert(chatId, clock().nowMicros());
    chats.refreshPinnedMessages(chatId);
    chats.refreshChatPreview(chatId);
    if (chatMessages(store, chatId) != snapshot)
        chats.bumpMessagesVersion({chatId});
    scheduleWarmCacheSave(chatId);
    chats.touchChatMessages(chatId);
    scheduleStoreTrim();
    state().notifyListeners();
    co_return page->rawCount;
}

// Also loads the newest page, when neither id is given. Local notes are reloaded without a page
// request. Failures end as no value, except StaleAnswer, which passes through so that a run from
// before a switch stops instead of going on with its result.
QCoro::Task<std::optional<int>> MessagesState::loadMessagesAround(QString chatId, std::optional<QString> aroundId,
                                                                  std::optional<QString> beforeId)
{
    const WaitGuard noted = guard();
    if (chatId == ChatsState::kLocalNotesId) {
        QCoro::Task<std::optional<int>> notes = state().sending().reloadLocalNotes();
        co_return co_await noted.waitFor(std::move(notes));
    }
    if (!state().sessionToken() || chatId.isEmpty())
        co_return std::nullopt;
    try {
        QCoro::Task<std::optional<int>> merge = mergeRemoteHistoryPage(chatId, aroundId, beforeId);
        co_return co_await noted.waitFor(std::move(merge));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
    }
    state().session().ensureSocketSoon();
    co_return std::nullopt;
}

// Tells whether the chat list knows of something the store lacks. Unread messages are enough;
// otherwise the chat's last message has to be missing from the store.
bool MessagesState::chatNeedsRefresh(const QString &chatId) const
{
    const ChatPtr chat = state().chats().chatById(chatId);
    if (!chat)
        return false;
    if (chat->unreadCount > 0)
        return true;
    if (!chat->lastMessage || chat->lastMessage->id.isEmpty())
        return false;
    const std::vector<MessagePtr> stored = chatMessages(state().messageStore(), chatId);
    if (std::any_of(stored.begin(), stored.end(), [&](const MessagePtr &m) { return m->id == chat->lastMessage->id; }))
        return false;
    if (stored.empty())
        return true;
    const auto newest = std::max_element(stored.begin(), stored.end(), byCreation);
    // With messages stored up to 12:00 and a last message of 12:05, a refresh is needed. If the
    // store already reaches 12:06, the chat list is merely behind and nothing is fetched for it.
    return (*newest)->createdAt < chat->lastMessage->createdAt;
}

// One run at a time for a chat: a second call returns at once, forced or not, and does not wait
// for the first. Without force, a loaded chat is left alone while its last sync is younger than
// kFreshFor and chatNeedsRefresh finds nothing.
QCoro::Task<> MessagesState::loadChatHistory(QString chatId, bool force, Pending showHistoryAfter)
{
    if (m_historyLoading.contains(chatId))
        co_return;
    if (!force && hasLoadedHistory(chatId) && m_historySyncedAt.contains(chatId)) {
        const std::int64_t age = clock().nowMicros() - m_historySyncedAt.value(chatId);
        if (age < std::chrono::duration_cast<std::chrono::microseconds>(kFreshFor).count() && !chatNeedsRefresh(chatId))
            co_return;
    }
    const WaitGuard noted = guard();
    m_historyErrors.remove(chatId);
    m_historyLoading.insert(chatId);
    state().notifyListeners();
    // A switch clears the loading set itself: a stale run leaves it alone.
    QCoro::Task<> run = runChatHistory(chatId, showHistoryAfter, noted);
    co_await noted.waitFor(std::move(run));
    m_historyLoading.remove(chatId);
    state().notifyListeners();
}

QCoro::Task<> MessagesState::runChatHistory(QString chatId, Pending showHistoryAfter, WaitGuard noted)
{
    const QString failed = l10n::tr(QStringLiteral("Не удалось загрузить сообщения"));
    try {
        QCoro::Task<> warm = showWarmCachedMessages(chatId, showHistoryAfter);
        // The cache gets kWarmShowLimit at most. The result is ignored, so the server is asked
        // whether the cache was shown, was empty or was too slow.
        QCoro::Task<WaitResult> limited = waitAtMost(clock(), kWarmShowLimit, std::move(warm));
        (void)co_await noted.waitFor(std::move(limited));
        if (showHistoryAfter) {
            const SharedTask<bool> pending = *showHistoryAfter;
            QCoro::Task<bool> shown = pending.result();
            (void)co_await noted.waitFor(std::move(shown));
        }
        QCoro::Task<std::optional<int>> load = loadMessagesAround(chatId);
        const std::optional<int> count = co_await noted.waitFor(std::move(load));
        if (!count) {
            if (!hasLoadedHistory(chatId))
                m_historyErrors.insert(chatId, failed);
        } else {
            // A full page is taken to mean there is more. If the history ends exactly there, the
            // next older page comes back short and loadOlderMessages clears the flag.
            m_hasMoreHistory.insert(chatId, *count >= kPageSize);
        }
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        if (!hasLoadedHistory(chatId)) {
            m_historyErrors.insert(chatId, failed);
            state().session().ensureSocketSoon();
        }
    }
}

QCoro::Task<> MessagesState::loadOlderMessages(QString chatId)
{
    if (m_loadingOlder.contains(chatId) || !hasMoreHistory(chatId))
        co_return;
    const WaitGuard noted = guard();
    m_loadingOlder.insert(chatId);
    state().notifyListeners();
    try {
        const std::vector<MessagePtr> stored = chatMessages(state().messageStore(), chatId);
        if (!stored.empty()) {
            // The cursor comes first because the oldest message the server sent may have been
            // filtered out and be unknown to the store. The oldest stored message serves until a
            // page has set one.
            const QString cursor = m_historyCursor.contains(chatId)
                                       ? m_historyCursor.value(chatId)
                                       : (*std::min_element(stored.begin(), stored.end(), byCreation))->id;
            QCoro::Task<std::optional<int>> load = loadMessagesAround(chatId, std::nullopt, cursor);
            const std::optional<int> count = co_await noted.waitFor(std::move(load));
            // A failed load gives no count and leaves the flag alone, so the next scroll up can
            // try again.
            if (count && *count < kPageSize)
                m_hasMoreHistory.insert(chatId, false);
        }
    } catch (const StaleAnswer &) {
        throw; // a switch clears the loading set itself
    } catch (...) {
    }
    m_loadingOlder.remove(chatId);
    state().notifyListeners();
}

// A sync without the loading state: it leaves m_historyLoading, m_historyErrors and
// m_hasMoreHistory as they are, since fetching the newest page again says nothing about how far
// back the history goes.
QCoro::Task<> MessagesState::syncChatMessages(QString chatId, std::optional<QString> aroundId)
{
    const WaitGuard noted = guard();
    try {
        if (chatId == ChatsState::kLocalNotesId) {
            QCoro::Task<std::optional<int>> notes = loadMessagesAround(chatId, aroundId);
            (void)co_await noted.waitFor(std::move(notes));
        } else if (state().sessionToken() && !chatId.isEmpty()) {
            QCoro::Task<std::optional<int>> merge = mergeRemoteHistoryPage(chatId, aroundId, std::nullopt);
            (void)co_await noted.waitFor(std::move(merge));
        }
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        state().session().ensureSocketSoon();
    }
}

QCoro::Task<> MessagesState::refreshOpenChat()
{
    const std::optional<QString> open = state().openChatId();
    if (!open || open->isEmpty() || *open == ChatsState::kLocalNotesId)
        co_return;
    const QString chatId = *open;
    const WaitGuard noted = guard();
    QCoro::Task<> sync = syncChatMessages(chatId);
    co_await noted.waitFor(std::move(sync));
    // The user may have left the chat during the sync; its messages are marked read only if it is
    // still open.
    if (state().isChatOpen(chatId))
        markReadIfOpen(chatId);
}

// The order decides which line wins: a first load under way comes before any word on the
// connection, and being offline comes before a socket that is still connecting. No value means
// there is nothing to show.
std::optional<QString> MessagesState::connectionStatusLine(const QString &chatId) const
{
    if (chatId.isEmpty() || chatId == ChatsState::kLocalNotesId)
        return std::nullopt;
    if (isHistoryFetching(chatId) && !hasLoadedHistory(chatId) && !m_historyErrors.contains(chatId))
        return l10n::tr(QStringLiteral("Загрузка сообщений…"));
    if (state().session().isSocketConnected())
        return std::nullopt;
    if (!state().session().online())
        return l10n::tr(QStringLiteral("Нет соединения"));
    return l10n::tr(QStringLiteral("Соединение…"));
}

} // namespace velmina
