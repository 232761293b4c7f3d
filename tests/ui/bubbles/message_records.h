#pragma once

// A message record for the bubble tests, read from its map as the stores
// read one.

#include "models/message.h"
#include "support/fake_clock.h"

namespace velmina::testing {

// An unreadable or missing creation time reads as the test clock's start.
inline MessagePtr record(const Json &json)
{
    static const FakeClock clock;
    return Message::fromJson(json, clock);
}

} // namespace velmina::testing
