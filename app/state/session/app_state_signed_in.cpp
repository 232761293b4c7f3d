// The start of a signed-in session (security status, socket and account
// data side by side under time limits, timers for whatever was late), the
// fetch of the signed-in user and the account's security summary.

#include "state/app_state.h"
#include "state/wait_guard.h"
#include "state/contacts/contacts_state.h"
#include "state/settings/appearance_settings.h"
#include "state/folders/chat_folders_state.h"
#include "state/media/media_state.h"
#include "state/stories/stories_standin.h"

#include "state/chats/chats_state.h"

#include "l10n/tr.h"
#include "services/contact_book_sync.h"
#include "api/result_map.h"
#include "api/velmina_api.h"
#include "utils/async.h"

namespace velmina {

namespace {

using namespace std::chrono_literals;

constexpr Duration kSecurityLimit = 6s;
// Delay before the reconnect is tried when the socket missed its start limit in
// runSignedInSession.
constexpr Duration kLateSocketCheck = 500ms;

} // namespace

void AppState::startSignedInSession(qint64 generation)
{
    spawnDetached(runSignedInSession(generation));
}

// True means that the task completed in time and the same session is still active. A task that
// finished after a sign-out gives false, just like one that ran over its limit.
QCoro::Task<bool> AppState::awaitWithinLimit(qint64 generation, QCoro::Task<> task, Duration limit)
{
    const WaitGuard guard(*this);
    QCoro::Task<WaitResult> limited = waitAtMost(m_deps.clock, limit, std::move(task));
    const WaitResult result = co_await std::move(limited);
    co_return result.completed() && guard.alive() && m_sessionGeneration == generation;
}

QCoro::Task<> AppState::runSignedInSession(qint64 generation)
{
    if (generation != m_sessionGeneration || m_disposed)
        co_return;
    const WaitGuard guard(*this);
    const auto current = [&] { return guard.alive() && !m_disposed && m_sessionGeneration == generation; };
    m_contactBook->onAccountChanged();
    startHealthTimer();
    const std::vector<ChatPtr> &listed = m_chatsArea->chats();
    // True when the list is empty or holds just the local notes, so there is no real chat to show
    // yet. One cached chat is enough to make it false.
    m_initialChatSync = std::none_of(listed.begin(), listed.end(),
                                     [](const ChatPtr &chat) { return chat->id != ChatsState::kLocalNotesId; });
    notifyListeners();

    try {
        // All three tasks are created before the first is awaited, so their limits run at the same
        // time and the total wait is about the longest of them, not the sum.
        QCoro::Task<bool> security = awaitWithinLimit(generation, loadSecurityStatus(), kSecurityLimit);
        QCoro::Task<bool> socket = awaitWithinLimit(generation, ensureSocketConnected(), kSocketStartLimit);
        QCoro::Task<bool> data = awaitWithinLimit(generation, loadAccountData(), kAccountDataLimit);
        co_await std::move(security);
        const bool socketInTime = co_await std::move(socket);
        const bool dataInTime = co_await std::move(data);
        if (current()) {
            // A late socket or late data gets its own retry, while the security result is only
            // waited for. Pending uploads resume after that wait, and only if no restriction is
            // set.
            if (!socketInTime)
                scheduleSocketReconnect(kLateSocketCheck);
            if (!dataInTime)
                m_chatsArea->scheduleChatSyncRetry();
            if (!m_accountRestriction)
                m_mediaArea->resumePendingUploadsNow();
        }
    } catch (...) {
        if (current()) {
            m_initialChatSync = false;
            notifyListeners();
        }
        throw;
    }
    if (current()) {
        // finishInitialChatSync normally clears this flag. It is cleared here too because the chat
        // refresh may still be running when its limit passes, and the first-sync state would
        // otherwise stay on.
        m_initialChatSync = false;
        notifyListeners();
    }
}

QCoro::Task<> AppState::loadAccountData()
{
    if (!m_accessToken)
        co_return;
    std::vector<QCoro::Task<>> loads;
    loads.push_back(finishInitialChatSync(m_sessionGeneration));
    loads.push_back(loadAccountDataStep());
    QCoro::Task<> all = whenAll(std::move(loads));
    co_await std::move(all);
}

QCoro::Task<> AppState::loadAccountDataStep()
{
    std::vector<QCoro::Task<>> loads;
    loads.push_back(refreshCurrentUser());
    loads.push_back(m_contactsArea->refreshContacts(false));
    loads.push_back(m_contactsArea->loadBirthdays());
    loads.push_back(m_storiesArea->loadStories());
    loads.push_back(m_storiesArea->loadStoriesFeed());
    loads.push_back(m_contactsArea->loadBlockedUsers());
    loads.push_back(m_foldersArea->loadChatFolders());
    QCoro::Task<> all = whenAll(std::move(loads));
    co_await std::move(all);
}

// Ends the first-sync state whether the refresh worked or failed, and then passes the failure on
// to loadAccountData. A changed generation leaves the flag alone, as it then belongs to another
// session.
QCoro::Task<> AppState::finishInitialChatSync(qint64 generation)
{
    const WaitGuard guard(*this);
    std::exception_ptr failure;
    try {
        co_await m_chatsArea->refreshChats();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard.alive() || m_disposed)
        co_return;
    if (m_sessionGeneration == generation) {
        m_initialChatSync = false;
        notifyListeners();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> AppState::refreshCurrentUser()
{
    try {
        co_await fetchCurrentUser();
    } catch (...) {
    }
}

// Callers that arrive during a fetch join it and get the same result, so only one request runs at
// a time.
QCoro::Task<bool> AppState::fetchCurrentUser()
{
    if (m_currentUserFetchFuture) {
        // The local copy keeps the shared run alive while this caller waits, since the first
        // caller resets the member when the run ends.
        const SharedTask<bool> running = *m_currentUserFetchFuture;
        co_return co_await running.result();
    }
    const SharedTask<bool> run(applySignedInUser());
    m_currentUserFetchFuture = run;
    const WaitGuard guard(*this);
    bool applied = false;
    try {
        applied = co_await run.result();
    } catch (...) {
    }
    // Clears the member only if it still holds this run; a newer fetch stored in the meantime must
    // stay.
    if (guard.alive() && m_currentUserFetchFuture && m_currentUserFetchFuture->sameRun(run))
        m_currentUserFetchFuture.reset();
    co_return applied;
}

QCoro::Task<bool> AppState::applySignedInUser()
{
    if (!m_accessToken || m_disposed)
        co_return false;
    const WaitGuard guard(*this);
    const auto current = [&] { return guard.alive() && !m_disposed && m_sessionGeneration == guard.generation(); };
    // Noted before the request, because m_currentUser is set below and the question later is
    // whether the session began without a user.
    const bool hadUser = m_currentUser != nullptr;
    try {
        const ResultMap answer = co_await m_api->getMe();
        if (!current() || !answer.success())
            co_return false;
        const Json *userJson = field(answer.json(), "user");
        UserPtr user = User::fromAny(userJson ? *userJson : answer.json());
        // The answer is accepted only if the token held now belongs to the returned user, so a
        // reply for another account can't replace the current one.
        if (!user || !m_accessToken || !isTokenForUser(*m_accessToken, user->id))
            co_return false;
        m_profileLoadedAt = m_deps.clock.nowMicros();
        m_currentUser = user;
        m_appearanceArea->setAppearanceSettings(user->settings.value_or(Json::object()));
        m_appearanceArea->applyServerSettings(m_appearanceArea->settings(), {});
        co_await cacheCurrentUser();
        if (!current())
            co_return false;
        co_await m_appearanceArea->saveAppearanceLocally();
        if (!current())
            co_return false;
        // With no user at the start, the session is begun here, once the restore has completed.
        // The start is detached on purpose: its refreshCurrentUser joins this very fetch, so
        // awaiting it here would make both wait for each other until the time limit.
        if (!hadUser && m_restoreCompleted) {
            watchConnectivity();
            startSignedInSession(guard.generation());
        }
        notifyListeners();
        co_return true;
    } catch (...) {
        co_return false;
    }
}

// The returned text is an error to show, the server's own if it sent one. No value means that the
// request succeeded or that this object is gone. An address already verified also reloads the
// user.
QCoro::Task<std::optional<QString>> AppState::sendEmailVerification()
{
    const WaitGuard guard(*this);
    const ResultMap answer = co_await m_api->requestEmailVerification();
    if (!guard.alive())
        co_return std::nullopt;
    if (!answer.success()) {
        const QString error = answer.error();
        co_return error.isEmpty() ? l10n::tr(QStringLiteral("Не удалось отправить подтверждение")) : error;
    }
    if (readFlag(answer.json(), {"verified"})) {
        co_await reloadUserAfterVerification();
        if (!guard.alive())
            co_return std::nullopt;
    }
    co_await refreshSecuritySummary();
    co_return std::nullopt;
}

QCoro::Task<> AppState::refreshSecuritySummary()
{
    const WaitGuard guard(*this);
    const ResultMap answer = co_await m_api->getSecurityStatus();
    // A failed answer, or one that arrives after the session changed, keeps the summary already
    // held.
    if (!guard.alive() || m_sessionGeneration != guard.generation() || !answer.success())
        co_return;
    Json summary = answer.json();
    summary.erase("success");
    summary.erase("error");
    m_emailVerification = std::move(summary);
    notifyListeners();
}

QCoro::Task<> AppState::reloadUserAfterVerification()
{
    co_await refreshCurrentUser();
}

} // namespace velmina
