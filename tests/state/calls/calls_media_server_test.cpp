// Two people on the test server with real call media on this machine:
// Анна calls Boris, he answers, the connection comes up and carries sound
// both ways, and her hang-up ends the call at both ends. Test sources in,
// fake sinks out, only the loopback address gathered.

#include "state/chats/chats_test_support.h"

#include "services/call_services.h"
#include "state/calls/calls_state.h"

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

qint64 audioReceived(AppState &state)
{
    const MediaStreamPtr &remote = state.webRtc().remoteStream();
    qint64 total = 0;
    if (remote)
        for (const auto &track : remote->audioTracks())
            total += track->buffersReceived();
    return total;
}

// Boris's device with media of its own.
struct MediaPeer {
    explicit MediaPeer(FakeClock &clock)
        : tokens{vault, &preferences, clock, QString()}, transport{clock, TestServer::instance().sslConfiguration()}
    {
        preferences.load();
        endpoints = std::make_unique<EndpointManager>(TestServer::instance().origin(), transport, nullptr);
        state = std::make_unique<AppState>(AppStateDeps{
            .clock = clock,
            .transport = transport,
            .endpoints = *endpoints,
            .socketFactory = makeSocketFactory(clock, TestServer::instance().sslConfiguration(), [] { return 0.5; }),
            .vault = vault,
            .tokens = tokens,
            .paths = AppPaths::under(dataDir.path()),
            .preferences = &preferences,
            .connectivity = &connectivity,
            .performance = &performance,
            .callIce = {.defaultIceServers = Json::array(), .loopbackOnly = true},
            .callCapture = {QStringLiteral("audiotestsrc wave=square"), QStringLiteral("videotestsrc"), true}});
    }
    ~MediaPeer() { state.reset(); }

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

class CallsMediaServerTest : public ChatsTest {
protected:
    void SetUp() override
    {
        if (!systemCallMediaAvailable())
            GTEST_SKIP() << "no WebRTC library on this platform";
        ChatsTest::SetUp();
        connectedOnSeededServer(kAnna);
        peer = std::make_unique<MediaPeer>(clock);
        const Tokens t = tokensFor(kBoris);
        runTask(peer->state->session().activateAccount(User::make({.id = kBoris}), t.access, t.refresh));
        spawnDetached(peer->state->session().ensureSocketConnected());
        ASSERT_TRUE(processEventsUntil([&] { return peer->state->session().socketConnectedFlag(); }));
        clock.advance(100ms);
        runTask(peer->state->chats().refreshChats());
    }
    void TearDown() override
    {
        peer.reset();
        state.reset();
    }
    std::unique_ptr<MediaPeer> peer;
};

TEST_F(CallsMediaServerTest, AnnaCallsBorisTheMediaConnectAndHerHangUpIdlesBoth)
{
    ASSERT_EQ(runTask(state->calls().startCall(kServerChat, QStringLiteral("audio"))), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return peer->state->calls().callPhase() == CallPhase::incomingRinging; }));
    ASSERT_EQ(runTask(peer->state->calls().acceptIncomingCall()), std::nullopt);
    ASSERT_TRUE(processEventsUntil(
        [&] {
            return state->calls().callPhase() == CallPhase::connected
                && peer->state->calls().callPhase() == CallPhase::connected;
        },
        15000));
    ASSERT_TRUE(processEventsUntil([&] { return audioReceived(*state) > 20 && audioReceived(*peer->state) > 20; },
                                   15000))
        << audioReceived(*state) << " " << audioReceived(*peer->state);
    EXPECT_GE(requestsTo(QStringLiteral("GET /api/turn-credentials")), 1);

    runTask(state->calls().endCallFromScreen());
    EXPECT_EQ(state->calls().callPhase(), CallPhase::idle);
    EXPECT_FALSE(state->webRtc().hasPeerConnection());
    ASSERT_TRUE(processEventsUntil([&] { return peer->state->calls().callPhase() == CallPhase::idle; }));
    EXPECT_FALSE(peer->state->webRtc().hasPeerConnection());
    EXPECT_EQ(control.receivedEvents(QStringLiteral("call_hangup")).size(), 1u);
    EXPECT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/calls/end")) == 1; }));
}

} // namespace
} // namespace velmina::testing
