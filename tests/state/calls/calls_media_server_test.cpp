// Two people on the test server with real call media on this machine:
// Анна calls Boris, he answers, the connection comes up and carries sound
// both ways, and her hang-up ends the call at both ends. Test sources in,
// fake sinks out, only the loopback address gathered. Beside it another
// WebRTC library (aiortc, in a process of its own) calls Анна.

#include "state/chats/chats_test_support.h"
#include "state/session/second_device.h"

#include "services/call_services.h"
#include "state/calls/calls_state.h"

#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>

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
        : device(clock, [](AppStateDeps &deps) {
            deps.callIce = {.defaultIceServers = Json::array(), .loopbackOnly = true};
            deps.callCapture = {QStringLiteral("audiotestsrc wave=square"), QStringLiteral("videotestsrc"), true};
        })
    {
    }

    SecondDevice device;
    std::unique_ptr<AppState> &state = device.state;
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

// Another WebRTC library calls Анна: aiortc numbers opus 96 and puts its
// candidates in the offer. Her answer keeps 96 and its audio arrives there.
TEST_F(CallsMediaServerTest, AnotherClientsOfferWithOpusOn96IsAnsweredOn96AndHearsUs)
{
    const QString script = QStringLiteral(VELMINA_AIORTC_CALLER);
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
        || QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import aiortc, socketio")}) != 0)
        GTEST_SKIP() << "python3-aiortc and python3-socketio are not installed";
    peer.reset();
    QProcess caller;
    caller.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    caller.start(QStringLiteral("/usr/bin/python3"),
                 {script, TestServer::instance().origin(), TestServer::instance().caPath(), tokensFor(kBoris).access, kAnna,
                  kServerChat, QStringLiteral("m-aiortc")});
    QStringList lines;
    auto readLines = [&] {
        while (caller.canReadLine())
            lines << QString::fromUtf8(caller.readLine()).trimmed();
    };
    auto has = [&](const char *key) {
        readLines();
        return std::any_of(lines.begin(), lines.end(), [&](const QString &l) {
            const auto j = parseJson(l.toUtf8());
            return j && j->contains(key);
        });
    };
    ASSERT_TRUE(processEventsUntil([&] { return state->calls().callPhase() == CallPhase::incomingRinging || has("error"); },
                                   20000))
        << lines.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(runTask(state->calls().acceptIncomingCall()), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return has("frames") || has("error"); }, 30000))
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(has("error")) << lines.join(QLatin1Char('\n')).toStdString();
    QString answer;
    for (const QString &l : lines)
        if (const auto j = parseJson(l.toUtf8()); j && j->contains("answer"))
            answer = readText(*j, {"answer"});
    EXPECT_TRUE(answer.contains(QRegularExpression(QStringLiteral("m=audio \\d+ [A-Z/]+ 96\\b")))) << answer.toStdString();
    caller.waitForFinished(10000);
    runTask(state->calls().endCallFromScreen());
}

} // namespace
} // namespace velmina::testing
