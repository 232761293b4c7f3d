#pragma once

#include <QtCore/QDateTime>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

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
    // object: callers re-check what they touch after it returns.
    QCoro::Task<> sleep(Duration delay);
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
