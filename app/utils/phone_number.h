#pragma once

#include <QtCore/QString>
#include <optional>

namespace velmina {

// A Russian mobile number as "+79" and 9 digits, from what a person types:
// digits with "+", blanks, brackets, dots and dashes; 10 digits get the
// country code, a leading "8" becomes "7". None for anything else (also for
// texts over 64 characters).
std::optional<QString> normalizeRussianPhone(const QString &text);

} // namespace velmina
