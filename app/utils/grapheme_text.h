#pragma once

// User-perceived characters (grapheme clusters) of a text, for the limits
// and counters that people read as "characters": an emoji made of several
// code points is one.

#include <QtCore/QString>
#include <QtCore/QTextBoundaryFinder>

namespace velmina {

// Calls `each` with the end of every cluster of `text` in turn until it
// answers false. Qt's finder splits a family joined by U+200D on some
// versions; a break right after a joiner followed by more text is none
// (UAX #29, GB11).
template <typename Each>
void forEachClusterEnd(const QString &text, Each each)
{
    if (text.isEmpty())
        return;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype last = 0;
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        if (text.at(at - 1) == QChar(0x200D) && at < text.size())
            continue;
        last = at;
        if (!each(at))
            return;
    }
    if (last < text.size())
        each(text.size());
}

int graphemeCount(const QString &text);

// The first `count` user-perceived characters of the text (all of it when
// it holds fewer).
QString leftGraphemes(const QString &text, int count);

} // namespace velmina
