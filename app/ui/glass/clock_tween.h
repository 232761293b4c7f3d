#pragma once

// A value eased from where it stands to a target over a duration, on the
// injected clock (so tests move it with the fake one). A new target starts
// from the value shown at that moment; a zero duration jumps. It ticks only
// while it moves.

#include "utils/clock.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QObject>

namespace velmina {

class ClockTween : public QObject {
    Q_OBJECT
public:
    ClockTween(Clock &clock, double value, QEasingCurve curve, QObject *parent = nullptr);

    double value() const { return m_value; }
    double target() const { return m_to; }
    bool isRunning() const { return bool(m_timer); }

    void animateTo(double target, Duration duration);

Q_SIGNALS:
    void valueChanged(double value);

private:
    void tick();

    Clock &m_clock;
    QEasingCurve m_curve;
    double m_value;
    double m_from;
    double m_to;
    Duration m_start{};
    Duration m_duration{};
    Timer m_timer;
};

} // namespace velmina
