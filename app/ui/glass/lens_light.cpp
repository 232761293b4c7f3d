/*
 * Keeps a highlight level that moves between a rest value and 1 as pointers press and let go.
 * Setters and pointer calls change the flags or the pressed set, then sync or jumpTo brings the
 * level to the new target. An animated change runs on a repeating timer, whose ticks ease the
 * level and signal it until the time is up.
 */
#include "ui/glass/lens_light.h"

#include <algorithm>

namespace velmina {

namespace {
constexpr Duration kLensFrameInterval = 16ms;
}

double easeOutCubic(double t)
{
    const double u = 1 - std::clamp(t, 0.0, 1.0);
    return 1 - u * u * u;
}

LensLight::LensLight(Clock *clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

double LensLight::target() const
{
    return !m_pressed.empty() ? 1.0 : restLevel();
}

void LensLight::setClock(Clock *clock)
{
    if (clock == m_clock)
        return;
    m_clock = clock;
    jumpTo(target());
}

// sync does nothing while disabled, so this jumps directly. An emphasis changed while off reaches
// the level when the lens is turned on again.
void LensLight::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    if (!on)
        m_pressed.clear();
    jumpTo(restLevel());
}

void LensLight::setInteractive(bool on)
{
    if (on == m_interactive)
        return;
    m_interactive = on;
    if (!on)
        m_pressed.clear();
    sync();
}

void LensLight::setEmphasized(bool on)
{
    if (on == m_emphasized)
        return;
    m_emphasized = on;
    sync();
}

void LensLight::setAnimationsEnabled(bool on)
{
    if (on == m_animations)
        return;
    m_animations = on;
    if (instant())
        sync();
}

void LensLight::setMotionAllowed(bool on)
{
    if (on == m_motionAllowed)
        return;
    m_motionAllowed = on;
    if (instant())
        jumpTo(target());
}

void LensLight::track(QPointF local, QSizeF box)
{
    if (!(box.width() > 0) || !(box.height() > 0))
        return;
    // Maps the box to -1..1 on both axes: x = 50 in a width of 200 gives -0.5. A pointer outside
    // the box is held at its edge.
    m_alignment = {std::clamp(local.x() / box.width() * 2 - 1, -1.0, 1.0),
                   std::clamp(local.y() / box.height() * 2 - 1, -1.0, 1.0)};
}

void LensLight::press(int pointer, QPointF local, QSizeF box)
{
    if (!m_enabled || !m_interactive)
        return;
    m_pressed.insert(pointer);
    track(local, box);
    Q_EMIT changed();
    sync();
}

void LensLight::move(int pointer, QPointF local, QSizeF box)
{
    if (!m_interactive || !m_pressed.count(pointer))
        return;
    track(local, box);
    Q_EMIT changed();
}

void LensLight::release(int pointer)
{
    if (!m_pressed.erase(pointer))
        return;
    sync();
}

void LensLight::sync()
{
    if (!m_enabled)
        return;
    const double to = target();
    if (instant()) {
        jumpTo(to);
        return;
    }
    // A run already heading to this target keeps its start time; restarting it for a second
    // pointer would delay its end.
    if (m_timer && to == m_to)
        return;
    if (!m_timer && to == m_value)
        return;
    // Starting from the current level lets a release in mid-rise turn back without a jump.
    m_from = m_value;
    m_to = to;
    m_duration = to > m_value ? Duration(90ms) : Duration(200ms);
    m_start = m_clock->monotonic();
    m_timer = m_clock->repeating(kLensFrameInterval, [this] { tick(); });
}

void LensLight::jumpTo(double value)
{
    m_timer.reset();
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT changed();
}

void LensLight::tick()
{
    const double t = double((m_clock->monotonic() - m_start).count()) / double(m_duration.count());
    if (t >= 1) {
        m_timer.reset();
        m_value = m_to;
    } else {
        // Halfway through a rise from 0.3 to 1 the curve gives 0.875, so the level is 0.3 + 0.7 *
        // 0.875 = 0.9125.
        m_value = m_from + (m_to - m_from) * easeOutCubic(t);
    }
    Q_EMIT changed();
}

} // namespace velmina
