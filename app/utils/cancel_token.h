#pragma once

#include <QtCore/QObject>
#include <memory>

namespace velmina {

// A caller's way to give up a request under way: whoever runs the request
// listens for `cancelled` and ends it as a cancellation. Shared by the caller
// and the request (std::shared_ptr), cancelled at most once.
class CancelToken : public QObject {
    Q_OBJECT
public:
    void cancel()
    {
        if (m_cancelled)
            return;
        m_cancelled = true;
        Q_EMIT cancelled();
    }
    bool isCancelled() const { return m_cancelled; }

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};

using CancelTokenPtr = std::shared_ptr<CancelToken>;

} // namespace velmina
