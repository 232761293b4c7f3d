#pragma once

// One running task whose result any number of callers await: the single-flight
// operations (the endpoint probe, the token refresh) hand every caller the
// run already under way instead of starting a second one.

#include "utils/completion.h"

#include <exception>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

template <typename T>
class SharedTask {
public:
    // Starts the task at once; it runs to its end even when every copy of
    // this handle is gone.
    explicit SharedTask(QCoro::Task<T> task)
        : m_done(std::make_shared<Completion<Outcome>>())
    {
        [[maybe_unused]] auto running = run(m_done, std::move(task));
    }

    bool isDone() const { return m_done->isCompleted(); }
    bool sameRun(const SharedTask &other) const { return m_done == other.m_done; }

    // A copy of the result once the run ends; the run's error is rethrown to
    // every caller.
    QCoro::Task<T> result() const
    {
        auto waiting = m_done->wait();
        Outcome outcome = co_await std::move(waiting);
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        // This caller's own copy, so it may move.
        co_return std::move(*outcome.value);
    }

private:
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };

    static QCoro::Task<> run(std::shared_ptr<Completion<Outcome>> done, QCoro::Task<T> task)
    {
        Outcome outcome;
        try {
            outcome.value.emplace(co_await std::move(task));
        } catch (...) {
            outcome.error = std::current_exception();
        }
        done->complete(std::move(outcome));
    }

    std::shared_ptr<Completion<Outcome>> m_done;
};

// A task without a result as one a SharedTask<bool> can hold: true once it
// has ended.
inline QCoro::Task<bool> completing(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

} // namespace velmina
