// The session restore at every start: the stored session read back and
// applied before any network answer, so the main window shows the cached
// chats at once; the network work after it bounded on the clock; two
// automatic retries of a failed restore; and the watch on the network.

#include "state/session/session_state.h"
#include "state/session/session_keys.h"
#include "state/wait_guard.h"
#include "state/settings/account_settings.h"
#include "state/media/media_state.h"
#include "state/calls/calls_state.h"
#include "state/wallpapers/chat_wallpapers.h"
#include "state/sending/sending_state.h"
#include "state/notifications/message_notifications.h"
#include "state/messages/messages_state.h"

#include "state/chats/chats_state.h"
#include "state/settings/appearance_settings.h"

#include "config/app_icon_service.h"
#include "config/endpoint_manager.h"
#include "config/preferences.h"
#include "platform/connectivity.h"
#include "storage/auth_token_record.h"
#include "storage/secure_storage.h"
#include "storage/token_storage.h"
#include "api/velmina_api.h"
#include "config/app_font_config.h"
#include "utils/async.h"
#include "utils/windows_log.h"

#include <stdexcept>

namespace velmina {

namespace {

using namespace std::chrono_literals;

// Bounds work on the device's own storage: the notes read, the pending call read and the deletes
// after a sign-out.
constexpr Duration kStoreLimit = 3s;
constexpr Duration kUserFetchLimit = 8s;
// Multiplied by the number of the retry: 700 ms before the first, 1400 ms before the second.
constexpr Duration kRetryStep = 700ms;
// An offline report must stand this long before the state shows it, so a short drop while networks
// change goes unseen.
constexpr Duration kOfflineConfirm = 1500ms;
// Shared by the socket reconnect and the upload resume once the network is back.
constexpr Duration kNetworkBackDelay = 250ms;
// Chats loaded more recently than this are not asked for again when the network returns.
constexpr Duration kChatsFreshFor = 5s;
constexpr int kAutomaticRetries = 2;

using session_keys::kExplicitLogoutKey;
const QString kSelectedIconKey = QStringLiteral("velmina_selected_app_icon");

// WaitResult carries an outcome but no value, so a bounded read leaves its value in a slot. The
// slot is shared because the task may outlast the caller's wait and must still have somewhere to
// write. It stays empty when the task fails, so callers check both the outcome and the slot.
template <typename T>
QCoro::Task<> fillSlot(WaitGuard noted, QCoro::Task<T> task, std::shared_ptr<std::optional<T>> slot)
{
    slot->emplace(co_await noted.waitFor(std::move(task)));
}

// For reads the restore can do without: a failure counts as nothing stored. StaleAnswer still
// passes through, because it means the session has changed hands and the whole restore must stop.
QCoro::Task<std::optional<QString>> noneOnError(WaitGuard noted, QCoro::Task<std::optional<QString>> task)
{
    try {
        co_return co_await noted.waitFor(std::move(task));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        co_return std::nullopt;
    }
}

// An empty stored string counts as no value, so that checks for a token need only ask whether one
// is present.
std::optional<QString> nonEmpty(std::optional<QString> text)
{
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

// The task bounded by the limit, its failure and lateness of no matter.
QCoro::Task<> withinLimit(WaitGuard noted, Clock &clock, Duration limit, QCoro::Task<> task)
{
    QCoro::Task<WaitResult> limited = waitAtMost(clock, limit, std::move(task));
    co_await noted.waitFor(std::move(limited));
}

// Turns a bounded wait back into exceptions. A failed task's own exception is rethrown with its
// type kept, so a StaleAnswer still reaches the handlers that treat it apart.
void raiseOutcome(const WaitResult &result, const char *what)
{
    if (result.outcome == WaitOutcome::TimedOut)
        throw std::runtime_error(what);
    if (result.outcome == WaitOutcome::Failed)
        std::rethrow_exception(result.error);
}

} // namespace

// ---- the restore

QCoro::Task<> SessionState::restoreAtStart()
{
    const WaitGuard noted = restoreGuard();
    // After a wait the state may already be gone. The token is tested before state() is touched
    // again, and isDisposed() is asked only once the token shows there is still an object to ask.
    const std::weak_ptr<bool> alive = state().aliveToken();
    // Cleared on each run, so that a retry does not show the readiness or the error of the run
    // before it.
    m_restoreCompleted = false;
    m_sessionReady = false;
    m_restoreFailed = false;
    m_lastError.reset();
    state().notifyListeners();
    try {
        co_await noted.waitFor(restoreAttempt());
    } catch (const StaleAnswer &) {
        // A sign-in, a switch or a sign-out took over the session: the
        // restore is over, and the gate must not wait on it.
        if (!alive.expired() && !state().isDisposed()) {
            m_restoreCompleted = true;
            state().notifyListeners();
        }
        throw;
    } catch (...) {
        m_lastError = describeRequestError(nullptr);
        // An error alone does not make the restore a failure. If the token and the user were
        // already read and, say, the outbox then failed, the session stays usable and no retry is
        // made; only a missing token or user counts.
        m_restoreFailed = !state().sessionToken() || !state().currentUser();
    }
    // With m_restoreAttempts at 0 a failure schedules a run after 700 ms, at 1 after 1400 ms. At 2
    // this block is skipped and the failure stands.
    if (m_restoreFailed && !state().isDisposed() && m_restoreAttempts < kAutomaticRetries) {
        const int done = m_restoreAttempts;
        m_restoreAttempts = done + 1;
        // While a retry is pending the restore is neither failed nor completed, so the gate goes
        // on waiting and does not show an error that may clear itself.
        m_restoreFailed = false;
        m_restoreRetryTimer = clock().singleShot(kRetryStep * (done + 1), [this] {
            m_restoreRetryTimer.reset();
            // The session may have been settled by other means while the timer ran; a completed
            // restore is not started over.
            if (!state().isDisposed() && !m_restoreCompleted)
                spawnDetached(initialize());
        });
        co_return;
    }
    // Reached after a success and after the last failed attempt alike; m_restoreFailed tells the
    // two apart.
    m_restoreCompleted = true;
    state().notifyListeners();
}

// One attempt: stored data first, then whatever needs the server. It ends normally when no token
// is stored, since being signed out is a valid result, and throws when a token is there but its
// user cannot be had.
QCoro::Task<> SessionState::restoreAttempt()
{
    const WaitGuard noted = restoreGuard();
    // Loading the stored endpoint list never waits on the network.
    state().m_deps.endpoints.load();

    co_await noted.waitFor(restoreSession());

    // A token and a user from storage are enough to show the session, so it is marked ready here,
    // before any of the slower steps below.
    if (state().sessionToken() && state().currentUser()) {
        api().setTokens(state().sessionToken(), state().refreshToken());
        setMediaScope();
        insertLocalNotesChat();
        m_sessionReady = true;
        state().notifyListeners();
    }

    // Needs the appearance settings, which restoreSession() has just taken from the stored user.
    restoreSelectedAppIcon();
    // A QCoro task starts running when it is created, so this load overlaps the notes and the user
    // fetch and is only awaited further down.
    QCoro::Task<> autoDownload = state().accountSettings().loadAutoDownloadSettings();

    {
        auto notes = std::make_shared<std::optional<std::vector<Json>>>();
        QCoro::Task<> load = fillSlot(noted, loadLocalNotes(), notes);
        QCoro::Task<WaitResult> limited = waitAtMost(clock(), kStoreLimit, std::move(load));
        const WaitResult loaded = co_await noted.waitFor(std::move(limited));
        // A late, failed or empty read leaves the last message as it was. Otherwise the last note
        // in storage order becomes the preview of the notes chat, which is then inserted again to
        // show it.
        if (loaded.completed() && *notes && !(*notes)->empty())
            m_localNotesLastMessage = (*notes)->back();
        insertLocalNotesChat();
    }

    if (state().sessionToken()) {
        api().setTokens(state().sessionToken(), state().refreshToken());
        startHealthTimer();
        // Happens when the stored user is absent, unreadable or belongs to another account than
        // the token. Only then does the attempt wait for the server, for 8 s at most.
        if (!state().currentUser()) {
            QCoro::Task<> fetch = refreshCurrentUser();
            QCoro::Task<WaitResult> limited = waitAtMost(clock(), kUserFetchLimit, std::move(fetch));
            const WaitResult fetched = co_await noted.waitFor(std::move(limited));
            raiseOutcome(fetched, "The signed-in user did not load in time");
            // A token without its user is no session to show: the attempt
            // fails so that the retries (and then the gate) take over.
            if (!state().currentUser())
                throw std::runtime_error("The signed-in user could not be loaded");
        }
    }

    // Losing these settings must not cost the user a restored session, so only a StaleAnswer ends
    // the attempt here.
    try {
        co_await noted.waitFor(std::move(autoDownload));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
    }

    if (state().sessionToken() && state().currentUser()) {
        // Repeated for a user who has just been fetched: the earlier block was skipped while there
        // was none.
        setMediaScope();
        // From here on the restored user is current, and its waits note it.
        const WaitGuard signedIn = guard();
        // A restricted account starts on its restriction, as after a sign-in.
        // It is asked before the outbox comes back: until it is answered the
        // outbox and the uploads wait (sendsHeld), and a restricted account
        // sends nothing of them.
        spawnDetached(loadSecurityStatus());
        // Awaited before afterAccountData() is spawned, so that its flush finds the restored
        // messages in the outbox.
        co_await signedIn.waitFor(state().sending().restoreOutbox(state().sessionGeneration()));
        startHealthTimer();
        // Spawned and not awaited: a slow socket must not hold up the end of the restore.
        spawnDetached(withinLimit(signedIn, clock(), kSocketStartLimit, ensureSocketConnected()));
        watchConnectivity();
        spawnDetached(state().m_deps.endpoints.refreshList());
        spawnDetached(afterAccountData());
        co_await signedIn.waitFor(acceptPendingCall());
    }
}

// Uploads and queued messages go out only after the account data has loaded within its limit. If
// the load is late or fails, nothing is resumed from here.
QCoro::Task<> SessionState::afterAccountData()
{
    const WaitGuard noted = guard();
    QCoro::Task<> load = loadAccountData();
    QCoro::Task<WaitResult> limited = waitAtMost(clock(), kAccountDataLimit, std::move(load));
    const WaitResult loaded = co_await noted.waitFor(std::move(limited));
    if (!loaded.completed())
        co_return;
    state().media().resumePendingUploadsNow();
    co_await noted.waitFor(state().sending().flushOutbox());
}

// Takes a call that was accepted before the app was ready for it. The stored payload must be a
// JSON object whose kind is "call"; anything else is ignored without an error.
QCoro::Task<> SessionState::acceptPendingCall()
{
    const WaitGuard noted = guard();
    try {
        // Two levels of optional: the outer says whether the read delivered at all, the inner
        // whether a payload was stored.
        auto payload = std::make_shared<std::optional<std::optional<QString>>>();
        QCoro::Task<> read = fillSlot(noted, state().calls().readPendingCallAccept(), payload);
        QCoro::Task<WaitResult> limited = waitAtMost(clock(), kStoreLimit, std::move(read));
        const WaitResult outcome = co_await noted.waitFor(std::move(limited));
        if (!outcome.completed() || !*payload || !**payload || (**payload)->isEmpty())
            co_return;
        const std::optional<Json> call = parseJson((**payload)->toUtf8());
        if (!call || !call->is_object() || readText(*call, {"kind"}) != QLatin1String("call"))
            co_return;
        // The choice rests on whether "from" is found, not on its text. If it is found but reads
        // as empty, callId is not tried and no call is taken.
        const QString caller = field(*call, "from") ? readText(*call, {"from"}) : readText(*call, {"callId"});
        if (caller.isEmpty())
            co_return;
        state().calls().acceptCallFromNotification(
            caller, readText(*call, {"chatId"}), readOptionalText(*call, {"callSessionId"}));
    } catch (...) {
        // Failed or late: no call is taken.
    }
}

// Answers true when the user had signed out explicitly; restoreSession() then returns before it
// reads any token. Without preferences, or without the marker in them, the answer is false and the
// restore goes on.
QCoro::Task<bool> SessionState::clearAfterExplicitSignOut()
{
    Preferences *preferences = state().preferences();
    if (!preferences || !preferences->getBool(kExplicitLogoutKey).value_or(false))
        co_return false;
    const WaitGuard noted = guard();
    WindowsLog::write(QStringLiteral("session: signed out earlier, tokens cleared"));
    // The marker is used up here, so it acts on this one start and not on those after a new
    // sign-in.
    preferences->remove(kExplicitLogoutKey);
    TokenStorage storage = state().tokenStorage();
    std::vector<QCoro::Task<>> deletes;
    deletes.push_back(clearLegacySessionKeys());
    deletes.push_back(storage.deleteToken());
    deletes.push_back(storage.deleteValue(QStringLiteral("cached_user_json")));
    deletes.push_back(storage.deleteActiveRefreshToken());
    QCoro::Task<> all = whenAll(std::move(deletes));
    // One limit of 3 s covers the four deletes together, not each of them.
    QCoro::Task<WaitResult> limited = waitAtMost(clock(), kStoreLimit, std::move(all));
    co_await noted.waitFor(std::move(limited));
    state().notifyListeners();
    co_return true;
}

// Rebuilds tokens, user and saved accounts from several stores that can disagree. The order of
// precedence is the token record, then the older slots, then the newer plain values. A failed
// token or cached user read fails the attempt, so that the retries can run, while the older slots
// and the record count as absent when they fail.
QCoro::Task<> SessionState::restoreSession()
{
    const WaitGuard noted = restoreGuard();
    {
        // The palette and the liquid glass choice are the theme layer's
        // (theme_preferences.h); the state has nothing of them to load.
        QCoro::Task<> theme = state().appearance().loadThemeMode();
        co_await noted.waitFor(std::move(theme));
    }

    bool signedOutEarlier = false;
    try {
        signedOutEarlier = co_await noted.waitFor(clearAfterExplicitSignOut());
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
    }
    if (signedOutEarlier)
        co_return;

    TokenStorage storage = state().tokenStorage();
    // All the reads are started before the first is awaited, so their times overlap and do not add
    // up.
    QCoro::Task<std::optional<QString>> legacyTokenRead = secureRead(QStringLiteral("token"));
    QCoro::Task<std::optional<QString>> tokenRead = storage.readToken();
    QCoro::Task<std::optional<QString>> recordRead = noneOnError(noted, storage.readNewest(TokenStorage::kActiveRefreshKey));
    QCoro::Task<std::optional<QString>> legacyUserRead = secureRead(QStringLiteral("user"));
    QCoro::Task<std::optional<QString>> cachedUserRead = storage.readValue(QStringLiteral("cached_user_json"));
    QCoro::Task<SavedAccountsLoadStatus> savedLoad = loadSavedAccounts();

    // The first failure is held until each read has been awaited, and is raised only then, before
    // any of the state's tokens are changed.
    std::exception_ptr failure;
    std::optional<QString> storedToken, cachedUser;
    const std::optional<QString> legacyToken = co_await noted.waitFor(std::move(legacyTokenRead));
    try {
        storedToken = co_await noted.waitFor(std::move(tokenRead));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    const std::optional<QString> recordText = co_await noted.waitFor(std::move(recordRead));
    const std::optional<QString> legacyUser = co_await noted.waitFor(std::move(legacyUserRead));
    try {
        cachedUser = co_await noted.waitFor(std::move(cachedUserRead));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    const SavedAccountsLoadStatus savedStatus = co_await noted.waitFor(std::move(savedLoad));
    if (failure)
        std::rethrow_exception(failure);

    // A provisional choice: a record that decodes below replaces both tokens.
    state().m_accessToken = nonEmpty(legacyToken ? legacyToken : storedToken);
    state().m_refreshToken = readRefreshToken(recordText);
    // Both tokens are taken from the same record, so an access token is never paired with a
    // refresh token from another store.
    const std::optional<AuthTokenRecord> record = AuthTokenRecord::decode(recordText);
    if (record) {
        state().m_accessToken = nonEmpty(record->accessToken);
        state().m_refreshToken = record->refreshToken;
    }
    // Only the presence of a token goes into the log, never its text.
    const auto found = [](bool present) { return present ? QStringLiteral("found") : QStringLiteral("none"); };
    WindowsLog::write(QStringLiteral("session: token ") + found(state().sessionToken().has_value())
        + QStringLiteral(", refresh ") + found(state().refreshToken().has_value()));

    // A user read from the cache is also handed to writeLegacyUser(), so that the older slot is
    // filled for later starts.
    const bool fromCache = !legacyUser;
    const std::optional<QString> userText = legacyUser ? legacyUser : cachedUser;
    if (userText && !userText->isEmpty()) {
        const std::optional<Json> decoded = parseJson(userText->toUtf8());
        // Text that does not parse leaves no user. With a token present, restoreAttempt() then
        // fetches the user from the server.
        state().m_currentUser = decoded ? User::fromAny(*decoded) : nullptr;
        if (state().currentUser()) {
            if (state().currentUser()->settings)
                state().appearance().setAppearanceSettings(*state().currentUser()->settings);
            if (fromCache)
                spawnDetached(writeLegacyUser(*userText));
        } else {
            // Stored text was there but gave no user, so the appearance gets empty settings. With
            // no stored text at all the settings are left alone.
            state().appearance().setAppearanceSettings(Json::object());
        }
    }

    // Runs once tokens and user are both set, and before the record's check, which has the last
    // word on whose user this is.
    adoptSavedAccountForToken();

    // The record names the account its tokens belong to. With a record for user 7 and a cached
    // user 4, user 4 is dropped, or one account's profile would be shown with another's tokens.
    // The saved account of user 7 is used if there is one; otherwise the user stays unset and is
    // fetched.
    if (record && state().currentUser() && state().currentUser()->id != record->userId) {
        state().m_currentUser.reset();
        for (const auto &[id, account] : m_savedAccounts)
            if (id == record->userId)
                state().m_currentUser = account.user;
    }

    // The API holds the tokens from the moment the state does: what asks the
    // server while the caches below are read (a resume's repair) is sent in
    // this session, not without one and then dropped as another session's.
    if (state().sessionToken())
        api().setTokens(state().sessionToken(), state().refreshToken());

    if (state().sessionToken() && state().currentUser()) {
        const QString id = state().currentUser()->id;
        // Compared before putSavedAccount() replaces the entry, or the account would be compared
        // with itself. The users are compared by their JSON, since the entries hold pointers.
        bool unchanged = false;
        for (const auto &[savedId, account] : m_savedAccounts)
            if (savedId == id)
                unchanged = account.token == *state().sessionToken() && account.refreshToken == state().refreshToken()
                    && dumpJson(account.user->toJson()) == dumpJson(state().currentUser()->toJson());
        putSavedAccount(id, {state().currentUser(), *state().sessionToken(), state().refreshToken()});
        // When the saved accounts could not be read, the list in memory may lack some of them, and
        // writing it back could overwrite the stored ones.
        if (!unchanged && savedStatus != SavedAccountsLoadStatus::Unavailable) {
            co_await noted.waitFor(persistSavedAccounts());
        }
    }

    // Appearance and caches depend on the user settled above, and both are awaited before the
    // notification, so listeners redraw once with everything in place.
    co_await noted.waitFor(restoreLocalAppearance());
    co_await noted.waitFor(restoreChatCaches());
    state().notifyListeners();
}

QCoro::Task<> SessionState::restoreLocalAppearance()
{
    return state().appearance().restoreLocal();
}

// Accepts two forms: a JSON object with a refreshToken field, or the bare token. The object
// {"refreshToken":"r1"} and the text r1 both give r1. A bare token made of digits might parse as a
// JSON number, but it is not an object and so is returned as it stands.
std::optional<QString> SessionState::readRefreshToken(const std::optional<QString> &stored)
{
    if (!stored || stored->isEmpty())
        return std::nullopt;
    const std::optional<Json> decoded = parseJson(stored->toUtf8());
    if (decoded && decoded->is_object())
        return nonEmpty(readOptionalText(*decoded, {"refreshToken"}));
    return stored;
}

// Reads from the older slots. A failed read looks the same as an absent value, so these slots can
// never fail a restore; only StaleAnswer is passed on.
QCoro::Task<std::optional<QString>> SessionState::secureRead(QString key)
{
    const WaitGuard noted = guard();
    TokenStorage storage = state().tokenStorage();
    try {
        QCoro::Task<std::optional<QString>> read
            = storage.readSlot(StartupSnapshotStorage::legacy(state().m_deps.vault), key);
        co_return co_await noted.waitFor(std::move(read));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        // Only the debug output would hear of it, and it is silenced here.
        co_return std::nullopt;
    }
}

// The preference wins over the older slot. No value means that neither holds a choice, which
// callers can tell from a stored false.
QCoro::Task<std::optional<bool>> SessionState::readLegacyDarkMode()
{
    if (state().preferences() && state().preferences()->contains(QStringLiteral("dark_mode")))
        co_return state().preferences()->getBool(QStringLiteral("dark_mode"));
    const WaitGuard noted = guard();
    const std::optional<QString> stored = co_await noted.waitFor(secureRead(QStringLiteral("dark_mode")));
    if (!stored)
        co_return std::nullopt;
    // The older slot holds text: exactly "true" is dark, and any other text counts as false.
    co_return *stored == u"true";
}

// Same order as for the dark mode: the preference first, the older slot only when the preference
// is missing.
QCoro::Task<std::optional<QString>> SessionState::readLegacyThemeKey()
{
    if (state().preferences() && state().preferences()->contains(QStringLiteral("theme_key")))
        co_return state().preferences()->getString(QStringLiteral("theme_key"));
    const WaitGuard noted = guard();
    co_return co_await noted.waitFor(secureRead(QStringLiteral("theme_key")));
}

// ---- the app icon

QString SessionState::readSelectedAppIcon() const
{
    const std::optional<QString> stored
        = state().preferences() ? state().preferences()->getString(kSelectedIconKey) : std::nullopt;
    // An id this build does not know falls back to the default icon, so callers always get one
    // that can be shown.
    return stored && AppIconService::isKnownIcon(*stored) ? *stored : AppIconService::kDefaultIcon;
}

// Unknown ids are replaced on writing as well. Without preferences nothing is stored.
void SessionState::saveSelectedAppIcon(const QString &id)
{
    if (state().preferences())
        state().preferences()->setString(
            kSelectedIconKey, AppIconService::isKnownIcon(id) ? id : AppIconService::kDefaultIcon);
}

// The icon in the account's settings wins over the one stored on this device, provided its id is
// known. The preference is rewritten only when the two differ.
void SessionState::restoreSelectedAppIcon()
{
    const QString stored = readSelectedAppIcon();
    const QString server = readText(state().appearance().settings(), {"selectedAppIcon"});
    m_selectedAppIcon = AppIconService::isKnownIcon(server) ? server : stored;
    if (m_selectedAppIcon != stored)
        saveSelectedAppIcon(m_selectedAppIcon);
}

// ---- the network watch

void SessionState::watchConnectivity()
{
    // The watch may be started more than once, and a second connection would handle each change
    // twice.
    if (m_connectivitySubscription)
        QObject::disconnect(*m_connectivitySubscription);
    m_connectivitySubscription.reset();
    // Forgotten so that the first reading below is not dropped as a repeat of one from an earlier
    // watch.
    m_lastConnectivity.reset();
    if (!state().connectivity())
        return;
    // With the state as context object, Qt drops the connection when the state is destroyed.
    m_connectivitySubscription = QObject::connect(state().connectivity(), &Connectivity::changed, &state(),
        [this](const QStringList &kinds) { onConnectivity(kinds); });
    // The signal tells of changes only, so the present condition is fed in once by hand.
    onConnectivity(state().connectivity()->current());
}

// Coming online takes effect at once, going offline only after a delay. If the network drops and
// returns 1000 ms later, the timer is cleared before its 1500 ms are up, m_online never turns
// false and listeners see no flicker.
void SessionState::onConnectivity(const QStringList &kinds)
{
    // A repeated report must not restart the offline timer, or frequent repeats could put off the
    // offline state without end.
    if (m_lastConnectivity == kinds)
        return;
    m_lastConnectivity = kinds;
    if (Connectivity::isOnline(kinds)) {
        m_offlineTimer.reset();
        const bool wasOnline = m_online;
        m_online = true;
        // A live socket already proves the connection, so neither a reconnect nor a chat refresh
        // is started.
        if (isSocketConnected()) {
            markSocketOnline();
            return;
        }
        if (!wasOnline)
            state().notifyListeners();
        // Signed out, only the online flag matters; there is no socket, chat or upload to bring
        // back.
        if (!isSignedIn())
            return;
        scheduleSocketReconnect(kNetworkBackDelay);
        resetChatSyncBackoff();
        state().media().scheduleUploadResume(kNetworkBackDelay);
        return;
    }
    m_offlineTimer = clock().singleShot(kOfflineConfirm, [this] {
        m_offlineTimer.reset();
        // A connected socket outweighs the offline report.
        if (state().isDisposed() || isSocketConnected())
            return;
        // Taken before both flags are overwritten, so that listeners are told only when something
        // really changes.
        const bool changed = m_online || m_socketConnected;
        m_online = false;
        m_socketConnected = false;
        if (changed)
            state().notifyListeners();
    });
}

// After a network return the wait built up by failed loads no longer applies, so it is dropped and
// the chats are loaded now.
void SessionState::resetChatSyncBackoff()
{
    if (state().isDisposed() || !isSignedIn())
        return;
    state().chats().resetRetry();
    const std::optional<std::int64_t> loadedAt = state().chats().lastLoadAt();
    // Both sides are in microseconds. Chats loaded 4 s ago are kept; at exactly 5 s they are
    // loaded again.
    if (loadedAt && clock().nowMicros() - *loadedAt < std::chrono::microseconds(kChatsFreshFor).count())
        return;
    spawnDetached(state().chats().refreshChats());
}

// Reading the notes themselves is the local notes area's.
void SessionState::insertLocalNotesChat()
{
    // With no note known the last message is passed as null, and the chat is still ensured.
    state().chats().setLocalNotesLastMessage(
        m_localNotesLastMessage ? Message::fromJson(*m_localNotesLastMessage, clock()) : nullptr);
    state().chats().ensureLocalNotesChat();
}

// The per-account records of the chats area, hidden messages and cleared
// histories first so that the cached chats are already filtered by them.
QCoro::Task<> SessionState::restoreChatCaches()
{
    // These restores are plain calls that finish in order; only the wallpapers have to be awaited.
    state().chats().restoreHiddenMessages();
    state().chats().restoreClearedHistory();
    state().chats().restoreCachedChats();
    state().messages().restorePendingReadChats();
    state().notifications().quietHours().loadForAccount(state().currentUserId());
    const WaitGuard noted = guard();
    QCoro::Task<> wallpapers = state().wallpapers().restoreChatWallpapers();
    co_await noted.waitFor(std::move(wallpapers));
}

// Keeps the order of the storage, which restoreAttempt() relies on when it takes the last element
// as the latest note.
QCoro::Task<std::vector<Json>> SessionState::loadLocalNotes()
{
    const WaitGuard noted = guard();
    QCoro::Task<std::vector<MessagePtr>> read = state().sending().localNotesStorage();
    const std::vector<MessagePtr> notes = co_await noted.waitFor(std::move(read));
    std::vector<Json> maps;
    for (const MessagePtr &note : notes)
        maps.push_back(note->toJson());
    co_return maps;
}

// Does not notify listeners itself.
void SessionState::adoptSelectedAppIcon(const QString &id)
{
    saveSelectedAppIcon(id);
    m_selectedAppIcon = id;
}

} // namespace velmina
