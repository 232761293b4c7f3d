/*
 * Drives a WebRTCService through a one-to-one call against the scripted peer connection layer and
 * a fake clock, and checks what it sends, which media it holds and when it retries. Outgoing
 * signals are appended to one list, so the tests can compare their order as well as their content.
 * Incoming events are produced by calling the service directly or by having the fake connection
 * report a state or gather a candidate. A test that needs two operations to overlap names a step
 * in the script, starts the call without waiting for it, and releases the step later. The recovery
 * tests advance the clock by exact delays.
 */
#include "services/webrtc_service.h"

#include "support/fake_clock.h"
#include "services/calls/fake_peer_connection.h"
#include "services/call_audio_ownership.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace velmina;
using namespace velmina::testing;

namespace {

struct Sent {
    QString event;
    Json payload;
};

class CallMediaTest : public ::testing::Test {
protected:
    CallMediaTest()
    {
        // The service takes ownership of the layer. The raw pointer stays behind so tests can
        // reach the fake connections, and it is valid only while the service lives.
        auto layer = std::make_unique<FakePeerConnections>(script);
        factory = layer.get();
        service = std::make_unique<WebRTCService>(clock, Json::array(), std::move(layer));
        service->setCallAudio(&audio);
        // Stands for another user of audio: it runs when the call claims the audio, which is how a
        // test sees the claim happen.
        audio.addPauseHandler(this, [this]() -> QCoro::Task<> {
            ++pauses;
            co_return;
        });
        // Signals are recorded instead of sent, and the connection check reads socketUp, so a test
        // can take the socket down in the middle of a call.
        service->configure(CallMediaCallbacks{
            .sendSignal = [this](const QString &e, const Json &p) { sent.push_back({e, p}); },
            .fetchIceConfiguration = []() -> QCoro::Task<Json> { co_return Json::object(); },
            .onMediaConnectionChanged = [this] { ++connectionReports; },
            .isSignalingConnected = [this] { return socketUp; },
            .onLog = [this](const QString &line) { logLines << line; },
        });
    }

    // Runs the start to its end, so the offer is already in the sent list on return. A test that
    // holds a step has to call startCall itself, because a held start does not finish until it is
    // released.
    void start(bool video = false)
    {
        runTask(service->startCall(QStringLiteral("m-1"), QStringLiteral("chat"), QStringLiteral("boris"), video));
    }
    QStringList events() const
    {
        QStringList out;
        for (const Sent &s : sent)
            out << s.event;
        return out;
    }
    int count(const QString &event) const { return static_cast<int>(events().count(event)); }
    // The text of the description is what tells one answer from another: the default stands for a
    // repeated delivery, another text for a new answer.
    Json answer(const char *sdp = "v=0 theirs") const { return Json{{"sdp", sdp}, {"type", "answer"}}; }

    FakeClock clock;
    // The layer keeps a reference to the script and the service gets a pointer to the audio. Both
    // are declared before the service, so they are destroyed after it.
    FakeLayerScript script;
    FakePeerConnections *factory = nullptr;
    CallAudioOwnership audio;
    std::unique_ptr<WebRTCService> service;
    std::vector<Sent> sent;
    QStringList logLines;
    int pauses = 0;
    int connectionReports = 0;
    bool socketUp = true;
};

TEST_F(CallMediaTest, AStartSendsTheOfferWithTheCallsIdentityAndClaimsTheAudio)
{
    start();
    ASSERT_EQ(events(), QStringList{QStringLiteral("call_offer")});
    const Json &offer = sent[0].payload;
    EXPECT_EQ(offer["to"], "boris");
    EXPECT_EQ(offer["chatId"], "chat");
    EXPECT_EQ(offer["isVideo"], false);
    // The key is absent from a first offer, not false. Offers sent later in the same call carry it
    // as true.
    EXPECT_FALSE(offer.contains("isRenegotiation"));
    EXPECT_EQ(offer["callSessionId"], "m-1");
    EXPECT_EQ(offer["offer"]["type"], "offer");
    EXPECT_TRUE(audio.hasOwners());
    EXPECT_EQ(pauses, 1);
    EXPECT_FALSE(service->speakerphoneOn());
    EXPECT_FALSE(service->videoEnabled());
}

// A teardown runs to its end while the start is suspended. The start must notice that when it
// resumes, give back what it obtained in the meantime, and fail with CALL_MEDIA_CLOSED instead of
// sending an offer.
TEST_F(CallMediaTest, ATeardownDuringEachStepOfTheStartFailsItClosedAndLeavesNothing)
{
    for (const char *step : {"getUserMedia", "createPeerConnection", "addTrack audio", "createOffer",
                             "setLocalDescription"}) {
        SCOPED_TRACE(step);
        // The script clears this name once the step is reached, so it has to be set again for each
        // round.
        script.holding = QString::fromLatin1(step);
        auto starting =
            service->startCall(QStringLiteral("m-1"), QStringLiteral("chat"), QStringLiteral("boris"), false);
        // The completion exists only once the start has reached the named step. Closing earlier
        // would test a different moment from the one the trace names.
        ASSERT_TRUE(processEventsUntil([&] { return script.held && !script.held->isCompleted(); }));
        runTask(service->closeMedia());
        script.release();
        try {
            runTask(std::move(starting));
            ADD_FAILURE() << "the start went on";
        } catch (const std::runtime_error &error) {
            EXPECT_STREQ(error.what(), "CALL_MEDIA_CLOSED");
        }
        EXPECT_FALSE(service->hasPeerConnection());
        EXPECT_EQ(service->localStream(), nullptr);
        // The fake creates its stream after the held step is released. In the getUserMedia round
        // the stream therefore appears after the teardown has finished, and the start itself must
        // dispose of it.
        EXPECT_EQ(script.liveStreams, 0);
        EXPECT_FALSE(audio.hasOwners());
        EXPECT_EQ(count(QStringLiteral("call_offer")), 0);
        // The list grows over the rounds, so connections of earlier rounds are checked again. One
        // created after the teardown must also end up closed.
        for (const auto &pc : factory->connections)
            EXPECT_TRUE(pc->closed);
        script.held.reset();
    }
}

// Two deliveries are begun before either is awaited and a third follows once both are done. The
// remote list grows only when a description is applied, so it stays at 1 for the three equal
// answers and goes to 2 for a different text.
TEST_F(CallMediaTest, TheSameAnswerTwiceIsAppliedOnce)
{
    start();
    auto first = service->handleAnswer(answer());
    auto second = service->handleAnswer(answer());
    runTask(std::move(first));
    runTask(std::move(second));
    runTask(service->handleAnswer(answer()));
    EXPECT_EQ(factory->last()->remote.size(), 1u);
    runTask(service->handleAnswer(answer("v=0 another")));
    EXPECT_EQ(factory->last()->remote.size(), 2u);
}

TEST_F(CallMediaTest, CandidateQueuesKeepTheirBoundsAndTheEarlyOnesGoOutOnceMore)
{
    // At this step the connection exists and reports candidates, but no offer has gone out, so
    // candidates of both sides have to wait.
    script.holding = QStringLiteral("setLocalDescription");
    auto starting = service->startCall(QStringLiteral("m-1"), QStringLiteral("chat"), QStringLiteral("boris"), false);
    ASSERT_TRUE(processEventsUntil([&] { return script.held != nullptr; }));
    const auto pc = factory->last();
    // Own candidates before the offer is sent: 256 wait, more are dropped;
    // 64 distinct non-empty ones are kept for the second sending.
    for (int i = 0; i < 300; ++i)
        pc->gather(QStringLiteral("cand %1").arg(i));
    pc->gather(QString());
    EXPECT_EQ(count(QStringLiteral("ice_candidate")), 0);
    // The other party's candidates before its answer: the 257th pushes out the oldest.
    for (int i = 0; i < 257; ++i)
        runTask(service->addRemoteCandidate(Json{{"candidate", toStd(QStringLiteral("r %1").arg(i))},
                                                 {"sdpMid", "0"}, {"sdpMLineIndex", i % 2 ? Json("1") : Json(0)}}));
    // Remote candidates may not reach the connection before a remote description is set, so they
    // are held in the service until the answer.
    EXPECT_TRUE(pc->added.empty());
    script.release();
    runTask(std::move(starting));
    // Of 300 gathered, the first 256 are kept and the newer ones dropped. The remote queue works
    // the other way round and drops its oldest.
    ASSERT_EQ(count(QStringLiteral("ice_candidate")), 256);
    EXPECT_EQ(sent[0].event, QStringLiteral("call_offer")) << "candidates follow the offer";
    EXPECT_EQ(sent[1].payload["candidate"]["candidate"], "cand 0");
    // The offer takes index 0, so index n carries candidate n - 1: the last one, at 256, is number
    // 255.
    EXPECT_EQ(sent[256].payload["candidate"]["candidate"], "cand 255");

    runTask(service->handleAnswer(answer()));
    ASSERT_EQ(pc->added.size(), 256u);
    // With 257 arrivals for 256 places, r 0 is gone and r 1 leads. Its odd number also makes it
    // the first one whose line index was given as text.
    EXPECT_EQ(pc->added.front().candidate, QStringLiteral("r 1"));
    EXPECT_EQ(pc->added.front().sdpMLineIndex, 1) << "an index given as text";
    EXPECT_EQ(pc->added.back().candidate, QStringLiteral("r 256"));
    // The answer triggers the second sending of cand 0 to cand 63, which makes 320 in all. A later
    // answer must not trigger it again.
    EXPECT_EQ(count(QStringLiteral("ice_candidate")), 256 + 64);
    EXPECT_EQ(sent.back().payload["candidate"]["candidate"], "cand 63");
    runTask(service->handleAnswer(answer("v=0 renegotiated")));
    EXPECT_EQ(count(QStringLiteral("ice_candidate")), 256 + 64) << "the early ones go out once more, once";
    pc->gather(QStringLiteral("late"));
    EXPECT_EQ(count(QStringLiteral("ice_candidate")), 256 + 65);
}

TEST_F(CallMediaTest, AFailingTeardownStepStillUnclaimsTheAudio)
{
    start();
    ASSERT_TRUE(audio.hasOwners());
    // Set after the start, so the call is fully up before anything fails. Both steps then throw
    // inside the teardown, which must swallow the errors and still finish the steps that follow.
    script.failing = QStringList{QStringLiteral("close"), QStringLiteral("dispose")};
    runTask(service->closeMedia());
    EXPECT_FALSE(audio.hasOwners());
    EXPECT_FALSE(service->hasPeerConnection());
    EXPECT_EQ(service->localStream(), nullptr);
    EXPECT_FALSE(service->micMuted());
}

// The other party learns of the camera before the new offer arrives. Turning the camera off and on
// again later changes only the announced state, with no further offer.
TEST_F(CallMediaTest, TheCameraOnInAnAudioCallAnnouncesBeforeItRenegotiatesAndNotOnReenabling)
{
    start();
    runTask(service->handleAnswer(answer()));
    // Drops the first offer, so that the indexes below count from the camera change.
    sent.clear();
    EXPECT_EQ(runTask(service->toggleVideo()), std::nullopt);
    ASSERT_EQ(events(), (QStringList{QStringLiteral("call_video_state"), QStringLiteral("call_offer")}));
    EXPECT_EQ(sent[0].payload["enabled"], true);
    EXPECT_EQ(sent[1].payload["isVideo"], true);
    EXPECT_EQ(sent[1].payload["isRenegotiation"], true);
    EXPECT_TRUE(service->videoUsed());
    // An audio call starts with the speakerphone off; turning the camera on switches it on.
    EXPECT_TRUE(service->speakerphoneOn());

    sent.clear();
    EXPECT_EQ(runTask(service->toggleVideo()), std::nullopt);
    EXPECT_EQ(runTask(service->toggleVideo()), std::nullopt);
    EXPECT_EQ(events(), (QStringList{QStringLiteral("call_video_state"), QStringLiteral("call_video_state")}));
    EXPECT_EQ(sent[0].payload["enabled"], false);
    EXPECT_EQ(sent[1].payload["enabled"], true);
}

// The toggle reports the failure as a text instead of throwing, and the state goes back to that of
// an audio call.
TEST_F(CallMediaTest, ACameraWhoseRenegotiationFailsIsTakenBack)
{
    start();
    runTask(service->handleAnswer(answer()));
    sent.clear();
    script.failing = QStringList{QStringLiteral("createOffer")};
    EXPECT_EQ(runTask(service->toggleVideo()), QStringLiteral("Камера недоступна"));
    EXPECT_FALSE(service->videoEnabled());
    EXPECT_FALSE(service->videoUsed());
    EXPECT_TRUE(service->localStream()->videoTracks().empty());
    // The camera was announced before the offer failed, so a second announcement has to withdraw
    // the first.
    ASSERT_EQ(events(), (QStringList{QStringLiteral("call_video_state"), QStringLiteral("call_video_state")}));
    EXPECT_EQ(sent[1].payload["enabled"], false);
}

// Muting disables the track and leaves it in the stream, so unmuting needs no new media and no
// renegotiation.
TEST_F(CallMediaTest, MuteFlipsTheAudioTracks)
{
    start();
    service->toggleMicrophone();
    EXPECT_TRUE(service->micMuted());
    EXPECT_FALSE(service->localStream()->audioTracks().front()->enabled());
    service->toggleMicrophone();
    EXPECT_FALSE(service->micMuted());
    EXPECT_TRUE(service->localStream()->audioTracks().front()->enabled());
}

class RecoveryTest : public CallMediaTest {
protected:
    // Counts restart offers only. The first offer of a call lacks the flag and falls to the
    // default of false.
    int offers() const
    {
        int n = 0;
        for (const Sent &s : sent)
            n += s.event == QLatin1String("call_offer") && s.payload.value("isRenegotiation", false);
        return n;
    }
    // Moves to the next attempt and lets it run.
    void fireAfter(Duration delay)
    {
        // The fake layer answers at once: the attempt runs inside the timer.
        clock.advance(delay);
        QCoreApplication::processEvents();
    }
};

TEST_F(RecoveryTest, TheScheduleBacksOffFromHalfASecondAndStopsAfterTheEighthAttempt)
{
    start(true);
    runTask(service->handleAnswer(answer()));
    const auto pc = factory->last();
    sent.clear();
    pc->report(QStringLiteral("failed"));
    EXPECT_TRUE(clock.hasTimerDueIn(Duration::zero())) << "a failure restarts at once";
    fireAfter(Duration::zero());
    ASSERT_EQ(offers(), 1);
    EXPECT_EQ(sent.back().payload["isVideo"], true) << "the call's video use";
    EXPECT_EQ(pc->offerConstraints.back(), (Json{{"iceRestart", true}}));
    // A sent offer waits at least 5 s; the back-off passes that at 8 s.
    const std::vector<int> delaysMs = {5000, 5000, 5000, 8000, 16000, 30000, 30000};
    // After attempt n the delay is 500 ms times 2 to the power n, raised to 5 s because an offer
    // was sent, and capped at 30 s. Attempts 1 to 3 give 1, 2 and 4 s, all raised to 5 s; attempt
    // 4 gives 8 s; attempt 6 would give 32 s and is cut to 30 s.
    for (std::size_t i = 0; i < delaysMs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(clock.hasTimerDueIn(std::chrono::milliseconds(delaysMs[i])));
        fireAfter(std::chrono::milliseconds(delaysMs[i]));
        EXPECT_EQ(offers(), static_cast<int>(i) + 2);
    }
    EXPECT_EQ(service->iceRestartAttempts(), 8);
    EXPECT_FALSE(service->iceRestartScheduled()) << "the eighth attempt is the last";

    pc->report(QStringLiteral("connected"));
    // Reaching connected clears the count, so the next trouble starts again from the shortest
    // delay.
    EXPECT_EQ(service->iceRestartAttempts(), 0);
    pc->report(QStringLiteral("disconnected"));
    EXPECT_TRUE(clock.hasTimerDueIn(std::chrono::milliseconds(500))) << "a disconnection waits 500 ms";
    pc->report(QStringLiteral("connected"));
    EXPECT_FALSE(service->iceRestartScheduled()) << "connected cancels the pending attempt";
    EXPECT_EQ(logLines.first(), QStringLiteral("pc failed"));
}

// No offer leaves when createOffer throws, so the 5 s minimum does not apply and the bare back-off
// shows. A failed attempt still counts towards the limit of eight.
TEST_F(RecoveryTest, AttemptsThatFailFollowTheBackOffAlone)
{
    start();
    runTask(service->handleAnswer(answer()));
    const auto pc = factory->last();
    script.failing = QStringList{QStringLiteral("createOffer")};
    pc->report(QStringLiteral("failed"));
    fireAfter(Duration::zero());
    EXPECT_EQ(service->iceRestartAttempts(), 1);
    // 500 ms doubling from the count of attempts, at most 30 s.
    const std::vector<int> delaysMs = {1000, 2000, 4000, 8000, 16000, 30000, 30000};
    for (std::size_t i = 0; i < delaysMs.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(clock.hasTimerDueIn(std::chrono::milliseconds(delaysMs[i])));
        fireAfter(std::chrono::milliseconds(delaysMs[i]));
        EXPECT_EQ(service->iceRestartAttempts(), static_cast<int>(i) + 2);
    }
    EXPECT_FALSE(service->iceRestartScheduled());
    EXPECT_EQ(offers(), 0);
    // The connection is still in the failed state here. With its attempts used up, the socket
    // coming back is what starts a fresh series.
    service->onSignalingReconnected();
    EXPECT_EQ(service->iceRestartAttempts(), 0) << "a socket that comes back resets the count";
    EXPECT_TRUE(clock.hasTimerDueIn(std::chrono::milliseconds(500)));
}

TEST_F(RecoveryTest, WhileTheSocketIsDownAttemptsAreNotCountedAndComeNoSoonerThanFiveSeconds)
{
    start();
    runTask(service->handleAnswer(answer()));
    const auto pc = factory->last();
    sent.clear();
    socketUp = false;
    pc->report(QStringLiteral("failed"));
    fireAfter(Duration::zero());
    EXPECT_EQ(offers(), 0);
    EXPECT_EQ(service->iceRestartAttempts(), 0);
    // The back-off alone would give 500 ms at a count of zero. With the socket down the next look
    // comes after 5 s, and the attempts stay available for when an offer can be sent.
    EXPECT_TRUE(clock.hasTimerDueIn(std::chrono::seconds(5)));
    fireAfter(std::chrono::seconds(5));
    EXPECT_EQ(service->iceRestartAttempts(), 0);
    socketUp = true;
    service->onSignalingReconnected();
    EXPECT_TRUE(service->iceRestartScheduled());
    fireAfter(std::chrono::seconds(5));
    EXPECT_EQ(offers(), 1);
    EXPECT_EQ(service->iceRestartAttempts(), 1);

    runTask(service->closeMedia());
    EXPECT_FALSE(service->iceRestartScheduled());
    // A restart offer has just been sent, so a follow-up attempt could be pending. Closing must
    // cancel it, or it would fire on a call that is gone.
    EXPECT_EQ(clock.pendingTimers(), 0) << "a teardown leaves no timer behind";
}

} // namespace
