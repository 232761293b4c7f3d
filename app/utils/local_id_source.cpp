/*
 * Hands out strictly increasing clock-based numbers through one shared atomic, without a lock.
 */
#include "utils/local_id_source.h"

namespace velmina {

qint64 LocalIdSource::nextMicros()
{
    const qint64 now = m_clock.nowMicros();
    qint64 last = m_last.load(std::memory_order_relaxed);
    qint64 next;
    // A failed exchange reloads `last`, so `next` is worked out again from the other thread's
    // value.
    do {
        next = now > last ? now : last + 1;
    } while (!m_last.compare_exchange_weak(last, next, std::memory_order_relaxed));
    return next;
}

QString LocalIdSource::nextTempId()
{
    return QLatin1String("temp_") + QString::number(nextMicros());
}

} // namespace velmina
