// The media of the group calls' room client against the test server's room
// signalling. On a scripted layer: the microphone is captured, announced,
// added and offered in that order; candidates trickle both ways (early ones
// kept until the description is set); the server's subscriber offer is
// answered; a mute closes the track; a leave closes both connections and
// stops the captures; an answer or offer that lands after the leave writes
// nothing. On the system's layer: Анна's test camera reaches Дмитрий's
// room as a video a renderer shows (and her own room shows it to her), her
// screen beside it as a second one.

#include "state/chats/chats_test_support.h"
#include "state/session/second_device.h"

#include "../../services/calls/fake_peer_connection.h"
#include "fake_call_media.h"
#include "services/call_services.h"
#include "services/livekit/livekit_room.h"
#include "state/calls/calls_state.h"

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

const QString kMediaTeamChat = QStringLiteral("6650a1f0c0ffee00000000c3");
const QString kMediaDmitryId = QStringLiteral("6650a1f0c0ffee0000000003");

class GroupCallMediaTest : public ChatsTest {
protected:
    void SetUp() override
    {
        if (!liveKitRoomAvailable())
            GTEST_SKIP() << "built without the room client";
        callMedia = &media;
        if (scripted) {
            groupCallRooms = [this] {
                auto layer = std::make_shared<FakePeerConnections>(script);
                layers.push_back(layer);
                return makeLiveKitRoom(clock, LiveKitRoomOptions{.ssl = TestServer::instance().sslConfiguration(),
                                                                 .media = layer});
            };
        }
        ASSERT_NO_FATAL_FAILURE(ChatsTest::SetUp());
        connectedOnSeededServer(kAnna);
    }
    void TearDown() override
    {
        dmitry.reset();
        state.reset();
    }
    CallsState &calls() { return state->calls(); }
    GroupCallService &service() { return state->groupCalls(); }
    QString annaInCall()
    {
        EXPECT_EQ(runTask(calls().startChatGroupCall(kMediaTeamChat)), std::nullopt);
        const std::optional<Json> started = service().activeCallForChat(kMediaTeamChat);
        const QString id = started ? readText(*started, {"id"}) : QString();
        EXPECT_EQ(runTask(calls().joinGroupCallById(id)), std::nullopt);
        return id;
    }
    Json requestsOf(const QString &room, const QString &identity)
    {
        const Json rooms = control.get(QStringLiteral("/__test/room-signal"))["rooms"];
        if (!rooms.contains(room.toStdString()))
            return Json::array();
        for (const Json &p : rooms[room.toStdString()])
            if (p["identity"] == identity.toStdString())
                return p["requests"];
        return Json::array();
    }
    // The kinds of what Анна sent, pings left out.
    QStringList annaSent(const QString &room)
    {
        QStringList kinds;
        for (const Json &r : requestsOf(room, kAnna)) {
            const QString kind = readText(r, {"kind"});
            if (kind == QLatin1String("trickle"))
                kinds << QStringLiteral("trickle %1").arg(r["target"].get<int>());
            else if (kind != QLatin1String("ping"))
                kinds << kind;
        }
        return kinds;
    }
    void signal(const QString &room, Json body)
    {
        body["room"] = room.toStdString();
        control.post(QStringLiteral("/__test/room-signal"), body);
    }
    std::shared_ptr<FakePeerConnection> connection(std::size_t i)
    {
        if (layers.empty() || layers.back()->connections.size() <= i)
            return nullptr;
        return layers.back()->connections[i];
    }
    qsizetype indexIn(const QString &step) const { return script.log.indexOf(step); }
    void leaveWhileHeld(const char *held, const char *next, const char *request, bool roomOffers);

    bool scripted = true;
    FakeCallMedia media;
    FakeLayerScript script;
    std::vector<std::shared_ptr<FakePeerConnections>> layers;
    std::unique_ptr<SecondDevice> dmitry;
};

TEST_F(GroupCallMediaTest, TheMicrophoneIsAnnouncedOfferedTrickledAnsweredMutedAndClosedOnLeave)
{
    const QString id = annaInCall();
    ASSERT_TRUE(service().isRoomConnected());
    ASSERT_TRUE(processEventsUntil([&] { return annaSent(id).contains(QStringLiteral("offer")); }));
    // Captured before it is announced; added to the publisher before the offer.
    EXPECT_EQ(annaSent(id).indexOf(QStringLiteral("add_track")), 0);
    ASSERT_GE(indexIn(QStringLiteral("getUserMedia")), 0);
    EXPECT_LT(indexIn(QStringLiteral("getUserMedia")), indexIn(QStringLiteral("createPeerConnection")));
    EXPECT_LT(indexIn(QStringLiteral("addTrack audio")), indexIn(QStringLiteral("createOffer")));
    EXPECT_LT(indexIn(QStringLiteral("createOffer")), indexIn(QStringLiteral("setLocalDescription")));
    const auto publisher = connection(0);
    ASSERT_TRUE(publisher);
    ASSERT_EQ(publisher->senders.size(), 1u);
    const MediaTrackPtr microphone = publisher->senders.front()->current;

    // The publisher's own candidate goes out for the publisher; the
    // server's waits for the answer and then applies.
    publisher->gather(QStringLiteral("candidate:1 1 UDP 1 127.0.0.1 5000 typ host"));
    signal(id, Json{{"trickle", Json{{"candidate", "candidate:9 1 UDP 1 127.0.0.1 6000 typ host"}, {"sdpMid", "audio0"},
                                     {"sdpMLineIndex", 0}, {"target", 0}}}});
    ASSERT_TRUE(processEventsUntil([&] { return annaSent(id).contains(QStringLiteral("trickle 0")); }));
    EXPECT_TRUE(publisher->added.empty());
    signal(id, Json{{"answer", "v=0 answer of the room"}});
    ASSERT_TRUE(processEventsUntil([&] { return publisher->added.size() == 1; }));
    ASSERT_EQ(publisher->remote.size(), 1u);
    EXPECT_EQ(publisher->remote.front().sdp, QStringLiteral("v=0 answer of the room"));
    EXPECT_EQ(publisher->added.front().sdpMid.value_or(QString()), QStringLiteral("audio0"));

    // An early subscriber candidate, then the room's subscriber offer.
    signal(id, Json{{"trickle", Json{{"candidate", "candidate:8 1 UDP 1 127.0.0.1 7000 typ host"}, {"target", 1}}}});
    signal(id, Json{{"offer", "v=0 offer of the room"}});
    ASSERT_TRUE(processEventsUntil([&] { return annaSent(id).contains(QStringLiteral("answer")); }));
    const auto subscriber = connection(1);
    ASSERT_TRUE(subscriber);
    ASSERT_EQ(subscriber->remote.size(), 1u);
    EXPECT_EQ(subscriber->remote.front().type, QStringLiteral("offer"));
    ASSERT_EQ(subscriber->added.size(), 1u);
    EXPECT_EQ(subscriber->added.front().candidate, QStringLiteral("candidate:8 1 UDP 1 127.0.0.1 7000 typ host"));
    ASSERT_TRUE(subscriber->local);
    EXPECT_EQ(subscriber->local->type, QStringLiteral("answer"));
    subscriber->gather(QStringLiteral("candidate:2 1 UDP 1 127.0.0.1 5001 typ host"));
    ASSERT_TRUE(processEventsUntil([&] { return annaSent(id).contains(QStringLiteral("trickle 1")); }));
    EXPECT_TRUE(publisher->added.size() == 1) << "a subscriber candidate never reaches the publisher";

    // Muted: the track is closed as well as announced.
    runTask(service().toggleMicrophone());
    EXPECT_FALSE(microphone->enabled());
    ASSERT_TRUE(processEventsUntil([&] { return annaSent(id).contains(QStringLiteral("mute")); }));

    EXPECT_EQ(runTask(calls().leaveGroupCall()), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return script.closes == 2; }));
    EXPECT_TRUE(publisher->closed);
    EXPECT_TRUE(subscriber->closed);
    EXPECT_TRUE(std::static_pointer_cast<FakeTrack>(microphone)->stopped);
    EXPECT_EQ(script.liveStreams, 0);
    EXPECT_FALSE(service().room());
}

// The room's own step `held` is still waiting when the user leaves; once
// it ends, neither `next` runs nor `request` goes out.
void GroupCallMediaTest::leaveWhileHeld(const char *held, const char *next, const char *request, bool roomOffers)
{
    script.holding = roomOffers ? QString() : QString::fromLatin1(held);
    const QString id = annaInCall();
    ASSERT_TRUE(service().isRoomConnected());
    if (roomOffers) {
        // The publisher's own offer goes out first; then the room's.
        ASSERT_TRUE(processEventsUntil([&] { return annaSent(id).contains(QStringLiteral("offer")); }));
        script.log.clear();
        script.holding = QString::fromLatin1(held);
        signal(id, Json{{"offer", "v=0 offer of the room"}});
    }
    ASSERT_TRUE(processEventsUntil([&] { return script.held != nullptr; }));
    EXPECT_EQ(runTask(calls().leaveGroupCall()), std::nullopt);
    ASSERT_FALSE(service().room());
    script.release();
    runTask(nextTurn());
    EXPECT_FALSE(script.log.contains(QString::fromLatin1(next))) << script.log.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(annaSent(id).contains(QString::fromLatin1(request))) << annaSent(id).join(QLatin1Char(',')).toStdString();
}

TEST_F(GroupCallMediaTest, AnOfferMadeAfterTheLeaveIsNeitherSetNorSent)
{
    leaveWhileHeld("createOffer", "setLocalDescription", "offer", false);
}

TEST_F(GroupCallMediaTest, TheRoomsOfferAppliedAfterTheLeaveIsNotAnswered)
{
    leaveWhileHeld("setRemoteDescription", "createAnswer", "answer", true);
}

TEST_F(GroupCallMediaTest, TheRoomsAnswerAppliedAfterTheLeaveTouchesNoLaterRoom)
{
    const QString id = annaInCall();
    ASSERT_TRUE(processEventsUntil([&] { return annaSent(id).contains(QStringLiteral("offer")); }));
    script.holding = QStringLiteral("setRemoteDescription");
    signal(id, Json{{"answer", "v=0 answer of the room"}});
    ASSERT_TRUE(processEventsUntil([&] { return script.held != nullptr; }));
    EXPECT_EQ(runTask(calls().leaveGroupCall()), std::nullopt);

    // Back in the call before the old answer lands: the new room's early
    // candidate must wait for the new room's own answer.
    ASSERT_EQ(runTask(calls().joinGroupCallById(id)), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return layers.size() == 2 && connection(0); }));
    const auto publisher = connection(0);
    signal(id, Json{{"trickle", Json{{"candidate", "candidate:9 1 UDP 1 127.0.0.1 6000 typ host"}, {"target", 0}}}});
    // A scripted arrival after it shows the candidate was read.
    signal(id, Json{{"participants", Json::array({Json{{"identity", "u-late"}}})}});
    ASSERT_TRUE(processEventsUntil([&] { return service().participants().size() == 2; }));
    script.release();
    runTask(nextTurn());
    EXPECT_TRUE(publisher->added.empty());
    EXPECT_TRUE(publisher->remote.empty());
}

class GroupCallTwoClientsTest : public GroupCallMediaTest {
protected:
    void SetUp() override
    {
        if (!systemCallMediaAvailable())
            GTEST_SKIP() << "no WebRTC library on this platform";
        scripted = false;
        ASSERT_NO_FATAL_FAILURE(GroupCallMediaTest::SetUp());
    }
    AppState &dmitryState()
    {
        if (!dmitry) {
            dmitry = std::make_unique<SecondDevice>(clock);
            const Tokens t = tokensFor(kMediaDmitryId);
            runTask(dmitry->state->session().activateAccount(User::make({.id = kMediaDmitryId}), t.access, t.refresh));
            spawnDetached(dmitry->state->session().ensureSocketConnected());
            EXPECT_TRUE(processEventsUntil([&] { return dmitry->state->session().socketConnectedFlag(); }));
            clock.advance(100ms);
            runTask(dmitry->state->chats().refreshChats());
        }
        return *dmitry->state;
    }
    // Анна's publication that carries video in `service`'s room, with it.
    static std::pair<QString, MediaStreamPtr> annasVideo(const GroupCallService &service)
    {
        if (!service.room())
            return {};
        for (const GroupCallParticipant &p : service.participants()) {
            if (p.identity != kAnna)
                continue;
            for (const GroupCallTrackPublication &publication : p.publications) {
                if (MediaStreamPtr video = service.room()->videoStream(kAnna, publication.id))
                    return {publication.id, video};
            }
        }
        return {};
    }
    // Her publications in the order the server announced them.
    static QString publicationOfAnna(const GroupCallService &service, qsizetype i)
    {
        for (const GroupCallParticipant &p : service.participants())
            if (p.identity == kAnna && i < p.publications.size())
                return p.publications.at(i).id;
        return {};
    }
    static qsizetype publicationsOfAnna(const GroupCallService &service)
    {
        for (const GroupCallParticipant &p : service.participants())
            if (p.identity == kAnna)
                return p.publications.size();
        return 0;
    }
};

TEST_F(GroupCallTwoClientsTest, AnnasCameraReachesDmitrysRoomAndARendererShowsIt)
{
    AppState &other = dmitryState();
    const QString id = annaInCall();
    ASSERT_TRUE(service().isRoomConnected());
    EXPECT_EQ(runTask(service().toggleCamera()), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return other.groupCalls().activeCallForChat(kMediaTeamChat).has_value(); }));
    EXPECT_EQ(runTask(other.calls().joinGroupCallById(id)), std::nullopt);

    const GroupCallService &seen = other.groupCalls();
    // Her camera is announced before its media arrive: until then no
    // publication of hers says it carries a track, so the page, which
    // rebuilds when that changes, shows the video the moment it comes.
    int videoWithoutStream = 0;
    ASSERT_TRUE(processEventsUntil([&] {
        for (const GroupCallParticipant &p : seen.participants())
            for (const GroupCallTrackPublication &publication : p.publications)
                if (p.identity == kAnna && publication.kind == GroupCallTrackKind::video && !publication.track.isEmpty()
                    && !seen.room()->videoStream(kAnna, publication.id))
                    ++videoWithoutStream;
        return annasVideo(seen).second != nullptr;
    }, 20000));
    EXPECT_EQ(videoWithoutStream, 0) << "a publication named a track before its media arrived";
    const QList<GroupCallParticipant> arrived = seen.participants();
    ASSERT_TRUE(std::any_of(arrived.begin(), arrived.end(), [&](const GroupCallParticipant &p) {
        return p.identity == kAnna && std::any_of(p.publications.begin(), p.publications.end(), [](const auto &publication) {
                   return publication.kind == GroupCallTrackKind::video && !publication.track.isEmpty();
               });
    })) << "the arrived camera is not in the participants the page reads";
    // Her microphone, on since she joined, is heard in his room.
    ASSERT_TRUE(processEventsUntil([&] { return seen.room()->audioBuffersReceived() > 0; }, 20000))
        << "no sound of hers reached Дмитрий's room";
    const QString camera = annasVideo(seen).first;
    // Of her microphone and camera only the camera is a video; her own
    // room hands out her camera as well.
    EXPECT_EQ(publicationsOfAnna(seen), 2);
    EXPECT_EQ(camera, publicationOfAnna(seen, 1));
    EXPECT_FALSE(seen.room()->videoStream(kAnna, publicationOfAnna(seen, 0)));
    EXPECT_TRUE(annasVideo(service()).second);

    auto layer = makeSystemPeerConnectionFactory(CaptureSources{});
    std::unique_ptr<VideoRenderer> renderer = layer->createRenderer();
    runTask(renderer->initialize());
    renderer->setSource(annasVideo(seen).second);
    ASSERT_TRUE(processEventsUntil([&] { return !renderer->frame().isNull(); }, 20000));
    EXPECT_GT(renderer->frame().width(), 0);
    // Her own tile shows her own picture.
    renderer->setSource(annasVideo(service()).second);
    ASSERT_TRUE(processEventsUntil([&] { return !renderer->frame().isNull(); }, 20000));
    renderer->dispose();

    // Her screen beside the camera: a second video of its own, the camera's
    // still the camera's.
    EXPECT_EQ(runTask(service().toggleScreenShare()), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] {
        return publicationsOfAnna(seen) == 3 && seen.room()->videoStream(kAnna, publicationOfAnna(seen, 2));
    }, 20000));
    EXPECT_NE(seen.room()->videoStream(kAnna, publicationOfAnna(seen, 2)), seen.room()->videoStream(kAnna, camera));
    EXPECT_TRUE(seen.room()->videoStream(kAnna, camera));

    // Анна leaves: her video is gone from Дмитрий's room with her.
    EXPECT_EQ(runTask(calls().leaveGroupCall()), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return seen.participants().size() == 1; }));
    EXPECT_FALSE(seen.room()->videoStream(kAnna, camera));
}

} // namespace
} // namespace velmina::testing
