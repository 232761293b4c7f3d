/*
 * Reads integers, dates, avatars and lists out of loosely typed JSON, and writes texts back as
 * UTF-8. The readers take a pointer that may be null and answer with an absent value or false
 * instead of failing. The integer readers differ in what they accept: integerOf serves the strict
 * ones, which refuse fractions, while truncatedNumber drops the fraction and limits the result to
 * the 64-bit range.
 */
#include "models/record_json.h"

#include "utils/json_slots.h"

#include "utils/text_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace velmina {

namespace {

// Works on the UTF-8 bytes directly, so an ordinary ASCII number needs no QString.
std::optional<qint64> parseInteger(std::string_view text, bool allowHex)
{
    auto isBlank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    if (!text.empty() && (static_cast<unsigned char>(text.front()) >= 0x80 || static_cast<unsigned char>(text.back()) >= 0x80)) {
        // White space outside ASCII around the number: trim by the full rule.
        const QString trimmed = trimText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        const QByteArray ascii = trimmed.toUtf8();
        // An unchanged length means nothing was trimmed, so the outer character is no blank and
        // this is no number; returning here also ends the recursion.
        if (ascii.size() == static_cast<qsizetype>(text.size()))
            return std::nullopt;
        return parseInteger(std::string_view(ascii.constData(), static_cast<std::size_t>(ascii.size())), allowHex);
    }
    bool negative = false;
    // The sign comes before the hexadecimal prefix: "-0x1F" gives -31. Without `allowHex` the same
    // text stops at the "x" and is refused.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (allowHex && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Refuses a second sign, as in "+-5" or "0x-5", and a text that was only blanks or a sign.
    if (text.empty() || text.front() == '+' || text.front() == '-')
        return std::nullopt;
    quint64 magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // The whole text must be digits: "12a" stops early and is refused, as is a number past 64
    // bits.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    // The negative side reaches one further than the positive, so -9223372036854775808 is
    // accepted. Negating while still unsigned keeps that value from overflowing.
    constexpr quint64 limit = static_cast<quint64>(std::numeric_limits<qint64>::max());
    if (magnitude > limit + (negative ? 1 : 0))
        return std::nullopt;
    return negative ? static_cast<qint64>(0 - magnitude) : static_cast<qint64>(magnitude);
}

std::optional<qint64> integerOf(const Json *value, bool allowHex)
{
    if (!value)
        return std::nullopt;
    if (value->is_number_integer())
        // An unsigned past the signed range is its top, never a negative.
        return value->is_number_unsigned() ? static_cast<qint64>(std::min<quint64>(
                                                 value->get<quint64>(), std::numeric_limits<qint64>::max()))
                                           : value->get<qint64>();
    // Any other kind's text form (a fraction, true, a list) is no integer.
    if (!value->is_string())
        return std::nullopt;
    return parseInteger(value->get_ref<const std::string &>(), allowHex);
}

} // namespace

std::optional<qint64> integerOrText(const Json *value) { return integerOf(value, true); }

std::optional<qint64> integerOrDecimalText(const Json *value) { return integerOf(value, false); }

std::optional<qint64> truncatedNumber(const Json *value)
{
    if (!value || !value->is_number())
        return std::nullopt;
    // Integers bypass the double below, which could not hold every value above 2^53 exactly.
    if (value->is_number_integer())
        return integerOf(value, false);
    const double number = std::trunc(value->get<double>());
    // As a double this literal rounds up to 2^63, the first value that does not fit, hence ">="
    // below: casting it to qint64 would be undefined. A number inside the range is cut towards
    // zero, so -2.7 gives -2.
    constexpr double top = 9223372036854775807.0;
    if (number >= top)
        return std::numeric_limits<qint64>::max();
    if (number <= -top)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(number);
}

std::optional<qint64> numberOrIntegerText(const Json *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_number())
        return truncatedNumber(value);
    // Texts are read in base 10 without dropping a fraction: the number 3.9 gives 3, but the text
    // "3.9" is absent, and so is "0x10".
    bool ok = false;
    const qint64 parsed = textForm(*value).trimmed().toLongLong(&ok);
    return ok ? std::optional(parsed) : std::nullopt;
}

std::optional<DateTimeUs> dateTimeOf(const Json *value)
{
    if (!value)
        return std::nullopt;
    // Strings are parsed from their stored bytes without a copy; other scalars go through their
    // text form, while maps and lists are never dates.
    if (value->is_string())
        return parseIsoDateTime(std::string_view(value->get_ref<const std::string &>()));
    if (value->is_object() || value->is_array())
        return std::nullopt;
    return parseIsoDateTime(textForm(*value));
}

std::optional<Json> objectCopy(const Json *value)
{
    if (!value || !value->is_object())
        return std::nullopt;
    return *value;
}

std::optional<Json> arrayCopy(const Json *value)
{
    if (!value || !value->is_array())
        return std::nullopt;
    return *value;
}

std::optional<QString> avatarText(const Json *value)
{
    if (!value)
        return std::nullopt;
    // A map holding none of the three keys gives an absent avatar, not the text form of the map.
    if (value->is_object())
        return optionalText(field(*value, {"url", "path", "_id"}));
    return textForm(*value);
}

bool hasTesterBadge(const Json *badges)
{
    if (!badges || !badges->is_array())
        return false;
    for (const Json &badge : *badges)
        if (textForm(badge).toLower() == QLatin1String("tester"))
            return true;
    return false;
}

std::optional<Json> mapElements(const Json *value, std::size_t limit)
{
    if (!value || !value->is_array())
        return std::nullopt;
    Json result = Json::array();
    for (const Json &element : *value) {
        // The limit counts the maps kept, not the elements visited: with a limit of 2, a list of
        // 1, {a}, "x", {b}, {c} gives {a} and {b}. A limit of 0 gives an empty list, not an absent
        // one.
        if (result.size() >= limit)
            break;
        if (element.is_object())
            result.push_back(element);
    }
    return result;
}

Json jsonText(QStringView text)
{
    std::string out;
    // One byte per UTF-16 unit is exact for ASCII; other texts may grow past it.
    out.reserve(static_cast<std::size_t>(text.size()));
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // A valid pair becomes one code point, and `++i` consumes its second half: D83D DE00 is
        // U+1F600, written as F0 9F 98 80. UTF-8 has no form for a lone half, so that is replaced.
        if (QChar::isSurrogate(c)) {
            if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate())
                c = QChar::surrogateToUcs4(static_cast<char16_t>(c), text[++i].unicode());
            else
                c = 0xFFFD;
        }
        if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        }
        // Every multi-byte form ends with the low six bits: U+00E9 gives C3 from the branch above
        // and A9 here.
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return Json(std::move(out));
}

Json jsonTextList(const QStringList &texts)
{
    Json result = Json::array();
    for (const QString &text : texts)
        result.push_back(jsonText(text));
    return result;
}

Json administrativeStatusJson(bool isBanned, const std::optional<QString> &reason,
                              const std::optional<DateTimeUs> &until)
{
    // An absent reason or end date is passed on as null, also when `isBanned` is false.
    JsonObjectBuilder administrative(3);
    administrative.add("isBanned", isBanned);
    administrative.add("bannedReason", jsonText(reason));
    administrative.add("bannedUntil", jsonDate(until));
    return administrative.take();
}

} // namespace velmina
