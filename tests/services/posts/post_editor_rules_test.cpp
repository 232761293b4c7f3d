// The post editor's rules: the body in the service's key order with a new
// poll ending 24 hours after the clock's now, an untouched poll sent back
// as it was, "internet" only with the audience "everyone", a draft or post
// read back into the form by its defaults, the draft key as one path
// segment, the kinds of picked names in any letter case, the attachment
// limit, the previewed file's name and the markup buttons.

#include "services/posts/post_editor_rules.h"

#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// 2026-12-30T10:00:00.000Z
constexpr std::int64_t kNow = 1798624800LL * 1'000'000LL;

// Lists the keys in the object's own order, without sorting. The tests compare this list with the
// order the service expects, which works because Json keeps keys as they were inserted.
std::vector<std::string> keysOf(const Json &object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

TEST(PostEditorRules, TheBodyKeepsTheServicesOrderAndANewPollEndsADayLater)
{
    PostEditorForm form;
    form.text = QStringLiteral("  Привет  ");
    form.internet = true;
    form.visibility = QStringLiteral("followers");
    // The form keeps whole media records, but the body sends their ids alone: m1 and m2.
    form.media = {Json{{"id", "m1"}, {"kind", "photo"}, {"name", "a.png"}}, Json{{"id", "m2"}}};
    form.pollEnabled = true;
    form.poll = {.question = QStringLiteral("Куда?"), .options = {QStringLiteral("Горы"), QString()}};
    // The clock counts microseconds. The extra 123 show up as .000123 in the end time, while a
    // whole millisecond is written with three digits only.
    const Json body = postEditorBody(form, kNow + 123);
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"text", "kind", "title", "internet", "category", "visibility",
                                                      "commentsPolicy", "media", "sticker", "poll"}));
    EXPECT_EQ(body["text"], Json("  Привет  "));
    EXPECT_EQ(body["internet"], Json(false)) << "only the audience \"everyone\" may be on the internet";
    EXPECT_EQ(body["media"], Json({"m1", "m2"}));
    EXPECT_EQ(keysOf(body["poll"]),
              (std::vector<std::string>{"question", "options", "multiple", "changeAllowed", "showBeforeVote", "endsAt"}));
    // The blank option is sent as it is; the body does not filter the poll.
    EXPECT_EQ(body["poll"]["options"], Json({"Горы", ""}));
    EXPECT_EQ(body["poll"]["endsAt"], Json("2026-12-31T10:00:00.000123Z"));
    EXPECT_EQ(postEditorBody(form, kNow)["poll"]["endsAt"], Json("2026-12-31T10:00:00.000Z"));
    form.pollEnabled = false;
    EXPECT_TRUE(postEditorBody(form, kNow)["poll"].is_null());
    form.visibility = QStringLiteral("everyone");
    // The form still holds internet = true, so building the earlier bodies held the flag back
    // without changing the form.
    EXPECT_EQ(postEditorBody(form, kNow)["internet"], Json(true));
}

TEST(PostEditorRules, AnUntouchedPollOfAPostGoesBackAsItWasAndATouchedOneIsNew)
{
    // "choices" is not a field of the form, and the end time lies before kNow. Both survive only
    // if the original record is sent back, so they show whether the poll was passed through or
    // rebuilt.
    const Json own{{"question", "Куда дальше?"}, {"options", {"В горы", "К морю"}}, {"choices", {1}}, {"endsAt", "2026-01-01T00:00:00Z"}};
    PostEditorForm form = postEditorFormOf(Json{{"text", "пост"}, {"poll", own}, {"sticker", "/stickers/cat.webp"}});
    ASSERT_TRUE(form.pollEnabled);
    EXPECT_EQ(postEditorBody(form, kNow)["poll"], own);
    EXPECT_EQ(postEditorBody(form, kNow)["sticker"], Json("/stickers/cat.webp"));
    // The edited mark alone decides: the poll is now built from the form's fields, which drops
    // "choices" and sets the end 24 hours after kNow.
    form.pollEdited = true;
    const Json rebuilt = postEditorBody(form, kNow)["poll"];
    EXPECT_FALSE(rebuilt.contains("choices"));
    EXPECT_EQ(rebuilt["endsAt"], Json("2026-12-31T10:00:00.000Z"));
}

TEST(PostEditorRules, ARecordFillsTheFormByItsDefaults)
{
    // Each value has the wrong shape: a text where a list belongs, and the text "true" where only
    // the JSON true counts. They read as defaults and are not errors.
    const PostEditorForm empty = postEditorFormOf(Json{{"poll", Json::object()}, {"media", "none"}, {"internet", "true"}});
    EXPECT_EQ(empty.kind, QStringLiteral("post"));
    EXPECT_EQ(empty.category, QStringLiteral("general"));
    EXPECT_EQ(empty.visibility, QStringLiteral("everyone"));
    EXPECT_FALSE(empty.internet);
    EXPECT_TRUE(empty.media.empty());
    EXPECT_FALSE(empty.pollEnabled) << "an empty map is no poll";
    // Two blank options, so the form has two rows to fill in even without a poll.
    EXPECT_EQ(empty.poll.options, (QStringList{QString(), QString()}));

    const PostEditorForm full = postEditorFormOf(Json{
        {"kind", "article"}, {"title", 7}, {"visibility", "self"}, {"media", {{{"id", "m1"}}, "x"}},
        {"poll", {{"question", "Q"}, {"options", {"a", 2}}, {"multiple", true}, {"changeAllowed", false}}}});
    EXPECT_EQ(full.kind, QStringLiteral("article"));
    EXPECT_EQ(full.title, QStringLiteral("7"));
    // The bare "x" is not a record and is dropped. Numbers, unlike this, are turned into text: the
    // title 7 and the option 2.
    EXPECT_EQ(full.media.size(), 1u);
    EXPECT_TRUE(full.poll.multiple);
    EXPECT_FALSE(full.poll.changeAllowed);
    EXPECT_FALSE(full.poll.showBeforeVote);
    EXPECT_EQ(full.poll.options, (QStringList{"a", "2"}));
}

TEST(PostEditorRules, TheDraftKeyIsOneSegmentAndPicksAreKnownByTheirNames)
{
    EXPECT_EQ(postDraftKey(std::nullopt, QStringLiteral("post")), QStringLiteral("mobile-main-draft"));
    EXPECT_EQ(postDraftKey(std::nullopt, QStringLiteral("article")), QStringLiteral("mobile-article-draft"));
    const PostsPath path = postDraftPath(postDraftKey(QStringLiteral("a/media?x"), QStringLiteral("post")));
    EXPECT_EQ(path.segments.size(), 2);
    // The slash and the question mark in the key are escaped, so they can neither add a segment
    // nor start a query.
    EXPECT_EQ(path.encoded(), QStringLiteral("/drafts/a%2Fmedia%3Fx"));

    EXPECT_EQ(postPickKind(QStringLiteral("IMG_0001.JPG")), PostPickKind::photo);
    EXPECT_EQ(postPickKind(QStringLiteral("clip.MoV")), PostPickKind::video);
    EXPECT_EQ(postPickKind(QStringLiteral("notes.pdf")), PostPickKind::other);
    // A name without a dot has no ending, even when the whole name looks like one.
    EXPECT_EQ(postPickKind(QStringLiteral("jpg")), PostPickKind::other);
    // The limit is ten, counting those already attached: 9 + 1 fits and 9 + 2 does not.
    EXPECT_TRUE(postAttachmentsFit(9, 1));
    EXPECT_FALSE(postAttachmentsFit(9, 2));

    EXPECT_EQ(withExtensionOf(QStringLiteral("clip.mov"), QStringLiteral("/tmp/trimmed.mp4")), QStringLiteral("clip.mp4"));
    EXPECT_EQ(withExtensionOf(QStringLiteral("photo"), QStringLiteral("/tmp/edited.png")), QStringLiteral("photo.png"));
    // A leading dot does not start an extension. ".hidden" therefore has none to give and the name
    // stays as it is, while ".env" below has none to replace and gets one added.
    EXPECT_EQ(withExtensionOf(QStringLiteral("a.jpg"), QStringLiteral("/tmp/.hidden")), QStringLiteral("a.jpg"));
    EXPECT_EQ(withExtensionOf(QStringLiteral(".env"), QStringLiteral("/tmp/x.txt")), QStringLiteral(".env.txt"));
}

TEST(PostEditorRules, MarkersWrapTheSelectionOrGoBeforeIt)
{
    struct Case {
        const char *name;
        const char *text;
        std::optional<std::pair<int, int>> selection;
        const char *marker;
        const char *result;
        int cursor;
    };
    // The cursor lands at the end of the selection plus the length of the marker. For "один два"
    // with 5 to 8 selected that is 8 + 2 = 10, after the word and before the closing marker.
    // Offsets count characters of the QString, not UTF-8 bytes, of which this text has 15.
    const Case cases[] = {
        {"bold around a word", "один два", std::pair{5, 8}, "**", "один **два**", 10},
        {"italic, empty selection", "ab", std::pair{1, 1}, "_", "a__b", 2},
        {"quote mid-line", "строка текста", std::pair{7, 7}, "> ", "строка > текста", 9},
        {"never focused: the end", "ab", std::nullopt, "## ", "ab## ", 5},
        {"backwards selection", "abcd", std::pair{3, 1}, "**", "a**bc**d", 5},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        // The selection may run backwards: 3 to 1 in "abcd" is put in order and wraps "bc".
        // Without a selection the marker goes to the end of the text.
        const PostMarkerEdit edit = insertPostMarker(QString::fromUtf8(one.text), one.selection, QString::fromUtf8(one.marker));
        EXPECT_EQ(edit.text, QString::fromUtf8(one.result));
        EXPECT_EQ(edit.cursor, one.cursor);
    }
}

} // namespace
} // namespace velmina::testing
