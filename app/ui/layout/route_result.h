#pragma once

#include <QtCore/QVariant>
#include <coroutine>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

// The result of one page or overlay, delivered once. The awaiting coroutine
// resumes from the event loop, never inside the call that delivered it, so
// a caller that pushes again or closes the window on resume cannot pull the
// navigator out from under itself.
class RouteResult : public std::enable_shared_from_this<RouteResult> {
public:
    void complete(std::optional<QVariant> value);
    bool isCompleted() const { return m_done; }

    // Awaits the result (absent when dismissed).
    static QCoro::Task<std::optional<QVariant>> wait(std::shared_ptr<RouteResult> result);

private:
    struct Awaiter;
    std::optional<QVariant> m_value;
    bool m_done = false;
    std::coroutine_handle<> m_waiter;
};

} // namespace velmina
