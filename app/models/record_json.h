#pragma once

// Value readers and writers shared by the records of app/models, on top of
// the lenient helpers of utils/json.h. A null `value` means the key was
// absent (or held null).

#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QStringList>
#include <optional>

namespace velmina {

// The text form of a present value.
inline std::optional<QString> optionalText(const Json *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return toQString(value->get_ref<const std::string &>());
    return textForm(*value);
}

// A JSON integer as it is, or a text holding an integer: optional sign, blanks
// around it ignored, "0x" and hexadecimal digits accepted. Anything else,
// a number with a fraction part included, is absent.
std::optional<qint64> integerOrText(const Json *value);

// Only a decimal integer text (or a JSON integer).
std::optional<qint64> integerOrDecimalText(const Json *value);

// A JSON number with its fraction dropped (limited to the 64-bit range).
std::optional<qint64> truncatedNumber(const Json *value);

// A JSON number with its fraction dropped, or a text holding a decimal
// integer with blanks around it; anything else is absent.
std::optional<qint64> numberOrIntegerText(const Json *value);

// The value's text form read as ISO-8601; absent when it does not parse.
std::optional<DateTimeUs> dateTimeOf(const Json *value);

// "Now" for a value that defaults to the current local time.
inline DateTimeUs localNow(const Clock &clock) { return DateTimeUs::fromMicros(clock.nowMicros(), false); }

// A copy of a map / list value; absent for any other kind.
std::optional<Json> objectCopy(const Json *value);
std::optional<Json> arrayCopy(const Json *value);

// An avatar as users and chats send it: a map's "url", else its "path",
// else its "_id"; any other value's text form.
std::optional<QString> avatarText(const Json *value);

// A "badges" list holding "tester" in any letter case.
bool hasTesterBadge(const Json *badges);

// The map elements of a list value, in order, at most `limit`; absent when
// the value is not a list.
std::optional<Json> mapElements(const Json *value, std::size_t limit = std::size_t(-1));

// Writing.
// UTF-8 straight into the JSON string (a lone surrogate becomes U+FFFD).
Json jsonText(QStringView text);
inline Json jsonText(const QString &text) { return jsonText(QStringView(text)); }
inline Json jsonText(const std::optional<QString> &text) { return text ? jsonText(*text) : Json(); }
inline Json jsonInt(const std::optional<qint64> &value) { return value ? Json(*value) : Json(); }
inline Json jsonDate(const DateTimeUs &value) { return jsonText(formatIsoDateTime(value)); }
inline Json jsonDate(const std::optional<DateTimeUs> &value) { return value ? jsonDate(*value) : Json(); }
inline Json jsonValue(const std::optional<Json> &value) { return value ? *value : Json(); }
Json jsonTextList(const QStringList &texts);

// The value a record's JSON form holds under the key; null when none.
inline Json valueAtKey(const Json &json, std::string_view key)
{
    const auto it = json.find(key);
    return it == json.end() ? Json() : *it;
}

// copyWith's rule: a change that is given replaces the field.
template <typename Field, typename Change>
void replaceIfGiven(Field &field, const Change &change)
{
    if (change)
        field = *change;
}

// The "administrativeStatus" map that users and chats both write.
Json administrativeStatusJson(bool isBanned, const std::optional<QString> &reason,
                              const std::optional<DateTimeUs> &until);

} // namespace velmina
