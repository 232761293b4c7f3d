#pragma once

#include "utils/clock.h"

#include <functional>

namespace velmina {

// Runs an action once a delay has passed since the last restart: a burst of
// changes does its work once, after the burst. Restarting does not replace
// the running timer (a socket flood restarts thousands of times a second,
// and each replacement costs a timer registration): the timer keeps running
// and, when it fires before the latest deadline, starts again for what is
// left. The action runs at the same moment as with a replaced timer.
class DebouncedTimer {
public:
    DebouncedTimer(Clock &clock, Duration delay, std::function<void()> action);
    DebouncedTimer(const DebouncedTimer &) = delete;
    DebouncedTimer &operator=(const DebouncedTimer &) = delete;

    void restart();
    void cancel() { m_timer.reset(); }
    bool isPending() const { return m_timer != nullptr; }

private:
    void arm(Duration delay);
    void fire();

    Clock &m_clock;
    Duration m_delay;
    std::function<void()> m_action;
    Duration m_deadline{0}; // on the monotonic clock
    Timer m_timer;
};

} // namespace velmina
