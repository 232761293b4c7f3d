// The realtime socket's lifecycle: one socket at a time for the signed-in
// account, reconnects by the earliest pending deadline, the delayed "down"
// status, the connection's own callbacks and the 30-second health check.

#include "state/app_state.h"
#include "state/wait_guard.h"
#include "state/calls/calls_standin.h"

#include "offline/undo_send_queue.h"

#include "state/messages/messages_state.h"
#include "state/sending/sending_state.h"

#include "state/chats/chats_state.h"
#include "state/contacts/contacts_state.h"

#include "l10n/tr.h"
#include "api/velmina_api.h"
#include "utils/async.h"

namespace velmina {

namespace {

// Both wait loops poll the connection at this step, so a connect is noticed up to 100 ms late; a
// 4-second wait makes about 40 checks.
constexpr Duration kSocketWaitStep = std::chrono::milliseconds(100);
// How long connectSocket gives the session's existing socket to come back before it turns to
// ensureSocketConnected.
constexpr Duration kConnectWait = std::chrono::seconds(4);
// The socket's own connection time-out: a creation run lasts until the new
// socket connects or this passes, so that callers arriving meanwhile join it
// instead of replacing a socket that is still connecting.
constexpr Duration kCreationWait = std::chrono::seconds(12);
constexpr Duration kSecondPendingOfferDelay = std::chrono::milliseconds(700);

QCoro::Task<> ignoreResult(QCoro::Task<bool> task)
{
    co_await std::move(task);
}

// Anything that is neither null nor a string is serialised whole, so a code nested in an object,
// such as {"code":"TOKEN_EXPIRED"}, is still found by the substring search in onSocketError.
QString errorText(const Json &error)
{
    if (error.is_null())
        return QString();
    if (error.is_string())
        return QString::fromStdString(error.get<std::string>());
    return QString::fromStdString(error.dump());
}

} // namespace

// Asks the socket itself. The m_socketConnected flag is the reported status and may stay true for
// kSocketDownDelay after a drop, so decisions about connecting use this method.
bool AppState::isSocketConnected() const
{
    return m_socket && m_socket->isConnected();
}

// Both the user id and the token must match: after a token change the same account's socket no
// longer counts. A null socket gives false, so callers pass m_socket.get() unchecked.
bool AppState::isSocketForCurrentSession(const VelminaSocket *socket) const
{
    return socket && m_currentUser && m_accessToken && socket->userId() == m_currentUser->id
        && socket->token() == *m_accessToken;
}

// Leaves m_socket empty at once, which also ends a createSocket wait on that socket. The caller
// becomes responsible for disconnecting what it gets.
std::shared_ptr<VelminaSocket> AppState::detachSocket()
{
    m_socketConnected = false;
    return std::move(m_socket);
}

void AppState::closeSocket(std::shared_ptr<VelminaSocket> socket)
{
    if (!socket)
        return;
    // A coroutine lambda keeps its captures in the closure, not in its frame, so the closure must
    // live until disconnect ends; otherwise the last reference could go while the socket is still
    // closing.
    spawnDetached(runOwned([socket]() -> QCoro::Task<> { co_await socket->disconnect(); }));
}

void AppState::ensureSocketSoon()
{
    if (m_accessToken && !isSocketConnected())
        scheduleSocketReconnect(std::chrono::milliseconds(500));
}

void AppState::scheduleSocketReconnect(Duration delay)
{
    if (!isSignedIn() || isSocketConnected())
        return;
    // Kept as an absolute time so that requests made at different moments compare. With a deadline
    // pending at 10,000 ms, a request at 9,800 ms with a 500 ms delay (10,300) is ignored, while
    // one with 100 ms (9,900) replaces it.
    const std::int64_t due = (m_deps.clock.monotonic() + delay).count();
    if (m_socketReconnectTimer && m_socketReconnectDue && due >= *m_socketReconnectDue)
        return; // the earlier deadline wins
    m_socketReconnectDue = due;
    m_socketReconnectTimer = m_deps.clock.singleShot(delay, [this] {
        // Both are cleared before the run starts. Left set, the passed deadline would count as
        // earlier than any new one, and later requests would be dropped.
        m_socketReconnectTimer.reset();
        m_socketReconnectDue.reset();
        if (isSignedIn() && !isSocketConnected())
            spawnDetached(runSocketReconnect());
    });
}

QCoro::Task<> AppState::runSocketReconnect()
{
    if (m_socketReconnectRun) {
        // A local copy, because the member may be reset or replaced while this caller waits.
        const SharedTask<bool> running = *m_socketReconnectRun;
        co_await running.result();
        co_return;
    }
    const SharedTask<bool> run(completing(connectSocket()));
    m_socketReconnectRun = run;
    co_await awaitFlight(&AppState::m_socketReconnectRun, run);
}

// Tries the cheapest way first: a live socket is only marked online, an existing one of this
// session is nudged and given four seconds, and only then may ensureSocketConnected create
// another. While m_online is false nothing is attempted.
QCoro::Task<> AppState::connectSocket()
{
    if (m_disposed || !isSignedIn() || !m_online)
        co_return;
    if (isSocketConnected() && isSocketForCurrentSession(m_socket.get())) {
        markSocketOnline();
        co_return;
    }
    const WaitGuard guard(*this);
    if (m_socket && isSocketForCurrentSession(m_socket.get())) {
        const std::shared_ptr<VelminaSocket> socket = m_socket;
        socket->reconnectIfIdle();
        const bool connected = co_await waitForSocketConnection(kConnectWait);
        if (!guard.alive())
            co_return;
        if (connected) {
            markSocketOnline();
            co_return;
        }
        // The socket was replaced or taken out during the wait, so whoever did that now decides
        // about the connection.
        if (m_socket != socket)
            co_return;
    }
    if (isSocketConnected() && isSocketForCurrentSession(m_socket.get()))
        co_return;
    co_await ensureSocketConnected();
}

QCoro::Task<> AppState::ensureSocketConnected()
{
    if (!isSignedIn())
        co_return;
    const WaitGuard guard(*this);
    if (isSocketConnected()) {
        if (isSocketForCurrentSession(m_socket.get())) {
            markSocketOnline();
            co_return;
        }
        // Connected, but for another account or token. It leaves m_socket before the wait, so
        // nothing uses it while it closes.
        const std::shared_ptr<VelminaSocket> foreign = detachSocket();
        co_await foreign->disconnect();
        if (!guard.alive())
            co_return;
    }
    // Joins a creation already under way. If that ends without a connection, control falls through
    // and a new creation starts.
    if (m_socketConnectFuture) {
        const SharedTask<bool> running = *m_socketConnectFuture;
        co_await running.result();
        if (!guard.alive())
            co_return;
        if (isSocketConnected()) {
            markSocketOnline();
            co_return;
        }
    }
    const SharedTask<bool> run(completing(createSocket()));
    m_socketConnectFuture = run;
    co_await awaitFlight(&AppState::m_socketConnectFuture, run);
}

QCoro::Task<> AppState::createSocket()
{
    const WaitGuard guard(*this);
    const QString userId = currentUserId();
    if (!m_accessToken || userId.isEmpty())
        co_return;
    m_socketCreatedAt = m_deps.clock.nowMicros();
    // The old socket is closed before its successor is made. The local reference keeps it alive
    // during the wait and lets the check below clear m_socket only if it still holds that same
    // socket.
    if (const std::shared_ptr<VelminaSocket> old = m_socket) {
        co_await old->disconnect();
        if (!guard.alive() || m_sessionGeneration != guard.generation())
            co_return; // the account changed while the old socket closed
        if (m_socket == old)
            m_socket.reset();
    }
    // This run makes the connection itself, so a pending reconnect has no more to do.
    m_socketReconnectTimer.reset();
    m_socketReconnectDue.reset();
    if (!m_accessToken)
        co_return;
    const QString token = *m_accessToken;

    // The callbacks are built before the socket exists, so they share a cell that receives its
    // address afterwards. The pointer is raw: an owning one would make the socket keep itself
    // alive through its own callbacks.
    auto self = std::make_shared<const VelminaSocket *>(nullptr);
    // Shared with the state, which moves it on when the same account with
    // the same token is activated again.
    auto socketGeneration = std::make_shared<qint64>(guard.generation());
    // Example: a socket made in generation 7 stays current when the same account and token are
    // activated as generation 8, because activate writes 8 into this cell. For another account the
    // cell keeps 7 and isCurrent turns false.
    m_socketGeneration = socketGeneration;
    auto isCurrent = [this, guard, socketGeneration, token, userId] {
        return guard.alive() && !m_disposed && m_sessionGeneration == *socketGeneration && m_accessToken == token
            && currentUserId() == userId;
    };
    auto socket = std::make_shared<VelminaSocket>(m_deps.clock, m_deps.endpoints, m_deps.socketFactory, token, userId,
                                                  std::move(isCurrent), socketCallbacks(self));
    *self = socket.get();
    // Must be set before connecting and binding: the connect callback and bindSocketEvents both
    // work on m_socket.
    m_socket = socket;
    m_callsArea->configureCallServices();
    socket->connect();
    bindSocketEvents();
    socket->reconnectIfIdle();

    // Ends early when the socket is replaced or taken out (a refused token).
    Clock &clock = m_deps.clock;
    const Duration deadline = clock.monotonic() + kCreationWait;
    while (clock.monotonic() < deadline && m_socket == socket && !socket->isConnected()) {
        co_await clock.sleep(kSocketWaitStep);
        if (!guard.alive())
            co_return;
    }
    // A time-out raises no error; the run simply ends, and callers that need the outcome ask
    // isSocketConnected.
    if (m_socket == socket && socket->isConnected())
        m_socketConnected = true;
}

VelminaSocketCallbacks AppState::socketCallbacks(std::shared_ptr<const VelminaSocket *> self)
{
    VelminaSocketCallbacks cb;
    cb.onConnect = [this] { onSocketConnect(); };
    cb.onDisconnect = [this] { onSocketDisconnect(); };
    // The cell is read when the error arrives, not when the callback is built, since at that point
    // it is still null.
    cb.onError = [this, self](const Json &error) { onSocketError(*self, error); };
    // A sign-out told by the socket that delivers it.
    cb.onForceLogout = [this, self] { spawnDetached(onForceLogout(*self)); };
    return cb;
}

void AppState::markSocketOnline()
{
    if (!isSocketConnected() || !isSocketForCurrentSession(m_socket.get()))
        return;
    // Cancelling the delayed "down" keeps a drop shorter than kSocketDownDelay from ever being
    // shown.
    m_socketDownTimer.reset();
    m_offlineTimer.reset();
    m_online = true;
    m_socketConnected = true;
    m_socketReconnectTimer.reset();
    m_socketReconnectDue.reset();
    startHealthTimer();
    notifyListeners();
}

// Runs on each connect, reconnects included: it sends what waited for a connection, then joins the
// open chat again and refreshes it.
void AppState::onSocketConnect()
{
    markSocketOnline();
    spawnDetached(ignoreResult(m_callsArea->endLiveSession()));
    // Restarting a live broadcast's media and re-establishing an active call
    // are filled in by the calls and broadcasts areas.
    m_messagesArea->flushPendingReadCursors();
    spawnDetached(m_sendingArea->flushOutbox());
    resetChatSyncBackoff();
    ensureContactsForSession();
    // Texts whose undo window was running when the app closed, or that were
    // parked while another account was signed in, go out now.
    if (UndoSendQueue *undo = undoSendQueue())
        undo->load(currentUserId(), [this](UndoSendItem item) { return m_sendingArea->sendUndoItem(std::move(item)); });
    // The incoming gifts check is filled in by the gifts area.
    if (m_openChatId && m_socket) {
        joinChatRoom(*m_socket, *m_openChatId);
        if (isChatOpen(*m_openChatId))
            m_messagesArea->markReadIfOpen(*m_openChatId);
        spawnDetached(m_messagesArea->refreshOpenChat());
    }
    if (m_socket)
        m_socket->emitWithoutAck(QStringLiteral("get_pending_offer"));
    // Asks a second time after 700 ms, but only while no call is in progress.
    m_pendingOfferTimer = m_deps.clock.singleShot(kSecondPendingOfferDelay, [this] {
        m_pendingOfferTimer.reset();
        if (isSignedIn() && isSocketConnected() && m_callsArea->callPhase() == CallPhase::Idle)
            m_socket->emitWithoutAck(QStringLiteral("get_pending_offer"));
    });
}

void AppState::onSocketDisconnect()
{
    const bool wasConnected = m_socketConnected;
    // Following the call phase on a lost signalling link is filled in by the
    // calls area.
    armSocketDown(wasConnected);
    scheduleSocketReconnect(kSocketDownDelay);
}

void AppState::armSocketDown(bool wasConnected)
{
    // The first drop sets the countdown; further errors do not extend it, so repeated failures
    // cannot postpone the "down" status.
    if (m_socketDownTimer)
        return;
    m_socketDownTimer = m_deps.clock.singleShot(kSocketDownDelay, [this, wasConnected] {
        m_socketDownTimer.reset();
        if (m_disposed || isSocketConnected())
            return;
        const bool before = m_socketConnected;
        m_socketConnected = false;
        // Listeners hear of it only if the status was connected when the timer was armed or when
        // it fired; failed attempts while already down stay silent.
        if (before || wasConnected)
            notifyListeners();
    });
}

void AppState::onSocketError(const VelminaSocket *socket, const Json &error)
{
    // An error on a connection that is still up changes no status and starts no reconnect.
    if (isSocketConnected()) {
        markSocketOnline();
        return;
    }
    armSocketDown(m_socketConnected);
    // Upper case makes the code search below independent of the case the error arrives in.
    const QString text = errorText(error).toUpper();
    // An error delivered by a socket of an earlier account or token must not end the present
    // session; it leads only to a reconnect.
    const bool same = socket && isSameSocketSession(m_accessToken.value_or(QString()), currentUserId(),
                                                    socket->token(), socket->userId());
    // An expired token and a revoked session take different paths, and both return before a
    // reconnect is scheduled.
    if (same && text.contains(QLatin1String("TOKEN_EXPIRED"))) {
        spawnDetached(onSessionEnded(socket));
        return;
    }
    if (same
        && (text.contains(QLatin1String("SESSION_REVOKED")) || text.contains(QLatin1String("SESSION_VERSION_MISMATCH")))) {
        spawnDetached(forceSignOut(l10n::tr("Этот сеанс был отозван. Войдите снова.")));
        return;
    }
    scheduleSocketReconnect(kSocketDownDelay);
}

QCoro::Task<> AppState::onForceLogout(const VelminaSocket *socket)
{
    // Example: after a switch from account A to B, a late sign-out from A's socket fails this
    // comparison and B stays signed in.
    if (socket
        && isSameSocketSession(m_accessToken.value_or(QString()), currentUserId(), socket->token(), socket->userId()))
        co_await forceSignOut(QStringLiteral("Session ended. Please sign in again."));
}

QCoro::Task<bool> AppState::waitForSocketConnection(Duration limit)
{
    const WaitGuard guard(*this);
    Clock &clock = m_deps.clock;
    const Duration deadline = clock.monotonic() + limit;
    while (clock.monotonic() < deadline) {
        if (isSocketConnected()) {
            m_socketConnected = true;
            co_return true;
        }
        co_await clock.sleep(kSocketWaitStep);
        if (!guard.alive())
            co_return false;
    }
    // One last look, since the connection may have come up during the final sleep.
    co_return isSocketConnected();
}

void AppState::ensureContactsForSession()
{
    // Contacts load once per session generation, so a mere reconnect does not fetch them again.
    if (m_disposed || !isSignedIn() || m_contactsArea->loadedGeneration() == m_sessionGeneration)
        return;
    m_contactsArea->resetRetries();
    spawnDetached(m_contactsArea->refreshContacts(true));
}

// While m_online is false, connectSocket and healthTick return at once.
void AppState::markNetworkReachable()
{
    m_offlineTimer.reset();
    m_online = true;
}

void AppState::startHealthTimer()
{
    // One timer serves across reconnects, which makes the call from markSocketOnline harmless to
    // repeat.
    if (m_healthTimer || m_disposed)
        return;
    m_healthTimer = m_deps.clock.repeating(kHealthInterval, [this] { healthTick(); });
}

void AppState::healthTick()
{
    if (m_disposed || !m_accessToken || !m_online)
        return;
    if (!m_currentUser) {
        spawnDetached(refreshCurrentUser());
        return;
    }
    // Two or more chat-list retries count as a broken session even with a live socket, and the
    // tick goes on to the repair.
    if (isSocketForCurrentSession(m_socket.get()) && isSocketConnected() && m_chatsArea->retryAttempt() < 2) {
        if (m_refreshToken && isTokenExpired(*m_accessToken)) {
            spawnDetached(refreshTokenOrRepair());
            return;
        }
        const std::int64_t now = m_deps.clock.nowMicros();
        const std::optional<std::int64_t> loadedAt = m_chatsArea->lastLoadAt();
        // Compares ages in microseconds, the unit of nowMicros, so it relies on Duration counting
        // the same unit. A list that was never loaded has no time and is refreshed at once.
        if (loadedAt && now - *loadedAt < std::chrono::duration_cast<Duration>(kChatsStaleAfter).count())
            return;
        spawnDetached(m_chatsArea->refreshChats());
        return;
    }
    repairSessionInBackground();
}

QCoro::Task<> AppState::refreshTokenOrRepair()
{
    const WaitGuard guard(*this);
    const bool refreshed = co_await m_api->refreshSession();
    // The state may have gone during the request, so the guard is asked before any member is used.
    if (guard.alive() && !refreshed)
        repairSessionInBackground();
}

void AppState::joinChatRoom(VelminaSocket &socket, const QString &chatId)
{
    socket.emitWithoutAck(QStringLiteral("join_chat"), Json{{"chatId", chatId.toStdString()}});
}

} // namespace velmina
