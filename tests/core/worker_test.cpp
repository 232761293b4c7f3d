#include "support/test_support.h"
#include "utils/async.h"
#include "utils/worker.h"

#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

using namespace velmina;
using velmina::testing::processEventsUntil;
using velmina::testing::runTask;

namespace {

TEST(Worker, TheAnswerAndTheFailureComeBackOnTheCallersThreadThroughTheLoop)
{
    QThreadPool pool;
    const Qt::HANDLE caller = QThread::currentThreadId();
    std::atomic<Qt::HANDLE> ranOn = nullptr;
    // Done at once on the worker, the answer still waits for the loop: the
    // caller may be in the middle of a change handler.
    bool answered = false;
    int value = 0;
    spawnDetached([](QThreadPool &pool, std::atomic<Qt::HANDLE> &ranOn, bool &answered, int &value) -> QCoro::Task<> {
        auto work = [&ranOn] {
            ranOn = QThread::currentThreadId();
            return 42;
        };
        value = co_await runOnWorker<int>(pool, std::move(work));
        answered = true;
    }(pool, ranOn, answered, value));
    EXPECT_FALSE(answered);
    ASSERT_TRUE(processEventsUntil([&] { return answered; }));
    EXPECT_EQ(value, 42);
    EXPECT_NE(ranOn.load(), caller);

    auto failing = [] () -> int { throw std::runtime_error("disk gone"); };
    EXPECT_THROW(runTask(runOnWorker<int>(pool, std::move(failing))), std::runtime_error);
}

// What the work captured goes on the worker, before the answer is handed
// back: nothing of it is touched on two threads.
TEST(Worker, WhatTheWorkCapturedIsLetGoOnTheWorker)
{
    struct Marker {
        std::shared_ptr<std::atomic<Qt::HANDLE>> endedOn = std::make_shared<std::atomic<Qt::HANDLE>>(nullptr);
        Marker() = default;
        Marker(const Marker &) = default;
        Marker(Marker &&other) noexcept
            : endedOn(other.endedOn)
        {
            other.endedOn.reset();
        }
        ~Marker()
        {
            if (endedOn)
                *endedOn = QThread::currentThreadId();
        }
    };
    QThreadPool pool;
    Marker marker;
    const auto endedOn = marker.endedOn;
    auto work = [marker = std::move(marker)] { return 1; };
    EXPECT_EQ(runTask(runOnWorker<int>(pool, std::move(work))), 1);
    ASSERT_NE(endedOn->load(), nullptr) << "the capture was not let go";
    EXPECT_NE(endedOn->load(), QThread::currentThreadId());
}

// What a worker rings reaches the bell's thread with what it wrote; once the
// bell's side has hung up, a ring is dropped without touching the bell.
TEST(Worker, ALineCarriesTheNewestWriteAndDropsRingsAfterHangingUp)
{
    QThreadPool pool;
    struct Shared {
        explicit Shared(WorkerBell *bell)
            : line(bell)
        {
        }
        WorkerLine line;
        int newest = 0;
    };
    auto bell = std::make_unique<WorkerBell>();
    const auto shared = std::make_shared<Shared>(bell.get());
    std::vector<int> heard;
    QObject::connect(bell.get(), &WorkerBell::rung, bell.get(), [&] {
        const std::unique_lock<std::mutex> held = shared->line.hold();
        heard.push_back(shared->newest);
    });
    startOnWorker(pool, [shared] {
        for (int n = 1; n <= 3; ++n)
            shared->line.ringAfter([&] { shared->newest = n; });
    });
    pool.waitForDone();
    ASSERT_TRUE(processEventsUntil([&] { return heard.size() == 3; }));
    EXPECT_EQ(heard.back(), 3);

    shared->line.hangUp();
    bell.reset();
    startOnWorker(pool, [shared] { shared->line.ringAfter([&] { shared->newest = 4; }); });
    pool.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(heard.size(), 3u);
}

} // namespace
