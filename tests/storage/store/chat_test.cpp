/*
 * Covers reading, querying, copying and writing of chat records. The fixture's read turns a JSON
 * text into a ChatPtr through Chat::fromJson, optionally for a signed-in user, and the tests then
 * inspect fields or call helpers for titles, peers, avatars, search, member counts and unread
 * counts. A chat with an unreadable member is rejected as a whole, whereas most other bad values
 * fall back to a default. Writing and reading again has to give the same written form. The app
 * language is shared state and is reset after each test.
 */
#include "qt_printers.h"
#include "support/test_values.h"
#include "l10n/app_lang.h"
#include "models/chat.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

using namespace velmina;

namespace {

using velmina::testing::q;
using velmina::testing::j;

class ChatRecord : public ::testing::Test {
protected:
    void TearDown() override { AppLang::resetForTest(); }

    // The user id matters for values that depend on who is signed in, such as isPinned from
    // pinnedBy and pinned messages hidden for somebody.
    ChatPtr read(const char *json, std::optional<QString> userId = std::nullopt)
    {
        ChatPtr chat = Chat::fromJson(j(json), userId, clock);
        // EXPECT records the failure and goes on, so an empty chat is returned in place of null;
        // otherwise the caller would dereference a null pointer and end the whole run. Tests that
        // expect a rejection call Chat::fromJson directly.
        EXPECT_TRUE(chat) << json;
        return chat ? chat : Chat::make({});
    }
    velmina::testing::FakeClock clock;
};

TEST_F(ChatRecord, MinimalMapReadsWithDefaultsAndWritesWithoutMembership)
{
    const ChatPtr chat = read(R"({"id": "c1"})");
    EXPECT_EQ(chat->id, q("c1"));
    EXPECT_EQ(chat->type, q("private"));
    EXPECT_TRUE(chat->participants.empty());
    EXPECT_EQ(chat->participantsCount, 0);
    EXPECT_EQ(chat->unreadCount, 0);
    EXPECT_FALSE(chat->isMember);
    EXPECT_FALSE(chat->isOfficialVerified || chat->isBanned || chat->isTester || chat->isPinned || chat->isMuted
                 || chat->isArchived || chat->isBlocked || chat->blockedByMe || chat->blockedByPeer);
    EXPECT_FALSE(chat->lastMessage || chat->pinnedMessages || chat->avatar);

    const Json written = chat->toJson();
    // Membership that the server did not state is left out of the written form and reads as null
    // below, so it is not passed on as a definite answer.
    EXPECT_FALSE(written.contains("isMember"));
    EXPECT_EQ(written["participants"], Json::array());
    // The id is written under both keys, so a reader that looks for either one finds it.
    EXPECT_EQ(written["_id"], "c1");
    EXPECT_EQ(written["id"], "c1");
    // The index operator looks fields up by their JSON names and gives null for a value the chat
    // does not have.
    EXPECT_EQ((*chat)["lastMessage"], Json());
    EXPECT_EQ((*chat)["isMember"], Json());
    EXPECT_EQ((*chat)["type"], "private");
}

TEST_F(ChatRecord, FieldsFromEveryServerShape)
{
    // A null _id is passed over, and id then wins over messageId, with the number 5 becoming the
    // text "5". The type is stored as sent, so "Group" and " channel " keep their case and spaces.
    // An avatar may be a string or a map, from which the url or the _id is taken, and avatarUrl
    // wins over photo.
    struct Case {
        const char *json;
        std::function<void(const Chat &)> check;
    } cases[] = {
        {R"({"messageId": "m1"})", [](const Chat &c) { EXPECT_EQ(c.id, q("m1")); }},
        {R"({"_id": null, "id": 5, "messageId": "m1"})", [](const Chat &c) { EXPECT_EQ(c.id, q("5")); }},
        {R"({"type": "Group"})", [](const Chat &c) { EXPECT_EQ(c.type, q("Group")); }},
        {R"({"type": " channel "})", [](const Chat &c) { EXPECT_EQ(c.type, q(" channel ")); }},
        {R"({"photo": {"url": "u1"}})", [](const Chat &c) { EXPECT_EQ(c.avatar, q("u1")); }},
        {R"({"avatar": null, "image": {"_id": "f1"}})", [](const Chat &c) { EXPECT_EQ(c.avatar, q("f1")); }},
        {R"({"avatarUrl": "a", "photo": "b"})", [](const Chat &c) { EXPECT_EQ(c.avatar, q("a")); }},
        {R"({"administrativeStatus": {"isBanned": true, "bannedUntil": "soon"}, "bannedReason": "top"})",
         [](const Chat &c) {
             // Only the reason inside administrativeStatus counts, so the top-level "top" is
             // ignored. The unreadable date "soon" is dropped without lifting the ban.
             EXPECT_TRUE(c.isBanned);
             EXPECT_FALSE(c.bannedUntil);
             EXPECT_FALSE(c.bannedReason);
         }},
        {R"({"administrativeStatus": {"bannedReason": "spam", "bannedUntil": "2026-02-01T00:00:00Z"}})",
         [](const Chat &c) {
             // A reason and an end date do not imply a ban: isBanned stays false unless it is
             // sent, though both details are kept.
             EXPECT_FALSE(c.isBanned);
             EXPECT_EQ(c.bannedReason, q("spam"));
             EXPECT_TRUE(c.bannedUntil);
         }},
        {R"({"isMember": "true"})", [](const Chat &c) { EXPECT_FALSE(c.isMember); }},
        {R"({"isMember": false})", [](const Chat &c) { EXPECT_EQ(c.isMember, false); }},
        {R"({"unreadCount": "7"})", [](const Chat &c) { EXPECT_EQ(c.unreadCount, 7); }},
        {R"({"unreadCount": 7.5})", [](const Chat &c) { EXPECT_EQ(c.unreadCount, 0); }},
        {R"({"unreadCount": "seven"})", [](const Chat &c) { EXPECT_EQ(c.unreadCount, 0); }},
        {R"({"numericId": "51234"})", [](const Chat &c) { EXPECT_EQ(c.numericId, 51234); }},
        {R"({"numericId": "x1"})", [](const Chat &c) { EXPECT_FALSE(c.numericId); }},
        {R"({"officialVerification": {"isVerified": true}})", [](const Chat &c) { EXPECT_TRUE(c.isOfficialVerified); }},
        {R"({"badges": ["TESTER"]})", [](const Chat &c) { EXPECT_TRUE(c.isTester); }},
        {R"({"blocked": true, "blocked_by_me": true, "blockedByPeer": "yes"})",
         [](const Chat &c) {
             // Alternative key spellings are accepted for these flags, but their value has to be a
             // boolean, so "yes" reads as false.
             EXPECT_TRUE(c.isBlocked);
             EXPECT_TRUE(c.blockedByMe);
             EXPECT_FALSE(c.blockedByPeer);
         }},
        {R"({"slowMode": {"seconds": 30}, "messageRequest": [1]})",
         [](const Chat &c) {
             // slowMode is kept as the raw map that was sent. messageRequest has to be a map too,
             // so the array is dropped.
             EXPECT_EQ(c.slowMode, j(R"({"seconds": 30})"));
             EXPECT_FALSE(c.messageRequest);
         }},
        {R"({"pinnedMessages": "none"})", [](const Chat &c) { EXPECT_FALSE(c.pinnedMessages); }},
    };
    // The chat lives only until the end of this statement, so a check may use its reference but
    // must not store it.
    for (const auto &c : cases)
        c.check(*read(c.json));
}

// The server may send any one of the three flags without the others: each
// alone blocks the chat.
TEST_F(ChatRecord, BlockedByEitherSideTakesAnyOneFlag)
{
    const struct {
        bool general, byMe, byPeer, blocked;
    } cases[] = {
        {false, false, false, false}, {true, false, false, true}, {false, true, false, true},
        {false, false, true, true},   {false, true, true, true},
    };
    for (const auto &c : cases) {
        // The three flags are set directly, without JSON, so only the way they combine is tested
        // here.
        const ChatPtr chat = Chat::make({.isBlocked = c.general, .blockedByMe = c.byMe, .blockedByPeer = c.byPeer});
        EXPECT_EQ(chat->blockedByEitherSide(), c.blocked) << c.general << c.byMe << c.byPeer;
    }
}

TEST_F(ChatRecord, PinnedByTheSignedInUserOnly)
{
    const char *json = R"({"pinnedBy": ["u1", "u2"]})";
    // The same list gives a different answer for each reader: u1 is in it, u3 is not, and with no
    // signed-in user nobody can match.
    EXPECT_TRUE(read(json, q("u1"))->isPinned);
    EXPECT_FALSE(read(json, q("u3"))->isPinned);
    EXPECT_FALSE(read(json)->isPinned);
    // An explicit isPinned needs no user id, unlike pinnedBy.
    EXPECT_TRUE(read(R"({"isPinned": true})")->isPinned);
}

TEST_F(ChatRecord, LastMessage)
{
    const ChatPtr chat = read(R"({"id": "c1", "lastMessage": {"_id": "m1", "content": "hi"}})");
    ASSERT_TRUE(chat->lastMessage);
    // A last message that names no chat takes the id of the chat around it; one with its own
    // chatId, such as c9 below, keeps that.
    EXPECT_EQ(chat->lastMessage->chatId, q("c1"));
    EXPECT_EQ(read(R"({"id": "c1", "lastMessage": {"_id": "m1", "chatId": "c9"}})")->lastMessage->chatId, q("c9"));
    // A message deleted for everyone is not shown as the last one, and a bare id string is not
    // enough to build a message from.
    EXPECT_FALSE(read(R"({"id": "c1", "lastMessage": {"_id": "m1", "deletedForEveryone": true}})")->lastMessage);
    EXPECT_FALSE(read(R"({"id": "c1", "lastMessage": "m1"})")->lastMessage);
    // A sender the user reader rejects leaves the chat without a last message.
    EXPECT_FALSE(read(R"({"id": "c1", "lastMessage": {"_id": "m1", "sender": {"securityRating": "x"}}})")->lastMessage);
}

TEST_F(ChatRecord, RejectedMembersRejectTheChat)
{
    // One unreadable user in any of the three roles makes fromJson return null, even when another
    // element such as "u1" is fine.
    for (const char *json : {R"({"owner": {"securityRating": "x"}})", R"({"participants": [{"securityRating": "x"}]})",
                             R"({"admins": ["u1", {"securityRating": []}]})"})
        EXPECT_FALSE(Chat::fromJson(j(json), std::nullopt, clock)) << json;
    // A string stands for a user with that id. The number 5 is neither a string nor a map and is
    // skipped, which does not reject the chat, so two of the three elements remain.
    const ChatPtr chat = read(R"({"participants": ["u1", 5, {"_id": "u2"}], "owner": "u9"})");
    ASSERT_EQ(chat->participants.size(), 2u);
    EXPECT_EQ(chat->participants[0]->id, q("u1"));
    EXPECT_EQ(chat->participants[1]->id, q("u2"));
    EXPECT_EQ(chat->owner->id, q("u9"));
}

TEST_F(ChatRecord, PinnedMessageNormalisation)
{
    // Each kept element ends up with a messageId that leads to an id, however deeply nested:
    // {"message_id": {"id": 7}} is accepted as it stands. A map without that key is wrapped only
    // if it looks like a message, so {"_id": "m3"} alone is dropped. With a null messageId, m4 is
    // dropped as well, although it has content.
    struct Case {
        const char *list;
        // hiddenFor may list strings or maps with an id, and spaces around the ids do not prevent
        // a match.
        const char *user;
        const char *expected;
    } cases[] = {
        // hidden for the user: dropped for that user, kept for others
        {R"([{"messageId": "m1", "hiddenFor": [{"_id": "u1"}]}])", "u1", "[]"},
        {R"([{"messageId": "m1", "hiddenFor": [" u1 "]}])", " u1 ", "[]"},
        {R"([{"messageId": "m1", "hiddenFor": ["u1"]}])", "u2", R"([{"messageId": "m1", "hiddenFor": ["u1"]}])"},
        // a message map itself is wrapped
        {R"([{"_id": "m1", "content": "x"}])", "u1", R"([{"messageId": {"_id": "m1", "content": "x"}}])"},
        // "message" becomes the reference
        {R"([{"message": {"_id": "m2"}, "by": "u3"}])", "u1",
         R"([{"message": {"_id": "m2"}, "by": "u3", "messageId": {"_id": "m2"}}])"},
        // nothing usable
        {R"([{"by": "u3"}, {"_id": "m3"}, {"messageId": "null"}, {"messageId": null, "_id": "m4", "content": "x"}])",
         "u1", "[]"},
        {R"([{"messageId": {"message_id": {"id": 7}}}, "m5", 5])", "u1", R"([{"messageId": {"message_id": {"id": 7}}}])"},
        {R"([{"messageId": " 42 "}, {"messageId": {"_id": ""}}])", "", R"([{"messageId": " 42 "}])"},
    };
    for (const auto &c : cases) {
        // The lists are read here from the key pinned_messages; the round-trip test uses
        // pinnedMessages, and both are accepted. The joined string stays alive until the statement
        // ends, so the pointer from c_str is valid throughout the read.
        const ChatPtr chat = read((std::string(R"({"pinned_messages": )") + c.list + "}").c_str(), q(c.user));
        // A list whose elements were all dropped is still a value, here "[]", unlike the string
        // "none" in the field test, which leaves the member empty.
        ASSERT_TRUE(chat->pinnedMessages) << c.list;
        EXPECT_EQ(*chat->pinnedMessages, j(c.expected)) << c.list;
    }
}

TEST_F(ChatRecord, MemberCount)
{
    // The first usable count wins, and an explicit 0 is usable: it beats a list of two. In the
    // third case 12.5 is not whole and -3 is negative, so the result is 4. Without a count, the
    // largest of the list length and the two fallbacks is expected: lengths 3 and 1 with a count
    // of 2 give 3, while 1, 5 and 2 give 5.
    struct Case {
        const char *json;
        qint64 fallbackCount, fallbackListLength, expected;
    } cases[] = {
        {R"({"participantsCount": " 12 "})", 0, 0, 12},
        {R"({"participantsCount": 12.0})", 0, 0, 12},
        {R"({"participantsCount": 12.5, "membersCount": -3, "subscribersCount": "4"})", 0, 0, 4},
        {R"({"totalMembers": 0, "participants": [1, 2]})", 0, 0, 0},
        {R"({"participants": [1, 2, 3]})", 2, 1, 3},
        {R"({"participants": [1]})", 5, 2, 5},
        {R"({"participants": "many"})", 0, 4, 4},
        {R"({"participantsCount": "1e400"})", 0, 0, 0},
        {R"([])", 0, 0, 0},
    };
    for (const auto &c : cases) {
        const Json chat = j(c.json);
        EXPECT_EQ(chatMemberCount(&chat, c.fallbackCount, c.fallbackListLength), c.expected) << c.json;
    }
    // With no chat at all the fallback count is the answer; the third argument may be left out.
    EXPECT_EQ(chatMemberCount(nullptr, 3), 3);
    // Read: the raw list's length wins over the users that were read.
    EXPECT_EQ(read(R"({"participants": ["u1", 7, "u2"]})")->participantsCount, 3);
    // An empty result means "not a usable count", which keeps it apart from a real 0. Negative
    // numbers and booleans are not usable, so true is not taken as 1.
    EXPECT_EQ(asWholeNumber(j("-1")), std::nullopt);
    EXPECT_EQ(asWholeNumber(j("\"0\"")), 0);
    EXPECT_EQ(asWholeNumber(j("true")), std::nullopt);
}

TEST_F(ChatRecord, DisplayTitle)
{
    // The support title is fixed and beats the name, while a notes chat uses its own name when it
    // has one. A nameless group joins its members' names. A chat without a type is read as
    // private, so the last case is titled after the other participant, with the company name ahead
    // of the username.
    struct Case {
        const char *json;
        const char *expected;
    } cases[] = {
        {R"({"id": "local_notes"})", "Заметки"},
        {R"({"id": "n", "type": "local_notes", "name": "Мои"})", "Мои"},
        {R"({"type": "support", "name": "Help desk"})", "Поддержка"},
        {R"({"type": "group"})", "Unknown"},
        {R"({"type": "group", "participants": [{"_id": "a", "username": "Ann"}, {"_id": "b", "username": "Bob"}]})",
         "Ann, Bob"},
        {R"({"type": "channel", "name": "News"})", "News"},
        {R"({"type": "private", "participants": ["me", "u2"]})", "Собеседник"},
        {R"({"type": "private", "participants": ["me"]})", "Unknown"},
        {R"({"type": "bot", "participants": [{"_id": "me", "username": "Me"}, {"_id": "b", "username": "Bot"}]})",
         "Bot"},
        {R"({"participants": [{"_id": "b", "username": "Boss", "accountType": "business",
             "businessProfile": {"enabled": true, "companyName": "Acme"}}]})", "Acme"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(read(c.json)->displayTitle(q("me")), q(c.expected)) << c.json;

    AppLang::setChoice(QStringLiteral("en"), nullptr);
    // The fallback titles follow the language in force, so the reads below give English words.
    EXPECT_EQ(read(R"({"id": "local_notes"})")->displayTitle(q("me")), q("Notes"));
    EXPECT_EQ(read(R"({"participants": ["me", "u2"]})")->displayTitle(q("me")), q("Contact"));
}

TEST_F(ChatRecord, PeersAndAvatars)
{
    // The signed-in user is marked as a bot and listed first, and a human stands before the real
    // bot. The lookup therefore has to skip its own side, pass over people and accept role "bot"
    // as well as the isBot flag.
    const ChatPtr withBot = read(R"({"type": "private", "participants": [
        {"_id": "me", "isBot": true}, {"_id": "h", "username": "Human"}, {"_id": "b", "role": "bot"}]})");
    EXPECT_EQ(Chat::botPeerOf(withBot.get(), q("me"))->id, q("b"));
    EXPECT_FALSE(Chat::botPeerOf(nullptr, q("me")));
    // A bot among the members of a group does not make it the peer, because a group has no single
    // other side.
    EXPECT_FALSE(Chat::botPeerOf(read(R"({"type": "group", "participants": [{"_id": "b", "isBot": true}]})").get(),
                                 q("me")));
    EXPECT_TRUE(withBot->isBotConversation());
    // The type alone is enough here, with no participants listed.
    EXPECT_TRUE(read(R"({"type": "bot"})")->isBotConversation());
    EXPECT_FALSE(read(R"({"type": "group", "participants": [{"_id": "b", "isBot": true}]})")->isBotConversation());

    // The chat's own avatar comes first, then that of the other participant, where an enabled
    // business profile's logo replaces the personal picture. The logo address is trimmed, and a
    // group without an avatar gets none from its members.
    EXPECT_EQ(read(R"({"avatar": "own", "participants": [{"_id": "u", "avatar": "p"}]})")->peerAvatarUrl(q("me")),
              q("own"));
    EXPECT_EQ(read(R"({"participants": [{"_id": "me", "avatar": "mine"}, {"_id": "u", "avatar": "p"}]})")
                  ->peerAvatarUrl(q("me")),
              q("p"));
    EXPECT_EQ(read(R"({"participants": [{"_id": "u", "avatar": "p", "accountType": "business",
        "businessProfile": {"enabled": true, "logo": " logo.png "}}]})")->peerAvatarUrl(q("me")),
              q("logo.png"));
    EXPECT_FALSE(read(R"({"type": "group", "participants": [{"_id": "u", "avatar": "p"}]})")->peerAvatarUrl(q("me")));
}

TEST_F(ChatRecord, PrivateChatWith)
{
    const ChatPtr chat = read(R"({"type": "private", "participants": [" u1 ", "u2"]})");
    EXPECT_TRUE(isPrivateChatWith(*chat, q(" u1 ")));
    EXPECT_TRUE(isPrivateChatWith(*chat, q("u2")));
    EXPECT_FALSE(isPrivateChatWith(*chat, q("u3")));
    // A blank or missing id matches nobody, so a chat is not found by accident when the user is
    // unknown.
    EXPECT_FALSE(isPrivateChatWith(*chat, q("  ")));
    EXPECT_FALSE(isPrivateChatWith(*chat, std::nullopt));
    // This chat has no type, reads as private and does list u1, yet notes are not a conversation
    // with anyone, so the id rules it out.
    EXPECT_FALSE(isPrivateChatWith(*read(R"({"id": "local_notes", "participants": ["u1"]})"), q("u1")));
    EXPECT_FALSE(isPrivateChatWith(*read(R"({"type": "group", "participants": ["u1"]})"), q("u1")));
}

TEST_F(ChatRecord, SearchMatch)
{
    // The search text is expected in lower case already: "news" matches the name and "News" does
    // not. One leading @ is dropped, so "@ann" finds the handle Anna but "@@ann" does not. Every #
    // is ignored, so "1#2#3" becomes 123, which is part of 51234.
    const ChatPtr chat = read(R"({"type": "channel", "name": "Daily News", "handle": "Anna", "numericId": 51234})");
    struct Case {
        const char *search;
        bool matches;
    } cases[] = {
        {"", true}, {"news", true}, {"News", false}, {"@ann", true}, {"ann", true},
        {"#123", true}, {"1#2#3", true}, {"999", false}, {"@@ann", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(chatMatchesSearch(*chat, q(c.search), q("me")), c.matches) << c.search;
    // The title searched is the one shown to the signed-in user.
    const ChatPtr dialog = read(R"({"participants": [{"_id": "me", "username": "Me"}, {"_id": "u", "username": "Olga"}]})");
    // For the user "me" this dialog is titled Olga, and for "u" it is titled Me, so the same
    // search succeeds once and fails once.
    EXPECT_TRUE(chatMatchesSearch(*dialog, q("olg"), q("me")));
    EXPECT_FALSE(chatMatchesSearch(*dialog, q("olg"), q("u")));
}

TEST_F(ChatRecord, EffectiveUnreadCount)
{
    // Ids compare as hexadecimal without regard to case. Against this id ending in 0ff, a cursor
    // ending in 1aa is later and gives 0, while one ending in 0fe is earlier and keeps the count
    // of 5. A cursor like "temp_1" has no place in that order, so the count also stays.
    const QString last = q("65a0000000000000000000ff");
    struct Case {
        // A chat marked as read gives 0 even with no ids to compare, but a count of -1 comes back
        // unchanged.
        bool markedRead;
        std::optional<QString> lastId, cursor;
        qint64 count, expected;
    } cases[] = {
        {false, last, last, 5, 0},
        {false, last, q("65A0000000000000000000FF"), 5, 0},
        {false, last, q("65a0000000000000000001aa"), 5, 0},
        {false, last, q("65a0000000000000000000fe"), 5, 5},
        {false, last, q("temp_1"), 5, 5},
        {false, std::nullopt, last, 5, 5},
        {true, std::nullopt, std::nullopt, 5, 0},
        {true, last, last, -1, -1},
        {false, last, last, 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(effectiveUnreadCount(c.markedRead, c.lastId, c.cursor, c.count), c.expected)
            << c.lastId.value_or(q("-")).toStdString() << " / " << c.cursor.value_or(q("-")).toStdString();
}

TEST_F(ChatRecord, WrittenFormReadsBack)
{
    // Every optional field is filled in, because a field left out here might be missing from the
    // written form and its key would go unchecked.
    const ChatPtr chat = read(R"({
        "_id": "c1", "type": "group", "numericId": 77, "handle": "h", "inviteCode": "inv", "name": "N",
        "description": "D", "avatar": "a.png", "isOfficialVerified": true,
        "administrativeStatus": {"isBanned": true, "bannedReason": "r", "bannedUntil": "2026-03-01T10:00:00Z"},
        "isTester": true, "owner": {"_id": "o", "username": "Owner"},
        "participants": [{"_id": "u1", "username": "A"}, {"_id": "u2", "username": "B"}], "participantsCount": 40,
        "isMember": true, "admins": [{"_id": "o"}],
        "lastMessage": {"_id": "m1", "content": "hi", "createdAt": "2026-01-01T00:00:00Z"},
        "updatedAt": "2026-01-02T00:00:00.123456Z", "unreadCount": 3, "isPinned": true, "isMuted": true,
        "isArchived": true, "mutedUntil": "2026-05-01T00:00:00Z", "requireJoinApproval": true,
        "slowMode": {"seconds": 10}, "pinnedMessages": [{"messageId": "m1"}], "isBlocked": true,
        "blockedByMe": true, "blockedByPeer": true, "messageRequest": {"state": "pending"}})",
                              q("u1"));
    const Json written = chat->toJson();
    const ChatPtr again = Chat::fromJson(written, q("u1"), clock);
    ASSERT_TRUE(again);
    // The comparison is between two written forms, not with the input, since writing adds keys
    // such as id and isBanned and puts dates into one format.
    EXPECT_EQ(again->toJson(), written);
    // Only two participants are listed, so this shows that the sent count of 40 survives the trip
    // and is not recomputed from the list.
    EXPECT_EQ(again->participantsCount, 40);
    EXPECT_EQ(again->lastMessage->chatId, q("c1"));

    QStringList keys;
    for (const auto &[key, value] : written.items())
        keys << QString::fromStdString(key);
    // This order is not alphabetical: it holds only as long as Json keeps insertion order and
    // toJson adds its keys in this sequence.
    EXPECT_EQ(keys.join(u','), q("_id,id,type,numericId,handle,inviteCode,name,description,avatar,isOfficialVerified,"
                                 "isBanned,administrativeStatus,isTester,owner,participants,participantsCount,isMember,"
                                 "admins,lastMessage,updatedAt,unreadCount,isPinned,isMuted,isArchived,mutedUntil,"
                                 "requireJoinApproval,slowMode,pinnedMessages,isBlocked,blockedByMe,blockedByPeer,"
                                 "messageRequest"));
    // Dates are written with exactly three decimals, so 10:00:00Z becomes 10:00:00.000Z.
    EXPECT_EQ(written["administrativeStatus"], j(R"({"isBanned": true, "bannedReason": "r",
                                                     "bannedUntil": "2026-03-01T10:00:00.000Z"})"));
}

TEST_F(ChatRecord, CopyWith)
{
    const ChatPtr chat = read(R"({"id": "c1", "participants": ["a", "b"], "lastMessage": {"_id": "m1"},
                                  "unreadCount": 4, "isMember": true})");
    const ChatPtr same = chat->copyWith({});
    // The pointers are compared here: a copy is a new object even when nothing was changed.
    EXPECT_NE(same, chat);
    EXPECT_EQ(same->toJson(), chat->toJson());

    const ChatPtr fewer = chat->copyWith({.participants = std::vector<UserPtr>{User::make({.id = q("a")})}});
    EXPECT_EQ(fewer->participants.size(), 1u);
    EXPECT_EQ(fewer->participantsCount, 2); // the count is the server's, not the list's

    const MessagePtr next = Message::make({.id = q("m2")});
    EXPECT_EQ(chat->copyWith({.lastMessage = next})->lastMessage, next);
    // Leaving lastMessage out means "keep the old one", so removing it needs a flag of its own,
    // and that flag wins when both are given.
    EXPECT_FALSE(chat->copyWith({.clearLastMessage = true, .lastMessage = next})->lastMessage);

    // false and 0 are real new values here and must not be mistaken for fields that were left out.
    const ChatPtr changed = chat->copyWith({.isMember = false, .isMuted = true, .unreadCount = 0});
    EXPECT_EQ(changed->isMember, false);
    EXPECT_TRUE(changed->isMuted);
    EXPECT_EQ(changed->unreadCount, 0);
    // Pointers again: an untouched message is shared with the original chat, not cloned.
    EXPECT_EQ(changed->lastMessage, chat->lastMessage);
}

} // namespace
