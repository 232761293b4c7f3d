// The session repair: account, profile and chats, realtime updates, with a
// small panel that says what is being done. It signs the user out only when
// the server refuses the refresh for good, with the notice a refused request
// would bring; anything else leaves the session and shows the failure.

#include "state/session/session_state.h"
#include "state/wait_guard.h"
#include "state/messages/messages_state.h"

#include "state/chats/chats_state.h"

#include "l10n/tr.h"
#include "api/velmina_api.h"
#include "utils/async.h"
#include <QtCore/QDebug>

namespace velmina {

namespace {

using namespace std::chrono_literals;

constexpr Duration kBackgroundSpacing = 30s;
constexpr Duration kSocketWait = 3s;
constexpr Duration kReconnectAfterRepair = 2s;

// Why a stage failed; for the log reader only, never shown.
struct RepairFailed {
    const char *reason;
};

} // namespace

QCoro::Task<> SessionState::startSessionRepair(bool background)
{
    if (state().isDisposed() || !isSignedIn())
        co_return;
    if (!background)
        m_sessionRepairDismissed = false;
    if (m_sessionRepairFuture) {
        if (!background && !m_sessionRepairVisible) {
            m_sessionRepairVisible = true;
            state().notifyListeners();
        }
        const SharedTask<bool> running = *m_sessionRepairFuture;
        const WaitGuard noted = guard();
        co_await noted.waitFor(running.result());
        co_return;
    }
    const WaitGuard noted = guard();
    const SharedTask<bool> run(completing(repairSession(!background)));
    m_sessionRepairFuture = run;
    co_await noted.waitFor(awaitFlight(&SessionState::m_sessionRepairFuture, run));
}

void SessionState::repairSessionInBackground()
{
    const std::int64_t now = clock().nowMicros();
    if (m_lastBackgroundRepairAt
        && now - *m_lastBackgroundRepairAt < std::chrono::microseconds(kBackgroundSpacing).count())
        return;
    m_lastBackgroundRepairAt = now;
    spawnDetached(startSessionRepair(true));
}

void SessionState::dismissSessionRepair()
{
    if (!m_sessionRepairFailed)
        return;
    m_sessionRepairDismissed = true;
    m_sessionRepairVisible = false;
    state().notifyListeners();
}

void SessionState::resetSessionHealth()
{
    m_sessionRepairFuture.reset();
    // A user fetch still running for the previous account answers false;
    // the new account's callers must not join it.
    m_currentUserFetchFuture.reset();
    m_sessionRepairVisible = false;
    m_sessionRepairDismissed = false;
    m_sessionRepairFailed = false;
    m_sessionRepairStage.clear();
    m_lastBackgroundRepairAt.reset();
    state().chats().forgetLastLoad();
    m_profileLoadedAt.reset();
    m_healthTimer.reset();
}

QCoro::Task<> SessionState::repairSession(bool showPanel)
{
    const WaitGuard noted = guard();
    m_sessionRepairVisible = showPanel;
    m_sessionRepairFailed = false;
    m_sessionRepairStage = l10n::tr(QStringLiteral("Проверяем подключение и аккаунт"));
    state().notifyListeners();
    // Why the repair stopped, for the log; none once it has finished.
    const char *failedReason = nullptr;
    try {
        // Stage 1: the account. Only an expired token with a refresh token
        // to renew it costs a request.
        if (state().sessionToken() && isTokenExpired(*state().sessionToken()) && state().refreshToken()
            && !state().refreshToken()->isEmpty()) {
            const bool refreshed = co_await noted.waitFor(api().refreshSession());
            if (!refreshed && api().hasTerminalAuthFailure()) {
                // The server has ended the session for good: another try
                // would only be refused again, so this device signs out.
                m_sessionRepairVisible = false;
                endRefusedSession(api().lastRefreshFailureCode().value_or(QString()));
                co_return;
            }
            if (!refreshed)
                throw RepairFailed{"Refresh unavailable"};
        }

        // Stage 2: profile and chats, both loaded during this repair.
        m_sessionRepairStage = l10n::tr(QStringLiteral("Восстанавливаем профиль и чаты"));
        state().notifyListeners();
        const std::int64_t startedAt = clock().nowMicros();
        {
            std::vector<QCoro::Task<>> loads;
            loads.push_back(refreshCurrentUser());
            loads.push_back(state().chats().refreshChats());
            QCoro::Task<> both = whenAll(std::move(loads));
            co_await noted.waitFor(std::move(both));
        }
        if (!state().chats().lastLoadAt() || *state().chats().lastLoadAt() < startedAt)
            throw RepairFailed{"Chat synchronization unavailable"};
        if (!m_profileLoadedAt || *m_profileLoadedAt < startedAt)
            throw RepairFailed{"Profile synchronization unavailable"};

        // Stage 3: realtime updates. A socket that is slow to connect is not
        // a failure; it gets another go shortly.
        m_sessionRepairStage = l10n::tr(QStringLiteral("Подключаем обновления в реальном времени"));
        state().notifyListeners();
        // The creation runs on (callers arriving later join it) while the
        // repair waits no longer than its own limit.
        {
            const Duration deadline = clock().monotonic() + kSocketWait;
            QCoro::Task<WaitResult> creation = waitAtMost(clock(), kSocketWait, ensureSocketConnected());
            co_await noted.waitFor(std::move(creation));
            const Duration left = deadline - clock().monotonic();
            if (left > Duration::zero()) {
                try {
                    co_await noted.waitFor(waitForSocketConnection(left));
                } catch (const StaleAnswer &) {
                    throw;
                } catch (...) {
                }
            }
        }
        const bool socketReady = isSocketConnected() && isSocketForCurrentSession(state().m_socket.get());
        if (!socketReady)
            scheduleSocketReconnect(kReconnectAfterRepair);
        if (state().openChatId() && *state().openChatId() != u"local_notes") {
            if (socketReady)
                joinChatRoom(*state().m_socket, *state().openChatId());
            spawnDetached(state().messages().syncChatMessages(*state().openChatId()));
        }
        m_sessionRepairVisible = false;
        m_sessionRepairDismissed = false;
    } catch (const StaleAnswer &) {
        throw;
    } catch (const RepairFailed &failed) {
        failedReason = failed.reason;
    } catch (...) {
        failedReason = "a request failed";
    }
    if (failedReason) {
        qInfo().noquote() << QStringLiteral("[Session] the repair did not finish: %1").arg(QLatin1String(failedReason));
        m_sessionRepairFailed = true;
        m_sessionRepairVisible = showPanel || !m_sessionRepairDismissed;
        m_sessionRepairStage = l10n::tr(
            QStringLiteral("Не удалось завершить синхронизацию. Проверьте подключение и повторите попытку."));
        state().chats().scheduleChatSyncRetry();
        scheduleSocketReconnect();
    }
    state().notifyListeners();
}

} // namespace velmina
