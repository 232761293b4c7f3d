// The winter clock: no timer without listeners, at most 0.12 s across a
// gap, the slow beat on every third frame, and the frozen time of a picture;
// the frames a game asks for again from every frame come at the frame rate.

#include "winter_fixture.h"

#include "platform/app_lifecycle.h"

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

class WinterClockTest : public ::testing::Test {
protected:
    FakeClock clock;
    ManualFrames frames;
    ManualAppLifecycle lifecycle;
    int dropped = 0;
    WinterClock winter{{.clock = clock, .frames = frames, .lifecycle = &lifecycle, .onHidden = [this] { ++dropped; }}};

    // One tick of the timer and the frame it asks for, `gap` after the last.
    void frame(Duration gap = 16ms)
    {
        clock.advance(gap);
        frames.deliver(clock.monotonic());
    }
};

TEST(WinterFrames, AGameAskingFromEveryFrameRunsAtTheFrameRateNotTheLoopsPace)
{
    for (const Duration interval : {Duration(16ms), Duration(33ms)}) {
        FakeClock clock;
        EventLoopFrameScheduler frames(clock, [interval] { return interval; });
        std::vector<Duration> stamps;
        std::function<void(Duration)> onFrame = [&](Duration stamp) {
            stamps.push_back(stamp);
            frames.requestFrame(onFrame);
        };
        frames.requestFrame(onFrame);
        // A second caller in the same frame is answered with the first.
        int other = 0;
        frames.requestFrame([&](Duration) { ++other; });
        // The loop turning every millisecond for a second.
        for (int ms = 0; ms < 1000; ++ms)
            clock.advance(1ms);
        EXPECT_EQ(other, 1);
        const auto expected = 1000ms / interval + 1;
        EXPECT_EQ(qint64(stamps.size()), qint64(expected)) << "frames in a second at " << interval.count() << " us";
        for (std::size_t i = 1; i < stamps.size(); ++i)
            EXPECT_GE(stamps[i] - stamps[i - 1], interval) << i;
    }
}

TEST_F(WinterClockTest, NoTimerWithoutListenersAndNoneWhileHidden)
{
    EXPECT_EQ(clock.pendingTimers(), 0);
    {
        auto listener = winter.fast().listen([](double) {});
        EXPECT_TRUE(winter.ticking());
        lifecycle.set(LifecycleState::hidden);
        EXPECT_FALSE(winter.ticking());
        EXPECT_EQ(clock.pendingTimers(), 0);
        EXPECT_EQ(dropped, 1) << "the flake atlas goes with the background";
        lifecycle.set(LifecycleState::resumed);
        EXPECT_TRUE(winter.ticking());
    }
    EXPECT_FALSE(winter.ticking());
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(WinterClockTest, ResumeAfterAGapAdvancesAtMostAFraction)
{
    auto listener = winter.fast().listen([](double) {});
    frame();
    frame();
    const double before = winter.time();
    EXPECT_NEAR(before, 0.016, 1e-9);
    lifecycle.set(LifecycleState::hidden);
    clock.advance(30s);
    lifecycle.set(LifecycleState::resumed);
    frame();                        // the first frame after the restart adds nothing
    frame(std::chrono::seconds(5)); // a stalled frame adds at most 0.12 s
    EXPECT_NEAR(winter.time(), before + 0.12, 1e-9);
}

TEST_F(WinterClockTest, SlowBeatOnFramesOneFourSeven)
{
    std::vector<int> slowFrames;
    int handled = 0;
    auto fast = winter.fast().listen([&handled](double) { ++handled; });
    auto slow = winter.slow().listen([&](double) { slowFrames.push_back(handled); });
    for (int i = 0; i < 8; ++i)
        frame();
    EXPECT_EQ(slowFrames, (std::vector<int>{1, 4, 7}));
    // One frame a tick, however many ticks come before it.
    clock.advance(64ms);
    EXPECT_EQ(frames.pending(), 1);
}

TEST_F(WinterClockTest, FrozenTimeIsTwoPointFourUntilItHasMovedThenWhereItStopped)
{
    WinterTime still(winter, false);
    EXPECT_DOUBLE_EQ(still.value(), 2.4);
    EXPECT_FALSE(winter.ticking());
    still.setAnimate(true);
    frame();
    frame(100ms);
    const double moved = winter.time();
    EXPECT_DOUBLE_EQ(still.value(), moved);
    still.setAnimate(false);
    EXPECT_FALSE(winter.ticking());
    EXPECT_DOUBLE_EQ(still.value(), moved);
}

} // namespace
} // namespace velmina::testing
