// One record for each user read in a list: equal records are shared, a
// differing record of the same id keeps its own, and what a chat reads is
// the same whether its users are shared or not.

#include "model_test_support.h"
#include "models/chat.h"
#include "models/shared_users.h"
#include "utils/clock.h"

#include <gtest/gtest.h>

using namespace velmina;
using namespace velmina::testing;

namespace {

// Reads a user without handing over a SharedUsers, so any sharing in the first case comes from its
// own calls to share().
UserPtr user(const char *json) { return User::fromJson(j(json)); }

TEST(SharedUsers, EqualRecordsAreSharedAndADifferingOneKeepsItsOwn)
{
    SharedUsers users;
    const UserPtr anna = users.share(user(R"({"_id": "a1", "username": "Анна", "isOnline": true})"));
    // Pointers are compared: the second reading has equal fields and is given up for the record
    // kept first.
    EXPECT_EQ(users.share(user(R"({"_id": "a1", "username": "Анна", "isOnline": true})")), anna);
    // This user and the next two differ from Anna's first record in one field each: the name, the
    // picture, the settings. Handing back the first record would lose that difference, so each
    // must come back as itself.
    const UserPtr renamed = user(R"({"_id": "a1", "username": "Аня", "isOnline": true})");
    EXPECT_EQ(users.share(renamed), renamed);
    const UserPtr pictured = user(R"({"_id": "a1", "username": "Анна", "isOnline": true, "avatar": "a.png"})");
    EXPECT_EQ(users.share(pictured), pictured);
    const UserPtr settings = user(R"({"_id": "a1", "username": "Анна", "isOnline": true, "settings": {"theme": "dark"}})");
    EXPECT_EQ(users.share(settings), settings);
    // The fields equal Anna's but the id does not, and two users must not become one.
    const UserPtr boris = user(R"({"_id": "b2", "username": "Анна", "isOnline": true})");
    EXPECT_EQ(users.share(boris), boris);
    // A null user passes through, so a caller may share an absent one.
    EXPECT_EQ(users.share(nullptr), nullptr);
}

TEST(SharedUsers, ChatsOfOneListHoldEachUserOnceAndReadAsWithout)
{
    const SystemClock clock;
    const Json anna = j(R"({"_id": "a1", "username": "Анна"})");
    const Json boris = j(R"({"_id": "b2", "username": "Борис", "avatar": "b.png"})");
    // The sender varies so that the last message points at a different participant in each chat:
    // Boris in c1, Anna in c2.
    const auto chatMap = [&](const char *id, const Json &sender) {
        return Json{{"_id", id},
                    {"type", "group"},
                    {"owner", anna},
                    {"participants", Json::array({anna, boris})},
                    {"admins", Json::array({anna})},
                    {"lastMessage", Json{{"_id", std::string(id) + "-m"}, {"chatId", id}, {"sender", sender},
                                         {"content", "привет"}, {"createdAt", "2024-01-02T03:04:05.000Z"}}}};
    };
    SharedUsers users;
    const ChatPtr first = Chat::fromJson(chatMap("c1", boris), QStringLiteral("a1"), clock, &users);
    const ChatPtr second = Chat::fromJson(chatMap("c2", anna), QStringLiteral("a1"), clock, &users);
    // Fatal, since the pointers are followed below.
    ASSERT_TRUE(first && second && first->lastMessage && second->lastMessage);
    const UserPtr annaHeld = first->participants[0];
    // Anna is read seven times in the two chats, as owner, participant and admin of both and as
    // sender in c2. One record must serve them all.
    for (const UserPtr &held : {first->owner, first->admins[0], second->owner, second->participants[0],
                                second->admins[0], second->lastMessage->sender})
        EXPECT_EQ(held, annaHeld);
    EXPECT_EQ(first->lastMessage->sender, first->participants[1]);
    EXPECT_EQ(second->participants[1], first->participants[1]);

    for (const char *id : {"c1", "c2"}) {
        const Json map = chatMap(id, std::string_view(id) == "c1" ? boris : anna);
        // A new SharedUsers for each chat, so that the chat is compared with its unshared reading
        // without users left from the other one.
        SharedUsers fresh;
        EXPECT_EQ(Chat::fromJson(map, QStringLiteral("a1"), clock, &fresh)->toJson(),
                  Chat::fromJson(map, QStringLiteral("a1"), clock)->toJson());
    }
}

} // namespace
