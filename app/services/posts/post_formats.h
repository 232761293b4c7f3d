#pragma once

// The short numbers and dates under posts, comments and notices.

#include "utils/json.h"

#include <QtCore/QString>
#include <cstdint>

namespace velmina {

// 999, 1к, 1,9к, 2,5млн, 1,2млрд: one decimal, cut; below 0 counts as 0.
QString formatCompactCount(double count);
// An answer's votes: "1 голос", "3 голоса", "5 голосов", and past a
// thousand the short count with the many form ("1,9к голосов").
QString formatPollVotes(double count);
// "Только что", "{0} мин.", "{0} ч.", then the local date as 5.3.2026;
// empty for a value that is not an ISO-8601 moment.
QString formatPostTime(const Json &value, std::int64_t nowMicros);

} // namespace velmina
