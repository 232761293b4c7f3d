// Taking messages back: a send still waiting in the outbox is cancelled
// without the server, a note is removed from the notes file, any other
// message is deleted on the server (for everyone or only here) and then
// kept hidden, so that no later page brings it back. A deletion under way
// hides the message at once; a refusal shows it again.
//
// A history cleared for the chat also takes back the sends queued before
// its time, in memory and on disk, and a record left behind by a failed
// removal is dropped by the restore and the flush: the cleared chat must
// never receive it after a restart.

#include "state/sending/sending_state.h"
#include "state/session/session_state.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "state/chats/chats_state.h"
#include "storage/indexed_message_store.h"
#include "storage/message_outbox_store.h"
#include "utils/async.h"

namespace velmina {

namespace {

QString cancelFailed() { return l10n::tr(QStringLiteral("Не удалось отменить отправку. Повторите попытку.")); }
QString noAccount() { return l10n::tr(QStringLiteral("Нет активного аккаунта")); }

bool matchesRecord(const Json &record, const QString &accountId, const QString &chatId, const QString &tempId)
{
    return readText(record, {"accountId"}) == accountId && readText(record, {"chatId"}) == chatId &&
           readText(record, {"tempId"}) == tempId;
}

} // namespace

// Every record of the id (of the account, or any account's when none is
// given), also those that send it again under another temporary id.
void SendingState::forgetRecordsOf(const std::optional<QString> &accountId, const QString &messageId)
{
    std::erase_if(m_outboxQueue, [&](const Json &r) {
        if (accountId)
            return readText(r, {"accountId"}) == *accountId && readText(r, {"tempId"}) == messageId;
        return readText(r, {"tempId"}) == messageId || readText(r, {"existingTempId"}) == messageId;
    });
}

void SendingState::removeStored(const QString &chatId, const QSet<QString> &ids)
{
    state().messageStore().removeWhere([&](const MessagePtr &m) { return m->chatId == chatId && ids.contains(m->id); });
}

bool SendingState::clearedAway(const Json &record) const
{
    const std::optional<DateTimeUs> cleared = state().chats().clearedHistoryAt(readText(record, {"chatId"}));
    if (!cleared)
        return false;
    const std::optional<DateTimeUs> createdAt = parseIsoDateTime(readText(record, {"createdAt"}));
    return !createdAt || createdAt->micros <= cleared->micros;
}

void SendingState::dropRecordsInBackground(const QString &accountId, const QSet<QString> &tempIds)
{
    if (!tempIds.isEmpty())
        spawnDetached(removeRecordsQuietly(accountId, tempIds, guard()));
}

QCoro::Task<> SendingState::removeRecordsQuietly(QString accountId, QSet<QString> tempIds, WaitGuard owner)
{
    const QSet<QString> ids = tempIds;
    try {
        // The records are the account's own, dropped whichever account is
        // shown by the time the removal ends.
        QCoro::Task<> remove = state().outboxStore().remove(
            accountId, [ids](const Json &record) { return ids.contains(readText(record, {"tempId"})); });
        co_await owner.waitRegardless(WaitGoesOn::OwnAccount, std::move(remove));
    } catch (const StaleAnswer &) {
        throw; // the state has gone
    } catch (...) {
        // The record stays on disk; the restore and the flush drop it.
        state().session().ensureSocketSoon();
    }
}

void SendingState::cancelClearedSends(const QString &chatId, const DateTimeUs &clearedAt)
{
    const QString userId = state().currentUserId();
    if (userId.isEmpty())
        return;
    QSet<QString> cancelled;
    std::erase_if(m_outboxQueue, [&](const Json &record) {
        if (readText(record, {"accountId"}) != userId || readText(record, {"chatId"}) != chatId)
            return false;
        const std::optional<DateTimeUs> createdAt = parseIsoDateTime(readText(record, {"createdAt"}));
        if (createdAt && createdAt->micros > clearedAt.micros)
            return false;
        cancelled.insert(readText(record, {"tempId"}));
        return true;
    });
    dropRecordsInBackground(userId, cancelled);
}

QCoro::Task<std::optional<QString>> SendingState::cancelSend(QString messageId, QString chatId, bool forEveryone)
{
    const QString userId = state().currentUserId();
    const QString id = messageId;
    const QString chat = chatId;
    bool queued = false;
    for (const Json &record : m_outboxQueue)
        queued = queued || (!userId.isEmpty() && matchesRecord(record, userId, chat, id));
    if (queued) {
        // A send of this id already on the wire cannot be called back: the
        // message would arrive while the user was told it was cancelled.
        if (m_sendsInFlight.contains(messageId))
            co_return cancelFailed();
        const WaitGuard session = guard();
        // Out of the queue before the wait: a flush waiting on an earlier
        // record's answer must not send this one meanwhile.
        std::vector<Json> taken;
        std::copy_if(m_outboxQueue.begin(), m_outboxQueue.end(), std::back_inserter(taken),
                     [&](const Json &r) { return readText(r, {"accountId"}) == userId && readText(r, {"tempId"}) == id; });
        forgetRecordsOf(userId, id);
        try {
            QCoro::Task<> remove = state().outboxStore().remove(
                userId, [id](const Json &record) { return readText(record, {"tempId"}) == id; });
            co_await session.waitFor(std::move(remove));
        } catch (const StaleAnswer &) {
            throw; // the queue and the echoes now belong to another session
        } catch (...) {
            // Still on disk: it stays queued.
            if (!stillQueued(userId, id))
                m_outboxQueue.insert(m_outboxQueue.end(), taken.begin(), taken.end());
            co_return cancelFailed();
        }
        removeLocalEcho(chatId, messageId);
        co_return std::nullopt;
    }
    const WaitGuard noted = guard();
    if (chatId == ChatsState::kLocalNotesId) {
        QCoro::Task<std::optional<QString>> notes = removeNotes({messageId});
        co_return co_await noted.waitFor(std::move(notes));
    }
    QCoro::Task<std::optional<QString>> remote =
        deleteOnServer(messageId, chatId, forEveryone,
                       l10n::tr(QStringLiteral("Не удалось удалить сообщение. Попробуйте ещё раз.")));
    const std::optional<QString> failure = co_await noted.waitFor(std::move(remote));
    if (failure)
        co_return failure;
    finishDeletion(chatId, {messageId});
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> SendingState::deleteOnServer(QString messageId, QString chatId, bool forEveryone,
                                                                 QString failureText)
{
    ChatsState &chats = state().chats();
    const WaitGuard session = guard();
    chats.setDeleting(messageId, true);
    forgetRecordsOf(std::nullopt, messageId);
    ResultMap answer;
    try {
        QCoro::Task<ResultMap> request = forEveryone ? api().deleteMessage(messageId) : api().hideMessageForMe(messageId);
        answer = co_await session.waitFor(std::move(request));
    } catch (const StaleAnswer &) {
        throw; // the switch cleared the deleting marks itself
    } catch (...) {
        answer = ResultMap::failure(failureText);
    }
    if (!answer.success()) {
        state().chats().setDeleting(messageId, false);
        const QString error = answer.error();
        co_return error.isEmpty() ? l10n::tr(QStringLiteral("Ошибка удаления")) : error;
    }
    // Hidden for good, in both modes: a later page must not bring it back.
    state().chats().hideMessageIds(chatId, {messageId});
    state().chats().saveHiddenMessages();
    co_return std::nullopt;
}

void SendingState::finishDeletion(const QString &chatId, const QStringList &deleted)
{
    ChatsState &chats = state().chats();
    if (!deleted.isEmpty()) {
        const QSet<QString> ids(deleted.begin(), deleted.end());
        chats.applyDeletedMessages(chatId, ids);
        removeStored(chatId, ids);
        chats.refreshChatPreview(chatId);
    }
    for (const QString &id : deleted)
        chats.setDeleting(id, false);
    chats.bumpMessagesVersion({chatId});
    chats.scheduleChatsCacheSave();
    state().notifyListeners();
}

QCoro::Task<std::optional<QString>> SendingState::removeNotes(QStringList ids)
{
    const UserPtr user = state().currentUser();
    if (!user || user->id.isEmpty())
        co_return noAccount();
    const WaitGuard session = guard();
    const QSet<QString> wanted(ids.begin(), ids.end());
    removeStored(ChatsState::kLocalNotesId, wanted);
    const SharedTask<bool> run(completing(runNotesRemoval(m_localNotesWrite, wanted, user->id, session)));
    m_localNotesWrite = run;
    try {
        QCoro::Task<bool> removal = run.result();
        co_await session.waitFor(std::move(removal));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        co_return l10n::tr(QStringLiteral("Не удалось удалить сообщение. Попробуйте ещё раз."));
    }
    state().chats().bumpMessagesVersion({ChatsState::kLocalNotesId});
    state().notifyListeners();
    co_return std::nullopt;
}

QCoro::Task<> SendingState::runNotesRemoval(std::optional<SharedTask<bool>> previous, QSet<QString> ids,
                                            QString accountId, WaitGuard session)
{
    // Removed from its account's file whichever account is shown by the time
    // its turn comes; the list shows it only in its session.
    QCoro::Task<std::vector<MessagePtr>> read = notesForChange(std::move(previous), accountId);
    std::vector<MessagePtr> notes = co_await session.waitRegardless(WaitGoesOn::OwnAccount, std::move(read));
    const QSet<QString> gone = ids;
    std::erase_if(notes, [gone](const MessagePtr &note) { return gone.contains(note->id); });
    QCoro::Task<> write = writeLocalNotes(notes, accountId);
    co_await session.waitFor(std::move(write));
    ChatsState &chats = state().chats();
    chats.setLocalNotesLastMessage(notes.empty() ? nullptr : notes.back());
    chats.ensureLocalNotesChat();
}

QCoro::Task<std::optional<QString>> SendingState::deleteMessages(QStringList messageIds, QString chatId, bool forEveryone)
{
    if (messageIds.isEmpty())
        co_return std::nullopt;
    // Queued sends are cancelled first; the first that cannot be stops
    // everything else.
    const QString userId = state().currentUserId();
    QStringList queued;
    for (const Json &record : m_outboxQueue) {
        const QString tempId = readText(record, {"tempId"});
        if (readText(record, {"accountId"}) == userId && readText(record, {"chatId"}) == chatId &&
            messageIds.contains(tempId) && !queued.contains(tempId))
            queued << tempId;
    }
    const WaitGuard session = guard();
    for (const QString &tempId : queued) {
        QCoro::Task<std::optional<QString>> cancel = cancelSend(tempId, chatId, forEveryone);
        if (std::optional<QString> failure = co_await session.waitFor(std::move(cancel)))
            co_return failure;
    }
    for (const QString &tempId : queued)
        messageIds.removeAll(tempId);
    if (messageIds.isEmpty())
        co_return std::nullopt;
    if (chatId == ChatsState::kLocalNotesId) {
        QCoro::Task<std::optional<QString>> notes = removeNotes(messageIds);
        co_return co_await session.waitFor(std::move(notes));
    }
    std::optional<QString> firstError;
    QStringList deleted;
    for (const QString &id : messageIds) {
        QCoro::Task<std::optional<QString>> remote =
            deleteOnServer(id, chatId, forEveryone, l10n::tr(QStringLiteral("Не удалось удалить сообщение")));
        const std::optional<QString> failure = co_await session.waitFor(std::move(remote));
        if (failure && !firstError)
            firstError = failure;
        else if (!failure)
            deleted << id;
    }
    finishDeletion(chatId, deleted);
    co_return firstError;
}

} // namespace velmina
