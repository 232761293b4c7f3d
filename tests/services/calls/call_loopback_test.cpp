// Two call media on this machine, their signalling wired to each other,
// over the system's layer: test tones in (of two pitches, so that neither
// echo canceller takes the other's voice for its own echo), outputs that
// keep a device's pace and play nowhere, only the loopback address gathered.

#include "services/webrtc_service.h"

#include "support/process_sockets.h"
#include "support/test_support.h"
#include "utils/async.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>
#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace velmina;
using namespace velmina::testing;

namespace {

qint64 received(WebRTCService &media, const char *kind)
{
    const MediaStreamPtr &remote = media.remoteStream();
    if (!remote)
        return 0;
    const auto tracks = QLatin1String(kind) == QLatin1String("audio") ? remote->audioTracks() : remote->videoTracks();
    qint64 total = 0;
    for (const auto &track : tracks)
        total += track->buffersReceived();
    return total;
}

// How loud the other party is at this side's output.
double played(WebRTCService &media)
{
    const MediaStreamPtr &remote = media.remoteStream();
    double loudest = 0;
    if (remote)
        for (const auto &track : remote->audioTracks())
            loudest = std::max(loudest, track->playedPeak());
    return loudest;
}

// A tone at 0.8 of full scale stays well above this after the voice
// processing; the output's own silence is exactly 0.
constexpr double kHeard = 0.05;
constexpr double kSilence = 0.001;

class CallLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!systemCallMediaAvailable())
            GTEST_SKIP() << "no WebRTC library on this platform";
        const auto sources = [](const char *tone) {
            return CaptureSources{.audio = QString::fromLatin1(tone), .video = QStringLiteral("videotestsrc"),
                                  .loopbackOnly = true, .audioOutput = QStringLiteral("fakesink sync=true")};
        };
        anna = std::make_unique<WebRTCService>(clock, Json::array(),
                                               makeSystemPeerConnectionFactory(sources("audiotestsrc wave=sine freq=440")));
        boris = std::make_unique<WebRTCService>(
            clock, Json::array(), makeSystemPeerConnectionFactory(sources("audiotestsrc wave=square freq=650")));
        wire(*anna, *boris, QStringLiteral("anna"));
        wire(*boris, *anna, QStringLiteral("boris"));
    }
    void TearDown() override
    {
        if (anna)
            runTask(anna->closeMedia());
        if (boris)
            runTask(boris->closeMedia());
    }

    // What one side sends reaches the other on a later turn, as over a socket.
    void wire(WebRTCService &from, WebRTCService &to, QString self)
    {
        from.configure(CallMediaCallbacks{
            .sendSignal =
                [this, &to, self](const QString &event, const Json &payload) {
                    sentEvents << event;
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [this, &to, self, event, payload] { deliver(to, self, event, payload); }, Qt::QueuedConnection);
                },
            .fetchIceConfiguration = {},
            .onMediaConnectionChanged = {},
            .isSignalingConnected = [] { return true; },
            .onLog = {},
        });
    }
    void deliver(WebRTCService &to, const QString &from, const QString &event, const Json &payload)
    {
        if (event == QLatin1String("call_offer") && readFlag(payload, {"isRenegotiation"}))
            spawnDetached(to.handleRenegotiationOffer(readText(payload, {"callSessionId"}),
                                                      readText(payload, {"chatId"}), from,
                                                      readFlag(payload, {"isVideo"}), payload["offer"]));
        else if (event == QLatin1String("call_offer"))
            spawnDetached(to.answerCall(readText(payload, {"callSessionId"}), readText(payload, {"chatId"}),
                                        readFlag(payload, {"isVideo"}), payload["offer"], from));
        else if (event == QLatin1String("call_answer"))
            spawnDetached(to.handleAnswer(payload["answer"]));
        else if (event == QLatin1String("ice_candidate"))
            spawnDetached(to.addRemoteCandidate(payload["candidate"]));
        else if (event == QLatin1String("call_video_state"))
            to.setRemoteVideoEnabled(readFlag(payload, {"enabled"}));
    }

    void connectAudioCall()
    {
        runTask(anna->startCall(QStringLiteral("m-loop"), QStringLiteral("chat"), QStringLiteral("boris"), false));
        ASSERT_TRUE(processEventsUntil([&] { return anna->isPeerConnected() && boris->isPeerConnected(); }, 15000))
            << "connected: " << anna->isPeerConnected() << boris->isPeerConnected();
        ASSERT_TRUE(processEventsUntil([&] { return received(*anna, "audio") > 20 && received(*boris, "audio") > 20; },
                                       15000));
    }

    SystemClock clock;
    std::unique_ptr<WebRTCService> anna;
    std::unique_ptr<WebRTCService> boris;
    QStringList sentEvents;
};

TEST_F(CallLoopbackTest, AudioFlowsBothWaysAndMuteStopsSending)
{
    connectAudioCall();
    if (HasFatalFailure())
        return;
    anna->toggleMicrophone();
    ASSERT_TRUE(anna->micMuted());
    // What was under way when the valve closed may still arrive while Boris
    // sends a second's worth; in the second after that nothing of Anna's may.
    const qint64 fromBoris = received(*anna, "audio");
    ASSERT_TRUE(processEventsUntil([&] { return received(*anna, "audio") > fromBoris + 50; }, 15000));
    const qint64 drained = received(*boris, "audio");
    ASSERT_TRUE(processEventsUntil([&] { return received(*anna, "audio") > fromBoris + 100; }, 15000));
    const qint64 settled = received(*boris, "audio");
    EXPECT_EQ(settled, drained) << "a muted microphone sends nothing";
    anna->toggleMicrophone();
    EXPECT_TRUE(processEventsUntil([&] { return received(*boris, "audio") > settled + 20; }, 15000));
}

// What the other party says is played, not only delivered: the level at
// Boris's output rises above silence with Anna's tone and falls to silence
// while her microphone is off.
TEST_F(CallLoopbackTest, TheOtherPartyIsHeardAtTheOutputAndHerMuteIsSilence)
{
    connectAudioCall();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(processEventsUntil([&] { return played(*boris) > kHeard && played(*anna) > kHeard; }, 15000))
        << "at Boris's output " << played(*boris) << ", at Anna's " << played(*anna);
    anna->toggleMicrophone();
    EXPECT_TRUE(processEventsUntil([&] { return played(*boris) < kSilence; }, 15000))
        << "her muted microphone still plays at " << played(*boris);
    EXPECT_TRUE(processEventsUntil([&] { return played(*anna) > kHeard; })) << "Boris's voice went with her microphone";
    anna->toggleMicrophone();
    EXPECT_TRUE(processEventsUntil([&] { return played(*boris) > kHeard; }, 15000));
}

// The process's own processor time so far, in milliseconds.
qint64 cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return qint64(t.tv_sec) * 1000 + t.tv_usec / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The output plays from the moment it starts. A mixer that started at the
// clock's zero first made up every second since the machine booted in
// silence, as fast as the processor allowed, and played the voices only
// after it: seconds of cores spun and no sound at each call's start (hours
// on a machine up for days). Two calls' worth of media on test sources
// take a fraction of the time they run.
TEST_F(CallLoopbackTest, TheOutputPlaysFromNowWithoutMakingUpTheTimeSinceBoot)
{
    const qint64 cpuBefore = cpuMs();
    QElapsedTimer wall;
    wall.start();
    connectAudioCall();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(processEventsUntil([&] { return played(*boris) > kHeard && played(*anna) > kHeard; }, 15000));
    const qint64 spent = cpuMs() - cpuBefore;
    EXPECT_LT(spent, wall.elapsed()) << spent << " ms of processor time in " << wall.elapsed() << " ms";
}

// The next call of the same two devices is heard as well: the output of
// the first is gone with it, and the next one's mix plays from the start.
TEST_F(CallLoopbackTest, TheNextCallIsHeardToo)
{
    connectAudioCall();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(processEventsUntil([&] { return played(*boris) > kHeard; }, 15000)) << played(*boris);
    runTask(anna->closeMedia());
    runTask(boris->closeMedia());
    runTask(anna->startCall(QStringLiteral("m-loop-next"), QStringLiteral("chat"), QStringLiteral("boris"), false));
    ASSERT_TRUE(processEventsUntil([&] { return anna->isPeerConnected() && boris->isPeerConnected(); }, 15000));
    ASSERT_TRUE(processEventsUntil([&] { return received(*anna, "audio") > 20 && received(*boris, "audio") > 20; },
                                   15000));
    EXPECT_TRUE(processEventsUntil([&] { return played(*boris) > kHeard && played(*anna) > kHeard; }, 15000))
        << "at Boris's output " << played(*boris) << ", at Anna's " << played(*anna) << "; received "
        << received(*boris, "audio") << " and " << received(*anna, "audio") << " buffers";
}

// A call gathers its candidates without UPnP: no SSDP socket (port 1900).
TEST_F(CallLoopbackTest, ACallOpensNoUpnpSockets)
{
    connectAudioCall();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(velmina::testing::ownUdpSockets(1900), 0);
}

TEST_F(CallLoopbackTest, TheCameraTurnedOnMidCallBringsVideo)
{
    connectAudioCall();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(runTask(anna->toggleVideo()), std::nullopt);
    EXPECT_TRUE(anna->videoEnabled());
    ASSERT_TRUE(processEventsUntil([&] { return received(*boris, "video") > 5; }, 15000));
    EXPECT_TRUE(boris->remoteVideoEnabled());
    EXPECT_TRUE(processEventsUntil([&] { return !boris->remoteRenderer().frame().isNull(); }, 15000));
    EXPECT_EQ(sentEvents.count(QStringLiteral("call_video_state")), 1);
}

} // namespace

namespace {

QCoro::Task<QString> answerToOfferWithOpusOn96()
{
    const CaptureSources sources{.audio = QStringLiteral("audiotestsrc"), .video = QStringLiteral("videotestsrc"),
                                 .loopbackOnly = true, .audioOutput = QStringLiteral("fakesink sync=true")};
    auto offering = makeSystemPeerConnectionFactory(sources);
    auto answering = makeSystemPeerConnectionFactory(sources);
    auto capture = offering->getUserMedia(Json{{"audio", true}, {"video", false}});
    const MediaStreamPtr local = co_await std::move(capture);
    auto making = offering->createPeerConnection(Json{{"iceServers", Json::array()}}, Json::object());
    const PeerConnectionPtr caller = co_await std::move(making);
    auto adding = caller->addTrack(local->audioTracks().front(), local);
    co_await std::move(adding);
    auto creating = caller->createOffer(Json::object());
    SessionDescription offer = co_await std::move(creating);
    // Another client numbers opus 96; our own offer says 111.
    offer.sdp.replace(QRegularExpression(QStringLiteral("\\b111\\b")), QStringLiteral("96"));

    auto making2 = answering->createPeerConnection(Json{{"iceServers", Json::array()}}, Json::object());
    const PeerConnectionPtr callee = co_await std::move(making2);
    auto remote = callee->setRemoteDescription(offer);
    co_await std::move(remote);
    auto capture2 = answering->getUserMedia(Json{{"audio", true}, {"video", false}});
    const MediaStreamPtr own = co_await std::move(capture2);
    auto adding2 = callee->addTrack(own->audioTracks().front(), own);
    co_await std::move(adding2);
    auto answeringTask = callee->createAnswer();
    const SessionDescription answer = co_await std::move(answeringTask);
    auto closing = caller->close();
    co_await std::move(closing);
    auto closing2 = callee->close();
    co_await std::move(closing2);
    co_return answer.sdp;
}

TEST(CallLayerTest, AnAnswerKeepsTheOffersPayloadTypes)
{
    if (!systemCallMediaAvailable())
        GTEST_SKIP() << "no WebRTC library on this platform";
    const QString answer = runTask(answerToOfferWithOpusOn96());
    EXPECT_TRUE(answer.contains(QRegularExpression(QStringLiteral("m=audio \\d+ [A-Z/]+ 96\\b")))) << answer.toStdString();
    EXPECT_TRUE(answer.contains(QRegularExpression(QStringLiteral("a=rtpmap:96 OPUS/48000"),
                                                   QRegularExpression::CaseInsensitiveOption)));
}

} // namespace
