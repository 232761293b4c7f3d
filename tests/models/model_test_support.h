#pragma once

// Small helpers shared by this area's tables: readable failure messages for
// Qt texts, and short forms for literals.

#include "utils/json.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace velmina::testing {

inline QString q(const char *utf8) { return QString::fromUtf8(utf8); }
inline Json j(const char *text) { return Json::parse(text); }

inline QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (const auto &[key, value] : object.items())
        keys << QString::fromStdString(key);
    return keys;
}

} // namespace velmina::testing
