#pragma once

#include "utils/clock.h"

#include <map>
#include <memory>

namespace velmina::testing {

// A clock that moves only when told. advance() fires due timers in deadline
// order (ties in the order they were set), moving "now" to each deadline
// before its callback runs, so code sees the time it expects.
class FakeClock final : public Clock {
public:
    explicit FakeClock(std::int64_t startMicros = 1'767'225'600'000'000); // 2026-01-01T00:00:00Z
    // What still waits on this clock ends with it (while its timers exist),
    // and a timer that outlives it (held by a recording a detached task
    // still winds down) cancels nothing of it.
    ~FakeClock() override;

    std::int64_t nowMicros() const override { return m_wallStart + m_elapsed.count(); }
    Duration monotonic() const override { return m_elapsed; }
    Timer singleShot(Duration delay, std::function<void()> callback) override;
    Timer repeating(Duration interval, std::function<void()> callback) override;

    void advance(Duration by);
    // Fires what is due now (a zero delay) without moving time.
    void runDue() { advance(Duration::zero()); }
    int pendingTimers() const { return static_cast<int>(m_entries.size()); }
    // Whether a timer is set to fire exactly `delay` from now: a wait the
    // code has just begun. A test that moves the clock for such a wait must
    // first see it begun, or the move comes too early and the wait never ends.
    bool hasTimerDueIn(Duration delay) const
    {
        const auto first = m_entries.lower_bound({m_elapsed + delay, 0});
        return first != m_entries.end() && first->first.first == m_elapsed + delay;
    }
    // Moves the wall clock alone (a user changing the system time).
    void setWallMicros(std::int64_t micros) { m_wallStart = micros - m_elapsed.count(); }

private:
    struct Entry;
    friend class FakeTimer;
    using Key = std::pair<Duration, std::uint64_t>;
    Key schedule(Duration due, std::shared_ptr<Entry> entry);

    std::int64_t m_wallStart;
    Duration m_elapsed{0};
    std::uint64_t m_sequence = 0;
    std::map<Key, std::shared_ptr<Entry>> m_entries;
};

} // namespace velmina::testing
