// The posts feed against the test server: each chip asks for its feed with
// the query in its order, the own posts and favourites ask for theirs
// without chips or the new-post row, pages join without repeats and end
// without a cursor, paging starts 700 px before the end and only on the
// feed shown, a load superseded mid-page lands nowhere, the service's
// changes remove a post or offer the updates, and the feed tells the
// service every 60 s which posts it shows. Its column is 680 px wide on a
// wide window and keeps 10 px on each side of a narrow one.

#include "ui/posts/posts_view_test.h"

#include "services/media_memory_caches.h"
#include "services/media_services.h"
#include "ui/posts/post_card.h"
#include "ui/posts/post_card_column.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/posts_recommendation_notice.h"
#include "ui/posts/post_editor_screen.h"
#include "ui/posts/posts_tab.h"
#include "ui/widgets/placeholder_screen.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/widgets/tab_pull_refresh.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>

namespace velmina::testing {
namespace {

// Method and path without the query. The same text names the route in the server's request log and
// in the scripted faults, so both must spell it alike.
const char *const kFeedRoute = "GET /api/posts";

// Posts of the test's own making, as the service would send them.
Json madePost(const QString &id, const QString &text = QStringLiteral("Пост"))
{
    // The id is the caller's and is not checked for repeats, which lets a page hold the same post
    // twice. Such posts live only in a scripted answer; the server's store knows nothing of them.
    return Json{{"id", id.toStdString()},
                {"text", text.toStdString()},
                {"author", Json{{"id", kBoris.toStdString()}, {"name", "boris"}}},
                {"publishedAt", "2026-01-01T10:00:00Z"}};
}

QStringList idsOf(const std::vector<Json> &posts)
{
    // Order and repeats are kept, so comparing with a list checks both at once.
    QStringList ids;
    for (const Json &post : posts)
        ids << readText(post, {"id"});
    return ids;
}

// Fixture for one feed page in one window. showTab opens the window, pushes the page and waits for
// its first load, so seeds and faults meant for that load must be in place before it is called.
// Requests are counted from the server's log rather than from the tab's own state.
class PostsTabTest : public PostsViewTest {
public:
    // Public: the tables' steps reach them through the fixture.
    PostsTab *showTab(PostsTabOptions options = {}, QSize size = QSize(400, 760), const QString &theme = QStringLiteral("light"))
    {
        // The window has to exist before the push. Tables that come here again pop the previous
        // page first.
        openWindow(size, theme);
        tab = new PostsTab(*state, std::move(options), deps());
        push(tab);
        waitIdle();
        return tab;
    }
    void waitIdle()
    {
        // The pointer is tested before the call because the page may be gone. A timeout records a
        // failure but lets the test go on. A load that has not begun also looks idle, so call this
        // after the action that starts one.
        EXPECT_TRUE(processEventsUntil([&] { return tab && !tab->loading(); }));
        settleEvents();
    }
    // Boris's posts, the newest last.
    void seedPosts(int count, const Json &fields = Json::object())
    {
        Json posts = Json::array();
        for (int i = 0; i < count; ++i) {
            // Each post starts from a copy of the shared fields; a text among them is replaced by
            // the numbered one, counted from 1.
            Json post = fields;
            post["text"] = QStringLiteral("Пост Бориса %1").arg(i + 1).toStdString();
            posts.push_back(post);
        }
        // These posts join what the store already holds. After a reset Boris has one post of his
        // own there, so seeding 13 makes a feed of 14.
        control.post(QStringLiteral("/__test/posts"), Json{{"userId", kBoris.toStdString()}, {"posts", posts}});
    }
    std::vector<Json> feedQueries()
    {
        // Read anew from the server at each call, in the order of its log, so back() is the newest
        // request. One logged without a query counts as an empty object.
        std::vector<Json> queries;
        for (const Json &request : requests(QString::fromLatin1(kFeedRoute)))
            queries.push_back(request.value("query", Json::object()));
        return queries;
    }
    int pageRequests()
    {
        // Only a request for a further page carries a cursor; first loads and reloads are left out
        // of the count.
        int count = 0;
        for (const Json &query : feedQueries())
            count += query.contains("cursor") ? 1 : 0;
        return count;
    }
    void click(QWidget *widget)
    {
        // A failed assertion here leaves this helper only; the calling test runs on with its
        // failure recorded.
        ASSERT_TRUE(widget && widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    void scrollTo(int value)
    {
        // The bar clamps the value to its range and reports a change only when the value really
        // differs, so scrolling to the present place triggers nothing.
        tab->column()->verticalScrollBar()->setValue(value);
        settleEvents();
    }
    // Every card measured once, so that the list's length no longer moves.
    void measureAll()
    {
        // The maximum is read again at each step because measuring a card can move it. Steps of
        // half a viewport, 300 px for one 600 px high, leave no card unvisited, and the later
        // passes catch what the first one shifted. The floor of 1 keeps the loop moving if the
        // viewport has no height. The list is left near its end, not at the top.
        QScrollBar *bar = tab->column()->verticalScrollBar();
        for (int pass = 0; pass < 3; ++pass)
            for (int at = 0; at <= bar->maximum(); at += std::max(1, tab->column()->viewport()->height() / 2))
                scrollTo(at);
    }
    bool shown(const char *name)
    {
        // Visibility is asked relative to the tab, so hidden parents between the two count but the
        // window's own state does not. A name that is not found gives false as well.
        auto *widget = tab->findChild<QWidget *>(QString::fromLatin1(name));
        return widget && widget->isVisibleTo(tab);
    }

    // Turns null by itself when the page is destroyed; the helpers that wait rely on that.
    QPointer<PostsTab> tab;
};

TEST_F(PostsTabTest, EachChipAsksForItsFeedAndTheMainFeedClearsTheTopic)
{
    seedPosts(4);
    showTab();
    ASSERT_FALSE(feedQueries().empty());
    // Whole objects are compared, so a stray cursor or category fails too. Query values are text,
    // hence "12" and not a number.
    EXPECT_EQ(feedQueries().back(), (Json{{"mode", "for-you"}, {"limit", "12"}}));
    ASSERT_EQ(tab->chips().size(), 7) << "four feeds and the server's three topics";
    saveScreenshot(window.root.get(), QStringLiteral("posts_feed_light_400"));

    struct Case {
        const char *chip;
        Json query;
        bool notice;
    };
    // The order matters, as each click starts from the feed the case before left. Главная comes
    // straight after a topic, so a category that was not cleared would show in its query; a topic
    // also follows Главная, which must change the mode to "new".
    const std::vector<Case> cases = {
        {"Технологии", Json{{"mode", "new"}, {"limit", "12"}, {"category", "tech"}}, false},
        {"Главная", Json{{"mode", "for-you"}, {"limit", "12"}}, true},
        {"Путешествия", Json{{"mode", "new"}, {"limit", "12"}, {"category", "travel"}}, false},
        {"Новые", Json{{"mode", "new"}, {"limit", "12"}}, false},
        {"Рекомендуем", Json{{"mode", "recommended"}, {"limit", "12"}}, true},
        {"Подписки", Json{{"mode", "following"}, {"limit", "12"}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chip);
        // Counted before the click, so that a chip asking twice fails as surely as one that asks
        // for nothing.
        const std::size_t before = feedQueries().size();
        click(tab->chip(QString::fromUtf8(c.chip)));
        waitIdle();
        ASSERT_EQ(feedQueries().size(), before + 1);
        EXPECT_EQ(feedQueries().back(), c.query);
        for (QPushButton *chip : tab->chips())
            EXPECT_EQ(chip->isChecked(), chip->text() == QString::fromUtf8(c.chip)) << chip->text().toStdString();
        // The notice's holder is what gets shown or hidden, so the check goes to the parent.
        EXPECT_EQ(tab->notice()->parentWidget()->isVisibleTo(tab), c.notice);
        EXPECT_TRUE(tab->newPostRow()->isVisibleTo(tab));
        // The cards kept from the feed before were all rebuilt at once;
        // each stands as tall as its new content.
        for (const auto &[index, card] : tab->column()->builtCards())
            EXPECT_EQ(card->height(), card->hasHeightForWidth() ? card->heightForWidth(card->width()) : card->sizeHint().height())
                << "card " << index;
    }
}

TEST_F(PostsTabTest, OwnPostsAndFavouritesAskForTheirFeedWithoutChipsOrTheNewPostRow)
{
    struct Case {
        const char *name;
        PostsTabOptions options;
        Json query;
        QString title;
    };
    const std::vector<Case> cases = {
        {"own posts", {.authorId = kAnna}, Json{{"mode", "author"}, {"limit", "12"}, {"author", kAnna.toStdString()}},
         QStringLiteral("Публикации")},
        {"favourites", {.bookmarks = true}, Json{{"mode", "bookmarks"}, {"limit", "12"}}, QStringLiteral("Избранные посты")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the seeded store, whatever the one before left there.
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        showTab(c.options);
        ASSERT_FALSE(feedQueries().empty());
        EXPECT_EQ(feedQueries().back(), c.query);
        EXPECT_FALSE(shown("posts-feed-chips"));
        EXPECT_FALSE(tab->newPostRow()->isVisibleTo(tab));
        // The title is looked for among all labels of the page; on failure the joined list tells
        // what was there instead.
        QStringList labels;
        for (QLabel *label : tab->findChildren<QLabel *>())
            labels << label->text();
        EXPECT_TRUE(labels.contains(c.title)) << labels.join(QLatin1Char('|')).toStdString();
        // The page must be off the navigator and its deferred deletes run before the next showTab
        // replaces the window under it.
        window.navigator->pop();
        window.navigator->finishTransition();
        settleEvents();
    }
    // Anna's own feed holds her two posts and nobody else's.
    control.post(QStringLiteral("/__test/posts"),
                 Json{{"userId", kAnna.toStdString()}, {"posts", Json::array({Json{{"text", "Раз"}}, Json{{"text", "Два"}}})}});
    showTab({.authorId = kAnna});
    EXPECT_EQ(tab->posts().size(), 2u);
    for (const Json &post : tab->posts())
        EXPECT_EQ(readText(post.value("author", Json::object()), {"id"}), kAnna);
}

TEST_F(PostsTabTest, PagesJoinWithoutRepeatsAndTheLastPageEndsThePaging)
{
    // "b" stands twice in the first page and once more in the second. Joining drops only ids
    // already held from earlier pages: a, b, b and then b, c give a, b, b, c.
    const Json first{{"items", Json::array({madePost("a"), madePost("b"), madePost("b")})}, {"nextCursor", "page-2"}};
    const Json second{{"items", Json::array({madePost("b"), madePost("c")})}};
    // Set before showTab, because the page asks for its feed as soon as it is shown.
    fault(Json{{"route", kFeedRoute}, {"status", 200}, {"body", first}});
    showTab();
    EXPECT_EQ(idsOf(tab->posts()), (QStringList{"a", "b", "b"})) << "equal ids inside one page are both kept";
    ASSERT_TRUE(shown("posts-feed-more"));

    fault(Json{{"route", kFeedRoute}, {"status", 200}, {"body", second}});
    click(tab->findChild<QWidget *>(QStringLiteral("posts-feed-more")));
    waitIdle();
    EXPECT_EQ(feedQueries().back(), (Json{{"mode", "for-you"}, {"limit", "12"}, {"cursor", "page-2"}}));
    EXPECT_EQ(idsOf(tab->posts()), (QStringList{"a", "b", "b", "c"})) << "a post of an earlier page is not repeated";
    // The second answer has no nextCursor, and that alone marks the end; the number of posts in a
    // page plays no part, as both are far below the limit of 12.
    EXPECT_FALSE(tab->nextCursor());
    EXPECT_FALSE(shown("posts-feed-more"));
    EXPECT_FALSE(shown("posts-feed-empty"));

    // The end of the list is the place where paging would start if a cursor were still held.
    const std::size_t asked = feedQueries().size();
    scrollTo(tab->column()->verticalScrollBar()->maximum());
    EXPECT_EQ(feedQueries().size(), asked) << "no cursor, no paging";
}

TEST_F(PostsTabTest, PagingStartsUnder700PixelsFromTheEndAndOnlyOnTheFeedShown)
{
    // With the seeded one that makes 14 posts: a first page of 12 and a second of 2.
    seedPosts(13);
    showTab();
    ASSERT_EQ(tab->posts().size(), 12u);
    ASSERT_EQ(tab->nextCursor(), QStringLiteral("12"));
    // Scrolled while another tab is shown: nothing is asked, whatever the
    // distance.
    tab->setActive(false);
    // Does two jobs: it passes the end of the list while the feed is inactive, and it fixes the
    // heights so that the distances below are exact.
    measureAll();
    QScrollBar *bar = tab->column()->verticalScrollBar();
    scrollTo(bar->maximum());
    EXPECT_EQ(pageRequests(), 0) << "an inactive feed paged";

    // The list still stands at its end here. Becoming active must not page by itself, which the
    // zero count after the next scroll also covers.
    tab->setActive(true);
    scrollTo(bar->maximum() - 701);
    // Had a card changed height during the scroll, the maximum would have moved and the distance
    // would no longer be the one under test.
    ASSERT_EQ(bar->maximum() - bar->value(), 701);
    EXPECT_EQ(pageRequests(), 0) << "701 px from the end is not near it";
    scrollTo(bar->maximum() - 699);
    // The request reaching the log comes first, its answer landing second; waitIdle alone could
    // return before the load had begun.
    ASSERT_TRUE(processEventsUntil([&] { return pageRequests() == 1; }));
    waitIdle();
    EXPECT_EQ(feedQueries().back(), (Json{{"mode", "for-you"}, {"limit", "12"}, {"cursor", "12"}}));
    EXPECT_EQ(tab->posts().size(), 14u) << "Boris's 13 and his post with every attachment";
    EXPECT_FALSE(tab->nextCursor());
}

// A like, a dislike and a vote change a card deep in the feed in place:
// the button pressed keeps the keyboard and the feed stays where it was.
TEST_F(PostsTabTest, ALikeADislikeAndAVoteLeaveTheFeedWhereItWas)
{
    // Cards with a photo, whose picture a card built anew waits for again,
    // and a poll open to a change of mind; the feed is theirs alone.
    const Json photo = Json::array({seededPost(kBorisMediaPost)["media"][0]});
    // One real photo from the seeded post serves all eight cards.
    Json fields{{"media", photo},
                {"poll", Json{{"question", "Что взять?"}, {"options", {"Чай", "Кофе", "Сок"}}, {"changeAllowed", true}}}};
    Json made = Json::array();
    for (int i = 0; i < 8; ++i) {
        fields["text"] = QStringLiteral("Пост с фото %1").arg(i + 1).toStdString();
        made.push_back(fields);
    }
    // The posts are stored on the server, not just scripted, because the likes and votes below are
    // real requests about them.
    const Json seeded = control.post(QStringLiteral("/__test/posts"), Json{{"userId", toStd(kBoris)}, {"posts", made}});
    // The scripted page replaces the server's answer, so it needs each post in full as Anna would
    // see it, read back by id.
    Json items = Json::array();
    for (const Json &post : seeded["posts"])
        items.push_back(seededPost(QString::fromStdString(post["id"].get<std::string>())));
    fault(Json{{"route", kFeedRoute}, {"status", 200}, {"body", Json{{"items", items}}}, {"times", 1}});
    showTab();
    ASSERT_EQ(tab->posts().size(), 8u);
    measureAll();
    QScrollBar *bar = tab->column()->verticalScrollBar();
    // At the feed's end, where a card that shrinks for a moment pulls the
    // whole feed back.
    scrollTo(bar->maximum());
    // The reference for every later check. More than 1000 px proves that the feed is long enough
    // for a jump to be noticed.
    const int scrolled = bar->value();
    ASSERT_GT(scrolled, 1000);
    // A widget scrolled out of sight still counts as visible to Qt, so the centre is mapped into
    // the viewport and tested there.
    const auto inView = [&](QWidget *widget) {
        return widget && widget->isVisible()
               && tab->column()->viewport()->rect().contains(widget->mapTo(tab->column()->viewport(), widget->rect().center()));
    };
    // The loop keeps the last match, so among the cards with both buttons in view the lowest built
    // one is used.
    PostCard *last = nullptr;
    for (const auto &[at, built] : tab->column()->builtCards())
        if (inView(built->likeButton()) && inView(built->voteButton()))
            last = built;
    ASSERT_TRUE(last) << "no card with its buttons in view at the feed's end";
    // Becomes null if the feed replaces the card; the waits below then time out instead of
    // touching a deleted widget.
    const QPointer<PostCard> card = last;
    const auto press = [&](QWidget *button, const char *what) {
        SCOPED_TRACE(what);
        // Taken before the click, so that a button deleted and built again is told apart from one
        // that stayed.
        const QPointer<QWidget> pressed(button);
        ASSERT_TRUE(inView(button));
        click(button);
        ASSERT_TRUE(processEventsUntil([&] { return card && !card->busy(); }));
        settleEvents();
        EXPECT_TRUE(pressed) << "the card was built anew";
        EXPECT_EQ(QApplication::focusWidget(), pressed.data()) << "the pressed button lost the keyboard";
        EXPECT_EQ(bar->value(), scrolled) << "the feed moved";
    };
    press(card->likeButton(), "like");
    EXPECT_TRUE(card->likeButton()->isActive());
    press(card->dislikeButton(), "dislike");
    EXPECT_TRUE(card->dislikeButton()->isActive());
    // The two reactions exclude each other: pressing dislike has to take the earlier like back.
    EXPECT_FALSE(card->likeButton()->isActive());
    QCheckBox *answer = card->pollOptions()[1];
    ASSERT_TRUE(inView(answer));
    // A check box answers to clicks on its mark and text, and the centre of a wide one may lie
    // beside both. Near the left edge the click meets the mark.
    QTest::mouseClick(answer, Qt::LeftButton, {}, QPoint(8, answer->height() / 2));
    press(card->voteButton(), "vote");
    ASSERT_FALSE(card->pollVotes().empty());
    // Checked apart from its text, since a null label would crash the comparison that follows.
    ASSERT_TRUE(card->pollVotes()[1]);
    EXPECT_EQ(card->pollVotes()[1]->text(), QStringLiteral("1 голос"));
    EXPECT_TRUE(card->pollOptions()[1]->isChecked());
    saveScreenshot(window.root.get(), QStringLiteral("posts_feed_voted_in_place_light_400"));
}

TEST_F(PostsTabTest, ALoadSupersededMidwayLandsNowhere)
{
    struct Case {
        const char *name;
        std::function<void(PostsTabTest &)> start;
    };
    // Both ways of starting a load are covered: one that would append to the list and one that
    // would replace it.
    const std::vector<Case> cases = {
        {"the next page, then a topic",
         [](PostsTabTest &t) { t.click(t.tab->findChild<QWidget *>(QStringLiteral("posts-feed-more"))); }},
        {"another feed, then a topic", [](PostsTabTest &t) { t.click(t.tab->chip(QStringLiteral("Рекомендуем"))); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        // 13 posts, one in the travel topic and the seeded one are more than a page, so a next
        // page exists to ask for.
        seedPosts(13);
        seedPosts(1, Json{{"category", "travel"}});
        showTab();
        ASSERT_TRUE(tab->nextCursor());
        // The next feed request is logged but its answer waits for the release, which keeps the
        // tab in the middle of a load.
        fault(Json{{"route", kFeedRoute}, {"afterRoute", true}, {"hold", true}});
        const std::size_t before = feedQueries().size();
        c.start(*this);
        // The held request must have arrived before the topic is chosen; otherwise the hold could
        // catch the topic's request instead.
        ASSERT_TRUE(processEventsUntil([&] { return feedQueries().size() == before + 1; }));
        click(tab->chip(QStringLiteral("Путешествия")));
        waitIdle();
        ASSERT_EQ(tab->posts().size(), 1u);
        control.post(QStringLiteral("/__test/release"), Json{{"route", kFeedRoute}});
        // The held answer arrives after the topic's.
        settleEvents();
        ASSERT_TRUE(processEventsUntil([&] { return requests(QStringLiteral("GET /api/posts")).size() == before + 2; }));
        // An answer that is ignored leaves no sign to wait for, so the loop gives it 20 times 6
        // rounds of events in which to land wrongly.
        for (int i = 0; i < 20; ++i)
            settleEvents();
        EXPECT_EQ(tab->posts().size(), 1u) << "the older answer landed";
        EXPECT_EQ(readText(tab->posts().front(), {"category"}), QStringLiteral("travel"));
        EXPECT_FALSE(tab->nextCursor());
        EXPECT_TRUE(tab->chip(QStringLiteral("Путешествия"))->isChecked());
        window.navigator->pop();
        window.navigator->finishTransition();
        settleEvents();
    }
}

TEST_F(PostsTabTest, TheServicesChangesRemoveAPostOrOfferTheUpdates)
{
    // The changes come over the socket, so it must be up before any is sent.
    spawnDetached(state->session().ensureSocketConnected());
    ASSERT_TRUE(processEventsUntil([&] { return state->session().socketConnectedFlag(); }));
    seedPosts(2);
    showTab();
    ASSERT_EQ(tab->posts().size(), 3u);
    // Puts the cache into a known state with at least one entry, so that a later length of 0 can
    // only mean that the change emptied it.
    const auto cached = [&] {
        // Beside the pictures the cards asked for.
        AccountMediaCache &cache = state->mediaServices().accountMedia();
        cache.clear();
        (void)runTask(cache.load(QStringLiteral("seen"), []() -> QCoro::Task<QByteArray> { co_return QByteArray("x"); }));
        return cache.length();
    };
    struct Case {
        const char *name;
        bool active;
        Json change;
        std::size_t posts;
        bool updates;
        bool emptied;
    };
    // The order matters. Once offered, the updates stay offered, so the cases expecting none come
    // first, and the removal that takes the post out of the feed comes last. A removal or a change
    // of access empties the media cache even when the feed is not shown; a plain change leaves it.
    const std::vector<Case> cases = {
        {"an absent post removed", true, Json{{"postId", "6650a1f0c0ffee00000000aa"}, {"removed", true}}, 3, false, true},
        {"a post changed, the feed not shown", false, Json{{"postId", kBorisMediaPost.toStdString()}}, 3, false, false},
        {"a post removed, the feed not shown", false,
         Json{{"postId", kBorisMediaPost.toStdString()}, {"removed", true}}, 3, false, true},
        {"a post changed", true, Json{{"postId", kBorisMediaPost.toStdString()}}, 3, true, false},
        {"who sees a post changed", true, Json{{"postId", kBorisMediaPost.toStdString()}, {"accessChanged", true}}, 3,
         true, true},
        {"a post removed", true, Json{{"postId", kBorisMediaPost.toStdString()}, {"removed", true}}, 2, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tab->setActive(c.active);
        ASSERT_GE(cached(), 1);
        EXPECT_EQ(control.emitTo(kAnna, QStringLiteral("posts_changed"), Json::array({c.change})), 1);
        ASSERT_TRUE(processEventsUntil([&] {
            return (state->mediaServices().accountMedia().length() == 0) == c.emptied
                   && tab->posts().size() == c.posts && tab->updatesPending() == c.updates;
        })) << "posts " << tab->posts().size() << ", updates " << tab->updatesPending();
        EXPECT_EQ(shown("posts-feed-updates"), c.updates);
    }
    EXPECT_FALSE(idsOf(tab->posts()).contains(kBorisMediaPost));
    saveScreenshot(window.root.get(), QStringLiteral("posts_feed_updates_light_400"));
    const std::size_t asked = feedQueries().size();
    click(tab->findChild<QWidget *>(QStringLiteral("posts-feed-updates")));
    waitIdle();
    // Taking the updates costs exactly one load, and that load withdraws the offer.
    EXPECT_EQ(feedQueries().size(), asked + 1);
    EXPECT_FALSE(tab->updatesPending());
    EXPECT_FALSE(shown("posts-feed-updates"));
}

TEST_F(PostsTabTest, TheFeedReportsItsLast60PostsEvery60SecondsWhileShown)
{
    // One post more than a report holds, so the cut can be seen.
    Json items = Json::array();
    for (int i = 1; i <= 61; ++i)
        items.push_back(madePost(QStringLiteral("p%1").arg(i)));
    fault(Json{{"route", kFeedRoute}, {"status", 200}, {"body", Json{{"items", items}}}});
    const QString route = QStringLiteral("PUT /api/posts/subscriptions");
    showTab();
    ASSERT_EQ(tab->posts().size(), 61u);
    // The report runs from the end of the feed backwards: p61 down to p2 are 60 ids, and p1 is
    // left out.
    Json expected = Json::array();
    for (int i = 61; i >= 2; --i)
        expected.push_back(QStringLiteral("p%1").arg(i).toStdString());
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(route) == 1; })) << "no report after the page";
    EXPECT_EQ(bodiesOf(route).back(), (Json{{"posts", expected}}));

    // The clock moves only by hand: one second short of the period sends nothing, and the last
    // second sends the second report.
    clock.advance(PostsTab::kSubscribeEvery - std::chrono::seconds(1));
    settleEvents();
    EXPECT_EQ(requestsTo(route), 1);
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(route) == 2; }));
    EXPECT_EQ(bodiesOf(route).back(), (Json{{"posts", expected}}));

    tab->setActive(false);
    EXPECT_FALSE(tab->subscriptionTimerRuns());
    // Three whole periods pass unseen. The categories request after them is a full trip to the
    // server, giving a stray report time to reach the log.
    clock.advance(3 * PostsTab::kSubscribeEvery);
    settleEvents();
    (void)runTask(client().categories());
    EXPECT_EQ(requestsTo(route), 2) << "a feed not shown reported its posts";

    tab->setActive(true);
    EXPECT_TRUE(tab->subscriptionTimerRuns());
    // The third report comes a period after the feed is shown again; the periods missed are not
    // made up for.
    clock.advance(PostsTab::kSubscribeEvery);
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(route) == 3; }));
}

TEST_F(PostsTabTest, AFailedLoadShowsTheServicesTextAndRetries)
{
    // The text in the answer's "error" is what the tab must show, word for word.
    fault(Json{{"route", kFeedRoute}, {"status", 400}, {"body", Json{{"error", "Лента недоступна"}}}});
    showTab();
    EXPECT_EQ(tab->error(), QStringLiteral("Лента недоступна"));
    EXPECT_TRUE(shown("posts-feed-error"));
    EXPECT_TRUE(shown("posts-feed-empty"));
    saveScreenshot(window.root.get(), QStringLiteral("posts_feed_failed_light_400"));
    // The fault has been used up by the first load, so the retry reaches the real feed.
    click(tab->findChild<QWidget *>(QStringLiteral("posts-feed-retry")));
    waitIdle();
    EXPECT_FALSE(tab->error());
    EXPECT_FALSE(shown("posts-feed-error"));
    EXPECT_EQ(tab->posts().size(), 1u) << "Boris's post";
}

TEST_F(PostsTabTest, F5AndAPullLoadTheFeedAgain)
{
    showTab();
    const std::size_t asked = feedQueries().size();
    // Reloads directly, without a key press, and gives the baseline for the pull: one request
    // here, a second one after the drag.
    tab->startRefresh();
    waitIdle();
    EXPECT_EQ(feedQueries().size(), asked + 1);
    // A drag down on the bar with the list at its top.
    QWidget *bar = tab->findChild<GlassAppBar *>();
    ASSERT_TRUE(bar);
    const QPoint from = bar->rect().center();
    QTest::mousePress(bar, Qt::LeftButton, {}, from);
    for (int dy = 10; dy <= 200; dy += 10) {
        // Built by hand so that every move carries the left button as held. Sent straight to the
        // bar, the moves reach it even when the point has left its area; 20 steps of 10 px make a
        // drag of 200.
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(0, dy)), bar->mapToGlobal(QPointF(from + QPoint(0, dy))),
                         Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(bar, &move);
    }
    QTest::mouseRelease(bar, Qt::LeftButton, {}, from + QPoint(0, 200));
    waitIdle();
    EXPECT_EQ(tab->pull()->pulls(), 1);
    EXPECT_EQ(feedQueries().size(), asked + 2);
}

TEST_F(PostsTabTest, TheColumnIs680WideOnAWideWindowAndKeeps10PixelsOnANarrowOne)
{
    struct Case {
        int width;
        const char *theme;
    };
    for (const Case &c : {Case{1200, "light"}, Case{400, "dark"}, Case{1200, "dark"}, Case{400, "light"}}) {
        SCOPED_TRACE(c.width);
        showTab({}, QSize(c.width, 800), QString::fromLatin1(c.theme));
        const int viewport = tab->column()->viewport()->width();
        // For a viewport of 1200 px this is min(680, 1180) = 680 with 260 px on each side; for one
        // of 400 px it is min(680, 380) = 380 with 10 px.
        const int expected = std::min(PostsTab::kColumnWidth, viewport - 2 * PostsTab::kSideMargin);
        ASSERT_FALSE(tab->column()->builtCards().empty());
        for (const auto &[index, card] : tab->column()->builtCards()) {
            EXPECT_EQ(card->geometry().width(), expected) << index;
            EXPECT_EQ(card->geometry().x(), (viewport - expected) / 2) << index;
        }
        // Pins each width to its own limit, so the formula above cannot pass with the margin
        // applied on the wide window or the full column on the narrow one.
        if (c.width == 400)
            EXPECT_EQ(tab->column()->builtCards().front().second->geometry().x(), PostsTab::kSideMargin);
        else
            EXPECT_EQ(expected, 680);
        saveScreenshot(window.root.get(), QStringLiteral("posts_feed_%1_%2").arg(QString::fromLatin1(c.theme)).arg(c.width));
        window.navigator->pop();
        window.navigator->finishTransition();
        settleEvents();
    }
}

TEST_F(PostsTabTest, EditingAnOwnPostFromItsMenuOffersTheFeedsCategories)
{
    control.post(QStringLiteral("/__test/posts"), Json{{"userId", kAnna.toStdString()}, {"posts", Json::array({Json{{"text", "Мой пост"}}})}});
    showTab(PostsTabOptions{.authorId = kAnna});
    // The editor is expected to offer these, so they must have arrived before the menu is opened.
    ASSERT_FALSE(tab->categories().empty());
    ASSERT_FALSE(tab->column()->builtCards().empty());
    PostEditorScreen *editor = editFromMenu(tab->column()->builtCards().front().second);
    ASSERT_TRUE(editor) << "no editor opened";
    // Names and order must both match; a hidden choice gives an empty list and fails.
    EXPECT_EQ(categoryChoice(editor), serviceCategories());
}

TEST_F(PostsTabTest, TheBarAndTheNewPostRowOpenTheirPages)
{
    showTab();
    click(tab->newPostRow());
    PostEditorScreen *editor = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        editor = window.root->findChild<PostEditorScreen *>(QStringLiteral("PostEditorScreen"));
        return editor && editor->isVisible();
    }));
    // The editor has to go first, or the button clicked next would not be on the page in view.
    window.navigator->pop();
    window.navigator->finishTransition();
    settleEvents();

    click(tab->findChild<QWidget *>(QStringLiteral("posts-feed-bookmarks")));
    // The new page is of the same type as the first, so it is told apart by address and by being
    // visible. Waiting for its posts and categories lets its first requests finish before the test
    // ends.
    PostsTab *favourites = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        for (PostsTab *one : window.root->findChildren<PostsTab *>())
            if (one != tab && one->isVisible())
                favourites = one;
        return favourites && !favourites->loading() && !favourites->categories().empty();
    }));
    EXPECT_EQ(favourites->choice().mode, QStringLiteral("bookmarks"));
}

} // namespace
} // namespace velmina::testing
