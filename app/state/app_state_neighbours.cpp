// Operations of AppState that belong to other areas (session restore,
// stored sessions, accounts, restrictions, repair, chats, contacts, calls).
// Each does the least the session code needs from it; the comment on each
// names the area that replaces it.

#include "state/app_state.h"

#include "l10n/tr.h"
#include "state/velmina_api.h"
#include "utils/async.h"

#include <QtCore/QByteArray>
#include <stdexcept>

namespace velmina {

namespace {

constexpr Duration kRepairSpacing = std::chrono::seconds(30);
constexpr Duration kExpiryMargin = std::chrono::seconds(60);

QCoro::Task<bool> completing(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

} // namespace

// Filled in by the session restore area.
QCoro::Task<> AppState::restoreAtStart()
{
    m_restoreFailed = false;
    m_restoreCompleted = true;
    co_return;
}

// Filled in by the accounts area: saving the account, the per-account
// services and the start of the signed-in session.
QCoro::Task<> AppState::activateAccount(UserPtr user, QString accessToken, std::optional<QString> refreshToken)
{
    const std::weak_ptr<bool> alive = m_alive;
    if (m_forceSignOutFuture) {
        const SharedTask<bool> running = *m_forceSignOutFuture;
        co_await running.result();
        if (alive.expired())
            co_return;
    }
    if (!user)
        throw std::runtime_error(l10n::tr("Не авторизовано").toStdString());
    if (const auto error = currentAccountToken(accessToken, user->id))
        throw std::runtime_error(error->toStdString());
    ++m_sessionGeneration;
    resetSessionHealth();
    if (m_accessToken && (currentUserId() != user->id || *m_accessToken != accessToken)) {
        m_pushedMessageSyncTimers.clear();
        m_chatsRefreshFuture.reset();
        m_socketConnectFuture.reset();
        m_socketReconnectRun.reset();
        m_socketCreatedAt.reset();
        m_uploadResumeTimer.reset();
        m_socketReconnectTimer.reset();
        m_socketReconnectDue.reset();
        m_socketDownTimer.reset();
        m_offlineTimer.reset();
        m_activeChatRefreshTimer.reset();
        closeSocket(detachSocket());
        m_chats.clear();
        m_contacts.clear();
        m_notices.clear();
        m_openChatId.reset();
    }
    m_currentUser = std::move(user);
    m_contactAliases.clear();
    m_accessToken = accessToken;
    m_refreshToken = refreshToken;
    m_api->setTokens(accessToken, refreshToken);
    notifyListeners();
}

// Filled in by the stored sessions area: writing the refreshed tokens.
QCoro::Task<> AppState::handleTokensRefreshed(QString accessToken, QString refreshToken)
{
    m_accessToken = std::move(accessToken);
    m_refreshToken = std::move(refreshToken);
    co_return;
}

// Filled in by the account restriction area: the log lines.
QCoro::Task<> AppState::forceSignOut(std::optional<QString> reason)
{
    if (m_forceSignOutFuture) {
        const SharedTask<bool> running = *m_forceSignOutFuture;
        co_await running.result();
        co_return;
    }
    const SharedTask<bool> run(completing(clearSessionLocally(std::move(reason))));
    m_forceSignOutFuture = run;
    co_await awaitFlight(&AppState::m_forceSignOutFuture, run);
}

// Filled in by the stored sessions area: the stored session, the media
// scope and the per-account services.
QCoro::Task<> AppState::clearSessionLocally(std::optional<QString> notice)
{
    ++m_sessionGeneration;
    resetSessionHealth();
    m_socketReconnectTimer.reset();
    m_socketReconnectDue.reset();
    m_socketDownTimer.reset();
    m_socketConnectFuture.reset();
    m_socketReconnectRun.reset();
    closeSocket(detachSocket());
    m_currentUser.reset();
    m_accessToken.reset();
    m_refreshToken.reset();
    m_api->setTokens(std::nullopt, std::nullopt);
    m_chats.clear();
    m_openChatId.reset();
    if (notice && !notice->isEmpty())
        pushNotice(*notice);
    else
        notifyListeners();
    co_return;
}

QCoro::Task<> AppState::onSessionEnded(const VelminaSocket *socket)
{
    const std::weak_ptr<bool> alive = m_alive;
    const qint64 generation = m_sessionGeneration;
    const bool refreshed = co_await m_api->refreshSession();
    if (alive.expired() || m_disposed || m_sessionGeneration != generation)
        co_return;
    if (!refreshed && !m_api->hasTerminalAuthFailure()) {
        scheduleSocketReconnect(kSocketDownDelay);
        co_return;
    }
    if (!refreshed || !m_accessToken || !m_currentUser) {
        co_await forceSignOut(l10n::tr("Сеанс завершён. Войдите снова."));
        co_return;
    }
    if (socket && m_socket.get() == socket) {
        const std::shared_ptr<VelminaSocket> old = detachSocket();
        co_await old->disconnect();
        if (alive.expired())
            co_return;
    }
    co_await ensureSocketConnected();
}

// Filled in by the session repair area: forgetting the repair in flight.
void AppState::resetSessionHealth()
{
    m_sessionRepairVisible = false;
    m_sessionRepairDismissed = false;
    m_sessionRepairFailed = false;
    m_chatsLoadedAt.reset();
    m_profileLoadedAt.reset();
    m_lastBackgroundRepairAt.reset();
    m_healthTimer.reset();
}

// Filled in by the chats area: reading and merging the list, the retries.
QCoro::Task<> AppState::refreshChats()
{
    if (m_chatsRefreshFuture) {
        const SharedTask<bool> running = *m_chatsRefreshFuture;
        co_await running.result();
        co_return;
    }
    if (!m_accessToken || m_disposed)
        co_return;
    const std::weak_ptr<bool> alive = m_alive;
    const qint64 generation = m_sessionGeneration;
    auto load = [](AppState *self, std::weak_ptr<bool> alive, qint64 generation) -> QCoro::Task<bool> {
        const HttpResult result = co_await self->m_api->get(QStringLiteral("/chats"));
        if (alive.expired() || self->m_sessionGeneration != generation)
            co_return false;
        if (result.isResponse() && result.response().status / 100 == 2 && result.response().body.is_array()) {
            self->m_chats = result.response().body.get<std::vector<Json>>();
            self->m_chatsLoadedAt = self->m_deps.clock.nowMicros();
            self->m_chatSyncRetryAttempt = 0;
            self->notifyListeners();
            co_return true;
        }
        ++self->m_chatSyncRetryAttempt;
        co_return false;
    };
    const SharedTask<bool> run(load(this, alive, generation));
    m_chatsRefreshFuture = run;
    co_await awaitFlight(&AppState::m_chatsRefreshFuture, run);
}

// Filled in by the signed-in session area.
QCoro::Task<> AppState::refreshCurrentUser()
{
    co_return;
}

// Filled in by the session repair area: the three stages and the panel.
void AppState::repairSessionInBackground()
{
    const std::int64_t now = m_deps.clock.nowMicros();
    if (m_lastBackgroundRepairAt
        && now - *m_lastBackgroundRepairAt < std::chrono::duration_cast<Duration>(kRepairSpacing).count())
        return;
    m_lastBackgroundRepairAt = now;
}

bool AppState::isBlocked(const QString &userId) const
{
    if (userId.isEmpty() || userId == currentUserId())
        return false;
    return std::any_of(m_blockedUsers.begin(), m_blockedUsers.end(),
                       [&](const UserPtr &user) { return user && user->id == userId; });
}

bool AppState::isTokenExpired(const QString &token) const
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return false;
    const QByteArray payload = QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding
                                                                              | QByteArray::OmitTrailingEquals);
    const Json claims = Json::parse(payload.toStdString(), nullptr, false);
    if (!claims.is_object() || !claims.contains("exp") || !claims["exp"].is_number())
        return false;
    const auto expMicros = static_cast<std::int64_t>(claims["exp"].get<double>() * 1'000'000);
    return m_deps.clock.nowMicros() >= expMicros - std::chrono::duration_cast<Duration>(kExpiryMargin).count();
}

// Filled in by the chats area.
bool AppState::isChatOpen(const QString &chatId) const
{
    return m_appVisible && m_openChatId == chatId;
}

void AppState::joinChatRoom(VelminaSocket &socket, const QString &chatId)
{
    socket.emitWithoutAck(QStringLiteral("join_chat"), Json{{"chatId", chatId.toStdString()}});
}

// Filled in by the session restore area: the chat list retry timer.
void AppState::resetChatSyncBackoff()
{
    m_chatSyncRetryAttempt = 0;
}

// Filled in by the chats area.
QCoro::Task<> AppState::syncSingleMessage(QString, QString, qint64)
{
    co_return;
}

void AppState::requestPendingOffer()
{
    if (isSocketConnected())
        m_socket->emitWithoutAck(QStringLiteral("get_pending_offer"));
    else
        spawnDetached(ensureSocketConnected());
}

// Filled in by the calls area.
QCoro::Task<> AppState::finishCall(QString, std::optional<QString>)
{
    co_return;
}

// Filled in by the notifications area.
void AppState::notifyMessageRead(const QString &, const QString &, const std::optional<QString> &) {}

// Filled in by the channel broadcasts area.
QCoro::Task<> AppState::broadcastForChat(QString)
{
    co_return;
}

// Filled in by the contacts area.
QCoro::Task<> AppState::refreshContacts(bool)
{
    co_return;
}

// The application events of a socket. Filled in by the areas that own them:
// account restriction ("security:", "entity:", "contact_book_changed",
// "duo_status:", "support:"), chat states, quiet hours, gifts, sending
// ("captcha_"), calls ("call_"), channel broadcasts, group calls and chats
// ("theme:", folders, polls, checklists, bot callbacks).
void AppState::onSocketEvent(const QString &, const Json &) {}

} // namespace velmina
