// Two people on the test server with real call media on this machine:
// Анна calls Boris, he answers, the connection comes up and carries sound
// both ways, and her hang-up ends the call at both ends. Test sources in,
// fake sinks out, only the loopback address gathered. Beside it another
// WebRTC library (aiortc, in a process of its own) calls Анна.

#include "state/chats/chats_test_support.h"
#include "state/session/second_device.h"
#include "support/generated_audio_devices.h"
#include "support/process_sockets.h"
#include "windows/received_media.h"

#include "services/call_services.h"
#include "state/calls/calls_state.h"
#include "state/settings/appearance_settings.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// How long a connection may take to come up and carry sound. On an idle
// machine it is well under a second; beside the full suites on two cores
// the handshakes and the first packets of three calls in a row took longer
// than 15 s. A bound, not a pause: each wait ends as soon as the sound came.
constexpr int kMediaFlowsMs = 45000;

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
            deps.callCapture = {QStringLiteral("audiotestsrc wave=square freq=650"), QStringLiteral("videotestsrc"), true,
                                QStringLiteral("videotestsrc pattern=ball"), QStringLiteral("fakesink sync=true")};
        })
    {
    }

    SecondDevice device;
    std::unique_ptr<AppState> &state = device.state;
};

// What the process holds: threads, open descriptors and UDP sockets.
struct Held {
    int threads = 0;
    int descriptors = 0;
    int udpSockets = 0;
};

Held heldNow()
{
    Held held;
    held.threads = static_cast<int>(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    held.descriptors = static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::Files).size());
    held.udpSockets = velmina::testing::ownUdpSockets();
    return held;
}

class CallsMediaServerTest : public ChatsTest {
protected:
    void SetUp() override
    {
        if (!systemCallMediaAvailable())
            GTEST_SKIP() << "no WebRTC library on this platform";
        ASSERT_NO_FATAL_FAILURE(ChatsTest::SetUp());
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
    static std::string logOf(AppState &s)
    {
        std::string out;
        for (const QString &line : s.calls().callActionLog())
            out += line.toStdString() + "\n";
        return out;
    }
    // Анна calls Boris, the sound flows, she hangs up and both are idle.
    void oneCall()
    {
        // A new call's session id is made from the time.
        clock.advance(1s);
        ASSERT_EQ(runTask(state->calls().startCall(kServerChat, QStringLiteral("audio"))), std::nullopt);
        ASSERT_TRUE(processEventsUntil([&] { return peer->state->calls().callPhase() == CallPhase::incomingRinging; }))
            << logOf(*state) << "\n--- Boris:\n" << logOf(*peer->state);
        ASSERT_EQ(runTask(peer->state->calls().acceptIncomingCall()), std::nullopt);
        ASSERT_TRUE(processEventsUntil([&] { return audioReceived(*state) > 20 && audioReceived(*peer->state) > 20; },
                                       kMediaFlowsMs))
            << "sound buffers at Анна " << audioReceived(*state) << ", at Boris " << audioReceived(*peer->state)
            << "; connected " << state->webRtc().isPeerConnected() << "/" << peer->state->webRtc().isPeerConnected()
            << "\n" << logOf(*state) << "\n--- Boris:\n" << logOf(*peer->state);
        runTask(state->calls().endCallFromScreen());
        ASSERT_TRUE(processEventsUntil([&] {
            return peer->state->calls().callPhase() == CallPhase::idle && !peer->state->webRtc().hasPeerConnection()
                && !state->webRtc().hasPeerConnection();
        }));
    }
    // Анна enters the team's group call with her microphone and leaves it.
    void oneGroupCall()
    {
        const QString team = QStringLiteral("6650a1f0c0ffee00000000c3");
        GroupCallService &calls = state->groupCalls();
        if (!calls.activeCallForChat(team)) {
            ASSERT_EQ(runTask(state->calls().startChatGroupCall(team)), std::nullopt);
        }
        const std::optional<Json> call = calls.activeCallForChat(team);
        ASSERT_TRUE(call);
        ASSERT_EQ(runTask(state->calls().joinGroupCallById(readText(*call, {"id"}))), std::nullopt);
        ASSERT_TRUE(processEventsUntil([&] { return calls.isRoomConnected() && calls.microphoneEnabled(); }));
        ASSERT_EQ(runTask(state->calls().leaveGroupCall()), std::nullopt);
        ASSERT_TRUE(processEventsUntil([&] { return !calls.room(); }));
    }
    std::unique_ptr<MediaPeer> peer;
};

// Calls give back what they took: after three calls and two group calls the
// process holds the threads and descriptors it held before them, and no UDP
// socket. The first call goes before the count: the media library's own
// threads and plugins stay with the process once loaded.
TEST_F(CallsMediaServerTest, CallsGiveBackTheirThreadsDescriptorsAndSockets)
{
    oneCall();
    oneGroupCall();
    if (HasFatalFailure())
        return;
    const Held before = heldNow();
    for (int i = 0; i < 3 && !HasFatalFailure(); ++i)
        oneCall();
    for (int i = 0; i < 2 && !HasFatalFailure(); ++i)
        oneGroupCall();
    if (HasFatalFailure())
        return;
    Held after;
    EXPECT_TRUE(processEventsUntil([&] {
        after = heldNow();
        return after.threads <= before.threads && after.descriptors <= before.descriptors && after.udpSockets == 0;
    }, 20000)) << "threads " << after.threads << " (" << before.threads << " before), descriptors " << after.descriptors
               << " (" << before.descriptors << "), UDP sockets " << after.udpSockets << ": "
               << velmina::testing::ownUdpSocketAddresses().join(QStringLiteral(", ")).toStdString();
}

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
        kMediaFlowsMs));
    ASSERT_TRUE(processEventsUntil([&] { return audioReceived(*state) > 20 && audioReceived(*peer->state) > 20; },
                                   kMediaFlowsMs))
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

// Анна's device has no camera at all.
class CallsWithoutACameraTest : public CallsMediaServerTest {
protected:
    void SetUp() override
    {
        callCapture.video = QStringLiteral("no device");
        ASSERT_NO_FATAL_FAILURE(CallsMediaServerTest::SetUp());
    }
};

// Her video call goes on with the sound alone, and she is told which
// device is missing rather than that the call failed.
TEST_F(CallsWithoutACameraTest, AVideoCallGoesOnWithSoundAndSaysTheCameraIsMissing)
{
    ASSERT_EQ(runTask(state->calls().startCall(kServerChat, QStringLiteral("video"))), std::nullopt);
    EXPECT_TRUE(state->notices().contains(QStringLiteral("Камера недоступна"))) << state->notices().join(u'|').toStdString();
    EXPECT_FALSE(state->notices().contains(QStringLiteral("Ошибка звонка")));
    ASSERT_TRUE(processEventsUntil([&] { return peer->state->calls().callPhase() == CallPhase::incomingRinging; }));
    ASSERT_EQ(runTask(peer->state->calls().acceptIncomingCall()), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return audioReceived(*state) > 20 && audioReceived(*peer->state) > 20; },
                                   kMediaFlowsMs))
        << audioReceived(*state) << " " << audioReceived(*peer->state);
    EXPECT_FALSE(state->webRtc().videoEnabled());
    runTask(state->calls().endCallFromScreen());
    EXPECT_TRUE(processEventsUntil([&] { return peer->state->calls().callPhase() == CallPhase::idle; }));
}

// Анна's device has no sound output: the output refuses to start.
class CallsWithoutAnOutputTest : public CallsMediaServerTest {
protected:
    void SetUp() override
    {
        callCapture.audioOutput = QStringLiteral("fakesink state-error=ready-to-paused");
        ASSERT_NO_FATAL_FAILURE(CallsMediaServerTest::SetUp());
    }
};

// The call goes on (her voice still reaches Boris), and she is told that
// she cannot hear him and why, once.
TEST_F(CallsWithoutAnOutputTest, ACallGoesOnAndSaysTheOtherPartyCannotBeHeard)
{
    const QString unheard = QStringLiteral("Нет устройства вывода звука: собеседника не слышно");
    ASSERT_EQ(runTask(state->calls().startCall(kServerChat, QStringLiteral("audio"))), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return peer->state->calls().callPhase() == CallPhase::incomingRinging; }));
    ASSERT_EQ(runTask(peer->state->calls().acceptIncomingCall()), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return audioReceived(*state) > 20 && audioReceived(*peer->state) > 20; },
                                   kMediaFlowsMs))
        << audioReceived(*state) << " " << audioReceived(*peer->state);
    EXPECT_TRUE(processEventsUntil([&] { return state->notices().contains(unheard); }))
        << state->notices().join(u'|').toStdString();
    EXPECT_EQ(state->notices().count(unheard), 1);
    EXPECT_FALSE(peer->state->notices().contains(unheard)) << "Boris's output plays";
    EXPECT_NE(state->calls().callPhase(), CallPhase::idle) << "the call did not go on";
    runTask(state->calls().endCallFromScreen());
    EXPECT_TRUE(processEventsUntil([&] { return peer->state->calls().callPhase() == CallPhase::idle; }));
}

// Анна's device offers a speaker and a microphone of the test's making
// beside its defaults: a sink that plays nowhere and a microphone that
// hears silence.
class CallsOnChosenDevicesTest : public CallsMediaServerTest {
protected:
    void SetUp() override
    {
        if (!offerGeneratedAudioDevices())
            GTEST_SKIP() << "no call media library to offer devices to";
        callCapture.audio = QStringLiteral("audiotestsrc wave=silence");
        ASSERT_NO_FATAL_FAILURE(CallsMediaServerTest::SetUp());
    }
};

// The speaker and the microphone she chose in the settings carry her next
// call: Boris's voice reaches the chosen speaker and not the default, and
// Boris hears the chosen microphone's tone. Her defaults take over, with a
// word for each, when the chosen ones are not there; "default" chooses
// them without a word.
TEST_F(CallsOnChosenDevicesTest, ACallPlaysOnTheChosenSpeakerAndHearsTheChosenMicrophone)
{
    const QString speakerGone = QStringLiteral("Выбранный динамик не найден: звонок звучит на устройстве по умолчанию");
    const QString microphoneGone =
        QStringLiteral("Выбранный микрофон не найден: звонок идёт через микрофон по умолчанию");
    // Where her call's sound goes: the generated devices, or her defaults
    // (standing in, with a word, for devices that are gone).
    enum class Plays { onChosen, onDefaults, onDefaultsTold };
    const std::tuple<QString, QString, Plays> cases[] = {
        {kGeneratedSpeaker, kGeneratedMicrophone, Plays::onChosen},
        {QStringLiteral("default"), QStringLiteral("default"), Plays::onDefaults},
        {QStringLiteral("Наушники в другой комнате"), QStringLiteral("Микрофон в шкафу"), Plays::onDefaultsTold},
    };
    for (const auto &[speaker, microphone, plays] : cases) {
        SCOPED_TRACE(speaker.toStdString());
        state->notices().clear();
        ASSERT_EQ(runTask(state->appearance().setAppearanceExtras({.microphoneId = microphone,
                                                                    .microphoneLabel = microphone,
                                                                    .speakerId = speaker,
                                                                    .speakerLabel = speaker})),
                  std::nullopt);
        const long long loudBefore = generatedSpeakerLoudBuffers();
        clock.advance(1s);
        ASSERT_EQ(runTask(state->calls().startCall(kServerChat, QStringLiteral("audio"))), std::nullopt);
        ASSERT_TRUE(processEventsUntil([&] { return peer->state->calls().callPhase() == CallPhase::incomingRinging; }));
        ASSERT_EQ(runTask(peer->state->calls().acceptIncomingCall()), std::nullopt);
        // Half a second of sound both ways, played at her output.
        ASSERT_TRUE(processEventsUntil([&] { return audioReceived(*state) > 50 && audioReceived(*peer->state) > 50
                                                    && playedPeakOf(state->webRtc()) > 0.05; },
                                       kMediaFlowsMs))
            << audioReceived(*state) << " " << audioReceived(*peer->state) << " " << playedPeakOf(state->webRtc()) << "\n"
            << logOf(*state);
        if (plays == Plays::onChosen) {
            EXPECT_TRUE(processEventsUntil([&] { return generatedSpeakerLoudBuffers() - loudBefore > 20; }))
                << "the chosen speaker played " << generatedSpeakerLoudBuffers() - loudBefore << " loud buffers";
            EXPECT_TRUE(processEventsUntil([&] { return playedPeakOf(peer->state->webRtc()) > 0.05; }))
                << "Boris hears her at " << playedPeakOf(peer->state->webRtc());
        } else {
            EXPECT_EQ(generatedSpeakerLoudBuffers(), loudBefore) << "the generated speaker played";
            EXPECT_LT(playedPeakOf(peer->state->webRtc()), 0.05) << "Boris hears the generated microphone";
        }
        const int told = plays == Plays::onDefaultsTold ? 1 : 0;
        EXPECT_EQ(state->notices().count(speakerGone), told) << state->notices().join(u'|').toStdString();
        EXPECT_EQ(state->notices().count(microphoneGone), told) << state->notices().join(u'|').toStdString();
        runTask(state->calls().endCallFromScreen());
        ASSERT_TRUE(processEventsUntil([&] {
            return peer->state->calls().callPhase() == CallPhase::idle && !peer->state->webRtc().hasPeerConnection()
                && !state->webRtc().hasPeerConnection();
        }));
    }
}

// A group call's room takes the speaker chosen before it was made: Boris's
// voice in the team's call reaches her generated speaker.
TEST_F(CallsOnChosenDevicesTest, AGroupCallPlaysOnTheChosenSpeaker)
{
    ASSERT_EQ(runTask(state->appearance().setAppearanceExtras({.speakerId = kGeneratedSpeaker, .speakerLabel = kGeneratedSpeaker})),
              std::nullopt);
    const QString team = QStringLiteral("6650a1f0c0ffee00000000c3");
    ASSERT_EQ(runTask(state->calls().startChatGroupCall(team)), std::nullopt);
    const std::optional<Json> call = state->groupCalls().activeCallForChat(team);
    ASSERT_TRUE(call);
    const QString id = readText(*call, {"id"});
    ASSERT_EQ(runTask(state->calls().joinGroupCallById(id)), std::nullopt);
    const long long loudBefore = generatedSpeakerLoudBuffers();
    runTask(peer->state->chats().refreshChats());
    ASSERT_EQ(runTask(peer->state->calls().joinGroupCallById(id)), std::nullopt);
    EXPECT_TRUE(processEventsUntil([&] { return generatedSpeakerLoudBuffers() - loudBefore > 20; }, kMediaFlowsMs))
        << "the chosen speaker played " << generatedSpeakerLoudBuffers() - loudBefore << " loud buffers";
    ASSERT_EQ(runTask(peer->state->calls().leaveGroupCall()), std::nullopt);
    ASSERT_EQ(runTask(state->calls().leaveGroupCall()), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return !state->groupCalls().room() && !peer->state->groupCalls().room(); }));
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
