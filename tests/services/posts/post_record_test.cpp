// The post record read by the section's rules: the defaults of a missing
// author, numbers and flags only in their JSON kind, attachments that are
// not objects skipped, a poll's close at its very moment, and a sticker
// address that can only ever stay on the service's origin.

#include "services/posts/post_record.h"

#include <gtest/gtest.h>

namespace velmina {
namespace {

// Feeds small JSON records to the post readers and checks what each returns, above all for fields
// that are missing, null or of another JSON kind. A record comes from the helper below and goes
// straight into a reader, so no case depends on another and the tests can run in any order. The
// readers are expected to answer odd input with a default, an empty result or a bounded number.
// Poll checks take the current moment as an argument, and sticker checks take this origin.
const QString kOrigin = QStringLiteral("https://api.velmina.ru");

// The parse result is dereferenced without a check, so a literal passed here has to be valid JSON.
Json post(const char *json) { return *parseJson(std::string_view(json)); }

TEST(PostRecord, AMissingAuthorIsAUserWithAQuestionMark)
{
    const Json bare = post(R"({"id": "6650a1f0c0ffee00000000f1"})");
    EXPECT_EQ(postAuthorName(postAuthor(bare)), QStringLiteral("Пользователь"));
    EXPECT_EQ(postAuthorInitial(postAuthor(bare)), QStringLiteral("?"));
    // An author given as bare text is not an object, so it reads like a missing one.
    EXPECT_EQ(postAuthorInitial(postAuthor(post(R"({"author": "Анна"})"))), QStringLiteral("?"));
    EXPECT_EQ(postAuthorInitial(postAuthor(post(R"({"author": {"name": "анна"}})"))), QStringLiteral("А"));
    // A family emoji of five code points is one initial, not half a pair.
    EXPECT_EQ(postAuthorInitial(postAuthor(post("{\"author\": {\"name\": \"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 Ivanovs\"}}"))),
              QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"));
    EXPECT_EQ(postKind(bare), QStringLiteral("post"));
    // A default Json is null: a missing revision stays null and is not turned into 0 or an empty
    // text.
    EXPECT_EQ(postRevision(bare), Json());
    EXPECT_EQ(postVisibility(bare), QStringLiteral("everyone"));
    EXPECT_EQ(postCategory(bare), QStringLiteral("general"));
}

TEST(PostRecord, NumbersAndFlagsCountOnlyInTheirOwnKind)
{
    struct Case {
        const char *json;
        int reaction;
        bool bookmarked;
        qint64 likes;
    };
    // Fractions are cut, not rounded: a reaction of 0.9 gives 0 and a count of 12.9 gives 12. Huge
    // values are bounded instead of converted, since 1e300 fits no integer: the reaction becomes
    // 1, the count its limit, and a negative count 0.
    const Case cases[] = {
        {R"({"reaction": 1.0, "bookmarked": true, "likesCount": 5})", 1, true, 5},
        {R"({"reaction": -1, "bookmarked": 1, "likesCount": null})", -1, false, 0},
        {R"({"reaction": 0.9, "bookmarked": "true", "likesCount": "7"})", 0, false, 0},
        {R"({"reaction": "1"})", 0, false, 0},
        // Out of any integer's range, the count stops at its bound.
        {R"({"likesCount": 1e300})", 0, false, kPostCountLimit},
        {R"({"likesCount": 18446744073709551615})", 0, false, kPostCountLimit},
        {R"({"likesCount": -1e300, "reaction": 1e300})", 1, false, 0},
        {R"({"likesCount": 12.9})", 0, false, 12},
    };
    for (const Case &c : cases) {
        const Json record = post(c.json);
        EXPECT_EQ(postReaction(record), c.reaction) << c.json;
        EXPECT_EQ(postFlag(record, "bookmarked"), c.bookmarked) << c.json;
        EXPECT_EQ(postCount(record, "likesCount"), c.likes) << c.json;
    }
}

TEST(PostRecord, AttachmentsAreTheObjectsOfAListPhotosApart)
{
    const Json record = post(R"({"media": [{"id": "a", "kind": "photo"}, "text", {"id": "b", "kind": "video"},
                                           {"id": "c", "kind": "photo", "bytes": 12}]})");
    ASSERT_EQ(postMedia(record).size(), 3u);
    ASSERT_EQ(postPhotos(record).size(), 2u);
    // The order of the list is kept: with the text and the video left out, "c" moves from index 3
    // to index 1.
    EXPECT_EQ(postPhotos(record)[1]["id"], "c");
    ASSERT_EQ(postOtherMedia(record).size(), 1u);
    EXPECT_EQ(postOtherMedia(record)[0]["id"], "b");
    EXPECT_EQ(postMediaBytes(postPhotos(record)[1]), 12);
    EXPECT_TRUE(postMedia(post(R"({"media": {"id": "a"}})")).empty());
}

TEST(PostRecord, TextsAndMarksReadAsTheServiceSentThem)
{
    // The title is read for an article only; this record has no kind and so counts as a plain
    // post.
    EXPECT_FALSE(postTitle(post(R"({"title": "Заголовок"})")));
    EXPECT_EQ(postTitle(post(R"({"kind": "article", "title": "Заголовок"})")), QStringLiteral("Заголовок"));
    EXPECT_FALSE(postText(post(R"({"text": ""})")));
    // Any text in editedAt marks the post as edited, even an unreadable one, while publishedAt
    // below has to parse as a date.
    EXPECT_TRUE(postEdited(post(R"({"editedAt": "not a date"})")));
    EXPECT_FALSE(postEdited(post(R"({"editedAt": null})")));
    EXPECT_FALSE(postPublishedAt(post(R"({"publishedAt": "yesterday"})")));
    EXPECT_TRUE(postPublishedAt(post(R"({"publishedAt": "2026-12-28T10:00:00Z"})")));
}

TEST(PostRecord, APollClosesAtItsMomentAndAnUnreadableEndNeverComes)
{
    const DateTimeUs now = *parseIsoDateTime(std::string_view("2026-12-28T10:00:00Z"));
    EXPECT_TRUE(pollClosed(post(R"({"endsAt": "2026-12-28T10:00:00Z"})"), now));
    EXPECT_FALSE(pollClosed(post(R"({"endsAt": "2026-12-28T10:00:01Z"})"), now));
    EXPECT_FALSE(pollClosed(post(R"({"endsAt": "soon"})"), now));
    // An empty list of choices means no vote yet. With [0] the list is no longer empty, so a
    // further vote needs changeAllowed to be exactly true; the number 1 does not do.
    EXPECT_TRUE(pollMayVote(post(R"({"choices": []})"), now));
    EXPECT_FALSE(pollMayVote(post(R"({"choices": [0]})"), now));
    EXPECT_TRUE(pollMayVote(post(R"({"choices": [0], "changeAllowed": true})"), now));
    EXPECT_FALSE(pollMayVote(post(R"({"choices": [0], "changeAllowed": 1})"), now));
    EXPECT_FALSE(postHasPoll(post(R"({"poll": {}})")));
    EXPECT_TRUE(postHasPoll(post(R"({"poll": {"question": "?", "options": ["a"]}})")));
}

TEST(PostRecord, AStickerStaysOnTheServicesOrigin)
{
    EXPECT_EQ(postStickerAddress(post(R"({"sticker": "/stickers/a.webp"})"), kOrigin), kOrigin + QStringLiteral("/stickers/a.webp"));
    // Joined to the origin, "@h/x" would turn the origin into user info and make h the host, and
    // "x.webp" would lengthen the host name. "//h/x" names a host of its own when read as a
    // relative reference.
    for (const char *json : {R"({"sticker": "@h/x"})", R"({"sticker": "//h/x"})", R"({"sticker": "x.webp"})", R"({})"})
        EXPECT_FALSE(postStickerAddress(post(json), kOrigin)) << json;
}

} // namespace
} // namespace velmina
