#include "utils/async.h"

#include "utils/completion.h"
#include "utils/error_report.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <optional>

namespace velmina {

namespace {

QCoro::Task<> guarded(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const WaitCancelled &) {
        // Its clock ended under it: nothing went wrong that anyone could act on.
    } catch (...) {
        reportUncaught(std::current_exception());
    }
}

// Shared by the waiter, the timer and the running task. Counted by hand and
// passed to the runner as a plain pointer: g++ 12 has destroyed by-value
// coroutine parameters twice under this pattern, and a raw pointer is immune.
struct Race {
    int refs = 1;
    Completion<WaitResult> settled;
    Timer timer;
    std::optional<ClockWait> clockWait; // the clock's end settles the race
    QCoro::Task<> task;

    void retain() { ++refs; }
    void release()
    {
        if (--refs == 0)
            delete this;
    }
    void settle(WaitResult r)
    {
        if (settled.isCompleted())
            return;
        // Before the waiter goes on: it may release the race.
        timer.reset();
        clockWait.reset();
        settled.complete(std::move(r));
    }
};

QCoro::Task<> runInto(Race *race)
{
    WaitResult outcome{WaitOutcome::Completed, nullptr};
    try {
        co_await std::move(race->task);
    } catch (...) {
        outcome = {WaitOutcome::Failed, std::current_exception()};
    }
    race->settle(std::move(outcome));
    race->release();
}

} // namespace

void spawnDetached(QCoro::Task<> task)
{
    // A QCoro task runs on its own once started; dropping the handle lets
    // the frame free itself at the end.
    [[maybe_unused]] auto running = guarded(std::move(task));
}

QCoro::Task<> whenAll(std::vector<QCoro::Task<>> tasks)
{
    std::exception_ptr first;
    for (auto &task : tasks) {
        try {
            co_await std::move(task);
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

QCoro::Task<> runOwned(std::function<QCoro::Task<>()> make)
{
    co_await make();
}

QCoro::Task<> nextTurn()
{
    Completion<> turn;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done = turn.completer()] { done({}); }, Qt::QueuedConnection);
    auto waiting = turn.wait();
    co_await std::move(waiting);
}

QCoro::Task<WaitResult> waitAtMost(Clock &clock, Duration limit, QCoro::Task<> task)
{
    auto *race = new Race; // held by this frame
    race->task = std::move(task);
    race->retain(); // held by the runner until the task ends
    // The timer belongs to the race and is dropped when it settles, so its
    // callback never outlives it.
    race->timer = clock.singleShot(limit, [race] { race->settle({WaitOutcome::TimedOut, nullptr}); });
    race->clockWait.emplace(clock, [race] {
        race->settle({WaitOutcome::Failed, std::make_exception_ptr(WaitCancelled())});
    });
    [[maybe_unused]] auto running = runInto(race);
    auto settled = race->settled.wait();
    WaitResult result = co_await std::move(settled);
    race->release();
    co_return result;
}

} // namespace velmina
