/*
 * Reduces typed text to its digits, brings them to the eleven-digit form starting with 7, and only
 * then checks length and prefix.
 */
#include "utils/phone_number.h"

namespace velmina {

namespace {

constexpr qsizetype kMaxTypedLength = 64;

bool isPhonePunctuation(QChar c)
{
    return c == QLatin1Char('+') || c.isSpace() || c == QLatin1Char('(') || c == QLatin1Char(')')
        || c == QLatin1Char('.') || c == QLatin1Char('-');
}

// QChar::isDigit would also accept the digits of other scripts.
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

} // namespace

std::optional<QString> normalizeRussianPhone(const QString &text)
{
    if (text.size() > kMaxTypedLength)
        return std::nullopt;
    QString digits;
    for (QChar c : text) {
        if (isAsciiDigit(c))
            digits.append(c);
        else if (!isPhonePunctuation(c))
            return std::nullopt;
    }
    // Ten digits "9…" become "79…" and pass; ten digits "8…" become "78…" and fail the check
    // below.
    if (digits.size() == 10)
        digits.prepend(QLatin1Char('7'));
    if (digits.startsWith(QLatin1Char('8')))
        digits[0] = QLatin1Char('7');
    if (digits.size() != 11 || !digits.startsWith(QLatin1String("79")))
        return std::nullopt;
    return QLatin1Char('+') + digits;
}

} // namespace velmina
