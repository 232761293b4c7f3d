#pragma once

// A voice note's wave: thin rounded bars whose heights follow the recorded
// loudness, the played ones in one colour. The zoomable wave lets the user
// look closer (Ctrl+wheel or a touchpad pinch, up to four times), drag the
// zoomed window and click to seek. Pure rules and a small state; the zoom's
// spring runs on the state's clock.

#include "utils/clock.h"

#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace velmina {

// The fixed wave of a note that came without samples.
const std::vector<double> &defaultVoiceWave();

struct VoiceWaveBar {
    QRectF rect;
    bool played = false;
    double level = 0;
};

inline constexpr double kWaveBarPitch = 4;
inline constexpr double kWaveBarWidth = 2.25;

// The bars for `samples` (the default wave when empty) in an area of
// `width` × `height`, with the played fraction `progress`.
std::vector<VoiceWaveBar> voiceWaveBars(const std::vector<double> &samples, double progress, double width,
                                        double height);
void paintVoiceWave(QPainter &painter, const QRectF &rect, const std::vector<double> &samples, double progress,
                    const QColor &played, const QColor &unplayed);

// What the zoomed wave shows: the slice of samples and the progress within it.
struct VoiceWaveWindow {
    std::vector<double> samples;
    double progress = 0;
    double offset = 0; // in use, after clamping
};

// The zoom, pan and seek of one note's wave, kept by message id for as long
// as its row lives in the list.
class VoiceWaveZoom {
public:
    static constexpr double kMinZoom = 1.0;
    static constexpr double kMaxZoom = 4.0;
    // A pinch released below this springs back to no zoom.
    static constexpr double kSnapBack = 1.12;
    static constexpr double kStiffness = 410;

    double zoom() const { return m_zoom; }
    double storedOffset() const { return m_offset; }
    // The offset in use for the current zoom.
    double offset() const;
    void setOffset(double offset) { m_offset = offset; }

    // The slice of `samples` (none or empty: the default wave) and the
    // progress of the whole recording as seen through the window.
    VoiceWaveWindow window(const std::vector<double> &samples, double progress) const;

    // A scale gesture: its start at the focal fraction (0..1 of the view),
    // its steps with the scale since the start (a drag steps with scale 1),
    // and its end.
    void beginGesture(double focalFraction, bool pinch);
    void updateGesture(double scale, double focalFraction, bool pinch);
    // True when the end starts a spring back to 1.
    bool endGesture();
    // Where a click at `fraction` of the view lands in the recording.
    double seekFraction(double fraction) const;

    // Animates to `target` on `clock` (at once when animations are off);
    // `changed` is called at every step.
    void animateTo(double target, Clock &clock, bool animationsOn, std::function<void()> changed);
    bool animating() const { return m_spring && m_spring->isActive(); }
    // The value of a critically damped spring from `from` to `to` after `t`
    // seconds (no overshoot).
    static double springValue(double from, double to, double seconds);

private:
    void stop();

    double m_zoom = 1.0;
    double m_offset = 0;
    double m_gestureStartZoom = 1.0;
    double m_gestureAnchor = 0;
    bool m_pinching = false;
    Timer m_spring;
    double m_springFrom = 1.0;
    double m_springTo = 1.0;
    Duration m_springStart{};
};

} // namespace velmina
