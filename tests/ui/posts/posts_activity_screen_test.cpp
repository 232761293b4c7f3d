// The posts activity against the test server: the seeded notices under two
// date headers, unread ones tinted 8 % of the primary colour; "Реакции"
// asks for likes and the next page goes with the service's cursor intact;
// a notice without a person shows the notice icon and "Модерация"; opening
// a notice with a post opens the post, one with neither is only marked
// read and reloaded; "Прочитать все" is off at 0; a second pull meanwhile
// sends nothing; the empty list's text; a follow request answered in place.

#include "ui/posts/posts_view_test.h"

#include "services/posts/posts_notices.h"
#include "theme/theme_scope.h"
#include "theme/velmina_theme.h"
#include "ui/posts/post_detail_screen.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/posts_activity_screen.h"
#include "ui/widgets/lines_label.h"
#include "ui/widgets/tab_pull_refresh.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace velmina::testing {
namespace {

class PostsActivityScreenTest : public PostsViewTest {
protected:
    PostsActivityScreen *open(QSize size = QSize(400, 760), const QString &theme = QStringLiteral("light"))
    {
        if (!window.root)
            openWindow(size, theme);
        screen = new PostsActivityScreen(client(), {.onUnreadCountChanged = [this](int count) { reported.push_back(count); },
                                                    .zone = zone},
                                         deps());
        push(screen);
        return screen;
    }
    bool loaded() { return processEventsUntil([&] { return screen && !screen->loading(); }); }
    void seedNotices(Json notices)
    {
        control.post(QStringLiteral("/__test/posts/notices"), Json{{"userId", kAnna.toStdString()}, {"notices", notices}});
    }
    QPushButton *chip(const QString &label)
    {
        for (QPushButton *one : screen->chips())
            if (one->text() == label)
                return one;
        return nullptr;
    }
    PostsActivityTile *tileTitled(const QString &title)
    {
        for (PostsActivityTile *tile : screen->tiles()) {
            auto *label = tile->findChild<QLabel *>(QStringLiteral("PostsActivityTitle"));
            if (label && label->text() == title)
                return tile;
        }
        return nullptr;
    }
    QString subtitleOf(PostsActivityTile *tile)
    {
        return tile->findChild<QLabel *>(QStringLiteral("PostsActivitySubtitle"))->text();
    }

    // A zone where it is about noon now: the seeded notices, minutes, a day
    // and two days old, then fall on three dates whatever the hour of the run
    // (a fixed zone put "5 minutes ago" and "20 minutes ago" on two dates in
    // the quarter hour after its midnight).
    static QTimeZone middayZone()
    {
        const int secondsOfDay = QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay() / 1000;
        return QTimeZone(12 * 3600 - secondsOfDay / 3600 * 3600);
    }

    QPointer<PostsActivityScreen> screen;
    std::vector<int> reported;
    const QTimeZone zone = middayZone();
};

TEST_F(PostsActivityScreenTest, TheSeededNoticesUnderTheirDatesUnreadOnesTinted)
{
    open();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(screen->items().size(), 6u);
    EXPECT_EQ(screen->unreadCount(), 4);
    EXPECT_EQ(reported, std::vector<int>{4});
    EXPECT_EQ(screen->summary()->text(), QStringLiteral("Непрочитанных: 4"));
    EXPECT_TRUE(screen->readAllButton()->isEnabled());
    // Minutes ago, a day ago and two days ago: three dates.
    EXPECT_EQ(screen->headers().size(), 3);
    PostsActivityTile *moderation = tileTitled(QStringLiteral("Модерация"));
    ASSERT_TRUE(moderation);
    EXPECT_TRUE(moderation->findChild<PostGlyph *>(QStringLiteral("PostsActivityNoticeIcon")));
    EXPECT_TRUE(moderation->unread());
    EXPECT_TRUE(screen->findChild<QPushButton *>(QStringLiteral("posts-activity-decision")));
    EXPECT_TRUE(screen->findChild<QPushButton *>(QStringLiteral("posts-activity-accept")));

    // The preview, cleaned, on the line after the text.
    PostsActivityTile *comment = nullptr;
    for (PostsActivityTile *tile : screen->tiles())
        if (subtitleOf(tile).startsWith(QStringLiteral("Дмитрий прокомментировал")))
            comment = tile;
    ASSERT_TRUE(comment);
    EXPECT_EQ(subtitleOf(comment), QStringLiteral("Дмитрий прокомментировал вашу публикацию\nКлассно написано"));

    // The tint: 8 % of the primary colour over the page, only while unread.
    const QColor primary = themeOf(screen).scheme.primary;
    PostsActivityTile *read = nullptr;
    for (PostsActivityTile *tile : screen->tiles())
        if (!tile->unread())
            read = tile;
    ASSERT_TRUE(read);
    const QColor page = read->grab().toImage().pixelColor(read->width() / 2, 4);
    const QImage tinted = comment->grab().toImage();
    const QColor at = tinted.pixelColor(tinted.width() / 2, 4);
    EXPECT_NEAR(at.redF(), 0.92 * page.redF() + 0.08 * primary.redF(), 0.01);
    EXPECT_NEAR(at.greenF(), 0.92 * page.greenF() + 0.08 * primary.greenF(), 0.01);
    EXPECT_NEAR(at.blueF(), 0.92 * page.blueF() + 0.08 * primary.blueF(), 0.01);
    EXPECT_NE(at, page);
    saveScreenshot(window.root.get(), QStringLiteral("posts_activity_light_400"));
}

TEST_F(PostsActivityScreenTest, TodayTodayAndYesterdayGiveTwoHeaders)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto at = [&](qint64 hoursAgo) { return now.addSecs(-hoursAgo * 3600).toString(Qt::ISODate).toStdString(); };
    // The seeded ones are older than these three.
    seedNotices(Json::array({Json{{"text", "вчера"}, {"createdAt", at(24)}, {"readAt", at(1)}}}));
    seedNotices(Json::array({Json{{"text", "сегодня"}, {"createdAt", at(0)}}, Json{{"text", "тоже сегодня"}, {"createdAt", at(0)}}}));
    open();
    ASSERT_TRUE(loaded());
    const QStringList headers = screen->headers();
    ASSERT_GE(headers.size(), 2);
    EXPECT_EQ(headers[0], postsDateLabel(Json(at(0)), zone));
    EXPECT_EQ(headers[1], postsDateLabel(Json(at(24)), zone));
}

// A name and a text of thousands of characters keep the tile to the lines
// it shows, two of the name and four of the text, in a narrow window and a
// wide one, light and dark.
TEST_F(PostsActivityScreenTest, ANameAndATextOfThousandsOfCharactersKeepTheTileToItsLines)
{
    const QString name = QStringLiteral("Длинное имя ").repeated(420);
    seedNotices(Json::array({Json{{"type", "like"},
                                  {"actorInfo", Json{{"id", "6650a1f0c0ffee0000000002"}, {"name", name.toStdString()}}},
                                  {"text", QStringLiteral("оценил ").repeated(700).toStdString()}}}));
    for (const auto &[width, theme] : {std::pair{400, "light"}, std::pair{1200, "dark"}, std::pair{400, "dark"},
                                       std::pair{1200, "light"}}) {
        openWindow(QSize(width, 760), QString::fromLatin1(theme));
        open();
        ASSERT_TRUE(loaded());
        PostsActivityTile *tile = nullptr;
        for (PostsActivityTile *one : screen->tiles())
            if (one->findChild<QLabel *>(QStringLiteral("PostsActivityTitle"))->text().startsWith(QStringLiteral("Длинное")))
                tile = one;
        ASSERT_TRUE(tile);
        const int lines = tile->findChild<QLabel *>(QStringLiteral("PostsActivityTitle"))->fontMetrics().lineSpacing() * 2 +
                          tile->findChild<QLabel *>(QStringLiteral("PostsActivitySubtitle"))->fontMetrics().lineSpacing() * 4;
        EXPECT_LE(tile->heightForWidth(width - 40), lines + 30) << "the tile grew past its lines at " << width;
        // What goes on past the lines it shows says so at the end of its last.
        for (const auto &[label, most] : {std::pair{"PostsActivityTitle", 2}, std::pair{"PostsActivitySubtitle", 4}}) {
            auto *text = tile->findChild<LinesLabel *>(QLatin1String(label));
            ASSERT_TRUE(text) << label;
            const QStringList shown = text->shownLines(text->contentsRect().width());
            ASSERT_EQ(shown.size(), most) << label << " at " << width;
            EXPECT_TRUE(shown.last().endsWith(QChar(0x2026))) << label << " at " << width;
        }
        saveScreenshot(window.root.get(), QStringLiteral("posts_activity_long_name_%1_%2").arg(QLatin1String(theme)).arg(width));
    }
}

TEST_F(PostsActivityScreenTest, ReactionsAskForLikesThenTheCursorGoesBackIntact)
{
    seedNotices(Json::array());
    Json likes = Json::array();
    for (int i = 0; i < 30; ++i)
        likes.push_back(Json{{"type", "like"}, {"text", "лайк " + std::to_string(i)}});
    seedNotices(likes);
    open();
    ASSERT_TRUE(loaded());
    QTest::mouseClick(chip(QStringLiteral("Реакции")), Qt::LeftButton);
    ASSERT_TRUE(loaded());
    Json asked = requests(QStringLiteral("GET /api/posts/notifications"));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1]["query"], (Json{{"limit", "24"}, {"type", "like"}}));
    EXPECT_EQ(screen->items().size(), 24u);
    ASSERT_EQ(screen->nextCursor(), QStringLiteral("p24+b&c"));
    EXPECT_TRUE(chip(QStringLiteral("Реакции"))->isChecked());
    QList<QPointer<PostsActivityTile>> firstPage;
    for (PostsActivityTile *tile : screen->tiles())
        firstPage << tile;
    const QStringList firstHeaders = screen->headers();
    QTest::mouseClick(screen->moreButton(), Qt::LeftButton);
    ASSERT_TRUE(loaded());
    asked = requests(QStringLiteral("GET /api/posts/notifications"));
    EXPECT_EQ(asked.back()["query"], (Json{{"limit", "24"}, {"type", "like"}, {"before", "p24+b&c"}}));
    EXPECT_EQ(screen->items().size(), 31u) << "the seeded like and the thirty";
    EXPECT_FALSE(screen->nextCursor());
    // The next page went below the tiles shown, which stayed as they were,
    // and a date the first page ended on gets no second header.
    const QList<PostsActivityTile *> all = screen->tiles();
    ASSERT_EQ(all.size(), 31);
    for (int i = 0; i < firstPage.size(); ++i)
        EXPECT_EQ(firstPage[i].data(), all[i]) << "tile " << i << " was built again";
    EXPECT_EQ(screen->headers().mid(0, firstHeaders.size()), firstHeaders);
    EXPECT_EQ(screen->headers().removeDuplicates(), 0);
}

TEST_F(PostsActivityScreenTest, ANoticeWithAPostOpensThePostOneWithNeitherIsOnlyMarkedRead)
{
    seedNotices(Json::array({Json{{"text", "Просто уведомление"}}}));
    open();
    ASSERT_TRUE(loaded());
    PostsActivityTile *plain = tileTitled(QStringLiteral("Модерация"));
    ASSERT_TRUE(plain);
    ASSERT_EQ(subtitleOf(plain), QStringLiteral("Просто уведомление"));
    QTest::mouseClick(plain, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return requests(QStringLiteral("GET /api/posts/notifications")).size() == 2 && !screen->loading(); }));
    EXPECT_EQ(requests(QStringLiteral("POST /api/posts/notifications/:id/read")).size(), 1u);
    EXPECT_EQ(screen->unreadCount(), 4);

    // Boris's like of Anna's post: the post, not Boris's profile.
    PostsActivityTile *like = tileTitled(QStringLiteral("Boris Petrov"));
    if (!like)
        for (PostsActivityTile *tile : screen->tiles())
            if (subtitleOf(tile).startsWith(QStringLiteral("Борис оценил")))
                like = tile;
    ASSERT_TRUE(like);
    QTest::mouseClick(like, Qt::LeftButton);
    PostDetailScreen *detail = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        detail = window.root->findChild<PostDetailScreen *>();
        return detail && !detail->pending();
    }));
    EXPECT_EQ(detail->reference(), kAnnaFirstPost);
    EXPECT_TRUE(window.root->findChildren<QWidget *>(QStringLiteral("PostsProfileScreen")).isEmpty());
}

TEST_F(PostsActivityScreenTest, ReadAllIsOffAtZeroASecondPullSendsNothingAnEmptyList)
{
    open();
    ASSERT_TRUE(loaded());
    QTest::mouseClick(screen->readAllButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return screen->unreadCount() == 0 && !screen->loading(); }));
    EXPECT_FALSE(screen->readAllButton()->isEnabled());
    EXPECT_EQ(screen->summary()->text(), QStringLiteral("Вы всё прочитали"));

    const std::size_t before = requests(QStringLiteral("GET /api/posts/notifications")).size();
    fault(Json{{"route", "GET /api/posts/notifications"}, {"afterRoute", true}, {"hold", true}});
    screen->startRefresh();
    ASSERT_TRUE(processEventsUntil([&] { return requests(QStringLiteral("GET /api/posts/notifications")).size() == before + 1; }));
    screen->startRefresh();
    for (QPushButton *one : screen->chips())
        EXPECT_FALSE(one->isEnabled());
    control.post(QStringLiteral("/__test/release"));
    ASSERT_TRUE(loaded());
    settleEvents();
    EXPECT_EQ(requests(QStringLiteral("GET /api/posts/notifications")).size(), before + 1);
}

TEST_F(PostsActivityScreenTest, AFollowRequestIsAnsweredInPlace)
{
    open();
    ASSERT_TRUE(loaded());
    auto *accept = screen->findChild<QPushButton *>(QStringLiteral("posts-activity-accept"));
    ASSERT_TRUE(accept);
    QTest::mouseClick(accept, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return bodiesOf(QStringLiteral("POST /api/posts/follows/:id/respond")).size() == 1; }));
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/posts/follows/request-emma/respond")).at(0), (Json{{"accept", true}}));
    ASSERT_TRUE(processEventsUntil([&] { return requests(QStringLiteral("GET /api/posts/notifications")).size() == 2 && !screen->loading(); }));
}

TEST_F(PostsActivityScreenTest, TheEmptyList)
{
    openWindow(QSize(1200, 800), QStringLiteral("dark"));
    fault(Json{{"route", "GET /api/posts/notifications"}, {"status", 200}, {"body", Json{{"items", Json::array()}, {"nextCursor", nullptr}, {"unreadCount", 0}}}});
    open();
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(screen->emptyLabel()->isVisibleTo(screen));
    EXPECT_EQ(screen->emptyLabel()->text(), QStringLiteral("Новых событий пока нет"));
    EXPECT_EQ(screen->chips().size(), 7);
    saveScreenshot(window.root.get(), QStringLiteral("posts_activity_empty_dark_1200"));
}

TEST_F(PostsActivityScreenTest, TheSeededNoticesInEachLook)
{
    shootEachLook(QStringLiteral("posts_activity_list_"), [&](const PostsLook &) -> QWidget * {
        open();
        return loaded() && screen->items().size() == 6u ? screen.data() : nullptr;
    });
}

} // namespace
} // namespace velmina::testing
