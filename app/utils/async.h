#pragma once

// Coroutine helpers. Every task that nobody awaits goes through spawnDetached
// so that an escaping exception reaches the start-up guard instead of
// vanishing or terminating the process.

#include "utils/clock.h"

#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

// The task's promise moves from any non-const lvalue it is given:
// `co_return m_cached;` would empty the member it returns. A member, or
// anything that outlives the coroutine, is returned through a copy:
// `co_return copyOf(m_cached);`.
template <typename T>
T copyOf(const T &value)
{
    return value;
}

// Runs the task to its end without an awaiter; errors go to reportUncaught.
void spawnDetached(QCoro::Task<> task);

// A task whose answer nobody reads, as a task of nothing (for spawnDetached).
template <typename T>
QCoro::Task<> withoutResult(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// Starts a task made by a callable and keeps the callable alive until the
// task ends: a lambda coroutine reads its captures through the lambda, so the
// lambda must outlive the run (a time limit may drop every other owner).
QCoro::Task<> runOwned(std::function<QCoro::Task<>()> make);

// Awaits tasks that already run side by side (a task starts when it is
// made) until every one has ended; the first failure in list order is then
// rethrown.
QCoro::Task<> whenAll(std::vector<QCoro::Task<>> tasks);

// Goes on from the event loop on a later turn: what was queued before it
// (a hang-up posted right after a request) runs first.
QCoro::Task<> nextTurn();

enum class WaitOutcome { Completed, Failed, TimedOut };

struct WaitResult {
    WaitOutcome outcome = WaitOutcome::Completed;
    std::exception_ptr error;
    bool completed() const { return outcome == WaitOutcome::Completed; }
};

// Awaits the task for at most `limit` on the given clock. A time-out does not
// cancel the work: it runs on and its late result (or error) is dropped.
QCoro::Task<WaitResult> waitAtMost(Clock &clock, Duration limit, QCoro::Task<> task);

} // namespace velmina
