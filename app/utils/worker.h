#pragma once

// Work off the UI loop: a plain request in, one plain result out.

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFuture>
#include <QtCore/QFutureWatcher>
#include <QtCore/QThreadPool>
#include <memory>
#include <mutex>
#include <optional>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace velmina {

// Runs `work` on a worker thread and hands back its answer; an exception of
// the work is thrown here. The answer always arrives through the event loop,
// never inside the caller's own call, even when the work was done at once:
// a caller may be in the middle of a change handler. The lambda is named before it is awaited (g++ 12
// destroys a capturing lambda written inside a co_await expression twice).
//
// Both hand-overs go through a lock of our own: the work and what it
// captured reach the worker under it, and its answer comes back under it.
// Qt's pool and futures order them too, but with futexes a thread checker
// cannot see; this way the order is one it can prove. The work (and its
// captures) is destroyed on the worker before the answer is handed back, so
// nothing of it is touched on two threads.
template <typename Result, typename Work>
QCoro::Task<Result> runOnWorker(QThreadPool &pool, Work work)
{
    struct Handover {
        std::mutex lock;
        std::optional<Result> answer;
        std::exception_ptr failure;
    };
    auto handover = std::make_shared<Handover>();
    std::unique_lock<std::mutex> starting(handover->lock);
    auto job = [work = std::optional<Work>(std::move(work)), handover]() mutable {
        const std::lock_guard<std::mutex> held(handover->lock);
        try {
            handover->answer.emplace((*work)());
        } catch (...) {
            handover->failure = std::current_exception();
        }
        work.reset();
    };
    QFutureWatcher<void> watcher;
    watcher.setFuture(QtConcurrent::run(&pool, std::move(job)));
    starting.unlock();
    co_await qCoro(&watcher, &QFutureWatcher<void>::finished);
    const std::lock_guard<std::mutex> held(handover->lock);
    if (handover->failure)
        std::rethrow_exception(handover->failure);
    co_return std::move(*handover->answer);
}

// The same on the shared pool.
template <typename Result, typename Work>
QCoro::Task<Result> runOnWorker(Work work)
{
    return runOnWorker<Result>(*QThreadPool::globalInstance(), std::move(work));
}

} // namespace velmina
