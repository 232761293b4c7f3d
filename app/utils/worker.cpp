#include "utils/worker.h"

namespace velmina {

void WorkerLine::ring()
{
    // Called with the lock held, so the bell cannot go in between.
    if (m_bell)
        QMetaObject::invokeMethod(m_bell, "ring", Qt::QueuedConnection);
}

void WorkerLine::hangUp()
{
    const std::lock_guard<std::mutex> held(m_lock);
    m_bell = nullptr;
}

std::mutex &workerStartLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace velmina
