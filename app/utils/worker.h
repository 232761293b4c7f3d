#pragma once

// Work off the UI loop: a plain request in, one plain result out.

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFuture>
#include <QtCore/QFutureWatcher>
#include <QtCore/QThreadPool>
#include <memory>
#include <optional>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace velmina {

// Runs `work` on a worker thread and hands back its answer; an exception of
// the work is thrown here. The answer always arrives through the event loop,
// never inside the caller's own call, even when the work was done at once:
// a caller may be in the middle of a change handler. The lambda is named before it is awaited (g++ 12
// destroys a capturing lambda written inside a co_await expression twice).
template <typename Result, typename Work>
QCoro::Task<Result> runOnWorker(QThreadPool &pool, Work work)
{
    auto answer = std::make_shared<std::optional<Result>>();
    auto failure = std::make_shared<std::exception_ptr>();
    auto job = [work = std::move(work), answer, failure]() mutable {
        try {
            answer->emplace(work());
        } catch (...) {
            *failure = std::current_exception();
        }
    };
    QFutureWatcher<void> watcher;
    watcher.setFuture(QtConcurrent::run(&pool, std::move(job)));
    co_await qCoro(&watcher, &QFutureWatcher<void>::finished);
    if (*failure)
        std::rethrow_exception(*failure);
    co_return std::move(**answer);
}

// The same on the shared pool.
template <typename Result, typename Work>
QCoro::Task<Result> runOnWorker(Work work)
{
    return runOnWorker<Result>(*QThreadPool::globalInstance(), std::move(work));
}

} // namespace velmina
