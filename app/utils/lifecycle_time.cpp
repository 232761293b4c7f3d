/*
 * Turns loosely typed JSON times and lengths into values and texts for display. An unreadable time
 * travels as an empty optional, which both the clock text and the duration accept. The duration
 * comes already clamped to what formatElapsed shows in two digits per part.
 */
#include "utils/lifecycle_time.h"

#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

// 99 * 3600 + 59 * 60 + 59, that is "99:59:59".
constexpr qint64 kMostSeconds = 359999;

QString twoDigits(qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

} // namespace

std::optional<QDateTime> parseLocalDateTime(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    const QString text = value.is_string() ? QString::fromStdString(value.get<std::string>())
                                           : QString::fromStdString(value.dump());
    if (text.trimmed().isEmpty())
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    // A text with an offset is converted: "10:00:00Z" reads 13:00 on a device at UTC+3.
    return parsed.toLocalTime();
}

QString formatClockTime(const std::optional<QDateTime> &time)
{
    if (!time)
        return QStringLiteral("—");
    return time->toLocalTime().toString(QStringLiteral("HH:mm"));
}

QString formatElapsed(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    // 3725 splits into 1, 2 and 5 and gives "01:02:05"; 125 has no hours and gives "02:05".
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 rest = seconds % 60;
    if (hours == 0)
        return twoDigits(minutes) + QLatin1Char(':') + twoDigits(rest);
    return twoDigits(hours) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') + twoDigits(rest);
}

qint64 lifecycleDurationSeconds(const Json &meta, const std::optional<QDateTime> &start,
                                const std::optional<QDateTime> &end)
{
    std::optional<qint64> seconds;
    if (meta.is_object()) {
        const auto found = meta.find("durationSeconds");
        if (found != meta.end()) {
            if (found->is_number_integer()) {
                seconds = found->get<qint64>();
            } else if (found->is_number()) {
                const double value = found->get<double>();
                // Casting a double beyond the qint64 range is undefined, so the clamp comes before
                // the cast; 90.7 becomes 90.
                if (std::isfinite(value))
                    seconds = static_cast<qint64>(std::clamp(std::trunc(value), -1e12, 1e12));
            } else if (found->is_string()) {
                bool ok = false;
                const qint64 parsed = QString::fromStdString(found->get<std::string>()).trimmed().toLongLong(&ok);
                if (ok)
                    seconds = parsed;
            }
        }
    }
    // Only an unset value falls back to the times: a stored 0 is kept, while a text such as "abc"
    // leaves the choice to them.
    if (!seconds && start && end)
        seconds = start->secsTo(*end);
    // An end before the start gives a negative difference, which becomes 0 here.
    return std::clamp<qint64>(seconds.value_or(0), 0, kMostSeconds);
}

} // namespace velmina
