/*
 * Turns loudness samples into bars, paints them, and keeps the zoom state that decides which part
 * of the recording is seen. Positions are fractions from 0 to 1, either of the whole recording or
 * of the visible window, and the offset is the recording fraction at the window's left edge. A
 * gesture runs from begin through updates to end, and its start values stay fixed so that each
 * update is computed afresh rather than added up. The spring changes only the zoom, so the offset
 * is clamped again whenever it is read.
 */
#include "ui/bubbles/voice_waveform.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

constexpr Duration kSpringFrame = std::chrono::milliseconds(16);
// Close enough to its target that the next frame would not move a pixel.
constexpr double kSpringRest = 0.001;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

} // namespace

const std::vector<double> &defaultVoiceWave()
{
    static const std::vector<double> wave{0.3,  0.48, 0.72, 0.42, 0.86, 0.58, 0.36, 0.68,
                                          0.92, 0.54, 0.76, 0.4,  0.62, 0.82, 0.46, 0.7};
    return wave;
}

std::vector<VoiceWaveBar> voiceWaveBars(const std::vector<double> &given, double progress, double width,
                                        double height)
{
    std::vector<VoiceWaveBar> bars;
    const std::vector<double> &s = given.empty() ? defaultVoiceWave() : given;
    // Written as negated comparisons so that a NaN size also gives no bars.
    if (!(width > 0) || !(height > 0))
        return bars;
    const int count = static_cast<int>(std::floor(width / kWaveBarPitch));
    if (count <= 0)
        return bars;
    // Rounds to whole bars: 25 bars at progress 0.5 give 13 played. Progress that is not finite
    // counts as 0.
    const int played = static_cast<int>(std::lround(count * (std::isfinite(progress) ? clamp01(progress) : 0.0)));
    const int n = static_cast<int>(s.size());
    // The last bar needs no gap after it. A width of 100 holds 25 bars spanning 24 × 4 + 2.25 =
    // 98.25, which leaves 0.875 on each side.
    const double group = (count - 1) * kWaveBarPitch + kWaveBarWidth;
    const double left = (width - group) / 2;
    bars.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Spreads the bars over the samples so that the first and last bars meet the first and
        // last samples. A single bar takes sample 0, since the division would be by zero.
        const int h = count == 1 ? 0 : static_cast<int>(std::lround(double(i) * (n - 1) / (count - 1)));
        const double mid = s[static_cast<std::size_t>(h)];
        const double before = h > 0 ? s[static_cast<std::size_t>(h - 1)] : mid;
        const double after = h + 1 < n ? s[static_cast<std::size_t>(h + 1)] : mid;
        // Smooths with weights 1, 2, 1, the sample itself standing in for a missing neighbour. The
        // default wave's first bar gets (0.3 + 0.6 + 0.48) / 4 = 0.345.
        const double level = clamp01((before + 2 * mid + after) / 4);
        const double barHeight = 3 + level * (height - 3);
        bars.push_back({QRectF(left + i * kWaveBarPitch, (height - barHeight) / 2, kWaveBarWidth, barHeight),
                        i < played, level});
    }
    return bars;
}

void paintVoiceWave(QPainter &painter, const QRectF &rect, const std::vector<double> &samples, double progress,
                    const QColor &played, const QColor &unplayed)
{
    const std::vector<VoiceWaveBar> bars = voiceWaveBars(samples, progress, rect.width(), rect.height());
    if (bars.empty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // One path per colour: two fills instead of one per bar.
    QPainterPath done;
    QPainterPath rest;
    const double r = kWaveBarWidth / 2;
    for (const VoiceWaveBar &bar : bars)
        (bar.played ? done : rest).addRoundedRect(bar.rect.translated(rect.topLeft()), r, r);
    painter.fillPath(done, played);
    painter.fillPath(rest, unplayed);
    painter.restore();
}

double VoiceWaveZoom::offset() const { return std::clamp(m_offset, 0.0, std::max(0.0, 1.0 - 1.0 / m_zoom)); }

VoiceWaveWindow VoiceWaveZoom::window(const std::vector<double> &given, double progress) const
{
    const std::vector<double> &s = given.empty() ? defaultVoiceWave() : given;
    VoiceWaveWindow out;
    const double z = m_zoom;
    const double o = offset();
    out.offset = o;
    const int n = static_cast<int>(s.size());
    if (z > 1) {
        // Rounds outwards to keep samples cut by the window's edges. With 16 samples, zoom 2 and
        // offset 0.25 this takes indexes 4 to 11.
        const int from = std::clamp(static_cast<int>(std::floor(n * o)), 0, n);
        const int to = std::clamp(static_cast<int>(std::min<double>(std::ceil((1.0 / z + o) * n), n)), from, n);
        out.samples.assign(s.begin() + from, s.begin() + to);
    } else {
        out.samples = s;
    }
    out.progress = clamp01((progress - o) * z);
    return out;
}

void VoiceWaveZoom::stop()
{
    if (m_spring)
        m_spring->cancel();
    m_spring.reset();
}

void VoiceWaveZoom::beginGesture(double focalFraction, bool pinch)
{
    stop();
    m_gestureStartZoom = m_zoom;
    m_offset = offset();
    // The anchor is the recording fraction under the focal point, which the updates then hold in
    // place.
    m_gestureAnchor = m_offset + clamp01(focalFraction) / m_gestureStartZoom;
    m_pinching = pinch;
}

void VoiceWaveZoom::updateGesture(double scale, double focalFraction, bool pinch)
{
    // Once a pinch is seen it lasts until the gesture ends, even if later steps report none.
    if (pinch)
        m_pinching = true;
    // An unzoomed wave does not pan.
    if (!m_pinching && m_gestureStartZoom <= 1)
        return;
    const double next = std::clamp(m_gestureStartZoom * (std::isfinite(scale) ? scale : 1.0), kMinZoom, kMaxZoom);
    // Solves for the offset that keeps the anchor under the focal point. With anchor 0.5 and zoom
    // 2, a focal point moving from 0.5 to 0.6 shifts the offset from 0.25 to 0.2.
    m_offset = std::clamp(m_gestureAnchor - clamp01(focalFraction) / next, 0.0, std::max(0.0, 1.0 - 1.0 / next));
    m_zoom = next;
}

// Starts no animation itself; the caller acts on the result.
bool VoiceWaveZoom::endGesture()
{
    m_pinching = false;
    return m_zoom < kSnapBack && m_zoom != 1.0;
}

double VoiceWaveZoom::seekFraction(double fraction) const { return clamp01(offset() + clamp01(fraction) / m_zoom); }

double VoiceWaveZoom::springValue(double from, double to, double seconds)
{
    const double omega = std::sqrt(kStiffness); // mass 1, critically damped
    const double t = std::max(0.0, seconds);
    return to + (from - to) * (1 + omega * t) * std::exp(-omega * t);
}

void VoiceWaveZoom::animateTo(double target, Clock &clock, bool animationsOn, std::function<void()> changed)
{
    stop();
    target = std::clamp(target, kMinZoom, kMaxZoom);
    if (!animationsOn || std::abs(m_zoom - target) < kSpringRest) {
        m_zoom = target;
        if (changed)
            changed();
        return;
    }
    m_springFrom = m_zoom;
    m_springTo = target;
    m_springStart = clock.monotonic();
    Clock *c = &clock;
    // The value comes from elapsed time, not from a frame count, so a late tick still lands on the
    // curve. The callback keeps a plain pointer to the clock, which must outlive the run.
    m_spring = clock.repeating(kSpringFrame, [this, c, changed = std::move(changed)] {
        const double seconds = std::chrono::duration<double>(c->monotonic() - m_springStart).count();
        double value = springValue(m_springFrom, m_springTo, seconds);
        const bool done = std::abs(value - m_springTo) < kSpringRest;
        if (done)
            value = m_springTo;
        m_zoom = std::clamp(value, kMinZoom, kMaxZoom);
        // Cancelled, not released: this runs inside the timer's own call.
        if (done)
            m_spring->cancel();
        if (changed)
            changed();
    });
}

} // namespace velmina
