// What survives between runs for the signed-in session and the saved
// accounts: the records in the vault, the two write queues that keep a
// late write from storing an old session, the refreshed tokens and the
// sign-out on this device.

#include "state/app_state.h"
#include "state/session/session_keys.h"
#include "state/wait_guard.h"
#include "state/settings/appearance_settings.h"
#include "state/calls/calls_standin.h"

#include "state/activity/activity_state.h"
#include "state/folders/chat_folders_state.h"
#include "state/notifications/message_notifications.h"
#include "state/message_view/chat_message_view.h"
#include "state/wallpapers/chat_wallpapers.h"

#include "state/chat_states/chat_states.h"
#include "state/messages/messages_state.h"
#include "state/sending/sending_state.h"

#include "state/chat_actions/chat_actions.h"
#include "state/settings/account_settings.h"
#include "state/settings/cloud_disk.h"
#include "state/chats/chats_state.h"
#include "state/contacts/contacts_state.h"

#include "config/preferences.h"
#include "storage/native_offline_bridge.h"
#include "services/contact_book_sync.h"
#include "storage/message_warm_cache.h"
#include "models/access_token.h"
#include "storage/auth_token_record.h"
#include "storage/indexed_message_store.h"
#include "storage/token_storage.h"
#include "api/velmina_api.h"
#include "utils/async.h"
#include "utils/storage_errors.h"

namespace velmina {

namespace {

const QString kSavedAccountsKey = QStringLiteral("saved_accounts_v1");
// This key and the contact aliases belong to the active session and are deleted by
// deleteStoredSession. The saved-accounts record above survives a sign-out and is only rewritten
// without the account that leaves.
const QString kCachedUserKey = QStringLiteral("cached_user_json");
const QString kContactAliasesKey = QStringLiteral("contact_aliases_json");
using session_keys::kExplicitLogoutKey;

// Bounds the wait for the single-account token copy in runTokenWrite. Later token writes wait
// behind that run, so a copy that never finishes would otherwise hold up the whole queue.
constexpr Duration kLegacyWriteLimit = std::chrono::seconds(3);

// Text made only of whitespace counts as absent, so a stored refresh token of "  " loads as none
// and " abc " loads as "abc".
std::optional<QString> trimmedOrNone(const Json &object, const char *key)
{
    const std::optional<QString> text = readOptionalText(object, {key});
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

// Finishes at once. clearSessionLocally puts it in its list of steps when there is no socket to
// disconnect.
QCoro::Task<> nothing()
{
    co_return;
}

// Waits until a queue's tail has run; its failure is not the waiter's.
QCoro::Task<> queueTurn(std::optional<SharedTask<bool>> tail)
{
    if (!tail)
        co_return;
    try {
        co_await tail->result();
    } catch (...) {
    }
}

} // namespace

TokenStorage AppState::tokenStorage() const
{
    return TokenStorage(m_deps.tokens);
}

void AppState::setMediaScope()
{
    m_mediaScope.set(m_currentUser ? std::optional(m_currentUser->id) : std::nullopt, m_accessToken);
}

bool AppState::isTokenForUser(const QString &token, const QString &userId)
{
    // The namespace qualifier is needed: inside the class the plain name finds this member first,
    // and the call would recurse without end.
    return velmina::isTokenForUser(token, userId);
}

// Reads the "exp" claim without checking the signature. A token that can't be read, or has no
// "exp", counts as not expired, so false does not prove that it is still good.
bool AppState::isTokenExpired(const QString &token) const
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return false;
    const QByteArray payload = QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding);
    const std::optional<Json> claims = parseJson(payload);
    if (!claims || !claims->is_object())
        return false;
    const std::optional<qint64> exp = readInt(*claims, {"exp"});
    if (!exp)
        return false;
    const qint64 nowSeconds = m_deps.clock.nowMicros() / 1'000'000;
    // Counts a token as expired a minute early, so that it does not run out while a request is on
    // its way. With exp = 1000 the answer is true from second 940 on and false at 939.
    return *exp <= nowSeconds + 60;
}

// ---- saved accounts

QCoro::Task<AppState::SavedAccountsLoadStatus> AppState::loadSavedAccounts()
{
    const WaitGuard guard(*this);
    TokenStorage storage = tokenStorage();
    try {
        std::optional<QString> text = co_await storage.readNewest(kSavedAccountsKey);
        if (!guard.alive())
            co_return SavedAccountsLoadStatus::Unavailable;
        if (!text || text->isEmpty()) {
            m_savedAccountsLoaded = true;
            co_return SavedAccountsLoadStatus::Missing;
        }
        const std::optional<Json> decoded = parseJson(text->toUtf8());
        const Json *list = nullptr;
        qint64 revision = 0;
        // Two shapes are accepted: a bare array of accounts, which carries no revision and counts
        // as 0, and the object with "revision" and "accounts" that persistSavedAccounts writes.
        if (decoded && decoded->is_array()) {
            list = &*decoded;
        } else if (decoded && decoded->is_object() && readArray(*decoded, {"accounts"})) {
            list = readArray(*decoded, {"accounts"});
            revision = readInt(*decoded, {"revision"}).value_or(0);
        } else {
            throw FormatError(QStringLiteral("Saved accounts vault is invalid"));
        }
        m_savedAccountsRevision = revision;
        // Entries are gathered in a local list and swapped in after the loop, so an exception
        // halfway leaves m_savedAccounts as it was.
        std::vector<std::pair<QString, SavedAccountSession>> taken;
        for (const Json &entry : *list) {
            // The limit counts accepted accounts, not entries read: an invalid entry or a repeated
            // user id takes no place. Reading stops once the limit is reached.
            if (taken.size() >= static_cast<size_t>(kMaxSavedAccounts))
                break;
            if (!entry.is_object())
                continue;
            const QString token = readText(entry, {"token"});
            const Json *userJson = field(entry, "user");
            UserPtr user = userJson ? User::fromAny(*userJson) : nullptr;
            // An entry is dropped alone, without failing the load, when its token or user is
            // missing or the token belongs to another user id.
            if (token.isEmpty() || !user || user->id.isEmpty() || !isTokenForUser(token, user->id))
                continue;
            SavedAccountSession account{user, token, trimmedOrNone(entry, "refreshToken")};
            const auto same = std::find_if(taken.begin(), taken.end(),
                                           [&](const auto &item) { return item.first == user->id; });
            // For a repeated user id the later entry wins but keeps the earlier one's position in
            // the list.
            if (same != taken.end())
                same->second = std::move(account);
            else
                taken.emplace_back(user->id, std::move(account));
        }
        m_savedAccounts = std::move(taken);
        m_savedAccountsLoaded = true;
        co_return SavedAccountsLoadStatus::Loaded;
    } catch (...) {
    }
    if (guard.alive())
        m_savedAccountsLoaded = false;
    co_return SavedAccountsLoadStatus::Unavailable;
}

// Writes the whole list, not a change to it. Without force it does nothing until a load has
// succeeded or found the vault empty. Failures are swallowed, so a caller can't tell from the
// return whether the record was stored.
QCoro::Task<> AppState::persistSavedAccounts(bool force)
{
    if (!m_savedAccountsLoaded && !force)
        co_return;
    const qint64 now = m_deps.clock.nowMicros();
    // The revision must grow with every write, even if the clock was set back. With a last
    // revision of 500, a clock at 900 gives 900, while a clock at 480 gives 501.
    m_savedAccountsRevision = now > m_savedAccountsRevision ? now : m_savedAccountsRevision + 1;
    Json accounts = Json::array();
    for (const auto &[id, account] : m_savedAccounts) {
        Json entry = Json::object();
        entry["token"] = toStd(account.token);
        if (account.refreshToken)
            entry["refreshToken"] = toStd(*account.refreshToken);
        entry["user"] = account.user->toJson();
        accounts.push_back(std::move(entry));
    }
    Json record = Json::object();
    record["version"] = 2;
    record["revision"] = m_savedAccountsRevision;
    record["accounts"] = std::move(accounts);
    const WaitGuard guard(*this);
    TokenStorage storage = tokenStorage();
    try {
        co_await storage.writeReplicated(kSavedAccountsKey, QString::fromStdString(dumpJson(record)));
        if (guard.alive())
            m_savedAccountsLoaded = true;
    } catch (...) {
    }
}

// A user who is already in the list passes even when it is full, because putSavedAccount replaces
// that entry and the list does not grow.
bool AppState::canSaveAccount(const QString &userId) const
{
    const bool saved = std::any_of(m_savedAccounts.begin(), m_savedAccounts.end(),
                                   [&](const auto &item) { return item.first == userId; });
    return saved || m_savedAccounts.size() < static_cast<size_t>(kMaxSavedAccounts);
}

void AppState::putSavedAccount(const QString &userId, SavedAccountSession account)
{
    for (auto &item : m_savedAccounts) {
        if (item.first == userId) {
            item.second = std::move(account);
            return;
        }
    }
    m_savedAccounts.emplace_back(userId, std::move(account));
}

void AppState::eraseSavedAccount(const QString &userId)
{
    std::erase_if(m_savedAccounts, [&](const auto &item) { return item.first == userId; });
}

std::optional<AppState::SavedAccountSession> AppState::savedAccountForToken(const std::optional<QString> &token) const
{
    if (!token || token->isEmpty())
        return std::nullopt;
    for (const auto &[id, account] : m_savedAccounts)
        if (account.token == *token)
            return account;
    return std::nullopt;
}

// Restores the user and settings from the saved account whose token equals the active one, with no
// request to the server. Without a match nothing changes. A refresh token already in memory is
// kept over the saved one.
void AppState::adoptSavedAccountForToken()
{
    const std::optional<SavedAccountSession> account = savedAccountForToken(m_accessToken);
    if (!account)
        return;
    m_currentUser = account->user;
    if (!m_refreshToken)
        m_refreshToken = account->refreshToken;
    const Json settings = account->user->settings.value_or(Json::object());
    m_appearanceArea->setAppearanceSettings(settings);
    m_appearanceArea->applyServerSettings(m_appearanceArea->settings(), {});
}

// ---- the active tokens and their queue

QString AppState::activeTokenRecordJson(const QString &refreshToken) const
{
    AuthTokenRecord record;
    record.accessToken = m_accessToken.value_or(QString());
    record.refreshToken = refreshToken;
    // Without a loaded user the id comes from the access token itself, and if that yields none the
    // record holds an empty id.
    record.userId = m_currentUser ? m_currentUser->id : accessTokenUserId(m_accessToken).value_or(QString());
    record.revision = m_deps.clock.nowMicros();
    return record.encode();
}

// One link of the token queue. It waits for the previous link, then writes the tokens held in
// memory at that moment, not those present when it was queued. It returns false if the session
// generation has moved on, the access token is gone or a store operation threw.
QCoro::Task<bool> AppState::runTokenWrite(std::optional<SharedTask<bool>> previous, qint64 generation)
{
    const WaitGuard guard(*this);
    co_await queueTurn(std::move(previous));
    // Asked again after the waits below, because a sign-out can raise the generation while a write
    // is suspended; the rest of the old session's writes are then left out.
    const auto current = [&] { return guard.alive() && m_sessionGeneration == generation; };
    if (!current() || !m_accessToken)
        co_return false;
    TokenStorage storage = tokenStorage();
    try {
        if (m_refreshToken && !m_refreshToken->isEmpty())
            co_await storage.writeReplicated(TokenStorage::kActiveRefreshKey, activeTokenRecordJson(*m_refreshToken));
        else
            co_await storage.deleteActiveRefreshToken();
        if (!current())
            co_return false;
        const QString token = *m_accessToken;
        // Both writes are started before either is awaited, since a QCoro task runs as soon as it
        // is created. The time limit covers the legacy copy alone; an exception from the main
        // write ends this run with false.
        QCoro::Task<> legacy = writeLegacyToken(token);
        QCoro::Task<WaitResult> legacyLimited = waitAtMost(m_deps.clock, kLegacyWriteLimit, std::move(legacy));
        QCoro::Task<> stored = storage.writeToken(token);
        co_await std::move(legacyLimited); // its failure is of no matter
        co_await std::move(stored);
        if (!current())
            co_return false;
        co_await persistSavedAccounts();
    } catch (...) {
        co_return false;
    }
    co_return true;
}

QCoro::Task<> AppState::persistActiveTokens()
{
    // The old tail is handed over before the new task replaces it, which chains the writes in call
    // order. Storing the new task first would make it wait for itself.
    const SharedTask<bool> task(runTokenWrite(m_tokenWriteQueue, m_sessionGeneration));
    m_tokenWriteQueue = task;
    try {
        co_await task.result();
    } catch (...) {
    }
}

// Stores everything a signed-in session needs at the next start. It waits on the token queue
// through persistActiveTokens, so runTokenWrite must never wait on the session queue, or the two
// would block each other.
QCoro::Task<bool> AppState::runSessionWrite(std::optional<SharedTask<bool>> previous, qint64 generation)
{
    const WaitGuard guard(*this);
    co_await queueTurn(std::move(previous));
    const auto current = [&] { return guard.alive() && !m_disposed && m_sessionGeneration == generation; };
    if (!current())
        co_return false;
    // Takes back the marker that clearSessionLocally sets at sign-out. The generation check above
    // keeps a write queued before a sign-out from removing it.
    if (m_deps.preferences)
        m_deps.preferences->remove(kExplicitLogoutKey);
    if (!current())
        co_return false;
    co_await persistActiveTokens();
    if (!current())
        co_return false;
    // A failure here is swallowed so that the appearance is still saved; the two copies do not
    // depend on each other.
    try {
        co_await cacheCurrentUser();
    } catch (...) {
    }
    if (!current())
        co_return false;
    try {
        co_await m_appearanceArea->saveAppearanceLocally();
    } catch (...) {
    }
    co_return true;
}

QCoro::Task<> AppState::queueClearExplicitLogout(qint64 generation)
{
    const SharedTask<bool> task(runSessionWrite(m_sessionWriteQueue, generation));
    m_sessionWriteQueue = task;
    try {
        co_await task.result();
    } catch (...) {
    }
}

// Takes over a new token pair only if the access token belongs to the user of this session. A late
// answer for another account is dropped without a trace.
QCoro::Task<> AppState::handleTokensRefreshed(QString accessToken, QString refreshToken)
{
    const WaitGuard guard(*this);
    const std::optional<QString> owner = m_currentUser ? std::optional(m_currentUser->id)
                                                       : accessTokenUserId(m_accessToken);
    if (!owner || !isTokenForUser(accessToken, *owner))
        co_return;
    m_accessToken = accessToken;
    setMediaScope();
    // An empty refresh token becomes none, and persistActiveTokens below then deletes the stored
    // one.
    m_refreshToken = refreshToken.isEmpty() ? std::nullopt : std::optional(refreshToken);
    if (m_currentUser)
        putSavedAccount(m_currentUser->id, {m_currentUser, accessToken, m_refreshToken});
    co_await persistActiveTokens();
    if (!guard.alive() || m_disposed || m_sessionGeneration != guard.generation())
        co_return;
    spawnDetached(ensureSocketConnected());
}

// ---- the single-account copies in the default group

QCoro::Task<> AppState::writeLegacyToken(QString token)
{
    StartupSnapshotStorage store = StartupSnapshotStorage::legacy(m_deps.vault);
    co_await store.write(TokenStorage::kLegacyTokenKey, token);
}

QCoro::Task<> AppState::writeLegacyUser(QString userJson)
{
    StartupSnapshotStorage store = StartupSnapshotStorage::legacy(m_deps.vault);
    co_await store.write(QStringLiteral("user"), userJson);
}

QCoro::Task<> AppState::clearLegacySessionKeys()
{
    StartupSnapshotStorage store = StartupSnapshotStorage::legacy(m_deps.vault);
    for (const char *key : {"token", "user", "dark_mode", "theme_key"})
        co_await store.remove(QString::fromLatin1(key));
}

// ---- the sign-out on this device

QCoro::Task<> AppState::deleteStoredSession()
{
    TokenStorage storage = tokenStorage();
    std::vector<QCoro::Task<>> deletes;
    deletes.push_back(clearLegacySessionKeys());
    deletes.push_back(storage.deleteToken());
    deletes.push_back(storage.deleteValue(kCachedUserKey));
    deletes.push_back(storage.deleteValue(kContactAliasesKey));
    deletes.push_back(storage.deleteActiveRefreshToken());
    QCoro::Task<> all = whenAll(std::move(deletes));
    co_await std::move(all);
}

// Memory is cleared and listeners are told first; the slower vault deletes follow. A failed delete
// or disconnect does not stop the sign-out: it is held back until the marker is written and then
// thrown to the caller.
QCoro::Task<> AppState::clearSessionLocally(std::optional<QString> notice)
{
    const WaitGuard guard(*this);
    m_mediaScope.set(std::nullopt, std::nullopt);
    m_callsArea->stopCallSound();
    // Raised before the first wait, so that queued writes and running loads of the old session see
    // a different generation and stop at their next check.
    ++m_sessionGeneration;

    // The per-account services and the in-memory account state.
    m_accountRestriction.reset();
    m_restrictionTimer.reset();
    m_accountWarningVisible = false;
    m_chatStatesArea->load(std::nullopt);
    resetSessionHealth();
    m_sendingArea->abortCaptchaCheck();

    // The id and the cache key are taken now because the user is reset below, while the offline
    // data and the cached chats are cleared only after that.
    const QString userId = currentUserId();
    const std::optional<QString> chatsCacheKey = userId.isEmpty()
        ? std::nullopt
        : std::optional(QStringLiteral("cached_chats_v2_") + userId);
    if (!userId.isEmpty()) {
        eraseSavedAccount(userId);
        co_await persistSavedAccounts();
        if (!guard.alive())
            co_return;
    }

    m_foldersArea->forgetAccount(userId);
    m_notificationsArea->quietHours().loadForAccount(std::nullopt);
    m_chatsArea->clearAccount(false); // the cached list goes with the deletes below
    m_messagesArea->clearAccount();
    m_sendingArea->clearAccount();
    m_chatActionsArea->clearAccount();
    m_accessToken.reset();
    m_refreshToken.reset();
    m_currentUser.reset();
    m_api->setTokens(std::nullopt, std::nullopt);

    m_contactAliases.clear();
    m_contactBook->onAccountChanged();
    m_messageStore->clear();
    setOpenChatId(std::nullopt);
    m_contactsArea->clear();
        m_activityArea->clearPresence();
        m_messageViewArea->clear();
        m_wallpapersArea->clearAccount();
    m_accountSettingsArea->clearAccount();
    m_cloudDiskArea->clearAccount();
    m_accountCenter = Json::object();
    m_bannedEntityIds.clear();
    m_emailVerification = Json::object();
    m_localNotesLastMessage.reset();
    m_callsArea->forgetPendingCallAccept();

    // The socket leaves now; it is disconnected with the deletes below.
    m_socketReconnectTimer.reset();
    m_socketReconnectDue.reset();
    m_socketDownTimer.reset();
    m_socketConnectFuture.reset();
    m_socketReconnectRun.reset();
    const std::shared_ptr<VelminaSocket> socket = detachSocket();
    if (notice && !notice->isEmpty())
        pushNotice(*notice);
    notifyListeners();

    // No queued write may store the old session after the deletes.
    co_await queueTurn(m_sessionWriteQueue);
    // The session queue has to be waited for first: a running session write may still add a token
    // write, and this line reads the tail only after that has happened.
    co_await queueTurn(m_tokenWriteQueue);
    if (!guard.alive())
        co_return;

    std::vector<QCoro::Task<>> steps;
    steps.push_back(deleteStoredSession());
    steps.push_back(socket ? socket->disconnect() : nothing());
    QCoro::Task<> both = whenAll(std::move(steps));
    std::exception_ptr failure;
    try {
        co_await std::move(both);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard.alive())
        co_return;
    m_offlineBridge->clearAccount(userId);

    // The marker is written even when a delete failed: without it the next
    // start would restore whatever copy survived and sign the user back in.
    if (Preferences *preferences = m_deps.preferences) {
        // The cached chat list is removed only when the deletes and the disconnect all succeeded;
        // with no user id there is no key to remove.
        if (chatsCacheKey && !failure)
            preferences->remove(*chatsCacheKey);
        preferences->setBool(kExplicitLogoutKey, true);
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Hands a stored value out once. It is deleted before it is returned, so if the delete throws the
// caller gets the exception and not the value. An empty value counts as none and is left in place.
QCoro::Task<std::optional<QString>> AppState::takePendingSecret(QString key)
{
    TokenStorage storage = tokenStorage();
    const std::optional<QString> payload = co_await storage.readValue(key);
    if (!payload || payload->isEmpty())
        co_return std::nullopt;
    co_await storage.deleteValue(key);
    co_return payload;
}

QCoro::Task<> AppState::cacheCurrentUser()
{
    if (!m_currentUser)
        co_return;
    const UserPtr user = m_currentUser;
    const QString text = QString::fromStdString(dumpJson(user->toJson()));
    // Updates the list in memory only; the vault gets the change the next time
    // persistSavedAccounts runs.
    if (m_accessToken)
        putSavedAccount(user->id, {user, *m_accessToken, m_refreshToken});
    TokenStorage storage = tokenStorage();
    std::vector<QCoro::Task<>> writes;
    // This text has to stay equal to kCachedUserKey, the key deleted at sign-out, or the user's
    // copy would outlive the session.
    writes.push_back(storage.writeValue(QStringLiteral("cached_user_json"), text));
    writes.push_back(writeLegacyUser(text));
    QCoro::Task<> both = whenAll(std::move(writes));
    co_await std::move(both);
}

} // namespace velmina
