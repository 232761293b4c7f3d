/*
 * Turns the send options and the scheduled entries into labels, times and a sorted list, keeping
 * no state. The current time is passed in rather than read, and times are made local before their
 * dates are compared or shown. The small entry readers feed scheduledEntriesOfChat, which matches
 * by chat id and sorts by the parsed time.
 */
#include "ui/chat/composer_send_options.h"

#include "l10n/tr.h"

#include <algorithm>

namespace velmina {

QString selfDestructChoiceLabel(qint64 seconds)
{
    if (seconds <= 0)
        return l10n::tr(QStringLiteral("Выключено"));
    if (seconds < 60)
        return l10n::trFormat(QStringLiteral("{0} с"), {QString::number(seconds)});
    // Whole division drops the rest: 300 gives 5, and 90 would give 1.
    return l10n::trFormat(QStringLiteral("{0} мин"), {QString::number(seconds / 60)});
}

std::optional<QString> selfDestructLabel(const std::optional<qint64> &seconds)
{
    if (!seconds || *seconds <= 0)
        return std::nullopt;
    return selfDestructChoiceLabel(*seconds);
}

std::optional<QString> scheduleLabel(const std::optional<QDateTime> &at, const QDateTime &now)
{
    if (!at)
        return std::nullopt;
    const QDateTime local = at->toLocalTime();
    // Both sides are local dates: 00:10 tomorrow seen from 23:30 today counts as another day,
    // though only 40 minutes away.
    const bool today = local.date() == now.toLocalTime().date();
    return local.toString(today ? QStringLiteral("HH:mm") : QStringLiteral("dd.MM HH:mm"));
}

QDateTime scheduleLaterTime(const QDateTime &now) { return now.toLocalTime().addSecs(3600); }

QDateTime scheduleTomorrowTime(const QDateTime &now)
{
    // Counts from the local date, not 24 hours on: at 00:30 on the 5th it gives the 6th at 09:00.
    return QDateTime(now.toLocalTime().date().addDays(1), QTime(9, 0, 0));
}

QDateTime pickedScheduleTime(const QDate &day, int hour, int minute, const QDateTime &now)
{
    const QDateTime picked(day, QTime(hour, minute, 0));
    const QDateTime local = now.toLocalTime();
    // At 11:59:58 a picked 12:00 is under 5 s away and becomes 12:00:58; at 11:59:30 it stands. An
    // invalid day or time, such as hour 24, takes the same way out.
    if (!picked.isValid() || picked < local.addSecs(5))
        return local.addSecs(60);
    return picked;
}

std::optional<QDateTime> parseScheduledAt(const Json *value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    const QString text = toQString(value->get<std::string>()).trimmed();
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    // Qt reads a text without an offset as local time, so this shifts only those that carry one.
    return at.toLocalTime();
}

QString scheduledEntryChatId(const Json &entry)
{
    const Json *chat = field(entry, "chatId");
    if (!chat)
        return {};
    if (chat->is_string())
        return toQString(chat->get<std::string>());
    return chat->is_object() ? idToString(chat) : QString();
}

QString scheduledEntryId(const Json &entry)
{
    const QString id = field(entry, "_id") ? idToString(*field(entry, "_id")) : QString();
    // An empty "_id" counts as missing, so "id" is tried next.
    return !id.isEmpty() ? id : field(entry, "id") ? idToString(*field(entry, "id")) : QString();
}

QString scheduledEntryTitle(const Json &entry)
{
    QString text = readText(entry, {"messageText"}).trimmed();
    if (text.isEmpty())
        text = readText(entry, {"content"}).trimmed();
    return text.isEmpty() ? l10n::tr(QStringLiteral("Без текста")) : text;
}

QString scheduledEntrySubtitle(const Json &entry)
{
    const std::optional<QDateTime> at = parseScheduledAt(field(entry, "scheduledAt"));
    if (!at)
        return l10n::tr(QStringLiteral("Время не задано"));
    return l10n::trFormat(QStringLiteral("Запланировано на {0}"), {at->toString(QStringLiteral("dd.MM.yyyy HH:mm"))});
}

std::vector<Json> scheduledEntriesOfChat(const std::vector<Json> &entries, const QString &chatId)
{
    std::vector<std::pair<QDateTime, Json>> kept;
    // An entry without a time sorts as the first day of 2100, after the rest.
    const QDateTime untimed(QDate(2100, 1, 1), QTime(0, 0));
    // An empty chat id matches nothing; otherwise it would equal the empty id of an entry that
    // lacks one.
    for (const Json &entry : entries)
        if (entry.is_object() && !chatId.isEmpty() && scheduledEntryChatId(entry) == chatId)
            kept.emplace_back(parseScheduledAt(field(entry, "scheduledAt")).value_or(untimed), entry);
    // Compares the times alone; equal ones, the untimed among them, keep the order they came in.
    std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<Json> out;
    out.reserve(kept.size());
    for (auto &[at, entry] : kept)
        out.push_back(std::move(entry));
    return out;
}

} // namespace velmina
