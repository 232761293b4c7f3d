#pragma once

// Small helpers shared by this area's tables: readable failure messages for
// Qt texts, and short forms for literals.

#include "support/test_values.h"
#include "utils/json.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace velmina::testing {


inline QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (const auto &[key, value] : object.items())
        keys << QString::fromStdString(key);
    return keys;
}

} // namespace velmina::testing
