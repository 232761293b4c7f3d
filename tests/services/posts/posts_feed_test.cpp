// The feed's rules without a view: the request of each feed (keys in the
// order mode, limit, category, author, cursor), the end of paging, a page
// joined to the posts held (repeats across pages skipped, equal ids within
// one page kept), and the posts subscribed to (the last 60, last first).

#include "services/posts/posts_feed.h"

#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Checks the feed's paging functions on hand-made records, with no service or view behind them. A
// choice and a cursor become a request path, an answer yields the next cursor, and its items are
// joined to a vector the caller owns. The subscription is then worked out from that vector. Posts
// here carry an id and nothing else, which is all these checks compare.
Json post(const char *id) { return Json{{"id", id}}; }

// Order and repeats are kept, so comparing the lists shows both where a post was added and how
// often.
QStringList idsOf(const std::vector<Json> &posts)
{
    QStringList ids;
    for (const Json &one : posts)
        ids << idToString(field(one, "id"));
    return ids;
}

TEST(PostsFeed, EachFeedAsksForItsOwnPageWithTheKeysInOrder)
{
    struct Case {
        const char *name;
        PostsFeedChoice choice;
        std::optional<QString> cursor;
        const char *query;
    };
    // An empty choice asks for the "for-you" mode, and keys without a value are left out rather
    // than sent empty.
    const std::vector<Case> cases = {
        {"for you", {}, std::nullopt, "mode=for-you&limit=12"},
        {"a topic", {QStringLiteral("new"), QStringLiteral("tech"), std::nullopt}, std::nullopt,
         "mode=new&limit=12&category=tech"},
        {"own posts, next page", {QStringLiteral("author"), {}, QStringLiteral("u1")}, QStringLiteral("c2"),
         "mode=author&limit=12&author=u1&cursor=c2"},
        {"all keys", {QStringLiteral("new"), QStringLiteral("travel"), QStringLiteral("u1")}, QStringLiteral("c3"),
         "mode=new&limit=12&category=travel&author=u1&cursor=c3"},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        const PostsPath path = postsFeedPath(one.choice, one.cursor);
        EXPECT_TRUE(path.segments.isEmpty());
        QStringList pairs;
        for (const auto &[key, value] : path.query)
            pairs << key + QLatin1Char('=') + value;
        // The pairs are joined unescaped and in the order held, so a key that changes its place
        // fails the comparison.
        EXPECT_EQ(pairs.join(QLatin1Char('&')), QString::fromUtf8(one.query));
    }
}

TEST(PostsFeed, PagingEndsWithoutANextCursor)
{
    EXPECT_EQ(postsFeedNextCursor(Json{{"nextCursor", "abc"}}), QStringLiteral("abc"));
    EXPECT_EQ(postsFeedNextCursor(Json{{"items", Json::array()}}), std::nullopt);
    EXPECT_EQ(postsFeedNextCursor(Json{{"nextCursor", nullptr}}), std::nullopt);
    // An empty cursor ends paging like a missing or null one.
    EXPECT_EQ(postsFeedNextCursor(Json{{"nextCursor", ""}}), std::nullopt);
}

TEST(PostsFeed, ARepeatFromAnEarlierPageIsSkippedAndEqualIdsInOnePageAreKept)
{
    std::vector<Json> posts;
    appendPostsFeedPage(posts, {post("a"), post("b"), post("b")});
    EXPECT_EQ(idsOf(posts), (QStringList{"a", "b", "b"}));
    // "a" is already held and is skipped. Both "c" stay, because neither was held before this page
    // came; the comparison has to be with the earlier posts only, not with those just added.
    appendPostsFeedPage(posts, {post("c"), post("a"), post("d"), post("c")});
    EXPECT_EQ(idsOf(posts), (QStringList{"a", "b", "b", "c", "d", "c"}));
}

TEST(PostsFeed, TheSubscriptionIsTheLastSixtyPostsLastFirst)
{
    std::vector<Json> posts;
    for (int i = 0; i < 70; ++i)
        posts.push_back(Json{{"id", "p" + std::to_string(i)}});
    const QStringList ids = postsFeedSubscription(posts);
    // Stops here on a wrong size, since first() and last() need a list that isn't empty. Of p0 to
    // p69 the last sixty are p10 to p69, and reversed they start at p69.
    ASSERT_EQ(ids.size(), 60);
    EXPECT_EQ(ids.first(), QStringLiteral("p69"));
    EXPECT_EQ(ids.last(), QStringLiteral("p10"));
    // With fewer than sixty posts all are taken, still last first.
    EXPECT_EQ(postsFeedSubscription({post("x"), post("y")}), (QStringList{"y", "x"}));
    EXPECT_TRUE(postsFeedSubscription({}).isEmpty());
}

} // namespace
} // namespace velmina::testing
