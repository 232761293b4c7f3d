#pragma once

// Work off the UI loop: a plain request in, one plain result out.

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFuture>
#include <memory>
#include <optional>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace velmina {

// Runs `work` on a worker thread and hands back its answer; an exception of
// the work is thrown here. The lambda is named before it is awaited (g++ 12
// destroys a capturing lambda written inside a co_await expression twice).
template <typename Result, typename Work>
QCoro::Task<Result> runOnWorker(Work work)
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
    QFuture<void> done = QtConcurrent::run(std::move(job));
    co_await done;
    if (*failure)
        std::rethrow_exception(*failure);
    co_return std::move(**answer);
}

} // namespace velmina
