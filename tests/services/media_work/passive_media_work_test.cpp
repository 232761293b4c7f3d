// The passive work queue: bounded waiting, unwanted work dropped first, a
// user's job ahead of everything; the decoder leases: a stale release never
// frees a newer lease, notifications are coalesced, preemption only takes
// from an owner that is not busy; and the decode width steps.

#include "config/media_urls.h"
#include "services/passive_media_work.h"
#include "support/test_support.h"
#include "utils/completion.h"

#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// A job the test ends by hand, and what its caller received.
struct HeldJob {
    std::shared_ptr<Completion<int>> finish = std::make_shared<Completion<int>>();
    std::shared_ptr<bool> started = std::make_shared<bool>(false);
    std::shared_ptr<bool> wanted = std::make_shared<bool>(true);
    std::shared_ptr<std::optional<std::optional<int>>> received = std::make_shared<std::optional<std::optional<int>>>();
    std::shared_ptr<std::exception_ptr> failed = std::make_shared<std::exception_ptr>();
    bool settled() const { return received->has_value() || *failed; }
    bool absent() const { return received->has_value() && !received->value(); }
};

HeldJob queueJob(PassiveMediaWorkQueue &queue, bool priority = false)
{
    HeldJob job;
    // The work holds its completion weakly, as a real job's source is not
    // kept alive by the job: when the test lets go of a job it never ended,
    // the completion goes, the wait is abandoned and the frames unwind.
    // Held strongly, the running job would keep its own completion and
    // never be resumed.
    auto task = [finish = std::weak_ptr<Completion<int>>(job.finish), started = job.started]() -> QCoro::Task<int> {
        *started = true;
        auto waiting = [&finish] {
            const std::shared_ptr<Completion<int>> source = finish.lock();
            if (!source)
                throw std::runtime_error("job abandoned");
            return source->wait();
        }();
        const int value = co_await std::move(waiting);
        if (value < 0)
            throw std::runtime_error("job failed");
        co_return value;
    };
    auto wanted = [flag = job.wanted] { return *flag; };
    // What the caller received, without the completion (see above).
    [](QCoro::Task<std::optional<int>> run, auto received, auto failed) -> QCoro::Task<> {
        try {
            received->emplace(co_await std::move(run));
        } catch (...) {
            *failed = std::current_exception();
        }
    }(queue.run<int>(task, wanted, priority), job.received, job.failed);
    return job;
}

// A test ends with jobs still held: their completions go uncompleted, and
// the waits on them unwind over the next turns of the event loop (each
// resumed wait hands its caller on to a later turn), which must come before
// the process ends or their frames are never freed.
class PassiveMediaWorkQueueTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (int turn = 0; turn < 8; ++turn)
            QCoreApplication::processEvents();
    }
};

TEST_F(PassiveMediaWorkQueueTest, AFullQueueRefusesDropsTheUnwantedAndLetsPriorityWorkFirst)
{
    PassiveMediaWorkQueue queue([] { return 1; });
    HeldJob running = queueJob(queue);
    ASSERT_TRUE(*running.started);
    std::vector<HeldJob> waiting;
    for (int i = 0; i < PassiveMediaWorkQueue::kMaxWaiting; ++i)
        waiting.push_back(queueJob(queue));
    EXPECT_EQ(queue.waiting(), 48);

    // All wanted: a 49th ordinary job is refused at once.
    HeldJob refused = queueJob(queue);
    EXPECT_TRUE(refused.absent());
    EXPECT_FALSE(*refused.started);
    EXPECT_EQ(queue.waiting(), 48);

    // Jobs nobody wants any more make room first.
    *waiting[3].wanted = false;
    *waiting[10].wanted = false;
    HeldJob admitted = queueJob(queue);
    EXPECT_TRUE(waiting[3].absent());
    EXPECT_TRUE(waiting[10].absent());
    EXPECT_FALSE(admitted.settled());
    EXPECT_EQ(queue.waiting(), 47);
    HeldJob filler = queueJob(queue);
    EXPECT_EQ(queue.waiting(), 48);

    // A priority job displaces the one at the back and runs next.
    HeldJob urgent = queueJob(queue, true);
    EXPECT_TRUE(filler.absent());
    EXPECT_EQ(queue.waiting(), 48);
    running.finish->complete(1);
    ASSERT_TRUE(processEventsUntil([&] { return *urgent.started; }));
    EXPECT_EQ(running.received->value(), 1);
    EXPECT_FALSE(*waiting[0].started);

    // A job unwanted by the time it reaches the front is dropped, and the
    // next starts in the same pump.
    *waiting[0].wanted = false;
    urgent.finish->complete(2);
    ASSERT_TRUE(processEventsUntil([&] { return *waiting[1].started; }));
    EXPECT_TRUE(waiting[0].absent());
    EXPECT_EQ(queue.running(), 1);
}

TEST_F(PassiveMediaWorkQueueTest, ConcurrencyIsReadAtEveryStartAndAFailureFreesItsSlot)
{
    int concurrency = 1;
    PassiveMediaWorkQueue queue([&] { return concurrency; });
    HeldJob first = queueJob(queue);
    HeldJob second = queueJob(queue);
    HeldJob third = queueJob(queue);
    EXPECT_TRUE(*first.started);
    EXPECT_FALSE(*second.started);
    first.finish->complete(-1); // fails
    ASSERT_TRUE(processEventsUntil([&] { return *second.started; }));
    EXPECT_TRUE(*first.failed);
    EXPECT_FALSE(*third.started);
    concurrency = 20; // held to 8, and read at the next start
    second.finish->complete(5);
    ASSERT_TRUE(processEventsUntil([&] { return *third.started; }));
    HeldJob fourth = queueJob(queue);
    EXPECT_TRUE(*fourth.started);
    EXPECT_EQ(queue.running(), 2);
}

struct LeaseOwner {
    bool busy = false;
    int revoked = 0;
};

PassiveVideoLeasePtr leaseFor(PassiveVideoLeasePool &pool, LeaseOwner &owner)
{
    return pool.tryAcquire(
        &owner,
        [&owner]() -> QCoro::Task<> {
            ++owner.revoked;
            co_return;
        },
        [&owner] { return owner.busy; });
}

TEST(PassiveVideoLeasePool, StaleReleasesKeepNewerLeasesAndNotificationsAreCoalesced)
{
    PassiveVideoLeasePool pool([] { return 2; });
    QSignalSpy released(&pool, &PassiveVideoLeasePool::released);
    LeaseOwner a, b, c;
    const PassiveVideoLeasePtr leaseA = leaseFor(pool, a);
    const PassiveVideoLeasePtr leaseB = leaseFor(pool, b);
    ASSERT_TRUE(leaseA && leaseB);
    EXPECT_EQ(leaseFor(pool, a), leaseA); // one lease per owner
    EXPECT_FALSE(leaseFor(pool, c));      // full

    // Preemption takes from the first owner that is not busy.
    a.busy = true;
    const auto preempt = [&](LeaseOwner &owner) {
        return runTask(pool.acquire(
            &owner, true, [&owner]() -> QCoro::Task<> { ++owner.revoked; co_return; }, [&owner] { return owner.busy; }));
    };
    const PassiveVideoLeasePtr leaseC = preempt(c);
    ASSERT_TRUE(leaseC);
    EXPECT_EQ(b.revoked, 1);
    EXPECT_EQ(a.revoked, 0);
    EXPECT_TRUE(leaseA->isHeld());
    EXPECT_FALSE(leaseB->isHeld());
    c.busy = true;
    LeaseOwner d;
    EXPECT_FALSE(preempt(d)); // every owner busy

    // B, whose lease was taken, gets a new one later; releasing the old
    // object keeps the new lease.
    leaseC->release();
    const PassiveVideoLeasePtr newB = leaseFor(pool, b);
    ASSERT_TRUE(newB);
    leaseB->release();
    EXPECT_TRUE(newB->isHeld());
    EXPECT_EQ(pool.length(), 2);

    // Two releases in one event give one notification; a second release
    // of the same lease is harmless.
    released.clear();
    newB->release();
    leaseA->release();
    leaseA->release();
    EXPECT_EQ(pool.length(), 0);
    EXPECT_EQ(released.count(), 0);
    ASSERT_TRUE(processEventsUntil([&] { return released.count() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(released.count(), 1);
}

TEST(PassiveDecoderBudget, AWaiterIsQueuedOnceAndGetsTheNextFreeLease)
{
    PassiveVideoLeasePool pool([] { return 1; });
    PassiveDecoderBudget budget(pool);
    int first = 0, second = 0, third = 0;
    std::vector<const void *> granted;
    bool thirdWants = true;
    const auto owner = [&](const void *key, bool *wants = nullptr) {
        PassiveDecoderBudget::Owner o;
        o.isBusy = [] { return false; };
        o.onRevoke = []() -> QCoro::Task<> { co_return; };
        o.wantsToPlay = [wants] { return !wants || *wants; };
        o.granted = [&granted, key] { granted.push_back(key); };
        return o;
    };
    EXPECT_TRUE(budget.acquire(&first, owner(&first)));
    EXPECT_FALSE(budget.acquire(&second, owner(&second)));
    EXPECT_FALSE(budget.acquire(&third, owner(&third, &thirdWants)));
    EXPECT_FALSE(budget.acquire(&second, owner(&second))); // asking again: to the back
    EXPECT_EQ(budget.waiters(), (std::vector<const void *>{&third, &second}));
    thirdWants = false; // scrolled away meanwhile
    budget.release(&first);
    EXPECT_EQ(granted, std::vector<const void *>{&second});
    EXPECT_TRUE(budget.holds(&second));
    EXPECT_TRUE(budget.waiters().empty());
}

TEST(DecodeWidthSteps, WantedWidthsGoUpToTheNextStep)
{
    const std::vector<std::pair<int, int>> cases{{1, 320},    {320, 320},   {321, 480}, {800, 800},
                                                 {1080, 1080}, {1081, 1280}, {5000, 1280}};
    for (const auto &[wanted, step] : cases)
        EXPECT_EQ(decodeWidthStep(wanted), step) << wanted;
}

} // namespace
} // namespace velmina::testing
