#pragma once

#include "config/performance_settings.h"
#include "utils/clock.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <optional>
#include <QtWidgets/QWidget>

namespace velmina {

class MediaSettings;

// How often decorative motion draws a frame.
inline constexpr Duration kMotionFrameInterval = std::chrono::milliseconds(16);

// The one driver of decorative looping animations (pulsing call buttons and
// the like). It repeats 0..1 over its period (or back and forth) only while
// it is enabled, its host widget is shown, the window does not ask for
// reduced motion and the performance settings allow motion; otherwise its
// timer stops and the value rests at 0. It resumes from where it rests.
class MotionLoop : public QObject {
    Q_OBJECT
public:
    MotionLoop(QWidget *host, Clock &clock, PerformanceSettings *performance, Duration period);
    ~MotionLoop() override;

    double value() const { return m_value; }
    bool isRunning() const { return bool(m_timer); }

    void setEnabled(bool on);
    // A pause by the person: the loop stops where it is and keeps that
    // value (whatever else allows it) until released.
    // `evenIfBarred`: the person asked for it, so reduced motion and the
    // performance settings no longer stop it (hiding still does).
    void hold();
    void release(bool evenIfBarred = false);
    bool isHeld() const { return m_held; }
    // The value shown while motion is barred (reduced motion, the
    // performance settings). Without one the loop rests at 0 whenever it
    // stops; with one, hidden or disabled it keeps its value.
    void setRestValue(double value);
    // A run of `passes` loops from the current value, the pass in progress
    // counting as the first; it ends held on `endValue` with finished().
    // Zero or less loops without end.
    void setPasses(int passes, double endValue);
    // A new period or direction restarts the loop.
    void setPeriod(Duration period);
    void setReverse(bool on);

Q_SIGNALS:
    void valueChanged(double value);
    void finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool tickerAllowed() const;
    bool barred() const;
    void watchMedia();
    void sync();
    void stop();
    void tick();
    double valueAt(double progress) const;

    QPointer<QWidget> m_host;
    Clock &m_clock;
    QPointer<PerformanceSettings> m_performance;
    QPointer<MediaSettings> m_media;
    Duration m_period;
    bool m_enabled = true;
    bool m_reverse = false;
    bool m_held = false;
    bool m_unbarred = false;
    int m_passes = 0;
    double m_endValue = 0;
    std::optional<double> m_restValue;
    Timer m_timer;
    Duration m_start{};
    double m_startPhase = 0;
    // Loops run since the count began: its fraction is the value (back and
    // forth, 0..2 is one loop there and back).
    double m_progress = 0;
    double m_value = 0;
};

} // namespace velmina
