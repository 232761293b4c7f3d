/*
 * Turns messages into local calendar days, with their labels, keys, counts and first messages, and
 * works out where the date scrubber stands. The functions keep no state of their own between
 * calls; those that walk the messages make a LocalDayReader for the pass and step over null
 * entries.
 */
#include "ui/chat/chat_days.h"

#include "l10n/plural.h"
#include "l10n/tr.h"
#include "ui/chat/message_list_items.h"

#include <QtCore/QSet>
#include <algorithm>

namespace velmina {

QString chatDayLabel(const QDate &day, const QDate &today)
{
    if (day == today)
        return l10n::tr(QStringLiteral("Сегодня"));
    // Checked before the year, so on 1 January the day before is still "Вчера" and not a date with
    // last year's number.
    if (day == today.addDays(-1))
        return l10n::tr(QStringLiteral("Вчера"));
    if (day.year() == today.year())
        return QStringLiteral("%1 %2").arg(day.day()).arg(l10n::monthOfDate(day.month()));
    return l10n::dayMonthYear(day);
}

QString dayKey(const QDate &day)
{
    return QStringLiteral("%1-%2-%3")
        .arg(day.year())
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

std::vector<QDate> messageDays(const std::vector<MessagePtr> &messages)
{
    QSet<QDate> seen;
    std::vector<QDate> days;
    LocalDayReader reader;
    for (const MessagePtr &message : messages) {
        if (!message)
            continue;
        const QDate day = reader.dayOf(*message);
        // Messages without a valid day are left out, and the set lets each day in once, so the
        // sort runs over days and not over messages.
        if (day.isValid() && !seen.contains(day)) {
            seen.insert(day);
            days.push_back(day);
        }
    }
    std::sort(days.begin(), days.end());
    return days;
}

QHash<QString, int> messageCountsByDay(const std::vector<MessagePtr> &messages)
{
    // A day gets its entry with its first message, so days without messages are missing and not 0.
    QHash<QString, int> counts;
    LocalDayReader reader;
    for (const MessagePtr &message : messages)
        if (message)
            if (const QDate day = reader.dayOf(*message); day.isValid())
                ++counts[dayKey(day)];
    return counts;
}

QString messageCountLabel(qint64 count)
{
    return l10n::pluralWord(count, QStringLiteral("{0} сообщение"), QStringLiteral("{0} сообщения"),
                            QStringLiteral("{0} сообщений"))
        .replace(QStringLiteral("{0}"), QString::number(count));
}

std::optional<QString> firstMessageOfDay(const std::vector<MessagePtr> &messages, const QDate &day, bool skipEchoes)
{
    LocalDayReader reader;
    for (const MessagePtr &message : messages) {
        if (!message || message->id.isEmpty() || reader.dayOf(*message) != day)
            continue;
        // An echo does not end the search: a later message of the same day may still be returned.
        if (skipEchoes && message->id.startsWith(QLatin1String("temp_")))
            continue;
        return message->id;
    }
    return std::nullopt;
}

std::optional<QRectF> dateScrubberRect(const DateScrubberInputs &in)
{
    if (in.selectionMode || in.peerRestricted || in.keyboardInset > 0 || !in.optionOn)
        return std::nullopt;
    constexpr double kWidth = 36;
    constexpr double kHeight = 150;
    constexpr double kEdge = 2;
    // In an area 400 wide the left is 400 - 2 - 36 = 362, or 2 in a right-to-left layout.
    const double left = in.rightToLeft ? kEdge : in.areaWidth - kEdge - kWidth;
    return QRectF(left, in.headerHeight + 32, kWidth, kHeight);
}

} // namespace velmina
