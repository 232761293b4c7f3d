/*
 * Counts and cuts text by grapheme cluster: both functions walk forEachClusterEnd, and
 * leftGraphemes stops at the end of cluster number count, so it splits none.
 */
#include "utils/grapheme_text.h"

namespace velmina {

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
