#include "support/fake_clock.h"
#include "support/test_support.h"
#include "utils/async.h"

#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::FakeClock;

TEST(FakeClock, FiresTimersInDeadlineOrderAtTheirOwnTime)
{
    FakeClock clock;
    std::vector<std::pair<int, Duration>> fired;
    auto a = clock.singleShot(300ms, [&] { fired.emplace_back(3, clock.monotonic()); });
    auto b = clock.singleShot(100ms, [&] { fired.emplace_back(1, clock.monotonic()); });
    auto c = clock.singleShot(100ms, [&] { fired.emplace_back(2, clock.monotonic()); });
    auto cancelled = clock.singleShot(200ms, [&] { fired.emplace_back(99, clock.monotonic()); });
    cancelled.reset();

    clock.advance(250ms);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0], std::make_pair(1, Duration(100ms)));
    EXPECT_EQ(fired[1], std::make_pair(2, Duration(100ms)));
    EXPECT_EQ(clock.monotonic(), Duration(250ms));
    clock.advance(50ms);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[2].first, 3);
    EXPECT_FALSE(a->isActive());
}

TEST(FakeClock, RepeatingTimerAndTimersSetFromCallbacks)
{
    FakeClock clock;
    int ticks = 0;
    Timer nested;
    std::vector<Duration> nestedAt;
    auto repeat = clock.repeating(30s, [&] {
        ++ticks;
        nested = clock.singleShot(1s, [&] { nestedAt.push_back(clock.monotonic()); });
    });
    clock.advance(95s);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(nestedAt, (std::vector<Duration>{31s, 61s, 91s}));
    repeat.reset();
    clock.advance(60s);
    EXPECT_EQ(ticks, 3);
}

TEST(FakeClock, SleepAndWaitAtMost)
{
    FakeClock clock;
    bool woke = false;
    auto sleeper = [](Clock &clock, bool &woke) -> QCoro::Task<> {
        co_await clock.sleep(45s);
        woke = true;
    }(clock, woke);
    clock.advance(44s);
    EXPECT_FALSE(woke);
    clock.advance(1s);
    EXPECT_TRUE(woke);

    // A job that outlives its limit times out; the job itself goes on.
    bool jobDone = false;
    std::optional<WaitOutcome> outcome;
    auto waiter = [](Clock &clock, bool &jobDone, std::optional<WaitOutcome> &outcome) -> QCoro::Task<> {
        auto job = [](Clock &clock, bool &done) -> QCoro::Task<> {
            co_await clock.sleep(10s);
            done = true;
        };
        auto result = co_await waitAtMost(clock, 2s, job(clock, jobDone));
        outcome = result.outcome;
    }(clock, jobDone, outcome);
    clock.advance(2s);
    EXPECT_EQ(outcome, WaitOutcome::TimedOut);
    clock.advance(8s);
    EXPECT_TRUE(jobDone);

    // A failing job is reported as failed, not thrown.
    std::optional<WaitOutcome> failed;
    auto failing = [](Clock &clock, std::optional<WaitOutcome> &out) -> QCoro::Task<> {
        auto job = [](Clock &clock) -> QCoro::Task<> {
            co_await clock.sleep(1s);
            throw std::runtime_error("boom");
        };
        out = (co_await waitAtMost(clock, 5s, job(clock))).outcome;
    }(clock, failed);
    clock.advance(1s);
    EXPECT_EQ(failed, WaitOutcome::Failed);
}
