#pragma once

#include <QtCore/QDateTime>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include <qcoro/qcorotask.h>

namespace velmina {

using Duration = std::chrono::microseconds;
using namespace std::chrono_literals;

// A running single-shot or repeating timer. Destroying the handle cancels it,
// so an owner that dies takes its timers with it.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};
using Timer = std::unique_ptr<TimerHandle>;

// What a wait on a clock throws when the clock ends before the wait does:
// the waiting coroutine and those awaiting it unwind and their frames are
// freed, instead of staying suspended on a timer that will never fire.
class WaitCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "the clock waited on has ended"; }
};

class Clock;

// A wait registered with its clock so that the clock's end can end it
// (`Clock::cancelWaits`). Lives in the waiting coroutine's frame.
class ClockWait {
public:
    ClockWait(Clock &clock, std::function<void()> onCancel);
    ~ClockWait();
    ClockWait(const ClockWait &) = delete;
    ClockWait &operator=(const ClockWait &) = delete;

private:
    friend class Clock;
    Clock *m_clock;
    std::function<void()> m_onCancel;
    ClockWait *m_prev = nullptr;
    ClockWait *m_next = nullptr;
};

// The one source of time. Everything that stamps, waits or times out takes a
// Clock, so tests can run a 45 s time-out without waiting 45 s.
class Clock {
public:
    virtual ~Clock() = default;

    // Wall time, microseconds since the Unix epoch (UTC).
    virtual std::int64_t nowMicros() const = 0;
    // Monotonic time since an arbitrary start; never goes back.
    virtual Duration monotonic() const = 0;

    virtual Timer singleShot(Duration delay, std::function<void()> callback) = 0;
    virtual Timer repeating(Duration interval, std::function<void()> callback) = 0;

    // Local wall time with millisecond resolution, for display and log stamps.
    QDateTime nowLocal() const;
    std::int64_t nowMillis() const { return nowMicros() / 1000; }

    // Suspends the calling coroutine for the delay. The wait is not tied to any
    // object: callers re-check what they touch after it returns. Throws
    // `WaitCancelled` when the clock ends first.
    QCoro::Task<> sleep(Duration delay);

    // Ends every registered wait (each `sleep` throws `WaitCancelled`). With
    // `forGood`, every later one ends at once too: a clock whose timers live
    // in its own members does that first thing in its destructor, while they
    // still exist.
    void cancelWaits(bool forGood = false);

private:
    friend class ClockWait;
    void link(ClockWait *wait);
    void unlink(ClockWait *wait);

    std::mutex m_waitsLock;
    ClockWait *m_waits = nullptr;
    bool m_ended = false;
};

// The real clock: Qt timers on the calling thread's event loop.
class SystemClock final : public Clock {
public:
    std::int64_t nowMicros() const override;
    Duration monotonic() const override;
    Timer singleShot(Duration delay, std::function<void()> callback) override;
    Timer repeating(Duration interval, std::function<void()> callback) override;
};

} // namespace velmina
