// The start of a signed-in session (security status, socket and account
// data side by side under time limits, timers for whatever was late), the
// fetch of the signed-in user and the account's security summary.

#include "state/session/session_state.h"
#include "state/wait_guard.h"
#include "state/notifications/message_notifications.h"
#include "state/contacts/contacts_state.h"
#include "state/settings/appearance_settings.h"
#include "state/folders/chat_folders_state.h"
#include "state/media/media_state.h"
#include "state/stories/stories_state.h"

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
constexpr Duration kLateSocketCheck = 500ms;

} // namespace

namespace {

// The stored copy is already current; the server's replaces it when it comes,
// and a failure leaves it.
QCoro::Task<> fetchQuietHoursIgnoringFailure(WaitGuard noted, QuietHours &hours, VelminaApi &api)
{
    QCoro::Task<std::optional<HttpError>> fetching = hours.fetchFromServer(api);
    co_await noted.waitFor(std::move(fetching));
}

} // namespace

void SessionState::startSignedInSession(qint64 generation)
{
    spawnDetached(runSignedInSession(generation));
}

QCoro::Task<bool> SessionState::awaitWithinLimit(WaitGuard noted, QCoro::Task<> task, Duration limit)
{
    QCoro::Task<WaitResult> limited = waitAtMost(clock(), limit, std::move(task));
    const WaitResult result = co_await noted.waitFor(std::move(limited));
    co_return result.completed();
}

QCoro::Task<> SessionState::runSignedInSession(qint64 generation)
{
    if (generation != state().sessionGeneration() || state().isDisposed())
        co_return;
    const WaitGuard noted = guard();
    state().contactBook().onAccountChanged();
    spawnDetached(fetchQuietHoursIgnoringFailure(noted, state().notifications().quietHours(), api()));
    startHealthTimer();
    const std::vector<ChatPtr> &listed = state().chats().chats();
    m_initialChatSync = std::none_of(
        listed.begin(), listed.end(), [](const ChatPtr &chat) { return chat->id != ChatsState::kLocalNotesId; });
    state().notifyListeners();

    try {
        QCoro::Task<bool> security = awaitWithinLimit(noted, loadSecurityStatus(), kSecurityLimit);
        QCoro::Task<bool> socket = awaitWithinLimit(noted, ensureSocketConnected(), kSocketStartLimit);
        QCoro::Task<bool> data = awaitWithinLimit(noted, loadAccountData(), kAccountDataLimit);
        co_await noted.waitFor(std::move(security));
        const bool socketInTime = co_await noted.waitFor(std::move(socket));
        const bool dataInTime = co_await noted.waitFor(std::move(data));
        if (!socketInTime)
            scheduleSocketReconnect(kLateSocketCheck);
        if (!dataInTime)
            state().chats().scheduleChatSyncRetry();
        if (!m_accountRestriction)
            state().media().resumePendingUploadsNow();
    } catch (const StaleAnswer &) {
        // The flag is the newer session's now.
        throw;
    } catch (...) {
        m_initialChatSync = false;
        state().notifyListeners();
        throw;
    }
    m_initialChatSync = false;
    state().notifyListeners();
}

QCoro::Task<> SessionState::loadAccountData()
{
    if (!state().sessionToken())
        co_return;
    const WaitGuard noted = guard();
    std::vector<QCoro::Task<>> loads;
    loads.push_back(finishInitialChatSync());
    loads.push_back(loadAccountDataStep());
    QCoro::Task<> all = whenAll(std::move(loads));
    co_await noted.waitFor(std::move(all));
}

QCoro::Task<> SessionState::loadAccountDataStep()
{
    const WaitGuard noted = guard();
    std::vector<QCoro::Task<>> loads;
    loads.push_back(refreshCurrentUser());
    loads.push_back(state().contacts().refreshContacts(false));
    loads.push_back(state().contacts().loadBirthdays());
    loads.push_back(state().stories().loadStories());
    loads.push_back(state().stories().loadStoriesFeed());
    loads.push_back(state().contacts().loadBlockedUsers());
    loads.push_back(state().folders().loadChatFolders());
    QCoro::Task<> all = whenAll(std::move(loads));
    co_await noted.waitFor(std::move(all));
}

QCoro::Task<> SessionState::finishInitialChatSync()
{
    const WaitGuard noted = guard();
    std::exception_ptr failure;
    try {
        QCoro::Task<> reload = state().chats().refreshChats();
        co_await noted.waitFor(std::move(reload));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    m_initialChatSync = false;
    state().notifyListeners();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> SessionState::refreshCurrentUser()
{
    const WaitGuard noted = guard();
    try {
        QCoro::Task<bool> fetch = fetchCurrentUser();
        co_await noted.waitFor(std::move(fetch));
    } catch (...) {
        // A refresh nobody waits for: failed or late, the user stays as known.
    }
}

QCoro::Task<bool> SessionState::fetchCurrentUser()
{
    const WaitGuard noted = guard();
    if (m_currentUserFetchFuture) {
        const SharedTask<bool> running = *m_currentUserFetchFuture;
        QCoro::Task<bool> joined = running.result();
        co_return co_await noted.waitFor(std::move(joined));
    }
    const SharedTask<bool> run(applySignedInUser());
    m_currentUserFetchFuture = run;
    // The run answers false for whatever made it late, and its slot is this
    // fetch's own to give back, so that the next fetch asks again; a caller
    // of a session since moved on hears so through its own guard.
    QCoro::Task<bool> fetched = run.result();
    const bool applied = co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(fetched));
    if (m_currentUserFetchFuture && m_currentUserFetchFuture->sameRun(run))
        m_currentUserFetchFuture.reset();
    co_return applied;
}

QCoro::Task<bool> SessionState::applySignedInUser()
{
    if (!state().sessionToken() || state().isDisposed())
        co_return false;
    // The user as the read is asked: one changed while the read is on its
    // way (a rename's answer, a settings change) is newer than this answer,
    // which would undo it in memory and on disk. Newest by asking wins.
    const auto recordOf = [](const UserPtr &user) { return user ? user->toJson() : Json(); };
    Json askedOver = recordOf(state().currentUser());
    WaitGuard noted = guard();
    noted.whileWanted([this, &askedOver, recordOf] { return recordOf(state().currentUser()) == askedOver; });
    const bool hadUser = state().currentUser() != nullptr;
    try {
        QCoro::Task<ResultMap> asking = api().getMe();
        const ResultMap answer = co_await noted.waitFor(std::move(asking));
        if (!answer.success())
            co_return false;
        const Json *userJson = field(answer.json(), "user");
        UserPtr user = User::fromAny(userJson ? *userJson : answer.json());
        if (!user || !state().sessionToken() || !isTokenForUser(*state().sessionToken(), user->id))
            co_return false;
        m_profileLoadedAt = clock().nowMicros();
        state().m_currentUser = user;
        state().appearance().setAppearanceSettings(user->settings.value_or(Json::object()));
        state().appearance().applyServerSettings(state().appearance().settings(), {});
        // From here on the user as this read left it (the signed-in one when
        // none was known).
        askedOver = recordOf(state().currentUser());
        WaitGuard applied = guard();
        applied.whileWanted([this, &askedOver, recordOf] { return recordOf(state().currentUser()) == askedOver; });
        QCoro::Task<> caching = cacheCurrentUser();
        co_await applied.waitFor(std::move(caching));
        QCoro::Task<> saving = state().appearance().saveAppearanceLocally();
        co_await applied.waitFor(std::move(saving));
        if (!hadUser && m_restoreCompleted) {
            watchConnectivity();
            startSignedInSession(applied.generation());
        }
        state().notifyListeners();
        co_return true;
    } catch (...) {
        // A late answer applies nothing and, like a failure, answers false.
        co_return false;
    }
}

QCoro::Task<std::optional<QString>> SessionState::sendEmailVerification()
{
    const WaitGuard noted = guard();
    QCoro::Task<ResultMap> asking = api().requestEmailVerification();
    const ResultMap answer = co_await noted.waitFor(std::move(asking));
    if (!answer.success()) {
        const QString error = answer.error();
        co_return error.isEmpty() ? l10n::tr(QStringLiteral("Не удалось отправить подтверждение")) : error;
    }
    if (readFlag(answer.json(), {"verified"})) {
        QCoro::Task<> reloading = reloadUserAfterVerification();
        co_await noted.waitFor(std::move(reloading));
    }
    QCoro::Task<> summary = refreshSecuritySummary();
    co_await noted.waitFor(std::move(summary));
    co_return std::nullopt;
}

QCoro::Task<> SessionState::refreshSecuritySummary()
{
    const WaitGuard noted = guard();
    QCoro::Task<ResultMap> asking = api().getSecurityStatus();
    const ResultMap answer = co_await noted.waitFor(std::move(asking));
    if (!answer.success())
        co_return;
    Json summary = answer.json();
    summary.erase("success");
    summary.erase("error");
    m_emailVerification = std::move(summary);
    state().notifyListeners();
}

QCoro::Task<> SessionState::reloadUserAfterVerification()
{
    const WaitGuard noted = guard();
    QCoro::Task<> refresh = refreshCurrentUser();
    co_await noted.waitFor(std::move(refresh));
}

} // namespace velmina
