// The people of posts against the test server: the remove button only on
// the user's own followers, "@" alone without a handle, a reactions list
// paged with "before", a second pull during a load unsent, follow requests
// answered; the avatar's initial; and the photo grid's tiles, ratios,
// gaps and "+N" layer, whose third tile opens the gallery at index 2.

#include "ui/posts/posts_view_test.h"

#include "ui/posts/post_media_views.h"
#include "ui/posts/posts_people.h"
#include "ui/posts/posts_pages.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QToolButton>

#include <algorithm>

namespace velmina::testing {
namespace {

// Drives the people lists, the avatars and the photo grid with real clicks and compares what the
// widgets show with what the test server was asked. A case seeds the server through the control
// channel, opens the window, pushes a widget and then waits on a condition rather than for a fixed
// time. Seeding has to come before people(), which returns when the screen's first load is over.
// The avatars are checked without being pushed, and the grids sit in a scroll area of the test's
// own. Looking widgets up by object name ties these cases to the names the screens give their
// children.
class PostsPeopleTest : public PostsViewTest {
protected:
    // Without a post, kind names a connection list such as "followers"; with one, it is the
    // reaction's value, so "1" asks for ?value=1 on that post. The wait uses EXPECT because the
    // ASSERT macros return without a value and cannot stand in a function that returns a pointer.
    PostsPeopleScreen *people(const QString &profile, const QString &kind, std::optional<QString> post = std::nullopt)
    {
        auto *screen = new PostsPeopleScreen(client(), profile, kind, QStringLiteral("Подписчики"), post);
        push(screen);
        EXPECT_TRUE(processEventsUntil([&] { return !screen->loading(); }));
        // One more turn of the loop, so that events queued as the load ended are handled before
        // the caller looks at the widgets.
        QCoreApplication::processEvents();
        return screen;
    }
    // isVisibleTo leaves out children that are hidden inside the given widget, whether or not that
    // widget itself is on screen. A plain findChildren would count hidden buttons too, and the
    // checks for an absent button would mean nothing.
    template <typename W>
    QList<W *> shown(QWidget *in, const char *name)
    {
        QList<W *> found;
        for (W *widget : in->findChildren<W *>(QString::fromLatin1(name)))
            if (widget->isVisibleTo(in))
                found << widget;
        return found;
    }
    // For a reactions list the post's id goes in as the profile and the kind reads "reaction:1",
    // while people() takes the same list as a post and "1". The entries carry no handle, which the
    // "@" case relies on.
    void seedPeople(const QString &profile, const QString &kind, int count)
    {
        Json list = Json::array();
        // The number is padded to two digits, so entry 7 ends in "0107" and the id stays 24
        // characters long. That holds up to a count of 100.
        for (int i = 0; i < count; ++i)
            list.push_back(Json{{"id", QStringLiteral("6650a1f0c0ffee00000001%1").arg(i, 2, 10, QLatin1Char('0')).toStdString()},
                                {"name", QStringLiteral("Гость %1").arg(i).toStdString()}});
        control.post(QStringLiteral("/__test/posts/people"), Json{{"profileId", profile.toStdString()}, {"kind", kind.toStdString()}, {"people", list}});
    }
};

TEST_F(PostsPeopleTest, OnlyTheUsersOwnFollowersCanBeRemoved)
{
    openWindow();
    PostsPeopleScreen *own = people(kAnna, QStringLiteral("followers"));
    ASSERT_EQ(own->items().size(), 2u);
    EXPECT_EQ(shown<QToolButton>(own, "PostsRemoveFollower").size(), 2);
    saveScreenshot(window.root.get(), QStringLiteral("posts_people_followers_light_400"));
    QTest::mouseClick(shown<QToolButton>(own, "PostsRemoveFollower")[0], Qt::LeftButton);
    // The shrunken list has to be part of the condition: loading() alone could be false before the
    // removal has begun.
    ASSERT_TRUE(processEventsUntil([&] { return !own->loading() && own->items().size() == 1; }));

    PostsPeopleScreen *other = people(kBoris, QStringLiteral("followers"));
    // Boris's list must hold someone, or the missing remove button below would prove nothing.
    ASSERT_EQ(other->items().size(), 1u);
    EXPECT_TRUE(shown<QToolButton>(other, "PostsRemoveFollower").isEmpty());
}

TEST_F(PostsPeopleTest, AnEntryWithoutAHandleShowsTheAtSignAlone)
{
    openWindow();
    seedPeople(kDmitry, QStringLiteral("following"), 1);
    PostsPeopleScreen *screen = people(kDmitry, QStringLiteral("following"));
    const QList<QLabel *> handles = shown<QLabel>(screen, "PostsPersonHandle");
    ASSERT_EQ(handles.size(), 1);
    EXPECT_EQ(handles[0]->text(), QStringLiteral("@"));
}

TEST_F(PostsPeopleTest, AReactionsListPagesWithBeforeAndASecondPullIsUnsent)
{
    openWindow();
    // 25 people against a page of 20: the first load brings 20 and the cursor "20", the second the
    // remaining 5.
    seedPeople(kBorisMediaPost, QStringLiteral("reaction:1"), 25);
    PostsPeopleScreen *screen = people(kBoris, QStringLiteral("1"), kBorisMediaPost);
    EXPECT_EQ(screen->requestPath().text(), QStringLiteral("/reactions/posts/") + kBorisMediaPost + QStringLiteral("?value=1"));
    ASSERT_EQ(screen->items().size(), 20u);
    ASSERT_EQ(screen->nextCursor(), QStringLiteral("20"));
    // The argument true asks for the path of the next page, which adds the cursor as "before";
    // without it the path is that of the first page.
    EXPECT_EQ(screen->requestPath(true).text(),
              QStringLiteral("/reactions/posts/") + kBorisMediaPost + QStringLiteral("?value=1&before=20"));
    saveScreenshot(window.root.get(), QStringLiteral("posts_people_likes_light_400"));
    QTest::mouseClick(shown<QPushButton>(screen, "PostsPeopleMore").value(0), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !screen->loading(); }));
    EXPECT_EQ(screen->items().size(), 25u);
    const Json sent = requests(QStringLiteral("GET /api/posts/reactions/posts/:pid"));
    ASSERT_EQ(sent.size(), 2u);
    // Entry 0 is the first page. The numbers are strings here because they were read from the
    // query.
    EXPECT_EQ(sent[1]["query"], (Json{{"value", "1"}, {"before", "20"}}));

    // Two pulls while one load runs: one request.
    fault(Json{{"route", "GET /api/posts/reactions/posts/:pid"}, {"afterRoute", true}, {"hold", true}});
    // The hold keeps the answer back, so the load of the first pull is still running when the
    // second pull comes.
    screen->startRefresh();
    screen->startRefresh();
    // Two requests were made while paging, so the first pull makes the third.
    ASSERT_TRUE(processEventsUntil([&] { return requests(QStringLiteral("GET /api/posts/reactions/posts/:pid")).size() == 3; }));
    control.post(QStringLiteral("/__test/release"));
    ASSERT_TRUE(processEventsUntil([&] { return !screen->loading(); }));
    // Counted again after the release: a second pull that had merely been queued would show up
    // here as a fourth request.
    EXPECT_EQ(requests(QStringLiteral("GET /api/posts/reactions/posts/:pid")).size(), 3u);
    // A refresh starts again from the first page, so the 25 gathered entries give way to 20
    // instead of growing to 45.
    EXPECT_EQ(screen->items().size(), 20u);
}

TEST_F(PostsPeopleTest, ARequestIsAnsweredAndAFailedLoadKeepsTheListBehindARetry)
{
    for (const char *theme : {"light", "dark"}) {
        for (const int width : {400, 1200}) {
            // The entry has both a person's id and a requestId. The answer checked further down
            // goes to the requestId, not to the person.
            control.post(QStringLiteral("/__test/posts/people"),
                         Json{{"profileId", kAnna.toStdString()}, {"kind", "requests"},
                              {"people", Json::array({Json{{"id", "6650a1f0c0ffee0000000004"}, {"requestId", "request-emma"},
                                                           {"name", "Emma Clarke"}, {"handle", "emma"}}})}});
            openWindow(QSize(width, 760), QString::fromLatin1(theme));
            PostsPeopleScreen *screen = people(kAnna, QStringLiteral("requests"));
            // The seeded request and the one added for this round.
            ASSERT_GE(screen->items().size(), 1u);
            saveScreenshot(window.root.get(), QStringLiteral("posts_people_requests_%1_%2").arg(QString::fromLatin1(theme)).arg(width));
            // Accepts one request at a time until the list is empty, so it works for whatever
            // number was waiting. The ASSERT inside also ends the test if an answer fails to
            // shorten the list, which would otherwise loop forever.
            while (!screen->items().empty()) {
                settleEvents();
                const std::size_t before = screen->items().size();
                QTest::mouseClick(shown<QWidget>(screen, "PostsAcceptRequest").value(0), Qt::LeftButton);
                ASSERT_TRUE(processEventsUntil([&] { return !screen->loading() && screen->items().size() < before; }));
            }
            // back() takes the newest body, as earlier rounds may have answered the same request
            // id.
            EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/posts/follows/request-emma/respond")).back(), (Json{{"accept", true}}));
            EXPECT_EQ(shown<QLabel>(screen, "PostsPeopleEmpty").size(), 1);

            fault(Json{{"route", "GET /api/posts/profiles/:id/connections"}, {"status", 400}, {"body", Json{{"error", "Сервер устал"}}}});
            screen->startRefresh();
            ASSERT_TRUE(processEventsUntil([&] { return !screen->loading(); }));
            QCoreApplication::processEvents();
            EXPECT_EQ(screen->error(), QStringLiteral("Сервер устал"));
            EXPECT_EQ(shown<QPushButton>(screen, "PostsPeopleRetry").size(), 1);
            // The list is still empty at this point, yet the empty text must give way to the
            // retry, or a failed load would read as "no requests".
            EXPECT_TRUE(shown<QLabel>(screen, "PostsPeopleEmpty").isEmpty());
            saveScreenshot(window.root.get(), QStringLiteral("posts_people_error_%1_%2").arg(QString::fromLatin1(theme)).arg(width));
        }
    }
}

TEST_F(PostsPeopleTest, TheAvatarsInitialIsTheFirstCharacterOrAQuestionMark)
{
    openWindow();
    // Many QChars that must come back whole as the initial: the name is cut after a full visible
    // character, and taking one QChar would leave a broken half.
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    struct Case {
        Json person;
        QString initial;
    };
    // The letter keeps its case, "анна" giving "а", and an empty name and a missing one both end
    // in "?".
    const Case cases[] = {
        {Json{{"name", "анна"}}, QStringLiteral("а")},
        {Json{{"name", (family + QStringLiteral(" семья")).toStdString()}}, family},
        {Json{{"name", ""}}, QStringLiteral("?")},
        {Json::object(), QStringLiteral("?")},
    };
    for (const Case &c : cases) {
        // The avatar gets no parent here, so the test owns it and deletes it itself.
        PostsAvatar *avatar = makeSocialAvatar(*state, c.person, 22, true);
        EXPECT_EQ(avatar->initial(), c.initial);
        // Without a picture there is nothing to open.
        EXPECT_FALSE(avatar->url());
        EXPECT_TRUE(avatar->accessibleName().isEmpty());
        delete avatar;
    }
    PostsAvatar *pictured = makeSocialAvatar(*state, Json{{"name", "Б"}, {"avatar", "/uploads/b.png"}}, 22, true);
    // A path relative to the server gets the API's origin put in front. With a picture to open,
    // the avatar also gains a name for screen readers.
    EXPECT_EQ(pictured->url(), state->mediaUrlContext().apiOrigin + QStringLiteral("/uploads/b.png"));
    EXPECT_EQ(pictured->accessibleName(), QStringLiteral("Открыть фото профиля"));
    delete pictured;
}

// The own followers list and a long list of likes (each entry whole, the
// list scrolling past the window), and the photo grids, narrow and wide,
// light and dark.
TEST_F(PostsPeopleTest, ThePeopleListsAndTheGridsInEachLook)
{
    seedPeople(kBorisMediaPost, QStringLiteral("reaction:1"), 25);
    // The grids below take up to photos.begin() + 5, so the seeded post has to hold at least five
    // photos.
    std::vector<Json> photos;
    const Json seeded = seededPost(kBorisMediaPost);
    for (const Json &item : seeded["media"])
        if (item["kind"] == "photo")
            photos.push_back(item);
    for (const char *theme : {"light", "dark"}) {
        for (const int width : {400, 1200}) {
            const QString tag = QStringLiteral("%1_%2").arg(QString::fromLatin1(theme)).arg(width);
            openWindow(QSize(width, 760), QString::fromLatin1(theme));
            people(kAnna, QStringLiteral("followers"));
            settleEvents();
            saveScreenshot(window.root.get(), QStringLiteral("posts_people_followers_") + tag);

            PostsPeopleScreen *likes = people(kBoris, QStringLiteral("1"), kBorisMediaPost);
            settleEvents();
            const QList<QLabel *> names = shown<QLabel>(likes, "PostsPersonName");
            ASSERT_EQ(names.size(), 20);
            // A card squeezed below its minimum hint would cut its text; the list has to scroll
            // instead.
            for (QWidget *card : shown<QWidget>(likes, "PostsPersonCard"))
                EXPECT_GE(card->height(), card->minimumSizeHint().height());
            auto *listScroll = likes->findChild<QScrollArea *>();
            ASSERT_TRUE(listScroll);
            EXPECT_GT(listScroll->verticalScrollBar()->maximum(), 0) << "twenty people scroll past the window";
            saveScreenshot(window.root.get(), QStringLiteral("posts_people_likes_") + tag);

            auto *page = new QWidget;
            auto *column = new QVBoxLayout(page);
            for (const int count : {1, 2, 5})
                column->addWidget(new PostPhotoGrid(client(), std::vector<Json>(photos.begin(), photos.begin() + count)));
            column->addStretch(1);
            auto *scroll = new QScrollArea;
            scroll->setWidgetResizable(true);
            scroll->setWidget(page);
            push(scroll);
            // Tiles that are not visible do not hold up the wait, while the visible ones must have
            // their picture before the screenshot is taken.
            ASSERT_TRUE(processEventsUntil([&] {
                const auto tiles = page->findChildren<PostPrivateImage *>();
                return std::all_of(tiles.begin(), tiles.end(), [](PostPrivateImage *tile) {
                    return !tile->isVisible() || tile->phase() == PostPrivateImage::Phase::shown;
                });
            }));
            settleEvents();
            saveScreenshot(window.root.get(), QStringLiteral("posts_photo_grids_") + tag);
        }
    }
}

TEST_F(PostsPeopleTest, TheGridShowsThreeTilesAndPlusTheRestAndOpensTheGalleryAtTheTile)
{
    openWindow(QSize(400, 760));
    std::vector<Json> photos;
    const Json seeded = seededPost(kBorisMediaPost);
    for (const Json &item : seeded["media"])
        if (item["kind"] == "photo")
            photos.push_back(item);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    struct Shown {
        int count;
        PostPhotoGrid *grid;
    };
    std::vector<Shown> grids;
    for (const int count : {0, 1, 2, 3, 5}) {
        auto *grid = new PostPhotoGrid(client(), std::vector<Json>(photos.begin(), photos.begin() + count));
        column->addWidget(grid);
        grids.push_back({count, grid});
    }
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(page);
    push(scroll);
    settleEvents();
    for (const Shown &shown : grids) {
        PostPhotoGrid *grid = shown.grid;
        // Three tiles at most: 2 photos give 2 tiles, 5 photos give 3.
        EXPECT_EQ(static_cast<int>(grid->tiles().size()), std::min(3, shown.count));
        // An empty grid takes no height, and leaving the round here also keeps the ratio below
        // from dividing by zero.
        if (shown.count == 0) {
            EXPECT_EQ(grid->height(), 0);
            continue;
        }
        // A single photo gets a taller frame than several: 330 wide gives about 239 high at 1.38
        // and 200 at 1.65. The tolerance takes up the rounding to whole pixels.
        EXPECT_NEAR(double(grid->width()) / grid->height(), shown.count == 1 ? 1.38 : 1.65, 0.02) << shown.count;
        EXPECT_EQ(grid->moreLayer() != nullptr, shown.count > 3) << shown.count;
        if (shown.count >= 2) {
            const QRect first = grid->tiles()[0]->geometry();
            const QRect second = grid->tiles()[1]->geometry();
            // QRect::right() is left + width - 1, hence the extra 1: a tile from 0, 100 wide, has
            // right 99, and with a gap g the next starts at 100 + g, so 100 + g - 99 - 1 = g.
            EXPECT_EQ(second.left() - first.right() - 1, PostPhotoGrid::kGap);
        }
        if (shown.count >= 3) {
            const QRect first = grid->tiles()[0]->geometry();
            const QRect right = grid->tiles()[1]->geometry();
            const QRect lower = grid->tiles()[2]->geometry();
            EXPECT_EQ(lower.top() - right.bottom() - 1, PostPhotoGrid::kGap);
            // With three tiles the first is twice as wide as the two stacked beside it.
            EXPECT_NEAR(double(first.width()) / right.width(), 2.0, 0.05);
        }
    }
    PostPhotoGrid *five = grids.back().grid;
    ASSERT_TRUE(five->moreLayer());
    // Five photos less the three tiles leaves 2.
    EXPECT_EQ(five->moreLayer()->text(), QStringLiteral("+2"));
    EXPECT_EQ(five->moreLayer()->accessibleName(), QStringLiteral("Ещё фото: 2"));
    EXPECT_EQ(five->moreLayer()->palette().color(QPalette::Window).alpha(), 115);
    // The layer's geometry is in its parent's coordinates, so it is compared with the tile's
    // rect(), which starts at 0,0, and not with the tile's geometry().
    EXPECT_EQ(five->moreLayer()->geometry(), five->tiles()[2]->rect());
    ASSERT_TRUE(processEventsUntil([&] { return five->tiles()[0]->phase() == PostPrivateImage::Phase::shown; }));
    saveScreenshot(window.root.get(), QStringLiteral("posts_photo_grids_light_400"));

    // The four grids with photos are together taller than the window, so the last one is scrolled
    // into view before the click.
    scroll->ensureWidgetVisible(five);
    settleEvents();
    PostPrivateImage *third = five->tiles()[2];
    QTest::mouseClick(third, Qt::LeftButton, {}, third->rect().center());
    window.navigator->finishTransition();
    settleEvents();
    // The navigator holds the account scope, and the gallery is the child inside it.
    auto *scope = qobject_cast<PostsAccountScope *>(window.navigator->top());
    ASSERT_TRUE(scope);
    auto *gallery = qobject_cast<PostPhotoGallery *>(scope->child());
    ASSERT_TRUE(gallery);
    // The page counts from 0 and the title from 1, so the third tile is page 2 and "Фото 3"; the
    // total is all 5 photos, not the 3 tiles.
    EXPECT_EQ(gallery->page(), 2);
    EXPECT_EQ(gallery->title(), QStringLiteral("Фото 3 из 5"));
}

} // namespace
} // namespace velmina::testing
