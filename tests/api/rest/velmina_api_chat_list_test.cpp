// The chat list and chat creation against the test server: the list reply
// and its failures, "transient" for the chat list, a 201 read as a failure,
// and the list read map by map as the whole answer reads.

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

// The list as the chain decodes a whole answer (the names made plain).
Json wholeAnswer(VelminaApi &api)
{
    ApiRequest request;
    request.path = QStringLiteral("/chats");
    HttpResult result = runTask(api.fetch(std::move(request)));
    EXPECT_TRUE(result.isResponse());
    return result.isResponse() ? result.response().body : Json();
}

// getChats' answer for a whole body: a bare list (the server's form) under
// "chats", an object's members over the success flag.
Json listReplyOf(const Json &whole)
{
    return whole.is_array() ? Json{{"success", true}, {"chats", whole}} : ResultMap::merged(whole).json();
}

// The list read map by map (its maps kept as text) is the list read whole:
// every map, its names made plain, the rest of the answer, and getChats.
void expectListReadMapByMapAsWhole(VelminaApi &api, std::size_t atLeast)
{
    const Json whole = wholeAnswer(api);
    const Json &chats = whole.is_array() ? whole : whole["chats"];
    ASSERT_TRUE(chats.is_array()) << dumpJson(whole).substr(0, 200);
    ASSERT_GE(chats.size(), atLeast);

    ApiRequest kept;
    kept.path = QStringLiteral("/chats");
    kept.listKey = "chats";
    const HttpResult asText = runTask(api.fetch(std::move(kept)));
    ASSERT_TRUE(asText.isResponse());
    ASSERT_TRUE(asText.response().items) << "the list was decoded whole";
    const Json &rest = asText.response().body;
    EXPECT_EQ(rest.is_array() ? rest : rest["chats"], Json::array());

    const VelminaApi::ChatListReply list = runTask(api.getChatList());
    ASSERT_TRUE(list.reply.success());
    ASSERT_EQ(list.chats->size(), chats.size());
    for (std::size_t i = 0; i < chats.size(); ++i)
        ASSERT_EQ(*list.chats->at(i), chats[i]) << "map " << i;
    EXPECT_EQ(list.reply.json()["chats"], Json::array());
    EXPECT_EQ(runTask(api.getChats()).json(), listReplyOf(whole));
}

TEST_F(ApiChatListTest, TheListReadMapByMapIsTheWholeAnswerOnTheSeeds)
{
    expectListReadMapByMapAsWhole(*api, 3);

    // The large account: ten thousand chats are the same maps, fewer here.
    const ServerAnswer volume =
        serverCall("POST", QStringLiteral("/__test/volume"), Json{{"chats", 300}, {"messages", 1}, {"members", 3}});
    ASSERT_EQ(volume.status, 200);
    signInAs(readText(volume.body, {"userId"}));
    expectListReadMapByMapAsWhole(*api, 300);

    // The worst-case account (names thousands of characters long).
    TestServer worst({QStringLiteral("--worst")});
    ASSERT_TRUE(worst.ensureStarted());
    HttpTransport worstTransport(clock, worst.sslConfiguration());
    EndpointManager worstEndpoints(worst.origin(), worstTransport, nullptr);
    VelminaApi worstApi({}, worstEndpoints, worstTransport, nullptr);
    HttpRequest mint;
    mint.method = "POST";
    mint.url = QUrl(worst.origin() + QStringLiteral("/__test/token"));
    mint.body = QByteArray::fromStdString(dumpJson(Json{{"userId", "6650a1f0c0ffee0000000b01"}}));
    mint.headers = {{"content-type", "application/json"}};
    const HttpResult minted = runTask(worstTransport.send(std::move(mint)));
    ASSERT_TRUE(minted.isResponse());
    worstApi.setTokens(readText(minted.response().body, {"token"}), readText(minted.response().body, {"refreshToken"}));
    expectListReadMapByMapAsWhole(worstApi, 1);
}

// Names are made plain in each map as in the whole answer, at every depth
// the whole answer's walk reaches, in a bare list (the server's form) as in
// an object's; what holds no list is read whole as ever.
TEST_F(ApiChatListTest, MapsReadOneByOneMakeTheirNamesPlainAsTheWholeAnswer)
{
    // In an object's list a map's members are three levels down (the
    // answer, its list, the map), in a bare list two.
    const auto nested = [](int levels) {
        Json deep = Json{{"name", "deep &amp; far"}};
        for (int i = 0; i < levels; ++i)
            deep = Json{{"inner", deep}};
        return deep;
    };
    const Json bodies[] = {
        Json{{"success", true},
             {"chats",
              {Json{{"id", "c1"}, {"name", "Tom &amp; Jerry"}, {"participants", {Json{{"username", "a&lt;b"}}}}},
               Json{{"id", "c2"}, {"lastMessage", Json{{"senderName", "&quot;Q&quot;"}, {"text", "&amp;"}}}},
               Json{{"id", "c3"}, {"deep", nested(12)}}, Json{{"id", "c4"}, {"deep", nested(13)}}, 7, nullptr}},
             {"name", "top &amp; level"}},
        Json::array({Json{{"id", "c1"}, {"name", "a &amp; b"}},
                     Json{{"id", "c2"}, {"deep", nested(13)}}, Json{{"id", "c3"}, {"deep", nested(14)}}}),
        Json{{"success", true}, {"chats", {{"a", 1}}}},
    };
    for (const Json &body : bodies) {
        resetServer();
        addFault(Json{{"route", "GET /api/chats"}, {"status", 200}, {"body", body}, {"times", 2}});
        const Json whole = wholeAnswer(*api);
        EXPECT_EQ(run(api->getChats()).json(), listReplyOf(whole)) << dumpJson(body);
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
