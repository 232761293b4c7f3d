// Up to five accounts signed in on one installation, one of them current:
// activation (the one place where the previous account's state is dropped,
// under a new generation so that its late answers touch nothing), adding an
// account a sign-in produced, switching, removal and the sign-out.

#include "state/session/session_state.h"
#include "state/stories/stories_state.h"
#include "state/wait_guard.h"
#include "state/notifications/message_notifications.h"
#include "state/settings/appearance_settings.h"
#include "state/calls/calls_state.h"

#include "state/activity/activity_state.h"
#include "state/folders/chat_folders_state.h"
#include "state/message_view/chat_message_view.h"
#include "state/wallpapers/chat_wallpapers.h"

#include "state/chat_states/chat_states.h"
#include "state/chat_actions/chat_actions.h"
#include "state/settings/account_settings.h"
#include "state/settings/cloud_disk.h"
#include "state/chats/chats_state.h"
#include "state/messages/messages_state.h"
#include "state/sending/sending_state.h"
#include "state/contacts/contacts_state.h"
#include "state/gifts/gifts_state.h"

#include "l10n/tr.h"
#include "storage/indexed_message_store.h"
#include "api/velmina_api.h"
#include "utils/async.h"
#include "utils/storage_errors.h"
#include "utils/windows_log.h"

#include <algorithm>

namespace velmina {

namespace {

constexpr Duration kServerSignOutLimit = std::chrono::seconds(8);

// How a task ended, as a value: the caller gives back what it holds before
// it passes a failure on. Ends stale only when the state has gone.
struct TaskEnding {
    std::exception_ptr failure; // none: it succeeded
};

QCoro::Task<TaskEnding> endingOfTask(WaitGuard noted, QCoro::Task<> task)
{
    try {
        co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(task));
    } catch (...) {
        co_return TaskEnding{std::current_exception()};
    }
    co_return TaskEnding{};
}

} // namespace

QCoro::Task<std::optional<QString>> SessionState::addAccountFromSignIn(
    Json result, IsCurrent isCurrent, bool addingAccount)
{
    if (!isCurrent || !isCurrent())
        co_return l10n::tr("Вход отменён");
    const Json *userJson = field(result, "user");
    UserPtr user = userJson ? User::fromAny(*userJson) : nullptr;
    const Json *token = field(result, {"accessToken", "token"});
    if (!user || !token)
        co_return l10n::tr("Не удалось завершить вход");
    if (const auto limit = limitText(user->id, addingAccount))
        co_return limit;
    const Json *refresh = field(result, "refreshToken");
    const WaitGuard noted = guard();
    QCoro::Task<> activation = activateAndStart(
        std::move(user), textForm(*token), refresh ? std::optional(textForm(*refresh)) : std::nullopt);
    // The activation makes this sign-in's account current, so the session
    // noted before it has ended by design; one overtaken by another ends
    // stale by itself.
    co_await noted.waitRegardless(WaitGoesOn::OwnAccount, std::move(activation));
    m_loginChallenge.reset();
    co_return std::nullopt;
}

QCoro::Task<> SessionState::activateAndStart(
    UserPtr user, QString accessToken, std::optional<QString> refreshToken, bool awaitPersistence)
{
    const WaitGuard noted = guard();
    QCoro::Task<qint64> activation
        = activate(std::move(user), std::move(accessToken), std::move(refreshToken), awaitPersistence);
    // The account it makes current is this operation's own; an activation
    // overtaken by another one or by a sign-out ends stale before it saves
    // the account and so starts nothing.
    const qint64 made = co_await noted.waitRegardless(WaitGoesOn::OwnAccount, std::move(activation));
    if (isSignedIn())
        startSignedInSession(made);
}

QCoro::Task<> SessionState::activateAccount(
    UserPtr user, QString accessToken, std::optional<QString> refreshToken, bool awaitPersistence)
{
    const WaitGuard noted = guard();
    QCoro::Task<qint64> activation
        = activate(std::move(user), std::move(accessToken), std::move(refreshToken), awaitPersistence);
    // As in activateAndStart: the new session is this operation's own.
    co_await noted.waitRegardless(WaitGoesOn::OwnAccount, std::move(activation));
}

QCoro::Task<qint64> SessionState::activate(
    UserPtr user, QString accessToken, std::optional<QString> refreshToken, bool awaitPersistence)
{
    if (m_forceSignOutFuture) {
        const WaitGuard before = guard();
        const SharedTask<bool> running = *m_forceSignOutFuture;
        try {
            // The sign-out ends the session noted here; only its end is
            // waited for, and the account this activation is for goes on.
            QCoro::Task<bool> signingOut = running.result();
            co_await before.waitRegardless(WaitGoesOn::OwnAccount, std::move(signingOut));
        } catch (const StaleAnswer &) {
            throw;
        } catch (...) {
            // The sign-out's own failure is its caller's; this account goes on.
        }
    }
    if (!user)
        throw StateError(l10n::tr("Не авторизовано"));
    if (const auto error = state().currentAccountToken(accessToken, user->id))
        throw StateError(*error);
    if (!canSaveAccount(user->id))
        throw StateError(l10n::trFormat("Можно сохранить не более {0} аккаунтов", {kMaxSavedAccounts}));

    ++state().m_sessionGeneration;
    if (state().currentUserId() != user->id)
        m_accountCenter = Json::object();
    state().chatStates().load(user->id);
    const qint64 generation = state().sessionGeneration();
    resetSessionHealth();

    // The previous account's in-memory state goes; a re-activation of the
    // same account with the same token keeps it. The old socket is closed
    // in the background: nothing of the new account waits for its goodbye.
    if (state().sessionToken() && (state().currentUserId() != user->id || *state().sessionToken() != accessToken)) {
        state().sending().abortCaptchaCheck();
        m_restrictionTimer.reset();
        m_accountRestriction.reset();
        m_accountWarningVisible = false;
        state().notifications().withdrawAccount(state().currentUserId());
        // Before the socket goes: the call ends as this account's.
        state().calls().endWithAccount();
        state().calls().stopCallSound();
        m_pushedMessageSyncTimers.clear();
        m_socketConnectFuture.reset();
        m_socketReconnectRun.reset();
        m_socketCreatedAt.reset();
        m_socketReconnectTimer.reset();
        m_socketReconnectDue.reset();
        m_socketDownTimer.reset();
        m_offlineTimer.reset();
        closeSocket(detachSocket());
        m_socketConnected = false;
        state().chats().clearAccount(false);
        state().messages().clearAccount();
        state().sending().clearAccount();
        state().chatActions().clearAccount();
        state().messageStore().clear();
        state().contacts().clear();
        state().stories().clearAccount();
        state().activity().clearPresence();
        state().messageView().clear();
        state().wallpapers().clearAccount();
        state().gifts().reset();
        m_bannedEntityIds.clear();
        m_emailVerification = Json::object();
        m_localNotesLastMessage.reset();
        state().m_notices.clear();
        m_lastError.reset();
        state().setOpenChatId(std::nullopt);
        state().calls().forgetPendingCallAccept();
    } else if (state().m_socketGeneration) {
        // The same account with the same token: its socket stays, and is
        // made this generation's, or its guard would drop every event from
        // now on while later callers keep joining it.
        *state().m_socketGeneration = state().sessionGeneration();
    }

    // The sessions list and the disk's state are the previous account's; its
    // download settings give way to the defaults until this one's are read.
    state().accountSettings().clearAccount();
    state().cloudDisk().clearAccount();
    state().m_currentUser = user;
    // The session this activation makes, not the one before it: another
    // activation or a sign-out from here on (a listener told below may start
    // one at once) overtakes this one.
    WaitGuard made = guard();
    made.whileWanted([this, generation] { return state().sessionGeneration() == generation; });
    state().notifications().choices().setActiveAccountId(user->id);
    spawnDetached(state().accountSettings().loadAutoDownloadSettings());
    state().m_contactAliases.clear();
    state().appearance().setAppearanceSettings(user->settings.value_or(Json::object()));
    state().appearance().applyServerSettings(state().appearance().settings(), {});
    state().m_accessToken = accessToken;
    state().m_refreshToken = refreshToken;
    api().setTokens(accessToken, refreshToken);
    setMediaScope();
    if (user->securityBan && user->securityBan->is_object() && readFlag(*user->securityBan, {"active"}))
        applyAccountRestriction(*user->securityBan);
    else
        clearAccountRestriction();
    state().notifyListeners();

    QCoro::Task<> caches = restoreChatCaches();
    co_await made.waitFor(std::move(caches));
    // The account's unsent messages come back beside the rest of its start
    // (the restore checks the generation itself).
    spawnDetached(state().sending().restoreOutbox(generation));
    spawnDetached(state().sending().restoreLocalNotesEntry());

    m_sessionReady = true;
    state().notifyListeners();
    putSavedAccount(user->id, {user, accessToken, refreshToken});
    if (awaitPersistence) {
        QCoro::Task<> persistence = queueClearExplicitLogout(generation);
        co_await made.waitFor(std::move(persistence));
    } else {
        spawnDetached(queueClearExplicitLogout(generation));
    }
    co_return generation;
}

QCoro::Task<std::optional<QString>> SessionState::switchAccount(QString userId)
{
    if (m_switchingAccount)
        co_return l10n::tr("Переключение аккаунта уже выполняется");
    const auto saved = std::find_if(
        m_savedAccounts.begin(), m_savedAccounts.end(), [&](const auto &item) { return item.first == userId; });
    if (saved == m_savedAccounts.end())
        co_return l10n::tr("Аккаунт не найден на этом устройстве");
    if (userId == state().currentUserId())
        co_return std::nullopt;
    const SavedAccountSession account = saved->second;
    if (const auto error = state().currentAccountToken(account.token, account.user->id))
        co_return error;
    const WaitGuard noted = guard();
    m_switchingAccount = true;
    state().notifyListeners();
    QCoro::Task<> activation = activateAndStart(account.user, account.token, account.refreshToken, false);
    QCoro::Task<TaskEnding> ending = endingOfTask(noted, std::move(activation));
    // The switch's own flag is given back however the activation ended, an
    // activation overtaken by another included.
    const TaskEnding ended = co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(ending));
    const std::exception_ptr failure = ended.failure;
    m_switchingAccount = false;
    state().notifyListeners();
    if (failure)
        std::rethrow_exception(failure);
    co_return std::nullopt;
}

QCoro::Task<> SessionState::updateSavedAccount()
{
    const WaitGuard noted = guard();
    QCoro::Task<SavedAccountsLoadStatus> load = loadSavedAccounts();
    const SavedAccountsLoadStatus status = co_await noted.waitFor(std::move(load));
    if (status == SavedAccountsLoadStatus::Unavailable)
        co_return;
    adoptSavedAccountForToken();
    if (state().currentUser() && state().sessionToken() && !state().sessionToken()->isEmpty()) {
        const auto saved = std::find_if(m_savedAccounts.begin(), m_savedAccounts.end(),
            [&](const auto &item) { return item.first == state().currentUser()->id; });
        const bool differs = saved == m_savedAccounts.end() || saved->second.token != *state().sessionToken()
            || saved->second.refreshToken != state().refreshToken();
        putSavedAccount(
            state().currentUser()->id, {state().currentUser(), *state().sessionToken(), state().refreshToken()});
        if (differs) {
            QCoro::Task<> persist = persistSavedAccounts();
            co_await noted.waitFor(std::move(persist));
        }
    }
    state().notifyListeners();
}

QCoro::Task<> SessionState::removeSavedAccount(QString userId)
{
    const WaitGuard noted = guard();
    const bool current = !userId.isEmpty() && userId == state().currentUserId();
    eraseSavedAccount(userId);
    QCoro::Task<> persist = persistSavedAccounts();
    // The entry went; the sign-out or the switch is the removed account's
    // only while it is still the current one.
    co_await noted.waitFor(std::move(persist));
    if (!current) {
        state().notifyListeners();
        co_return;
    }
    QCoro::Task<> leave = leaveCurrentAccount();
    // Leaving ends the session noted here: that is what it is for.
    co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(leave));
}

QCoro::Task<> SessionState::forgetAllAccounts()
{
    const WaitGuard noted = guard();
    m_savedAccounts.clear();
    QCoro::Task<> persist = persistSavedAccounts(true);
    // Every account is forgotten and the device signs out, whichever of them
    // became current meanwhile.
    co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(persist));
    QCoro::Task<> signOut = logout();
    co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(signOut));
}

std::vector<Json> SessionState::savedAccountsForDisplay() const
{
    std::vector<const std::pair<QString, SavedAccountSession> *> entries;
    for (const auto &item : m_savedAccounts)
        entries.push_back(&item);
    const QString current = state().currentUserId();
    std::stable_sort(entries.begin(), entries.end(), [&](const auto *a, const auto *b) {
        const bool aCurrent = a->first == current;
        const bool bCurrent = b->first == current;
        if (aCurrent != bCurrent)
            return aCurrent;
        return a->second.user->username.toLower() < b->second.user->username.toLower();
    });
    std::vector<Json> list;
    for (const auto *entry : entries) {
        Json json = entry->second.user->toJson();
        json["isCurrent"] = entry->first == current;
        list.push_back(std::move(json));
    }
    return list;
}

QCoro::Task<> SessionState::logout()
{
    const WaitGuard noted = guard();
    // The account signing out: the server's answer may come after the person
    // switched to another one, which then stays signed in. The sign-out's
    // steps go on whatever changed; what they do is decided below.
    const QString userId = state().currentUserId();
    WindowsLog::write(QStringLiteral("session: sign-out by the person"));
    QCoro::Task<> told = api().logout();
    QCoro::Task<WaitResult> server = waitAtMost(clock(), kServerSignOutLimit, std::move(told));
    try {
        co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(server));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        // The server is told when it can be; the device signs out regardless.
    }
    if (!userId.isEmpty()) {
        eraseSavedAccount(userId);
        QCoro::Task<> persist = persistSavedAccounts();
        co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(persist));
    }
    // Another account became current meanwhile: it stays. The account
    // signing out may also have been signed out under it (the server voids
    // its token, and a request still on its way gets a 401): the person's
    // sign-out then goes on to the next saved account all the same.
    // A sign-out under way under this one (the server voided the token, and
    // a request still on its way got a 401) finishes first: until it has,
    // the account looks current in a session that is already ending, and
    // the person's sign-out would stop short of the next account.
    if (m_forceSignOutFuture) {
        const SharedTask<bool> running = *m_forceSignOutFuture;
        QCoro::Task<bool> finishing = running.result();
        co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(finishing));
    }
    if (const QString now = state().currentUserId(); !now.isEmpty() && (now != userId || !noted.holds())) {
        state().notifyListeners();
        co_return;
    }
    QCoro::Task<> leave = leaveCurrentAccount();
    co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(leave));
}

QCoro::Task<> SessionState::leaveCurrentAccount()
{
    // Either way the session noted here ends: leaving it is the point.
    const WaitGuard noted = guard();
    if (m_savedAccounts.empty()) {
        QCoro::Task<> signOut = forceSignOut();
        co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(signOut));
        co_return;
    }
    QCoro::Task<std::optional<QString>> next = switchAccount(m_savedAccounts.front().first);
    co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(next));
}

} // namespace velmina
