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
constexpr Duration kLateSocketCheck = 500ms;

} // namespace

namespace {

// The stored copy is already current; the server's replaces it when it comes,
// and a failure leaves it.
QCoro::Task<> fetchQuietHoursIgnoringFailure(QuietHours &hours, VelminaApi &api)
{
    auto fetching = hours.fetchFromServer(api);
    co_await std::move(fetching);
}

} // namespace

void SessionState::startSignedInSession(qint64 generation)
{
    spawnDetached(runSignedInSession(generation));
}

QCoro::Task<bool> SessionState::awaitWithinLimit(qint64 generation, QCoro::Task<> task, Duration limit)
{
    const WaitGuard guard(state());
    QCoro::Task<WaitResult> limited = waitAtMost(clock(), limit, std::move(task));
    const WaitResult result = co_await std::move(limited);
    co_return result.completed() && guard.alive() && state().sessionGeneration() == generation;
}

QCoro::Task<> SessionState::runSignedInSession(qint64 generation)
{
    if (generation != state().sessionGeneration() || state().isDisposed())
        co_return;
    const WaitGuard guard(state());
    const auto current
        = [&] { return guard.alive() && !state().isDisposed() && state().sessionGeneration() == generation; };
    state().contactBook().onAccountChanged();
    spawnDetached(fetchQuietHoursIgnoringFailure(state().notifications().quietHours(), api()));
    startHealthTimer();
    const std::vector<ChatPtr> &listed = state().chats().chats();
    m_initialChatSync = std::none_of(
        listed.begin(), listed.end(), [](const ChatPtr &chat) { return chat->id != ChatsState::kLocalNotesId; });
    state().notifyListeners();

    try {
        QCoro::Task<bool> security = awaitWithinLimit(generation, loadSecurityStatus(), kSecurityLimit);
        QCoro::Task<bool> socket = awaitWithinLimit(generation, ensureSocketConnected(), kSocketStartLimit);
        QCoro::Task<bool> data = awaitWithinLimit(generation, loadAccountData(), kAccountDataLimit);
        co_await std::move(security);
        const bool socketInTime = co_await std::move(socket);
        const bool dataInTime = co_await std::move(data);
        if (current()) {
            if (!socketInTime)
                scheduleSocketReconnect(kLateSocketCheck);
            if (!dataInTime)
                state().chats().scheduleChatSyncRetry();
            if (!m_accountRestriction)
                state().media().resumePendingUploadsNow();
        }
    } catch (...) {
        if (current()) {
            m_initialChatSync = false;
            state().notifyListeners();
        }
        throw;
    }
    if (current()) {
        m_initialChatSync = false;
        state().notifyListeners();
    }
}

QCoro::Task<> SessionState::loadAccountData()
{
    if (!state().sessionToken())
        co_return;
    std::vector<QCoro::Task<>> loads;
    loads.push_back(finishInitialChatSync(state().sessionGeneration()));
    loads.push_back(loadAccountDataStep());
    QCoro::Task<> all = whenAll(std::move(loads));
    co_await std::move(all);
}

QCoro::Task<> SessionState::loadAccountDataStep()
{
    std::vector<QCoro::Task<>> loads;
    loads.push_back(refreshCurrentUser());
    loads.push_back(state().contacts().refreshContacts(false));
    loads.push_back(state().contacts().loadBirthdays());
    loads.push_back(state().stories().loadStories());
    loads.push_back(state().stories().loadStoriesFeed());
    loads.push_back(state().contacts().loadBlockedUsers());
    loads.push_back(state().folders().loadChatFolders());
    QCoro::Task<> all = whenAll(std::move(loads));
    co_await std::move(all);
}

QCoro::Task<> SessionState::finishInitialChatSync(qint64 generation)
{
    const WaitGuard guard(state());
    std::exception_ptr failure;
    try {
        co_await state().chats().refreshChats();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard.alive() || state().isDisposed())
        co_return;
    if (state().sessionGeneration() == generation) {
        m_initialChatSync = false;
        state().notifyListeners();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> SessionState::refreshCurrentUser()
{
    try {
        co_await fetchCurrentUser();
    } catch (...) {
    }
}

QCoro::Task<bool> SessionState::fetchCurrentUser()
{
    if (m_currentUserFetchFuture) {
        const SharedTask<bool> running = *m_currentUserFetchFuture;
        co_return co_await running.result();
    }
    const SharedTask<bool> run(applySignedInUser());
    m_currentUserFetchFuture = run;
    const WaitGuard guard(state());
    bool applied = false;
    try {
        applied = co_await run.result();
    } catch (...) {
    }
    if (guard.alive() && m_currentUserFetchFuture && m_currentUserFetchFuture->sameRun(run))
        m_currentUserFetchFuture.reset();
    co_return applied;
}

QCoro::Task<bool> SessionState::applySignedInUser()
{
    if (!state().sessionToken() || state().isDisposed())
        co_return false;
    const WaitGuard guard(state());
    const auto current
        = [&] { return guard.alive() && !state().isDisposed() && state().sessionGeneration() == guard.generation(); };
    const bool hadUser = state().currentUser() != nullptr;
    try {
        const ResultMap answer = co_await api().getMe();
        if (!current() || !answer.success())
            co_return false;
        const Json *userJson = field(answer.json(), "user");
        UserPtr user = User::fromAny(userJson ? *userJson : answer.json());
        if (!user || !state().sessionToken() || !isTokenForUser(*state().sessionToken(), user->id))
            co_return false;
        m_profileLoadedAt = clock().nowMicros();
        state().m_currentUser = user;
        state().appearance().setAppearanceSettings(user->settings.value_or(Json::object()));
        state().appearance().applyServerSettings(state().appearance().settings(), {});
        co_await cacheCurrentUser();
        if (!current())
            co_return false;
        co_await state().appearance().saveAppearanceLocally();
        if (!current())
            co_return false;
        if (!hadUser && m_restoreCompleted) {
            watchConnectivity();
            startSignedInSession(guard.generation());
        }
        state().notifyListeners();
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<std::optional<QString>> SessionState::sendEmailVerification()
{
    const WaitGuard guard(state());
    const ResultMap answer = co_await api().requestEmailVerification();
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

QCoro::Task<> SessionState::refreshSecuritySummary()
{
    const WaitGuard guard(state());
    const ResultMap answer = co_await api().getSecurityStatus();
    if (!guard.alive() || state().sessionGeneration() != guard.generation() || !answer.success())
        co_return;
    Json summary = answer.json();
    summary.erase("success");
    summary.erase("error");
    m_emailVerification = std::move(summary);
    state().notifyListeners();
}

QCoro::Task<> SessionState::reloadUserAfterVerification()
{
    co_await refreshCurrentUser();
}

} // namespace velmina
