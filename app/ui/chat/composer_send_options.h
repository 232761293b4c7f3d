#pragma once

// The composer's two one-shot options for the next text, a self-destruct
// timer and a scheduled time, as plain values: the choices offered, the
// labels the action toolbar shows, the times the presets and the pickers
// give, and the chat's scheduled messages as the list sheet shows them.
// The sheets and the send live in the chat screen; this is what they share.

#include "utils/json.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <array>
#include <optional>
#include <vector>

namespace velmina {

// Seconds, in the order the sheet offers them; 0 is off.
inline constexpr std::array<qint64, 6> kSelfDestructChoices{5, 10, 30, 60, 300, 0};

// "{0} с" under a minute, else "{0} мин" in whole minutes; "Выключено" for 0.
QString selfDestructChoiceLabel(qint64 seconds);
// The toolbar's label: none when off.
std::optional<QString> selfDestructLabel(const std::optional<qint64> &seconds);
// The toolbar's label: "HH:mm" on today's local date, else "dd.MM HH:mm".
std::optional<QString> scheduleLabel(const std::optional<QDateTime> &at, const QDateTime &now);

// "later": now plus one hour; "tomorrow": the next local day at 09:00:00.
QDateTime scheduleLaterTime(const QDateTime &now);
QDateTime scheduleTomorrowTime(const QDateTime &now);
// A picked day and time (seconds 0); earlier than now plus 5 s becomes now
// plus 60 s, so a time in the past never reaches the server.
QDateTime pickedScheduleTime(const QDate &day, int hour, int minute, const QDateTime &now);
// The latest day the date picker offers: a year ahead.
inline constexpr int kScheduleRangeDays = 365;

// "scheduledAt" as local time: a text in ISO-8601 (with or without its
// offset); none when missing or unreadable.
std::optional<QDateTime> parseScheduledAt(const Json *value);
// The chat id of an entry: "chatId" as a text, or a map's "_id" or "id".
QString scheduledEntryChatId(const Json &entry);
// The entry's id ("_id", else "id"); empty when it has none.
QString scheduledEntryId(const Json &entry);
// "messageText", else "content", trimmed; "Без текста" when empty.
QString scheduledEntryTitle(const Json &entry);
// "Запланировано на dd.MM.yyyy HH:mm", or "Время не задано".
QString scheduledEntrySubtitle(const Json &entry);
// This chat's entries, earliest first; those without a time last.
std::vector<Json> scheduledEntriesOfChat(const std::vector<Json> &entries, const QString &chatId);

} // namespace velmina
