// The composer's timer and schedule as values: the labels, the presets'
// times, a picked time in the past, and the chat's scheduled messages as
// the list sheet orders them.

#include "ui/chat/composer_send_options.h"

#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Checks the value functions behind the composer's self-destruct timer and message schedule. The
// schedule functions take the current time as an argument, so the results do not depend on when
// the tests run. Scheduled messages come as JSON in several shapes and are filtered by chat,
// ordered by time and turned into titles and subtitles.
TEST(SendOptionLabels, SecondsUnderAMinuteElseWholeMinutes)
{
    // Minutes are rounded down: 90 seconds is 1 whole minute with 30 left over, so it reads the
    // same as 60.
    const struct {
        qint64 seconds;
        QString label;
    } cases[] = {{5, QStringLiteral("5 с")},   {30, QStringLiteral("30 с")}, {59, QStringLiteral("59 с")},
                 {60, QStringLiteral("1 мин")}, {300, QStringLiteral("5 мин")}, {90, QStringLiteral("1 мин")}};
    for (const auto &c : cases)
        EXPECT_EQ(selfDestructLabel(c.seconds), c.label) << c.seconds;
    EXPECT_FALSE(selfDestructLabel(std::nullopt));
    EXPECT_FALSE(selfDestructLabel(0)) << "0 is off";
    // The choice list needs a name for 0, while selfDestructLabel gives no label at all for it.
    EXPECT_EQ(selfDestructChoiceLabel(0), QStringLiteral("Выключено"));
    EXPECT_EQ(kSelfDestructChoices.back(), 0) << "off comes last";
}

TEST(SchedulePresets, TomorrowRollsOverTheMonthAndLaterPastMidnight)
{
    const QDateTime endOfJanuary(QDate(2027, 1, 31), QTime(18, 40, 12));
    EXPECT_EQ(scheduleTomorrowTime(endOfJanuary), QDateTime(QDate(2027, 2, 1), QTime(9, 0, 0)));
    // At 08:00 the same day's 09:00 is still ahead, yet the preset must go to the next day.
    const QDateTime endOfYear(QDate(2026, 12, 31), QTime(8, 0));
    EXPECT_EQ(scheduleTomorrowTime(endOfYear), QDateTime(QDate(2027, 1, 1), QTime(9, 0, 0)));

    // One hour after 23:30 is 00:30 on the 11th, so the date has to move along with the time.
    const QDateTime lateEvening(QDate(2027, 3, 10), QTime(23, 30));
    const QDateTime later = scheduleLaterTime(lateEvening);
    EXPECT_EQ(later, QDateTime(QDate(2027, 3, 11), QTime(0, 30)));
    EXPECT_EQ(scheduleLabel(later, lateEvening), QStringLiteral("11.03 00:30")) << "another day shows its date";
    EXPECT_EQ(scheduleLabel(QDateTime(QDate(2027, 3, 10), QTime(23, 45)), lateEvening), QStringLiteral("23:45"));
    EXPECT_FALSE(scheduleLabel(std::nullopt, lateEvening));
}

TEST(SchedulePicked, ATimeInThePastOrTooCloseBecomesAMinuteFromNow)
{
    const QDateTime now(QDate(2027, 5, 4), QTime(14, 20, 30));
    // Today, a minute ago.
    EXPECT_EQ(pickedScheduleTime(now.date(), 14, 19, now), now.addSecs(60));
    // Under five seconds ahead is as good as past.
    const QDateTime almost(QDate(2027, 5, 4), QTime(14, 20, 57));
    // 14:21:00 is only 3 seconds after 14:20:57, so the result is 14:21:57 and not the picked
    // minute.
    EXPECT_EQ(pickedScheduleTime(almost.date(), 14, 21, almost), almost.addSecs(60));
    // Ahead: the picked minute, seconds 0.
    EXPECT_EQ(pickedScheduleTime(QDate(2027, 5, 5), 8, 5, now), QDateTime(QDate(2027, 5, 5), QTime(8, 5, 0)));
}

TEST(ScheduledEntries, OtherChatsAreHiddenAndUntimedOnesComeLast)
{
    const auto at = [](const char *iso) { return Json(iso); };
    // The entries differ on purpose: the chat is a plain id or an object with "_id" or "id", the
    // text is in "messageText" or "content", and the last element is not an object and must be
    // skipped.
    const std::vector<Json> all{
        Json{{"_id", "late"}, {"chatId", "c1"}, {"messageText", " поздно "}, {"scheduledAt", at("2030-06-02T10:00:00.000Z")}},
        Json{{"_id", "untimed"}, {"chatId", Json{{"_id", "c1"}}}, {"content", "без времени"}},
        Json{{"_id", "other"}, {"chatId", "c2"}, {"messageText", "чужое"}, {"scheduledAt", at("2030-06-01T10:00:00.000Z")}},
        Json{{"id", "early"}, {"chatId", Json{{"id", "c1"}}}, {"messageText", ""}, {"scheduledAt", at("2030-06-01T09:00:00Z")}},
        Json{{"_id", "bad"}, {"chatId", "c1"}, {"messageText", "x"}, {"scheduledAt", at("не время")}},
        Json("не запись"),
    };
    const std::vector<Json> shown = scheduledEntriesOfChat(all, QStringLiteral("c1"));
    std::vector<QString> ids;
    for (const Json &entry : shown)
        ids.push_back(scheduledEntryId(entry));
    // The two timed entries are sorted, 1 June before 2 June. The one without a time and the one
    // with an unreadable time follow in their input order.
    EXPECT_EQ(ids, (std::vector<QString>{QStringLiteral("early"), QStringLiteral("late"), QStringLiteral("untimed"),
                                         QStringLiteral("bad")}));
    EXPECT_EQ(scheduledEntryTitle(shown[0]), QStringLiteral("Без текста"));
    EXPECT_EQ(scheduledEntryTitle(shown[1]), QStringLiteral("поздно"));
    EXPECT_EQ(scheduledEntryTitle(shown[2]), QStringLiteral("без времени"));
    EXPECT_EQ(scheduledEntrySubtitle(shown[2]), QStringLiteral("Время не задано"));
    // The expected text is converted to the machine's own time zone, so the check holds wherever
    // the test runs.
    const QDateTime local = QDateTime::fromString(QStringLiteral("2030-06-01T09:00:00Z"), Qt::ISODate).toLocalTime();
    EXPECT_EQ(scheduledEntrySubtitle(shown[0]),
              QStringLiteral("Запланировано на ") + local.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    // An empty chat id selects nothing, not every chat's entries.
    EXPECT_TRUE(scheduledEntriesOfChat(all, QString()).empty());
}

} // namespace
} // namespace velmina::testing
