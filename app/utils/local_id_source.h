#pragma once

// Ids that this device makes from the clock for its own records ("temp_" and
// microseconds for a message echo). The clock may stand still between two
// calls or be set back by the user; the ids must still never collide, so each
// one is later than the one before.

#include "utils/clock.h"

#include <QtCore/QString>
#include <atomic>

namespace velmina {

class LocalIdSource {
public:
    explicit LocalIdSource(const Clock &clock) : m_clock(clock) {}

    // The clock's microseconds, or one more than the last value given out
    // when the clock has not moved past it. Safe from any thread.
    qint64 nextMicros();
    // "temp_" followed by nextMicros().
    QString nextTempId();
    // Whether the id is one of these: a record the server has not confirmed.
    static bool isTempId(const QString &id) { return id.startsWith(QLatin1String("temp_")); }

private:
    const Clock &m_clock;
    std::atomic<qint64> m_last{0};
};

} // namespace velmina
