#include "services/posts/post_formats.h"

#include "l10n/plural.h"
#include "l10n/tr.h"

#include <QtCore/QDateTime>
#include <algorithm>
#include <cmath>

namespace velmina {

QString formatCompactCount(double count)
{
    // The largest count said is 999,9 trillion: past it a count reads so,
    // rather than as a row of digits before the largest unit.
    const double c = count < 0 || !std::isfinite(count) ? 0 : std::min(std::round(count), 999.9e12);
    struct Step {
        double size;
        QString suffix;
    };
    const Step steps[] = {{1e12, l10n::tr(QStringLiteral("трлн"))},
                          {1e9, l10n::tr(QStringLiteral("млрд"))},
                          {1e6, l10n::tr(QStringLiteral("млн"))},
                          {1e3, l10n::tr(QStringLiteral("к"))}};
    for (const Step &step : steps) {
        if (c < step.size)
            continue;
        // Tenths counted in whole numbers: 1 999 is 19 tenths of a thousand.
        const auto tenths = static_cast<qint64>(std::floor(c * 10 / step.size + 1e-9));
        const QString number = tenths % 10 == 0 ? QString::number(tenths / 10) : l10n::decimalText(tenths / 10.0, 1);
        return number + step.suffix;
    }
    return QString::number(static_cast<qint64>(c));
}

QString formatPollVotes(double count)
{
    // Counted as formatCompactCount counts; a short count ("1,9к") reads as
    // thousands, which take the many form.
    const double c = count < 0 || !std::isfinite(count) ? 0 : std::round(count);
    const qint64 agreeing = c < 1000 ? static_cast<qint64>(c) : 0;
    return l10n::pluralWord(agreeing, QStringLiteral("{0} голос"), QStringLiteral("{0} голоса"), QStringLiteral("{0} голосов"))
        .replace(QStringLiteral("{0}"), formatCompactCount(count));
}

QString formatPostTime(const Json &value, std::int64_t nowMicros)
{
    const std::optional<DateTimeUs> moment = value.is_string() ? parseIsoDateTime(value.get<std::string>()) : std::nullopt;
    if (!moment)
        return {};
    const qint64 minutes = (nowMicros - moment->micros) / 60'000'000;
    if (minutes < 1)
        return l10n::tr(QStringLiteral("Только что"));
    if (minutes < 60)
        return l10n::trFormat(QStringLiteral("{0} мин."), {minutes});
    if (minutes < 1440)
        return l10n::trFormat(QStringLiteral("{0} ч."), {minutes / 60});
    const QDate date = QDateTime::fromMSecsSinceEpoch(moment->millis(), Qt::UTC).toLocalTime().date();
    return QStringLiteral("%1.%2.%3").arg(date.day()).arg(date.month()).arg(date.year());
}

} // namespace velmina
