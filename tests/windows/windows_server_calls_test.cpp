// Calls both ways, group calls and broadcasts of the Windows build under
// Wine with a Linux party over the test server: Анна's device here, the app's own state
// on the toolchain's GStreamer, and the other person's on Linux
// (linux_party/, started beside this program by with_linux_party.sh). Each
// side counts the picture and sound it receives; the Linux side says its
// count, or which broadcast it hosts, in the report file, where the Windows
// side says which broadcast it hosts.

#include "received_media.h"
#include "server_device.h"

#include "services/channel_broadcast_service.h"
#include "state/broadcasts/broadcasts_state.h"
#include "state/calls/calls_state.h"

#include <QtCore/QCoreApplication>
#include <gtest/gtest.h>

namespace velmina::server_calls_test {
namespace {

using namespace testing;

const QString kAnnaId = QStringLiteral("6650a1f0c0ffee0000000001");
const QString kBorisId = QStringLiteral("6650a1f0c0ffee0000000002");
const QString kEmmaId = QStringLiteral("6650a1f0c0ffee0000000004");
const QString kChatWithBoris = QStringLiteral("6650a1f0c0ffee00000000c1");
const QString kTeamChat = QStringLiteral("6650a1f0c0ffee00000000c3");

class WindowsServerCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        report = qEnvironmentVariable("VELMINA_PARTY_REPORT");
        if (!QCoreApplication::arguments().contains(QStringLiteral("--with-server")) || report.isEmpty())
            GTEST_SKIP() << "needs the test server and the Linux party (with_linux_party.sh)";
        ASSERT_TRUE(systemCallMediaAvailable()) << "the Windows build has no call media";
        ASSERT_TRUE(anna.signIn(kAnnaId));
    }

    // What the Linux side said; none before it has said it.
    std::optional<Json> partySaid() const { return readReport(report); }
    // The same, waited for while it gets there from Linux.
    std::optional<Json> awaitParty(int timeoutMs) const
    {
        std::optional<Json> said;
        processEventsUntil([&] { return (said = partySaid()).has_value(); }, timeoutMs);
        return said;
    }

    // A one-to-one call once it is placed or answered: connected, Boris's
    // picture and sound received and drawn here, the Linux side's word that
    // Анна's came there, and idle again after her hang-up.
    void expectPictureAndSoundBothWaysUntilHungUp(AppState &state)
    {
        EXPECT_TRUE(processEventsUntil([&] { return state.calls().callPhase() == CallPhase::connected; }, 240000))
            << "phase " << static_cast<int>(state.calls().callPhase());
        ReceivedMedia received;
        EXPECT_TRUE(processEventsUntil([&] {
            received = receivedBy(state.webRtc());
            return received.audio > 20 && received.video > 10;
        }, 90000)) << "received audio " << received.audio << ", video " << received.video;
        EXPECT_TRUE(processEventsUntil([&] { return !state.webRtc().remoteRenderer().frame().isNull(); }, 30000))
            << "no picture of Boris was drawn";
        // The party's count, not the word the Windows side may have left.
        std::optional<Json> there;
        EXPECT_TRUE(processEventsUntil([&] {
            there = partySaid();
            return there && there->contains("audio");
        }, 90000)) << "the Linux side never said it received Анна's media";
        if (there && there->contains("audio")) {
            EXPECT_TRUE(readInt(*there, {"audio"}) > 20 && readInt(*there, {"video"}) > 10)
                << "Boris received " << there->dump();
        }
        runTask(state.calls().endCallFromScreen(), 30000);
        EXPECT_EQ(state.calls().callPhase(), CallPhase::idle);
        EXPECT_FALSE(state.webRtc().hasPeerConnection());
    }

    ServerDevice anna;
    QString report;
};

TEST_F(WindowsServerCalls, AVideoCallToALinuxPartyCarriesPictureAndSoundBothWays)
{
    AppState &state = *anna.state;
    ASSERT_EQ(runTask(state.calls().startCall(kChatWithBoris, QStringLiteral("video")), 60000), std::nullopt);
    expectPictureAndSoundBothWaysUntilHungUp(state);
}

TEST_F(WindowsServerCalls, AVideoCallFromALinuxPartyRingsOnWindowsAndIsAnsweredWithPictureAndSoundBothWays)
{
    AppState &state = *anna.state;
    // Signed in and reachable: the Linux side may call now.
    ASSERT_TRUE(writeReport(report, Json{{"signedIn", true}})) << report.toStdString();
    ASSERT_TRUE(processEventsUntil([&] { return state.calls().callPhase() == CallPhase::incomingRinging; }, 240000))
        << "Boris's call did not ring; phase " << static_cast<int>(state.calls().callPhase());
    ASSERT_EQ(runTask(state.calls().acceptIncomingCall(), 60000), std::nullopt);
    expectPictureAndSoundBothWaysUntilHungUp(state);
}

TEST_F(WindowsServerCalls, AGroupCallJoinedOnWindowsCarriesPictureBothWaysWithALinuxParty)
{
    AppState &state = *anna.state;
    GroupCallService &calls = state.groupCalls();
    ASSERT_EQ(runTask(state.calls().startChatGroupCall(kTeamChat), 60000), std::nullopt);
    const std::optional<Json> call = calls.activeCallForChat(kTeamChat);
    ASSERT_TRUE(call);
    ASSERT_EQ(runTask(state.calls().joinGroupCallById(readText(*call, {"id"})), 60000), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return calls.isRoomConnected(); }, 60000));
    EXPECT_EQ(runTask(calls.toggleCamera(), 60000), std::nullopt);
    qint64 frames = 0;
    EXPECT_TRUE(processEventsUntil([&] { return (frames = groupVideoFramesOf(calls, kBorisId)) > 10; }, 240000))
        << "frames of Boris's picture: " << frames;
    const std::optional<Json> there = awaitParty(120000);
    EXPECT_TRUE(there) << "the Linux side never said it saw Анна";
    if (there) {
        EXPECT_GT(readInt(*there, {"video"}).value_or(0), 10) << "Boris saw " << there->dump();
    }
    EXPECT_EQ(runTask(state.calls().leaveGroupCall(), 30000), std::nullopt);
    EXPECT_FALSE(calls.room());
}

TEST_F(WindowsServerCalls, ABroadcastWatchedOnWindowsShowsTheLinuxHostsPicture)
{
    AppState &state = *anna.state;
    const std::optional<Json> live = awaitParty(120000);
    ASSERT_TRUE(live) << "the Linux side never went live";
    const QString broadcast = readText(*live, {"broadcast"});
    ASSERT_FALSE(broadcast.isEmpty()) << live->dump();
    // The channel was made for this run, after the sign-in's list.
    runTask(state.chats().refreshChats(), 30000);
    ASSERT_EQ(runTask(state.broadcasts().joinChannelBroadcast(broadcast), 60000), std::nullopt);
    qint64 frames = 0;
    EXPECT_TRUE(processEventsUntil([&] { return (frames = receivedFromHost(state.channelBroadcasts(), kEmmaId).video) > 10; },
                                   120000))
        << "frames of the host's picture: " << frames;
    EXPECT_EQ(runTask(state.broadcasts().leaveBroadcastLiveSession(broadcast), 30000), std::nullopt);
}

TEST_F(WindowsServerCalls, ABroadcastHostedOnWindowsIsSeenAndHeardByALinuxViewer)
{
    AppState &state = *anna.state;
    const QString channel = readText(control("POST", QStringLiteral("/__test/chat"),
                                             Json{{"type", "channel"}, {"name", "Эфиры Анны"},
                                                  {"owner", kAnnaId.toStdString()},
                                                  {"participants", Json::array({kAnnaId.toStdString(),
                                                                                kEmmaId.toStdString()})}}),
                                     {"chatId"});
    ASSERT_FALSE(channel.isEmpty());
    runTask(state.chats().refreshChats(), 30000);
    ASSERT_EQ(runTask(state.broadcasts().startChannelBroadcast(channel, QStringLiteral("video"),
                                                               QStringLiteral("Эфир из Windows")),
                      60000),
              std::nullopt);
    const std::optional<ChannelBroadcast> &live = state.channelBroadcasts().currentBroadcast();
    ASSERT_TRUE(live);
    ASSERT_TRUE(writeReport(report, Json{{"broadcast", live->id.toStdString()}})) << report.toStdString();
    std::optional<Json> there;
    EXPECT_TRUE(processEventsUntil([&] {
        there = partySaid();
        return there && there->contains("video");
    }, 240000)) << "the Linux viewer never said what it received";
    if (there && there->contains("video")) {
        EXPECT_TRUE(readInt(*there, {"audio"}) > 20 && readInt(*there, {"video"}) > 10) << "Эмма received " << there->dump();
    }
    EXPECT_EQ(runTask(state.broadcasts().endBroadcast(live->id), 30000), std::nullopt);
}

} // namespace
} // namespace velmina::server_calls_test
