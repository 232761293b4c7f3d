#pragma once

// The chat's calendar days: the label of a day's chip, the key a day is
// asked for by, the days a list of messages has and what picking one
// brings into view, and where the date scrubber stands.

#include "models/message.h"

#include <QtCore/QDate>
#include <QtCore/QHash>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <optional>
#include <vector>

namespace velmina {

// "Сегодня", "Вчера" (the calendar day before today, so that a day with a
// clock change is still one day), else the day and the month in the
// interface language, with the year when it is not this year's.
QString chatDayLabel(const QDate &day, const QDate &today);

// The day as the server's calendar and jumps name it: "2024-03-07".
QString dayKey(const QDate &day);

// The distinct local days of the messages, oldest first.
std::vector<QDate> messageDays(const std::vector<MessagePtr> &messages);
// How many of the messages fall on each day, by day key.
QHash<QString, int> messageCountsByDay(const std::vector<MessagePtr> &messages);
// "{0} сообщение", "{0} сообщения" or "{0} сообщений" as the count asks.
QString messageCountLabel(qint64 count);

// The id of the first of the messages (oldest first) on that local day
// whose id is not empty; with `skipEchoes` also not a local echo's
// ("temp_…"), which the server cannot bring into view.
std::optional<QString> firstMessageOfDay(const std::vector<MessagePtr> &messages, const QDate &day,
                                         bool skipEchoes);

// What decides whether and where the date scrubber stands over the list.
struct DateScrubberInputs {
    double areaWidth = 0;
    double headerHeight = 0;
    bool rightToLeft = false;
    bool selectionMode = false;
    bool peerRestricted = false;
    double keyboardInset = 0; // the on-screen keyboard's height; 0 without one
    bool optionOn = false;    // the account's chat option
};
// 36 × 150, `headerHeight` + 32 from the top and 2 px from the end edge;
// none while choosing messages, for a restricted peer, over an on-screen
// keyboard or with the option off.
std::optional<QRectF> dateScrubberRect(const DateScrubberInputs &in);

} // namespace velmina
