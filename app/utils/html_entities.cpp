/*
 * Replaces HTML character references with the characters they name, pass after pass, until nothing
 * changes or six passes are done. Each pass runs decodeOnce, which goes from ampersand to
 * ampersand, asks referenceAt whether a reference begins there and copies the text between the
 * hits. For example, "&amp;lt;" becomes "&lt;" in the first pass and "<" in the second.
 */
#include "utils/html_entities.h"

namespace velmina {

namespace {

int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

struct Reference {
    qsizetype length = 0; // 0: no reference here
    char32_t codePoint = 0;
    bool keep = false; // a numeric reference outside 1..0x10FFFF stays as written
};

// "&(#[xX][0-9a-fA-F]{1,6}|#[0-9]{1,7}|amp|quot|apos|lt|gt|nbsp);" at `at`.
Reference referenceAt(QStringView s, qsizetype at)
{
    const QStringView rest = s.sliced(at + 1);
    if (rest.startsWith(u'#')) {
        const bool hex = rest.size() > 1 && (rest[1] == u'x' || rest[1] == u'X');
        const qsizetype first = hex ? 2 : 1;
        const int maxDigits = hex ? 6 : 7;
        char32_t value = 0;
        qsizetype k = first;
        while (k < rest.size() && k - first < maxDigits) {
            const int digit = hex ? hexValue(rest[k]) : (rest[k] >= u'0' && rest[k] <= u'9' ? rest[k].unicode() - u'0' : -1);
            if (digit < 0)
                break;
            value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
            ++k;
        }
        // A semicolon must follow the digits at once. With an eighth decimal or a seventh hex
        // digit, that digit stands in its place, and the text is taken as no reference.
        if (k == first || k >= rest.size() || rest[k] != u';')
            return {};
        // k runs from just after the ampersand to the semicolon, so 2 adds both: for "&#65;" k is
        // 3, the length 5 and the value 65.
        return {k + 2, value, value == 0 || value > 0x10FFFF};
    }
    static constexpr struct {
        QStringView name;
        char32_t codePoint;
    } names[] = {{u"amp;", u'&'}, {u"quot;", u'"'}, {u"apos;", u'\''}, {u"lt;", u'<'}, {u"gt;", u'>'}, {u"nbsp;", 0xA0}};
    for (const auto &entry : names)
        if (rest.startsWith(entry.name))
            return {entry.name.size() + 1, entry.codePoint, false};
    return {};
}

// One pass: every reference replaced at once, left to right.
QString decodeOnce(const QString &text, bool &changed)
{
    const QStringView s(text);
    QString out;
    qsizetype copiedUpTo = 0;
    changed = false;
    for (qsizetype i = s.indexOf(u'&'); i >= 0; i = s.indexOf(u'&', i)) {
        const Reference ref = referenceAt(s, i);
        if (ref.length == 0 || ref.keep) {
            // A kept reference such as "&#0;" is stepped over whole, a bare ampersand by one
            // character, so i moves on each time and the loop ends.
            i += ref.length == 0 ? 1 : ref.length;
            continue;
        }
        if (!changed) {
            out.reserve(text.size());
            changed = true;
        }
        out += s.sliced(copiedUpTo, i - copiedUpTo);
        // Code points above U+FFFF need two UTF-16 units: U+1F600 is written as D83D DE00.
        if (QChar::requiresSurrogates(ref.codePoint)) {
            out += QChar(QChar::highSurrogate(ref.codePoint));
            out += QChar(QChar::lowSurrogate(ref.codePoint));
        } else {
            out += QChar(static_cast<char16_t>(ref.codePoint));
        }
        i += ref.length;
        copiedUpTo = i;
    }
    if (!changed)
        return text;
    out += s.sliced(copiedUpTo);
    return out;
}

} // namespace

QString decodeHtmlEntities(const QString &text)
{
    QString result = text;
    for (int pass = 0; pass < 6 && result.contains(u'&'); ++pass) {
        bool changed = false;
        result = decodeOnce(result, changed);
        if (!changed)
            break;
    }
    return result;
}

} // namespace velmina
