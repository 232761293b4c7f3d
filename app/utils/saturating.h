#pragma once

// Sums of counts and balances that stop at the 64-bit range's ends instead
// of wrapping: a balance the server sent near the top stays at the top
// after a win, and a stored value never turns negative.

#include <QtCore/QtGlobal>
#include <limits>

namespace velmina {

constexpr qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

} // namespace velmina
