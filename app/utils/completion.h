#pragma once

// A value that one producer completes once and coroutines await, all on the
// Qt thread: a host's reply, an acknowledgement racing its time limit, a
// page's result, a jump that ends after the next layout.
//
// - The first `complete` decides; later ones are ignored (and say so).
// - Any number of coroutines may `wait`, before or after the completion;
//   each gets a copy of the value. A move-only value moves to its waiter, so
//   such a completion has one waiter at most: a second `wait` throws
//   std::logic_error at its co_await.
// - Waiters resume inside `complete` (`CompletionResume::Inline`), or from
//   the event loop (`CompletionResume::NextTurn`) when the producer must not
//   find itself re-entered by what it woke. A wait that starts after the
//   completion goes on at once either way.
// - Each waiter keeps the shared state in its own frame, so the completion
//   may go while it waits. Going uncompleted abandons it: its waiters resume
//   on the next turn of the event loop and their co_await throws
//   `CompletionAbandoned` (a `WaitCancelled`), so their chains unwind and
//   their frames are freed; none of them is resumed inside the destructor.
//
// Awaited as a task (`auto w = completion.wait(); co_await std::move(w);`):
// the awaiter underneath owns nothing, as g++ 12 may destroy an awaiter in a
// co_await expression twice.

#include "utils/clock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

// What a wait throws when its completion went away uncompleted.
class CompletionAbandoned : public WaitCancelled {
public:
    const char *what() const noexcept override { return "the completion waited on was dropped"; }
};

enum class CompletionResume { Inline, NextTurn };

// The value of a completion that carries none.
struct CompletionDone {};

template <typename T = CompletionDone>
class Completion {
public:
    explicit Completion(CompletionResume resume = CompletionResume::Inline)
        : m_state(std::make_shared<State>(resume))
    {
    }
    Completion(const Completion &) = delete;
    Completion &operator=(const Completion &) = delete;
    Completion(Completion &&) noexcept = default;
    Completion &operator=(Completion &&other) noexcept
    {
        if (this != &other) {
            abandon();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    ~Completion() { abandon(); }

    // True when this call completed it; false (and nothing changes) when it
    // was already complete.
    bool complete(T value = T())
    {
        if (!m_state || m_state->settled)
            return false;
        m_state->value.emplace(std::move(value));
        settle(m_state);
        return true;
    }

    bool isCompleted() const { return m_state && m_state->settled && !m_state->abandoned; }

    // The value once completed; see the header for move-only values.
    QCoro::Task<T> wait() const
    {
        // The frame holds the state: the completion may go while this waits.
        const std::shared_ptr<State> state = m_state;
        if constexpr (!std::is_copy_constructible_v<T>) {
            if (std::exchange(state->claimed, true))
                throw std::logic_error("a move-only completion has one waiter");
        }
        Awaiter awaiter{state.get()};
        co_await awaiter;
        if (state->abandoned)
            throw CompletionAbandoned();
        if constexpr (std::is_copy_constructible_v<T>)
            co_return T(*state->value);
        else
            co_return std::move(*state->value);
    }

    // A callable that completes this completion while it exists, for
    // callbacks that may outlive it (a late answer is then dropped).
    std::function<void(T)> completer() const
    {
        return [weak = std::weak_ptr<State>(m_state)](T value) {
            const auto state = weak.lock();
            if (!state || state->settled)
                return;
            state->value.emplace(std::move(value));
            settle(state);
        };
    }

private:
    struct State {
        explicit State(CompletionResume r)
            : resume(r)
        {
        }
        CompletionResume resume;
        bool settled = false;
        bool abandoned = false;
        bool claimed = false;
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
    };

    struct Awaiter {
        State *state;
        bool await_ready() const noexcept { return state->settled; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };

    // Resumes the waiters; nothing of the state or the completion is touched
    // after the first one runs, as it may drop both.
    static void settle(std::shared_ptr<State> state)
    {
        state->settled = true;
        std::vector<std::coroutine_handle<>> waiting = std::exchange(state->waiters, {});
        if (waiting.empty())
            return;
        if (state->resume == CompletionResume::Inline && !state->abandoned) {
            for (const auto handle : waiting)
                handle.resume();
            return;
        }
        // Without an application there is no next turn: the waiters stay
        // suspended, their frames intact.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [state = std::move(state), waiting] {
                    for (const auto handle : waiting)
                        handle.resume();
                },
                Qt::QueuedConnection);
    }

    void abandon()
    {
        if (!m_state || m_state->settled)
            return;
        m_state->abandoned = true;
        settle(m_state);
    }

    std::shared_ptr<State> m_state;
};

} // namespace velmina
