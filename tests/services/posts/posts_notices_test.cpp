// The activity's date headers in a chosen zone, the preview cleaned of its
// markers and blanks, and the page of notices whose kind and cursor go as
// query items, so that a cursor with "+" and "&" comes back intact.

#include "services/posts/posts_notices.h"

#include <gtest/gtest.h>

namespace velmina {
namespace {

TEST(PostsNotices, TheDateLabelFollowsTheZone)
{
    const Json lateEvening("2026-03-05T22:30:00Z");
    EXPECT_EQ(postsDateLabel(lateEvening, QTimeZone(2 * 3600)), QStringLiteral("6.3.2026"));
    EXPECT_EQ(postsDateLabel(lateEvening, QTimeZone::utc()), QStringLiteral("5.3.2026"));
    EXPECT_EQ(postsDateLabel(Json("2026-03-05T23:30:00+03:00"), QTimeZone::utc()), QStringLiteral("5.3.2026"));
    EXPECT_EQ(postsDateLabel(Json("вчера"), QTimeZone::utc()), QString());
    EXPECT_EQ(postsDateLabel(Json(), QTimeZone::utc()), QString());
}

TEST(PostsNotices, ThePreviewWithoutMarkersAndDoubleBlanks)
{
    struct Case {
        Json value;
        const char *shown;
    };
    const Case cases[] = {
        {Json("**Классно**   написано"), "Классно написано"},
        {Json("  __a__\t\t~~b~~ ||c|| `d`  "), "a b c d"},
        {Json("** **"), ""},
        {Json(42), "42"},
    };
    for (const Case &one : cases)
        EXPECT_EQ(notificationPreviewText(&one.value), QString::fromUtf8(one.shown)) << one.value.dump();
    EXPECT_EQ(notificationPreviewText(nullptr), QString());
}

TEST(PostsNotices, TheKindAndTheCursorGoAsQueryItems)
{
    const PostsPath all = postsActivityPath(QString(), std::nullopt);
    EXPECT_EQ(all.text(), QStringLiteral("/notifications?limit=24"));
    const PostsPath older = postsActivityPath(QStringLiteral("like"), QStringLiteral("a+b&c"));
    ASSERT_EQ(older.query.size(), 3);
    EXPECT_EQ(older.query[1], (QPair<QString, QString>{"type", "like"}));
    EXPECT_EQ(older.query[2], (QPair<QString, QString>{"before", "a+b&c"}));
}

TEST(PostsNotices, UnreadWhileReadAtIsAbsentOrNull)
{
    EXPECT_TRUE(postsNoticeUnread(Json{{"_id", "n"}}));
    EXPECT_TRUE(postsNoticeUnread(Json{{"readAt", nullptr}}));
    EXPECT_FALSE(postsNoticeUnread(Json{{"readAt", "2026-03-05T10:00:00"}}));
}

} // namespace
} // namespace velmina
