// The posts search against the test server: blanks and typing send
// nothing, a hashtag query reaches both modes' paths whole, a mode switch
// clears and searches people, the older of two quick searches lands
// nowhere, a person without a handle shows the numeric id, paging starts
// under 400 px from the end and once, a page opened with a hashtag searches
// it unasked, an empty submit mid-search ends the bar, and a failure offers
// "Повторить"; a like and a hidden post outlast the next page; the posts and
// the people read within the window in either theme at 400 and 1200 px.

#include "ui/posts/posts_view_test.h"

#include "ui/layout/overlay_host.h"
#include "ui/posts/post_card.h"
#include "ui/posts/post_card_column.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/posts_search_screen.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/velmina_action_menu.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

#include <algorithm>

namespace velmina::testing {
namespace {

const char *const kPostsSearch = "GET /api/posts";
const char *const kPeopleSearch = "GET /api/posts/people/search";

// Holds the screen under test and the steps its tests share: seed the server, show the screen,
// type, submit, wait until idle, then compare the screen's results with the requests the server
// logged.
class PostsSearchScreenTest : public PostsViewTest {
protected:
    // Returns without waiting for a search. With an initial query one starts unasked, so the
    // caller follows with waitIdle().
    PostsSearchScreen *showSearch(std::optional<QString> initial = std::nullopt, QSize size = QSize(400, 760),
                                  const QString &theme = QStringLiteral("light"))
    {
        openWindow(size, theme);
        screen = new PostsSearchScreen(client(), std::move(initial), true, deps());
        push(screen);
        settleEvents();
        return screen;
    }
    // Typed over what the field held (keyClicks knows no Cyrillic keys).
    void type(const QString &text)
    {
        // The click gives the field the focus. Select-all and Backspace then empty it, so an empty
        // text leaves it blank, which the empty submit relies on.
        QTest::mouseClick(screen->queryField(), Qt::LeftButton);
        screen->queryField()->selectAll();
        QTest::keyClick(screen->queryField(), Qt::Key_Backspace);
        screen->queryField()->insert(text);
    }
    void submit() { QTest::keyClick(screen->queryField(), Qt::Key_Return); }
    void waitIdle()
    {
        // A failed ASSERT leaves this helper but not the test that called it; the checks after it
        // still run and may fail as a consequence.
        ASSERT_TRUE(processEventsUntil([&] { return !screen->loading(); }));
        settleEvents();
    }
    // The "q" and the query of each search of the route, in order.
    std::vector<Json> queries(const char *route)
    {
        // Requests without a "q" are passed over. A hashtag sent unencoded would lose its "q" and
        // so show up as a missing search, not as one with an odd text.
        std::vector<Json> found;
        for (const Json &request : requests(QString::fromLatin1(route)))
            if (request.value("query", Json::object()).contains("q"))
                found.push_back(request.value("query", Json::object()));
        return found;
    }
    // Judges by the object name of the stack's current page, so a page that exists but is not in
    // front does not count. False as well when there is no stack.
    bool shows(const char *name)
    {
        auto *area = screen->findChild<QStackedWidget *>();
        return area && area->currentWidget() && area->currentWidget()->objectName() == QLatin1String(name);
    }
    void seedPosts(const QString &userId, const QStringList &texts)
    {
        Json posts = Json::array();
        for (const QString &text : texts)
            posts.push_back(Json{{"text", text.toStdString()}});
        control.post(QStringLiteral("/__test/posts"), Json{{"userId", userId.toStdString()}, {"posts", posts}});
    }
    // The texts seeded as the author's posts and searched for; true when a
    // next page is left.
    bool searchedOnePage(const QString &author, const QStringList &texts, const QString &query, QSize size)
    {
        // Seeded before the search, as the results come from what the server holds when the
        // request arrives.
        seedPosts(author, texts);
        showSearch(std::nullopt, size);
        type(query);
        submit();
        waitIdle();
        // The cursor is there only if the server has more matches than one page took, so a true
        // answer is what the paging tests need before they scroll.
        return screen->nextCursor().has_value();
    }
    QStringList texts()
    {
        QStringList found;
        for (const Json &result : screen->results())
            found << readText(result, {"text"});
        return found;
    }

    // Turns null when the screen is deleted, so a page of an earlier window leaves no dangling
    // pointer.
    QPointer<PostsSearchScreen> screen;
};

TEST_F(PostsSearchScreenTest, BlanksAndTypingSendNothingAndTheHintStays)
{
    showSearch();
    EXPECT_TRUE(shows("PostsSearchHint"));
    // Three blanks trim to nothing, so the submit is not a search. The word typed after it is not
    // submitted at all, and typing alone must not send.
    type(QStringLiteral("   "));
    submit();
    type(QStringLiteral("весна"));
    settleEvents();
    EXPECT_TRUE(queries(kPostsSearch).empty());
    EXPECT_TRUE(queries(kPeopleSearch).empty());
    EXPECT_TRUE(shows("PostsSearchHint"));
    EXPECT_FALSE(screen->searched());
    saveScreenshot(window.root.get(), QStringLiteral("posts_search_hint_light_400"));

    // The button searches for the word still in the field. The test seeds no posts, so the single
    // match comes from what the server holds from the start.
    QTest::mouseClick(screen->findButton(), Qt::LeftButton);
    waitIdle();
    ASSERT_EQ(queries(kPostsSearch).size(), 1u);
    EXPECT_EQ(screen->results().size(), 1u);
}

TEST_F(PostsSearchScreenTest, EditingAnOwnResultFromItsMenuOffersTheServicesCategories)
{
    seedPosts(kAnna, {QStringLiteral("Мой пост про горы")});
    showSearch();
    type(QStringLiteral("горы"));
    submit();
    waitIdle();
    // Guards the front() below, which is undefined on an empty list.
    ASSERT_FALSE(screen->list()->builtCards().empty());
    PostEditorScreen *editor = editFromMenu(screen->list()->builtCards().front().second);
    ASSERT_TRUE(editor) << "no editor opened";
    // The search page has to hand the service's categories on to the editor it opens; a list of
    // its own or an empty one would differ here.
    EXPECT_EQ(categoryChoice(editor), serviceCategories());
}

TEST_F(PostsSearchScreenTest, AHashtagQueryReachesBothModesWholeAndTheSwitchClears)
{
    seedPosts(kAnna, {QStringLiteral("Про #тема слово и горы"), QStringLiteral("Другое")});
    showSearch();
    // The outer blanks are trimmed and the inner one stays: "  #тема слово " is sent as "#тема
    // слово".
    type(QStringLiteral("  #тема слово "));
    submit();
    waitIdle();
    const std::vector<Json> posts = queries(kPostsSearch);
    ASSERT_EQ(posts.size(), 1u);
    // Unencoded, the "#" would end the path and the service would see no
    // "q" at all, and the blank would split it.
    EXPECT_EQ(posts[0].value("q", ""), "#тема слово");
    EXPECT_EQ(posts[0].value("mode", ""), "new");
    // The second seeded post does not match, so the list also proves that the query narrowed the
    // results.
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Про #тема слово и горы")});
    saveScreenshot(window.root.get(), QStringLiteral("posts_search_posts_light_400"));

    QTest::mouseClick(screen->chip(QStringLiteral("people")), Qt::LeftButton);
    // The posts go in the same step as the switch.
    EXPECT_TRUE(screen->results().empty());
    EXPECT_TRUE(screen->list()->posts().empty());
    waitIdle();
    const std::vector<Json> people = queries(kPeopleSearch);
    // No submit came between the two modes: the switch itself searches once, with the query
    // already in the field.
    ASSERT_EQ(people.size(), 1u);
    EXPECT_EQ(people[0].value("q", ""), "#тема слово");
    EXPECT_EQ(screen->mode(), QStringLiteral("people"));
    EXPECT_TRUE(shows("PostsSearchNothing"));
    saveScreenshot(window.root.get(), QStringLiteral("posts_search_nothing_light_400"));
}

TEST_F(PostsSearchScreenTest, ThePeopleModeShowsTheHandleOrTheNumericId)
{
    control.post(QStringLiteral("/__test/posts/search-people"),
                 Json{{"people", Json::array({Json{{"id", "6650a1f0c0ffee0000000777"}, {"name", "Borislav"}, {"numericId", 4242}}})}});
    showSearch(std::nullopt, QSize(1200, 800), QStringLiteral("dark"));
    QTest::mouseClick(screen->chip(QStringLiteral("people")), Qt::LeftButton);
    // Matches two people: the one seeded above, who has a numeric id and no handle, and one the
    // server already has under the handle "boris".
    type(QStringLiteral("Boris"));
    submit();
    waitIdle();
    QStringList subtitles;
    for (QLabel *label : screen->list()->findChildren<QLabel *>(QStringLiteral("PostsSearchPersonSubtitle")))
        subtitles << label->text();
    // Sorted so the test does not depend on the order of the answer; "@" comes before "I".
    subtitles.sort();
    EXPECT_EQ(subtitles, (QStringList{QStringLiteral("@boris"), QStringLiteral("ID 4242")}));
    // Each person's row stands below the one before, its two lines inside it.
    QList<QWidget *> rows;
    for (QWidget *row : screen->list()->findChildren<QWidget *>(QStringLiteral("PostsSearchPerson")))
        if (row->isVisible())
            rows << row;
    ASSERT_EQ(rows.size(), 2);
    // findChildren follows the order of the object tree, not the place on the screen, so the rows
    // are put in order by their top edge first.
    std::sort(rows.begin(), rows.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
    EXPECT_GE(rows[1]->y(), rows[0]->y() + rows[0]->height()) << "the rows lie over each other";
    for (QWidget *row : rows) {
        auto *subtitle = row->findChild<QLabel *>(QStringLiteral("PostsSearchPersonSubtitle"));
        // The subtitle's bottom edge in the row's own coordinates; past the row's height the
        // second line would be cut off or run into the next person.
        EXPECT_LE(subtitle->mapTo(row, QPoint(0, subtitle->height())).y(), row->height());
    }
    saveScreenshot(window.root.get(), QStringLiteral("posts_search_people_dark_1200"));
}

TEST_F(PostsSearchScreenTest, TheOlderOfTwoQuickSearchesLandsNowhere)
{
    seedPosts(kAnna, {QStringLiteral("первый запрос"), QStringLiteral("второй запрос")});
    showSearch();
    // "times" 1 holds just the first search, so the second one is answered while the first still
    // waits.
    fault(Json{{"route", kPostsSearch}, {"afterRoute", true}, {"hold", true}, {"times", 1}});
    type(QStringLiteral("первый"));
    submit();
    // The first search must be at the server before the second is typed, or the hold could catch
    // the wrong one.
    ASSERT_TRUE(processEventsUntil([&] { return queries(kPostsSearch).size() == 1; }));
    type(QStringLiteral("второй"));
    submit();
    // Idle although the older search is still unanswered: loading follows the newest search alone.
    waitIdle();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("второй запрос")});
    control.post(QStringLiteral("/__test/release"));
    // The held answer arrives after the newer one and changes nothing.
    ASSERT_TRUE(processEventsUntil([&] { return screen->answers() == 2; }));
    // answers() counts the dropped answer too, which is what lets the test know that it has
    // arrived and was ignored.
    settleEvents();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("второй запрос")});
    // A late answer must not bring the loading state back either.
    EXPECT_FALSE(screen->loading());
}

TEST_F(PostsSearchScreenTest, AnEmptySubmitMidSearchEndsTheBar)
{
    showSearch();
    fault(Json{{"route", kPostsSearch}, {"afterRoute", true}, {"hold", true}, {"times", 1}});
    type(QStringLiteral("весна"));
    submit();
    ASSERT_TRUE(processEventsUntil([&] { return queries(kPostsSearch).size() == 1; }));
    EXPECT_TRUE(screen->findChild<QProgressBar *>(QStringLiteral("PostsSearchLoading"))->isVisible());
    type(QString());
    submit();
    // No wait between the submit and these checks: the empty query ends the search at once and
    // does not sit out the held answer.
    EXPECT_FALSE(screen->loading());
    EXPECT_FALSE(screen->findChild<QProgressBar *>(QStringLiteral("PostsSearchLoading"))->isVisible());
    EXPECT_TRUE(shows("PostsSearchHint"));
    control.post(QStringLiteral("/__test/release"));
    ASSERT_TRUE(processEventsUntil([&] { return screen->answers() == 1; }));
    settleEvents();
    // The late answer belongs to a search that was given up, so it neither fills the results nor
    // takes the hint away.
    EXPECT_TRUE(screen->results().empty());
    EXPECT_TRUE(shows("PostsSearchHint"));
}

TEST_F(PostsSearchScreenTest, PagingStartsUnder400PxFromTheEndAndOnce)
{
    // Four lines a post make the cards tall enough to scroll well beyond 1000 px, and thirty posts
    // leave matches over even after the second page.
    QStringList many;
    for (int i = 0; i < 30; ++i)
        many << QStringLiteral("страница %1\nвторая строка\nтретья строка\nчетвёртая строка").arg(i);
    ASSERT_TRUE(searchedOnePage(kAnna, many, QStringLiteral("страница"), QSize(400, 600)));
    // A request with a "cursor" asks for a further page; the first search has none and is not
    // counted.
    const auto pages = [&] {
        int count = 0;
        for (const Json &query : queries(kPostsSearch))
            count += query.contains("cursor") ? 1 : 0;
        return count;
    };
    QScrollBar *bar = screen->list()->verticalScrollBar();
    // Scrolls so that the given number of pixels is left below: with a maximum of 3000, leave(401)
    // sets 2599. The maximum is read at each call since it changes as cards get their heights.
    const auto leave = [&](int left) {
        bar->setValue(bar->maximum() - left);
        settleEvents();
    };
    // The cards measure themselves as they are built: far enough from the
    // end, placed again until the last ones have their heights and the
    // end stays where it is.
    for (int i = 0; i < 8; ++i)
        leave(1000);
    // Nothing may be asked for yet, or the two checks around the 400 px limit would prove nothing.
    ASSERT_EQ(pages(), 0);
    leave(401);
    EXPECT_EQ(pages(), 0) << bar->value() << " of " << bar->maximum();
    // Keeps the next page in flight while the list is scrolled on, so that a second request for
    // the same page would show.
    fault(Json{{"route", kPostsSearch}, {"afterRoute", true}, {"hold", true}, {"times", 1}});
    leave(399);
    ASSERT_TRUE(processEventsUntil([&] { return pages() == 1; }));
    // Both places are nearer to the end than 400 px and each would start paging if none were
    // running.
    leave(100);
    leave(0);
    EXPECT_EQ(pages(), 1);
    control.post(QStringLiteral("/__test/release"));
    waitIdle();
    // Two pages of twelve; six of the thirty posts are still on the server.
    EXPECT_EQ(screen->results().size(), 24u);
}

// What the person did to the results stands after the next page comes in:
// the like the service took is not undone and the hidden post stays gone.
TEST_F(PostsSearchScreenTest, ALikeAndAHiddenPostOutlastTheNextPage)
{
    // More posts than the twelve of one page, so there is a next page to come in.
    QStringList many;
    for (int i = 0; i < 20; ++i)
        many << QStringLiteral("лента %1").arg(i);
    ASSERT_TRUE(searchedOnePage(kBoris, many, QStringLiteral("лента"), QSize(400, 760)));
    // Null when the card at that index is not built. Tests look it up anew after each step and
    // keep no pointer, since the list may build its cards again.
    const auto cardOf = [&](int index) -> PostCard * {
        for (const auto &[at, card] : screen->list()->builtCards())
            if (at == index)
                return card;
        return nullptr;
    };
    ASSERT_TRUE(cardOf(0) && cardOf(1));
    // The ids are noted before anything changes: hiding a post shifts the indexes of those after
    // it.
    const QString liked = readText(cardOf(0)->post(), {"id"});
    const QString hidden = readText(cardOf(1)->post(), {"id"});
    QTest::mouseClick(cardOf(0)->likeButton(), Qt::LeftButton);
    // The like must have been answered before the next page is asked for, or the test would not
    // show that a confirmed like survives.
    ASSERT_TRUE(processEventsUntil([&] { return cardOf(0) && !cardOf(0)->busy(); }));
    QTest::mouseClick(cardOf(1)->menuButton(), Qt::LeftButton);
    QAbstractButton *hide = nullptr;
    // The menu opens with a delay, so each round of the wait searches the top layer's panes again
    // until the row turns up.
    ASSERT_TRUE(processEventsUntil([&] {
        if (OverlayLayer *layer = window.overlays->topLayer())
            for (GlassMenuPane *pane : layer->findChildren<GlassMenuPane *>())
                for (QAbstractButton *row : pane->rows())
                    if (row->text() == QStringLiteral("Скрыть пост"))
                        hide = row;
        return hide != nullptr;
    }));
    QTest::mouseClick(hide, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return requests(QStringLiteral("POST /api/posts/:id/hide")).size() == 1; }));
    // Twelve of the first page less the hidden one.
    ASSERT_TRUE(processEventsUntil([&] { return screen->list()->posts().size() == 11; })) << "the hidden post stayed";
    settleEvents();

    const auto paged = [&] {
        for (const Json &query : queries(kPostsSearch))
            if (query.contains("cursor"))
                return true;
        return false;
    };
    QScrollBar *bar = screen->list()->verticalScrollBar();
    // Set to the maximum in every round: the end moves down while cards are measured, and one jump
    // could stop short of it.
    ASSERT_TRUE(processEventsUntil([&] {
        bar->setValue(bar->maximum());
        return paged();
    })) << "the end of the list asked for no next page";
    waitIdle();
    QStringList ids;
    for (const Json &post : screen->list()->posts())
        ids << readText(post, {"id"});
    EXPECT_GT(ids.size(), 11) << "the next page did not come in";
    // Returns the number of entries removed, so 0 means that no post of the first page came in a
    // second time.
    EXPECT_EQ(ids.removeDuplicates(), 0);
    EXPECT_FALSE(ids.contains(hidden)) << "the hidden post came back";
    ASSERT_TRUE(ids.contains(liked));
    // indexOf cannot give -1 here, because the check above has found the id.
    const Json &first = screen->list()->posts()[static_cast<std::size_t>(ids.indexOf(liked))];
    EXPECT_EQ(first.value("reaction", 0), 1) << "the like was undone";
    EXPECT_EQ(first.value("likesCount", 0), 1);
    // The screen's results and the list's posts have to stay in step: the hidden post is gone from
    // both, and the new page has reached both.
    EXPECT_EQ(screen->results().size(), screen->list()->posts().size());
    // Back to the top, so that the liked card is built from the merged data and its button shows
    // what the list holds.
    bar->setValue(0);
    settleEvents();
    ASSERT_TRUE(cardOf(0));
    EXPECT_TRUE(cardOf(0)->likeButton()->isActive());
}

TEST_F(PostsSearchScreenTest, APageOpenedWithAHashtagSearchesItUnasked)
{
    showSearch(QStringLiteral("#весна"));
    waitIdle();
    EXPECT_EQ(screen->queryField()->text(), QStringLiteral("#весна"));
    // Exactly one: filling the field with the initial query must not start a second search.
    ASSERT_EQ(queries(kPostsSearch).size(), 1u);
    EXPECT_EQ(queries(kPostsSearch)[0].value("q", ""), "#весна");
    ASSERT_EQ(screen->results().size(), 1u);
    EXPECT_EQ(readText(screen->results()[0], {"id"}), kBorisMediaPost);
}

TEST_F(PostsSearchScreenTest, AFailureOffersARetryAndKeepsTheField)
{
    showSearch(std::nullopt, QSize(1200, 800));
    // One refusal only, so the retry reaches the service.
    fault(Json{{"route", kPostsSearch}, {"status", 409}, {"body", Json{{"error", "Сервис занят"}}}, {"times", 1}});
    type(QStringLiteral("весна"));
    submit();
    waitIdle();
    auto *retry = screen->findChild<QPushButton *>(QStringLiteral("PostsSearchRetry"));
    ASSERT_TRUE(retry && retry->isVisible());
    EXPECT_EQ(retry->text(), QStringLiteral("Сервис занят · Повторить"));
    saveScreenshot(window.root.get(), QStringLiteral("posts_search_error_light_1200"));
    QTest::mouseClick(retry, Qt::LeftButton);
    waitIdle();
    // The same button is asked again after the retry, so the screen has to hide it and not delete
    // it.
    EXPECT_FALSE(retry->isVisible());
    // Nothing was typed again: the retry repeats the failed query.
    EXPECT_EQ(screen->results().size(), 1u);
}

TEST_F(PostsSearchScreenTest, PostsAndPeopleStayWithinTheWindowInEitherThemeAndWidth)
{
    for (const PostsLook &one : postsLooks()) {
        const QString &look = one.name;
        showSearch(QStringLiteral("#весна"), one.size, one.theme);
        waitIdle();
        ASSERT_TRUE(shows("PostsSearchPosts")) << look.toStdString();
        // The field's rectangle moved into the window's coordinates, so that contains() compares
        // like with like.
        const QRect field(screen->queryField()->mapTo(window.root.get(), QPoint(0, 0)), screen->queryField()->size());
        EXPECT_TRUE(window.root->rect().contains(field)) << look.toStdString();
        saveScreenshot(window.root.get(), QStringLiteral("posts_search_hashtag_") + look);
        // The switch searches people for the hashtag straight away; that search is waited out
        // before the name is typed, so the two do not mix.
        QTest::mouseClick(screen->chip(QStringLiteral("people")), Qt::LeftButton);
        waitIdle();
        type(QStringLiteral("Boris"));
        submit();
        waitIdle();
        EXPECT_TRUE(shows("PostsSearchPeople")) << look.toStdString();
        // The people test above already saves a picture under this name, and this one would
        // overwrite it.
        if (look != QLatin1String("dark_1200"))
            saveScreenshot(window.root.get(), QStringLiteral("posts_search_people_") + look);
    }
}

} // namespace
} // namespace velmina::testing
