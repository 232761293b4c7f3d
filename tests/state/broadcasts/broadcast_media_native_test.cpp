// A broadcast's media for real, over the test server and the system's
// layer: Эмма goes live in her channel, Анна and Борис watch. Test sources
// in, only the loopback address gathered, no STUN or TURN server. Every
// wait is bounded and ends on what arrived.

#include "state/chats/chats_test_support.h"
#include "state/session/second_device.h"

#include "services/broadcast_peer_media.h"
#include "services/channel_broadcast_service.h"
#include "state/broadcasts/broadcasts_state.h"

namespace velmina {
namespace testing {
namespace {

// Three AppState objects talk through one test server: Anna's is the fixture's own state, while
// Emma and Boris each get a SecondDevice on the same clock. goLive starts the broadcast on Emma's
// device, viewers join by the returned id, and the media layers then exchange offers and
// candidates as channel_broadcast:signal events, which the server records. The tests judge media
// by buffer counts that grow and by connection pointers that stay the same. A count is taken first
// and must rise by more than five, so media received earlier cannot pass for media still flowing.
const QString kEmmaHost = QStringLiteral("6650a1f0c0ffee0000000004");
// The upper bound of one wait, in milliseconds. A wait ends as soon as its condition holds, so a
// larger value costs time only when something does not arrive.
constexpr int kMediaWaitMs = 15000;

// The state must hold the real peer media, because the tests need its sockets and connections,
// which they reach through this class. EXPECT is used since a function returning a reference
// cannot leave through ASSERT.
BroadcastPeerMedia &peerMediaOf(AppState &state)
{
    auto *media = dynamic_cast<BroadcastPeerMedia *>(&state.channelBroadcasts().media());
    EXPECT_TRUE(media) << "the state's own broadcast media";
    return *media;
}

// The frames of the first picture the stage shows.
qint64 framesShown(const ChannelBroadcastService &service)
{
    // The feed, its renderer and the renderer's source appear one after another while a connection
    // comes up. A missing one gives 0, so this can be polled from the moment of joining.
    const std::vector<ChannelBroadcastVideoFeed> feeds = service.videoFeeds();
    if (feeds.empty() || !feeds.front().renderer || !feeds.front().renderer->source())
        return 0;
    qint64 total = 0;
    for (const MediaTrackPtr &track : feeds.front().renderer->source()->videoTracks())
        total += track->buffersReceived();
    return total;
}

// The frames of a user's picture on the stage; 0 while none is shown.
qint64 framesOf(const ChannelBroadcastService &service, const QString &userId)
{
    qint64 total = 0;
    // Picks the feed by user and leaves out the local preview, so a speaker's own capture is not
    // taken for a received picture. With several people on stage this is the one to use, as
    // framesShown looks at the first feed alone.
    for (const ChannelBroadcastVideoFeed &feed : service.videoFeeds())
        if (feed.id == userId && !feed.isLocal && feed.renderer && feed.renderer->source())
            for (const MediaTrackPtr &track : feed.renderer->source()->videoTracks())
                total += track->buffersReceived();
    return total;
}

// Counts the sound buffers delivered over the connection to this socket, summed over its streams;
// 0 while there is no connection. Delivery does not prove that anything is audible, which is what
// soundPlayed measures.
qint64 soundHeard(BroadcastPeerMedia &media, const QString &socketId)
{
    const PeerConnectionPtr connection = media.peerOf(socketId);
    qint64 total = 0;
    if (connection)
        for (const MediaStreamPtr &stream : connection->remoteStreams())
            for (const MediaTrackPtr &track : stream->audioTracks())
                total += track->buffersReceived();
    return total;
}

// How loud the socket's sound is where this side plays it (0 to 1).
double soundPlayed(BroadcastPeerMedia &media, const QString &socketId)
{
    const PeerConnectionPtr connection = media.peerOf(socketId);
    // The loudest track counts, not the sum, so several quiet tracks cannot add up to a loud one.
    double loudest = 0;
    if (connection)
        for (const MediaStreamPtr &stream : connection->remoteStreams())
            for (const MediaTrackPtr &track : stream->audioTracks())
                loudest = std::max(loudest, track->playedPeak());
    return loudest;
}

class BroadcastMediaNative : public ChatsTest {
protected:
    void SetUp() override
    {
        // Checked before anything is built, as the tests have nothing to run on without the
        // library.
        if (!systemCallMediaAvailable())
            GTEST_SKIP() << "no WebRTC library on this platform";
        ASSERT_NO_FATAL_FAILURE(ChatsTest::SetUp());
        makeOnServer();
        // The server is reset before the channel is made; the other way round the reset could take
        // the new channel with it.
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        // Emma owns the channel so that she can go live in it, and Anna and Boris are members so
        // that they can join.
        const Json made = control.post(QStringLiteral("/__test/chat"),
            Json{{"type", "channel"}, {"name", "Новости Velmina"}, {"owner", kEmmaHost.toStdString()},
                 {"participants", Json::array({kEmmaHost.toStdString(), kAnna.toStdString(), kBoris.toStdString()})}});
        channelId = readText(made, {"chatId"});
        ASSERT_FALSE(channelId.isEmpty());
        // Anna signs in once the channel exists, so the refresh that follows can list it.
        signInConnected(kAnna);
        runTask(chats().refreshChats());
    }
    // The other two devices end before Anna's state, while the clock they were built on still
    // exists. GoogleTest calls this after a skipped SetUp too, and resetting an empty pointer does
    // nothing.
    void TearDown() override
    {
        borisDevice.reset();
        emmaDevice.reset();
        state.reset();
    }
    // The order matters: the account is activated first, then its socket is opened, and the chats
    // are loaded once it is connected. The connecting task is detached, so the wait watches the
    // flag it leads to.
    std::unique_ptr<SecondDevice> deviceOf(const QString &userId)
    {
        auto device = std::make_unique<SecondDevice>(clock);
        const Tokens t = tokensFor(userId);
        runTask(device->state->session().activateAccount(User::make({.id = userId}), t.access, t.refresh));
        spawnDetached(device->state->session().ensureSocketConnected());
        EXPECT_TRUE(processEventsUntil([&] { return device->state->session().socketConnectedFlag(); }));
        runTask(device->state->chats().refreshChats());
        return device;
    }
    // Valid only after goLive has made the device; boris() likewise needs borisDevice to be set
    // first.
    AppState &emma() { return *emmaDevice->state; }
    AppState &boris() { return *borisDevice->state; }
    // Makes Emma's device and starts the broadcast in the given mode. An empty string means that
    // no broadcast is current, which the callers assert against.
    QString goLive(const char *mode)
    {
        emmaDevice = deviceOf(kEmmaHost);
        EXPECT_EQ(runTask(emma().broadcasts().startChannelBroadcast(channelId, QString::fromLatin1(mode),
                                                                    QStringLiteral("Вечерний эфир"))),
                  std::nullopt);
        const auto &current = emma().channelBroadcasts().currentBroadcast();
        return current ? current->id : QString();
    }
    // The offers Эмма sent so far, as the server got them.
    std::vector<Json> offersOfEmma()
    {
        std::vector<Json> out;
        // The same event carries every kind of signal from all sides, ice candidates among them,
        // so both the sender and the kind are checked. Entries without arguments are passed over
        // before args[0] is read.
        for (const Json &entry : control.receivedEvents(QStringLiteral("channel_broadcast:signal")))
            if (readText(entry, {"userId"}) == kEmmaHost && !entry["args"].empty()
                && readText(entry["args"][0], {"kind"}) == QLatin1String("offer"))
                out.push_back(entry["args"][0]);
        return out;
    }

    QString channelId;
    std::unique_ptr<SecondDevice> emmaDevice;
    std::unique_ptr<SecondDevice> borisDevice;
};

TEST_F(BroadcastMediaNative, TwoViewersSeeTheHostAndTheCameraComesBackAfterARenegotiation)
{
    const QString id = goLive("video");
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(peerMediaOf(emma()).hasLocalVideo());
    // The own preview runs on the capture itself, before anyone watches.
    ASSERT_TRUE(emma().channelBroadcasts().localRenderer());
    EXPECT_TRUE(processEventsUntil([&] { return !emma().channelBroadcasts().localRenderer()->frame().isNull(); },
                                   kMediaWaitMs));
    ASSERT_EQ(runTask(state->broadcasts().joinChannelBroadcast(id)), std::nullopt);
    borisDevice = deviceOf(kBoris);
    ASSERT_EQ(runTask(boris().broadcasts().joinChannelBroadcast(id)), std::nullopt);

    ChannelBroadcastService &anna = state->channelBroadcasts();
    // More than five frames at both viewers show a running picture and not a single first frame.
    ASSERT_TRUE(processEventsUntil([&] { return framesShown(anna) > 5 && framesShown(boris().channelBroadcasts()) > 5; },
                                   kMediaWaitMs))
        << "frames: Анна " << framesShown(anna) << ", Борис " << framesShown(boris().channelBroadcasts());
    EXPECT_EQ(anna.videoFeeds().front().id, kEmmaHost) << "the host's picture, named by the signals' sender";
    // The host keeps one connection for each viewer, so two viewers make two.
    EXPECT_EQ(peerMediaOf(emma()).peerCount(), 2u);
    // Each candidate names its line by the mid its SDP gives the line, not
    // only by the index webrtcbin reports.
    int candidates = 0;
    for (const Json &entry : control.receivedEvents(QStringLiteral("channel_broadcast:signal"))) {
        // Offers and answers have no candidate fields, so anything but ice is skipped here.
        if (entry["args"].empty() || readText(entry["args"][0], {"kind"}) != QLatin1String("ice"))
            continue;
        const Json &candidate = entry["args"][0]["payload"];
        ++candidates;
        EXPECT_FALSE(readText(candidate, {"sdpMid"}).isEmpty()) << candidate.dump();
        EXPECT_TRUE(candidate["sdpMLineIndex"].is_number_integer()) << candidate.dump();
    }
    EXPECT_GT(candidates, 0);

    // The number of offers before the toggle is the base. With two viewers the camera coming back
    // must add at least two.
    const std::size_t offers = offersOfEmma().size();
    emma().channelBroadcasts().toggleCamera();
    ASSERT_FALSE(emma().channelBroadcasts().cameraEnabled());
    emma().channelBroadcasts().toggleCamera();
    ASSERT_TRUE(emma().channelBroadcasts().cameraEnabled());
    ASSERT_TRUE(processEventsUntil([&] { return offersOfEmma().size() >= offers + 2; }, kMediaWaitMs))
        << "the camera coming on offers every viewer again";
    // Taken once the new offers are out, so the growth asked for below belongs to the time after
    // the renegotiation.
    const qint64 annaBefore = framesShown(anna);
    const qint64 borisBefore = framesShown(boris().channelBroadcasts());
    EXPECT_TRUE(processEventsUntil([&] {
        return framesShown(anna) > annaBefore + 5 && framesShown(boris().channelBroadcasts()) > borisBefore + 5;
    }, kMediaWaitMs)) << "the picture returns after the renegotiation";

    // Борис leaves: Эмма's connection to his socket goes.
    ASSERT_EQ(runTask(boris().broadcasts().leaveBroadcastLiveSession(id)), std::nullopt);
    // The host's count falls from 2 to 1 when she learns that Boris left. That takes a round
    // through the server, hence the wait.
    EXPECT_TRUE(processEventsUntil([&] { return peerMediaOf(emma()).peerCount() == 1u; }, kMediaWaitMs));
    EXPECT_GT(framesShown(anna), 0);
}

TEST_F(BroadcastMediaNative, AViewerOnStageKeepsSeeingTheHostAndAnotherViewerSeesThemBoth)
{
    // Sound first: the picture comes after Анна is on stage, on the
    // connection she watched the host on before.
    const QString id = goLive("audio");
    ASSERT_FALSE(id.isEmpty());
    ASSERT_EQ(runTask(state->broadcasts().joinChannelBroadcast(id)), std::nullopt);
    ChannelBroadcastService &anna = state->channelBroadcasts();
    ChannelBroadcastService &host = emma().channelBroadcasts();
    BroadcastPeerMedia &annaMedia = peerMediaOf(*state);
    QString hostSocket;
    // The host's socket id is not known beforehand. The host is the only one Anna is connected to
    // at this point, so the first socket is hers, and the last poll leaves it in hostSocket for
    // the rest of the test.
    ASSERT_TRUE(processEventsUntil([&] {
        const QStringList sockets = annaMedia.peerSockets();
        hostSocket = sockets.isEmpty() ? QString() : sockets.front();
        return !hostSocket.isEmpty() && soundHeard(annaMedia, hostSocket) > 5;
    }, kMediaWaitMs)) << "Анна does not hear the host";

    // Эмма invites Анна with her camera allowed; Анна takes the stage.
    ASSERT_EQ(runTask(host.inviteToStage(kAnna)), std::nullopt);
    // The invitation travels through the server and must have reached Anna before she can accept
    // it.
    ASSERT_TRUE(processEventsUntil([&] { return anna.hasPendingInvite(); }, kMediaWaitMs));
    ASSERT_EQ(runTask(host.setSpeakerPermissions(kAnna, {.microphone = true, .camera = true, .screen = false})),
              std::nullopt);
    ASSERT_EQ(runTask(state->broadcasts().acceptStageInvite()), std::nullopt);
    ASSERT_TRUE(anna.publishing());
    // On stage Anna has two connections to the same socket, told apart by side: the answering one
    // brings the host's media, the offering one sends her own. The pointer is kept to compare with
    // later.
    const PeerConnectionPtr watching = annaMedia.peerOf(hostSocket, BroadcastPeerMedia::PeerSide::answering);
    EXPECT_TRUE(watching) << "taking the stage closed the connection Анна watches on";
    EXPECT_TRUE(processEventsUntil([&] {
        return annaMedia.peerOf(hostSocket, BroadcastPeerMedia::PeerSide::offering) != nullptr;
    }, kMediaWaitMs)) << "Анна's own sound has no connection to the host";
    // The sound has been counted since before Anna took the stage, so a new base is needed to show
    // that it still flows.
    const qint64 heard = soundHeard(annaMedia, hostSocket);
    EXPECT_TRUE(processEventsUntil([&] { return soundHeard(annaMedia, hostSocket) > heard + 5; }, kMediaWaitMs))
        << "Анна on stage no longer hears the host";
    // The host's camera comes on: a new line on that connection.
    ASSERT_EQ(runTask(host.changeMediaMode(QStringLiteral("video"))), std::nullopt);
    // Takes a new base on every call, so each step must bring frames of its own. EXPECT lets the
    // later steps run after one has failed, and the text passed in names the step in the message.
    const auto stillSeen = [&](const char *after) {
        const qint64 before = framesOf(anna, kEmmaHost);
        EXPECT_TRUE(processEventsUntil([&] { return framesOf(anna, kEmmaHost) > before + 5; }, kMediaWaitMs))
            << "Анна on stage no longer sees the host " << after << ": " << framesOf(anna, kEmmaHost) << " frames";
    };
    stillSeen("after the host's camera came on");
    // The same object as before the camera came on: the video was added to the existing
    // connection, and no new one replaced it.
    EXPECT_EQ(annaMedia.peerOf(hostSocket, BroadcastPeerMedia::PeerSide::answering), watching)
        << "renegotiated, not reconnected";

    // Through a pause and the host's camera going off and on.
    ASSERT_EQ(runTask(host.runtimeControl(QStringLiteral("pause"))), std::nullopt);
    // The picture is checked after the resume only; nothing is claimed about frames during the
    // pause.
    ASSERT_EQ(runTask(host.runtimeControl(QStringLiteral("resume"))), std::nullopt);
    stillSeen("after a pause");
    host.toggleCamera();
    ASSERT_FALSE(host.cameraEnabled());
    host.toggleCamera();
    ASSERT_TRUE(host.cameraEnabled());
    stillSeen("after the host's camera came back");

    // Анна's own camera; Борис, who comes to watch, sees both of them and
    // the host sees Анна.
    ASSERT_EQ(runTask(anna.changeSpeakerMedia(QStringLiteral("video"))), std::nullopt);
    // Boris's device is made when both are already publishing, so this also covers a viewer who
    // comes late and has to receive two pictures, from two people.
    borisDevice = deviceOf(kBoris);
    ASSERT_EQ(runTask(boris().broadcasts().joinChannelBroadcast(id)), std::nullopt);
    ChannelBroadcastService &borisSees = boris().channelBroadcasts();
    EXPECT_TRUE(processEventsUntil([&] { return framesOf(borisSees, kEmmaHost) > 5 && framesOf(borisSees, kAnna) > 5; },
                                   kMediaWaitMs))
        << "Борис: the host " << framesOf(borisSees, kEmmaHost) << " frames, Анна " << framesOf(borisSees, kAnna);
    // The opposite direction, over the connection on which Anna offers her own media.
    EXPECT_TRUE(processEventsUntil([&] { return framesOf(host, kAnna) > 5; }, kMediaWaitMs))
        << "the host sees Анна: " << framesOf(host, kAnna) << " frames";
    // Anna's own video must not have disturbed the connection she watches the host on.
    stillSeen("with her own camera on");
}

TEST_F(BroadcastMediaNative, AnAudioOnlyBroadcastSendsNoVideo)
{
    const QString id = goLive("audio");
    ASSERT_FALSE(id.isEmpty());
    ASSERT_EQ(runTask(state->broadcasts().joinChannelBroadcast(id)), std::nullopt);
    BroadcastPeerMedia &annaMedia = peerMediaOf(*state);
    QString hostSocket;
    // Hearing the host first shows that the offers were sent and answered, so the list read below
    // is not empty merely because it was read too early.
    ASSERT_TRUE(processEventsUntil([&] {
        const QStringList sockets = annaMedia.peerSockets();
        hostSocket = sockets.isEmpty() ? QString() : sockets.front();
        return !hostSocket.isEmpty() && soundHeard(annaMedia, hostSocket) > 5;
    }, kMediaWaitMs)) << "the host's sound reaches the viewer";
    // Played at the viewer's output, not only delivered: the test tone stands
    // well above the output's own silence.
    EXPECT_TRUE(processEventsUntil([&] { return soundPlayed(annaMedia, hostSocket) > 0.05; }, kMediaWaitMs))
        << "the host's sound at the viewer's output: " << soundPlayed(annaMedia, hostSocket);
    const std::vector<Json> offers = offersOfEmma();
    ASSERT_FALSE(offers.empty());
    // Each offer must have an audio line and no video line at all, not even an inactive one. The
    // direction is sendonly because the host sends to a viewer and receives nothing on this
    // connection.
    for (const Json &offer : offers) {
        const QString sdp = readText(offer["payload"], {"sdp"});
        EXPECT_TRUE(sdp.contains(QLatin1String("m=audio")));
        EXPECT_FALSE(sdp.contains(QLatin1String("m=video"))) << sdp.toStdString();
        EXPECT_TRUE(sdp.contains(QLatin1String("a=sendonly")));
    }
    // Without video the stage has no feed and the socket no renderer, so a viewer is not shown an
    // empty picture.
    EXPECT_TRUE(state->channelBroadcasts().videoFeeds().empty());
    EXPECT_EQ(annaMedia.remoteRenderer(hostSocket), nullptr);
}

TEST_F(BroadcastMediaNative, ASwitchFromSoundToTheScreenReachesTheViewerOnTheSameConnection)
{
    const QString id = goLive("audio");
    ASSERT_FALSE(id.isEmpty());
    ASSERT_EQ(runTask(state->broadcasts().joinChannelBroadcast(id)), std::nullopt);
    BroadcastPeerMedia &annaMedia = peerMediaOf(*state);
    ASSERT_TRUE(processEventsUntil([&] {
        const QStringList sockets = annaMedia.peerSockets();
        return !sockets.isEmpty() && soundHeard(annaMedia, sockets.front()) > 5;
    }, kMediaWaitMs));
    // Kept to compare after the switch; equal pointers mean the viewer was renegotiated and did
    // not have to connect again.
    const PeerConnectionPtr connection = annaMedia.peerOf(annaMedia.peerSockets().front());
    // The voice line gets the new capture's track; the picture a line of its own.
    ASSERT_EQ(runTask(emma().channelBroadcasts().changeMediaMode(QStringLiteral("screen"))), std::nullopt);
    ASSERT_TRUE(peerMediaOf(emma()).hasLocalVideo());
    EXPECT_TRUE(processEventsUntil([&] { return framesShown(state->channelBroadcasts()) > 5; }, kMediaWaitMs))
        << "the shared screen reaches the viewer";
    EXPECT_EQ(annaMedia.peerOf(annaMedia.peerSockets().front()), connection) << "renegotiated, not reconnected";
    // Counted from after the switch, so the five further buffers must arrive while the new
    // capture's track is in place.
    const qint64 heard = soundHeard(annaMedia, annaMedia.peerSockets().front());
    EXPECT_TRUE(processEventsUntil([&] { return soundHeard(annaMedia, annaMedia.peerSockets().front()) > heard + 5; },
                                   kMediaWaitMs)) << "the replaced voice track is heard";
}

} // namespace
} // namespace testing
} // namespace velmina
