// Sends that a passing failure kept in the outbox come back after a restart
// or an account switch (their echoes rebuilt, never twice) and go out again,
// one after another, once the socket connects; undo-send items go out when
// their window has passed.

#include "state/sending/sending_state.h"
#include "state/session/session_state.h"

#include "offline/chat_drafts.h"
#include "offline/undo_send_queue.h"
#include "state/chats/chats_state.h"
#include "storage/indexed_message_store.h"
#include "storage/message_outbox_store.h"

namespace velmina {

QCoro::Task<> SendingState::restoreOutbox(qint64 generation)
{
    const UserPtr user = state().currentUser();
    if (!user || user->id.isEmpty() || state().sessionGeneration() != generation)
        co_return;
    const WaitGuard session = guard();
    try {
        QCoro::Task<std::vector<Json>> load = state().outboxStore().load(user->id);
        const std::vector<Json> records = co_await session.waitFor(std::move(load));
        if (records.empty())
            co_return; // nothing waits: nothing changes, nobody is told
        IndexedMessageStore &store = state().messageStore();
        QSet<QString> touched;
        QSet<QString> cleared;
        for (const Json &record : records) {
            const QString tempId = readText(record, {"tempId"});
            if (clearedAway(record)) {
                // Its removal failed when the history was cleared; sending
                // it now would put it into the cleared chat.
                cleared.insert(tempId);
                continue;
            }
            const bool queued = std::any_of(m_outboxQueue.begin(), m_outboxQueue.end(), [&](const Json &r) {
                return readText(r, {"tempId"}) == tempId;
            });
            if (queued)
                continue;
            m_outboxQueue.push_back(record);
            const QString chatId = readText(record, {"chatId"});
            if (store.indexOf(tempId) >= 0 || store.lowestIndexOf(chatId, {tempId}) >= 0)
                continue;
            Json echo = record;
            echo["_id"] = tempId.toStdString();
            echo["sender"] = user->toJson();
            if (readText(record, {"createdAt"}).isEmpty())
                echo["createdAt"] = formatIsoDateTime(DateTimeUs::fromMicros(clock().nowMicros())).toStdString();
            echo["isRead"] = false;
            if (const MessagePtr message = Message::fromJson(echo, clock())) {
                store.add(message);
                touched.insert(chatId);
            }
        }
        dropRecordsInBackground(user->id, cleared);
        store.sort([](const MessagePtr &a, const MessagePtr &b) { return a->createdAt < b->createdAt; });
        ChatsState &chats = state().chats();
        for (const QString &chatId : touched)
            chats.refreshChatPreview(chatId);
        chats.bumpMessagesVersion(touched);
        state().notifyListeners();
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        // An unreadable outbox stays as it is on disk; nothing is lost.
    }
    state().session().ensureSocketSoon();
}

QCoro::Task<> SendingState::flushOutbox()
{
    VelminaSocket *socket = state().socket();
    const QString userId = state().currentUserId();
    if (m_outboxFlushing || m_outboxQueue.empty() || !socket || !socket->isConnected() || userId.isEmpty())
        co_return;
    // Nothing goes while the account is restricted or its restriction is
    // being asked; the outbox goes when the answer allows it.
    if (state().session().sendsHeld())
        co_return;
    const WaitGuard session = guard();
    QSet<QString> cleared;
    for (const Json &record : m_outboxQueue)
        if (readText(record, {"accountId"}) == userId && clearedAway(record))
            cleared.insert(readText(record, {"tempId"}));
    if (!cleared.isEmpty()) {
        std::erase_if(m_outboxQueue, [&](const Json &r) {
            return readText(r, {"accountId"}) == userId && cleared.contains(readText(r, {"tempId"}));
        });
        dropRecordsInBackground(userId, cleared);
    }
    std::vector<Json> snapshot;
    for (const Json &record : m_outboxQueue)
        if (readText(record, {"accountId"}) == userId && !m_sendsInFlight.contains(readText(record, {"tempId"})))
            snapshot.push_back(record);
    m_outboxFlushing = true;
    try {
        for (const Json &record : snapshot) {
            // A record's send started for this account ends for it (the
            // send tells an account change itself); no further record is
            // started under another one.
            if (!session.holds())
                break;
            // The wait for an earlier record's answer may have taken this one
            // back: cancelled, or swept away by a cleared history.
            if (!stillQueued(userId, readText(record, {"tempId"})) || clearedAway(record))
                continue;
            QCoro::Task<SendOutcome> send = this->send(MessageToSend::fromOutboxRecord(record));
            (void)co_await session.waitRegardless(WaitGoesOn::OwnAccount, std::move(send));
        }
    } catch (const StaleAnswer &) {
        throw; // the state has gone: nothing of it is touched
    } catch (...) {
        m_outboxFlushing = false;
        throw;
    }
    m_outboxFlushing = false;
}

bool SendingState::stillQueued(const QString &accountId, const QString &tempId) const
{
    return std::any_of(m_outboxQueue.begin(), m_outboxQueue.end(), [&](const Json &r) {
        return readText(r, {"accountId"}) == accountId && readText(r, {"tempId"}) == tempId;
    });
}

QCoro::Task<std::optional<QString>> SendingState::sendUndoItem(UndoSendItem item)
{
    if (item.accountId != state().currentUserId())
        co_return QStringLiteral("undo:other-account");
    const WaitGuard owner = guard();
    for (qsizetype i = 0; i < item.parts.size(); ++i) {
        QCoro::Task<std::optional<QString>> send =
            sendTextMessage(item.chatId, item.parts[i], i == 0 ? item.replyId() : std::nullopt, item.selfDestruct);
        // The item is its account's own: a part that failed leaves the rest
        // as that account's draft whichever account is shown by then. The
        // state gone (the app closing) ends it as stale, and the record
        // stays queued on disk for the next start.
        const std::optional<QString> failure = co_await owner.waitRegardless(WaitGoesOn::OwnAccount, std::move(send));
        if (!failure)
            continue;
        // The open chat's composer takes the text back itself; another
        // chat keeps it as its draft unless it has one.
        const std::optional<QString> open = state().openChatId();
        if (!open || *open != item.chatId) {
            ChatDrafts &drafts = state().chatDrafts();
            const std::optional<QString> draft = drafts.draft(item.accountId, item.chatId);
            if (!draft || draft->trimmed().isEmpty())
                drafts.setDraft(item.accountId, item.chatId, item.parts.mid(i).join(QLatin1Char('\n')));
        }
        co_return failure;
    }
    co_return std::nullopt;
}

} // namespace velmina
