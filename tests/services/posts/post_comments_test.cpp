// The rules of a comments list: a first page is taken whole (a pull, a
// deletion or a jump to a parent never empties the list), a next page adds
// only what is not listed; the focused comment goes first, fetched alone
// when the page lacks it and only when it belongs to this post; a sent or
// edited comment goes to the top once; the three menus; ids from the wire
// stay one path segment.

#include "services/posts/post_comments.h"

#include <gtest/gtest.h>

namespace velmina {
namespace {

Json comment(const char *id, const char *postId = "p1")
{
    return Json{{"id", id}, {"postId", postId}, {"text", std::string("text of ") + id}};
}

QStringList idsOf(const std::vector<Json> &list)
{
    QStringList ids;
    for (const Json &one : list)
        ids << commentId(one);
    return ids;
}

TEST(PostComments, AFirstPageIsTakenWholeANextPageAddsOnlyNewComments)
{
    std::vector<Json> listed{comment("a"), comment("b"), comment("c")};
    // The service's first page after a pull holds what is shown already.
    takeCommentsPage(listed, {comment("a"), comment("b"), comment("c"), comment("d")}, true);
    EXPECT_EQ(idsOf(listed), (QStringList{"a", "b", "c", "d"}));
    // A next page repeating the last two adds only the new one, in its order.
    takeCommentsPage(listed, {comment("c"), comment("d"), comment("e")}, false);
    EXPECT_EQ(idsOf(listed), (QStringList{"a", "b", "c", "d", "e"}));
    // A reset after a deletion: what the service sends now, whole.
    takeCommentsPage(listed, {comment("a"), comment("c")}, true);
    EXPECT_EQ(idsOf(listed), (QStringList{"a", "c"}));
}

TEST(PostComments, TheFocusedCommentGoesFirstOnceAndOnlyFromThisPost)
{
    const std::vector<Json> page{comment("a"), comment("b"), comment("f")};
    EXPECT_EQ(idsOf(focusedFirst(page, "f", std::nullopt, "p1")), (QStringList{"f", "a", "b"}));
    EXPECT_EQ(idsOf(focusedFirst({comment("a")}, "f", comment("f"), "p1")), (QStringList{"f", "a"}));
    EXPECT_EQ(idsOf(focusedFirst({comment("a")}, "f", comment("f", "another post"), "p1")), (QStringList{"a"}));
    EXPECT_EQ(idsOf(focusedFirst({comment("a")}, "f", std::nullopt, "p1")), (QStringList{"a"}));

    // Fetched alone, it is not added again when a later page brings it.
    std::vector<Json> listed;
    takeCommentsPage(listed, focusedFirst({comment("a")}, "f", comment("f"), "p1"), true);
    takeCommentsPage(listed, {comment("e"), comment("f")}, false);
    EXPECT_EQ(idsOf(listed), (QStringList{"f", "a", "e"}));
}

TEST(PostComments, ASentCommentGoesToTheTopOnceALikeReplacesInPlace)
{
    std::vector<Json> listed{comment("a"), comment("b"), comment("c")};
    Json edited = comment("b");
    edited["text"] = "edited";
    putCommentFirst(listed, edited);
    EXPECT_EQ(idsOf(listed), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(listed[0]["text"], "edited");
    Json liked = comment("c");
    liked["reaction"] = 1;
    replaceComment(listed, liked);
    EXPECT_EQ(idsOf(listed), (QStringList{"b", "a", "c"}));
    EXPECT_TRUE(commentLiked(listed[2]));
    replaceComment(listed, comment("gone"));
    EXPECT_EQ(listed.size(), 3u);
}

TEST(PostComments, TheMenuOfEachCase)
{
    const Json own{{"id", "c"}, {"owned", true}};
    const Json others{{"id", "c"}, {"owned", false}};
    const Json ownPost{{"owned", true}};
    const Json othersPost{{"owned", "true"}}; // only the JSON true counts
    EXPECT_EQ(postCommentMenuKeys(own, othersPost), (QStringList{"reply", "edit", "delete"}));
    EXPECT_EQ(postCommentMenuKeys(others, ownPost), (QStringList{"reply", "delete", "report"}));
    EXPECT_EQ(postCommentMenuKeys(others, othersPost), (QStringList{"reply", "report"}));
}

TEST(PostComments, AReplyWithoutItsParentsSummaryAndTheLike)
{
    const Json reply{{"id", "r"}, {"parentId", "gone"}};
    EXPECT_EQ(commentParentId(reply), QStringLiteral("gone"));
    EXPECT_FALSE(commentParentInfo(reply));
    EXPECT_FALSE(commentParentId(Json{{"id", "r"}}));
    EXPECT_FALSE(commentLiked(Json{{"reaction", -1}}));
}

TEST(PostComments, IdsFromTheWireStayOneSegmentAndTheCursorAQueryItem)
{
    const PostsPath page = postCommentsPath("a/../b", QStringLiteral("x&cursor=1"));
    EXPECT_EQ(page.segments, (QStringList{"a/../b", "comments"}));
    EXPECT_EQ(page.encoded(), QStringLiteral("/a%2F..%2Fb/comments"));
    ASSERT_EQ(page.query.size(), 1);
    EXPECT_EQ(page.query[0].second, QStringLiteral("x&cursor=1"));
    EXPECT_EQ(commentPath("c/d", "reaction").encoded(), QStringLiteral("/comments/c%2Fd/reaction"));
}

} // namespace
} // namespace velmina
