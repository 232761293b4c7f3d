// What survives between runs for the signed-in session and the saved
// accounts: the records in the vault, the two write queues that keep a
// late write from storing an old session, the refreshed tokens and the
// sign-out on this device.

#include "state/session/session_state.h"
#include "state/session/session_keys.h"
#include "state/wait_guard.h"
#include "services/media_services.h"
#include "state/settings/appearance_settings.h"
#include "state/calls/calls_state.h"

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
#include "storage/record_files.h"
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

// One record holds every saved account of this device, so signing one account out rewrites it
// without that account and does not delete it; deleteStoredSession leaves it alone.
const QString kSavedAccountsKey = QStringLiteral("saved_accounts_v1");
// cacheCurrentUser writes the same key as a literal. Change both together, or the sign-out would
// leave the cached user behind.
const QString kCachedUserKey = QStringLiteral("cached_user_json");
const QString kContactAliasesKey = QStringLiteral("contact_aliases_json");
using session_keys::kExplicitLogoutKey;

// Upper bound on how long a token write waits for the copy in the default group, so a slow write
// there cannot hold up the queue for longer.
constexpr Duration kLegacyWriteLimit = std::chrono::seconds(3);

std::optional<QString> trimmedOrNone(const Json &object, const char *key)
{
    // Blank text counts as absent: "  abc " gives "abc", while "   " gives none. A saved account
    // with a blank refresh token is thus treated as having none.
    const std::optional<QString> text = readOptionalText(object, {key});
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

QCoro::Task<> nothing()
{
    // Fills a slot in a list of tasks when there is nothing to do, as in the sign-out without a
    // socket.
    co_return;
}

// Waits until a queue's tail has run; its failure is not the waiter's, who
// asks its own guard on the wait for its turn.
QCoro::Task<> queueTurn(WaitGuard noted, std::optional<SharedTask<bool>> tail)
{
    // An empty tail means that nothing was queued before, so the turn comes at once.
    if (!tail)
        co_return;
    try {
        co_await noted.waitFor(tail->result());
    } catch (...) {
        // Failed or late: the turn has come either way.
    }
}

} // namespace

void SessionState::setMediaScope()
{
    // Reads the user and token as they are now, so it has to run after either of them changes.
    // Signed out, the user is none and the media scope below becomes the empty string.
    m_mediaScope.set(
        state().currentUser() ? std::optional(state().currentUser()->id) : std::nullopt, state().sessionToken());
    // Account-bound media held in memory belong to the account that loaded them.
    state().mediaServices().accountMedia().setScope(m_mediaScope.userId.value_or(QString()));
}

bool SessionState::isTokenForUser(const QString &token, const QString &userId)
{
    // The namespace must be spelled out: the member hides the free function of the same name, and
    // an unqualified call would recurse.
    return velmina::isTokenForUser(token, userId);
}

bool SessionState::isTokenExpired(const QString &token) const
{
    // Only a token with three parts and a readable exp claim can count as expired. Any other token
    // gives false, so false does not prove that the token is good.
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
    const qint64 nowSeconds = clock().nowMicros() / 1'000'000;
    // The token counts as expired a minute early, so that it does not run out on the way to the
    // server. With the clock at 1000, an exp of 1060 is expired and 1061 is not.
    return *exp <= nowSeconds + 60;
}

// ---- saved accounts

QCoro::Task<SessionState::SavedAccountsLoadStatus> SessionState::loadSavedAccounts()
{
    const WaitGuard noted = guard();
    TokenStorage storage = state().tokenStorage();
    try {
        std::optional<QString> text = co_await noted.waitFor(storage.readNewest(kSavedAccountsKey));
        // No record is a valid answer, not a failure: the list counts as loaded, so a later
        // persistSavedAccounts may write the first record. The list in memory is left as it is.
        if (!text || text->isEmpty()) {
            m_savedAccountsLoaded = true;
            co_return SavedAccountsLoadStatus::Missing;
        }
        const std::optional<Json> decoded = parseJson(text->toUtf8());
        const Json *list = nullptr;
        qint64 revision = 0;
        // Two shapes are accepted: a bare array, which carries no revision and gets 0, and an
        // object with "accounts" and an optional "revision". Anything else throws and ends as
        // Unavailable through the catch-all below.
        if (decoded && decoded->is_array()) {
            list = &*decoded;
        } else if (decoded && decoded->is_object() && readArray(*decoded, {"accounts"})) {
            list = readArray(*decoded, {"accounts"});
            revision = readInt(*decoded, {"revision"}).value_or(0);
        } else {
            throw FormatError(QStringLiteral("Saved accounts vault is invalid"));
        }
        m_savedAccountsRevision = revision;
        std::vector<std::pair<QString, SavedAccountSession>> taken;
        for (const Json &entry : *list) {
            // The limit counts accepted accounts, not entries read, so skipped entries use up no
            // place. Once it is reached, the rest of the list is not looked at.
            if (taken.size() >= static_cast<size_t>(kMaxSavedAccounts))
                break;
            if (!entry.is_object())
                continue;
            const QString token = readText(entry, {"token"});
            const Json *userJson = field(entry, "user");
            UserPtr user = userJson ? User::fromAny(*userJson) : nullptr;
            // An entry is kept only if its token belongs to the user stored beside it. One bad
            // entry does not fail the load, but it will be absent from the next record written,
            // which is built from this list.
            if (token.isEmpty() || !user || user->id.isEmpty() || !isTokenForUser(token, user->id))
                continue;
            SavedAccountSession account{user, token, trimmedOrNone(entry, "refreshToken")};
            // For a repeated user the later entry wins and keeps the earlier place: A with t1, B
            // with t2, A with t3 becomes A with t3, B with t2.
            const auto same
                = std::find_if(taken.begin(), taken.end(), [&](const auto &item) { return item.first == user->id; });
            if (same != taken.end())
                same->second = std::move(account);
            else
                taken.emplace_back(user->id, std::move(account));
        }
        // The list is replaced only after all entries have been read, so an exception on the way
        // leaves the previous accounts in memory.
        m_savedAccounts = std::move(taken);
        m_savedAccountsLoaded = true;
        co_return SavedAccountsLoadStatus::Loaded;
    } catch (const StaleAnswer &) {
        // Has to come before the catch-all, which would report an outdated wait as an unavailable
        // vault and let the caller go on.
        throw;
    } catch (...) {
    }
    // With the flag down, persistSavedAccounts writes nothing unless forced. A list that could not
    // be read is therefore not overwritten by what little is in memory.
    m_savedAccountsLoaded = false;
    co_return SavedAccountsLoadStatus::Unavailable;
}

QCoro::Task<> SessionState::persistSavedAccounts(bool force)
{
    if (!m_savedAccountsLoaded && !force)
        co_return;
    const qint64 now = clock().nowMicros();
    // The revision grows with each write even if the clock stands still or goes back: after 500, a
    // clock of 700 gives 700, while a clock of 400 gives 501.
    m_savedAccountsRevision = now > m_savedAccountsRevision ? now : m_savedAccountsRevision + 1;
    Json accounts = Json::array();
    for (const auto &[id, account] : m_savedAccounts) {
        Json entry = Json::object();
        entry["token"] = toStd(account.token);
        // The key is left out when there is no refresh token, which loadSavedAccounts reads back
        // as none.
        if (account.refreshToken)
            entry["refreshToken"] = toStd(*account.refreshToken);
        entry["user"] = account.user->toJson();
        accounts.push_back(std::move(entry));
    }
    Json record = Json::object();
    // loadSavedAccounts tells the formats apart by their shape and does not read this number.
    record["version"] = 2;
    record["revision"] = m_savedAccountsRevision;
    record["accounts"] = std::move(accounts);
    const WaitGuard noted = guard();
    TokenStorage storage = state().tokenStorage();
    try {
        // The list is the device's (every saved account's), not the
        // session's: what the write marks stands whoever is current now, and
        // each caller asks its own guard.
        co_await noted.waitRegardless(WaitGoesOn::CallerChecks,
            storage.writeReplicated(kSavedAccountsKey, QString::fromStdString(dumpJson(record))));
        // After a successful write the stored record comes from the list in memory, so a forced
        // write also lifts the block on later unforced ones. Other storage failures end here, and
        // the caller is not told of them.
        m_savedAccountsLoaded = true;
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
    }
}

bool SessionState::canSaveAccount(const QString &userId) const
{
    // An account already in the list is accepted even when the list is full, because saving it
    // replaces its entry and adds none.
    const bool saved = std::any_of(
        m_savedAccounts.begin(), m_savedAccounts.end(), [&](const auto &item) { return item.first == userId; });
    return saved || m_savedAccounts.size() < static_cast<size_t>(kMaxSavedAccounts);
}

void SessionState::putSavedAccount(const QString &userId, SavedAccountSession account)
{
    // Replaces in place, so an account keeps its position in the list, and a new one goes to the
    // end. Ids stay unique this way.
    for (auto &item : m_savedAccounts) {
        if (item.first == userId) {
            item.second = std::move(account);
            return;
        }
    }
    m_savedAccounts.emplace_back(userId, std::move(account));
}

void SessionState::refreshSavedAccount(const QString &userId, SavedAccountSession account)
{
    // Unlike putSavedAccount, it adds nothing when the user is not in the list. cacheCurrentUser
    // depends on that during a sign-out.
    for (auto &item : m_savedAccounts)
        if (item.first == userId)
            item.second = std::move(account);
}

void SessionState::eraseSavedAccount(const QString &userId)
{
    std::erase_if(m_savedAccounts, [&](const auto &item) { return item.first == userId; });
}

QCoro::Task<> SessionState::forgetSavedSession(QString userId, QString token)
{
    // Both id and token must match. If the account has been saved again with a newer token since,
    // the refusal of the old one must not remove it.
    const auto voided = [&](const auto &item) { return item.first == userId && item.second.token == token; };
    // The current user's entry is left alone here; clearSessionLocally removes it as part of the
    // sign-out.
    if (userId == state().currentUserId() || std::none_of(m_savedAccounts.begin(), m_savedAccounts.end(), voided))
        co_return;
    std::erase_if(m_savedAccounts, voided);
    const WaitGuard noted = guard();
    QCoro::Task<> persist = persistSavedAccounts();
    co_await noted.waitFor(std::move(persist));
    // Reached even when the vault write failed, since persistSavedAccounts keeps that to itself:
    // the list in memory has changed, and listeners have to see it.
    state().notifyListeners();
}

std::optional<SessionState::SavedAccountSession> SessionState::savedAccountForToken(
    const std::optional<QString> &token) const
{
    if (!token || token->isEmpty())
        return std::nullopt;
    for (const auto &[id, account] : m_savedAccounts)
        if (account.token == *token)
            return account;
    return std::nullopt;
}

void SessionState::adoptSavedAccountForToken()
{
    // Fills in the user when the session token is known and matches a saved account; without a
    // match nothing changes.
    const std::optional<SavedAccountSession> account = savedAccountForToken(state().sessionToken());
    if (!account)
        return;
    state().m_currentUser = account->user;
    // A refresh token already held takes precedence over the saved one.
    if (!state().refreshToken())
        state().m_refreshToken = account->refreshToken;
    // A user without settings is applied as an empty object.
    const Json settings = account->user->settings.value_or(Json::object());
    state().appearance().setAppearanceSettings(settings);
    state().appearance().applyServerSettings(state().appearance().settings(), {});
}

// ---- the active tokens and their queue

QString SessionState::activeTokenRecordJson(const QString &refreshToken) const
{
    AuthTokenRecord record;
    record.accessToken = state().sessionToken().value_or(QString());
    record.refreshToken = refreshToken;
    // Before the user record is loaded, the owner is taken from the access token itself. If that
    // gives no id either, the field is stored empty.
    record.userId = state().currentUser() ? state().currentUser()->id
                                          : accessTokenUserId(state().sessionToken()).value_or(QString());
    record.revision = clock().nowMicros();
    return record.encode();
}

QCoro::Task<bool> SessionState::runTokenWrite(std::optional<SharedTask<bool>> previous, qint64 generation)
{
    const WaitGuard noted = guard();
    // The generation is the one the write was asked for. If the session has moved on by the time
    // this starts, the write belongs to an earlier session and is dropped.
    if (noted.generation() != generation)
        co_return false;
    co_await noted.waitFor(queueTurn(noted, std::move(previous)));
    // A sign-out may have cleared the token while this write waited for its turn; then there is
    // nothing to store.
    if (!state().sessionToken())
        co_return false;
    TokenStorage storage = state().tokenStorage();
    try {
        // The tokens are read at the write's turn, not when it was queued. If two refreshes are
        // queued and the second arrives before the first write's turn, both writes store the
        // second pair. Without a refresh token the stored one is deleted, so that it cannot
        // outlive the access token it came with.
        if (state().refreshToken() && !state().refreshToken()->isEmpty())
            co_await noted.waitFor(storage.writeReplicated(
                TokenStorage::kActiveRefreshKey, activeTokenRecordJson(*state().refreshToken())));
        else
            co_await noted.waitFor(storage.deleteActiveRefreshToken());
        // A copy, so that both writes below store the same token even if the session's token
        // changes during the waits.
        const QString token = *state().sessionToken();
        QCoro::Task<> legacy = writeLegacyToken(token);
        QCoro::Task<WaitResult> legacyLimited = waitAtMost(clock(), kLegacyWriteLimit, std::move(legacy));
        // Created before the first wait, so the main write does not have to wait for the
        // default-group copy to finish first.
        QCoro::Task<> stored = storage.writeToken(token);
        co_await noted.waitFor(std::move(legacyLimited)); // its failure is of no matter
        co_await noted.waitFor(std::move(stored));
        // Comes last and inside the same turn, so the saved accounts are also written in queue
        // order.
        co_await noted.waitFor(persistSavedAccounts());
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        // A storage failure becomes false, and the next write in the queue still gets its turn.
        co_return false;
    }
    co_return true;
}

QCoro::Task<> SessionState::persistActiveTokens()
{
    const WaitGuard noted = guard();
    // The new write takes the present tail as its predecessor and then becomes the tail. There is
    // no wait between the two steps, and one added there could let two writes follow the same
    // predecessor and overlap.
    const SharedTask<bool> task(runTokenWrite(m_tokenWriteQueue, state().sessionGeneration()));
    m_tokenWriteQueue = task;
    try {
        co_await noted.waitFor(task.result());
    } catch (...) {
        // The write is queued and stands; failed or late, nothing else follows.
    }
}

QCoro::Task<bool> SessionState::runSessionWrite(std::optional<SharedTask<bool>> previous, qint64 generation)
{
    const WaitGuard noted = guard();
    if (noted.generation() != generation)
        co_return false;
    co_await noted.waitFor(queueTurn(noted, std::move(previous)));
    // The marker goes only once the earlier session writes are done. clearSessionLocally waits for
    // this queue before it sets the marker, so a removal queued earlier cannot undo it.
    if (state().preferences())
        state().preferences()->remove(kExplicitLogoutKey);
    // A session write waits for the token queue from within its own turn. A token write must
    // therefore not wait for the session queue, or the two would block each other.
    co_await noted.waitFor(persistActiveTokens());
    try {
        // This step and the next have separate handlers, so a failure to cache the user does not
        // keep the appearance from being saved.
        co_await noted.waitFor(cacheCurrentUser());
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
    }
    try {
        co_await noted.waitFor(state().appearance().saveAppearanceLocally());
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
    }
    co_return true;
}

QCoro::Task<> SessionState::queueClearExplicitLogout(qint64 generation)
{
    const WaitGuard noted = guard();
    // Same chaining as in persistActiveTokens, but the generation comes from the caller, so a
    // request made for an earlier session is dropped in runSessionWrite.
    const SharedTask<bool> task(runSessionWrite(m_sessionWriteQueue, generation));
    m_sessionWriteQueue = task;
    try {
        co_await noted.waitFor(task.result());
    } catch (...) {
        // The write is queued and stands; failed or late, nothing else follows.
    }
}

QCoro::Task<> SessionState::handleTokensRefreshed(QString accessToken, QString refreshToken)
{
    const WaitGuard noted = guard();
    // The owner comes from the loaded user or, before that, from the token held now. With neither,
    // or with a new token for somebody else, the refreshed pair is ignored: it must not be stored
    // under the wrong account.
    const std::optional<QString> owner
        = state().currentUser() ? std::optional(state().currentUser()->id) : accessTokenUserId(state().sessionToken());
    if (!owner || !isTokenForUser(accessToken, *owner))
        co_return;
    state().m_accessToken = accessToken;
    // After the new access token is set, because the scope is built from it.
    setMediaScope();
    // An empty string means no refresh token, which makes the queued write delete the stored one.
    state().m_refreshToken = refreshToken.isEmpty() ? std::nullopt : std::optional(refreshToken);
    // The list entry is updated before the write is queued, since that write also persists the
    // saved accounts.
    if (state().currentUser())
        putSavedAccount(state().currentUser()->id, {state().currentUser(), accessToken, state().refreshToken()});
    co_await noted.waitFor(persistActiveTokens());
    // Not waited for: the stored tokens do not depend on the connection.
    spawnDetached(ensureSocketConnected());
}

// ---- the single-account copies in the default group

QCoro::Task<> SessionState::writeLegacyToken(QString token)
{
    const WaitGuard noted = guard();
    StartupSnapshotStorage store = StartupSnapshotStorage::legacy(state().m_deps.vault);
    // This copy is written in addition to the one in the token storage; clearLegacySessionKeys has
    // to remove it on sign-out.
    co_await noted.waitFor(store.write(TokenStorage::kLegacyTokenKey, token));
}

QCoro::Task<> SessionState::writeLegacyUser(QString userJson)
{
    const WaitGuard noted = guard();
    StartupSnapshotStorage store = StartupSnapshotStorage::legacy(state().m_deps.vault);
    co_await noted.waitFor(store.write(QStringLiteral("user"), userJson));
}

QCoro::Task<> SessionState::clearLegacySessionKeys()
{
    const WaitGuard noted = guard();
    StartupSnapshotStorage store = StartupSnapshotStorage::legacy(state().m_deps.vault);
    // The token goes first. The keys are removed one after another, and a failure ends the loop.
    for (const char *key : {"token", "user", "dark_mode", "theme_key"})
        co_await noted.waitFor(store.remove(QString::fromLatin1(key)));
}

// ---- the sign-out on this device

QCoro::Task<> SessionState::deleteStoredSession()
{
    const WaitGuard noted = guard();
    TokenStorage storage = state().tokenStorage();
    std::vector<QCoro::Task<>> deletes;
    // All copies of the session are deleted together: the default group, the token, the cached
    // user, the contact aliases and the refresh token. A new per-session value in the vault needs
    // its delete here, or it would outlive the sign-out.
    deletes.push_back(clearLegacySessionKeys());
    deletes.push_back(storage.deleteToken());
    deletes.push_back(storage.deleteValue(kCachedUserKey));
    deletes.push_back(storage.deleteValue(kContactAliasesKey));
    deletes.push_back(storage.deleteActiveRefreshToken());
    QCoro::Task<> all = whenAll(std::move(deletes));
    co_await noted.waitFor(std::move(all));
}

QCoro::Task<> SessionState::clearSessionLocally(std::optional<QString> notice)
{
    // Cleared directly and not through setMediaScope, which would still find the old user and
    // token at this point.
    m_mediaScope.set(std::nullopt, std::nullopt);
    state().mediaServices().accountMedia().setScope(QString());
    // While the account's socket is still there: the call ends as its own.
    state().calls().endWithAccount();
    state().calls().stopCallSound();
    // From here on, writes asked for under the old generation are refused when they start.
    ++state().m_sessionGeneration;
    // Noted after the generation moved on, so that only a later sign-in,
    // switch or sign-out ends the sign-out.
    const WaitGuard leaving = guard();

    // The per-account services and the in-memory account state.
    m_accountRestriction.reset();
    m_restrictionTimer.reset();
    m_accountWarningVisible = false;
    state().chatStates().load(std::nullopt);
    resetSessionHealth();
    state().sending().abortCaptchaCheck();

    // The id and the cache key are taken now because the user is reset further down, while both
    // are needed after the deletes. For a user "42" the key is "cached_chats_v2_42".
    const QString userId = state().currentUserId();
    const std::optional<QString> chatsCacheKey
        = userId.isEmpty() ? std::nullopt : std::optional(QStringLiteral("cached_chats_v2_") + userId);
    if (!userId.isEmpty()) {
        // The account leaves the list before the wait. The user and tokens are still set during
        // that wait, and a cacheCurrentUser running then can only refresh an entry, so it does not
        // bring this one back.
        eraseSavedAccount(userId);
        co_await leaving.waitFor(persistSavedAccounts());
    }

    // There is no wait from here to notifyListeners, so the account's data, tokens and user go in
    // one step. A wait added in between would let other work run on a half-cleared account.
    state().folders().forgetAccount(userId);
    state().notifications().withdrawAccount(userId);
    state().notifications().quietHours().loadForAccount(std::nullopt);
    state().chats().clearAccount(false); // the cached list goes with the deletes below
    state().messages().clearAccount();
    state().sending().clearAccount();
    state().chatActions().clearAccount();
    // An empty session token is also what makes a token write still in the queue stop without
    // storing anything.
    state().m_accessToken.reset();
    state().m_refreshToken.reset();
    state().m_currentUser.reset();
    api().setTokens(std::nullopt, std::nullopt);

    state().m_contactAliases.clear();
    state().contactBook().onAccountChanged();
    state().messageStore().clear();
    state().setOpenChatId(std::nullopt);
    state().contacts().clear();
    state().activity().clearPresence();
    state().messageView().clear();
    state().wallpapers().clearAccount();
    state().accountSettings().clearAccount();
    state().cloudDisk().clearAccount();
    m_accountCenter = Json::object();
    m_bannedEntityIds.clear();
    m_emailVerification = Json::object();
    m_localNotesLastMessage.reset();
    state().calls().forgetPendingCallAccept();

    // The socket leaves now; it is disconnected with the deletes below.
    m_socketReconnectTimer.reset();
    m_socketReconnectDue.reset();
    m_socketDownTimer.reset();
    m_socketConnectFuture.reset();
    m_socketReconnectRun.reset();
    // This pointer keeps the detached socket alive until its disconnect below has run.
    const std::shared_ptr<VelminaSocket> socket = detachSocket();
    if (notice && !notice->isEmpty())
        state().pushNotice(*notice);
    state().notifyListeners();

    // No queued write may store the old session after the deletes. The user
    // is gone now, so the deletes' waits note the signed-out state.
    const WaitGuard signedOut = guard();
    // The session queue is drained first because a session write queues a token write of its own.
    // In the other order, that token write could join the second queue after it had been waited
    // for and store the old token once more.
    co_await signedOut.waitFor(queueTurn(signedOut, m_sessionWriteQueue));
    co_await signedOut.waitFor(queueTurn(signedOut, m_tokenWriteQueue));

    std::vector<QCoro::Task<>> steps;
    steps.push_back(deleteStoredSession());
    // Disconnecting runs beside the deletes, so a slow socket does not delay their start.
    steps.push_back(socket ? socket->disconnect() : nothing());
    QCoro::Task<> both = whenAll(std::move(steps));
    std::exception_ptr failure;
    try {
        co_await signedOut.waitFor(std::move(both));
    } catch (const StaleAnswer &) {
        // The signed-out state has been replaced meanwhile, so the method ends here without
        // setting the marker, which would otherwise count against the newer session.
        throw;
    } catch (...) {
        // Kept for later, so that the remaining clean-up and the marker still come before the
        // caller hears of the failure.
        failure = std::current_exception();
    }
    state().offlineBridge().clearAccount(userId);

    // The marker is written even when a delete failed: without it the next
    // start would restore whatever copy survived and sign the user back in.
    if (Preferences *preferences = state().preferences()) {
        // The cached chat list is removed only if there was a user and the deletes succeeded. The
        // marker below depends on neither.
        if (chatsCacheKey && !failure) {
            if (RecordFiles *records = state().records())
                records->remove(*chatsCacheKey);
            preferences->remove(*chatsCacheKey); // an older install's copy
        }
        preferences->setBool(kExplicitLogoutKey, true);
    }
    // The caller learns that something stored may have survived, although the session in memory is
    // gone and the marker has been handled.
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<std::optional<QString>> SessionState::takePendingSecret(QString key)
{
    const WaitGuard noted = guard();
    TokenStorage storage = state().tokenStorage();
    const std::optional<QString> payload = co_await noted.waitFor(storage.readValue(key));
    // Empty text counts as no secret and is left where it is.
    if (!payload || payload->isEmpty())
        co_return std::nullopt;
    // The secret is deleted before it is handed over, so that it can be taken once. If the delete
    // fails, the exception leaves and the caller does not get the secret.
    co_await noted.waitFor(storage.deleteValue(key));
    co_return payload;
}

QCoro::Task<> SessionState::cacheCurrentUser()
{
    if (!state().currentUser())
        co_return;
    const WaitGuard noted = guard();
    // The user and the text are fixed before the waits, so both copies hold the same record even
    // if the current user changes meanwhile.
    const UserPtr user = state().currentUser();
    const QString text = QString::fromStdString(dumpJson(user->toJson()));
    // Only an account still saved is brought up to date: one the person is
    // signing out has left the list already, and a user record written on
    // the way must not put it back.
    if (state().sessionToken())
        refreshSavedAccount(user->id, {user, *state().sessionToken(), state().refreshToken()});
    TokenStorage storage = state().tokenStorage();
    std::vector<QCoro::Task<>> writes;
    writes.push_back(storage.writeValue(QStringLiteral("cached_user_json"), text));
    writes.push_back(writeLegacyUser(text));
    QCoro::Task<> both = whenAll(std::move(writes));
    // Failures leave this method; runSessionWrite catches them, as the cached user is not
    // essential to the session write.
    co_await noted.waitFor(std::move(both));
}

} // namespace velmina
