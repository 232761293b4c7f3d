#pragma once

// Lenient readers over nlohmann::ordered_json, shared by every record and
// store so that none repeats the rules: a key counts when its value is not
// null; keys are tried in the order given; a value of the wrong kind reads as
// absent; text fields take the text form of any value.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmina {

using Json = nlohmann::ordered_json;
using Keys = std::initializer_list<std::string_view>;

// Ids, keys and dates are ASCII, and Latin-1 widening is several times
// cheaper than UTF-8 decoding for them; the check is eight bytes a step.
inline bool isAsciiText(std::string_view s)
{
    std::uint64_t high = 0;
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        high |= word;
    }
    for (; i < s.size(); ++i)
        high |= static_cast<unsigned char>(s[i]);
    return (high & 0x8080808080808080ULL) == 0;
}
inline QString toQString(const std::string &s)
{
    const auto size = static_cast<qsizetype>(s.size());
    return isAsciiText(s) ? QString::fromLatin1(s.data(), size) : QString::fromUtf8(s.data(), size);
}
inline std::string toStd(const QString &s) { return s.toStdString(); }

// Parses JSON text; absent on any syntax error (never throws).
std::optional<Json> parseJson(std::string_view text);
std::optional<Json> parseJson(const QByteArray &bytes);
// Compact JSON text, invalid UTF-8 replaced rather than thrown.
std::string dumpJson(const Json &value);

// Adds a key known not to be in `object` yet (one of a table's keys):
// appended without the lookup an ordered object's assignment makes, which
// walks the object, so writing out ten thousand keys stays linear.
void appendNewField(Json &object, std::string key, Json value);

// A 64-bit fingerprint of a value (kinds, keys in order, values), for
// telling cheaply that a record sent again is the one already read. Not a
// defence against crafted collisions: use it only where a collision costs
// a stale view until the next change, never where it decides access.
quint64 jsonDigest(const Json &value);

// The first of `keys` whose value is present and not null, or nullptr.
const Json *field(const Json &object, Keys keys);
inline const Json *field(const Json &object, std::string_view key) { return field(object, {key}); }

// The usual text form of any value: a string as is, integers in decimal, a
// double with at least one decimal ("1.0"), true/false, "null", lists as
// "[a, b]" and maps as "{k: v}".
QString textForm(const Json &value);

// Text form of the first present key; empty when none is present.
QString readText(const Json &object, Keys keys);
std::optional<QString> readOptionalText(const Json &object, Keys keys);
// A JSON integer, or an integer written as text ("42", " -7 ").
std::optional<qint64> readInt(const Json &object, Keys keys);
std::optional<qint64> asInt(const Json &value);
// Any JSON number, or a number written as text.
std::optional<double> readNumber(const Json &object, Keys keys);
std::optional<double> asNumber(const Json &value);
// Whether the value is JSON true: missing, null and every other type are not.
inline bool isJsonTrue(const Json *value) { return value && value->is_boolean() && value->get<bool>(); }
// True only for the JSON literal true.
bool readFlag(const Json &object, Keys keys);
// Set unless exactly false (a few flags default to on).
bool readFlagDefaultOn(const Json &object, Keys keys);
// A map or list of the right kind, else nullptr.
const Json *readObject(const Json &object, Keys keys);
const Json *readArray(const Json &object, Keys keys);
// Text forms of the elements of a list; empty when not a list.
QStringList readTextList(const Json &object, Keys keys);

// Identifier of a JSON value: text as is; a map's "_id", else its "id";
// anything else its text form; absent gives the empty text.
QString idToString(const Json *value);
inline QString idToString(const Json &value) { return idToString(&value); }

// A point in time with microseconds, remembering whether it was given in UTC
// so that a stored value round-trips to the same text.
struct DateTimeUs {
    qint64 micros = 0; // since the Unix epoch, UTC
    bool utc = true;

    friend bool operator==(const DateTimeUs &, const DateTimeUs &) = default;
    friend auto operator<=>(const DateTimeUs &a, const DateTimeUs &b) { return a.micros <=> b.micros; }

    qint64 millis() const { return micros / 1000 - (micros % 1000 < 0 ? 1 : 0); }
    static DateTimeUs fromMicros(qint64 micros, bool utc = true) { return {micros, utc}; }
};

// ISO-8601: "2024-05-01", "2024-05-01T10:20", "2024-05-01 10:20:30.123456Z",
// "+03:00"/"+0300" offsets, "," as decimal mark. No offset means local time.
std::optional<DateTimeUs> parseIsoDateTime(std::string_view text);
std::optional<DateTimeUs> parseIsoDateTime(const QString &text);
// "2024-05-01T10:20:30.123Z", microseconds appended when not zero; local
// times are written without a suffix.
QString formatIsoDateTime(const DateTimeUs &value);
std::optional<DateTimeUs> readDateTime(const Json &object, Keys keys);

} // namespace velmina

#ifdef Q_OS_WIN
// Qt on Windows declares a QDebug stream for MSG without defining MSG: asking
// whether a Json streams into QDebug (as every signal carrying one does) would
// try Json's converting operator towards that incomplete type and not compile.
class QDebug;
template <>
struct QTypeTraits::has_ostream_operator<QDebug, nlohmann::ordered_json, void> : std::false_type {};
#endif
