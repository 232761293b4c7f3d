// The stories feed and every story operation against the test server: the
// single-flight load, hidden authors and the official group, likes and
// their late or reversed answers, reactions, deleting, statistics and the
// reload that official story events ask for.

#include "../session/app_state_test_support.h"

#include "state/stories/stories_state.h"

namespace velmina {
namespace {

using namespace std::chrono_literals;
using namespace testing;

// Drives the stories state through loads, presses, deletes, publishes and socket events, and
// compares the feed it keeps with what the server was asked and answered. Most tests load the feed
// first, because the helpers find groups and story ids in it. To catch a state in the middle of a
// request, a test holds the route, starts the task detached, waits for the request to arrive,
// acts, and then releases the answer. Delayed reloads run on the test clock with a chosen random
// value, so their moment can be set to the millisecond.
const QString kOfficial = QStringLiteral("776");
const QString kFeedRoute = QStringLiteral("GET /api/stories/feed");

class StoriesTest : public AppStateTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        // Tests here delete, publish, like and hide on the server and expect exact story counts,
        // so what an earlier test did must not carry over.
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
    }

    StoriesState &stories() { return state->stories(); }

    // Reads the visible groups, from which hidden authors are already left out, whereas groupOf
    // searches the whole feed. Use this one to check what the user sees.
    QStringList authors()
    {
        QStringList ids;
        for (const Json &group : stories().visibleStories())
            ids.push_back(StoriesState::feedAuthorId(group));
        return ids;
    }

    // Returns a reference into the feed, so it must not be kept across a load or another change.
    // An absent author gives a static empty object, which outlives the call.
    const Json &groupOf(const QString &authorId)
    {
        for (const Json &group : stories().feed())
            if (StoriesState::feedAuthorId(group) == authorId)
                return group;
        static const Json none = Json::object();
        return none;
    }

    // The author must have a group in the loaded feed and the index must exist, since reading a
    // missing key or index of a const Json is not allowed. The id is returned as a string of its
    // own and stays usable after the feed changes.
    QString storyOf(const QString &authorId, int index)
    {
        return idToString(groupOf(authorId)["items"][index]["_id"]);
    }

    void fault(Json fault) { control.post(QStringLiteral("/__test/fault"), fault); }
    // The route does its work; its answer waits for a release.
    void holdNext(const QString &route) { fault({{"route", route.toStdString()}, {"afterRoute", true}, {"hold", true}}); }
    void release(const QString &route) { control.post(QStringLiteral("/__test/release"), Json{{"route", route.toStdString()}}); }
    // Compares with zero, so it fits a route that the test has not requested before. Where earlier
    // requests may exist, the tests take the count first and wait for it to grow.
    bool held(const QString &route)
    {
        return processEventsUntil([&] { return requestsTo(route) > 0; });
    }
};

TEST_F(StoriesTest, TheFeedLoadsOnceAtATimeAndKeepsTheServersOrder)
{
    // The hold keeps the first load in its wait, which is the one state where loading is true and
    // loaded is still false.
    holdNext(kFeedRoute);
    bool first = false;
    spawnDetached(markDone(stories().loadStoriesFeed(), first));
    ASSERT_TRUE(held(kFeedRoute));
    EXPECT_TRUE(stories().feedLoading());
    EXPECT_FALSE(stories().feedLoaded());

    // The second load ends at once, without a request of its own.
    bool second = false;
    spawnDetached(markDone(stories().loadStoriesFeed(), second));
    // Checked without running the event loop, so the second load must have ended inside its own
    // call while the first one still waits.
    EXPECT_TRUE(second);
    EXPECT_FALSE(first);

    release(kFeedRoute);
    ASSERT_TRUE(processEventsUntil([&] { return first; }));
    // Both loads together made a single request, counted after the first had finished.
    EXPECT_EQ(requestsTo(kFeedRoute), 1);
    EXPECT_FALSE(stories().feedLoading());
    EXPECT_TRUE(stories().feedLoaded());
    EXPECT_EQ(authors(), (QStringList{kAnna, kBoris, kOfficial}));
    EXPECT_EQ(groupOf(kBoris)["items"].size(), 3u);
}

TEST_F(StoriesTest, DataFillsTheFeedButNotTheStoryList)
{
    const Json group = {{"user", {{"_id", kBoris.toStdString()}}}, {"items", Json::array({{{"_id", "s1"}}})}};
    // The fault is set for two answers because loadStories and loadStoriesFeed both ask this
    // route. Of the three entries in data, 7 and "x" are not maps, so one group is left.
    fault({{"route", kFeedRoute.toStdString()}, {"status", 200}, {"body", {{"success", true}, {"data", {group, 7, "x"}}}}, {"times", 2}});
    runTask(stories().loadStories());
    runTask(stories().loadStoriesFeed());
    EXPECT_EQ(stories().feed(), Json::array({group})) << "items that are not maps are dropped";
    EXPECT_TRUE(stories().stories().empty());

    // A failed load keeps the feed and still counts as loaded.
    fault({{"route", kFeedRoute.toStdString()}, {"status", 400}});
    runTask(stories().loadStoriesFeed());
    EXPECT_EQ(stories().feed(), Json::array({group}));
    EXPECT_TRUE(stories().feedLoaded());
}

TEST_F(StoriesTest, HiddenAuthorsLeaveTheFeedAndStayHiddenButTheOfficialGroupStays)
{
    runTask(stories().loadStoriesFeed());
    // Compares addresses and not contents: with nobody hidden, the visible list must be the same
    // object as the feed and not a copy.
    EXPECT_EQ(&stories().visibleStories(), &stories().feed()) << "nobody hidden: the feed itself";

    const int before = requestsTo(QStringLiteral("POST /api/stories/:authorId/hide"));
    // The own id and an empty id are both refused with the same text, and the request count below
    // shows that neither reaches the server.
    EXPECT_EQ(runTask(stories().hideStoriesOf(kAnna)), QStringLiteral("Нельзя скрыть собственные истории"));
    EXPECT_EQ(runTask(stories().hideStoriesOf(QString())), QStringLiteral("Нельзя скрыть собственные истории"));
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/stories/:authorId/hide")), before);

    EXPECT_EQ(runTask(stories().hideStoriesOf(kOfficial)), std::nullopt);
    EXPECT_EQ(runTask(stories().hideStoriesOf(kBoris)), std::nullopt);
    EXPECT_EQ(authors(), (QStringList{kAnna}));
    // The list is stored under a key made for Anna's id. The official author was hidden first and
    // Boris second, yet the stored order is the sorted one.
    EXPECT_EQ(preferences.getStringList(StoriesState::preferenceKey(kAnna)), (QStringList{kBoris, kOfficial})) << "sorted";

    // The next load brings the official group back (the server keeps it)
    // and it stays visible though its author is among the hidden.
    runTask(stories().loadStoriesFeed());
    EXPECT_EQ(authors(), (QStringList{kAnna, kOfficial}));
    EXPECT_EQ(stories().hiddenAuthors(), (QSet<QString>{kOfficial, kBoris}));
}

TEST_F(StoriesTest, LikeAnswersOfEveryShapeAndFailures)
{
    runTask(stories().loadStoriesFeed());
    const QString story = storyOf(kBoris, 1);
    const QString route = QStringLiteral("POST /api/stories/:id/like");
    // The lambda returns a copy, so the value saved before a like does not change along with the
    // feed.
    const auto likes = [&] { return groupOf(kBoris)["items"][1]["likes"]; };
    struct Case {
        const char *what;
        Json answer; // null: the server's own
        int status;
        std::optional<QString> error;
        bool liked;
        qint64 count;
    };
    // The cases share one story and run in order, each starting from the likes the previous one
    // left. The first adds Anna, the second removes her, the third adds her again and the fourth
    // removes her, so moving a case can change what it proves.
    const std::vector<Case> cases = {
        {"the server's own", Json(), 200, std::nullopt, true, 1},
        {"liked false removes the own id", Json{{"liked", false}}, 200, std::nullopt, false, 0},
        {"an empty answer is liked with 0", Json::object(), 200, std::nullopt, true, 0},
        {"isLiked wins over liked", Json{{"isLiked", false}, {"liked", true}}, 200, std::nullopt, false, 0},
        {"a refusal's own text", Json{{"error", "Закрыто"}}, 403, QStringLiteral("Закрыто"), false, 0},
        {"another answer without text", Json::object(), 201, QStringLiteral("Ошибка"), false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A null answer means that no fault is planted, and the like goes to the server's real
        // route.
        if (!c.answer.is_null())
            fault({{"route", route.toStdString()}, {"status", c.status}, {"body", c.answer}});
        const Json before = likes();
        const StoryLikeResult result = runTask(stories().likeStory(story));
        EXPECT_EQ(result.error, c.error);
        EXPECT_FALSE(result.superseded);
        if (c.error) {
            // The failure cases include a 201, so for a like any success status is not enough. Its
            // empty body has no text to show, which is why the fallback "Ошибка" is expected.
            EXPECT_EQ(likes(), before) << "a failure changes nothing";
            continue;
        }
        EXPECT_EQ(result.liked, c.liked);
        EXPECT_EQ(result.likesCount, c.count);
        // The list follows the liked flag and not the count: an empty answer gives a count of 0,
        // yet Anna's id is put into the likes.
        EXPECT_EQ(likes(), c.liked ? Json::array({kAnna.toStdString()}) : Json::array());
    }
}

TEST_F(StoriesTest, ReversedLikeAnswersEndInTheNewestPresssState)
{
    runTask(stories().loadStoriesFeed());
    const QString story = storyOf(kBoris, 0);
    const QString route = QStringLiteral("POST /api/stories/:id/like");
    // The hold takes the next like alone, so the second press passes through and is answered
    // before the first.
    holdNext(route);
    std::optional<StoryLikeResult> first;
    // The task is moved into the coroutine as a parameter, so it lives in that frame until the
    // late answer arrives.
    spawnDetached([](QCoro::Task<StoryLikeResult> task, std::optional<StoryLikeResult> &out) -> QCoro::Task<> {
        out = co_await std::move(task);
    }(stories().likeStory(story), first));
    ASSERT_TRUE(held(route)); // the server now holds the like

    const StoryLikeResult second = runTask(stories().likeStory(story)); // and takes it back
    EXPECT_FALSE(second.liked);
    release(route);
    ASSERT_TRUE(processEventsUntil([&] { return first.has_value(); }));
    EXPECT_TRUE(first->liked);
    // The first answer truthfully says liked, but a newer press has been answered since. It is
    // marked superseded and must not write its like into the feed.
    EXPECT_TRUE(first->superseded);
    EXPECT_EQ(groupOf(kBoris)["items"][0]["likes"], Json::array()) << "what the server holds";
}

TEST_F(StoriesTest, AnswersAfterAnAccountSwitchChangeNothing)
{
    runTask(stories().loadStoriesFeed());
    // The ids are read up front, because held routes still do their work on the server: the delete
    // and the hide take effect there even though their answers are dropped, and a later feed may
    // lack these stories.
    const QString own = storyOf(kAnna, 0);
    const QString official = storyOf(kOfficial, 0);
    const QString boris = storyOf(kBoris, 0);
    struct Case {
        const char *what;
        QString route;
        // Folds the different result types into one string: the error's text, or an empty string
        // when the operation succeeded.
        std::function<QCoro::Task<QString>()> run;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"delete", QStringLiteral("DELETE /api/stories/:id"),
         [&]() -> QCoro::Task<QString> { co_return (co_await stories().deleteStory(own)).value_or(QString()); },
         QStringLiteral("Аккаунт изменился")},
        {"hide", QStringLiteral("POST /api/stories/:authorId/hide"),
         [&]() -> QCoro::Task<QString> { co_return (co_await stories().hideStoriesOf(kBoris)).value_or(QString()); },
         QStringLiteral("Аккаунт изменился")},
        {"reaction", QStringLiteral("POST /api/stories/:id/reaction"),
         [&]() -> QCoro::Task<QString> {
             co_return (co_await stories().reactToStory(official, QStringLiteral("🔥"))).error.value_or(QString());
         },
         QStringLiteral("Не удалось поставить реакцию")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case ended with Boris signed in, so Anna signs in again and her feed is
        // loaded anew before the next operation.
        signIn(kAnna, tokensFor(kAnna));
        runTask(stories().loadStoriesFeed());
        const int before = requestsTo(c.route);
        holdNext(c.route);
        std::optional<QString> outcome;
        // The function is taken by value. The coroutine it starts reads its captures through the
        // closure, so this frame has to keep that closure alive across the wait.
        spawnDetached([](std::function<QCoro::Task<QString>()> run, std::optional<QString> &out) -> QCoro::Task<> {
            out = co_await run();
        }(c.run, outcome));
        ASSERT_TRUE(processEventsUntil([&] { return requestsTo(c.route) > before; }));
        signIn(kBoris, tokensFor(kBoris));
        release(c.route);
        ASSERT_TRUE(processEventsUntil([&] { return outcome.has_value(); }));
        // Delete and hide name the account change, while a reaction ends with the same text as a
        // refused one.
        EXPECT_EQ(*outcome, c.expected);
        EXPECT_EQ(stories().feed(), Json::array()) << "the new account's feed is untouched";
        EXPECT_TRUE(stories().hiddenAuthors().isEmpty());
    }

    // A like answered after the switch is dropped whole.
    signIn(kAnna, tokensFor(kAnna));
    runTask(stories().loadStoriesFeed());
    holdNext(QStringLiteral("POST /api/stories/:id/like"));
    // A like has no error text for this case. Its task ends as a stale answer, unlike the
    // operations in the table, which return a result.
    const bool stale = endsStale(stories().likeStory(boris), [&] {
        ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/stories/:id/like")) > 0; }));
        signIn(kBoris, tokensFor(kBoris));
        release(QStringLiteral("POST /api/stories/:id/like"));
    });
    EXPECT_TRUE(stale);
    EXPECT_EQ(stories().feed(), Json::array());
}

TEST_F(StoriesTest, DeletingAStoryKeepsItsGroupUntilItsLastStory)
{
    runTask(stories().loadStoriesFeed());
    const QString own = storyOf(kAnna, 0);
    EXPECT_EQ(runTask(stories().deleteStory(QStringLiteral("../feed"))), QStringLiteral("История не найдена"))
        << "an id is one path segment";
    const int before = notifications;
    EXPECT_EQ(runTask(stories().deleteStory(own)), std::nullopt);
    EXPECT_GT(notifications, before);
    // Anna had a single story, so her group leaves the feed together with it.
    EXPECT_EQ(authors(), (QStringList{kBoris, kOfficial}));

    // Published again, then all of them at once.
    const NewStory picture{.bytes = QByteArray("png bytes"), .fileName = QStringLiteral("a.png")};
    ASSERT_EQ(runTask(stories().publishStory(picture)).error, std::nullopt);
    ASSERT_EQ(runTask(stories().publishStory(picture)).error, std::nullopt);
    runTask(stories().loadStoriesFeed());
    // Two stories are needed here: deleting one must keep the group with the other, and deleting
    // the rest at once must remove the group while the other authors stay.
    ASSERT_EQ(groupOf(kAnna)["items"].size(), 2u);
    EXPECT_EQ(runTask(stories().deleteStory(storyOf(kAnna, 0))), std::nullopt);
    EXPECT_EQ(groupOf(kAnna)["items"].size(), 1u);
    EXPECT_EQ(runTask(stories().deleteAllStories()), std::nullopt);
    EXPECT_EQ(authors(), (QStringList{kBoris, kOfficial}));
}

TEST_F(StoriesTest, APublishSendsItsFieldsInOrderAndOnlyThoseGiven)
{
    // Asks the test server which form fields arrived with a story, in the order they arrived. An
    // unknown id gives a null value, which matches none of the expected lists.
    const auto fieldsOf = [&](const QString &storyId) {
        const Json held = control.get(QStringLiteral("/__test/stories"));
        for (const Json &story : held["stories"])
            if (idToString(story["_id"]) == storyId)
                return story["fields"];
        return Json();
    };
    NewStory full{.bytes = QByteArray("png bytes"),
                  .fileName = QStringLiteral("a.png"),
                  .description = QStringLiteral("Подпись"),
                  .durationMs = 7000,
                  .overlays = Json::array({{{"text", "hi"}}}),
                  .privacy = QStringLiteral("contacts")};
    const StoryPublishResult published = runTask(stories().publishStory(full));
    ASSERT_EQ(published.error, std::nullopt);
    EXPECT_EQ(published.story["desc"], "Подпись");
    // The order on the wire differs from the order of the struct's members: privacy goes before
    // overlays, and duration comes last.
    EXPECT_EQ(fieldsOf(idToString(published.story["_id"])), Json::array({"file", "description", "privacy", "overlays", "duration"}));

    const StoryPublishResult bare = runTask(stories().publishStory({.bytes = QByteArray("x"), .fileName = QStringLiteral("b.png")}));
    // Members left unset must send no field at all, not even an empty one.
    EXPECT_EQ(fieldsOf(idToString(bare.story["_id"])), Json::array({"file"}));
    EXPECT_EQ(runTask(stories().publishStory({.bytes = QByteArray(), .fileName = QStringLiteral("c.png")})).error,
              QStringLiteral("Файл не выбран"))
        << "the server's own text";
    fault({{"route", "POST /api/stories"}, {"status", 200}, {"body", nullptr}});
    fault({{"route", "POST /api/stories"}, {"status", 200}, {"body", "text"}});
    EXPECT_EQ(runTask(stories().publishStory(full)).story, Json::object()) << "a body that is not a map";
}

TEST_F(StoriesTest, StatisticsOfOwnStoriesOnly)
{
    runTask(stories().loadStoriesFeed());
    const StoryStatsResult own = runTask(stories().loadStoryStats(storyOf(kAnna, 0)));
    ASSERT_EQ(own.error, std::nullopt);
    EXPECT_EQ(own.data["viewers"].size(), 1u);
    EXPECT_EQ(runTask(stories().loadStoryStats(storyOf(kBoris, 0))).error, QStringLiteral("Нет доступа к статистике"));
    EXPECT_EQ(runTask(stories().loadStoryStats(QStringLiteral("gone"))).error, QStringLiteral("История не найдена"));
    fault({{"route", "GET /api/stories/:id/stats"}, {"status", 400}, {"body", Json::object()}});
    // An answer with status 400 and no text must still give the user something to read, so the
    // error has to be present and not empty.
    EXPECT_FALSE(runTask(stories().loadStoryStats(storyOf(kAnna, 0))).error->isEmpty());
}

TEST_F(StoriesTest, AReactionIsSetTakenBackAndRefused)
{
    runTask(stories().loadStoriesFeed());
    const QString official = storyOf(kOfficial, 0);
    const auto mine = [&] { return groupOf(kOfficial)["items"][0]["myReaction"]; };
    const StoryReactionResult set = runTask(stories().reactToStory(official, QStringLiteral("🔥")));
    EXPECT_EQ(set.reaction, QStringLiteral("🔥"));
    EXPECT_EQ(mine(), "🔥");
    // The newest body is checked, because the reaction requests of this test add up in the list.
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/stories/:id/reaction")).back(), (Json{{"emoji", "🔥"}}));
    const StoryReactionResult cleared = runTask(stories().reactToStory(official, std::nullopt));
    EXPECT_EQ(cleared.reaction, std::nullopt);
    EXPECT_TRUE(mine().is_null());
    // Taking a reaction back is sent as an explicit null. The key must stay in the body, since an
    // object without it would not equal the expected one.
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/stories/:id/reaction")).back(), (Json{{"emoji", nullptr}}));
    EXPECT_EQ(runTask(stories().reactToStory(official, QStringLiteral("🦄"))).error, QStringLiteral("Не удалось поставить реакцию"));
}

TEST_F(StoriesTest, OfficialEventsLeadToOneReloadAfterTheLastOfThem)
{
    // The random part lies below 6000, so 0 and 5999 are the two ends of its range.
    for (const int jitter : {0, 5999}) {
        SCOPED_TRACE(jitter);
        // The replacement is set before the state is built again, and it also checks the bound it
        // is asked for.
        randomBelow = [jitter](int bound) {
            EXPECT_EQ(bound, 6000);
            return jitter;
        };
        makeOnServer();
        signIn(kAnna, tokensFor(kAnna));
        // The second round runs against the same server as the first, so the requests are counted
        // from here and not from zero.
        const int before = requestsTo(kFeedRoute);
        for (int i = 0; i < 3; ++i) {
            AppStateTestAccess::socketEvent(*state, QStringLiteral("official_story_update"), Json::object());
            if (i < 2)
                clock.advance(1s);
        }
        // The delay is a fixed 500 ms plus the random part: 500 ms for 0 and 6499 ms for 5999.
        const Duration due = 500ms + std::chrono::milliseconds(jitter);
        clock.advance(due - 1ms);
        EXPECT_EQ(requestsTo(kFeedRoute), before);
        clock.advance(1ms);
        // Advancing the test clock can start the reload, but its answer comes from a real server,
        // so the event loop has to run until it arrives. The state was made anew in this round, so
        // feedLoaded cannot be left over from the previous one.
        ASSERT_TRUE(processEventsUntil([&] { return stories().feedLoaded(); }));
        EXPECT_EQ(requestsTo(kFeedRoute), before + 1);
    }
}

TEST_F(StoriesTest, AnOfficialReloadDueForTheOldAccountNeverRuns)
{
    AppStateTestAccess::socketEvent(*state, QStringLiteral("official_story_update"), Json::object());
    ASSERT_TRUE(stories().officialRefreshPending());
    signIn(kBoris, tokensFor(kBoris));
    // The switch itself must drop the pending reload, before any time has passed.
    EXPECT_FALSE(stories().officialRefreshPending());
    const int before = requestsTo(kFeedRoute);
    // The longest possible delay is 6499 ms, so after 7 seconds a timer that had survived the
    // switch would have fired.
    clock.advance(7s);
    EXPECT_EQ(requestsTo(kFeedRoute), before);
}

TEST_F(StoriesTest, AStoryUpdateReplacesItsStoryOrComesFirst)
{
    const auto story = [&](const char *id, const char *url) { return Story::fromJson(Json{{"_id", id}, {"url", url}}, clock); };
    stories().onStoryUpdate(story("a", "/1.png"));
    stories().onStoryUpdate(story("b", "/2.png"));
    // A new story goes to the front, so after the first two updates the list is b, a. The second
    // update of a keeps its place and replaces the content, which leaves b first and a with
    // /3.png.
    stories().onStoryUpdate(story("a", "/3.png"));
    ASSERT_EQ(stories().stories().size(), 2u);
    EXPECT_EQ(stories().stories()[0].id, QStringLiteral("b"));
    EXPECT_EQ(stories().stories()[1].url, QStringLiteral("/3.png"));
}

} // namespace
} // namespace velmina
