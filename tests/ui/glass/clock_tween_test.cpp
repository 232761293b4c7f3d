// The eased value on the fake clock: it reaches its target at the end and
// stops ticking, a new target starts from the value shown, and a zero
// duration jumps.

#include "support/fake_clock.h"

#include "ui/glass/clock_tween.h"

#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

using std::chrono::milliseconds;

// Moves a fake clock by hand, so a tween's value can be checked at chosen moments without real
// waiting. Linear curves make the expected value plain arithmetic.
TEST(ClockTweenTest, ReachesItsTargetAndStops)
{
    FakeClock clock;
    ClockTween tween(clock, 0, QEasingCurve::Linear);
    int changes = 0;
    QObject::connect(&tween, &ClockTween::valueChanged, [&] { ++changes; });
    tween.animateTo(1, milliseconds(160));
    EXPECT_TRUE(tween.isRunning());
    clock.advance(milliseconds(80));
    // 80 of 160 ms is half way; the tolerance of 0.11 allows about 17 ms of lag between ticks.
    EXPECT_NEAR(tween.value(), 0.5, 0.11);
    // 180 ms in all overshoots the 160, yet the value must end at exactly 1.
    clock.advance(milliseconds(100));
    EXPECT_DOUBLE_EQ(tween.value(), 1);
    EXPECT_FALSE(tween.isRunning());
    const int seen = changes;
    clock.advance(milliseconds(500));
    EXPECT_EQ(changes, seen) << "a tween at rest still ticks";
}

TEST(ClockTweenTest, ANewTargetStartsFromTheShownValue)
{
    FakeClock clock;
    ClockTween tween(clock, 0, QEasingCurve::Linear);
    tween.animateTo(1, milliseconds(160));
    clock.advance(milliseconds(80));
    // Read back rather than taken as 0.5, since the last tick may lag behind the clock.
    const double middle = tween.value();
    tween.animateTo(0, milliseconds(160));
    EXPECT_DOUBLE_EQ(tween.value(), middle) << "the turn jumped";
    clock.advance(milliseconds(16));
    EXPECT_LT(tween.value(), middle);
    EXPECT_GT(tween.value(), 0);
    clock.advance(milliseconds(200));
    EXPECT_DOUBLE_EQ(tween.value(), 0);
}

TEST(ClockTweenTest, AZeroDurationJumpsAndStopsARunningTween)
{
    FakeClock clock;
    ClockTween tween(clock, 1, QEasingCurve::OutBack);
    tween.animateTo(2, milliseconds(220));
    clock.advance(milliseconds(32));
    tween.animateTo(0.5, Duration::zero());
    EXPECT_DOUBLE_EQ(tween.value(), 0.5);
    EXPECT_FALSE(tween.isRunning());
    // 332 ms in all is past the first run's 220, so a run left alive would have moved the value
    // towards 2.
    clock.advance(milliseconds(300));
    EXPECT_DOUBLE_EQ(tween.value(), 0.5);
}

} // namespace
} // namespace velmina::testing
