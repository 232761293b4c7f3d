// The helpers over chat and user records: the member search of a chat, the
// bot keyboard in force, the own channels of a profile, a retained snapshot.

#include "model_test_support.h"
#include "models/chat_member_search_index.h"
#include "models/chat_utils.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::j;
using velmina::testing::q;

namespace {

TEST(MemberSearch, MergesMembersWithParticipants)
{
    const std::vector<UserPtr> participants{
        User::fromJson(j(R"({"_id": "u1", "username": "Annabel", "handle": "anna", "numericId": 5120})")),
        User::fromJson(j(R"({"_id": "u2", "username": "Boris", "numericId": 77})")),
    };
    // Members come as bare ids or as objects with either _id or id. The object without an id is
    // dropped, and the two u3 elements become one entry, so five elements give three entries.
    const Json members = j(R"(["u1", {"_id": "u2", "displayName": "Борис Б."}, {"id": "u3", "username": "Carl"},
                               {"username": "no id"}, {"_id": "u3", "username": "Carla"}])");
    ChatMemberSearchIndex index;
    index.rebuild(q("c1"), participants, members);
    ASSERT_EQ(index.entries().size(), 3u);
    EXPECT_EQ(index.entries()[0]["username"], "Annabel"); // an id alone takes the participant's data
    // The member's own fields are laid over the participant's: the display name comes from the
    // member, the username below from the participant.
    EXPECT_EQ(index.entries()[1]["displayName"], "Борис Б.");
    EXPECT_EQ(index.entries()[1]["username"], "Boris");
    EXPECT_EQ(index.entries()[2]["username"], "Carla"); // a later element with the id replaces the entry
    EXPECT_EQ(index.entries()[2]["_id"], "u3");

    // Captures the index by reference, so the same helper also searches what the later rebuild
    // produces.
    auto ids = [&](const char *query) {
        QStringList found;
        for (const Json &entry : index.search(q(query)))
            found << QString::fromStdString(entry["_id"].get<std::string>());
        return found;
    };
    // A leading @ or # is not part of the search, and case does not matter. Digits match anywhere
    // in the number: 12 is found inside 5120.
    EXPECT_EQ(ids("@ANN"), QStringList({q("u1")}));
    EXPECT_EQ(ids("#12"), QStringList({q("u1")}));
    EXPECT_EQ(ids(" борис "), QStringList({q("u2")}));
    // A blank query returns all entries in their order.
    EXPECT_EQ(ids("  "), QStringList({q("u1"), q("u2"), q("u3")}));
    EXPECT_EQ(ids("zzz"), QStringList());

    // With members of the wrong kind the participants alone make up the index.
    index.rebuild(q("c1"), participants, Json("not a list"));
    EXPECT_EQ(index.entries().size(), 2u);
    EXPECT_EQ(ids("7"), QStringList({q("u2")}));
}

TEST(MemberSearch, RebuildsOnlyWhenAnInputChanged)
{
    std::vector<UserPtr> participants{User::make({.id = q("u1"), .username = q("Ann")})};
    ChatMemberSearchIndex index;
    index.rebuild(q("c1"), participants, j(R"(["u1"])"));
    const Json *before = &index.entries()[0];
    index.rebuild(q("c1"), participants, j(R"(["u1"])"));
    // The members were parsed anew but are equal, so the entries must be left where they are; the
    // pointer shows that they were not built again.
    EXPECT_EQ(&index.entries()[0], before);

    // The chat and the members stay the same here; a changed user record is enough for a rebuild.
    index.rebuild(q("c1"), {User::make({.id = q("u1"), .username = q("Anna")})}, j(R"(["u1"])"));
    EXPECT_EQ(index.entries()[0]["username"], "Anna");
    // u9 is unknown to the participants and still gets an entry.
    index.rebuild(q("c2"), participants, j(R"(["u1", "u9"])"));
    EXPECT_EQ(index.entries().size(), 2u);
}

TEST(BotKeyboard, NewestApplicableMarkup)
{
    const Json keyboard = j(R"({"keyboard": [["Yes", "No"]]})");
    struct Case {
        const char *messages;
        std::optional<QString> user;
        const char *expected; // null: none
    } cases[] = {
        {R"([{"sender": {"_id": "bot"}, "replyMarkup": {"keyboard": [["A"]]}},
             {"sender": {"_id": "bot"}, "replyMarkup": {"removeKeyboard": true}}])",
         q("me"), R"({"removeKeyboard": true})"},
        {R"([{"sender": {"_id": "bot"}, "replyMarkup": {"keyboard": [["A"]]}},
             {"sender": {"_id": "me"}, "replyMarkup": {"keyboard": [["Mine"]]}},
             {"sender": {"_id": "bot"}, "replyMarkup": {"keyboard": []}},
             {"sender": {"_id": "bot"}, "replyMarkup": "x"},
             {"sender": {"_id": "bot"}}])",
         q("me"), R"({"keyboard": [["A"]]})"},
        {R"([{"sender": {"_id": "me"}, "replyMarkup": {"keyboard": [["Mine"]]}}])", std::nullopt,
         R"({"keyboard": [["Mine"]]})"},
        {R"([{"sender": {"_id": "me"}, "replyMarkup": {"keyboard": [["Mine"]]}}])", q("me"), nullptr},
        {R"([{"replyMarkup": {"keyboard": [["Anon"]]}}])", q("me"), R"({"keyboard": [["Anon"]]})"},
        {R"([])", q("me"), nullptr},
    };
    // The messages run from oldest to newest and the newest usable markup wins. A request to
    // remove the keyboard is usable and is returned itself. An empty keyboard, a markup that is
    // not an object and the user's own message are passed over, so the second case goes back to
    // its first message. Without a known user no message counts as own, and a message without a
    // sender is not own either.
    for (const auto &c : cases) {
        const auto markup = activeBotReplyKeyboard(j(c.messages), c.user);
        if (c.expected)
            EXPECT_EQ(markup, j(c.expected)) << c.messages;
        else
            EXPECT_EQ(markup, std::nullopt) << c.messages;
    }
}

TEST(ProfileChannels, OwnChannelsByName)
{
    velmina::testing::FakeClock clock;
    auto chat = [&](const char *json) { return Chat::fromJson(j(json), std::nullopt, clock); };
    // The owner may be an id or an object. The group, the channel of u2 and the channel without an
    // owner must drop out.
    const std::vector<ChatPtr> chats{
        chat(R"({"id": "1", "type": "channel", "name": "beta", "owner": "u1"})"),
        chat(R"({"id": "2", "type": "channel", "name": "Alpha", "owner": {"_id": "u1"}})"),
        chat(R"({"id": "3", "type": "group", "name": "aaa", "owner": "u1"})"),
        chat(R"({"id": "4", "type": "channel", "name": "a", "owner": "u2"})"),
        chat(R"({"id": "5", "type": "channel", "owner": "u1"})"),
        chat(R"({"id": "6", "type": "channel", "name": "Zed"})"),
    };
    QStringList ids;
    // The id is trimmed before it is compared. The result is ordered by name, with the nameless
    // channel first, then Alpha and beta.
    for (const ChatPtr &c : profileChannelsOf(chats, q(" u1 ")))
        ids << c->id;
    EXPECT_EQ(ids, QStringList({q("5"), q("2"), q("1")}));
    // A blank id must not match the channel that has no owner.
    EXPECT_TRUE(profileChannelsOf(chats, q("  ")).empty());
}

TEST(RetainedSnapshot, RebuildsOnForceOrNewKey)
{
    RetainedRouteSnapshot<int, QString> snapshot;
    int builds = 0;
    // Returns the number of builds so far, so the value itself tells whether the snapshot was kept
    // or built again.
    auto build = [&] { return ++builds; };
    EXPECT_FALSE(snapshot.hasValue());
    EXPECT_EQ(snapshot.viewModel(false, build, q("a")), 1);
    EXPECT_EQ(snapshot.viewModel(false, build, q("a")), 1);
    // Forcing rebuilds under the same key; the next call rebuilds without force because its key is
    // new.
    EXPECT_EQ(snapshot.viewModel(true, build, q("a")), 2);
    EXPECT_EQ(snapshot.viewModel(false, build, q("b")), 3);
    EXPECT_TRUE(snapshot.hasValue());
}

} // namespace
