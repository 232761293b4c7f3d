// The realtime socket's lifecycle: one socket at a time for the signed-in
// account, reconnects by the earliest pending deadline, the delayed "down"
// status, the connection's own callbacks and the 30-second health check.

#include "state/session/session_state.h"
#include "state/wait_guard.h"
#include "state/calls/calls_state.h"

#include "offline/undo_send_queue.h"

#include "state/messages/messages_state.h"
#include "state/sending/sending_state.h"

#include "state/chats/chats_state.h"
#include "state/contacts/contacts_state.h"
#include "state/gifts/gifts_state.h"

#include "l10n/tr.h"
#include "api/velmina_api.h"
#include "utils/async.h"

namespace velmina {

namespace {

constexpr Duration kSocketWaitStep = std::chrono::milliseconds(100);
constexpr Duration kConnectWait = std::chrono::seconds(4);
// The socket's own connection time-out: a creation run lasts until the new
// socket connects or this passes, so that callers arriving meanwhile join it
// instead of replacing a socket that is still connecting.
constexpr Duration kCreationWait = std::chrono::seconds(12);
constexpr Duration kSecondPendingOfferDelay = std::chrono::milliseconds(700);

QString errorText(const Json &error)
{
    if (error.is_null())
        return QString();
    if (error.is_string())
        return QString::fromStdString(error.get<std::string>());
    return QString::fromStdString(error.dump());
}

} // namespace

bool SessionState::isSocketConnected() const
{
    return state().m_socket && state().m_socket->isConnected();
}

bool SessionState::isSocketForCurrentSession(const VelminaSocket *socket) const
{
    return socket && state().currentUser() && state().sessionToken() && socket->userId() == state().currentUser()->id
        && socket->token() == *state().sessionToken();
}

std::shared_ptr<VelminaSocket> SessionState::detachSocket()
{
    m_socketConnected = false;
    return std::move(state().m_socket);
}

void SessionState::closeSocket(std::shared_ptr<VelminaSocket> socket)
{
    if (!socket)
        return;
    // The lambda keeps the socket alive until its goodbye has been said.
    spawnDetached(runOwned([socket] { return socket->disconnect(); }));
}

void SessionState::ensureSocketSoon()
{
    if (state().sessionToken() && !isSocketConnected())
        scheduleSocketReconnect(std::chrono::milliseconds(500));
}

void SessionState::scheduleSocketReconnect(Duration delay)
{
    if (!isSignedIn() || isSocketConnected())
        return;
    const std::int64_t due = (clock().monotonic() + delay).count();
    if (m_socketReconnectTimer && m_socketReconnectDue && due >= *m_socketReconnectDue)
        return; // the earlier deadline wins
    m_socketReconnectDue = due;
    m_socketReconnectTimer = clock().singleShot(delay, [this] {
        m_socketReconnectTimer.reset();
        m_socketReconnectDue.reset();
        if (isSignedIn() && !isSocketConnected())
            spawnDetached(runSocketReconnect());
    });
}

QCoro::Task<> SessionState::runSocketReconnect()
{
    const WaitGuard noted = guard();
    if (m_socketReconnectRun) {
        const SharedTask<bool> running = *m_socketReconnectRun;
        QCoro::Task<bool> joined = running.result();
        co_await noted.waitFor(std::move(joined));
        co_return;
    }
    const SharedTask<bool> run(completing(connectSocket()));
    m_socketReconnectRun = run;
    QCoro::Task<> flight = awaitFlight(&SessionState::m_socketReconnectRun, run);
    co_await noted.waitFor(std::move(flight));
}

QCoro::Task<> SessionState::connectSocket()
{
    if (state().isDisposed() || !isSignedIn() || !m_online)
        co_return;
    if (isSocketConnected() && isSocketForCurrentSession(state().m_socket.get())) {
        markSocketOnline();
        co_return;
    }
    const WaitGuard noted = guard();
    if (state().m_socket && isSocketForCurrentSession(state().m_socket.get())) {
        const std::shared_ptr<VelminaSocket> socket = state().m_socket;
        socket->reconnectIfIdle();
        QCoro::Task<bool> waiting = waitForSocketConnection(kConnectWait);
        const bool connected = co_await noted.waitFor(std::move(waiting));
        if (connected) {
            markSocketOnline();
            co_return;
        }
        if (state().m_socket != socket)
            co_return;
    }
    if (isSocketConnected() && isSocketForCurrentSession(state().m_socket.get()))
        co_return;
    QCoro::Task<> connecting = ensureSocketConnected();
    co_await noted.waitFor(std::move(connecting));
}

QCoro::Task<> SessionState::ensureSocketConnected()
{
    if (!isSignedIn())
        co_return;
    const WaitGuard noted = guard();
    if (isSocketConnected()) {
        if (isSocketForCurrentSession(state().m_socket.get())) {
            markSocketOnline();
            co_return;
        }
        const std::shared_ptr<VelminaSocket> foreign = detachSocket();
        QCoro::Task<> closing = foreign->disconnect();
        co_await noted.waitFor(std::move(closing));
    }
    if (m_socketConnectFuture) {
        const SharedTask<bool> running = *m_socketConnectFuture;
        QCoro::Task<bool> joined = running.result();
        co_await noted.waitFor(std::move(joined));
        if (isSocketConnected()) {
            markSocketOnline();
            co_return;
        }
    }
    const SharedTask<bool> run(completing(createSocket()));
    m_socketConnectFuture = run;
    QCoro::Task<> flight = awaitFlight(&SessionState::m_socketConnectFuture, run);
    co_await noted.waitFor(std::move(flight));
}

QCoro::Task<> SessionState::createSocket()
{
    const WaitGuard noted = guard();
    const QString userId = state().currentUserId();
    if (!state().sessionToken() || userId.isEmpty())
        co_return;
    m_socketCreatedAt = clock().nowMicros();
    if (const std::shared_ptr<VelminaSocket> old = state().m_socket) {
        // The account may change while the old socket closes.
        QCoro::Task<> closing = old->disconnect();
        co_await noted.waitFor(std::move(closing));
        if (state().m_socket == old)
            state().m_socket.reset();
    }
    m_socketReconnectTimer.reset();
    m_socketReconnectDue.reset();
    if (!state().sessionToken())
        co_return;
    const QString token = *state().sessionToken();

    auto self = std::make_shared<const VelminaSocket *>(nullptr);
    // Shared with the state, which moves it on when the same account with
    // the same token is activated again.
    auto socketGeneration = std::make_shared<qint64>(noted.generation());
    state().m_socketGeneration = socketGeneration;
    // Not the session's guard: the socket outlives a generation when the
    // same account is activated again. It holds while the state lives and
    // the socket is still this session's, asked only while the state lives.
    WaitGuard socketOwner(state().aliveToken());
    socketOwner.whileWanted([this, socketGeneration, token, userId] {
        return !state().isDisposed() && state().sessionGeneration() == *socketGeneration
            && state().sessionToken() == token && state().currentUserId() == userId;
    });
    auto isCurrent = [socketOwner] { return socketOwner.holds(); };
    auto socket = std::make_shared<VelminaSocket>(clock(), state().m_deps.endpoints, state().m_deps.socketFactory,
        token, userId, std::move(isCurrent), socketCallbacks(self));
    *self = socket.get();
    state().m_socket = socket;
    state().calls().configureCallServices();
    socket->connect();
    bindSocketEvents();
    socket->reconnectIfIdle();

    // Ends early when the socket is replaced or taken out (a refused token).
    Clock &clock = StateArea::clock();
    const Duration deadline = clock.monotonic() + kCreationWait;
    while (clock.monotonic() < deadline && state().m_socket == socket && !socket->isConnected()) {
        QCoro::Task<> step = clock.sleep(kSocketWaitStep);
        co_await noted.waitFor(std::move(step));
    }
    if (state().m_socket == socket && socket->isConnected())
        m_socketConnected = true;
}

VelminaSocketCallbacks SessionState::socketCallbacks(std::shared_ptr<const VelminaSocket *> self)
{
    VelminaSocketCallbacks cb;
    cb.onConnect = [this] { onSocketConnect(); };
    cb.onDisconnect = [this] { onSocketDisconnect(); };
    cb.onError = [this, self](const Json &error) { onSocketError(*self, error); };
    // A sign-out told by the socket that delivers it.
    cb.onForceLogout = [this, self] { spawnDetached(onForceLogout(*self)); };
    return cb;
}

void SessionState::markSocketOnline()
{
    if (!isSocketConnected() || !isSocketForCurrentSession(state().m_socket.get()))
        return;
    m_socketDownTimer.reset();
    m_offlineTimer.reset();
    m_online = true;
    m_socketConnected = true;
    m_socketReconnectTimer.reset();
    m_socketReconnectDue.reset();
    startHealthTimer();
    state().notifyListeners();
}

void SessionState::onSocketConnect()
{
    markSocketOnline();
    spawnDetached(withoutResult(state().calls().endLiveSession()));
    // Restarting a live broadcast's media is filled in by the broadcasts
    // area; a running call is announced again.
    state().calls().onSocketConnected();
    state().messages().flushPendingReadCursors();
    spawnDetached(state().sending().flushOutbox());
    resetChatSyncBackoff();
    ensureContactsForSession();
    // Texts whose undo window was running when the app closed, or that were
    // parked while another account was signed in, go out now.
    if (UndoSendQueue *undo = state().undoSendQueue())
        undo->load(state().currentUserId(),
            [this](UndoSendItem item) { return state().sending().sendUndoItem(std::move(item)); });
    // Gifts that arrived while the socket was away are announced now.
    spawnDetached(state().gifts().checkIncoming());
    if (state().openChatId() && state().m_socket) {
        joinChatRoom(*state().m_socket, *state().openChatId());
        if (state().isChatOpen(*state().openChatId()))
            state().messages().markReadIfOpen(*state().openChatId());
        spawnDetached(state().messages().refreshOpenChat());
    }
    if (state().m_socket)
        state().m_socket->emitWithoutAck(QStringLiteral("get_pending_offer"));
    m_pendingOfferTimer = clock().singleShot(kSecondPendingOfferDelay, [this] {
        m_pendingOfferTimer.reset();
        if (isSignedIn() && isSocketConnected() && state().calls().callPhase() == CallPhase::idle)
            state().m_socket->emitWithoutAck(QStringLiteral("get_pending_offer"));
    });
}

void SessionState::onSocketDisconnect()
{
    const bool wasConnected = m_socketConnected;
    state().calls().onSocketDisconnected();
    armSocketDown(wasConnected);
    scheduleSocketReconnect(kSocketDownDelay);
}

void SessionState::armSocketDown(bool wasConnected)
{
    if (m_socketDownTimer)
        return;
    m_socketDownTimer = clock().singleShot(kSocketDownDelay, [this, wasConnected] {
        m_socketDownTimer.reset();
        if (state().isDisposed() || isSocketConnected())
            return;
        const bool before = m_socketConnected;
        m_socketConnected = false;
        if (before || wasConnected)
            state().notifyListeners();
    });
}

void SessionState::onSocketError(const VelminaSocket *socket, const Json &error)
{
    if (isSocketConnected()) {
        markSocketOnline();
        return;
    }
    armSocketDown(m_socketConnected);
    const QString text = errorText(error).toUpper();
    const bool same = socket
        && isSameSocketSession(
            state().sessionToken().value_or(QString()), state().currentUserId(), socket->token(), socket->userId());
    if (same && text.contains(QLatin1String("TOKEN_EXPIRED"))) {
        spawnDetached(onSessionEnded(socket));
        return;
    }
    if (same
        && (text.contains(QLatin1String("SESSION_REVOKED"))
            || text.contains(QLatin1String("SESSION_VERSION_MISMATCH")))) {
        spawnDetached(forceSignOut(l10n::tr("Этот сеанс был отозван. Войдите снова.")));
        return;
    }
    scheduleSocketReconnect(kSocketDownDelay);
}

QCoro::Task<> SessionState::onForceLogout(const VelminaSocket *socket)
{
    if (socket
        && isSameSocketSession(
            state().sessionToken().value_or(QString()), state().currentUserId(), socket->token(), socket->userId())) {
        const WaitGuard noted = guard();
        QCoro::Task<> signOut = forceSignOut(QStringLiteral("Session ended. Please sign in again."));
        // The sign-out ends the session noted here: that is its point.
        co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(signOut));
    }
}

QCoro::Task<bool> SessionState::waitForSocketConnection(Duration limit)
{
    const WaitGuard noted = guard();
    Clock &clock = StateArea::clock();
    const Duration deadline = clock.monotonic() + limit;
    while (clock.monotonic() < deadline) {
        if (isSocketConnected()) {
            m_socketConnected = true;
            co_return true;
        }
        QCoro::Task<> step = clock.sleep(kSocketWaitStep);
        co_await noted.waitFor(std::move(step));
    }
    co_return isSocketConnected();
}

void SessionState::ensureContactsForSession()
{
    if (state().isDisposed() || !isSignedIn() || state().contacts().loadedGeneration() == state().sessionGeneration())
        return;
    state().contacts().resetRetries();
    spawnDetached(state().contacts().refreshContacts(true));
}

void SessionState::markNetworkReachable()
{
    m_offlineTimer.reset();
    m_online = true;
}

void SessionState::startHealthTimer()
{
    if (m_healthTimer || state().isDisposed())
        return;
    m_healthTimer = clock().repeating(kHealthInterval, [this] { healthTick(); });
}

void SessionState::healthTick()
{
    if (state().isDisposed() || !state().sessionToken() || !m_online)
        return;
    if (!state().currentUser()) {
        spawnDetached(refreshCurrentUser());
        return;
    }
    if (isSocketForCurrentSession(state().m_socket.get()) && isSocketConnected()
        && state().chats().retryAttempt() < 2) {
        if (state().refreshToken() && isTokenExpired(*state().sessionToken())) {
            spawnDetached(refreshTokenOrRepair());
            return;
        }
        const std::int64_t now = clock().nowMicros();
        const std::optional<std::int64_t> loadedAt = state().chats().lastLoadAt();
        if (loadedAt && now - *loadedAt < std::chrono::duration_cast<Duration>(kChatsStaleAfter).count())
            return;
        spawnDetached(state().chats().refreshChats());
        return;
    }
    repairSessionInBackground();
}

QCoro::Task<> SessionState::refreshTokenOrRepair()
{
    const WaitGuard noted = guard();
    QCoro::Task<bool> refreshing = api().refreshSession();
    const bool refreshed = co_await noted.waitFor(std::move(refreshing));
    if (!refreshed)
        repairSessionInBackground();
}

void SessionState::joinChatRoom(VelminaSocket &socket, const QString &chatId)
{
    socket.emitWithoutAck(QStringLiteral("join_chat"), Json{{"chatId", chatId.toStdString()}});
}

} // namespace velmina
