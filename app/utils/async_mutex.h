#pragma once

#include <coroutine>
#include <deque>
#include <utility>

#include <qcoro/qcorotask.h>

namespace velmina {

// Lets coroutines on one thread run a section one at a time, in the order
// they asked. The holder gets a Guard; when it is dropped (on success,
// error or cancellation alike) the next waiter is resumed, so a failed
// holder never blocks the next.
class AsyncMutex {
public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(AsyncMutex *mutex)
            : m_mutex(mutex)
        {
        }
        Guard(Guard &&other) noexcept
            : m_mutex(std::exchange(other.m_mutex, nullptr))
        {
        }
        Guard &operator=(Guard &&other) noexcept
        {
            if (this != &other) {
                release();
                m_mutex = std::exchange(other.m_mutex, nullptr);
            }
            return *this;
        }
        ~Guard() { release(); }
        void release()
        {
            if (auto *mutex = std::exchange(m_mutex, nullptr))
                mutex->unlock();
        }

    private:
        AsyncMutex *m_mutex = nullptr;
    };

    struct LockAwaiter {
        AsyncMutex &mutex;
        bool await_ready() noexcept
        {
            if (mutex.m_locked)
                return false;
            mutex.m_locked = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> waiter) { mutex.m_waiters.push_back(waiter); }
        Guard await_resume() noexcept { return Guard(&mutex); }
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex &) = delete;
    AsyncMutex &operator=(const AsyncMutex &) = delete;

    // co_await mutex.lock() gives the Guard once every earlier holder is done.
    LockAwaiter lock() { return LockAwaiter{*this}; }
    // The same turn as a task, for waits that go through a task's guard.
    QCoro::Task<Guard> turn()
    {
        LockAwaiter waiting{*this};
        co_return co_await waiting;
    }
    bool isLocked() const { return m_locked; }
    int waiting() const { return static_cast<int>(m_waiters.size()); }

private:
    void unlock()
    {
        if (m_waiters.empty()) {
            m_locked = false;
            return;
        }
        // Ownership passes straight to the next waiter: the lock stays held.
        auto next = m_waiters.front();
        m_waiters.pop_front();
        next.resume();
    }

    bool m_locked = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

} // namespace velmina
