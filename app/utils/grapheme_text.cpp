#include "utils/grapheme_text.h"

#include <QtCore/QTextBoundaryFinder>

namespace velmina {
namespace {

// Calls `each` with the end of every cluster in turn until it answers false.
// Qt's finder splits a family joined by U+200D on some versions; a break
// right after a joiner followed by more text is none (UAX #29, GB11).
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

} // namespace

int graphemeCount(const QString &text)
{
    int count = 0;
    forEachClusterEnd(text, [&](qsizetype) {
        ++count;
        return true;
    });
    return count;
}

QString leftGraphemes(const QString &text, int count)
{
    if (count <= 0)
        return {};
    qsizetype end = text.size();
    int seen = 0;
    forEachClusterEnd(text, [&](qsizetype at) {
        if (++seen < count)
            return true;
        end = at;
        return false;
    });
    return text.left(end);
}

} // namespace velmina
