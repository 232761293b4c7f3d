#pragma once

// The instants and the reader the row suites build their messages around.

#include <QtCore/QString>
#include <QtCore/QtGlobal>

namespace velmina::row_values {

// Noon UTC, so that local days in the tests do not depend on the hour.
constexpr qint64 kNoon = 1'767'268'800'000'000;
constexpr qint64 kSecond = 1'000'000;
inline const QString kMe = QStringLiteral("me");

} // namespace velmina::row_values
