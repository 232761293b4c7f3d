/*
 * Checks how a message is read from JSON, written back and copied. Most tests pass a JSON literal
 * to the fixture's read(), which calls Message::fromJson with a fake clock, and then look at
 * fields of the result or at what toJson() produces. The clock matters when a date is absent or
 * unreadable, since the current time is used instead. Round-trip tests feed the written JSON to
 * fromJson again and compare the dumped text, so key order and number form count as well as
 * values.
 */
#include "model_test_support.h"
#include "models/message.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

using namespace velmina;
using namespace velmina::testing;

namespace {



// GoogleTest builds a new fixture object for each test, so the clock starts afresh and nothing
// done to it carries over.
class MessageRecord : public ::testing::Test {
protected:
    // Reads a literal that is expected to be accepted. A refused one is recorded as a failure and
    // replaced with an empty message, so callers can dereference the result at once. ASSERT_TRUE
    // cannot be used here because it returns without a value. Tests that expect a refusal call
    // Message::fromJson directly.
    MessagePtr read(const char *json)
    {
        MessagePtr message = Message::fromJson(j(json), clock);
        EXPECT_TRUE(message) << json;
        return message ? message : Message::make({});
    }
    velmina::testing::FakeClock clock;
};

// Pins the defaults: with just an id and a chat, the type is "text", the flags are false and the
// delivery state is "sent", while sender and content stay absent rather than empty.
TEST_F(MessageRecord, MinimalMap)
{
    const MessagePtr m = read(R"({"_id": "a1", "chat": {"id": "c1"}})");
    EXPECT_EQ(m->id, q("a1"));
    EXPECT_EQ(m->chatId, q("c1"));
    EXPECT_EQ(m->type, q("text"));
    EXPECT_FALSE(m->sender);
    EXPECT_FALSE(m->content);
    // Holds because the fake clock gives the same time here as it did while the message was read;
    // a real clock would have moved on.
    EXPECT_EQ(m->createdAt, DateTimeUs::fromMicros(clock.nowMicros(), false)); // now, local
    EXPECT_FALSE(m->isEdited || m->isRead || m->isPinned || m->destroyed || m->deletedForEveryone);
    EXPECT_EQ(m->deliveryState, LocalDeliveryState::sent);

    // A null under one spelling counts as missing, so the reader moves on from "chatId" to
    // "chat_id".
    EXPECT_EQ(read(R"({"id": 5, "chatId": null, "chat_id": "c2"})")->chatId, q("c2"));
    // The same holds inside the chat map, and a numeric id becomes text. The next two lines cover
    // a chat given as a bare id and an empty map, which yields an empty string, not a failure.
    EXPECT_EQ(read(R"({"chat": {"_id": null, "id": 9}})")->chatId, q("9"));
    EXPECT_EQ(read(R"({"chat": "c3"})")->chatId, q("c3"));
    EXPECT_EQ(read(R"({"chat": {}})")->chatId, QString());
}

// The type is trimmed and lowercased first, so " File " is handled as "file". That generic type
// alone is turned into "video" when the file name, the address or the local path has a video
// extension; "image" with "a.mp4" stays as it is. The extension must end there or be followed by
// something like "?", "#" or a blank: "x.mp4?sig=1" counts, "report.mp4.pdf" and "x.tsx" do not.
TEST_F(MessageRecord, MediaKinds)
{
    struct Case {
        const char *json;
        const char *type;
    } cases[] = {
        {R"({"type": " File ", "fileName": "clip.MOV"})", "video"},
        {R"({"type": "file", "fileUrl": "/u/x.mp4?sig=1"})", "video"},
        {R"({"type": "file", "fileName": "report.mp4.pdf"})", "file"},
        {R"({"type": "file", "fileName": "a.mpeg", "fileUrl": "/f"})", "video"},
        {R"({"type": "file", "fileName": "a.3gpp#t"})", "video"},
        {R"({"type": "file", "localFilePath": "C:/v/movie.mkv"})", "video"},
        {R"({"type": "file", "fileName": "x.tsx"})", "file"},
        {R"({"type": "file", "fileName": "notes.ts 2"})", "video"},
        {R"({"type": "image", "fileName": "a.mp4"})", "image"},
        {R"({"type": "VOICE"})", "voice"},
        {R"({"type": "p2p_audio"})", "p2p_audio"},
        {R"({"type": 5})", "5"},
        {R"({})", "text"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(read(c.json)->type, q(c.type)) << c.json;
}

// The fields differ in strictness. A width accepts a number or a whole-number string and must lie
// in 1 to 20000 after the fraction is cut: 1280.7 gives 1280, but 0.9 becomes 0 and is dropped.
// Size and views take integers or integer strings, with blanks around them or a 0x prefix ("0x10"
// is 16), and refuse 2048.0. The comment count takes a JSON integer and nothing else.
TEST_F(MessageRecord, NumbersAndSizes)
{
    // The expected values are listed as width, size, comments, views, and std::nullopt stands for
    // a field that is absent or refused. A refused number never rejects the message itself.
    struct Case {
        const char *json;
        std::optional<qint64> width, size, comments, views;
    } cases[] = {
        {R"({"mediaWidth": 0, "size": "2048", "commentCount": 5, "views": "0x10"})", std::nullopt, 2048, 5, 16},
        {R"({"mediaWidth": 20001, "size": 2048.0, "commentCount": "5"})", std::nullopt, std::nullopt, std::nullopt,
         std::nullopt},
        {R"({"mediaWidth": "1280", "size": " -3 ", "views": 7})", 1280, -3, std::nullopt, 7},
        {R"({"mediaWidth": 1280.7, "size": true, "views": 1.5})", 1280, std::nullopt, std::nullopt, std::nullopt},
        {R"({"mediaWidth": 20000, "size": "12abc"})", 20000, std::nullopt, std::nullopt, std::nullopt},
        {R"({"mediaWidth": "1280.7", "commentCount": 2.0})", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {R"({"mediaWidth": 0.9})", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {R"({"mediaWidth": 1e300})", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        const MessagePtr m = read(c.json);
        EXPECT_EQ(m->mediaWidth, c.width) << c.json;
        EXPECT_EQ(m->size, c.size) << c.json;
        EXPECT_EQ(m->commentCount, c.comments) << c.json;
        EXPECT_EQ(m->views, c.views) << c.json;
    }
    // Entries that are not numbers are skipped and the rest keep their order, so five entries
    // leave three. A waveform that is not a list is dropped whole. The duration is held as text,
    // so 12 reads as "12".
    const MessagePtr voice = read(R"({"waveform": [1, "2", 0.5, null, 3], "duration": 12})");
    EXPECT_EQ(voice->waveform, (std::vector<double>{1, 0.5, 3}));
    EXPECT_EQ(voice->duration, q("12"));
    EXPECT_FALSE(read(R"({"waveform": "1,2"})")->waveform);
}

// A message counts as read when a flag is a real JSON true, when "readBy" has an entry, or when
// "readAt" is there and not null. The string "true" is no flag.
TEST_F(MessageRecord, ReadMarks)
{
    struct Case {
        const char *json;
        bool read;
    } cases[] = {
        {R"({"readAt": false})", true}, // present with any value
        {R"({"readBy": []})", false},
        {R"({"readBy": ["u2"]})", true},
        {R"({"read": true})", true},
        {R"({"isRead": "true"})", false},
        {R"({"readAt": null})", false},
        {R"({})", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(read(c.json)->isRead, c.read) << c.json;

    // Several spellings feed one field, and the value must again be a JSON true: the number 1 is
    // not enough.
    struct Deleted {
        const char *json;
        bool deleted;
    } deleted[] = {
        {R"({"deleted": true})", true},           {R"({"deletedForAll": true})", true},
        {R"({"deleted_for_everyone": true})", true}, {R"({"isDeleted": 1})", false},
    };
    for (const auto &c : deleted)
        EXPECT_EQ(read(c.json)->deletedForEveryone, c.deleted) << c.json;
    // Whichever spelling came in, a single one is written out, so a second read does not depend on
    // the alias.
    EXPECT_EQ(read(R"({"deleted": true})")->toJson()["deletedForEveryone"], true);
}

// A source or a source name marks the message as forwarded, and its own content then stands in
// when the forwarded content is missing or empty. A source map without an id gives an empty id
// rather than none, so the message still counts as forwarded. An empty source string does not
// count: content "c" is not taken over there, and in the last row the given empty text is kept as
// it is.
TEST_F(MessageRecord, Forwards)
{
    struct Case {
        const char *json;
        std::optional<QString> from, name, content;
    } cases[] = {
        {R"({"forwardedFrom": {"username": "ann"}, "content": "hi"})", q(""), q("ann"), q("hi")},
        {R"({"forwardedFrom": {"_id": "u1", "name": "Ann"}})", q("u1"), q("Ann"), q("")},
        {R"({"forwardFromName": "Bob", "content": "hey"})", std::nullopt, q("Bob"), q("hey")},
        {R"({"forwardedFrom": "u2", "forwardedFromName": "Cy", "forwardedContent": "orig", "content": "c"})", q("u2"),
         q("Cy"), q("orig")},
        {R"({"forwardedFrom": 7, "forwardedContent": "", "content": "c"})", q("7"), std::nullopt, q("c")},
        {R"({"forwardedFrom": "", "content": "c"})", std::nullopt, std::nullopt, std::nullopt},
        {R"({"forwardedContent": "", "content": "c"})", std::nullopt, std::nullopt, q("")},
    };
    for (const auto &c : cases) {
        const MessagePtr m = read(c.json);
        EXPECT_EQ(m->forwardedFrom, c.from) << c.json;
        EXPECT_EQ(m->forwardedFromName, c.name) << c.json;
        EXPECT_EQ(m->forwardedContent, c.content) << c.json;
    }
}

TEST_F(MessageRecord, RepliesListsAndIds)
{
    // A reply stays JSON, either a map or a bare id. Inside the map, content that is not text is
    // turned into text, but null remains null.
    EXPECT_EQ(read(R"({"replyTo": {"_id": "m0", "content": 5}})")->replyTo, j(R"({"_id": "m0", "content": "5"})"));
    EXPECT_EQ(read(R"({"replyTo": {"content": null}})")->replyTo, j(R"({"content": null})"));
    EXPECT_EQ(read(R"({"replyTo": "m1"})")->replyTo, Json("m1"));

    // Each list has its own filter. Reactions keep maps alone, while "readBy" also keeps plain
    // ids. Preview users are filtered first and cut to three afterwards: the leading 1 goes, then
    // a, b and c remain. Cutting first would have left just a and b. An empty list is not a
    // checklist, because a map is expected there.
    const MessagePtr lists = read(R"({"reactions": [5, {"emoji": "👍"}], "videoReactions": "x",
        "commentPreviewUsers": [1, {"a": 1}, {"b": 2}, {"c": 3}, {"d": 4}, {"e": 5}], "readBy": ["u1", {"_id": "u2"}],
        "poll": {"question": "Q"}, "checklist": [], "systemMeta": {"action": "pin"}})");
    EXPECT_EQ(lists->reactions, j(R"([{"emoji": "👍"}])"));
    EXPECT_FALSE(lists->videoReactions);
    EXPECT_EQ(lists->commentPreviewUsers, j(R"([{"a": 1}, {"b": 2}, {"c": 3}])"));
    EXPECT_EQ(lists->readBy, j(R"(["u1", {"_id": "u2"}])"));
    EXPECT_EQ(lists->poll, j(R"({"question": "Q"})"));
    EXPECT_FALSE(lists->checklist);
    EXPECT_EQ(lists->systemMeta, j(R"({"action": "pin"})"));

    // Numeric ids become text, and a null "tempId" gives way to "temp_id". The delivery state is
    // matched after trimming and without regard to case.
    const MessagePtr ids = read(R"({"client_message_id": 42, "temp_id": "temp_1", "tempId": null,
                                     "deliveryState": " READ "})");
    EXPECT_EQ(ids->clientMessageId, q("42"));
    EXPECT_EQ(ids->tempId, q("temp_1"));
    EXPECT_EQ(ids->deliveryState, LocalDeliveryState::read);
    // When both spellings carry a value, the camel-case one wins.
    EXPECT_EQ(read(R"({"clientMessageId": "a", "client_message_id": "b"})")->clientMessageId, q("a"));
    // An unknown state falls back to "sent" instead of rejecting the message.
    EXPECT_EQ(read(R"({"deliveryState": "lost"})")->toJson()["deliveryState"], "sent");
    EXPECT_EQ(ids->toJson()["deliveryState"], "read");
}

// Snake-case keys are renamed to camel case and the result has a fixed key order, whatever the
// order of the input. Flags that are false are left out, and a markup with nothing left is treated
// as absent, although an empty keyboard list is kept. A row that is not a list becomes an empty
// row, while a button that is not a map is removed. A missing button text becomes "", and
// "web_app": "no" is passed over in favour of the "webApp" map.
TEST_F(MessageRecord, ReplyKeyboards)
{
    struct Case {
        const char *json;
        std::optional<const char *> expected;
    } cases[] = {
        {R"({"reply_markup": {"resize_keyboard": true}})", R"({"resizeKeyboard": true})"},
        {R"({"replyMarkup": {"resizeKeyboard": false, "one_time_keyboard": false}})", std::nullopt},
        {R"({"replyMarkup": "x"})", std::nullopt},
        {R"({"replyMarkup": {"inline_keyboard": ["row", [{"text": "A", "callback_data": 1}, 7]]}})",
         R"({"inlineKeyboard": [[], [{"text": "A", "callbackData": "1"}]]})"},
        {R"({"replyMarkup": {"inlineKeyboard": [[{"callback_game": {}, "url": "https://x", "pay": true,
             "web_app": "no", "webApp": {"url": "w"}, "login_url": {"u": 1}, "switch_inline_query": "",
             "switchInlineQueryCurrentChat": "q", "action": "open"}]]}})",
         R"({"inlineKeyboard": [[{"text": "", "url": "https://x", "webApp": {"url": "w"}, "loginUrl": {"u": 1},
             "pay": true, "switchInlineQuery": "", "switchInlineQueryCurrentChat": "q", "callbackGame": true,
             "action": "open"}]]})"},
        {R"({"replyMarkup": {"keyboard": [["Yes", "No"]], "one_time_keyboard": true, "removeKeyboard": true}})",
         R"({"keyboard": [["Yes", "No"]], "oneTimeKeyboard": true, "removeKeyboard": true})"},
        {R"({"replyMarkup": {"inlineKeyboard": []}})", R"({"inlineKeyboard": []})"},
    };
    for (const auto &c : cases) {
        const MessagePtr m = read(c.json);
        // The assertion protects the dereference on the next line; when it fails, the rest of the
        // table is skipped.
        if (c.expected) {
            ASSERT_TRUE(m->replyMarkup) << c.json;
            EXPECT_EQ(dumpJson(*m->replyMarkup), dumpJson(j(*c.expected))) << c.json; // key order counts
        } else {
            EXPECT_FALSE(m->replyMarkup) << c.json;
        }
    }
}

// The writer has two groups of keys: those it always writes, as null when unset, and those that
// appear when they have a value. Comparing the key lists fixes both the membership and the order.
TEST_F(MessageRecord, WriterKeyOrder)
{
    // A nearly empty message shows the first group alone. The id is written twice, under "_id" and
    // "id".
    const Json minimal = read(R"({"_id": "m1", "chatId": "c1", "createdAt": "2024-05-01T10:20:30.123456Z"})")->toJson();
    EXPECT_EQ(keysOf(minimal),
              (QStringList{"_id", "id", "chatId", "sender", "content", "type", "fileUrl", "fileName", "duration",
                           "waveform", "createdAt", "isEdited", "isRead", "replyTo", "forwardedFrom", "forwardedFromName",
                           "forwardedContent", "reactions", "videoReactions", "poll", "checklist", "replyMarkup",
                           "commentCount", "commentPreviewUsers", "readPreviewUsers", "readBy", "views", "threadRoot",
                           "isPinned", "destroyed", "deletedForEveryone", "deliveryState"}));
    EXPECT_TRUE(minimal["content"].is_null());
    EXPECT_TRUE(minimal["waveform"].is_null());
    EXPECT_TRUE(minimal["replyTo"].is_null());
    EXPECT_EQ(minimal["createdAt"], "2024-05-01T10:20:30.123456Z");

    // With the optional values set, their keys slot in at fixed places, such as "size" right after
    // "fileName", and not at the end. An empty map or list counts as a value, so "systemMeta" and
    // "overlays" are written too.
    const Json full = read(R"({"_id": "m2", "size": 1, "mediaWidth": 2, "mediaHeight": 3, "updatedAt": "2024-05-01",
        "forwardedSource": {"chatId": "c"}, "systemMeta": {}, "overlays": [], "location": {"lat": 1},
        "viewDuration": 5, "selfDestructDuration": 6, "firstViewedAt": "2024-05-01T00:00:00Z",
        "destroyedAt": "2024-05-02T00:00:00Z", "clientMessageId": "op", "tempId": "temp_1",
        "localFilePath": "/tmp/x", "createdAt": "2024-05-01T00:00:00Z"})")->toJson();
    EXPECT_EQ(keysOf(full),
              (QStringList{"_id", "id", "chatId", "sender", "content", "type", "fileUrl", "fileName", "size",
                           "mediaWidth", "mediaHeight", "duration", "waveform", "createdAt", "updatedAt", "isEdited",
                           "isRead", "replyTo", "forwardedFrom", "forwardedFromName", "forwardedContent",
                           "forwardedSource", "reactions", "videoReactions", "poll", "checklist", "replyMarkup",
                           "commentCount", "commentPreviewUsers", "readPreviewUsers", "readBy", "views", "threadRoot",
                           "systemMeta", "overlays", "isPinned", "location", "viewDuration", "selfDestructDuration",
                           "firstViewedAt", "destroyedAt", "destroyed", "deletedForEveryone", "clientMessageId",
                           "tempId", "deliveryState", "localFilePath"}));

    // Indexing a message looks a value up by its written key. An unset field and an unknown key
    // both give null, so the two cannot be told apart this way.
    const MessagePtr m = read(R"({"_id": "m3"})");
    EXPECT_EQ((*m)["_id"], "m3");
    EXPECT_EQ((*m)["id"], "m3");
    EXPECT_TRUE((*m)["tempId"].is_null());
    EXPECT_TRUE((*m)["nothing"].is_null());
}

// The input is not compared with the first output, because reading already normalizes it:
// "inline_keyboard" is renamed, for one. What must hold is that writing, reading and writing again
// changes nothing.
TEST_F(MessageRecord, RoundTripKeepsEverything)
{
    const char *rich = R"({"_id": "65a1b2c3d4e5f60718293a4b", "chatId": "c1",
        "sender": {"_id": "u1", "username": "Ann", "status": "online", "profileChannel": "ch"},
        "content": "**hi** there", "type": "voice", "fileUrl": "/uploads/v.ogg", "fileName": "v.ogg", "size": 100,
        "mediaWidth": 640, "mediaHeight": 480, "duration": "0:12", "waveform": [0.1, 0.5, 1.0],
        "createdAt": "2024-05-01T10:20:30.123456Z", "updatedAt": "2024-05-01T10:21:00", "isEdited": true,
        "replyTo": {"_id": "m0", "content": "orig"}, "forwardedFrom": {"_id": "u9", "username": "Zed"},
        "forwardedContent": "fwd", "forwardedSource": {"title": "News"}, "reactions": [{"emoji": "👍", "count": 2}],
        "videoReactions": [{"url": "/v"}], "poll": {"question": "Q"}, "checklist": {"items": []},
        "replyMarkup": {"inline_keyboard": [[{"text": "Go", "url": "https://x"}]]}, "commentCount": 3,
        "commentPreviewUsers": [{"_id": "u2"}], "readPreviewUsers": [{"_id": "u3"}], "readBy": ["u3"], "views": 9,
        "threadRoot": "m0", "systemMeta": {"action": "pin"}, "overlays": [{"kind": "text"}], "isPinned": true,
        "location": {"lat": 55.7, "lng": 37.6}, "viewDuration": 10, "selfDestructDuration": 30,
        "firstViewedAt": "2024-05-01T10:22:00.000001Z", "destroyedAt": "2024-05-01T10:23:00Z", "destroyed": true,
        "deletedForEveryone": true, "clientMessageId": "op1", "tempId": "temp_1714558830123456",
        "deliveryState": "failed", "localFilePath": "/tmp/v.ogg"})";
    const MessagePtr first = read(rich);
    const Json written = first->toJson();
    const MessagePtr second = Message::fromJson(written, clock);
    ASSERT_TRUE(second);
    EXPECT_EQ(dumpJson(second->toJson()), dumpJson(written));
    // The source came as a map and was split into an id and a name, so this shows that both parts
    // survive being written separately.
    EXPECT_EQ(second->forwardedFrom, q("u9"));
    EXPECT_EQ(second->forwardedFromName, q("Zed"));
    // The input has no read flag. It follows from "readBy" having an entry.
    EXPECT_TRUE(second->isRead);
    // The remainder is the fraction of the second in microseconds. Storage in milliseconds would
    // give 123000.
    EXPECT_EQ(second->createdAt.micros % 1000000, 123456);
    EXPECT_EQ(written["updatedAt"], "2024-05-01T10:21:00.000"); // local time, no zone
    EXPECT_EQ(second->sender->username, q("Ann"));
}

// What a call, a recording or an upload placeholder says besides the usual
// fields is read and written back; none of it is written when absent.
TEST_F(MessageRecord, CallAndUploadKeysRoundTrip)
{
    // The values arrive in loose forms on purpose: the numeric file status is kept as text, the
    // progress string "40.5" becomes a number, and "message" fills the status message.
    const MessagePtr m = read(R"({"_id": "m1", "isExpired": true, "status": "expired", "message": "gone",
        "fileStatus": 3, "callLog": {"duration": 5}, "callSessionId": "s1", "expiresAt": "2026-03-02T10:00:00Z",
        "isLocalUploading": true, "uploadProgress": "40.5", "createdAt": "2026-03-01T10:00:00Z"})");
    EXPECT_TRUE(m->expired);
    EXPECT_EQ(m->status, q("expired"));
    EXPECT_EQ(m->statusMessage, q("gone"));
    EXPECT_EQ(m->fileStatus, q("3"));
    EXPECT_EQ(m->callLog, Json({{"duration", 5}}));
    EXPECT_EQ(m->callSessionId, q("s1"));
    ASSERT_TRUE(m->expiresAt);
    EXPECT_TRUE(m->isLocalUploading);
    EXPECT_EQ(m->uploadProgress, 40.5);

    const Json written = m->toJson();
    // The alias "isExpired" is accepted on input, but the flag is written as "expired".
    EXPECT_EQ(written["expired"], true);
    EXPECT_FALSE(written.contains("isExpired"));
    EXPECT_EQ(written["message"], "gone");
    // Whole seconds are written with three decimals; six appear when there are microseconds to
    // keep, as in 10:20:30.123456.
    EXPECT_EQ(written["expiresAt"], "2026-03-02T10:00:00.000Z");
    const MessagePtr again = Message::fromJson(written, clock);
    ASSERT_TRUE(again);
    EXPECT_EQ(dumpJson(again->toJson()), dumpJson(written));
    // A false flag is treated like a missing one and leaves no key behind.
    EXPECT_FALSE(read(R"({"_id": "m2", "expired": false, "isLocalUploading": "yes"})")->toJson().contains("expired"));
}

// A date with an offset is converted to UTC, so 13:20:30.1+03:00 is written as 10:20:30.100Z. One
// without a zone stays local and gets no "Z", since adding it would shift the moment. A bare
// number is not taken as a date.
TEST_F(MessageRecord, DatesAndTexts)
{
    struct Case {
        const char *json;
        const char *written; // nullptr: unreadable, so the clock's now
    } cases[] = {
        {R"({"createdAt": "2024-05-01T10:20:30.123456Z"})", "2024-05-01T10:20:30.123456Z"},
        {R"({"createdAt": "2024-05-01T13:20:30.1+03:00"})", "2024-05-01T10:20:30.100Z"},
        {R"({"createdAt": "2024-05-01 10:20:30"})", "2024-05-01T10:20:30.000"},
        {R"({"createdAt": "yesterday"})", nullptr},
        {R"({"createdAt": 1714558830})", nullptr},
        // Past what 64 bits of microseconds hold: unreadable, not an overflow.
        {R"({"createdAt": "+999999-12-31T23:59:59Z"})", nullptr},
        {R"({"createdAt": "-999999-01-01T00:00:00"})", nullptr},
    };
    for (const auto &c : cases) {
        const MessagePtr m = read(c.json);
        if (c.written)
            EXPECT_EQ(m->toJson()["createdAt"], c.written) << c.json;
        else
            EXPECT_EQ(m->createdAt, DateTimeUs::fromMicros(clock.nowMicros(), false)) << c.json;
    }

    // The lone surrogate is half of a UTF-16 pair and has no valid UTF-8 form. The replacement is
    // one-way: reading the JSON back gives U+FFFD and not the original unit.
    const MessagePtr text = Message::make({.id = q("m"), .content = q("Привет 😀 ") + QChar(0xD800)});
    EXPECT_EQ(text->toJson()["content"], "Привет 😀 \xEF\xBF\xBD"); // a lone surrogate is replaced
    EXPECT_EQ(Message::fromJson(text->toJson(), clock)->content, q("Привет 😀 \uFFFD"));
}

TEST_F(MessageRecord, RejectedSenderRejectsTheMessage)
{
    // Called directly because null is the expected result here, which read() would report as a
    // failure. The bad rating makes the sender unreadable, and that refuses the whole message.
    EXPECT_FALSE(Message::fromJson(j(R"({"_id": "m", "sender": {"_id": "u", "securityRating": "x"}})"), clock));
    // A bare string is taken as the sender's id. A number is ignored, and the message is still
    // accepted without a sender.
    EXPECT_EQ(read(R"({"sender": "u5"})")->sender->id, q("u5"));
    EXPECT_FALSE(read(R"({"sender": 5})")->sender);
    // Anything that is not a map reads as an empty message rather than failing.
    EXPECT_EQ(Message::fromJson(j("[1, 2]"), clock)->type, q("text"));
}

TEST_F(MessageRecord, CopyWithKeepsWhatIsNotGiven)
{
    // The source has a temporary-looking "_id" but no "tempId", so the copy below must take that
    // field from the patch and not from the source.
    const MessagePtr m = read(R"({"_id": "temp_1", "chatId": "c1", "content": "a", "forwardedFrom": "u9",
        "deliveryState": "sending", "createdAt": "2024-05-01T00:00:00Z"})");
    // Fields left out of the braces keep their old values. Designated initializers have to follow
    // the order in which the fields are declared, so moving a field there can stop this line from
    // compiling.
    const MessagePtr edited = m->copyWith({.content = q("b"), .isEdited = true, .tempId = q("temp_1")});
    // A copy is a separate object. The check on m's content further down shows that the source was
    // not changed by it.
    EXPECT_NE(edited, m);
    EXPECT_EQ(edited->content, q("b"));
    EXPECT_TRUE(edited->isEdited);
    EXPECT_EQ(edited->tempId, q("temp_1"));
    EXPECT_EQ(edited->id, m->id);
    EXPECT_EQ(edited->createdAt, m->createdAt);
    EXPECT_EQ(edited->deliveryState, LocalDeliveryState::sending);
    EXPECT_EQ(edited->forwardedFrom, q("u9"));
    // An empty patch looks the same as one that leaves the content alone, so copyWith cannot be
    // used to remove a value.
    EXPECT_EQ(m->copyWith({})->content, q("a")); // nothing can be cleared
    const auto sender = User::make({.id = q("u1"), .username = q("Ann")});
    EXPECT_EQ(m->copyWith({.sender = sender})->sender, sender);
}

} // namespace
