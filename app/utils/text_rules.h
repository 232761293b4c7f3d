#pragma once

// The two kinds of white space that the text rules of records and markup use.
// They differ from QChar::isSpace (which misses U+FEFF) and from each other
// only in U+0085, so they are spelled out once here.

#include <QtCore/QString>
#include <QtCore/QStringView>

namespace velmina {

// White space as trimming counts it.
constexpr bool isTrimSpace(char16_t c)
{
    if (c <= 0x20)
        return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0x85)
        return false;
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029
           || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// White space as the text patterns count it ("\s"): the trimming set without U+0085.
constexpr bool isPatternSpace(char16_t c) { return c != 0x85 && isTrimSpace(c); }

inline QStringView trimView(QStringView text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && isTrimSpace(text[begin].unicode()))
        ++begin;
    while (end > begin && isTrimSpace(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

// The text without leading and trailing white space; shares the text's data
// when there is nothing to cut.
inline QString trimText(const QString &text)
{
    const QStringView view = trimView(text);
    return view.size() == text.size() ? text : view.toString();
}

inline bool isBlankText(QStringView text) { return trimView(text).isEmpty(); }

} // namespace velmina
