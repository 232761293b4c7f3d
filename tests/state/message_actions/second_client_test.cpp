// What one person does to a message reaches the other person's running
// client over its socket: a reaction, and a deletion for everyone.

#include "state/chat_actions/chat_actions_test_support.h"

#include "state/messages/messages_state.h"
#include "state/sending/sending_state.h"
#include "storage/indexed_message_store.h"

namespace velmina::testing {
namespace {

// A second device of its own (data folder, vault, preferences, transport)
// on the same server and clock, signed in as another user.
struct SecondClient {
    explicit SecondClient(FakeClock &clock)
        : tokens{vault, &preferences, clock, QString()}, transport{clock, TestServer::instance().sslConfiguration()}
    {
        preferences.load();
        endpoints = std::make_unique<EndpointManager>(TestServer::instance().origin(), transport, nullptr);
        state = std::make_unique<AppState>(
            AppStateDeps{.clock = clock,
                         .transport = transport,
                         .endpoints = *endpoints,
                         .socketFactory = makeSocketFactory(clock, TestServer::instance().sslConfiguration(),
                                                            [] { return 0.5; }),
                         .vault = vault,
                         .tokens = tokens,
                         .paths = AppPaths::under(dataDir.path()),
                         .preferences = &preferences,
                         .connectivity = &connectivity,
                         .performance = &performance});
    }
    ~SecondClient() { state.reset(); }

    TempDir dataDir;
    MemoryVault vault;
    Preferences preferences{dataDir.path() + QStringLiteral("/preferences.json")};
    TokenStorageContext tokens;
    FakeConnectivity connectivity;
    PerformanceSettings performance;
    HttpTransport transport;
    std::unique_ptr<EndpointManager> endpoints;
    std::unique_ptr<AppState> state;
};

class SecondClientTest : public ChatActionsTest {
protected:
    void connectBoth(SecondClient &boris)
    {
        signInConnected(kAnna);
        runTask(chats().refreshChats());
        const Tokens t = tokensFor(kBoris);
        runTask(boris.state->session().activateAccount(User::make({.id = kBoris}), t.access, t.refresh));
        spawnDetached(boris.state->session().ensureSocketConnected());
        ASSERT_TRUE(processEventsUntil([&] { return boris.state->session().socketConnectedFlag(); }));
        clock.advance(std::chrono::milliseconds(100));
        runTask(boris.state->chats().refreshChats());
    }
    // A message of Anna's the server holds, in both clients' stores.
    QString sharedMessage(SecondClient &boris)
    {
        const ResultMap sent = runTask(state->api().postMessage(kChatAnnaBoris, QStringLiteral("привет"), {}));
        const MessagePtr stored = message(sent["message"]);
        chats().storeMessage(stored);
        runTask(boris.state->messages().loadChatHistory(kChatAnnaBoris));
        EXPECT_TRUE(processEventsUntil([&] { return boris.state->messageStore().byId(stored->id) != nullptr; }));
        return stored->id;
    }
};

TEST_F(SecondClientTest, AReactionReachesTheOtherClient)
{
    SecondClient boris(clock);
    connectBoth(boris);
    const QString id = sharedMessage(boris);
    EXPECT_EQ(runTask(state->messages().toggleReaction(id, QStringLiteral("🔥"))), std::nullopt);
    const auto borisSees = [&](const QString &emoji) {
        const MessagePtr there = boris.state->messageStore().byId(id);
        if (!there || !there->reactions || !there->reactions->is_array())
            return false;
        for (const Json &entry : *there->reactions)
            if (readText(entry, {"emoji"}) == emoji)
                for (const Json &user : entry.value("users", Json::array()))
                    if (idToString(user) == kAnna)
                        return true;
        return false;
    };
    ASSERT_TRUE(processEventsUntil([&] { return borisSees(QStringLiteral("🔥")); }));
    // Taken back, it is gone there too.
    EXPECT_EQ(runTask(state->messages().toggleReaction(id, QStringLiteral("🔥"))), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return !borisSees(QStringLiteral("🔥")); }));
}

TEST_F(SecondClientTest, ADeletionForEveryoneReachesTheOtherClient)
{
    SecondClient boris(clock);
    connectBoth(boris);
    const QString id = sharedMessage(boris);
    const QString kept = sharedMessage(boris);
    EXPECT_EQ(runTask(state->sending().cancelSend(id, kChatAnnaBoris, true)), std::nullopt);
    const auto borisHas = [&](const QString &messageId) {
        const MessagePtr there = boris.state->messageStore().byId(messageId);
        return there && !there->deletedForEveryone;
    };
    ASSERT_TRUE(processEventsUntil([&] { return !borisHas(id); }));
    EXPECT_TRUE(borisHas(kept));
}

} // namespace
} // namespace velmina::testing
