#include "utils/async.h"

#include "utils/error_report.h"

#include <coroutine>

namespace velmina {

namespace {

QCoro::Task<> guarded(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        reportUncaught(std::current_exception());
    }
}

struct Race {
    std::coroutine_handle<> waiter;
    bool settled = false;
    WaitResult result;
    Timer timer;

    void settle(WaitResult r)
    {
        if (settled)
            return;
        settled = true;
        result = std::move(r);
        if (auto h = std::exchange(waiter, {}))
            h.resume();
    }
};

QCoro::Task<> runInto(std::shared_ptr<Race> race, QCoro::Task<> task)
{
    try {
        co_await std::move(task);
        race->settle({WaitOutcome::Completed, nullptr});
    } catch (...) {
        race->settle({WaitOutcome::Failed, std::current_exception()});
    }
}

struct RaceAwaiter {
    std::shared_ptr<Race> race;
    bool await_ready() const noexcept { return race->settled; }
    void await_suspend(std::coroutine_handle<> h) noexcept { race->waiter = h; }
    WaitResult await_resume() { return race->result; }
};

} // namespace

void spawnDetached(QCoro::Task<> task)
{
    // A QCoro task runs on its own once started; dropping the handle lets
    // the frame free itself at the end.
    [[maybe_unused]] auto running = guarded(std::move(task));
}

QCoro::Task<> runOwned(std::function<QCoro::Task<>()> make)
{
    co_await make();
}

QCoro::Task<WaitResult> waitAtMost(Clock &clock, Duration limit, QCoro::Task<> task)
{
    auto race = std::make_shared<Race>();
    std::weak_ptr<Race> weak = race;
    race->timer = clock.singleShot(limit, [weak] {
        if (auto r = weak.lock())
            r->settle({WaitOutcome::TimedOut, nullptr});
    });
    [[maybe_unused]] auto running = runInto(race, std::move(task));
    // Named, not a braced temporary: g++ 12 destroys a braced awaiter (or a
    // capturing lambda) written inside a co_await expression twice.
    RaceAwaiter awaiter{race};
    WaitResult result = co_await std::move(awaiter);
    race->timer.reset();
    co_return result;
}

} // namespace velmina
