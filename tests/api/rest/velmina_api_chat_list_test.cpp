// The chat list and chat creation against the test server: the list reply
// and its failures, "transient" for the chat list, and a 201 read as a
// failure.

#include "api_test_support.h"

using namespace velmina;
using namespace velmina::testing;

namespace {

constexpr char kEmma[] = "6650a1f0c0ffee0000000004";

using ApiChatListTest = SignedInApiTest;

QStringList chatIds(const Json &chats)
{
    QStringList out;
    for (const Json &chat : chats)
        out << readText(chat, {"id"});
    return out;
}

TEST_F(ApiChatListTest, ListsTheUsersChatsAndCreatesNewOnes)
{
    const ResultMap list = run(api->getChats());
    ASSERT_TRUE(list.success()) << dumpJson(list.json());
    EXPECT_EQ(chatIds(list["chats"]).size(), 3);

    // A private chat with someone already talked to is the same chat.
    const ResultMap existing = run(api->createChat({QString::fromLatin1(kBoris)}, QStringLiteral("private")));
    ASSERT_TRUE(existing.success()) << dumpJson(existing.json());
    EXPECT_EQ(readText(existing["chat"], {"id"}), QString::fromLatin1(kChatAnnaBoris));
    EXPECT_EQ(serverRequests(QStringLiteral("POST /api/chats")).back()["body"],
              (Json{{"type", "private"}, {"participants", {kBoris}}}));

    const ResultMap group = run(api->createChat({QString::fromLatin1(kBoris), QString::fromLatin1(kEmma)}, QStringLiteral("group")));
    ASSERT_TRUE(group.success());
    const QString groupId = readText(group["chat"], {"id"});
    EXPECT_TRUE(chatIds(run(api->getChats())["chats"]).contains(groupId));

    // The server's refusal reaches the caller in its own words.
    const ResultMap unknown = run(api->createChat({QStringLiteral("6650a1f0c0ffee00000000ff")}, QStringLiteral("private")));
    EXPECT_EQ(unknown.json(), (Json{{"success", false}, {"error", "Пользователь не найден"}}));
}

TEST_F(ApiChatListTest, GetChatsAnswerTable)
{
    const QString listFailed = QStringLiteral("Не удалось загрузить чаты. Попробуйте ещё раз.");
    const struct {
        const char *what;
        Json fault; // on GET /api/chats
        Json expected;
    } cases[] = {
        {"a 200 without a body", Json{{"status", 200}, {"body", nullptr}},
         Json{{"success", false}, {"error", "Failed to fetch chats"}}},
        {"a number is an empty list", Json{{"status", 200}, {"body", 5}}, Json{{"success", true}, {"chats", Json::array()}}},
        {"an object's own verdict wins", Json{{"status", 200}, {"body", {{"success", false}, {"error", "Сервер занят"}}}},
         Json{{"success", false}, {"error", "Сервер занят"}}},
        {"a 201 list is a failure", Json{{"status", 201}, {"body", Json::array()}},
         Json{{"success", false}, {"error", "Failed to fetch chats"}}},
        {"a refusal is not transient", Json{{"status", 400}, {"body", nullptr}},
         Json{{"success", false}, {"error", toStd(listFailed)}, {"transient", false}}},
        {"a server failure is transient (after the client's own retries)",
         Json{{"status", 503}, {"body", nullptr}, {"times", 3}},
         Json{{"success", false},
              {"error", "Сервис временно недоступен. Попробуйте ещё раз чуть позже."},
              {"transient", true}}},
    };
    for (const auto &c : cases) {
        resetServer();
        Json fault = c.fault;
        fault["route"] = "GET /api/chats";
        addFault(fault);
        const ResultMap result = run(api->getChats());
        EXPECT_EQ(result.json(), c.expected) << c.what;
    }
}

TEST_F(ApiChatListTest, CreateChatAnswerTable)
{
    const struct {
        const char *what;
        Json fault; // on POST /api/chats
        Json expected;
    } cases[] = {
        {"a 201 is a failure with the body's text", Json{{"status", 201}, {"body", {{"error", "Уже есть"}}}},
         Json{{"success", false}, {"error", "Уже есть"}}},
        {"a 201 without a text", Json{{"status", 201}, {"body", {{"id", "c9"}}}},
         Json{{"success", false}, {"error", "Failed to create chat"}}},
        {"a 200 list", Json{{"status", 200}, {"body", Json::array()}}, Json{{"success", true}}},
        {"a 200 without a body", Json{{"status", 200}, {"body", nullptr}},
         Json{{"success", false}, {"error", "Failed to create chat"}}},
        {"an error reply without a text", Json{{"status", 400}, {"body", nullptr}},
         Json{{"success", false}, {"error", "Не удалось выполнить запрос. Попробуйте ещё раз."}}},
    };
    for (const auto &c : cases) {
        resetServer();
        Json fault = c.fault;
        fault["route"] = "POST /api/chats";
        addFault(fault);
        const ResultMap result = run(api->createChat({QString::fromLatin1(kBoris)}, QStringLiteral("private")));
        EXPECT_EQ(result.json(), c.expected) << c.what;
    }
}

} // namespace
