// Every application event with each payload shape, sent by the real test
// server and bound as the state's table binds it, is read with the values
// from the right keys, or is dropped. The cases go out in order, then a sentinel; the calls recorded by
// then must be exactly the expected ones in the same order.

#include "call_log.h"
#include "socket_test_support.h"

#include "config/endpoint_manager.h"
#include "api/http_transport.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

using namespace velmina;
using namespace velmina::testing;

namespace {

// Drives a live socket connected to the test server and compares what the client's callbacks
// receive with a table of expected calls. The fixture builds the transport, endpoints and socket
// in that order and records callbacks in a shared log. Each test fills a list of cases, run()
// emits them and turns the log into JSON, and expectedOf() turns the same list into JSON of the
// same shape. A dropped event is proved by its absence from the log, so run() has to wait until a
// last marker event has come through before it reads anything.
struct Case {
    // Converted with fromLatin1 in run(), so keep it to Latin-1 text. It is also the label printed
    // when the emit reaches nobody.
    const char *event;
    // An array even for a single argument: Json::array() emits the event with no payload, one(x)
    // with one, and the "m7" case sends two.
    Json args;                    // the arguments the server emits
    // An absent value is not the same as a call without arguments: official_story_update expects
    // ["onOfficialStoryUpdate", []], which still counts as one recorded call.
    std::optional<Json> expected; // [callback name, its arguments]; absent when dropped
};

// Gives expected and recorded calls one shape so they compare with ==. For example,
// call("onChatCleared", Json::array({"c5", nullptr})) is ["onChatCleared", ["c5", null]].
Json call(const char *name, Json args) { return Json::array({name, std::move(args)}); }
// Wraps a value as a one-element argument list: one("x") is ["x"], and one({{"chatId", "c1"}}) is
// [{"chatId": "c1"}]. It serves both for what the server emits and for callbacks that take a
// single argument.
Json one(Json payload) { return Json::array({std::move(payload)}); }

// GoogleTest builds a new fixture for each test, so every test starts with its own connection and
// an empty log.
class CoreEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp and GoogleTest then skips the test body, so no test goes
        // on without a server. The origin, SSL configuration and token below are requested after
        // this point.
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        transport = std::make_unique<HttpTransport>(clock, TestServer::instance().sslConfiguration());
        endpoints = std::make_unique<EndpointManager>(TestServer::instance().origin(), *transport, nullptr);
        // The socket connects with kAnna's token and user id, the same id run() addresses its
        // events to. Its factory comes from the transport and its callbacks write into the log.
        socket = std::make_unique<VelminaSocket>(clock, *endpoints, makeSocketFactory(*transport), control.token(kAnna),
                                                 kAnna, [] { return true; }, log.callbacks());
        socket->connect();
        // Binding receives the same fake clock that the tests read, which lets the presence test
        // predict the exact time filled in when lastSeen is missing.
        log.bindApplicationEvents(*socket, clock);
        socket->reconnectIfIdle();
        ASSERT_TRUE(log.waitFor("onConnect"));
        // Removes onConnect and whatever else was recorded while connecting. run() compares the
        // whole log, so one leftover entry would shift every expected call.
        log.calls.clear();
    }

    // Sends every case, then a sentinel, and answers the calls recorded.
    Json run(const std::vector<Case> &cases)
    {
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions need a function
        // returning void. An emit that reaches no socket is reported under its event name and the
        // remaining cases are still sent.
        for (const Case &c : cases)
            EXPECT_GE(control.emitTo(kAnna, QString::fromLatin1(c.event), c.args), 1) << c.event;
        // This event gives a callback with a single string argument, which makes the end easy to
        // recognise. Its emit count is not checked here; if it went astray, the wait below would
        // fail.
        control.emitTo(kAnna, QStringLiteral("chat_deleted_everyone"), one({{"chatId", "sentinel"}}));
        // The test looks at the last call's arguments and not at its name, so no case may expect
        // exactly ["sentinel"]. The log is not cleared here either: a second run() in the same
        // test would find the old sentinel and stop at once, so clear log.calls first.
        EXPECT_TRUE(processEventsUntil([&] {
            return !log.calls.empty() && log.calls.back().second == Json::array({"sentinel"});
        }));
        Json got = Json::array();
        for (const auto &[name, args] : log.calls)
            got.push_back(call(name.c_str(), args));
        // The marker's own call is last and has no counterpart in expectedOf(), so it is taken off
        // before the comparison.
        got.erase(got.end() - 1);
        return got;
    }

    // Dropped cases leave no placeholder. In the message test the first six cases give six entries
    // and the next three give none, so the edit of "m9" must be the seventh call. If one of those
    // three got through, the arrays would differ.
    static Json expectedOf(const std::vector<Case> &cases)
    {
        Json want = Json::array();
        for (const Case &c : cases)
            if (c.expected)
                want.push_back(*c.expected);
        return want;
    }

    // Members are destroyed in reverse order, so the socket goes before the endpoints, transport,
    // log and clock it was given. Keep dependents below what they use.
    FakeClock clock;
    ServerControl control{TestServer::instance()};
    CallLog log;
    std::unique_ptr<HttpTransport> transport;
    std::unique_ptr<EndpointManager> endpoints;
    std::unique_ptr<VelminaSocket> socket;
};

// Builds the expected time with the application's own parser and formatter, so the cases check
// which value was read rather than the output format. The text must parse, as the result is
// dereferenced directly.
std::string iso(const char *text) { return str(formatIsoDateTime(*parseIsoDateTime(QString::fromLatin1(text)))); }

// The message may sit in data.message, message, data or the root, and its chat may be a plain id
// or an object with "_id" or "id". Missing content arrives as null. Deletions also accept a bare
// string or number as the id: "  m11  " becomes "m11" and 9 becomes "9". A blank id, or none at
// all, drops the event, while an empty chat id becomes null.
TEST_F(CoreEventsTest, MessageEventsFindTheMessageAndItsIdsWhereverTheServerPutThem)
{
    const std::vector<Case> cases = {
        // Wrapped in data.message, the chat id taken from data.
        {"receive_message", one({{"data", {{"message", {{"_id", "m1"}, {"content", "hi"}}}, {"chatId", "c1"}}}}),
         call("onMessage", Json::array({"m1", "c1", "hi"}))},
        // Only "id", and no id on the root either: "id" is kept and read.
        {"receive_message", one({{"message", {{"id", "m2"}, {"chat", {{"_id", "c2"}}}}}}),
         call("onMessage", Json::array({"m2", "c2", nullptr}))},
        // The message's own "_id" and "chatId" win over the root's.
        {"receive_message", one({{"_id", "root"}, {"chatId", "rootChat"}, {"message", {{"_id", "m3"}, {"chatId", "c3"}}}}),
         call("onMessage", Json::array({"m3", "c3", nullptr}))},
        // The root itself is the message, ids under other names.
        {"message", one({{"messageId", "m4"}, {"chat_id", "c4"}, {"content", "x"}}), call("onMessage", Json::array({"m4", "c4", "x"}))},
        // data without a message is the message; ids from the root.
        {"receive_message", one({{"_id", "m5"}, {"chat_id", "c5"}, {"data", {{"content", "d"}}}}),
         call("onMessage", Json::array({"m5", "c5", "d"}))},
        {"receive_message", one({{"message", {{"message_id", "m6"}, {"chat", "c6"}}}}), call("onMessage", Json::array({"m6", "c6", nullptr}))},
        {"receive_message", one("not a map"), std::nullopt},
        {"message", Json::array({{{"_id", "m7"}}, 2}), std::nullopt}, // two arguments: not a map
        // A sender the record refuses drops the event (and logs it).
        {"receive_message", one({{"_id", "m8"}, {"sender", {{"_id", "u1"}, {"securityRating", "high"}}}}), std::nullopt},

        {"message_edited", one({{"message", {{"content", "new"}}}, {"messageId", "m9"}, {"chatId", "c9"}}),
         call("onMessageEdited", Json::array({"m9", "c9", "new"}))},
        {"message_edited", one({{"id", "m10"}, {"chat", {{"id", "c10"}}}}), call("onMessageEdited", Json::array({"m10", "c10", nullptr}))},
        {"message_edited", one(7), std::nullopt},

        {"message_deleted", one("  m11  "), call("onMessageDeleted", Json::array({"m11", nullptr}))},
        {"message_deleted", one(9), call("onMessageDeleted", Json::array({"9", nullptr}))},
        {"message_deleted", one("   "), std::nullopt},
        {"message_deleted", one({{"data", {{"message", {{"_id", "m10"}, {"chat", {{"_id", " c10 "}}}}}}}}),
         call("onMessageDeleted", Json::array({"m10", "c10"}))},
        {"message_deleted", one({{"messageId", " m11"}, {"chatId", ""}}), call("onMessageDeleted", Json::array({"m11", nullptr}))},
        {"message_deleted", one({{"chatId", "c12"}}), std::nullopt},
        {"message_deleted_for_me", one({{"id", 13}, {"chat_id", "c13"}}), call("onMessageDeleted", Json::array({"13", "c13"}))},
        {"message_deleted_for_me", one({{"message", {{"message_id", "m14"}, {"chat", "c14"}}}}),
         call("onMessageDeleted", Json::array({"m14", "c14"}))},
    };
    EXPECT_EQ(run(cases), expectedOf(cases));
}

// Keys are stricter here than for messages: chat_deleted_everyone turns chatId 3 into "3" but
// drops a payload with just "chat_id". Optional values of the wrong type fall back instead of
// dropping the event, so blocked "true" reads as false and a viewer of "u6" as null. Thread events
// get a type from the event name unless the payload has its own, as "server" shows. Both pin
// events expect no call even with a valid id.
TEST_F(CoreEventsTest, ChatReactionReadAndThreadEvents)
{
    // The third onReactionUpdate argument separates a missing key from an empty one: "absent"
    // means videoReactions was not sent, while [[]] means it was sent as null. A sent list is
    // wrapped once more, so [{"v": 1}] is expected as [[{"v": 1}]].
    const std::vector<Case> cases = {
        {"chat_pinned_update", one({{"chatId", "c1"}, {"pinnedMessages", {{{"_id", "m1"}}}}}),
         call("onPinnedMessages", Json::array({"c1", Json::array({{{"_id", "m1"}}})}))},
        {"chat_pinned_update", one({{"chatId", "c1"}}), std::nullopt},
        {"chat_pinned_update", one({{"chatId", "c1"}, {"pinnedMessages", "m1"}}), std::nullopt},
        {"chat_updated", one({{"_id", "c2"}, {"name", "Команда"}}), call("onChatUpdated", one({{"_id", "c2"}, {"name", "Команда"}}))},
        {"chat_updated", one(Json::array({1})), std::nullopt},
        {"chat_deleted_everyone", one({{"chatId", 3}}), call("onChatDeletedEveryone", Json::array({"3"}))},
        {"chat_deleted_everyone", one({{"chat_id", "c3"}}), std::nullopt},
        {"chat_block_update", one({{"chatId", "c4"}}), call("onChatBlockUpdate", Json::array({"c4", "", false}))},
        {"chat_block_update", one({{"chatId", "c4"}, {"blockedBy", "u1"}, {"blocked", true}}),
         call("onChatBlockUpdate", Json::array({"c4", "u1", true}))},
        {"chat_block_update", one({{"chatId", "c4"}, {"blocked", "true"}}), call("onChatBlockUpdate", Json::array({"c4", "", false}))},
        {"chat_block_update", one({{"blocked", true}}), std::nullopt},
        {"chat_cleared", one({{"chatId", "c5"}, {"clearedAt", "2026-01-01T00:00:00Z"}}),
         call("onChatCleared", Json::array({"c5", "2026-01-01T00:00:00Z"}))},
        {"chat_cleared", one({{"chatId", "c5"}}), call("onChatCleared", Json::array({"c5", nullptr}))},
        {"chat_cleared", one({{"clearedAt", "x"}}), std::nullopt},

        {"reaction_update", one({{"_id", "m1"}, {"reactions", {{{"emoji", "👍"}}}}}),
         call("onReactionUpdate", Json::array({"m1", Json::array({{{"emoji", "👍"}}}), "absent"}))},
        {"reaction_update", one({{"messageId", "m2"}, {"videoReactions", nullptr}}),
         call("onReactionUpdate", Json::array({"m2", Json::array(), Json::array({Json::array()})}))},
        {"message_reaction_update", one({{"messageId", "m3"}, {"reactions", "x"}, {"videoReactions", {{{"v", 1}}}}}),
         call("onReactionUpdate", Json::array({"m3", Json::array(), Json::array({Json::array({{{"v", 1}}})})}))},
        {"message_reaction_update", one({{"reactions", Json::array()}}), std::nullopt},

        {"messages_read_update", one({{"chatId", "c6"}, {"userId", "u6"}}),
         call("onMessagesRead", Json::array({"c6", "u6", nullptr, nullptr, nullptr}))},
        {"messages_read_update",
         one({{"chatId", "c6"}, {"userId", "u6"}, {"viewsMap", {{"m1", 3}}}, {"viewer", {{"_id", "u6"}}}, {"readThroughMessageId", "m9"}}),
         call("onMessagesRead", Json::array({"c6", "u6", {{"m1", 3}}, {{"_id", "u6"}}, "m9"}))},
        {"messages_read_update", one({{"chatId", "c6"}, {"userId", "u6"}, {"viewsMap", {1}}, {"viewer", "u6"}}),
         call("onMessagesRead", Json::array({"c6", "u6", nullptr, nullptr, nullptr}))},
        {"messages_read_update", one({{"chatId", "c6"}}), std::nullopt},

        {"message_pinned", one({{"_id", "m1"}}), std::nullopt},
        {"message_unpinned", one({{"_id", "m1"}}), std::nullopt},

        {"thread_comment", one({{"text", "hi"}, {"threadRoot", "m1"}}),
         call("onThreadEvent", one({{"type", "comment"}, {"text", "hi"}, {"threadRoot", "m1"}}))},
        {"thread_comment_deleted", one({{"id", "t1"}}), call("onThreadEvent", one({{"type", "deleted"}, {"id", "t1"}}))},
        {"thread_comment_edited", one({{"id", "t1"}, {"type", "server"}}), call("onThreadEvent", one({{"type", "server"}, {"id", "t1"}}))},
        {"thread_reaction", one({{"id", "t1"}}), call("onThreadEvent", one({{"type", "reaction"}, {"id", "t1"}}))},
        {"thread_typing_start", one({{"userId", "u1"}}), call("onThreadEvent", one({{"type", "typing_start"}, {"userId", "u1"}}))},
        {"thread_typing_stop", one({{"userId", "u1"}}), call("onThreadEvent", one({{"type", "typing_stop"}, {"userId", "u1"}}))},
        {"thread_comment", one("x"), std::nullopt},

        {"official_story_update", one("anything"), call("onOfficialStoryUpdate", Json::array())},
        {"official_story_update", Json::array(), call("onOfficialStoryUpdate", Json::array())},
        {"story_update", one({{"_id", "s1"}, {"userId", "u1"}, {"mediaType", "video"}}),
         call("onStoryUpdate", Json::array({"s1", "u1", "video"}))},
        {"story_update", one("s1"), std::nullopt},
        {"action_error", one({{"message", "Нельзя"}}), call("onActionError", one("Нельзя"))},
        {"action_error", one({{"message", {{"code", 1}}}}), call("onActionError", one({{"code", 1}}))},
        {"action_error", one({{"error", "x"}}), std::nullopt},
        {"action_error", one("x"), std::nullopt},
        {"error", one({{"message", "boom"}}), call("onError", one({{"message", "boom"}}))},
    };
    EXPECT_EQ(run(cases), expectedOf(cases));
}

// Only the status "online" counts as online; "away" gives false. A missing lastSeen becomes the
// current time for user_offline but null for user_online, and an unreadable one, such as "garbage"
// or 12, becomes null rather than the current time. For onTyping, an object describes the activity
// and false means it stopped.
TEST_F(CoreEventsTest, PresenceAndTypingEvents)
{
    // Taken before the events are sent, which works because the test does not advance the fake
    // clock. It is formatted as local time (utc is false), and the handlers' default must match it
    // as text.
    const std::string now = str(formatIsoDateTime(DateTimeUs::fromMicros(clock.nowMicros(), /*utc=*/false)));
    // In chat:activity a boolean false stops the activity, while the string "false" still counts
    // as active. There "type" wins over "action", so type "uploading_photo" with action "x" gives
    // "uploading_photo"; with neither, the action is "typing". For peer_uploading the default is
    // "uploading_file".
    const std::vector<Case> cases = {
        {"user_status_change", one({{"userId", "u1"}, {"status", "online"}, {"lastSeen", "2026-01-01T10:00:00Z"}}),
         call("onUserStatus", Json::array({"u1", true, iso("2026-01-01T10:00:00Z")}))},
        {"user_status_change", one({{"id", "u2"}}), call("onUserStatus", Json::array({"u2", false, now}))},
        {"user_status_change", one({{"userId", "u3"}, {"status", "away"}, {"lastSeen", "garbage"}}),
         call("onUserStatus", Json::array({"u3", false, nullptr}))},
        {"user_status_change", one({{"status", "online"}}), std::nullopt},
        {"user_online", one({{"userId", "u4"}}), call("onUserStatus", Json::array({"u4", true, nullptr}))},
        {"user_online", one({{"id", "u4"}, {"lastSeen", "bad"}}), call("onUserStatus", Json::array({"u4", true, nullptr}))},
        {"user_online", one({{"userId", "u4"}, {"lastSeen", "2026-02-03T04:05:06.789+03:00"}}),
         call("onUserStatus", Json::array({"u4", true, iso("2026-02-03T04:05:06.789+03:00")}))},
        {"user_offline", one({{"userId", "u5"}}), call("onUserStatus", Json::array({"u5", false, now}))},
        {"user_offline", one({{"userId", "u5"}, {"lastSeen", 12}}), call("onUserStatus", Json::array({"u5", false, nullptr}))},
        {"user_offline", one("u5"), std::nullopt},

        {"user_typing", one({{"chatId", "c1"}, {"userId", "u1"}}), call("onTyping", Json::array({"c1", "u1", {{"action", "typing"}}}))},
        {"user_typing", one({{"chatId", "c1"}, {"userId", "u1"}, {"action", "choosing_sticker"}, {"username", "Анна"}}),
         call("onTyping", Json::array({"c1", "u1", {{"action", "choosing_sticker"}, {"username", "Анна"}}}))},
        {"user_typing", one({{"chatId", "c1"}}), std::nullopt},
        {"user_stopped_typing", one({{"chatId", "c1"}, {"userId", "u1"}}), call("onTyping", Json::array({"c1", "u1", false}))},
        {"user_stopped_typing", one({{"userId", "u1"}}), std::nullopt},
        {"peer_uploading", one({{"chatId", "c1"}, {"userId", "u1"}, {"username", "B"}, {"fileName", "a.pdf"}}),
         call("onTyping", Json::array({"c1", "u1", {{"action", "uploading_file"}, {"fileName", "a.pdf"}, {"username", "B"}}}))},
        {"peer_uploading", one({{"chatId", "c1"}, {"userId", "u1"}, {"action", "uploading_photo"}}),
         call("onTyping", Json::array({"c1", "u1", {{"action", "uploading_photo"}}}))},
        {"peer_upload_done", one({{"chatId", "c1"}, {"userId", "u1"}}), call("onTyping", Json::array({"c1", "u1", false}))},
        {"peer_upload_done", one({{"chatId", "c1"}}), std::nullopt},
        {"chat:activity", one({{"chatId", "c1"}, {"userId", "u1"}}), call("onTyping", Json::array({"c1", "u1", {{"action", "typing"}}}))},
        {"chat:activity", one({{"chatId", "c1"}, {"userId", "u1"}, {"active", false}, {"type", "recording"}}),
         call("onTyping", Json::array({"c1", "u1", false}))},
        {"chat:activity", one({{"chatId", "c1"}, {"userId", "u1"}, {"active", "false"}}),
         call("onTyping", Json::array({"c1", "u1", {{"action", "typing"}}}))},
        {"chat:activity",
         one({{"chatId", "c1"}, {"userId", "u1"}, {"active", true}, {"action", "recording"}, {"fileName", "v.ogg"}, {"username", "A"}}),
         call("onTyping", Json::array({"c1", "u1", {{"action", "recording"}, {"username", "A"}, {"fileName", "v.ogg"}}}))},
        {"chat:activity", one({{"chatId", "c1"}, {"userId", "u1"}, {"type", "uploading_photo"}, {"action", "x"}}),
         call("onTyping", Json::array({"c1", "u1", {{"action", "uploading_photo"}}}))},
        {"chat:activity", one({{"userId", "u1"}, {"active", false}}), std::nullopt},
        {"user_typing_preview", one({{"chatId", "c1"}, {"userId", "u1"}, {"content", "при"}}),
         call("onTypingPreview", Json::array({"c1", "u1", "при"}))},
        {"user_typing_preview", one({{"chatId", "c1"}, {"userId", "u1"}}), call("onTypingPreview", Json::array({"c1", "u1", ""}))},
        {"chat:thoughts:update", one({{"chatId", "c1"}, {"userId", "u1"}, {"content", 5}}),
         call("onTypingPreview", Json::array({"c1", "u1", "5"}))},
        {"chat:thoughts:update", one({{"chatId", "c1"}}), std::nullopt},
    };
    // One comparison covers values, order and drops together, so a new case needs its expected
    // call, or std::nullopt, in the same row.
    EXPECT_EQ(run(cases), expectedOf(cases));
}

} // namespace
