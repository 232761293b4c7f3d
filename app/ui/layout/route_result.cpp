#include "ui/layout/route_result.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

namespace velmina {

struct RouteResult::Awaiter {
    std::shared_ptr<RouteResult> result;
    bool await_ready() const noexcept { return result->m_done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { result->m_waiter = h; }
    std::optional<QVariant> await_resume() { return result->m_value; }
};

void RouteResult::complete(std::optional<QVariant> value)
{
    if (m_done)
        return;
    m_done = true;
    m_value = std::move(value);
    if (!m_waiter)
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self = shared_from_this()] {
            if (auto h = std::exchange(self->m_waiter, {}))
                h.resume();
        },
        Qt::QueuedConnection);
}

QCoro::Task<std::optional<QVariant>> RouteResult::wait(std::shared_ptr<RouteResult> result)
{
    // A named awaiter: g++ 12 may destroy a temporary awaiter of a
    // `co_return co_await` twice, releasing the shared result once too often.
    Awaiter awaiter{std::move(result)};
    std::optional<QVariant> value = co_await awaiter;
    co_return value;
}

} // namespace velmina
