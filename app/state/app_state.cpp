/*
 * Builds the state over a clock and flags its end, at the latest on destruction.
 */
#include "state/app_state.h"

#include "utils/clock.h"

namespace velmina {

AppState::AppState(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

AppState::~AppState()
{
    dispose();
}

void AppState::dispose()
{
    // Setting it again changes nothing, so the destructor may repeat an earlier call.
    m_disposed = true;
}

QCoro::Task<> AppState::postStart()
{
    co_return;
}

} // namespace velmina
