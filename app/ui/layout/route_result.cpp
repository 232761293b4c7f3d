#include "ui/layout/route_result.h"

namespace velmina {

QCoro::Task<std::optional<QVariant>> RouteResult::wait(std::shared_ptr<RouteResult> result)
{
    // Held until it arrives: the navigator and the overlays complete a
    // result as dismissed when they go, so a page's caller never hangs.
    auto waiting = result->m_done.wait();
    std::optional<QVariant> value = co_await std::move(waiting);
    co_return value;
}

} // namespace velmina
