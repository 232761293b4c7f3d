// How the world outside the UI loop reaches the state: the app's lifecycle
// (foreground, resume, wake), push-style events and the post-start step.

#include "state/session/session_state.h"
#include "state/wait_guard.h"
#include "state/messages/messages_state.h"
#include "state/notifications/message_notifications.h"
#include "state/media/media_state.h"
#include "state/broadcasts/broadcasts_state.h"
#include "state/calls/calls_state.h"

#include "state/chats/chats_state.h"

#include "services/call_services.h"
#include "services/contact_book_sync.h"
#include "storage/indexed_message_store.h"

#include "l10n/tr.h"
#include "utils/async.h"

namespace velmina {

namespace {

// With a live socket the message may well arrive by itself, and storing it cancels the timer, so
// the fetch waits longer; without one there is little to wait for.
constexpr Duration kPushedSyncConnected = std::chrono::milliseconds(900);
constexpr Duration kPushedSyncDisconnected = std::chrono::milliseconds(120);
constexpr Duration kRestoreCheckStep = std::chrono::milliseconds(50);

QString textOf(const Json &event, const char *key)
{
    if (!event.is_object())
        return QString();
    const auto it = event.find(key);
    if (it == event.end() || !it->is_string())
        return QString();
    return QString::fromStdString(it->get<std::string>());
}

QString syncKey(const QString &chatId, const QString &messageId)
{
    // A message gives a key like c1:m9 and a push without a message id gives chat:c1, so a
    // chat-wide sync and single ones can wait side by side.
    return messageId.isEmpty() ? QStringLiteral("chat:") + chatId : chatId + QLatin1Char(':') + messageId;
}

QCoro::Task<> notificationsInitialized()
{
    // Filled in by the notifications area.
    co_return;
}

} // namespace

QCoro::Task<> SessionState::onAppLeftForeground()
{
    state().m_appVisible = false;
    // A phone-book run waiting in the background would only be stale.
    state().contactBook().setForeground(false);
    co_return;
}

QCoro::Task<> SessionState::onAppResumed(bool brief)
{
    state().m_appVisible = true;
    state().contactBook().setForeground(true);
    // The short way is for a brief absence with a live socket and no call or broadcast in
    // progress: it only reports reads. One failed condition leads to the full resume, even when
    // brief is true.
    if (brief && state().sessionToken() && isSocketConnected() && state().calls().callPhase() == CallPhase::idle
        && !state().groupCalls().isConnected() && !state().channelBroadcasts().isOnAir()) {
        if (state().openChatId() && state().isChatOpen(*state().openChatId())) {
            state().messages().flushPendingReadCursors();
            state().messages().markReadIfOpen(*state().openChatId());
        }
        co_return;
    }
    if (!isSignedIn())
        co_return;
    startHealthTimer();
    // A live connection is not enough: a socket that belongs to another session, or an expired
    // token, also calls for a repair.
    if (isTokenExpired(*state().sessionToken()) || !isSocketForCurrentSession(state().m_socket.get()))
        repairSessionInBackground();
    resetChatSyncBackoff();
    state().media().resumePendingUploadsNow();
    if (isSocketConnected()) {
        if (state().calls().callPhase() == CallPhase::idle)
            state().messages().flushPendingReadCursors();
        if (state().openChatId()) {
            joinChatRoom(*state().m_socket, *state().openChatId());
            if (state().isChatOpen(*state().openChatId()))
                state().messages().markReadIfOpen(*state().openChatId());
            spawnDetached(state().messages().refreshOpenChat());
        }
        state().m_socket->emitWithoutAck(QStringLiteral("get_pending_offer"));
        co_return;
    }
    // Both steps are needed: an existing socket is nudged at once, while the scheduled reconnect
    // also covers the case of no socket object at all.
    if (state().m_socket)
        state().m_socket->reconnectIfIdle();
    scheduleSocketReconnect(std::chrono::milliseconds(500));
}

QCoro::Task<> SessionState::onLifecycleResume()
{
    if (state().isDisposed() || !isSignedIn())
        co_return;
    const WaitGuard noted = guard();
    // Read before onAppResumed, which sets the flag to true; the old value is put back afterwards.
    const bool visible = state().appVisible();
    // The window's visibility is the app's, not the session's: the resume
    // gives back what it set whoever is signed in by then.
    co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, onAppResumed(false));
    state().m_appVisible = visible; // waking or unlocking does not bring the window forward
}

void SessionState::subscribeServiceStreams()
{
    // On Windows no push service delivers events; the notification call
    // actions are filled in by the notifications area.
}

void SessionState::handleForegroundPushEvent(const Json &event)
{
    if (!isSignedIn())
        return;
    // The kind falls back to "type" and then to "message", and is compared in lower case, so
    // CALL_END matches call_end and a push with no kind is treated as a message.
    QString kind = textOf(event, "kind");
    if (kind.isEmpty())
        kind = textOf(event, "type");
    if (kind.isEmpty())
        kind = QStringLiteral("message");
    kind = kind.toLower();
    const QString chatId = textOf(event, "chatId");

    static const QStringList readKinds
        = {QStringLiteral("message_read"), QStringLiteral("messages_read"), QStringLiteral("read_sync")};
    static const QStringList endKinds = {QStringLiteral("call_end"), QStringLiteral("call:end"),
        QStringLiteral("call_ended"), QStringLiteral("call_cancel"), QStringLiteral("call_cancelled"),
        QStringLiteral("call_rejected"), QStringLiteral("call_missed")};
    if (readKinds.contains(kind)) {
        if (!chatId.isEmpty()) {
            const QString reader = textOf(event, "receiverId");
            const QString through = textOf(event, "readThroughMessageId");
            state().notifications().notifyMessageRead(chatId, reader.isEmpty() ? state().currentUserId() : reader,
                through.isEmpty() ? std::nullopt : std::optional<QString>(through));
        }
        return;
    }
    if (endKinds.contains(kind)) {
        const QString session = textOf(event, "callSessionId");
        spawnDetached(state().calls().finishCall(
            l10n::tr("Звонок завершён"), session.isEmpty() ? std::nullopt : std::optional<QString>(session)));
        return;
    }
    if (kind == QLatin1String("call")) {
        if (isSocketConnected())
            state().calls().requestPendingOffer();
        else
            spawnDetached(ensureSocketConnected());
        return;
    }
    if (kind == QLatin1String("channel_broadcast")) {
        if (!chatId.isEmpty())
            spawnDetached(state().broadcasts().broadcastForChat(chatId));
        return;
    }
    // Kinds not handled above also end up here, so an unknown one with a chat id still leads to a
    // sync of that chat.
    if (chatId.isEmpty())
        return;
    if (state().isChatOpen(chatId))
        state().messages().markReadIfOpen(chatId);
    schedulePushedMessageSync(chatId, textOf(event, "messageId"));
}

void SessionState::schedulePushedMessageSync(const QString &chatId, const QString &messageId)
{
    if (chatId.isEmpty())
        return;
    // The message may already be stored when the push comes. Then no fetch is due, but a message
    // whose chat is not in the list yet still needs a chat refresh.
    if (hasMessage(chatId, messageId)) {
        cancelMessageSyncTimers(chatId, messageId);
        if (!state().chats().chatById(chatId))
            spawnDetached(state().chats().refreshChats());
        return;
    }
    const QString key = syncKey(chatId, messageId);
    // A repeated push neither restarts the delay nor adds a second fetch; the first timer stands.
    if (m_pushedMessageSyncTimers.count(key))
        return;
    // Noted now and handed to syncSingleMessage, so the fetch can be matched to the session in
    // which the push came.
    const qint64 generation = state().sessionGeneration();
    const Duration delay = isSocketConnected() ? kPushedSyncConnected : kPushedSyncDisconnected;
    m_pushedMessageSyncTimers[key] = clock().singleShot(delay, [this, key, chatId, messageId, generation] {
        auto timer = std::move(m_pushedMessageSyncTimers[key]); // freed after this callback
        // Erased before the fetch starts, so a push that comes during it can set a new timer.
        m_pushedMessageSyncTimers.erase(key);
        spawnDetached(state().messages().syncSingleMessage(chatId, messageId, generation));
    });
}

void SessionState::cancelMessageSyncTimers(const QString &chatId, const QString &messageId)
{
    if (m_pushedMessageSyncTimers.empty()) // nearly always: every stored message asks
        return;
    // A stored message settles both its own waiting fetch and the chat-wide one. For c1 and m9 the
    // keys c1:m9 and chat:c1 go; timers for other messages of the chat stay.
    m_pushedMessageSyncTimers.erase(syncKey(chatId, messageId));
    m_pushedMessageSyncTimers.erase(syncKey(chatId, QString()));
}

bool SessionState::hasMessage(const QString &chatId, const QString &messageId) const
{
    const QString id = messageId.trimmed();
    // An empty message id is never found, so a push that names only the chat goes on to the timer.
    if (chatId.isEmpty() || id.isEmpty())
        return false;
    const MessagePtr stored = state().messageStore().byId(id);
    // The stored message must belong to this chat; otherwise the lookup within the chat decides,
    // where a result of zero or more means found.
    return (stored && stored->chatId == chatId) || state().messageStore().lowestIndexOf(chatId, {id}) >= 0;
}

QCoro::Task<> SessionState::postStart()
{
    // It waits across the restore, which makes the stored user current.
    const WaitGuard noted = restoreGuard();
    Clock &clock = StateArea::clock();
    co_await noted.waitFor(postStartWithTimeout(notificationsInitialized()));
    // Monotonic time, so a change of the system clock neither cuts the wait short nor prolongs it.
    // The flag is polled every 50 milliseconds, and the wait ends at the limit even if the restore
    // has not finished.
    const Duration deadline = clock.monotonic() + kPostStartLimit;
    while (!m_restoreCompleted && clock.monotonic() < deadline)
        co_await noted.waitFor(clock.sleep(kRestoreCheckStep));
}

QCoro::Task<> SessionState::postStartWithTimeout(QCoro::Task<> task, Duration timeout)
{
    // waitAtMost reports errors and time-outs instead of throwing them.
    const WaitGuard noted = restoreGuard();
    co_await noted.waitFor(waitAtMost(clock(), timeout, std::move(task)));
}

} // namespace velmina
