#pragma once

// User-perceived characters (grapheme clusters) of a text, for the limits
// and counters that people read as "characters": an emoji made of several
// code points is one.

#include <QtCore/QString>

namespace velmina {

int graphemeCount(const QString &text);

// The first `count` user-perceived characters of the text (all of it when
// it holds fewer).
QString leftGraphemes(const QString &text, int count);

} // namespace velmina
