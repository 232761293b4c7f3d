// The session restore at every start: the stored session read back and
// applied before any network answer, so the main window shows the cached
// chats at once; the network work after it bounded on the clock; two
// automatic retries of a failed restore; and the watch on the network.

#include "state/app_state.h"
#include "state/session/session_keys.h"
#include "state/wait_guard.h"
#include "state/settings/account_settings.h"
#include "state/media/media_state.h"
#include "state/calls/calls_standin.h"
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

// Bounds single steps on the local store: the notes read, the clearing after a sign-out and the
// read of a pending call. Each may hold up the start by this much.
constexpr Duration kStoreLimit = 3s;
constexpr Duration kUserFetchLimit = 8s;
// Multiplied by the number of the retry: the first waits 700 ms, the second 1400 ms.
constexpr Duration kRetryStep = 700ms;
// How long the network must stay away before the state shows itself offline; a shorter drop goes
// unseen.
constexpr Duration kOfflineConfirm = 1500ms;
constexpr Duration kNetworkBackDelay = 250ms;
// A chat list younger than this is not loaded again when the network returns or the app resumes.
constexpr Duration kChatsFreshFor = 5s;
// Counts retries only, so a failing restore runs three times in all.
constexpr int kAutomaticRetries = 2;

using session_keys::kExplicitLogoutKey;
const QString kSelectedIconKey = QStringLiteral("velmina_selected_app_icon");

// Turns a task with a result into one without, the form this code hands to waitAtMost. The slot
// has shared ownership so that a task finishing after its time limit still writes into live
// memory, not into the frame of a waiter that has moved on.
template <typename T>
QCoro::Task<> fillSlot(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> slot)
{
    slot->emplace(co_await std::move(task));
}

// A failed read counts as a missing value, so a broken token record does not stop a restore that
// can go on with the plain token.
QCoro::Task<std::optional<QString>> noneOnError(QCoro::Task<std::optional<QString>> task)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        co_return std::nullopt;
    }
}

// Maps an empty text to none, so that later checks need only ask whether a token is present.
std::optional<QString> nonEmpty(std::optional<QString> text)
{
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

// The task bounded by the limit, its failure and lateness of no matter.
QCoro::Task<> withinLimit(Clock &clock, Duration limit, QCoro::Task<> task)
{
    QCoro::Task<WaitResult> limited = waitAtMost(clock, limit, std::move(task));
    co_await std::move(limited);
}

// Turns a wait's result back into exceptions for callers that must fail. The text serves time-outs
// only; a task's own error is thrown on unchanged, and a completed wait passes through.
void raiseOutcome(const WaitResult &result, const char *what)
{
    if (result.outcome == WaitOutcome::TimedOut)
        throw std::runtime_error(what);
    if (result.outcome == WaitOutcome::Failed)
        std::rethrow_exception(result.error);
}

} // namespace

// ---- the restore

QCoro::Task<> AppState::restoreAtStart()
{
    // Taken before the first wait. The state may be gone by the time a co_await returns, so each
    // wait that is followed by member access is first followed by a check of alive().
    const WaitGuard guard(*this);
    m_restoreCompleted = false;
    m_sessionReady = false;
    m_restoreFailed = false;
    m_lastError.reset();
    // Listeners hear of the reset flags before the first wait, so the window can show that a
    // restore is running.
    notifyListeners();
    try {
        co_await restoreAttempt();
    } catch (...) {
        if (!guard.alive())
            co_return;
        m_lastError = describeRequestError(nullptr);
        // An error that strikes after token and user are both known does not count as a failed
        // restore: the session is usable, and only m_lastError tells of the problem.
        m_restoreFailed = !m_accessToken || !m_currentUser;
    }
    if (!guard.alive())
        co_return;
    // With m_restoreAttempts at 0 a failure schedules a retry and leaves 1, the next leaves 2, and
    // at 2 the condition is false: the third failure falls through and is reported with
    // m_restoreFailed still true.
    if (m_restoreFailed && !m_disposed && m_restoreAttempts < kAutomaticRetries) {
        const int done = m_restoreAttempts;
        m_restoreAttempts = done + 1;
        // Cleared while a retry is due, so that listeners do not see a failure that may still be
        // mended.
        m_restoreFailed = false;
        m_restoreRetryTimer = m_deps.clock.singleShot(kRetryStep * (done + 1), [this] {
            m_restoreRetryTimer.reset();
            // The restore may have been completed some other way while the timer ran; a second run
            // would then reset a working session.
            if (!m_disposed && !m_restoreCompleted)
                spawnDetached(initialize());
        });
        // m_restoreCompleted stays false here, which keeps postStart waiting through the retries.
        co_return;
    }
    // Completed means that the restore has come to an end, not that it worked; m_restoreFailed
    // tells the two apart.
    m_restoreCompleted = true;
    notifyListeners();
}

QCoro::Task<> AppState::restoreAttempt()
{
    const WaitGuard guard(*this);
    // Loading the stored endpoint list never waits on the network.
    m_deps.endpoints.load();

    co_await restoreSession();
    if (!guard.alive())
        co_return;

    if (m_accessToken && m_currentUser) {
        // The tokens reach the API before m_sessionReady is announced, because listeners may send
        // requests as soon as they hear of it.
        m_api->setTokens(m_accessToken, m_refreshToken);
        setMediaScope();
        insertLocalNotesChat();
        m_sessionReady = true;
        notifyListeners();
    }

    restoreSelectedAppIcon();
    // QCoro tasks start running when they are created, so this load proceeds beside the notes read
    // and the user fetch and is only collected further down.
    QCoro::Task<> autoDownload = m_accountSettingsArea->loadAutoDownloadSettings();

    {
        auto notes = std::make_shared<std::optional<std::vector<Json>>>();
        QCoro::Task<> load = fillSlot(loadLocalNotes(), notes);
        QCoro::Task<WaitResult> limited = waitAtMost(m_deps.clock, kStoreLimit, std::move(load));
        const WaitResult loaded = co_await std::move(limited);
        if (!guard.alive())
            co_return;
        // The slot is filled only if the read finished in time. After a time-out, an error or an
        // empty list the earlier last note stays as it was.
        if (loaded.completed() && *notes && !(*notes)->empty())
            m_localNotesLastMessage = (*notes)->back();
        // The chat was put in above without waiting for the notes; this second call brings in the
        // last note and also covers a start where no user was known yet.
        insertLocalNotesChat();
    }

    if (m_accessToken) {
        // A token can be stored without its user. The block above was skipped then, so the tokens
        // have to be set here before the user can be fetched with them.
        m_api->setTokens(m_accessToken, m_refreshToken);
        startHealthTimer();
        if (!m_currentUser) {
            QCoro::Task<> fetch = refreshCurrentUser();
            QCoro::Task<WaitResult> limited = waitAtMost(m_deps.clock, kUserFetchLimit, std::move(fetch));
            const WaitResult fetched = co_await std::move(limited);
            if (!guard.alive())
                co_return;
            // A late or failed fetch becomes an exception, which leaves this attempt and lets
            // restoreAtStart decide on a retry.
            raiseOutcome(fetched, "The signed-in user did not load in time");
            // A token without its user is no session to show: the attempt
            // fails so that the retries (and then the gate) take over.
            if (!m_currentUser)
                throw std::runtime_error("The signed-in user could not be loaded");
        }
    }

    // A failure of these settings is swallowed, as it is no reason to fail a session that is
    // otherwise restored.
    try {
        co_await std::move(autoDownload);
    } catch (...) {
    }
    if (!guard.alive())
        co_return;

    if (m_accessToken && m_currentUser) {
        // Set again because the user may have been fetched only just now, after the first chance
        // to set it had passed.
        setMediaScope();
        // The stored outbox is read back before the socket starts and before afterAccountData is
        // spawned, since that ends by flushing it.
        co_await m_sendingArea->restoreOutbox(m_sessionGeneration);
        if (!guard.alive())
            co_return;
        startHealthTimer();
        // Detached, so a slow server does not delay the end of the restore; the limit bounds the
        // wait, and its result is not looked at.
        spawnDetached(withinLimit(m_deps.clock, kSocketStartLimit, ensureSocketConnected()));
        watchConnectivity();
        spawnDetached(m_deps.endpoints.refreshList());
        spawnDetached(afterAccountData(m_sessionGeneration));
        co_await acceptPendingCall();
    }
}

QCoro::Task<> AppState::afterAccountData(qint64 generation)
{
    const WaitGuard guard(*this);
    QCoro::Task<> load = loadAccountData();
    QCoro::Task<WaitResult> limited = waitAtMost(m_deps.clock, kAccountDataLimit, std::move(load));
    const WaitResult loaded = co_await std::move(limited);
    // Nothing is sent unless the account data arrived in time and the session is still the one
    // this was started for. A sign-out or account switch during the wait changes the generation,
    // and uploads or messages must not go out under another account.
    if (!guard.alive() || !loaded.completed() || m_sessionGeneration != generation)
        co_return;
    m_mediaArea->resumePendingUploadsNow();
    co_await m_sendingArea->flushOutbox();
}

QCoro::Task<> AppState::acceptPendingCall()
{
    const WaitGuard guard(*this);
    try {
        // Two layers of optional: the outer one is empty while the read has not finished, the
        // inner one when nothing was stored. The check below therefore looks through *payload,
        // then **payload, then the text.
        auto payload = std::make_shared<std::optional<std::optional<QString>>>();
        QCoro::Task<> read = fillSlot(m_callsArea->readPendingCallAccept(), payload);
        QCoro::Task<WaitResult> limited = waitAtMost(m_deps.clock, kStoreLimit, std::move(read));
        const WaitResult outcome = co_await std::move(limited);
        if (!guard.alive() || !outcome.completed() || !*payload || !**payload || (**payload)->isEmpty())
            co_return;
        const std::optional<Json> call = parseJson((**payload)->toUtf8());
        if (!call || !call->is_object() || readText(*call, {"kind"}) != QLatin1String("call"))
            co_return;
        // callId stands in for the caller only when there is no "from" field; a payload of
        // {"kind": "call", "callId": "c1"} gives c1. With no caller at all the payload is dropped.
        const QString caller = field(*call, "from") ? readText(*call, {"from"}) : readText(*call, {"callId"});
        if (caller.isEmpty())
            co_return;
        m_callsArea->acceptCallFromNotification(caller, readText(*call, {"chatId"}), readOptionalText(*call, {"callSessionId"}));
    } catch (...) {
    }
}

QCoro::Task<bool> AppState::clearAfterExplicitSignOut()
{
    Preferences *preferences = m_deps.preferences;
    // A missing flag, or no preferences at all, means no explicit sign-out, and the normal restore
    // goes on.
    if (!preferences || !preferences->getBool(kExplicitLogoutKey).value_or(false))
        co_return false;
    const WaitGuard guard(*this);
    WindowsLog::write(QStringLiteral("session: signed out earlier, tokens cleared"));
    preferences->remove(kExplicitLogoutKey);
    TokenStorage storage = tokenStorage();
    // The four deletions run side by side under one shared limit, so together they hold up the
    // start by no more than kStoreLimit.
    std::vector<QCoro::Task<>> deletes;
    deletes.push_back(clearLegacySessionKeys());
    deletes.push_back(storage.deleteToken());
    deletes.push_back(storage.deleteValue(QStringLiteral("cached_user_json")));
    deletes.push_back(storage.deleteActiveRefreshToken());
    QCoro::Task<> all = whenAll(std::move(deletes));
    QCoro::Task<WaitResult> limited = waitAtMost(m_deps.clock, kStoreLimit, std::move(all));
    co_await std::move(limited);
    if (guard.alive())
        notifyListeners();
    // True tells restoreSession to stop, so the stored session is not read in this start, however
    // the deletions went.
    co_return true;
}

QCoro::Task<> AppState::restoreSession()
{
    const WaitGuard guard(*this);
    {
        // The palette and the liquid glass choice are the theme layer's
        // (theme_preferences.h); the state has nothing of them to load.
        QCoro::Task<> theme = m_appearanceArea->loadThemeMode();
        co_await std::move(theme);
    }
    if (!guard.alive())
        co_return;

    bool signedOutEarlier = false;
    try {
        signedOutEarlier = co_await clearAfterExplicitSignOut();
    } catch (...) {
    }
    if (!guard.alive() || signedOutEarlier)
        co_return;

    TokenStorage storage = tokenStorage();
    // All six reads are started before the first is awaited, so the wait is close to that of the
    // slowest one, not the sum.
    QCoro::Task<std::optional<QString>> legacyTokenRead = secureRead(QStringLiteral("token"));
    QCoro::Task<std::optional<QString>> tokenRead = storage.readToken();
    QCoro::Task<std::optional<QString>> recordRead = noneOnError(storage.readNewest(TokenStorage::kActiveRefreshKey));
    QCoro::Task<std::optional<QString>> legacyUserRead = secureRead(QStringLiteral("user"));
    QCoro::Task<std::optional<QString>> cachedUserRead = storage.readValue(QStringLiteral("cached_user_json"));
    QCoro::Task<SavedAccountsLoadStatus> savedLoad = loadSavedAccounts();

    // An error from the token or the cached user is kept until the other reads are in, so none is
    // abandoned half way. The first one wins and is thrown after the guard check; secureRead and
    // noneOnError have already turned theirs into none.
    std::exception_ptr failure;
    std::optional<QString> storedToken, cachedUser;
    const std::optional<QString> legacyToken = co_await std::move(legacyTokenRead);
    try {
        storedToken = co_await std::move(tokenRead);
    } catch (...) {
        failure = std::current_exception();
    }
    const std::optional<QString> recordText = co_await std::move(recordRead);
    const std::optional<QString> legacyUser = co_await std::move(legacyUserRead);
    try {
        cachedUser = co_await std::move(cachedUserRead);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    const SavedAccountsLoadStatus savedStatus = co_await std::move(savedLoad);
    if (!guard.alive())
        co_return;
    if (failure)
        std::rethrow_exception(failure);

    // The legacy token goes before the stored one, and a decoded record below overrides both:
    // legacy A and stored B give A, and a record holding C then makes it C. The choice rests on
    // presence, so an empty legacy text still hides the stored token.
    m_accessToken = nonEmpty(legacyToken ? legacyToken : storedToken);
    m_refreshToken = readRefreshToken(recordText);
    const std::optional<AuthTokenRecord> record = AuthTokenRecord::decode(recordText);
    if (record) {
        // Both tokens are taken from the record together, so that an access token is not paired
        // with the refresh token of another sign-in.
        m_accessToken = nonEmpty(record->accessToken);
        m_refreshToken = record->refreshToken;
    }
    // The log says only whether a token is there, never what it is.
    const auto found = [](bool present) { return present ? QStringLiteral("found") : QStringLiteral("none"); };
    WindowsLog::write(QStringLiteral("session: token ") + found(m_accessToken.has_value())
                      + QStringLiteral(", refresh ") + found(m_refreshToken.has_value()));

    // The legacy copy is preferred. If only the cached one exists, it is written back to the
    // legacy place below, without holding up the restore.
    const bool fromCache = !legacyUser;
    const std::optional<QString> userText = legacyUser ? legacyUser : cachedUser;
    if (userText && !userText->isEmpty()) {
        const std::optional<Json> decoded = parseJson(userText->toUtf8());
        m_currentUser = decoded ? User::fromAny(*decoded) : nullptr;
        if (m_currentUser) {
            if (m_currentUser->settings)
                m_appearanceArea->setAppearanceSettings(*m_currentUser->settings);
            if (fromCache)
                spawnDetached(writeLegacyUser(*userText));
        } else {
            m_appearanceArea->setAppearanceSettings(Json::object());
        }
    }

    // Runs before the comparison with the record, so whatever user it leaves is checked as well.
    adoptSavedAccountForToken();

    // The tokens belong to the user named in the record. If the cached user is u1 and the record
    // says u2, u1 is dropped in favour of the saved account u2; if none is saved, the user stays
    // empty and restoreAttempt fetches it with the token.
    if (record && m_currentUser && m_currentUser->id != record->userId) {
        m_currentUser.reset();
        for (const auto &[id, account] : m_savedAccounts)
            if (id == record->userId)
                m_currentUser = account.user;
    }

    if (m_accessToken && m_currentUser) {
        const QString id = m_currentUser->id;
        // The comparison has to come before putSavedAccount, which would make the entry equal in
        // any case. It saves a write to the store on starts where nothing changed.
        bool unchanged = false;
        for (const auto &[savedId, account] : m_savedAccounts)
            if (savedId == id)
                unchanged = account.token == *m_accessToken && account.refreshToken == m_refreshToken
                    && dumpJson(account.user->toJson()) == dumpJson(m_currentUser->toJson());
        putSavedAccount(id, {m_currentUser, *m_accessToken, m_refreshToken});
        // If the saved accounts could not be read, the list in memory may lack some of them, and
        // writing it out could erase those from the store.
        if (!unchanged && savedStatus != SavedAccountsLoadStatus::Unavailable) {
            co_await persistSavedAccounts();
            if (!guard.alive())
                co_return;
        }
    }

    co_await restoreLocalAppearance();
    if (!guard.alive())
        co_return;
    // Comes after the user is settled, because these caches are kept per account.
    co_await restoreChatCaches();
    if (!guard.alive())
        co_return;
    notifyListeners();
}

QCoro::Task<> AppState::restoreLocalAppearance()
{
    return m_appearanceArea->restoreLocal();
}

// Accepts two stored forms: {"refreshToken": "r1"} and the bare text r1 both give r1. An object
// without the field gives none, while text that parses to something other than an object, such as
// 123, is taken as the token itself.
std::optional<QString> AppState::readRefreshToken(const std::optional<QString> &stored)
{
    if (!stored || stored->isEmpty())
        return std::nullopt;
    const std::optional<Json> decoded = parseJson(stored->toUtf8());
    if (decoded && decoded->is_object())
        return nonEmpty(readOptionalText(*decoded, {"refreshToken"}));
    return stored;
}

QCoro::Task<std::optional<QString>> AppState::secureRead(QString key)
{
    // A failed read and a missing value both come back as none, so callers cannot tell them apart.
    TokenStorage storage = tokenStorage();
    try {
        QCoro::Task<std::optional<QString>> read = storage.readSlot(StartupSnapshotStorage::legacy(m_deps.vault), key);
        co_return co_await std::move(read);
    } catch (...) {
        // Only the debug output would hear of it, and it is silenced here.
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<bool>> AppState::readLegacyDarkMode()
{
    // The preference wins if it exists, and the slower secure store is asked only without it. No
    // value in either place gives none, which is different from a stored false.
    if (m_deps.preferences && m_deps.preferences->contains(QStringLiteral("dark_mode")))
        co_return m_deps.preferences->getBool(QStringLiteral("dark_mode"));
    const std::optional<QString> stored = co_await secureRead(QStringLiteral("dark_mode"));
    if (!stored)
        co_return std::nullopt;
    // Only the exact text true counts; True or 1 give false.
    co_return *stored == u"true";
}

QCoro::Task<std::optional<QString>> AppState::readLegacyThemeKey()
{
    if (m_deps.preferences && m_deps.preferences->contains(QStringLiteral("theme_key")))
        co_return m_deps.preferences->getString(QStringLiteral("theme_key"));
    co_return co_await secureRead(QStringLiteral("theme_key"));
}

// ---- the app icon

QString AppState::readSelectedAppIcon() const
{
    const std::optional<QString> stored = m_deps.preferences ? m_deps.preferences->getString(kSelectedIconKey)
                                                             : std::nullopt;
    // An id the icon service does not know falls back to the default, so a stale preference cannot
    // select an icon that does not exist.
    return stored && AppIconService::isKnownIcon(*stored) ? *stored : AppIconService::kDefaultIcon;
}

void AppState::saveSelectedAppIcon(const QString &id)
{
    if (m_deps.preferences)
        m_deps.preferences->setString(kSelectedIconKey,
                                      AppIconService::isKnownIcon(id) ? id : AppIconService::kDefaultIcon);
}

void AppState::restoreSelectedAppIcon()
{
    const QString stored = readSelectedAppIcon();
    const QString server = readText(m_appearanceArea->settings(), {"selectedAppIcon"});
    // A known icon from the account's settings beats the one stored on this device, so those
    // settings must be applied first; restoreAttempt calls this after restoreSession. The
    // preference is rewritten only when the two differ.
    m_selectedAppIcon = AppIconService::isKnownIcon(server) ? server : stored;
    if (m_selectedAppIcon != stored)
        saveSelectedAppIcon(m_selectedAppIcon);
}

// ---- the network watch

void AppState::watchConnectivity()
{
    // This runs again with every restored session; without dropping the old connection each change
    // would be handled twice.
    if (m_connectivitySubscription)
        disconnect(*m_connectivitySubscription);
    m_connectivitySubscription.reset();
    // Forgetting the last report makes the call at the end count as news, even if the network is
    // the same as before.
    m_lastConnectivity.reset();
    if (!m_deps.connectivity)
        return;
    // Connected before the current state is read, so a change between the two steps is not lost.
    m_connectivitySubscription = connect(m_deps.connectivity, &Connectivity::changed, this,
                                         [this](const QStringList &kinds) { onConnectivity(kinds); });
    onConnectivity(m_deps.connectivity->current());
}

void AppState::onConnectivity(const QStringList &kinds)
{
    // Repeated reports are dropped, so an unchanged offline report does not start the confirmation
    // time again.
    if (m_lastConnectivity == kinds)
        return;
    m_lastConnectivity = kinds;
    if (Connectivity::isOnline(kinds)) {
        // Cancels a pending offline confirmation: a network that is back after one second never
        // showed as offline.
        m_offlineTimer.reset();
        const bool wasOnline = m_online;
        m_online = true;
        if (isSocketConnected()) {
            markSocketOnline();
            return;
        }
        if (!wasOnline)
            notifyListeners();
        if (!isSignedIn())
            return;
        scheduleSocketReconnect(kNetworkBackDelay);
        resetChatSyncBackoff();
        m_mediaArea->scheduleUploadResume(kNetworkBackDelay);
        return;
    }
    // Assigning a new timer replaces a running one, so a change from one offline report to another
    // starts the 1500 ms afresh.
    m_offlineTimer = m_deps.clock.singleShot(kOfflineConfirm, [this] {
        m_offlineTimer.reset();
        // A working socket is better evidence than the system's report, so the state stays online
        // while one is connected.
        if (m_disposed || isSocketConnected())
            return;
        // Worked out before both flags are overwritten, so listeners are told only of a real
        // change.
        const bool changed = m_online || m_socketConnected;
        m_online = false;
        m_socketConnected = false;
        if (changed)
            notifyListeners();
    });
}

void AppState::resetChatSyncBackoff()
{
    if (m_disposed || !isSignedIn())
        return;
    // The retry state is reset even if the list turns out to be fresh, so that the next failure
    // starts from a short delay again.
    m_chatsArea->resetRetry();
    const std::optional<std::int64_t> loadedAt = m_chatsArea->lastLoadAt();
    // Both times are in microseconds. A list loaded 4,000,000 ago is under the limit of 5,000,000
    // and is kept; at exactly 5,000,000, or if it was never loaded, it is refreshed.
    if (loadedAt && m_deps.clock.nowMicros() - *loadedAt < std::chrono::microseconds(kChatsFreshFor).count())
        return;
    spawnDetached(m_chatsArea->refreshChats());
}

// Reading the notes themselves is the local notes area's.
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
    // The calls up to here finish before the next begins; only the wallpapers are waited for, so a
    // suspension cannot fall between the filters and the cached chats.
    m_notificationsArea->quietHours().loadForAccount(currentUserId());
    QCoro::Task<> wallpapers = m_wallpapersArea->restoreChatWallpapers();
    co_await std::move(wallpapers);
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

void AppState::adoptSelectedAppIcon(const QString &id)
{
    saveSelectedAppIcon(id);
    m_selectedAppIcon = id;
}

} // namespace velmina
