#pragma once

// One running task whose result any number of callers await: the single-flight
// operations (the endpoint probe, the token refresh) hand every caller the
// run already under way instead of starting a second one.

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

template <typename T>
class SharedTask {
public:
    // Starts the task at once; it runs to its end even when every copy of
    // this handle is gone.
    explicit SharedTask(QCoro::Task<T> task)
        : m_state(std::make_shared<State>())
    {
        [[maybe_unused]] auto running = run(m_state, std::move(task));
    }

    bool isDone() const { return m_state->done; }
    bool sameRun(const SharedTask &other) const { return m_state == other.m_state; }

    // A copy of the result once the run ends; the run's error is rethrown to
    // every caller.
    QCoro::Task<T> result() const
    {
        const auto state = m_state;
        // The awaiter holds a plain pointer: a temporary with a destructor in
        // a co_await expression is not safe with every compiler.
        co_await Awaiter{state.get()};
        if (state->error)
            std::rethrow_exception(state->error);
        // A copy made here: QCoro's return_value moves from any lvalue it is
        // handed, which would empty the value for the callers after this one.
        co_return T(*state->value);
    }

private:
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
    };

    struct Awaiter {
        State *state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };

    static QCoro::Task<> run(std::shared_ptr<State> state, QCoro::Task<T> task)
    {
        try {
            state->value.emplace(co_await std::move(task));
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
        auto waiting = std::move(state->waiters);
        for (auto handle : waiting)
            handle.resume();
    }

    std::shared_ptr<State> m_state;
};

// A task without a result as one a SharedTask<bool> can hold: true once it
// has ended.
inline QCoro::Task<bool> completing(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

} // namespace velmina
