// The load-once value under the device secrets, and the shared run under it.

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "utils/load_once.h"
#include "storage/vault/vault_fakes.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace velmina;
using namespace velmina::testing;
using namespace std::chrono_literals;

namespace {

// Drives a LoadOnce whose loader sleeps 10 ms on a fake clock and then yields a numbered text or
// throws. The tests start overlapping get() calls, move the clock once and read from the number
// which run of the loader supplied the result. The failure flag is read after the sleep, so it
// must keep its value until the clock has moved.
QCoro::Task<QString> slowText(FakeClock &clock, int &loads, bool &fail)
{
    ++loads;
    co_await clock.sleep(10ms);
    if (fail)
        throw std::runtime_error("load failed");
    co_return QStringLiteral("value %1").arg(loads);
}

class LoadOnceTest : public ::testing::Test {
protected:
    FakeClock clock;
    int loads = 0;
    bool fail = false;
    // Declared after the fields its loader refers to, so it is destroyed before them.
    LoadOnce<QString> once{[this] { return slowText(clock, loads, fail); }};
};

TEST_F(LoadOnceTest, EveryWaiterGetsTheWholeValueAndItIsKept)
{
    auto a = track(once.get());
    auto b = track(once.get());
    auto c = track(once.get());
    clock.advance(10ms);
    ASSERT_TRUE(a->done && b->done && c->done);
    for (const auto &call : {a, b, c})
        EXPECT_EQ(call->value, QStringLiteral("value 1"));
    // Handing out the kept value leaves it in place.
    EXPECT_EQ(runTask(once.get()), QStringLiteral("value 1"));
    EXPECT_EQ(runTask(once.get()), QStringLiteral("value 1"));
    EXPECT_EQ(loads, 1);
}

TEST_F(LoadOnceTest, AFailedLoadReachesEveryWaiterAndIsNotKept)
{
    fail = true;
    auto a = track(once.get());
    auto b = track(once.get());
    clock.advance(10ms);
    ASSERT_TRUE(a->error && b->error);
    EXPECT_FALSE(once.isLoading());

    fail = false;
    auto again = track(once.get());
    clock.advance(10ms);
    // The failed run raised the counter too, so 2 here proves that the loader ran a second time.
    EXPECT_EQ(again->value, QStringLiteral("value 2"));
    EXPECT_EQ(once.known(), QStringLiteral("value 2"));
}

} // namespace
