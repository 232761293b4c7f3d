#pragma once

#include "utils/completion.h"

#include <QtCore/QVariant>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

// The result of one page or overlay, delivered once. The awaiting coroutine
// resumes from the event loop, never inside the call that delivered it, so
// a caller that pushes again or closes the window on resume cannot pull the
// navigator out from under itself.
class RouteResult {
public:
    void complete(std::optional<QVariant> value) { m_done.complete(std::move(value)); }
    bool isCompleted() const { return m_done.isCompleted(); }

    // Awaits the result (absent when dismissed).
    static QCoro::Task<std::optional<QVariant>> wait(std::shared_ptr<RouteResult> result);

private:
    Completion<std::optional<QVariant>> m_done{CompletionResume::NextTurn};
};

} // namespace velmina
