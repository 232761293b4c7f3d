/*
 * Orders two server ids character by character, ignoring letter case, once both pass the same
 * format check.
 */
#include "utils/message_read_cursor.h"

namespace velmina {

namespace {

char16_t lowerHex(char16_t c) { return c >= u'A' && c <= u'F' ? char16_t(c + (u'a' - u'A')) : c; }

} // namespace

bool MessageReadCursor::isObjectId(QStringView id)
{
    if (id.size() != 24)
        return false;
    for (QChar c : id) {
        const char16_t u = lowerHex(c.unicode());
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f')))
            return false;
    }
    return true;
}

bool MessageReadCursor::isAtOrBefore(QStringView a, QStringView b)
{
    if (!isObjectId(a) || !isObjectId(b))
        return false;
    // The first differing character decides: digits come before lower-case letters in UTF-16, so
    // this is also the numeric order. Without lowering, "A" would sort before "a".
    for (qsizetype i = 0; i < 24; ++i) {
        const char16_t x = lowerHex(a[i].unicode());
        const char16_t y = lowerHex(b[i].unicode());
        if (x != y)
            return x < y;
    }
    return true;
}

} // namespace velmina
