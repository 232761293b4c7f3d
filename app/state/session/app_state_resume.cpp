// How the world outside the UI loop reaches the state: the app's lifecycle
// (foreground, resume, wake), push-style events and the post-start step.

#include "state/app_state.h"
#include "state/wait_guard.h"
#include "state/messages/messages_state.h"
#include "state/notifications/message_notifications.h"
#include "state/media/media_state.h"
#include "state/calls/calls_standin.h"

#include "state/chats/chats_state.h"

#include "services/call_services.h"
#include "storage/indexed_message_store.h"

#include "l10n/tr.h"
#include "utils/async.h"

namespace velmina {

namespace {

// With a live socket the message will probably arrive by itself, so the sync waits longer and can
// be cancelled before it runs; without one it starts almost at once.
constexpr Duration kPushedSyncConnected = std::chrono::milliseconds(900);
constexpr Duration kPushedSyncDisconnected = std::chrono::milliseconds(120);
constexpr Duration kRestoreCheckStep = std::chrono::milliseconds(50);

// Never throws on odd input: a missing key, a number or an event that is no object all give an
// empty text, so an id sent as a number counts as absent.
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
    // Chat c1 with message m1 gives c1:m1, and without a message chat:c1, so a sync for the whole
    // chat has a timer of its own.
    return messageId.isEmpty() ? QStringLiteral("chat:") + chatId : chatId + QLatin1Char(':') + messageId;
}

QCoro::Task<> notificationsInitialized()
{
    // Filled in by the notifications area.
    co_return;
}

} // namespace

QCoro::Task<> AppState::onAppLeftForeground()
{
    m_appVisible = false;
    co_return;
}

QCoro::Task<> AppState::onAppResumed(bool brief)
{
    // Set first, because isChatOpen() below is false as long as the window counts as hidden.
    m_appVisible = true;
    // After a short absence with the socket still up and no call, group call or broadcast running,
    // only the read state of the open chat needs care; the rest of the resume is skipped.
    if (brief && m_accessToken && isSocketConnected() && m_callsArea->callPhase() == CallPhase::Idle
        && !m_groupCalls->isConnected() && !m_channelBroadcasts->isOnAir()) {
        if (m_openChatId && isChatOpen(*m_openChatId)) {
            m_messagesArea->flushPendingReadCursors();
            m_messagesArea->markReadIfOpen(*m_openChatId);
        }
        co_return;
    }
    if (!isSignedIn())
        co_return;
    startHealthTimer();
    // isSignedIn() above is what allows the token to be dereferenced. The repair runs in the
    // background, and the resume goes on without its result.
    if (isTokenExpired(*m_accessToken) || !isSocketForCurrentSession(m_socket.get()))
        repairSessionInBackground();
    resetChatSyncBackoff();
    m_mediaArea->resumePendingUploadsNow();
    if (isSocketConnected()) {
        // Read cursors are held back while a call is in progress.
        if (m_callsArea->callPhase() == CallPhase::Idle)
            m_messagesArea->flushPendingReadCursors();
        if (m_openChatId) {
            // The room is joined and the chat refreshed even if the chat does not count as open;
            // only marking it read depends on that.
            joinChatRoom(*m_socket, *m_openChatId);
            if (isChatOpen(*m_openChatId))
                m_messagesArea->markReadIfOpen(*m_openChatId);
            spawnDetached(m_messagesArea->refreshOpenChat());
        }
        m_socket->emitWithoutAck(QStringLiteral("get_pending_offer"));
        co_return;
    }
    if (m_socket)
        m_socket->reconnectIfIdle();
    scheduleSocketReconnect(std::chrono::milliseconds(500));
}

QCoro::Task<> AppState::onLifecycleResume()
{
    if (m_disposed || !isSignedIn())
        co_return;
    const WaitGuard guard(*this);
    // Remembered because onAppResumed sets the flag to true.
    const bool visible = m_appVisible;
    co_await onAppResumed(false);
    if (guard.alive())
        m_appVisible = visible; // waking or unlocking does not bring the window forward
}

void AppState::subscribeServiceStreams()
{
    // On Windows no push service delivers events; the notification call
    // actions are filled in by the notifications area.
}

void AppState::handleForegroundPushEvent(const Json &event)
{
    if (!isSignedIn())
        return;
    QString kind = textOf(event, "kind");
    // The kind is looked for under "kind", then under "type", and an event with neither is treated
    // as a message. Lowercasing lets Call_End match the lists below.
    if (kind.isEmpty())
        kind = textOf(event, "type");
    if (kind.isEmpty())
        kind = QStringLiteral("message");
    kind = kind.toLower();
    const QString chatId = textOf(event, "chatId");

    static const QStringList readKinds = {QStringLiteral("message_read"), QStringLiteral("messages_read"),
                                          QStringLiteral("read_sync")};
    static const QStringList endKinds = {QStringLiteral("call_end"),      QStringLiteral("call:end"),
                                         QStringLiteral("call_ended"),    QStringLiteral("call_cancel"),
                                         QStringLiteral("call_cancelled"), QStringLiteral("call_rejected"),
                                         QStringLiteral("call_missed")};
    if (readKinds.contains(kind)) {
        if (!chatId.isEmpty()) {
            const QString reader = textOf(event, "receiverId");
            const QString through = textOf(event, "readThroughMessageId");
            // An event that names no reader is taken as read by the signed-in user.
            m_notificationsArea->notifyMessageRead(chatId, reader.isEmpty() ? currentUserId() : reader,
                              through.isEmpty() ? std::nullopt : std::optional<QString>(through));
        }
        return;
    }
    if (endKinds.contains(kind)) {
        const QString session = textOf(event, "callSessionId");
        spawnDetached(m_callsArea->finishCall(l10n::tr("Звонок завершён"),
                                 session.isEmpty() ? std::nullopt : std::optional<QString>(session)));
        return;
    }
    if (kind == QLatin1String("call")) {
        if (isSocketConnected())
            m_callsArea->requestPendingOffer();
        else
            spawnDetached(ensureSocketConnected());
        return;
    }
    if (kind == QLatin1String("channel_broadcast")) {
        if (!chatId.isEmpty())
            spawnDetached(m_callsArea->broadcastForChat(chatId));
        return;
    }
    // Whatever is left is handled as a message, including kinds not known here, and that needs a
    // chat.
    if (chatId.isEmpty())
        return;
    if (isChatOpen(chatId))
        m_messagesArea->markReadIfOpen(chatId);
    schedulePushedMessageSync(chatId, textOf(event, "messageId"));
}

void AppState::schedulePushedMessageSync(const QString &chatId, const QString &messageId)
{
    if (chatId.isEmpty())
        return;
    // The message got here by another way, so its pending sync is pointless. The list is reloaded
    // only if the chat itself is not known yet.
    if (hasMessage(chatId, messageId)) {
        cancelMessageSyncTimers(chatId, messageId);
        if (!m_chatsArea->chatById(chatId))
            spawnDetached(m_chatsArea->refreshChats());
        return;
    }
    const QString key = syncKey(chatId, messageId);
    // One timer per key: a second event for the same message neither adds a sync nor pushes the
    // first one back.
    if (m_pushedMessageSyncTimers.count(key))
        return;
    // Captured when scheduling, not when firing, so the sync carries the session the event came in
    // under.
    const qint64 generation = m_sessionGeneration;
    const Duration delay = isSocketConnected() ? kPushedSyncConnected : kPushedSyncDisconnected;
    m_pushedMessageSyncTimers[key] = m_deps.clock.singleShot(delay, [this, key, chatId, messageId, generation] {
        auto timer = std::move(m_pushedMessageSyncTimers[key]); // freed after this callback
        // The entry goes before the sync starts, so an event that arrives while it runs can
        // schedule another.
        m_pushedMessageSyncTimers.erase(key);
        spawnDetached(m_messagesArea->syncSingleMessage(chatId, messageId, generation));
    });
}

void AppState::cancelMessageSyncTimers(const QString &chatId, const QString &messageId)
{
    if (m_pushedMessageSyncTimers.empty()) // nearly always: every stored message asks
        return;
    // A stored message m1 in c1 removes both c1:m1 and chat:c1, as either sync would have been
    // there to fetch it.
    m_pushedMessageSyncTimers.erase(syncKey(chatId, messageId));
    m_pushedMessageSyncTimers.erase(syncKey(chatId, QString()));
}

bool AppState::hasMessage(const QString &chatId, const QString &messageId) const
{
    const QString id = messageId.trimmed();
    if (chatId.isEmpty() || id.isEmpty())
        return false;
    const MessagePtr stored = m_messageStore->byId(id);
    // A hit by id counts only if it lies in the same chat; otherwise the chat's own index is
    // asked, where a negative result means not found.
    return (stored && stored->chatId == chatId) || m_messageStore->lowestIndexOf(chatId, {id}) >= 0;
}

QCoro::Task<> AppState::postStart()
{
    const WaitGuard guard(*this);
    Clock &clock = m_deps.clock;
    co_await postStartWithTimeout(notificationsInitialized());
    if (!guard.alive())
        co_return;
    // Taken from the monotonic clock, so a change of the system time cannot stretch or cut the
    // wait.
    const Duration deadline = clock.monotonic() + kPostStartLimit;
    // Looks every 50 ms until the restore has ended or the limit is reached, and returns the same
    // way in both cases, so callers must not take the return as proof of a finished restore.
    while (!m_restoreCompleted && clock.monotonic() < deadline) {
        co_await clock.sleep(kRestoreCheckStep);
        if (!guard.alive())
            co_return;
    }
}

QCoro::Task<> AppState::postStartWithTimeout(QCoro::Task<> task, Duration timeout)
{
    // waitAtMost reports errors and time-outs instead of throwing them.
    co_await waitAtMost(m_deps.clock, timeout, std::move(task));
}

} // namespace velmina
