#pragma once

// Work off the UI loop: a plain request in, one plain result out.

#include "utils/completion.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>
#include <QtCore/QThreadPool>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <qcoro/qcorotask.h>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace velmina {

namespace worker_detail {

// Qt's pool passes a job from one thread to another under a lock a thread
// checker cannot see (a futex inside Qt). Under the checker these two marks
// say what that lock guarantees: everything before a job is queued happens
// before it starts. Elsewhere they are nothing.
inline char handOverPoint;
inline void handOver()
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(&handOverPoint);
#endif
}
inline void takeOver()
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(&handOverPoint);
#endif
}

} // namespace worker_detail

// Runs `work` on a worker thread and hands back its answer; an exception of
// the work is thrown here. The answer always arrives through the event loop,
// never inside the caller's own call, even when the work was done at once:
// a caller may be in the middle of a change handler. The lambda is named before it is awaited (g++ 12
// destroys a capturing lambda written inside a co_await expression twice).
//
// Both hand-overs go through a lock of our own: the work and what it
// captured reach the worker under it, and its answer comes back under it.
// Qt's pool orders them too, but with futexes a thread checker cannot see;
// this way the order is one it can prove, and the pool's own part of the
// hand-over stays inside Qt. The work (and its captures) is destroyed on the
// worker, under the lock, before the answer is handed back, so nothing of it
// is touched on two threads.
template <typename Result, typename Work>
QCoro::Task<Result> runOnWorker(QThreadPool &pool, Work work)
{
    struct Handover {
        std::mutex lock;
        std::optional<Work> work;
        std::optional<Result> answer;
        std::exception_ptr failure;
        Completion<bool> done;
    };
    auto handover = std::make_shared<Handover>();
    auto finished = handover->done.wait();
    // The answer is announced by a plain object the worker lets go: its
    // deletion runs on this thread, and nothing of ours crosses Qt's queue.
    auto *reply = new QObject;
    QObject::connect(reply, &QObject::destroyed, [handover] { handover->done.complete(true); });
    {
        const std::lock_guard<std::mutex> starting(handover->lock);
        handover->work.emplace(std::move(work));
        std::function<void()> job = [handover, reply] {
            worker_detail::takeOver();
            {
                const std::lock_guard<std::mutex> held(handover->lock);
                try {
                    handover->answer.emplace((*handover->work)());
                } catch (...) {
                    handover->failure = std::current_exception();
                }
                handover->work.reset();
            }
            reply->deleteLater();
        };
        worker_detail::handOver();
        pool.start(std::move(job));
    }
    co_await std::move(finished);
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
