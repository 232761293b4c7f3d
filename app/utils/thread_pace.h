#pragma once

#include <chrono>

namespace velmina {

// Keeps a background thread's work from holding a core the UI loop waits
// for. The kernel takes a core from a running thread only at its tick (4 ms
// on a kernel without a high-resolution one) unless that thread blocks, so
// a loop sharing one core with a long stretch of background work waits for
// all of it. Work done in short steps calls breathe() between them: once
// the thread has run a stretch since it last rested, it rests now.
class ThreadPace {
public:
    void breathe();
    // The thread has just waited (for the disk): the core was the others'
    // meanwhile, and a stretch starts now. Without it, a small write that
    // waited for its sync would rest again for nothing.
    void rested() { m_since = std::chrono::steady_clock::now(); }

private:
    // Short enough that a loop turn and a stretch together stay well under
    // the 2 ms a turn may take.
    static constexpr std::chrono::microseconds kStretch{300};
    std::chrono::steady_clock::time_point m_since = std::chrono::steady_clock::now();
};

} // namespace velmina
