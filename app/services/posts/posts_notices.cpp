/*
 * Turns notice values into what the activity list shows and builds the request for a page of them.
 * The functions are independent of each other and keep no state; missing or null values give an
 * empty label or preview.
 */
#include "services/posts/posts_notices.h"

#include <QtCore/QDateTime>
#include <QtCore/QRegularExpression>

namespace velmina {

QString postsDateLabel(const Json &value, const QTimeZone &zone)
{
    const QString text = value.is_null() ? QString() : textForm(value);
    const std::optional<DateTimeUs> moment = text.isEmpty() ? std::nullopt : parseIsoDateTime(text);
    if (!moment)
        return {};
    // The zone is applied before the date is taken: 22:30 UTC on 4 March is 5.3 in a zone three
    // hours ahead.
    const QDate date = QDateTime::fromMSecsSinceEpoch(moment->millis(), Qt::UTC).toTimeZone(zone).date();
    return QStringLiteral("%1.%2.%3").arg(date.day()).arg(date.month()).arg(date.year());
}

QString notificationPreviewText(const Json *value)
{
    if (!value || value->is_null())
        return {};
    QString text = textForm(*value);
    // Runs before the blanks are joined, since removing a marker can leave two together: "a ** b"
    // becomes "a b". A single "*" or "_" stays.
    for (const char *marker : {"**", "__", "~~", "||", "`"})
        text.remove(QLatin1String(marker));
    static const QRegularExpression blanks(QStringLiteral("[ \\t]{2,}"));
    text.replace(blanks, QStringLiteral(" "));
    return text.trimmed();
}

PostsPath postsActivityPath(const QString &filter, const std::optional<QString> &before)
{
    PostsPath path;
    path.segments << QStringLiteral("notifications");
    path.query.append({QStringLiteral("limit"), QStringLiteral("24")});
    if (!filter.isEmpty())
        path.query.append({QStringLiteral("type"), filter});
    if (before)
        path.query.append({QStringLiteral("before"), *before});
    return path;
}

bool postsNoticeUnread(const Json &item)
{
    return !field(item, "readAt");
}

} // namespace velmina
