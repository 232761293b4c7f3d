#pragma once

// Swipe to reply on the painted rows: the user drags a message to the left;
// past 45 px the reply icon behind it pops and a light impact plays, and
// letting go while armed starts a reply to that message. The row then
// springs back (mass 1, stiffness 520, critically damped) on the injected
// clock, so one swipe costs no real time in tests.
//
// One swipe runs at a time: the row under the finger, by its key. A drag
// that starts while a row settles takes over from its current shift.

#include "utils/clock.h"

#include <QtCore/QString>
#include <functional>
#include <optional>

namespace velmina {

class SwipeToReply {
public:
    static constexpr double kArmAt = 45;
    static constexpr double kDragLimit = 270;
    static constexpr double kMaxVelocity = 4000;
    static constexpr double kStiffness = 520;
    static constexpr Duration kPop = std::chrono::milliseconds(280);
    static constexpr double kIconInset = 16;
    static constexpr double kIconSize = 22;
    static constexpr double kIconPadding = 8;

    struct Hooks {
        // The light impact when the swipe arms.
        std::function<void()> armed;
        // Asked to repaint while the row moves.
        std::function<void()> repaint;
    };

    explicit SwipeToReply(Clock &clock, Hooks hooks = {});
    ~SwipeToReply();

    // The shift shown for a drag of `distance` px to the left: the drag
    // itself up to 45, rubber-banded beyond (82.5 at the 270 limit, never 90).
    static double shiftForDrag(double distance);

    void setReducedMotion(bool reduced) { m_reducedMotion = reduced; }
    // Drag start on a row: a settling row is caught where it is.
    void begin(const QString &key);
    // A horizontal move of the finger (negative to the left).
    void update(double dx);
    // The finger lifted with its horizontal velocity (px/s); true when the
    // swipe was armed, so a reply starts (before the row moves back).
    bool end(double velocity);
    // The drag was taken away: back without a reply.
    void cancel();
    // Settles at once (the row may no longer be swiped).
    void stop();

    bool dragging() const { return m_dragging; }
    bool armed() const { return m_armed; }
    const QString &key() const { return m_key; }
    // The row's horizontal shift (0 at rest, negative to the left).
    double shift(const QString &key) const;
    // The reply icon behind the row: its opacity (0: not drawn) and scale.
    double iconOpacity(const QString &key) const;
    double iconScale(const QString &key) const;
    bool settling() const { return m_spring != nullptr; }

private:
    void settle(double velocity);
    void tick();
    double popScale() const;
    double currentShift() const;

    Clock &m_clock;
    Hooks m_hooks;
    bool m_reducedMotion = false;
    QString m_key;
    bool m_dragging = false;
    bool m_armed = false;
    double m_drag = 0; // 0 … -270
    double m_shift = 0;
    // The spring back: start shift, start velocity and start time.
    double m_springFrom = 0;
    double m_springVelocity = 0;
    Duration m_springStart{};
    Timer m_spring;
    Timer m_ticker; // the pop while the finger holds the row
    std::optional<Duration> m_popStart;
};

} // namespace velmina
