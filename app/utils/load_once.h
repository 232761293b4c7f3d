#pragma once

// A value that is loaded once and then kept, for the owner's lifetime:
// concurrent callers share the load under way; a failed load is not kept,
// so the next caller starts another.

#include "utils/shared_task.h"

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

template <typename T>
class LoadOnce {
public:
    using Loader = std::function<QCoro::Task<T>()>;

    explicit LoadOnce(Loader load)
        : m_load(std::move(load))
    {
    }
    LoadOnce(const LoadOnce &) = delete;
    LoadOnce &operator=(const LoadOnce &) = delete;

    const std::optional<T> &known() const { return m_value; }
    bool isLoading() const { return m_pending.has_value(); }

    QCoro::Task<T> get()
    {
        if (m_value)
            co_return T(*m_value); // a copy: QCoro moves from an lvalue
        if (!m_pending)
            m_pending.emplace(m_load());
        const SharedTask<T> pending = *m_pending;
        const std::weak_ptr<bool> alive = m_alive;
        std::optional<T> value;
        try {
            QCoro::Task<T> waiting = pending.result();
            value.emplace(co_await std::move(waiting));
        } catch (...) {
            // The first waiter to wake clears the failed load, once.
            if (alive.lock() && m_pending && m_pending->sameRun(pending))
                m_pending.reset();
            throw;
        }
        if (alive.lock() && m_pending && m_pending->sameRun(pending)) {
            m_value = value;
            m_pending.reset();
        }
        co_return std::move(*value);
    }

private:
    Loader m_load;
    std::optional<T> m_value;
    std::optional<SharedTask<T>> m_pending;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
