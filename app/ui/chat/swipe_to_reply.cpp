/*
 * Turns a horizontal drag into a row's shift, an armed flag and the look of the reply icon, then
 * brings the row back on a spring. Calls run begin, update for each move, then end or cancel;
 * update, end and cancel do nothing without a drag. Positions come from the clock and not from
 * counted ticks, so a late tick costs smoothness, not accuracy.
 */
#include "ui/chat/swipe_to_reply.h"

#include "ui/glass/lens_light.h"

#include <algorithm>
#include <cmath>

namespace velmina {

namespace {
constexpr Duration kSwipeFrame = std::chrono::milliseconds(16);

double swipeEaseOutBack(double t)
{
    constexpr double c1 = 1.70158;
    constexpr double c3 = c1 + 1;
    // Runs from 0 to 1 but overshoots to about 1.1 near t = 0.58 before it comes back.
    return 1 + c3 * std::pow(t - 1, 3) + c1 * std::pow(t - 1, 2);
}

double secondsOf(Duration d)
{
    return double(d.count()) / 1e6;
}
} // namespace

SwipeToReply::SwipeToReply(Clock &clock, Hooks hooks) : m_clock(clock), m_hooks(std::move(hooks)) {}

SwipeToReply::~SwipeToReply() = default;

double SwipeToReply::shiftForDrag(double distance)
{
    const double d = std::clamp(distance, 0.0, kDragLimit);
    if (d <= kArmAt)
        return -d;
    // Past 45 the shift grows ever more slowly, with no jump where the two parts meet: a drag of
    // 90 gives 45 + 45 * (1 - 1/2) = 67.5.
    return -(kArmAt + kArmAt * (1 - 1 / (1 + (d - kArmAt) / kArmAt)));
}

double SwipeToReply::currentShift() const
{
    if (!m_spring)
        return m_shift;
    // Critically damped: x(t) = (x0 + (v0 + w x0) t) e^(-w t).
    const double w = std::sqrt(kStiffness);
    const double t = secondsOf(m_clock.monotonic() - m_springStart);
    return (m_springFrom + (m_springVelocity + w * m_springFrom) * t) * std::exp(-w * t);
}

void SwipeToReply::begin(const QString &key)
{
    // Another row's settling ends where it is: one swipe at a time.
    if (key != m_key) {
        m_spring.reset();
        m_shift = 0;
        m_popStart.reset();
    }
    // Read before the spring is dropped: without a spring currentShift returns m_shift, which is
    // still the shift at release.
    m_shift = currentShift();
    m_spring.reset();
    m_key = key;
    m_dragging = true;
    m_armed = false;
    // The drag goes on from the shift the row shows.
    m_drag = std::max(m_shift, -kArmAt);
    if (m_shift < -kArmAt) {
        // Undo the rubber band: d from the shown shift.
        const double over = -m_shift - kArmAt;
        // The inverse of shiftForDrag: a row shown at -67.5 has over = 22.5, so the drag resumes
        // at -(45 + 45 * 1) = -90.
        m_drag = -(kArmAt + kArmAt * (over / (kArmAt - over)));
    }
}

void SwipeToReply::update(double dx)
{
    if (!m_dragging)
        return;
    // Clamped as it adds up, so overshoot at either end is not stored and turning back moves the
    // row at once.
    m_drag = std::clamp(m_drag + dx, -kDragLimit, 0.0);
    const double d = -m_drag;
    m_shift = shiftForDrag(d);
    const bool armed = d >= kArmAt;
    // Fires on the crossing only. Going back under 45 disarms, and crossing again plays the impact
    // again.
    if (armed && !m_armed) {
        if (m_hooks.armed)
            m_hooks.armed();
        if (m_reducedMotion) {
            m_popStart.reset();
        } else {
            m_popStart = m_clock.monotonic();
            // During a drag no spring is ticking, so the pop needs its own timer to keep
            // repainting while the finger rests.
            if (!m_spring && !m_ticker)
                m_ticker = m_clock.repeating(kSwipeFrame, [this] { tick(); });
        }
    }
    m_armed = armed;
    if (m_hooks.repaint)
        m_hooks.repaint();
}

bool SwipeToReply::end(double velocity)
{
    if (!m_dragging)
        return false;
    // Taken first, because settle clears the flag.
    const bool armed = m_armed;
    settle(velocity);
    return armed;
}

void SwipeToReply::cancel()
{
    if (m_dragging)
        settle(0);
}

void SwipeToReply::stop()
{
    m_dragging = false;
    m_armed = false;
    m_drag = 0;
    m_shift = 0;
    m_spring.reset();
    m_ticker.reset();
    m_popStart.reset();
    if (m_hooks.repaint)
        m_hooks.repaint();
}

void SwipeToReply::settle(double velocity)
{
    m_dragging = false;
    m_armed = false;
    m_drag = 0;
    if (m_shift == 0)
        return;
    if (m_reducedMotion) {
        m_shift = 0;
        if (m_hooks.repaint)
            m_hooks.repaint();
        return;
    }
    m_springFrom = m_shift;
    m_springVelocity = std::clamp(velocity, -kMaxVelocity, kMaxVelocity);
    m_springStart = m_clock.monotonic();
    m_spring = m_clock.repeating(kSwipeFrame, [this] { tick(); });
    // tick serves the pop as well, so the spring's timer alone carries both from here.
    m_ticker.reset();
}

void SwipeToReply::tick()
{
    if (m_spring) {
        const double x = currentShift();
        const double elapsed = secondsOf(m_clock.monotonic() - m_springStart);
        // At rest once it is within a hundredth of a pixel (well under a
        // device pixel), or after two seconds whatever the fling.
        if ((std::abs(x) < 0.01 && elapsed > 0.05) || elapsed > 2) {
            m_spring.reset();
            m_shift = 0;
        } else if (x > 0) {
            // A critically damped spring may pass 0 once with a fling to the
            // right; the row never moves past its place.
            m_spring.reset();
            m_shift = 0;
        }
    }
    if (m_popStart && m_clock.monotonic() - *m_popStart >= kPop)
        m_popStart.reset();
    if (!m_spring && !m_popStart)
        m_ticker.reset();
    // Comes last, so the closing frame already shows the row at rest.
    if (m_hooks.repaint)
        m_hooks.repaint();
}

double SwipeToReply::shift(const QString &key) const
{
    if (key.isEmpty() || key != m_key)
        return 0;
    // Between two ticks the spring may already be past 0; the cap hides that until tick ends it.
    return std::min(0.0, currentShift());
}

double SwipeToReply::popScale() const
{
    if (!m_popStart)
        return 1;
    const double t = std::clamp(secondsOf(m_clock.monotonic() - *m_popStart) / secondsOf(kPop), 0.0, 1.0);
    if (t < 0.4)
        return 1 + 0.28 * easeOutCubic(t / 0.4);
    // The icon grows to 1.28 in the first 112 ms, then shrinks to 1, dipping to about 0.97 on the
    // way.
    return 1.28 - 0.28 * swipeEaseOutBack((t - 0.4) / 0.6);
}

double SwipeToReply::iconOpacity(const QString &key) const
{
    const double p = std::clamp(-shift(key) / kArmAt, 0.0, 1.0);
    // Fully opaque from 30 px on: at 15 px p is 1/3 and the opacity 0.5.
    return p <= 0 ? 0 : std::clamp(1.5 * p, 0.0, 1.0);
}

double SwipeToReply::iconScale(const QString &key) const
{
    const double p = std::clamp(-shift(key) / kArmAt, 0.0, 1.0);
    return (0.5 + 0.5 * p) * (key == m_key ? popScale() : 1.0);
}

} // namespace velmina
