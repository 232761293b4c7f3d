// The account's own chat states against the test server: what the server's
// list and the stored copy give, changes shown at once and put back on a
// refusal, ids kept to one path segment, and the other devices' events.

#include "state/session/app_state_test_support.h"

#include "l10n/tr.h"
#include "state/chat_states/chat_states.h"

#include "state/wait_guard.h"

namespace velmina {
namespace {

using namespace std::chrono_literals;
using namespace testing;

const QString kChatAnnaBoris = QStringLiteral("6650a1f0c0ffee00000000c1");
const QString kChatAnnaDmitry = QStringLiteral("6650a1f0c0ffee00000000c2");

class ChatStatesTest : public AppStateTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
    }

    ChatStates &states() { return state->chatStates(); }

    void fault(const char *route, Json extra)
    {
        extra["route"] = route;
        control.post(QStringLiteral("/__test/fault"), extra);
    }

    // The chat as the server now lists it for Anna.
    Json serverChat(const QString &id)
    {
        const HttpResult result = runTask(state->api().get(QStringLiteral("/chats")));
        for (const Json &chat : result.response().body)
            if (chat["_id"] == id.toStdString())
                return chat;
        return Json();
    }
};

TEST_F(ChatStatesTest, TheServersListReplacesTheStateOnlyWhenItCarriesOne)
{
    const std::optional<QString> anna = kAnna;
    const Json withState = Json::array({
        Json{{"_id", "a"}, {"isArchived", true}, {"autoDelete", {{"seconds", 3600}}}},
        Json{{"_id", "b"}, {"isArchived", false}, {"markedUnread", true}, {"autoDelete", 120}},
        Json{{"isArchived", true}}, // no id
    });
    states().applyServerChats(anna, withState);
    EXPECT_EQ(states().archived(), QStringList{QStringLiteral("a")});
    EXPECT_EQ(states().markedUnread(), QStringList{QStringLiteral("b")});
    EXPECT_EQ(states().autoDeleteSeconds(QStringLiteral("a")), 3600);
    EXPECT_EQ(states().autoDeleteSeconds(QStringLiteral("b")), 0) << "120 s is no choice";

    const qint64 revision = states().revision();
    states().applyServerChats(anna, Json::array({Json{{"_id", "a"}}}));
    EXPECT_EQ(states().revision(), revision) << "a list without personal state changes nothing";
    states().applyServerChats(std::optional<QString>(kBoris), Json::array());
    EXPECT_EQ(states().revision(), revision) << "another account's list is not applied";
    states().applyServerChats(anna, withState);
    EXPECT_EQ(states().revision(), revision) << "the same state notifies nobody";
    states().applyServerChats(anna, Json::array());
    EXPECT_TRUE(states().archived().isEmpty());
    EXPECT_EQ(states().autoDeleteSeconds(QStringLiteral("a")), 0);
}

TEST_F(ChatStatesTest, EachAccountKeepsItsOwnStoredCopy)
{
    states().applyServerChats(kAnna, Json::array({Json{{"_id", "a"}, {"isArchived", true}}}));
    const QString key = ChatStates::storageKey(kAnna);
    EXPECT_EQ(preferences.getString(key),
              QStringLiteral("{\"archived\":[\"a\"],\"unread\":[],\"timers\":{}}"));

    signIn(kBoris, tokensFor(kBoris));
    EXPECT_EQ(states().accountId(), kBoris);
    EXPECT_TRUE(states().archived().isEmpty()) << "nothing of Anna's under Boris";

    preferences.setString(key, QStringLiteral("{\"archived\":[\"a\",\"b\"],\"unread\":[\"c\"],\"timers\":{\"a\":86400}}"));
    signIn(kAnna, tokensFor(kAnna));
    EXPECT_EQ(states().archived(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(states().markedUnread(), QStringList{QStringLiteral("c")});
    EXPECT_EQ(states().autoDeleteSeconds(QStringLiteral("a")), 86400);

    // The account already held: the stored copy is not read again.
    preferences.setString(key, QStringLiteral("{\"archived\":[],\"unread\":[],\"timers\":{}}"));
    states().load(kAnna);
    EXPECT_EQ(states().archived().size(), 2);

    // A copy of the wrong shape keeps what was read before the fault.
    preferences.setString(ChatStates::storageKey(kBoris), QStringLiteral("{\"archived\":[\"x\"],\"unread\":[1]}"));
    states().load(kBoris);
    EXPECT_EQ(states().archived(), QStringList{QStringLiteral("x")});
    EXPECT_TRUE(states().markedUnread().isEmpty());
}

TEST_F(ChatStatesTest, AChangeShowsAtOnceAndReachesTheServer)
{
    bool done = false;
    std::optional<QString> result{QStringLiteral("not yet")};
    fault("POST /api/chats/:id/archive", {{"stallMs", 150}, {"status", 200}, {"body", {{"success", true}}}});
    spawnDetached([](QCoro::Task<std::optional<QString>> task, std::optional<QString> &into, bool &flag) -> QCoro::Task<> {
        into = co_await std::move(task);
        flag = true;
    }(states().setArchived(kChatAnnaBoris, true), result, done));
    EXPECT_TRUE(states().isArchived(kChatAnnaBoris)) << "shown before the answer";
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_EQ(result, std::nullopt);
    EXPECT_TRUE(states().isArchived(kChatAnnaBoris));

    EXPECT_EQ(runTask(states().setUnread(kChatAnnaDmitry, true)), std::nullopt);
    EXPECT_EQ(runTask(states().setAutoDelete(kChatAnnaDmitry, 604800)), std::nullopt);
    const Json listed = serverChat(kChatAnnaDmitry);
    EXPECT_EQ(listed["markedUnread"], true);
    EXPECT_EQ(listed["autoDelete"]["seconds"], 604800);
    EXPECT_EQ(states().autoDeleteSeconds(kChatAnnaDmitry), 604800);
}

TEST_F(ChatStatesTest, ARefusalPutsThePreviousStateBack)
{
    ASSERT_EQ(runTask(states().setAutoDelete(kChatAnnaBoris, 3600)), std::nullopt);
    const struct {
        const char *name;
        Json fault; // none: the server's own refusal
        QString text;
    } cases[] = {
        {"server's text", Json(), QStringLiteral("Недопустимый срок автоудаления")},
        {"refused without a text", Json{{"status", 403}, {"body", {{"code", "NO"}}}},
         QStringLiteral("Нет связи с сервером. Попробуйте ещё раз")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.fault.is_null())
            fault("PUT /api/chats/:id/auto-delete", c.fault);
        EXPECT_EQ(runTask(states().setAutoDelete(kChatAnnaBoris, c.fault.is_null() ? 120 : 86400)), c.text);
        EXPECT_EQ(states().autoDeleteSeconds(kChatAnnaBoris), 3600);
    }

    // A refused mark leaves the chat unmarked here and on the server.
    fault("POST /api/chats/:id/unread", {{"status", 409}, {"body", {{"error", "Занято"}}}});
    EXPECT_EQ(runTask(states().setUnread(kChatAnnaBoris, true)), QStringLiteral("Занято"));
    EXPECT_FALSE(states().isMarkedUnread(kChatAnnaBoris));
    EXPECT_EQ(serverChat(kChatAnnaBoris)["markedUnread"], false);
}

TEST_F(ChatStatesTest, AnIdStaysOneSegmentOfThePath)
{
    const QString hostile = QStringLiteral("../users/block?x=1");
    EXPECT_EQ(runTask(states().setArchived(hostile, true)), QStringLiteral("Чат не найден"));
    EXPECT_FALSE(states().isArchived(hostile));
    const Json log = control.get(QStringLiteral("/__test/requests"));
    std::vector<std::string> paths;
    for (const Json &request : log["requests"])
        if (request["method"] == "POST")
            paths.push_back(request["path"].get<std::string>());
    EXPECT_EQ(paths, std::vector<std::string>{"/api/chats/..%2Fusers%2Fblock%3Fx%3D1/archive"});
}

TEST_F(ChatStatesTest, OtherDevicesEventsAreApplied)
{
    states().onPersonal(Json{{"chatId", "a"}, {"isArchived", true}});
    ASSERT_TRUE(states().isArchived(QStringLiteral("a")));
    states().onPersonal(Json{{"chatId", "a"}, {"markedUnread", true}});
    EXPECT_FALSE(states().isArchived(QStringLiteral("a"))) << "absent means not archived";
    EXPECT_TRUE(states().isMarkedUnread(QStringLiteral("a")));

    const qint64 revision = states().revision();
    states().onAutoDelete(Json{{"chatId", "b"}, {"seconds", 0}});
    states().onPersonal(Json::array());
    states().onAutoDelete(Json{{"seconds", 3600}});
    EXPECT_EQ(states().revision(), revision);
    states().onAutoDelete(Json{{"chatId", "b"}, {"seconds", {{"seconds", 2592000}}}});
    EXPECT_EQ(states().autoDeleteSeconds(QStringLiteral("b")), 2592000);

    // Over the socket, as the server tells the account's other devices. The
    // chat list the connection reloads carries the server's own value, so
    // it must have arrived before the event this test makes up.
    signInConnected(kAnna);
    runTask(state->chats().refreshChats());
    ASSERT_EQ(runTask(states().setAutoDelete(kChatAnnaDmitry, 86400)), std::nullopt);
    // Sent again until the server has the account's socket in its room (a
    // busy machine may let the first emit arrive before the join).
    const Json event = Json::array({Json{{"chatId", kChatAnnaDmitry.toStdString()}, {"seconds", 3600}}});
    ASSERT_TRUE(processEventsUntil([&] { return control.emitTo(kAnna, QStringLiteral("chat_auto_delete"), event) >= 1; }));
    ASSERT_TRUE(processEventsUntil([&] { return states().autoDeleteSeconds(kChatAnnaDmitry) == 3600; }));
}

// A list asked for before a change made here or an event from another
// device answers from the server's state before it: that chat keeps what
// changed; a list asked for afterwards is the server's word again.
TEST_F(ChatStatesTest, AChatChangedAfterTheListWasAskedForKeepsItsState)
{
    const std::optional<QString> anna = kAnna;
    const Json older = Json::array({Json{{"_id", "a"}, {"isArchived", false}},
                                    Json{{"_id", "b"}, {"isArchived", false}, {"autoDelete", {{"seconds", 3600}}}},
                                    Json{{"_id", "c"}, {"isArchived", false}, {"markedUnread", true}}});
    states().applyServerChats(anna, older);
    const quint64 asked = states().changeCount();
    states().onPersonal(Json{{"chatId", "a"}, {"isArchived", true}});
    states().onAutoDelete(Json{{"chatId", "b"}, {"seconds", 0}});
    states().clearMarkedUnread(QStringLiteral("c")); // read here

    states().applyServerChats(anna, older, std::nullopt, asked);
    EXPECT_TRUE(states().isArchived(QStringLiteral("a")));
    EXPECT_EQ(states().autoDeleteSeconds(QStringLiteral("b")), 0);
    EXPECT_FALSE(states().isMarkedUnread(QStringLiteral("c")));

    states().applyServerChats(anna, older, std::nullopt, states().changeCount());
    EXPECT_FALSE(states().isArchived(QStringLiteral("a")));
    EXPECT_EQ(states().autoDeleteSeconds(QStringLiteral("b")), 3600);
    EXPECT_TRUE(states().isMarkedUnread(QStringLiteral("c")));
}

// Anna's archiving is answered only after the switch to Boris, who had
// archived the same chat: the answer (a cancellation by then) rolls back
// nothing, neither in Boris's state nor in Anna's stored copy.
TEST_F(ChatStatesTest, ARefusalAnsweredAfterASwitchChangesNeitherAccount)
{
    signIn(kBoris, tokensFor(kBoris));
    ASSERT_EQ(runTask(states().setArchived(kChatAnnaBoris, true)), std::nullopt);
    signIn(kAnna, tokensFor(kAnna));
    ASSERT_FALSE(states().isArchived(kChatAnnaBoris));

    fault("POST /api/chats/:id/archive", {{"afterRoute", true}, {"hold", true}});
    bool done = false;
    bool stale = false;
    spawnDetached([](QCoro::Task<std::optional<QString>> task, bool &late, bool &flag) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (const StaleAnswer &) {
            late = true;
        }
        flag = true;
    }(states().setArchived(kChatAnnaBoris, true), stale, done));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/chats/:id/archive")) == 2; }));

    signIn(kBoris, tokensFor(kBoris));
    runTask(state->chats().refreshChats());
    ASSERT_EQ(states().accountId(), kBoris);
    ASSERT_TRUE(states().isArchived(kChatAnnaBoris));
    const qint64 revision = states().revision();
    const std::optional<QString> borisStored = preferences.getString(ChatStates::storageKey(kBoris));
    const std::optional<QString> annaStored = preferences.getString(ChatStates::storageKey(kAnna));

    control.post(QStringLiteral("/__test/release"), Json{{"route", "POST /api/chats/:id/archive"}});
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_TRUE(stale) << "the change ended with Anna's account";
    EXPECT_TRUE(states().isArchived(kChatAnnaBoris));
    EXPECT_EQ(states().revision(), revision);
    EXPECT_EQ(preferences.getString(ChatStates::storageKey(kBoris)), borisStored);
    EXPECT_EQ(preferences.getString(ChatStates::storageKey(kAnna)), annaStored);
    ASSERT_TRUE(annaStored);
    EXPECT_TRUE(annaStored->contains(kChatAnnaBoris));
}

} // namespace
} // namespace velmina
