/*
 * Eases a number by reading the clock again on a repeating timer, so a late tick skips ahead
 * instead of stretching the duration.
 */
#include "ui/glass/clock_tween.h"

#include "ui/glass/motion_loop.h"

#include <algorithm>

namespace velmina {

ClockTween::ClockTween(Clock &clock, double value, QEasingCurve curve, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_curve(std::move(curve))
    , m_value(value)
    , m_from(value)
    , m_to(value)
{
}

void ClockTween::animateTo(double target, Duration duration)
{
    // A repeated call with the same target lets the running move finish on its first timing.
    if (target == m_to && (m_timer || m_value == target))
        return;
    m_from = m_value;
    m_to = target;
    if (duration <= Duration::zero() || m_from == m_to) {
        m_timer.reset();
        if (m_value != target) {
            m_value = target;
            Q_EMIT valueChanged(m_value);
        }
        return;
    }
    m_start = m_clock.monotonic();
    m_duration = duration;
    if (!m_timer)
        m_timer = m_clock.repeating(kMotionFrameInterval, [this] { tick(); });
}

void ClockTween::tick()
{
    const double t = std::clamp(double((m_clock.monotonic() - m_start).count()) / double(m_duration.count()), 0.0, 1.0);
    m_value = t >= 1 ? m_to : m_from + (m_to - m_from) * m_curve.valueForProgress(t);
    // The timer goes before the signal, so a listener to the last value sees isRunning false and
    // can start a new move.
    if (t >= 1)
        m_timer.reset();
    Q_EMIT valueChanged(m_value);
}

} // namespace velmina
