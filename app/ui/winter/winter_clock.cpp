/*
 * Drives the winter effects from one repeating timer that runs only while someone listens and the
 * app is resumed. Each timer tick asks the frame scheduler for a frame; the frame's stamp advances
 * the time, which then goes out through the fast beat and, on every third frame, the slow one.
 * Listener handles count themselves in and out through retain(), which starts and stops the timer.
 * WinterTime sits on top and switches between the running time and a frozen one.
 */
#include "ui/winter/winter_clock.h"

#include "config/performance_settings.h"
#include "platform/app_lifecycle.h"

#include <QtCore/QTimer>
#include <algorithm>

namespace velmina {

void EventLoopFrameScheduler::requestFrame(std::function<void(Duration stamp)> onFrame)
{
    m_waiting.push_back(std::move(onFrame));
    if (m_next && m_next->isActive())
        return;
    const Duration now = m_clock.monotonic();
    // With the last frame at 100 ms and an interval of 16 ms, a request at 105 ms waits 11 ms,
    // while one at 130 ms is overdue and waits zero.
    const Duration due = m_lastFrame ? *m_lastFrame + m_interval() : now;
    m_next = m_clock.singleShot(std::max(Duration::zero(), due - now), [this] { frame(); });
}

void EventLoopFrameScheduler::frame()
{
    const Duration stamp = m_clock.monotonic();
    m_lastFrame = stamp;
    std::vector<std::function<void(Duration)>> waiting;
    // Callbacks may ask for another frame while they run. The swap sends those requests into a
    // fresh list, so the loop's vector does not change under it.
    waiting.swap(m_waiting);
    for (const auto &onFrame : waiting)
        onFrame(stamp);
}

WinterBeat::Listener::Listener(WinterBeat &beat, std::function<void(double)> onBeat)
    : m_beat(&beat)
    , m_connection(QObject::connect(&beat, &WinterBeat::beat, &beat, std::move(onBeat)))
{
    ++beat.m_listeners;
    beat.m_clock.retain(1);
}

WinterBeat::Listener::~Listener()
{
    if (!m_beat)
        return;
    QObject::disconnect(m_connection);
    --m_beat->m_listeners;
    m_beat->m_clock.retain(-1);
}

std::unique_ptr<WinterBeat::Listener> WinterBeat::listen(std::function<void(double)> onBeat)
{
    return std::make_unique<Listener>(*this, std::move(onBeat));
}

void WinterBeat::set(double value)
{
    // Stored even when nobody listens, so value() keeps up with the clock for later listeners.
    m_value = value;
    if (m_listeners > 0)
        Q_EMIT beat(value);
}

WinterClock::WinterClock(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
}

WinterClock::~WinterClock() { *m_alive = false; }

Duration WinterClock::frameInterval() const
{
    return m_deps.performance ? m_deps.performance->frameInterval() : Duration(std::chrono::milliseconds(16));
}

void WinterClock::retain(int delta)
{
    m_users += delta;
    // Only the step from no users to one starts the clock; going from two to one also leaves one
    // user, hence the check on delta.
    if (delta > 0 && m_users == 1) {
        if (m_deps.lifecycle)
            connect(m_deps.lifecycle, &AppLifecycle::stateChanged, this, &WinterClock::lifecycleChanged);
        m_active = !m_deps.lifecycle || m_deps.lifecycle->isResumed();
        start();
    } else if (m_users == 0) {
        if (m_deps.lifecycle)
            disconnect(m_deps.lifecycle, nullptr, this, nullptr);
        stop();
    }
}

void WinterClock::start()
{
    if (m_timer || !m_active || m_users == 0)
        return;
    m_interval = frameInterval();
    m_timer = m_deps.clock.repeating(m_interval, [this] { tick(); });
}

void WinterClock::stop()
{
    m_timer.reset();
    // The first frame after a restart adds no time.
    m_last.reset();
}

void WinterClock::tick()
{
    // At most one frame is outstanding. Ticks that come before it is answered are dropped, so a
    // slow scheduler does not build up a queue.
    if (m_frameRequested)
        return;
    m_frameRequested = true;
    m_deps.frames.requestFrame([this, alive = m_alive](Duration stamp) {
        if (*alive)
            onFrame(stamp);
    });
}

void WinterClock::onFrame(Duration stamp)
{
    m_frameRequested = false;
    // The clock stopped after this frame was requested, so it must not move the time.
    if (!m_timer)
        return;
    const std::optional<Duration> previous = m_last;
    m_last = stamp;
    // A stalled frame or a return from the background moves effects on by
    // at most 0.12 s instead of jumping.
    if (previous)
        m_time += std::clamp(std::chrono::duration<double>(stamp - *previous).count(), 0.0, 0.12);
    m_fast.set(m_time);
    if (m_frames++ % 3 == 0)
        m_slow.set(m_time);
    // The repeating timer keeps the interval it was made with, so a changed setting needs a new
    // timer. If a beat's receiver has just let go of the last listener, start() sees no users and
    // does nothing.
    if (frameInterval() != m_interval) {
        stop();
        start();
    }
}

void WinterClock::lifecycleChanged()
{
    const LifecycleState state = m_deps.lifecycle->state();
    // Any state other than resumed stops the clock, but only hidden runs the callback.
    if (state == LifecycleState::hidden && m_deps.onHidden)
        m_deps.onHidden();
    m_active = state == LifecycleState::resumed;
    if (m_active)
        start();
    else
        stop();
}

WinterTime::WinterTime(WinterClock &clock, bool animate, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
    setAnimate(animate);
}

void WinterTime::setAnimate(bool animate)
{
    if (animate == animates())
        return;
    if (animate) {
        m_listener = m_clock.fast().listen([this](double) { Q_EMIT changed(); });
    } else {
        // The picture stops where it was instead of jumping.
        m_frozen = m_clock.fast().value();
        m_listener.reset();
    }
    Q_EMIT changed();
}

double WinterTime::value() const { return animates() ? m_clock.fast().value() : m_frozen; }

} // namespace velmina
