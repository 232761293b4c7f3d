// The Linux party of the Windows build's calls over the test server: another
// person's device on this system's own call media, beside a Windows test
// program under Wine (tests/windows/with_linux_party.sh runs both). Each
// test plays the other end of one of the Windows tests: it answers, joins or
// hosts, counts what arrives, says so (or what to join) in the report file
// the Windows side waits for, and stays until that side has gone.

#include "../received_media.h"
#include "state/session/second_device.h"

#include "services/broadcast_peer_media.h"
#include "services/channel_broadcast_service.h"
#include "state/broadcasts/broadcasts_state.h"
#include "state/calls/calls_state.h"
#include "state/chats/chats_state.h"
#include "state/session/session_state.h"

#include <QtNetwork/QSslCertificate>

namespace velmina::testing {
namespace {

const QString kAnnaId = QStringLiteral("6650a1f0c0ffee0000000001");
const QString kBorisId = QStringLiteral("6650a1f0c0ffee0000000002");
const QString kEmmaId = QStringLiteral("6650a1f0c0ffee0000000004");
const QString kChatWithAnna = QStringLiteral("6650a1f0c0ffee00000000c1");
const QString kTeamChat = QStringLiteral("6650a1f0c0ffee00000000c3");
// The Windows program starts under Wine and loads its media before it acts.
constexpr int kWindowsSideMs = 240000;

// The test server's CA as this system names it (the wrapper names it for
// Wine, on drive Z:).
QSslConfiguration serverTls()
{
    QString ca = qEnvironmentVariable("VELMINA_EXTRA_CA");
    if (ca.startsWith(QLatin1String("Z:")))
        ca.remove(0, 2);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates(config.caCertificates() + QSslCertificate::fromPath(ca, QSsl::Pem));
    return config;
}

class LinuxCallParty : public ::testing::Test {
protected:
    void SetUp() override
    {
        origin = qEnvironmentVariable("VELMINA_API_ORIGIN");
        report = qEnvironmentVariable("VELMINA_PARTY_REPORT");
        if (origin.isEmpty() || report.isEmpty())
            GTEST_SKIP() << "run beside a Windows test by with_linux_party.sh";
        device = std::make_unique<SecondDevice>(clock, origin, serverTls());
    }
    void TearDown() override { device.reset(); }

    AppState &self() { return *device->state; }

    // A /__test/ record or switch of the server; null unless it answered 200.
    Json control(const QString &path, const Json &body)
    {
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(origin + path);
        request.body = QByteArray::fromStdString(dumpJson(body));
        setHeader(request.headers, "content-type", "application/json");
        const HttpResult result = runTask(device->transport.send(request));
        return result.isResponse() && result.response().status == 200 ? result.response().body : Json();
    }

    // Signed in with a token of the server's, the socket up and the chats loaded.
    void signIn(const QString &userId)
    {
        const Json token = control(QStringLiteral("/__test/token"), Json{{"userId", userId.toStdString()}});
        ASSERT_TRUE(token.is_object()) << "no token for " << userId.toStdString();
        runTask(self().session().activateAccount(User::make({.id = userId}),
                                                 QString::fromStdString(token["token"].get<std::string>()),
                                                 QString::fromStdString(token["refreshToken"].get<std::string>())));
        spawnDetached(self().session().ensureSocketConnected());
        ASSERT_TRUE(processEventsUntil([&] { return self().session().socketConnectedFlag(); }));
        clock.advance(std::chrono::milliseconds(100));
        runTask(self().chats().refreshChats());
    }

    QString origin;
    QString report;
    FakeClock clock;
    std::unique_ptr<SecondDevice> device;
};

// Boris answers Анна's call from Windows, receives what it carries, says
// how much, and is idle again once she has hung up.
void answerAndCount(AppState &boris, const QString &report, bool video)
{
    ASSERT_TRUE(processEventsUntil([&] { return boris.calls().callPhase() == CallPhase::incomingRinging; },
                                   kWindowsSideMs))
        << "no call from the Windows side";
    ASSERT_EQ(runTask(boris.calls().acceptIncomingCall()), std::nullopt);
    ReceivedMedia received;
    ASSERT_TRUE(processEventsUntil([&] {
        received = receivedBy(boris.webRtc());
        return received.audio > 20 && (!video || received.video > 10);
    }, 90000)) << "received audio " << received.audio << ", video " << received.video;
    ASSERT_TRUE(writeReport(report, Json{{"audio", received.audio}, {"video", received.video}})) << report.toStdString();
    EXPECT_TRUE(processEventsUntil([&] { return boris.calls().callPhase() == CallPhase::idle; }, 120000))
        << "the call did not end with the caller's hang-up";
}

TEST_F(LinuxCallParty, AnswersTheCallReceivesPictureAndSoundAndEndsWithTheCaller)
{
    signIn(kBorisId);
    answerAndCount(self(), report, true);
}

// The whole program's call from the chat's header, which is a voice call.
TEST_F(LinuxCallParty, AnswersTheVoiceCallHearsTheCallerAndEndsWithTheCaller)
{
    signIn(kBorisId);
    answerAndCount(self(), report, false);
}

// Boris calls Анна, whose device is on Windows, once she has said she is
// there: she answers, and he counts what her side sends, says how much and
// is idle again once she has hung up.
TEST_F(LinuxCallParty, CallsTheWindowsSideWithVideoCountsWhatComesAndEndsWithTheAnswerer)
{
    signIn(kBorisId);
    ASSERT_TRUE(processEventsUntil([&] { return readReport(report).has_value(); }, kWindowsSideMs))
        << "the Windows side never said it was signed in";
    AppState &boris = self();
    ASSERT_EQ(runTask(boris.calls().startCall(kChatWithAnna, QStringLiteral("video"))), std::nullopt);
    ReceivedMedia received;
    ASSERT_TRUE(processEventsUntil([&] {
        received = receivedBy(boris.webRtc());
        return received.audio > 20 && received.video > 10;
    }, kWindowsSideMs)) << "received audio " << received.audio << ", video " << received.video;
    ASSERT_TRUE(writeReport(report, Json{{"audio", received.audio}, {"video", received.video}})) << report.toStdString();
    EXPECT_TRUE(processEventsUntil([&] { return boris.calls().callPhase() == CallPhase::idle; }, 120000))
        << "the call did not end with the answerer's hang-up";
}

// Анна starts the team's group call on Windows: Boris joins it with his
// camera, receives her picture, says how much, and leaves once she has gone.
TEST_F(LinuxCallParty, JoinsTheTeamsGroupCallWithItsCameraAndSeesTheCaller)
{
    signIn(kBorisId);
    GroupCallService &calls = self().groupCalls();
    ASSERT_TRUE(processEventsUntil([&] { return calls.activeCallForChat(kTeamChat).has_value(); }, kWindowsSideMs))
        << "no group call started from the Windows side";
    ASSERT_EQ(runTask(self().calls().joinGroupCallById(readText(*calls.activeCallForChat(kTeamChat), {"id"}))),
              std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return calls.isRoomConnected(); }, 30000));
    EXPECT_EQ(runTask(calls.toggleCamera()), std::nullopt);
    qint64 frames = 0;
    ASSERT_TRUE(processEventsUntil([&] { return (frames = groupVideoFramesOf(calls, kAnnaId)) > 10; }, 120000))
        << "frames of Анна's picture: " << frames;
    ASSERT_TRUE(writeReport(report, Json{{"video", frames}})) << report.toStdString();
    EXPECT_TRUE(processEventsUntil([&] {
        const QList<GroupCallParticipant> there = calls.participants();
        return std::none_of(there.begin(), there.end(), [](const auto &p) { return p.identity == kAnnaId; });
    }, 120000)) << "Анна did not leave";
    EXPECT_EQ(runTask(self().calls().leaveGroupCall()), std::nullopt);
}

// Эмма goes live in a channel Анна reads, says which broadcast it is, and
// ends it once Анна, who watched it on Windows, has left.
TEST_F(LinuxCallParty, HostsABroadcastUntilTheViewerHasWatchedAndLeft)
{
    const QString channel = readText(control(QStringLiteral("/__test/chat"),
                                             Json{{"type", "channel"}, {"name", "Новости Velmina"},
                                                  {"owner", kEmmaId.toStdString()},
                                                  {"participants", Json::array({kEmmaId.toStdString(),
                                                                                kAnnaId.toStdString()})}}),
                                     {"chatId"});
    ASSERT_FALSE(channel.isEmpty());
    signIn(kEmmaId);
    ASSERT_EQ(runTask(self().broadcasts().startChannelBroadcast(channel, QStringLiteral("video"),
                                                                QStringLiteral("Вечерний эфир"))),
              std::nullopt);
    const std::optional<ChannelBroadcast> &live = self().channelBroadcasts().currentBroadcast();
    ASSERT_TRUE(live);
    auto *media = dynamic_cast<BroadcastPeerMedia *>(&self().channelBroadcasts().media());
    ASSERT_TRUE(media) << "the state's own broadcast media";
    ASSERT_TRUE(writeReport(report, Json{{"broadcast", live->id.toStdString()}, {"channel", channel.toStdString()}}));
    ASSERT_TRUE(processEventsUntil([&] { return media->peerCount() == 1; }, kWindowsSideMs))
        << "no viewer came from the Windows side";
    EXPECT_TRUE(processEventsUntil([&] { return media->peerCount() == 0; }, 120000)) << "the viewer did not leave";
}

// Анна hosts a broadcast on Windows in a channel Эмма reads and says which:
// Эмма watches it here, says how much of its picture and sound came, and
// leaves.
TEST_F(LinuxCallParty, WatchesTheBroadcastHostedOnWindowsAndSaysWhatCame)
{
    std::optional<Json> said;
    ASSERT_TRUE(processEventsUntil([&] { return (said = readReport(report)).has_value(); }, kWindowsSideMs))
        << "the Windows side never went live";
    const QString broadcast = readText(*said, {"broadcast"});
    ASSERT_FALSE(broadcast.isEmpty()) << said->dump();
    signIn(kEmmaId);
    ASSERT_EQ(runTask(self().broadcasts().joinChannelBroadcast(broadcast)), std::nullopt);
    ReceivedMedia received;
    ASSERT_TRUE(processEventsUntil([&] {
        received = receivedFromHost(self().channelBroadcasts(), kAnnaId);
        return received.audio > 20 && received.video > 10;
    }, 120000)) << "received audio " << received.audio << ", video " << received.video;
    ASSERT_TRUE(writeReport(report, Json{{"audio", received.audio}, {"video", received.video}})) << report.toStdString();
    EXPECT_EQ(runTask(self().broadcasts().leaveBroadcastLiveSession(broadcast)), std::nullopt);
}

} // namespace
} // namespace velmina::testing
