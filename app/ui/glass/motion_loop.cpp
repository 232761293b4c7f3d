/*
 * Drives one looping value from a repeating clock timer. Every change of condition (the enabled
 * flag, a hold, host visibility, media or performance settings) goes through sync(), which either
 * starts the timer or stops it and settles the value. While it runs, tick() derives the value from
 * the time elapsed since the start and announces it.
 */
#include "ui/glass/motion_loop.h"

#include "theme/media_settings.h"

#include <QtCore/QEvent>
#include <cmath>

namespace velmina {

MotionLoop::MotionLoop(QWidget *host, Clock &clock, PerformanceSettings *performance, Duration period)
    : QObject(host)
    , m_host(host)
    , m_clock(clock)
    , m_performance(performance)
    , m_period(period)
{
    if (performance)
        connect(performance, &PerformanceSettings::changed, this, &MotionLoop::sync);
    host->installEventFilter(this);
    watchMedia();
    sync();
}

MotionLoop::~MotionLoop() = default;

void MotionLoop::watchMedia()
{
    MediaSettings *media = MediaSettings::nearest(m_host);
    // Without this check, a second connection to the same settings would run sync() twice per
    // change.
    if (media == m_media)
        return;
    if (m_media)
        disconnect(m_media, nullptr, this, nullptr);
    m_media = media;
    if (media)
        connect(media, &MediaSettings::changed, this, &MotionLoop::sync);
}

bool MotionLoop::tickerAllowed() const { return m_host && m_host->isVisible(); }

bool MotionLoop::barred() const
{
    return !m_unbarred && ((m_media && m_media->reducedMotion()) || (m_performance && !m_performance->motionAllowed()));
}

bool MotionLoop::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
            // Queued, so visibility is read after the show or hide has been dealt with; a quick
            // hide and show settles on the final state.
            QMetaObject::invokeMethod(this, &MotionLoop::sync, Qt::QueuedConnection);
            break;
        case QEvent::ParentChange:
            watchMedia();
            sync();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void MotionLoop::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    sync();
}

void MotionLoop::hold()
{
    if (m_held)
        return;
    m_held = true;
    stop();
}

void MotionLoop::release(bool evenIfBarred)
{
    if (!m_held && !evenIfBarred)
        return;
    m_held = false;
    // Once lifted, the bar stays lifted: a later plain release() does not bring it back.
    m_unbarred = m_unbarred || evenIfBarred;
    sync();
}

void MotionLoop::setRestValue(double value)
{
    m_restValue = value;
    sync();
}

void MotionLoop::setPasses(int passes, double endValue)
{
    m_passes = passes;
    m_endValue = endValue;
    // The count starts afresh from where the loop stands now.
    m_progress = m_value;
    if (m_timer) {
        stop();
        sync();
    }
}

void MotionLoop::setPeriod(Duration period)
{
    if (period == m_period)
        return;
    // sync() leaves a running timer alone, so the loop must stop first to take a new start time
    // and phase.
    stop();
    m_period = period;
    m_progress = m_value;
    sync();
}

void MotionLoop::setReverse(bool on)
{
    if (on == m_reverse)
        return;
    stop();
    m_reverse = on;
    m_progress = m_value;
    sync();
}

void MotionLoop::sync()
{
    const bool run = m_enabled && tickerAllowed() && !barred() && m_period > Duration::zero();
    if (m_held) {
        stop();
        return;
    }
    if (!run) {
        stop();
        // With a rest value set, a hidden or disabled loop freezes where it is; only a barred one
        // jumps to the rest value.
        if (m_restValue && !barred())
            return;
        const double rest = m_restValue.value_or(0);
        if (m_value != rest) {
            m_value = rest;
            Q_EMIT valueChanged(m_value);
        }
        return;
    }
    if (m_timer)
        return;
    m_start = m_clock.monotonic();
    // A loop that was hidden or paused goes on counting its passes where
    // it stopped; one that came to rest starts from its rest.
    if (valueAt(m_progress) != m_value)
        m_progress = m_value;
    m_startPhase = m_progress;
    m_timer = m_clock.repeating(kMotionFrameInterval, [this] { tick(); });
}

double MotionLoop::valueAt(double progress) const
{
    if (!m_reverse)
        return std::fmod(progress, 1.0);
    // Progress 1.3 gives phase 1.3 and value 0.7, on the way back.
    const double phase = std::fmod(progress, 2.0);
    return phase <= 1 ? phase : 2 - phase;
}

void MotionLoop::stop()
{
    m_timer.reset();
}

void MotionLoop::tick()
{
    // Measured from the start rather than added per frame, so late ticks don't slow the loop:
    // phase 0.25 plus half a period gives 0.75.
    const double elapsed = double((m_clock.monotonic() - m_start).count()) / double(m_period.count());
    m_progress = m_startPhase + elapsed;
    if (!m_reverse && m_passes > 0 && m_progress >= m_passes) {
        m_value = m_endValue;
        // Held before the signals go out, so a slot that calls release() can start the loop again.
        m_held = true;
        stop();
        Q_EMIT valueChanged(m_value);
        Q_EMIT finished();
        return;
    }
    m_value = valueAt(m_progress);
    Q_EMIT valueChanged(m_value);
}

} // namespace velmina
