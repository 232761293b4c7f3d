#pragma once

// The times of the live sessions' cards in the chat (group calls and
// broadcasts): when they began and ended, shown as clock times, and how
// long they ran.

#include "utils/json.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <optional>

namespace velmina {

// An ISO 8601 text as a local time; none for anything that does not parse
// (a number or an object is read through its text form).
std::optional<QDateTime> parseLocalDateTime(const Json &value);
// "HH:mm" of the local time, "—" without one.
QString formatClockTime(const std::optional<QDateTime> &time);
// "mm:ss" under an hour, else "hh:mm:ss", every part two digits at least.
QString formatElapsed(qint64 seconds);
// "durationSeconds" of the meta when it is a number or a numeric text, else
// the whole seconds from start to end when both are known, else 0; always
// within 0..359999 (what "hh:mm:ss" can show).
qint64 lifecycleDurationSeconds(const Json &meta, const std::optional<QDateTime> &start,
                                const std::optional<QDateTime> &end);

} // namespace velmina
