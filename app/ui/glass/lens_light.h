#pragma once

#include "utils/clock.h"

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <set>

namespace velmina {

// The highlight of a lens: it rises to 1 while a pointer is pressed on an
// interactive lens (90 ms), rests at 0.3 when emphasized, else at 0 (200 ms
// back), and leans toward the last pointer. It jumps instead of animating
// when animations are off, the window asks for reduced motion, the lens is
// hidden or there is no clock; a resting light runs no timer.
class LensLight : public QObject {
    Q_OBJECT
public:
    static constexpr QPointF restingAlignment{-0.65, -0.85};

    explicit LensLight(Clock *clock, QObject *parent = nullptr);

    double value() const { return m_value; }
    double target() const;
    QPointF alignment() const { return m_alignment; }
    bool isAnimating() const { return bool(m_timer); }
    bool isPressed() const { return !m_pressed.empty(); }

    // Without a clock the light jumps.
    void setClock(Clock *clock);

    // Turning the lens off lets go of every pointer; either way the light
    // goes to its rest level.
    void setEnabled(bool on);
    void setInteractive(bool on);
    void setEmphasized(bool on);
    void setAnimationsEnabled(bool on);
    // Reduced motion, or the lens not on screen.
    void setMotionAllowed(bool on);

    // Pointer events; the position is in the lens's box of the given size.
    void press(int pointer, QPointF local, QSizeF box);
    void move(int pointer, QPointF local, QSizeF box);
    void release(int pointer);

Q_SIGNALS:
    void changed();

private:
    bool instant() const { return !m_animations || !m_motionAllowed || !m_clock; }
    double restLevel() const { return m_emphasized ? 0.3 : 0.0; }
    void track(QPointF local, QSizeF box);
    void sync();
    void jumpTo(double value);
    void tick();

    Clock *m_clock;
    Timer m_timer;
    double m_value = 0;
    double m_from = 0;
    double m_to = 0;
    Duration m_start{};
    Duration m_duration{};
    QPointF m_alignment = restingAlignment;
    std::set<int> m_pressed;
    bool m_enabled = true;
    bool m_interactive = false;
    bool m_emphasized = false;
    bool m_animations = true;
    bool m_motionAllowed = true;
};

// Ease-out cubic, the curve of the light.
double easeOutCubic(double t);

} // namespace velmina
