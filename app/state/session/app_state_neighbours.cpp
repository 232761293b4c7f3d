// Operations of AppState that belong to other areas (session restore,
// stored sessions, accounts, restrictions, repair, chats, contacts, calls).
// Each does the least the session code needs from it; the comment on each
// names the area that replaces it.

#include "state/app_state.h"

#include "state/chats/chats_state.h"
#include "state/messages/messages_state.h"
#include "state/sending/sending_state.h"
#include "storage/indexed_message_store.h"

#include "l10n/tr.h"
#include "storage/token_storage.h"
#include "api/velmina_api.h"
#include "utils/async.h"

#include <QtCore/QByteArray>
#include <stdexcept>

namespace velmina {

namespace {

// How long the end of a socket session waits for the socket of the new token.
constexpr Duration kSocketAfterRefreshWait = std::chrono::seconds(4);

} // namespace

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
        m_chatsArea->clearAccount(false);
        m_messagesArea->clearAccount();
        m_sendingArea->clearAccount();
        m_messageStore->clear();
        m_contacts.clear();
        m_notices.clear();
        m_openChatId.reset();
    }
    m_currentUser = std::move(user);
    m_contactAliases.clear();
    m_accessToken = accessToken;
    m_refreshToken = refreshToken;
    m_api->setTokens(accessToken, refreshToken);
    putSavedAccount(m_currentUser->id, {m_currentUser, accessToken, refreshToken});
    setMediaScope();
    m_sessionReady = true;
    co_await restoreChatCaches();
    if (alive.expired())
        co_return;
    notifyListeners();
    // The account's unsent messages come back beside the rest of its start.
    spawnDetached(restoreOutbox(m_sessionGeneration));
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
    // The new socket's creation runs on; this caller waits its own limit.
    QCoro::Task<WaitResult> creation = waitAtMost(m_deps.clock, kSocketAfterRefreshWait, ensureSocketConnected());
    co_await std::move(creation);
}

// The chats area owns the list; the session code calls it through here.
QCoro::Task<> AppState::refreshChats()
{
    QCoro::Task<> run = m_chatsArea->refreshChats();
    co_await std::move(run);
}

bool AppState::isBlocked(const QString &userId) const
{
    if (userId.isEmpty() || userId == currentUserId())
        return false;
    return std::any_of(m_blockedUsers.begin(), m_blockedUsers.end(),
                       [&](const UserPtr &user) { return user && user->id == userId; });
}

bool AppState::isChatOpen(const QString &chatId) const
{
    return m_appVisible && !chatId.isEmpty() && m_openChatId == chatId;
}

// The messages and sending areas own these; the session code calls them
// through here.
void AppState::flushPendingReadCursors()
{
    m_messagesArea->flushPendingReadCursors();
}

void AppState::markReadIfOpen(const QString &chatId)
{
    m_messagesArea->markReadIfOpen(chatId);
}

QCoro::Task<> AppState::refreshOpenChat()
{
    QCoro::Task<> run = m_messagesArea->refreshOpenChat();
    co_await std::move(run);
}

void AppState::syncChatMessages(const QString &chatId)
{
    spawnDetached(m_messagesArea->syncChatMessages(chatId));
}

QCoro::Task<> AppState::flushOutbox()
{
    QCoro::Task<> run = m_sendingArea->flushOutbox();
    co_await std::move(run);
}

QCoro::Task<> AppState::restoreOutbox(qint64 generation)
{
    QCoro::Task<> run = m_sendingArea->restoreOutbox(generation);
    co_await std::move(run);
}

QCoro::Task<std::vector<Json>> AppState::loadLocalNotes()
{
    QCoro::Task<std::vector<MessagePtr>> read = m_sendingArea->localNotesStorage();
    const std::vector<MessagePtr> notes = co_await std::move(read);
    std::vector<Json> maps;
    for (const MessagePtr &note : notes)
        maps.push_back(note->toJson());
    co_return maps;
}

void AppState::joinChatRoom(VelminaSocket &socket, const QString &chatId)
{
    socket.emitWithoutAck(QStringLiteral("join_chat"), Json{{"chatId", chatId.toStdString()}});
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

void AppState::scheduleChatSyncRetry()
{
    m_chatsArea->scheduleChatSyncRetry();
}

// The notes chat first in the list, with the newest note the restore read.
// Filled in by the local notes area: reading the notes themselves.
void AppState::insertLocalNotesChat()
{
    m_chatsArea->setLocalNotesLastMessage(m_localNotesLastMessage ? Message::fromJson(*m_localNotesLastMessage, m_deps.clock)
                                                                  : nullptr);
    m_chatsArea->ensureLocalNotesChat();
}

// The per-account records of the chats area, hidden messages and cleared
// histories first so that the cached chats are already filtered by them.
QCoro::Task<> AppState::restoreChatCaches()
{
    m_chatsArea->restoreHiddenMessages();
    m_chatsArea->restoreClearedHistory();
    m_chatsArea->restoreCachedChats();
    m_messagesArea->restorePendingReadChats();
    co_return;
}

// Filled in by the calls area: answering at once when the call rings.
void AppState::acceptCallFromNotification(const QString &caller, const QString &chatId,
                                          const std::optional<QString> &callSessionId)
{
    m_pendingCallAccept = PendingCallAccept{currentUserId(), caller, chatId, callSessionId};
    requestPendingOffer();
}

QCoro::Task<std::optional<QString>> AppState::readPendingCallAccept()
{
    const QString key = QStringLiteral("pending_call_accept");
    TokenStorage storage = tokenStorage();
    const std::optional<QString> payload = co_await storage.readValue(key);
    if (!payload || payload->isEmpty())
        co_return std::nullopt;
    co_await storage.deleteValue(key);
    co_return payload;
}

// Filled in by the appearance area: the theme, fonts and the rest of the
// map applied to the screens.
void AppState::setAppearanceSettings(const Json &settings)
{
    m_appearanceSettings = settings.is_object() ? settings : Json::object();
}

void AppState::applyServerSettings(const Json &, ServerSettingsFlags) {}

Json AppState::appearanceSettingsMap(const Json &settings)
{
    const Json *appearance = readObject(settings, {"appearance"});
    return appearance ? *appearance : Json::object();
}

// The signed-in user into its two stored copies and its saved account.
QCoro::Task<> AppState::cacheCurrentUser()
{
    if (!m_currentUser)
        co_return;
    const UserPtr user = m_currentUser;
    const QString text = QString::fromStdString(dumpJson(user->toJson()));
    if (m_accessToken)
        putSavedAccount(user->id, {user, *m_accessToken, m_refreshToken});
    TokenStorage storage = tokenStorage();
    std::vector<QCoro::Task<>> writes;
    writes.push_back(storage.writeValue(QStringLiteral("cached_user_json"), text));
    writes.push_back(writeLegacyUser(text));
    QCoro::Task<> both = whenAll(std::move(writes));
    co_await std::move(both);
}

// The application events of a socket. Filled in by the areas that own them:
// account restriction ("security:", "entity:", "contact_book_changed",
// "duo_status:", "support:"), chat states, quiet hours, gifts, sending
// ("captcha_"), calls ("call_"), channel broadcasts, group calls and chats
// ("theme:", folders, polls, checklists, bot callbacks).
void AppState::onSocketEvent(const QString &, const Json &) {}

} // namespace velmina
