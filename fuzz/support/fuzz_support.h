#pragma once

// What the record fuzzers share: a clock that stands still and a check that
// aborts (the fuzzer reports it).

#include "utils/clock.h"

#include <cstdint>
#include <cstdlib>

namespace velmina::fuzzing {

class StillClock final : public Clock {
public:
    std::int64_t nowMicros() const override { return 1'714'557'600'000'000; }
    Duration monotonic() const override { return Duration::zero(); }
    Timer singleShot(Duration, std::function<void()>) override { return nullptr; }
    Timer repeating(Duration, std::function<void()>) override { return nullptr; }
};

inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace velmina::fuzzing
