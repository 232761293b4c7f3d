/*
 * Snapshots the session when built and compares that snapshot with the live state when a wait
 * resumes. `holds` does the comparing, and the two throwing helpers turn a failed check into
 * `StaleAnswer` for the waiting coroutines.
 */
#include "state/wait_guard.h"

#include "state/app_state.h"

namespace velmina {

WaitGuard::WaitGuard(const AppState &state)
    : m_state(&state)
    , m_alive(state.aliveToken())
    , m_generation(state.sessionGeneration())
    , m_userId(state.currentUserId())
{
}

// Leaves `m_state` null, so the session and sign-in checks in `holds` are skipped: the token and
// the caller's own check decide alone.
WaitGuard::WaitGuard(std::weak_ptr<bool> ownerAlive)
    : m_alive(std::move(ownerAlive))
{
}

WaitGuard &WaitGuard::withSignInAttempt()
{
    if (m_state)
        m_signInAttempt = m_state->signInAttempt();
    return *this;
}

WaitGuard &WaitGuard::whileWanted(std::function<bool()> stillWanted)
{
    m_stillWanted = std::move(stillWanted);
    return *this;
}

bool WaitGuard::holds() const
{
    // The state is read only once its token says it still exists.
    const auto alive = m_alive.lock();
    if (!alive || !*alive || (m_state && m_state->isDisposed()))
        return false;
    if (m_state && (m_state->sessionGeneration() != m_generation || m_state->currentUserId() != m_userId))
        return false;
    if (m_state && m_signInAttempt && m_state->signInAttempt() != *m_signInAttempt)
        return false;
    return !m_stillWanted || m_stillWanted();
}

void WaitGuard::ensureHolds() const
{
    if (!holds())
        throw StaleAnswer();
}

void WaitGuard::ensureAlive() const
{
    if (!alive())
        throw StaleAnswer();
}

} // namespace velmina
