#pragma once

#include <QtCore/QStringList>

namespace velmina {

// The longest part sent as one message, in UTF-16 code units.
inline constexpr qsizetype kMessagePartLimit = 2000;

// Cuts a text into the parts sent as separate messages. The text is trimmed;
// up to two parts of at most kMessagePartLimit code units are cut, preferring
// the last whitespace run when the remainder from it fits in one part, and
// never between the two halves of a surrogate pair. Whatever is left after
// two cuts becomes a third part of any length (callers treat three parts as
// a text too long to send as messages). Never empty: an empty text gives one
// empty part.
QStringList splitMessageText(const QString &text);

} // namespace velmina
