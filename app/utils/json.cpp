/*
 * Parses JSON, reads typed values out of it, and converts ISO 8601 times to and from microseconds
 * since 1970. The read functions look a value up through field, which treats null as absent, and
 * then convert it, so a missing or unsuitable value gives an empty or default result instead of an
 * exception. parseIsoDateTime sets the utc flag when the text carries an offset, and
 * formatIsoDateTime uses it to choose between UTC with a Z and local wall time. jsonDigest boils a
 * whole value down to 64 bits by walking it recursively.
 */
#include "utils/json.h"
#include "utils/json_depth.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace velmina {

std::optional<Json> parseJson(std::string_view text)
{
    if (!jsonDepthWithin(text))
        return std::nullopt;
    // With exceptions off, a syntax error yields a discarded value. The text "null" is valid JSON
    // and gives a null Json, not nullopt.
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::optional<Json> parseJson(const QByteArray &bytes)
{
    return parseJson(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

// Appends without searching for the key, so adding a field does not get slower as the object
// grows. The key must not be in the object yet, or field would go on finding the older entry. A
// value that is not an object is first replaced by an empty one.
void appendNewField(Json &object, std::string key, Json value)
{
    if (!object.is_object())
        object = Json::object();
    object.get_ref<Json::object_t &>().emplace_back(std::move(key), std::move(value));
}

std::string dumpJson(const Json &value)
{
    // Invalid UTF-8 comes out as U+FFFD; the library's default handler would throw.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The first key with a non-null value wins: {"_id": null, "id": 7} asked for "_id", then "id",
// gives the 7. The pointer looks into object, so it lasts only while object lives and is not
// changed.
const Json *field(const Json &object, Keys keys)
{
    if (!object.is_object())
        return nullptr;
    for (std::string_view key : keys) {
        auto it = object.find(key);
        if (it != object.end() && !it->is_null())
            return &*it;
    }
    return nullptr;
}

namespace {

// Strings are written bare at every depth, so the result is not JSON: ["a", {"b": 1}] becomes [a,
// {b: 1}]. Numbers, booleans and null keep their JSON spelling through the default branch.
void appendTextForm(QString &out, const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string:
        out += toQString(value.get_ref<const std::string &>());
        return;
    case Json::value_t::array: {
        out += QLatin1Char('[');
        bool first = true;
        for (const auto &element : value) {
            if (!first)
                out += QLatin1String(", ");
            first = false;
            appendTextForm(out, element);
        }
        out += QLatin1Char(']');
        return;
    }
    case Json::value_t::object: {
        out += QLatin1Char('{');
        bool first = true;
        for (const auto &[key, element] : value.items()) {
            if (!first)
                out += QLatin1String(", ");
            first = false;
            out += toQString(key);
            out += QLatin1String(": ");
            appendTextForm(out, element);
        }
        out += QLatin1Char('}');
        return;
    }
    case Json::value_t::discarded:
        return;
    default:
        out += toQString(value.dump());
    }
}

std::optional<qint64> parseIntText(std::string_view text)
{
    // from_chars takes neither leading spaces nor a plus sign, so these are removed first.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    qint64 result = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    // The number has to fill the whole text: "12" passes, "12px" and a value that does not fit 64
    // bits do not.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return result;
}

std::optional<double> parseNumberText(const std::string &text)
{
    const QString trimmed = toQString(text).trimmed();
    bool ok = false;
    const double result = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(result))
        return std::nullopt;
    return result;
}

} // namespace

QString textForm(const Json &value)
{
    QString out;
    appendTextForm(out, value);
    return out;
}

QString readText(const Json &object, Keys keys)
{
    const Json *value = field(object, keys);
    return value ? textForm(*value) : QString();
}

std::optional<QString> readOptionalText(const Json &object, Keys keys)
{
    const Json *value = field(object, keys);
    if (!value)
        return std::nullopt;
    return textForm(*value);
}

std::optional<qint64> asInt(const Json &value)
{
    if (value.is_number_integer())
        return value.is_number_unsigned() ? static_cast<qint64>(value.get<quint64>()) : value.get<qint64>();
    if (value.is_string())
        return parseIntText(value.get_ref<const std::string &>());
    return std::nullopt;
}

std::optional<qint64> readInt(const Json &object, Keys keys)
{
    const Json *value = field(object, keys);
    return value ? asInt(*value) : std::nullopt;
}

std::optional<double> asNumber(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return parseNumberText(value.get_ref<const std::string &>());
    return std::nullopt;
}

std::optional<double> readNumber(const Json &object, Keys keys)
{
    const Json *value = field(object, keys);
    return value ? asNumber(*value) : std::nullopt;
}

// Only the boolean true counts; 1 and "true" read as off.
bool readFlag(const Json &object, Keys keys)
{
    const Json *value = field(object, keys);
    return value && value->is_boolean() && value->get<bool>();
}

// The mirror of readFlag: only the boolean false turns it off, so a missing, null or wrongly typed
// field reads as on.
bool readFlagDefaultOn(const Json &object, Keys keys)
{
    const Json *value = field(object, keys);
    return !(value && value->is_boolean() && !value->get<bool>());
}

const Json *readObject(const Json &object, Keys keys)
{
    const Json *value = field(object, keys);
    return value && value->is_object() ? value : nullptr;
}

const Json *readArray(const Json &object, Keys keys)
{
    const Json *value = field(object, keys);
    return value && value->is_array() ? value : nullptr;
}

// Null elements are dropped, so positions can differ from those in the array; a field that is not
// an array gives an empty list.
QStringList readTextList(const Json &object, Keys keys)
{
    QStringList result;
    if (const Json *list = readArray(object, keys)) {
        result.reserve(static_cast<qsizetype>(list->size()));
        for (const auto &element : *list)
            if (!element.is_null())
                result.append(textForm(element));
    }
    return result;
}

namespace {

// Kind tags and lengths between parts, so that ["ab"] and ["a","b"] differ;
// texts are taken eight bytes at a time (this runs over whole chat lists).
struct Digest {
    quint64 hash = 0xcbf29ce484222325ULL;
    // The rotation makes the order of the words matter. Multiplying by an odd number is reversible
    // in 64 bits, so from the same state two different words never give the same hash.
    void mix(quint64 v) { hash = (std::rotl(hash, 29) ^ v) * 0x9e3779b97f4a7c15ULL; }
    void text(const std::string &s)
    {
        mix(s.size());
        const char *p = s.data();
        std::size_t n = s.size();
        for (; n >= 8; p += 8, n -= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            mix(word);
        }
        if (n > 0) {
            // The last one to seven bytes are padded with zeros to a full word. The length mixed
            // in first keeps "a" apart from "a" followed by a zero byte.
            quint64 word = 0;
            std::memcpy(&word, p, n);
            mix(word);
        }
    }
    void feed(const Json &json)
    {
        // The type goes in first, so the number 1, the string "1" and true differ from the start.
        // Fields are fed in iteration order, so the digest depends on that order too.
        mix(static_cast<quint64>(json.type()));
        switch (json.type()) {
        case Json::value_t::object:
            mix(json.size());
            for (auto it = json.begin(); it != json.end(); ++it) {
                text(it.key());
                feed(*it);
            }
            break;
        case Json::value_t::array:
            mix(json.size());
            for (const Json &item : json)
                feed(item);
            break;
        case Json::value_t::string:
            text(json.get_ref<const std::string &>());
            break;
        case Json::value_t::boolean:
            mix(json.get<bool>() ? 1 : 0);
            break;
        case Json::value_t::number_integer:
            mix(static_cast<quint64>(json.get<std::int64_t>()));
            break;
        case Json::value_t::number_unsigned:
            mix(json.get<std::uint64_t>());
            break;
        case Json::value_t::number_float:
            mix(std::bit_cast<quint64>(json.get<double>()));
            break;
        default:
            break;
        }
    }
};

} // namespace

quint64 jsonDigest(const Json &value)
{
    Digest digest;
    digest.feed(value);
    return digest.hash;
}

// Takes an id as a bare value or inside its object: "a1" and {"_id": "a1"} both give a1. A null
// pointer, a JSON null or an object without an id gives an empty string.
QString idToString(const Json *value)
{
    if (!value || value->is_null())
        return {};
    if (value->is_string())
        return toQString(value->get_ref<const std::string &>());
    if (value->is_object()) {
        if (const Json *id = field(*value, {"_id", "id"}))
            return textForm(*id);
        return {};
    }
    return textForm(*value);
}

// ---- dates -----------------------------------------------------------------

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // The year is counted from March, so January and February belong to the year before. That puts
    // the leap day at the very end, where it shifts no other month.
    y -= m <= 2;
    // Integer division rounds towards zero, so negative years are shifted to round down: year -1
    // gives era -1 and yoe 399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The day within the March-based year: 1 March gives 0 and 1 January 306. For later months the
    // -3 wraps as unsigned, and the sum wraps back to the right value.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 moves day 0 to 1970. For 1970-01-01 this is 4 *
    // 146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

// The inverse of daysFromCivil: day 0 gives era 4, doe 135080, yoe 369 and doy 306, hence 1
// January, and the last step moves the March-based year 1969 on to 1970.
void civilFromDays(qint64 z, qint64 &y, unsigned &m, unsigned &d)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<qint64>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// m must be 1 to 12, as it indexes the table; parseIsoDateTime tests the month before it calls
// this.
unsigned daysInMonth(qint64 y, unsigned m)
{
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

struct Cursor {
    std::string_view s;
    size_t i = 0;
    bool atEnd() const { return i >= s.size(); }
    char peek() const { return atEnd() ? '\0' : s[i]; }
    bool digit() const { return !atEnd() && s[i] >= '0' && s[i] <= '9'; }
    // Exactly n digits.
    std::optional<int> digits(int n)
    {
        int v = 0;
        for (int k = 0; k < n; ++k) {
            if (!digit())
                return std::nullopt;
            v = v * 10 + (s[i++] - '0');
        }
        return v;
    }
    bool eat(char c)
    {
        if (peek() == c) {
            ++i;
            return true;
        }
        return false;
    }
};

} // namespace

std::optional<DateTimeUs> parseIsoDateTime(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    Cursor c{text};
    int sign = 1;
    // After a sign the cursor stands at 1, which selects the six-digit year below: "+002024" and
    // "2024" are the same year.
    if (c.eat('-'))
        sign = -1;
    else
        c.eat('+');
    // Four-digit years; six with an explicit sign.
    std::optional<int> year = (c.i > 0) ? c.digits(6) : c.digits(4);
    if (!year)
        return std::nullopt;
    // The first dash decides the form: 2024-03-05 and 20240305 pass, 2024-0305 fails at the
    // missing second dash and 202403-05 at the digits of the day.
    const bool dashed = c.eat('-');
    auto month = c.digits(2);
    if (!month || (dashed && !c.eat('-')))
        return std::nullopt;
    auto day = c.digits(2);
    if (!day)
        return std::nullopt;
    const qint64 y = static_cast<qint64>(sign) * *year;
    if (*month < 1 || *month > 12 || *day < 1 || static_cast<unsigned>(*day) > daysInMonth(y, static_cast<unsigned>(*month)))
        return std::nullopt;

    int hour = 0, minute = 0, second = 0;
    qint64 fraction = 0;
    bool hasOffset = false;
    int offsetMinutes = 0;
    if (!c.atEnd()) {
        if (!(c.eat('T') || c.eat('t') || c.eat(' ')))
            return std::nullopt;
        auto h = c.digits(2);
        if (!h)
            return std::nullopt;
        hour = *h;
        // Colons are likewise used throughout or not at all: 10:20:30 and 102030 pass, while
        // 10:2030 leaves characters over and fails at the last atEnd test.
        const bool colons = c.eat(':');
        if (c.digit()) {
            auto mi = c.digits(2);
            if (!mi)
                return std::nullopt;
            minute = *mi;
            if ((colons && c.eat(':')) || (!colons && c.digit())) {
                auto se = c.digits(2);
                if (!se)
                    return std::nullopt;
                second = *se;
                if (c.eat('.') || c.eat(',')) {
                    if (!c.digit())
                        return std::nullopt;
                    int count = 0;
                    while (c.digit()) {
                        // Digits past the sixth are read but cut off, not rounded. Fewer than six
                        // are scaled up, so ".5" gives 500000 microseconds.
                        if (count < 6)
                            fraction = fraction * 10 + (c.s[c.i] - '0');
                        ++count;
                        ++c.i;
                    }
                    for (; count < 6; ++count)
                        fraction *= 10;
                }
            }
        } else if (colons) {
            return std::nullopt;
        }
        // Hour 24 is accepted only as 24:00:00 exactly, which counts as 86400 seconds into the
        // day. A leap second, written as 60, is refused.
        if (hour > 24 || minute > 59 || second > 59 || (hour == 24 && (minute || second || fraction)))
            return std::nullopt;
        c.eat(' ');
        if (c.eat('Z') || c.eat('z')) {
            hasOffset = true;
        } else if (c.peek() == '+' || c.peek() == '-') {
            const int offSign = c.peek() == '-' ? -1 : 1;
            ++c.i;
            auto oh = c.digits(2);
            if (!oh)
                return std::nullopt;
            c.eat(':');
            int om = 0;
            if (c.digit()) {
                auto m2 = c.digits(2);
                if (!m2)
                    return std::nullopt;
                om = *m2;
            }
            if (*oh > 23 || om > 59)
                return std::nullopt;
            hasOffset = true;
            // Minutes ahead of UTC, subtracted below: 10:00+05:30 gives 330 and so 04:30 UTC. The
            // offset itself is not kept in the result.
            offsetMinutes = offSign * (*oh * 60 + om);
        }
        if (!c.atEnd())
            return std::nullopt;
    }

    const qint64 days = daysFromCivil(y, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
    const qint64 secondsOfDay = hour * 3600 + minute * 60 + second;
    // Six-digit years reach past what 64 bits of microseconds hold; such a
    // time does not parse (a day of margin keeps formatting with a zone
    // offset in range too).
    auto toMicros = [fraction](qint64 seconds) -> std::optional<qint64> {
        constexpr qint64 limit = std::numeric_limits<qint64>::max() / 1000000 - 86400;
        if (seconds > limit || seconds < -limit)
            return std::nullopt;
        return seconds * 1000000 + fraction;
    };
    if (hasOffset) {
        const auto micros = toMicros(days * 86400 + secondsOfDay - offsetMinutes * 60LL);
        if (!micros)
            return std::nullopt;
        return DateTimeUs{*micros, true};
    }
    // No offset: the wall time is local; let Qt apply the zone rules.
    const QDateTime local(QDate(static_cast<int>(y), *month, *day), QTime(0, 0), Qt::LocalTime);
    if (!local.isValid())
        return std::nullopt;
    const auto micros = toMicros(local.toMSecsSinceEpoch() / 1000 + secondsOfDay);
    if (!micros)
        return std::nullopt;
    return DateTimeUs{*micros, false};
}

std::optional<DateTimeUs> parseIsoDateTime(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return parseIsoDateTime(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

QString formatIsoDateTime(const DateTimeUs &value)
{
    qint64 micros = value.micros;
    if (!value.utc) {
        const QDateTime utc = QDateTime::fromMSecsSinceEpoch(value.millis(), QTimeZone::utc());
        // Shifted by the local offset in force at that moment, so the digits show local wall time;
        // with no Z written, parseIsoDateTime reads them as local again.
        micros += static_cast<qint64>(utc.toLocalTime().offsetFromUtc()) * 1000000;
    }
    qint64 seconds = micros / 1000000;
    qint64 fraction = micros % 1000000;
    // A remainder takes the sign of the dividend, so times before 1970 borrow from the next larger
    // unit: -1 microsecond becomes day -1 at 23:59:59.999999.
    if (fraction < 0) {
        fraction += 1000000;
        seconds -= 1;
    }
    qint64 days = seconds / 86400;
    qint64 rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        days -= 1;
    }
    qint64 y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char buffer[64];
    // Outside 0 to 9999 the year gets a sign and six digits, the form parseIsoDateTime expects:
    // 12345 becomes +012345.
    const char *yearFormat = (y >= 0 && y <= 9999) ? "%04lld" : (y < 0 ? "-%06lld" : "+%06lld");
    int n = std::snprintf(buffer, sizeof buffer, yearFormat, static_cast<long long>(y < 0 ? -y : y));
    n += std::snprintf(buffer + n, sizeof buffer - n, "-%02u-%02uT%02lld:%02lld:%02lld.%03lld", m, d,
                       static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                       static_cast<long long>(rest % 60), static_cast<long long>(fraction / 1000));
    if (fraction % 1000)
        n += std::snprintf(buffer + n, sizeof buffer - n, "%03lld", static_cast<long long>(fraction % 1000));
    if (value.utc)
        buffer[n++] = 'Z';
    return QString::fromLatin1(buffer, n);
}

std::optional<DateTimeUs> readDateTime(const Json &object, Keys keys)
{
    const Json *value = field(object, keys);
    // Only strings are read as dates; a numeric timestamp gives nothing.
    if (!value || !value->is_string())
        return std::nullopt;
    return parseIsoDateTime(std::string_view(value->get_ref<const std::string &>()));
}

} // namespace velmina
