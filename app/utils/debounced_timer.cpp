#include "utils/debounced_timer.h"

namespace velmina {

DebouncedTimer::DebouncedTimer(Clock &clock, Duration delay, std::function<void()> action)
    : m_clock(clock)
    , m_delay(delay)
    , m_action(std::move(action))
{
}

void DebouncedTimer::restart()
{
    m_deadline = m_clock.monotonic() + m_delay;
    if (!m_timer)
        arm(m_delay);
}

void DebouncedTimer::arm(Duration delay)
{
    m_timer = m_clock.singleShot(delay, [this] { fire(); });
}

void DebouncedTimer::fire()
{
    const Timer firing = std::move(m_timer); // freed after this callback
    const Duration left = m_deadline - m_clock.monotonic();
    if (left > Duration::zero()) {
        arm(left);
        return;
    }
    // The action may destroy this object (its owner drops the entry).
    const std::function<void()> action = m_action;
    action();
}

} // namespace velmina
