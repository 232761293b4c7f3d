// The session area's own: its single flights, the restore it starts once,
// and what the state's disposal ends of it.

#include "state/session/session_state.h"

#include "state/session/socket_event_routes.h"
#include "utils/async.h"

namespace velmina {

SessionState::SessionState(AppState &state)
    : StateArea(state)
{
}

SessionState::~SessionState() = default;

QCoro::Task<> SessionState::awaitFlight(std::optional<SharedTask<bool>> SessionState::*slot, SharedTask<bool> run)
{
    const WaitGuard noted = guard();
    const std::weak_ptr<bool> alive = state().aliveToken();
    std::exception_ptr error;
    try {
        // The slot is given back whatever changed, a stale run's too, or the
        // next caller would join a run that has ended; the run asks its own
        // guard.
        co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, run.result());
    } catch (...) {
        error = std::current_exception();
    }
    if (!alive.expired() && (this->*slot) && (this->*slot)->sameRun(run))
        (this->*slot).reset();
    if (error)
        std::rethrow_exception(error);
}

WaitGuard SessionState::restoreGuard() const
{
    WaitGuard noted(state().aliveToken());
    noted.whileWanted([this, generation = state().sessionGeneration()] { return ownsSession(generation); });
    return noted;
}

QCoro::Task<> SessionState::initialize()
{
    if (m_initializeFuture) {
        const SharedTask<bool> running = *m_initializeFuture;
        const WaitGuard noted = restoreGuard();
        co_await noted.waitFor(running.result());
        co_return;
    }
    if (state().isDisposed())
        co_return;
    if (m_restoreCompleted && !m_restoreFailed)
        co_return;
    const SharedTask<bool> run(completing(restoreAtStart()));
    m_initializeFuture = run;
    const WaitGuard noted = restoreGuard();
    co_await noted.waitFor(awaitFlight(&SessionState::m_initializeFuture, run));
}

bool SessionState::isSignedIn() const
{
    return state().sessionToken().has_value() && state().currentUser() != nullptr;
}

bool SessionState::ownsSession(qint64 generation) const
{
    return !state().isDisposed() && state().sessionGeneration() == generation;
}

void SessionState::dispose()
{
    m_healthTimer.reset();
    m_pushedMessageSyncTimers.clear();
    if (m_connectivitySubscription)
        QObject::disconnect(*m_connectivitySubscription);
    m_connectivitySubscription.reset();
    m_socketReconnectTimer.reset();
    m_socketReconnectDue.reset();
    m_socketDownTimer.reset();
    m_offlineTimer.reset();
    m_restrictionTimer.reset();
    m_restoreRetryTimer.reset();
    m_pendingOfferTimer.reset();
}

void SessionState::closeCurrentSocket()
{
    closeSocket(detachSocket());
}

} // namespace velmina
