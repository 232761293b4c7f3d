// The day chips' labels: the calendar day, not 24 hours, decides "Вчера",
// also across midnight and on the days the clocks change.

#include "ui/chat/chat_days.h"

#include "support/test_support.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>
#include <gtest/gtest.h>

#include <functional>

namespace velmina {
namespace {

// Checks the helpers behind the day chips and the date scrubber: the label of a day seen from
// today, message counts and their wording, day keys, the first message of a day and the scrubber's
// rectangle. Today is passed in as an argument, so the expected labels do not depend on when the
// tests run. Most checks are tables of inputs and results, and the message helpers share one small
// list in time order.
TEST(ChatDayLabel, TheCalendarDayBeforeTodayIsYesterdayAcrossMidnightAndClockChanges)
{
    // A named zone instead of the machine's own, so the nights of the clock changes are the same
    // wherever the test runs. If the system does not know the zone, the check below stops the test
    // before any time is built from it.
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    const auto at = [&](int y, int m, int d, int h, int min) {
        return QDateTime(QDate(y, m, d), QTime(h, min), berlin);
    };
    struct Case {
        const char *name;
        QDateTime message;
        QDateTime now;
        QString label;
    } cases[] = {
        {"a minute after midnight is today", at(2026, 5, 12, 0, 1), at(2026, 5, 12, 9, 0), "Сегодня"},
        {"a minute before midnight is yesterday", at(2026, 5, 11, 23, 59), at(2026, 5, 12, 0, 1), "Вчера"},
        {"early yesterday, late today", at(2026, 5, 11, 0, 5), at(2026, 5, 12, 23, 55), "Вчера"},
        {"two days back is a date", at(2026, 5, 10, 23, 59), at(2026, 5, 12, 0, 1), "10 мая"},
        // The night of 29 March has 23 hours: midnight minus 86,400 s falls
        // on the 28th, yet the 29th is still yesterday.
        {"the short day is yesterday", at(2026, 3, 29, 0, 30), at(2026, 3, 30, 0, 10), "Вчера"},
        {"the day before the short one", at(2026, 3, 28, 23, 30), at(2026, 3, 30, 0, 10), "28 марта"},
        // The night of 25 October has 25 hours.
        {"the long day is yesterday", at(2026, 10, 25, 23, 30), at(2026, 10, 26, 0, 30), "Вчера"},
        {"last year's day carries its year", at(2025, 12, 31, 12, 0), at(2026, 1, 2, 12, 0), "31 декабря 2025"},
        {"yesterday across the new year", at(2025, 12, 31, 23, 0), at(2026, 1, 1, 1, 0), "Вчера"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the dates reach the function; the hours in the table pick the instants. For the
        // short day, 29 March 0:30 and 30 March 0:10 become the 29th and the 30th, one day apart.
        EXPECT_EQ(chatDayLabel(c.message.date(), c.now.date()), c.label);
    }
}

TEST(ChatDayLabel, SpeaksTheInterfaceLanguage)
{
    // Held as a named local so that it lives through all three checks; a temporary would be
    // destroyed at the end of its own statement.
    const testing::EnglishInterface english;
    EXPECT_EQ(chatDayLabel(QDate(2026, 3, 7), QDate(2026, 3, 9)), QStringLiteral("7 March"));
    EXPECT_EQ(chatDayLabel(QDate(2026, 3, 8), QDate(2026, 3, 9)), QStringLiteral("Yesterday"));
    EXPECT_EQ(chatDayLabel(QDate(2026, 3, 9), QDate(2026, 3, 9)), QStringLiteral("Today"));
}

TEST(ChatDays, MessageCountsTakeTheFormTheirNumberAsks)
{
    // Russian picks the form by the last two digits. 1 and 21 take the singular, 2 and 22 the
    // second form, 5 and 25 the third. 11, 12 and 111 also take the third, since an ending in 11
    // to 14 overrides the last digit.
    const struct {
        qint64 count;
        const char *label;
    } cases[] = {{1, "1 сообщение"},    {2, "2 сообщения"},    {5, "5 сообщений"},
                 {11, "11 сообщений"},  {12, "12 сообщений"},  {21, "21 сообщение"},
                 {22, "22 сообщения"},  {25, "25 сообщений"},  {111, "111 сообщений"}};
    for (const auto &c : cases)
        EXPECT_EQ(messageCountLabel(c.count), QString::fromUtf8(c.label)) << c.count;
}

TEST(ChatDays, DayKeysAreZeroPaddedAndADaysFirstMessageMaySkipEchoes)
{
    EXPECT_EQ(dayKey(QDate(2024, 3, 7)), QStringLiteral("2024-03-07"));
    // Month and day are padded to two digits but the year is not, so keys sort as text in date
    // order only among years of equal length.
    EXPECT_EQ(dayKey(QDate(987, 11, 30)), QStringLiteral("987-11-30"));
    const auto at = [](const QString &id, const QDate &day, int hour) {
        // Qt counts milliseconds and createdAt microseconds, hence the factor of 1000.
        return Message::make({.id = id,
                              .chatId = QStringLiteral("c"),
                              .createdAt = DateTimeUs::fromMicros(QDateTime(day, QTime(hour, 0)).toMSecsSinceEpoch() * 1000)});
    };
    const QDate monday(2026, 3, 9);
    const QDate tuesday(2026, 3, 10);
    const std::vector<MessagePtr> messages{at(QString(), monday, 8), at(QStringLiteral("temp_1"), monday, 9),
                                           at(QStringLiteral("m2"), monday, 23), at(QStringLiteral("t1"), tuesday, 0)};
    EXPECT_EQ(messageDays(messages), (std::vector<QDate>{monday, tuesday}));
    // The count takes in all three of Monday's messages, also the one with an empty id and the
    // temp_ one.
    EXPECT_EQ(messageCountsByDay(messages).value(dayKey(monday)), 3);
    // The empty id at 8:00 is passed over in either mode, as there is nothing to jump to. With the
    // flag set the temp_ echo at 9:00 is skipped as well, which leaves m2 at 23:00.
    EXPECT_EQ(firstMessageOfDay(messages, monday, false), QStringLiteral("temp_1"));
    EXPECT_EQ(firstMessageOfDay(messages, monday, true), QStringLiteral("m2"));
    EXPECT_EQ(firstMessageOfDay(messages, tuesday, true), QStringLiteral("t1"));
    EXPECT_EQ(firstMessageOfDay(messages, QDate(2026, 3, 11), false), std::nullopt);
}

TEST(ChatDays, TheScrubberStandsAtTheEndEdgeUnlessSomethingKeepsItAway)
{
    const DateScrubberInputs shown{.areaWidth = 400, .headerHeight = 60, .optionOn = true};
    // The strip is 36 px wide and 2 px off the edge, so its left side is 400 - 36 - 2 = 362, and
    // in a right-to-left layout 2. Its top is 32 px below the header: 60 + 32 = 92.
    EXPECT_EQ(dateScrubberRect(shown), QRectF(362, 92, 36, 150));
    DateScrubberInputs rtl = shown;
    rtl.rightToLeft = true;
    EXPECT_EQ(dateScrubberRect(rtl), QRectF(2, 92, 36, 150));
    // Each change is applied to a fresh copy of the shown inputs, so one condition alone must be
    // enough to take the scrubber away.
    const std::function<void(DateScrubberInputs &)> away[] = {
        [](DateScrubberInputs &in) { in.selectionMode = true; },
        [](DateScrubberInputs &in) { in.peerRestricted = true; },
        [](DateScrubberInputs &in) { in.keyboardInset = 280; },
        [](DateScrubberInputs &in) { in.optionOn = false; },
    };
    for (const auto &change : away) {
        DateScrubberInputs in = shown;
        change(in);
        EXPECT_EQ(dateScrubberRect(in), std::nullopt);
    }
}

} // namespace
} // namespace velmina
