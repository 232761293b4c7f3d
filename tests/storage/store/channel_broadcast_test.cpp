/*
 * Reads channel broadcasts and the records inside them from JSON and compares the resulting
 * fields. Most tests pass a JSON text through the fixture's read, which parses it and calls
 * ChannelBroadcast::fromJson with a fake clock; the event, poll and permission records are also
 * read directly. In these cases a missing or wrongly typed value gives a default or drops one
 * element, while the rest of the record is still read. Default texts depend on the app language,
 * which is state shared between tests and is therefore reset after each one.
 */
#include "qt_printers.h"
#include "support/test_values.h"
#include "l10n/app_lang.h"
#include "models/channel_broadcast.h"
#include "models/record_json.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

using namespace velmina;

namespace {

using velmina::testing::q;
using velmina::testing::j;

class BroadcastRecord : public ::testing::Test {
protected:
    // Without this reset, the English chosen at the end of the defaults test would replace the
    // Russian texts that the other tests expect.
    void TearDown() override { AppLang::resetForTest(); }
    // The clock supplies startedAt when the JSON has none, so the defaults test compares with
    // localNow of this same clock and not with system time.
    ChannelBroadcast read(const char *json) { return ChannelBroadcast::fromJson(j(json), clock); }
    velmina::testing::FakeClock clock;
};

TEST_F(BroadcastRecord, AnythingButAMapGivesTheDefaults)
{
    // A string, an array and null read exactly like an empty map, so the caller has no separate
    // error result to handle.
    for (const char *json : {R"("live")", "[1, 2]", "null", "{}"}) {
        const ChannelBroadcast b = read(json);
        EXPECT_EQ(b.id, QString()) << json;
        EXPECT_EQ(b.chatId, QString());
        EXPECT_EQ(b.title, q("Прямой эфир"));
        EXPECT_EQ(b.mediaMode, q("video"));
        EXPECT_EQ(b.status, q("live"));
        EXPECT_TRUE(b.isLive());
        EXPECT_EQ(b.startedAt, localNow(clock));
        EXPECT_TRUE(b.speakers.empty());
        EXPECT_TRUE(b.commentsEnabled);
        EXPECT_EQ(b.joinRequestMode, q("popup"));
        EXPECT_TRUE(b.guestPermissions.microphone);
        EXPECT_FALSE(b.guestPermissions.camera || b.guestPermissions.screen);
        EXPECT_EQ(b.host.name, q("Участник"));
        EXPECT_FALSE(b.activePoll || b.pinnedOverlay);
    }
    // The default title and host name follow the language in force, so the same empty map now
    // reads with English texts.
    AppLang::setChoice(QStringLiteral("en"), nullptr);
    EXPECT_EQ(read("{}").title, q("Live"));
    EXPECT_EQ(read("{}").host.name, q("Member"));
}

TEST_F(BroadcastRecord, Fields)
{
    // When both ids are present, id wins over _id. Counts accept 12 and "12", but 12.5 and "many"
    // give 0, with no rounding. Unknown or differently cased join modes such as "MENU" fall back
    // to popup.
    struct Case {
        const char *json;
        std::function<void(const ChannelBroadcast &)> check;
    } cases[] = {
        {R"({"_id": "b1"})", [](const auto &b) { EXPECT_EQ(b.id, q("b1")); }},
        {R"({"id": 7, "_id": "b1"})", [](const auto &b) { EXPECT_EQ(b.id, q("7")); }},
        {R"({"title": "   "})", [](const auto &b) { EXPECT_EQ(b.title, q("Прямой эфир")); }},
        {R"({"title": "  Talk  "})", [](const auto &b) { EXPECT_EQ(b.title, q("Talk")); }},
        {R"({"viewerCount": 12})", [](const auto &b) { EXPECT_EQ(b.viewerCount, 12); }},
        {R"({"viewerCount": "12"})", [](const auto &b) { EXPECT_EQ(b.viewerCount, 12); }},
        {R"({"viewerCount": 12.5})", [](const auto &b) { EXPECT_EQ(b.viewerCount, 0); }},
        {R"({"viewerCount": "many"})", [](const auto &b) { EXPECT_EQ(b.viewerCount, 0); }},
        {R"({"commentsEnabled": null})", [](const auto &b) { EXPECT_TRUE(b.commentsEnabled); }},
        {R"({"commentsEnabled": "false"})", [](const auto &b) { EXPECT_TRUE(b.commentsEnabled); }},
        {R"({"commentsEnabled": false})", [](const auto &b) { EXPECT_FALSE(b.commentsEnabled); }},
        {R"({"joinRequestMode": "MENU"})", [](const auto &b) { EXPECT_EQ(b.joinRequestMode, q("popup")); }},
        {R"({"joinRequestMode": "menu"})", [](const auto &b) { EXPECT_EQ(b.joinRequestMode, q("menu")); }},
        {R"({"joinRequestMode": "off"})", [](const auto &b) { EXPECT_EQ(b.joinRequestMode, q("off")); }},
        {R"({"status": "ended"})", [](const auto &b) { EXPECT_FALSE(b.isLive()); }},
        {R"({"paused": "true", "videoHidden": true, "audioMuted": 1, "commentBanned": true})",
         [](const auto &b) {
             // Only a JSON true sets these flags: the string "true" and the number 1 leave them
             // false. commentsEnabled leans the other way, since only a JSON false turns it off.
             EXPECT_FALSE(b.paused);
             EXPECT_TRUE(b.videoHidden);
             EXPECT_FALSE(b.audioMuted);
             EXPECT_TRUE(b.commentBanned);
         }},
        {R"({"startedAt": "2026-02-03T04:05:06Z"})",
         [](const auto &b) { EXPECT_EQ(b.startedAt, *parseIsoDateTime(std::string_view("2026-02-03T04:05:06Z"))); }},
        {R"({"questions": [{"id": "q1", "text": "Why?", "votes": "3", "user": {"id": "u", "username": " Ann "}},
                           {"text": "no id"}]})",
         [](const auto &b) {
             // The question without an id is dropped, so two elements leave one. ASSERT returns
             // from this lambda only, so later cases still run.
             ASSERT_EQ(b.questions.size(), 1u);
             EXPECT_EQ(b.questions[0].votes, 3);
             EXPECT_EQ(b.questions[0].user.name, q("Ann"));
             EXPECT_EQ(b.questions[0].user.id, q("u"));
         }},
        {R"({"speakers": [{}, {"userId": "u2", "status": "active", "permissions": {"microphone": false}}]})",
         [](const auto &b) {
             // Speakers, unlike questions, are kept without an id: the empty map becomes an
             // invited audio speaker, who is not active.
             ASSERT_EQ(b.speakers.size(), 2u);
             EXPECT_EQ(b.speakers[0].status, q("invited"));
             EXPECT_EQ(b.speakers[0].role, q("speaker"));
             EXPECT_EQ(b.speakers[0].mediaMode, q("audio"));
             EXPECT_FALSE(b.speakers[0].isActive());
             EXPECT_TRUE(b.speakers[1].isActive());
             EXPECT_FALSE(b.speakers[1].permissions.microphone);
         }},
        {R"({"commentBans": [{"userId": "u1"}, {"user": {"_id": "u2"}}], "guestPermissions": {"camera": true}})",
         [](const auto &b) {
             // The second ban has its id only inside user and is dropped; a ban needs its own
             // userId.
             ASSERT_EQ(b.commentBans.size(), 1u);
             EXPECT_EQ(b.commentBans[0].userId, q("u1"));
             // Giving only the camera leaves the microphone at its default of true.
             EXPECT_TRUE(b.guestPermissions.camera);
             EXPECT_TRUE(b.guestPermissions.microphone);
         }},
        {R"({"activePoll": [], "pinnedOverlay": {"text": "Hi"}})",
         [](const auto &b) {
             // An array is not a poll, so activePoll stays empty, while an overlay with nothing
             // but a text is kept and gets a default sourceType.
             EXPECT_FALSE(b.activePoll);
             ASSERT_TRUE(b.pinnedOverlay);
             EXPECT_EQ(b.pinnedOverlay->sourceType, q("comment"));
             EXPECT_EQ(b.pinnedOverlay->text, q("Hi"));
         }},
    };
    for (const auto &c : cases)
        c.check(read(c.json));
}

TEST_F(BroadcastRecord, PollVotes)
{
    const ChannelBroadcast b = read(R"({"activePoll": {"id": "p", "question": "?", "closed": true,
        "closedAt": "bad", "options": [{"id": "a", "votes": 3}, {"id": "b", "votes": 0, "votedByMe": true},
        {"id": "c", "votes": "5"}, {"id": "d", "votes": "lots"}, {"votes": 100}]}})");
    ASSERT_TRUE(b.activePoll);
    EXPECT_EQ(b.activePoll->options.size(), 4u);
    // The sum is 3 + 0 + 5 + 0 = 8: "5" counts as a number, "lots" as 0, and the option without an
    // id is gone together with its 100 votes.
    EXPECT_EQ(b.activePoll->totalVotes(), 8);
    EXPECT_TRUE(b.activePoll->options[1].votedByMe);
    EXPECT_TRUE(b.activePoll->closed);
    // An unreadable date leaves only closedAt empty; the poll still counts as closed.
    EXPECT_FALSE(b.activePoll->closedAt);
    EXPECT_EQ(ChannelBroadcastPoll::fromJson(j("{}")).totalVotes(), 0);
}

TEST_F(BroadcastRecord, EventsAndPermissionsForm)
{
    const auto comment = ChannelBroadcastComment::fromJson(j(R"({"id": 1, "broadcastId": "b", "text": "   "})"));
    EXPECT_EQ(comment.id, q("1"));
    EXPECT_EQ(comment.text, QString());
    EXPECT_EQ(comment.user.name, q("Участник"));
    EXPECT_EQ(ChannelBroadcastComment::fromJson(j(R"({"text": " ok "})")).text, q("ok"));

    const auto reaction = ChannelBroadcastReaction::fromJson(j(R"({"id": "r", "broadcastId": "b", "emoji": "🔥"})"));
    EXPECT_EQ(reaction.emoji, q("🔥"));

    const auto permissions = ChannelBroadcastMediaPermissions::fromJson(j(R"({"screen": true})"));
    // Comparing the dumped text pins the key order as well as the values, and shows that false
    // flags are written too.
    EXPECT_EQ(permissions.toJson().dump(), R"({"microphone":true,"camera":false,"screen":true})");
}

} // namespace
