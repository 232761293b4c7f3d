// Up to five accounts signed in on one installation, one of them current:
// activation (the one place where the previous account's state is dropped,
// under a new generation so that its late answers touch nothing), adding an
// account a sign-in produced, switching, removal and the sign-out.

#include "state/app_state.h"
#include "state/wait_guard.h"
#include "state/settings/appearance_settings.h"
#include "state/calls/calls_standin.h"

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

#include "l10n/tr.h"
#include "storage/indexed_message_store.h"
#include "api/velmina_api.h"
#include "utils/async.h"
#include "utils/storage_errors.h"
#include "utils/windows_log.h"

#include <algorithm>

namespace velmina {

namespace {

// How long logout() waits for the server before it goes on with the sign-out on the device.
constexpr Duration kServerSignOutLimit = std::chrono::seconds(8);

} // namespace

// Returns nullopt once the account is activated, else the text to show. All refusals come before
// the activation, so a refused sign-in leaves the current session as it was. An exception from the
// activation goes to the caller and leaves m_loginChallenge in place.
QCoro::Task<std::optional<QString>> AppState::addAccountFromSignIn(Json result, IsCurrent isCurrent,
                                                                   bool addingAccount)
{
    // An empty callback counts as a cancelled sign-in. It is asked only here: once the activation
    // has begun, this function does not check it again.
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
    const WaitGuard guard(*this);
    QCoro::Task<> activation =
        activateAndStart(std::move(user), textForm(*token), refresh ? std::optional(textForm(*refresh)) : std::nullopt);
    co_await std::move(activation);
    if (guard.alive())
        m_loginChallenge.reset();
    co_return std::nullopt;
}

// Runs the activation and then starts the session. activateAccount can return normally without
// having finished, so its return alone does not prove that the account is active; the state is
// checked again afterwards.
QCoro::Task<> AppState::activateAndStart(UserPtr user, QString accessToken, std::optional<QString> refreshToken,
                                         bool awaitPersistence)
{
    const WaitGuard guard(*this);
    QCoro::Task<> activation =
        activateAccount(std::move(user), std::move(accessToken), std::move(refreshToken), awaitPersistence);
    co_await std::move(activation);
    // An activation overtaken by another one or by a sign-out ends before it
    // saves the account; only a session still current is started.
    if (guard.alive() && !m_disposed && m_sessionReady && isSignedIn())
        startSignedInSession(m_sessionGeneration);
}

// Works in three stages: wait for a running sign-out and check the account, swap the state with no
// co_await in between, then restore the caches and save the account if this activation is still
// the latest.
QCoro::Task<> AppState::activateAccount(UserPtr user, QString accessToken, std::optional<QString> refreshToken,
                                        bool awaitPersistence)
{
    const WaitGuard guard(*this);
    // A sign-out still running is waited for first, or its cleanup could hit the account being
    // activated. The local copy keeps the task at hand even if the member is reset during the
    // wait.
    if (m_forceSignOutFuture) {
        const SharedTask<bool> running = *m_forceSignOutFuture;
        try {
            co_await running.result();
        } catch (...) {
            // The sign-out's own failure is its caller's; this account goes on.
        }
        if (!guard.alive())
            co_return;
    }
    // These three checks throw before the generation is raised or any state is dropped, so a
    // refused activation leaves the previous session intact.
    if (!user)
        throw StateError(l10n::tr("Не авторизовано"));
    if (const auto error = currentAccountToken(accessToken, user->id))
        throw StateError(*error);
    if (!canSaveAccount(user->id))
        throw StateError(l10n::trFormat("Можно сохранить не более {0} аккаунтов", {kMaxSavedAccounts}));

    // Raised before anything is cleared, so work that noted the old number finds itself outdated.
    // From here to restoreChatCaches() there is no co_await; adding one would let other code see a
    // mix of two accounts.
    ++m_sessionGeneration;
    // m_currentUser and m_accessToken are replaced further down, so this comparison and the one
    // before the cleanup set the old account against the new one. Moving the assignments above
    // them would skip the cleanup.
    if (currentUserId() != user->id)
        m_accountCenter = Json::object();
    m_chatStatesArea->load(user->id);
    // Kept in a local because a later activation can raise the member during the wait below. If
    // this one made 5 and another then made 6, the check after the wait ends this one.
    const qint64 generation = m_sessionGeneration;
    resetSessionHealth();

    // The previous account's in-memory state goes; a re-activation of the
    // same account with the same token keeps it. The old socket is closed
    // in the background: nothing of the new account waits for its goodbye.
    if (m_accessToken && (currentUserId() != user->id || *m_accessToken != accessToken)) {
        // The same user with a different token also comes through here: going from token A to
        // token B clears the state just as a change of user does. With no m_accessToken there was
        // no session, and the branch is skipped.
        m_sendingArea->abortCaptchaCheck();
        m_restrictionTimer.reset();
        m_accountRestriction.reset();
        m_accountWarningVisible = false;
        m_callsArea->stopCallSound();
        m_pushedMessageSyncTimers.clear();
        m_socketConnectFuture.reset();
        m_socketReconnectRun.reset();
        m_socketCreatedAt.reset();
        m_uploadResumeTimer.reset();
        m_socketReconnectTimer.reset();
        m_socketReconnectDue.reset();
        m_socketDownTimer.reset();
        m_offlineTimer.reset();
        closeSocket(detachSocket());
        m_socketConnected = false;
        m_chatsArea->clearAccount(false);
        m_messagesArea->clearAccount();
        m_sendingArea->clearAccount();
        m_chatActionsArea->clearAccount();
        m_messageStore->clear();
        m_contactsArea->clear();
        m_activityArea->clearPresence();
        m_messageViewArea->clear();
        m_wallpapersArea->clearAccount();
        m_bannedEntityIds.clear();
        m_emailVerification = Json::object();
        m_localNotesLastMessage.reset();
        m_notices.clear();
        m_lastError.reset();
        setOpenChatId(std::nullopt);
        m_callsArea->forgetPendingCallAccept();
    } else if (m_socketGeneration) {
        // The same account with the same token: its socket stays, and is
        // made this generation's, or its guard would drop every event from
        // now on while later callers keep joining it.
        *m_socketGeneration = m_sessionGeneration;
    }

    // The sessions list and the disk's state are the previous account's; its
    // download settings give way to the defaults until this one's are read.
    m_accountSettingsArea->clearAccount();
    m_cloudDiskArea->clearAccount();
    m_currentUser = user;
    // Started after m_currentUser is set, so that it runs with the new account in place, and
    // detached, so that the activation does not wait for the settings.
    spawnDetached(m_accountSettingsArea->loadAutoDownloadSettings());
    m_contactAliases.clear();
    // Missing settings become an empty object, so the previous account's appearance settings are
    // replaced even when this user brings none.
    m_appearanceArea->setAppearanceSettings(user->settings.value_or(Json::object()));
    m_appearanceArea->applyServerSettings(m_appearanceArea->settings(), {});
    m_accessToken = accessToken;
    m_refreshToken = refreshToken;
    m_api->setTokens(accessToken, refreshToken);
    setMediaScope();
    // The else branch matters for a re-activation with the same token: it skips the cleanup above,
    // so a restriction since lifted is cleared only here.
    if (user->securityBan && user->securityBan->is_object() && readFlag(*user->securityBan, {"active"}))
        applyAccountRestriction(*user->securityBan);
    else
        clearAccountRestriction();
    notifyListeners();

    QCoro::Task<> caches = restoreChatCaches();
    co_await std::move(caches);
    // The generation this activation made, not the one the guard noted
    // before it.
    if (!guard.alive() || m_disposed || m_sessionGeneration != generation)
        co_return;
    // The account's unsent messages come back beside the rest of its start
    // (the restore checks the generation itself).
    spawnDetached(m_sendingArea->restoreOutbox(generation));

    // Set only after the generation check, because activateAndStart() takes this flag as one of
    // its conditions for starting the session.
    m_sessionReady = true;
    notifyListeners();
    // An activation overtaken during the cache restore has returned by now, so it does not enter
    // its account in the saved list.
    putSavedAccount(user->id, {user, accessToken, refreshToken});
    // With awaitPersistence the caller resumes only after this write, and its failure reaches the
    // caller. Without it, as in switchAccount(), the write goes on by itself.
    if (awaitPersistence) {
        QCoro::Task<> persistence = queueClearExplicitLogout(generation);
        co_await std::move(persistence);
    } else {
        spawnDetached(queueClearExplicitLogout(generation));
    }
}

// Refusals come back as text, while a failed activation is rethrown. Asking for the account that
// is already current succeeds without doing anything.
QCoro::Task<std::optional<QString>> AppState::switchAccount(QString userId)
{
    if (m_switchingAccount)
        co_return l10n::tr("Переключение аккаунта уже выполняется");
    const auto saved = std::find_if(m_savedAccounts.begin(), m_savedAccounts.end(),
                                    [&](const auto &item) { return item.first == userId; });
    if (saved == m_savedAccounts.end())
        co_return l10n::tr("Аккаунт не найден на этом устройстве");
    if (userId == currentUserId())
        co_return std::nullopt;
    // A copy, because the activation changes the saved list while this function waits, and the
    // iterator might not survive that.
    const SavedAccountSession account = saved->second;
    if (const auto error = currentAccountToken(account.token, account.user->id))
        co_return error;
    const WaitGuard guard(*this);
    m_switchingAccount = true;
    notifyListeners();
    // The exception is held back so that m_switchingAccount is cleared and the listeners are told
    // first. Thrown on directly, it would leave the flag set and every later switch refused.
    std::exception_ptr failure;
    try {
        QCoro::Task<> activation = activateAndStart(account.user, account.token, account.refreshToken, false);
        co_await std::move(activation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard.alive())
        co_return std::nullopt;
    m_switchingAccount = false;
    notifyListeners();
    if (failure)
        std::rethrow_exception(failure);
    co_return std::nullopt;
}

// Brings the saved entry of the current account in line with the live session, and writes the list
// to storage only when the entry was missing or a token had changed.
QCoro::Task<> AppState::updateSavedAccount()
{
    const WaitGuard guard(*this);
    QCoro::Task<SavedAccountsLoadStatus> load = loadSavedAccounts();
    // An unavailable list ends the update here. Going on could write a list holding little more
    // than the current account over the stored one that could not be read.
    const SavedAccountsLoadStatus status = co_await std::move(load);
    if (!guard.alive() || status == SavedAccountsLoadStatus::Unavailable)
        co_return;
    adoptSavedAccountForToken();
    if (m_currentUser && m_accessToken && !m_accessToken->isEmpty()) {
        const auto saved = std::find_if(m_savedAccounts.begin(), m_savedAccounts.end(),
                                        [&](const auto &item) { return item.first == m_currentUser->id; });
        // Compared before putSavedAccount() overwrites the entry, since afterwards the two would
        // match. With equal tokens only the entry in memory is renewed, for example with a changed
        // user profile.
        const bool differs = saved == m_savedAccounts.end() || saved->second.token != *m_accessToken
            || saved->second.refreshToken != m_refreshToken;
        putSavedAccount(m_currentUser->id, {m_currentUser, *m_accessToken, m_refreshToken});
        if (differs) {
            QCoro::Task<> persist = persistSavedAccounts();
            co_await std::move(persist);
            if (!guard.alive())
                co_return;
        }
    }
    notifyListeners();
}

QCoro::Task<> AppState::removeSavedAccount(QString userId)
{
    const WaitGuard guard(*this);
    // Decided before the wait, during which the current account may change. An empty id does not
    // count as current, so it cannot match the empty id of a signed-out state.
    const bool current = !userId.isEmpty() && userId == currentUserId();
    eraseSavedAccount(userId);
    QCoro::Task<> persist = persistSavedAccounts();
    co_await std::move(persist);
    if (!guard.alive())
        co_return;
    if (!current) {
        notifyListeners();
        co_return;
    }
    if (m_savedAccounts.empty()) {
        QCoro::Task<> signOut = forceSignOut();
        co_await std::move(signOut);
        co_return;
    }
    // The removed account is already out of the list, so the first entry is another one. With A
    // current and B saved, removing A switches to B.
    QCoro::Task<std::optional<QString>> next = switchAccount(m_savedAccounts.front().first);
    co_await std::move(next);
}

QCoro::Task<> AppState::forgetAllAccounts()
{
    const WaitGuard guard(*this);
    // The list is emptied before logout() so that logout() finds no account to switch to and ends
    // in forceSignOut().
    m_savedAccounts.clear();
    QCoro::Task<> persist = persistSavedAccounts(true);
    co_await std::move(persist);
    if (!guard.alive())
        co_return;
    QCoro::Task<> signOut = logout();
    co_await std::move(signOut);
}

std::vector<Json> AppState::savedAccountsForDisplay() const
{
    // Pointers spare copying the sessions for the sort. They stay valid because nothing here
    // changes m_savedAccounts.
    std::vector<const std::pair<QString, SavedAccountSession> *> entries;
    for (const auto &item : m_savedAccounts)
        entries.push_back(&item);
    const QString current = currentUserId();
    // The current account comes first, the rest by name regardless of case: with zoe current, the
    // order is zoe, anna, Bob. Equal names keep their saved order because the sort is stable.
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

// The server is told first, while the session's tokens are still in place; only then is the
// account erased here. The device then moves to the first remaining account, or signs out fully if
// none is left.
QCoro::Task<> AppState::logout()
{
    const WaitGuard guard(*this);
    WindowsLog::write(QStringLiteral("session: sign-out by the person"));
    QCoro::Task<> told = m_api->logout();
    QCoro::Task<WaitResult> server = waitAtMost(m_deps.clock, kServerSignOutLimit, std::move(told));
    try {
        co_await std::move(server);
    } catch (...) {
        // The server is told when it can be; the device signs out regardless.
    }
    if (!guard.alive())
        co_return;
    // Erased before the next account is chosen, or the first entry could be the account just
    // signed out, and switchAccount() would return at once because it is still current.
    if (m_currentUser) {
        eraseSavedAccount(m_currentUser->id);
        QCoro::Task<> persist = persistSavedAccounts();
        co_await std::move(persist);
        if (!guard.alive())
            co_return;
    }
    if (m_savedAccounts.empty()) {
        QCoro::Task<> signOut = forceSignOut();
        co_await std::move(signOut);
        co_return;
    }
    QCoro::Task<std::optional<QString>> next = switchAccount(m_savedAccounts.front().first);
    co_await std::move(next);
}

} // namespace velmina
