/*
 * Checks timers, coroutine sleeps, time-limited waits and the debounced timer, nearly all on a
 * FakeClock that moves when a test advances it. Each advance runs the callbacks and resumes the
 * coroutines that fall due on the way, so exact moments can be compared without real waiting.
 * Timers live as long as their handles, and dropping a handle cancels its timer. One test uses the
 * SystemClock and the Qt event loop to see where an error thrown in a timer goes. Tests that
 * install the process-wide error handler remove it before their locals go.
 */
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "utils/async.h"
#include "utils/debounced_timer.h"
#include "utils/error_report.h"

#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::FakeClock;

TEST(FakeClock, FiresTimersInDeadlineOrderAtTheirOwnTime)
{
    FakeClock clock;
    std::vector<std::pair<int, Duration>> fired;
    // Set in the order 300, 100, 100 so that firing by deadline differs from firing by
    // registration. The two 100ms timers must keep the order they were set in.
    auto a = clock.singleShot(300ms, [&] { fired.emplace_back(3, clock.monotonic()); });
    auto b = clock.singleShot(100ms, [&] { fired.emplace_back(1, clock.monotonic()); });
    auto c = clock.singleShot(100ms, [&] { fired.emplace_back(2, clock.monotonic()); });
    auto cancelled = clock.singleShot(200ms, [&] { fired.emplace_back(99, clock.monotonic()); });
    cancelled.reset();

    // Passes the two timers at 100ms and the cancelled one at 200ms, and stops short of 300ms.
    // Inside a callback the clock reads the timer's own deadline, 100ms, not the 250ms the advance
    // is heading for.
    clock.advance(250ms);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0], std::make_pair(1, Duration(100ms)));
    EXPECT_EQ(fired[1], std::make_pair(2, Duration(100ms)));
    EXPECT_EQ(clock.monotonic(), Duration(250ms));
    clock.advance(50ms);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[2].first, 3);
    // A single shot that has fired is no longer active even while its handle is held.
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
        // Assigning drops the previous nested timer, which has long run by then: it needs 1s and
        // the ticks are 30s apart.
        nested = clock.singleShot(1s, [&] { nestedAt.push_back(clock.monotonic()); });
    });
    // Ticks fall at 30, 60 and 90s. The nested timers are set during this same advance and must
    // still run within it, at 31, 61 and 91s.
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
    // The clock and the flag are parameters, not captures: captures live in the lambda object, a
    // temporary that is gone once this statement ends, while parameters are kept in the
    // coroutine's frame across the suspension.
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
        // The limit of 2s passes before the job's 10s, so the outcome is set at 2s. The 8s
        // advanced afterwards bring the job to its own end.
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

TEST(SystemClock, AnErrorEscapingATimerReachesTheGuardAndTheTimersRunOn)
{
    QStringList reported;
    // The handler is shared by the whole process and refers to a local list, so it has to be taken
    // out again before the test returns.
    setUncaughtErrorHandler([&](const ErrorInfo &error) { reported << error.message; });
    SystemClock clock;
    int ticks = 0;
    const Timer failing = clock.singleShot(0ms, [] { throw std::runtime_error("boom"); });
    // Throws on the first tick only, so reaching a second one proves that an escaped error does
    // not stop a repeating timer.
    const Timer repeating = clock.repeating(0ms, [&] {
        if (++ticks == 1)
            throw std::logic_error("first tick");
    });
    EXPECT_TRUE(velmina::testing::processEventsUntil([&] { return ticks >= 2 && reported.size() == 2; }));
    setUncaughtErrorHandler({});
    // Both timers are due at once and the test does not depend on which of them reports first.
    reported.sort();
    EXPECT_EQ(reported, (QStringList{QStringLiteral("boom"), QStringLiteral("first tick")}));
}

// Counts the frames it lives in as they are freed.
struct FrameLocal {
    // A reference, because the count is read after the frame that holds this object is gone.
    int &freed;
    ~FrameLocal() { ++freed; }
};

TEST(FakeClock, WaitsOutlivingTheirClockUnwindAndFreeTheirFrames)
{
    QStringList reported;
    setUncaughtErrorHandler([&](const ErrorInfo &error) { reported << error.message; });
    int freed = 0;
    bool ranOn = false;
    std::optional<WaitOutcome> raced;
    {
        // Held by pointer so that the clock can end inside this block while the results declared
        // above live on.
        auto clock = std::make_unique<FakeClock>();
        // A detached chain: the outer coroutine waits on one that sleeps.
        spawnDetached([](Clock &clock, int &freed, bool &ranOn) -> QCoro::Task<> {
            FrameLocal outer{freed};
            auto inner = [](Clock &clock, int &freed) -> QCoro::Task<> {
                FrameLocal local{freed};
                co_await clock.sleep(10min);
            };
            // Cancelling the inner sleep throws through two coroutines, so both frames must be
            // freed and the line after this one never reached.
            co_await inner(clock, freed);
            ranOn = true;
        }(*clock, freed, ranOn));
        // A race whose job never ends before the clock does.
        spawnDetached([](Clock &clock, int &freed, std::optional<WaitOutcome> &raced) -> QCoro::Task<> {
            FrameLocal local{freed};
            raced = (co_await waitAtMost(clock, 1h, clock.sleep(2h))).outcome;
        }(*clock, freed, raced));
        clock->advance(1min);
        EXPECT_EQ(freed, 0);
    }
    setUncaughtErrorHandler({});
    // The outer and the inner coroutine of the chain and the one running the race.
    EXPECT_EQ(freed, 3);
    EXPECT_FALSE(ranOn); // unwound, not resumed as if the time had come
    // The clock's end cancels the job's sleep with an exception, which the race reports as a
    // failed job rather than as a timeout.
    EXPECT_EQ(raced, WaitOutcome::Failed);
    EXPECT_TRUE(reported.isEmpty()) << reported.join(u'\n').toStdString();
}

TEST(FakeClock, ASleepAfterTheClockEndedThrowsAtOnce)
{
    FakeClock clock;
    // Ends the waits while the clock object itself still exists, so that a later sleep can be
    // tried on it.
    clock.cancelWaits(true);
    bool threw = false;
    auto sleeper = [](Clock &clock, bool &threw) -> QCoro::Task<> {
        try {
            co_await clock.sleep(1s);
        } catch (const WaitCancelled &) {
            threw = true;
        }
    }(clock, threw);
    // No advance was needed: the sleep threw as soon as it was awaited, and as the next check
    // shows it left no timer behind.
    EXPECT_TRUE(threw);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(DebouncedTimer, RunsOnceTheDelayAfterTheLastRestart)
{
    struct Case {
        const char *name;
        std::vector<Duration> restarts; // moments of the restarts, in order
        std::vector<Duration> runs;
    };
    const std::vector<Case> cases{
        {"one restart", {0ms}, {300ms}},
        {"a burst", {0ms, 100ms, 250ms}, {550ms}},
        {"a restart just before it would run", {0ms, 299ms}, {599ms}},
        {"a restart once it ran", {0ms, 300ms}, {300ms, 600ms}},
    };
    for (const Case &c : cases) {
        FakeClock clock;
        std::vector<Duration> runs;
        DebouncedTimer timer(clock, 300ms, [&] { runs.push_back(clock.monotonic()); });
        for (const Duration at : c.restarts) {
            // Moving the clock before the restart decides the last case: at 300ms the first run
            // happens, then the restart starts a new delay that ends at 600ms. In the burst the
            // last restart at 250ms gives a single run at 550ms.
            clock.advance(at - clock.monotonic()); // what is due by then runs first
            timer.restart();
        }
        clock.advance(2s);
        EXPECT_EQ(runs, c.runs) << c.name;
        EXPECT_FALSE(timer.isPending()) << c.name;
        EXPECT_EQ(clock.pendingTimers(), 0) << c.name;
    }
}

TEST(DebouncedTimer, CancelledOrDroppedItNeverRunsAndItsActionMayDropIt)
{
    FakeClock clock;
    int runs = 0;
    DebouncedTimer cancelled(clock, 300ms, [&] { ++runs; });
    cancelled.restart();
    clock.advance(100ms);
    cancelled.restart();
    cancelled.cancel();
    EXPECT_FALSE(cancelled.isPending());
    clock.advance(1s);
    EXPECT_EQ(runs, 0);

    // The owner of a per-chat save drops the entry from the action itself.
    std::unique_ptr<DebouncedTimer> owned;
    // The action destroys the timer that is calling it, so DebouncedTimer must not use its own
    // members once the action has started to run.
    owned = std::make_unique<DebouncedTimer>(clock, 300ms, [&] {
        ++runs;
        owned.reset();
    });
    owned->restart();
    clock.advance(200ms);
    owned->restart();
    clock.advance(1s);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(owned, nullptr);

    // A restart from the action starts a new round.
    DebouncedTimer again(clock, 300ms, [&] {
        // The counter already stands at 1. The first run makes it 2 and restarts, the second makes
        // it 3 and does not, so the timer comes to rest.
        if (++runs == 2)
            again.restart();
    });
    again.restart();
    clock.advance(1s);
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(clock.pendingTimers(), 0);
}
