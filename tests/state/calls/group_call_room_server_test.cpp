// The group calls' own room client against the test server's room
// signalling: Анна joins the team's call and is the room's first
// participant with her microphone announced, Дмитрий joins and each sees the
// other, scripted participants with metadata and speakers arrive, a leave
// and the server's ends take the room away, a wrong token is refused and
// garbage is dropped.

#include "state/chats/chats_test_support.h"
#include "state/session/second_device.h"

#include "fake_call_media.h"
#include "services/call_services.h"
#include "services/livekit/livekit_room.h"
#include "state/calls/calls_state.h"

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

const QString kTeamChat = QStringLiteral("6650a1f0c0ffee00000000c3");
const QString kDmitryId = QStringLiteral("6650a1f0c0ffee0000000003");

// Keeps the order of the list, so comparing the result checks who comes first as well as who is
// there.
QStringList identitiesOf(const QList<GroupCallParticipant> &participants)
{
    QStringList out;
    for (const GroupCallParticipant &p : participants)
        out << p.identity;
    return out;
}

// Puts Анна on the seeded server and adds Дмитрий when a test asks for him. Tests look at a room
// from two sides: service() gives the client's view, while /__test/room-signal gives what the
// server recorded and also takes scripted events. What a client shows after a scripted event
// arrives later, so it is polled with processEventsUntil.
class GroupCallRoomServerTest : public ChatsTest {
protected:
    void SetUp() override
    {
        // A skip returns from here before anything is set up; TearDown still runs, so it has to
        // cope with members that were never filled.
        if (!liveKitRoomAvailable())
            GTEST_SKIP() << "built without the room client";
        callMedia = &media;
        // The fake is put in callMedia before the base set-up runs, and a fatal failure in that
        // set-up returns here, before any connection is tried.
        ASSERT_NO_FATAL_FAILURE(ChatsTest::SetUp());
        connectedOnSeededServer(kAnna);
    }
    // state is inherited and would otherwise be destroyed after media, which belongs to this class
    // and which callMedia points to. Resetting it here ends it while the fake still exists.
    void TearDown() override
    {
        dmitry.reset();
        state.reset();
    }
    CallsState &calls() { return state->calls(); }
    GroupCallService &service() { return state->groupCalls(); }
    // Builds Дмитрий's device on the first call and returns the same one afterwards. A test that
    // needs him to hear of a new call asks for him before annaInCall(), so that his socket is
    // already up when the call starts.
    AppState &dmitryState()
    {
        if (!dmitry) {
            dmitry = std::make_unique<SecondDevice>(clock, [](AppStateDeps &) {});
            const Tokens t = tokensFor(kDmitryId);
            runTask(dmitry->state->session().activateAccount(User::make({.id = kDmitryId}), t.access, t.refresh));
            // The connect task is started without being awaited; the wait below on the flag is
            // what shows the socket is up before the chats are refreshed.
            spawnDetached(dmitry->state->session().ensureSocketConnected());
            EXPECT_TRUE(processEventsUntil([&] { return dmitry->state->session().socketConnectedFlag(); }));
            clock.advance(100ms);
            runTask(dmitry->state->chats().refreshChats());
        }
        return *dmitry->state;
    }
    // Starts the team's call, finds its id through the chat and joins it by that id. The id is
    // empty if the call is not listed. Only EXPECT can be used, since ASSERT needs a function
    // returning void, so callers check for themselves that the room is connected.
    QString annaInCall()
    {
        EXPECT_EQ(runTask(calls().startChatGroupCall(kTeamChat)), std::nullopt);
        const std::optional<Json> started = service().activeCallForChat(kTeamChat);
        const QString id = started ? readText(*started, {"id"}) : QString();
        EXPECT_EQ(runTask(calls().joinGroupCallById(id)), std::nullopt);
        return id;
    }
    // What the server's room knows of a participant.
    Json roomMember(const QString &room, const QString &identity)
    {
        // Fetched afresh on each call, so a result is a snapshot and a poll has to call again. An
        // unknown room or identity gives a null Json, which tests use to tell that someone is
        // gone.
        const Json rooms = control.get(QStringLiteral("/__test/room-signal"))["rooms"];
        if (!rooms.contains(room.toStdString()))
            return Json();
        for (const Json &p : rooms[room.toStdString()])
            if (p["identity"] == identity.toStdString())
                return p;
        return Json();
    }
    static bool sent(const Json &member, const char *kind)
    {
        // A null member counts as having sent nothing, so this can be polled before the
        // participant exists or after they are gone.
        if (!member.is_object())
            return false;
        for (const Json &r : member["requests"])
            if (r["kind"] == kind)
                return true;
        return false;
    }

    FakeCallMedia media;
    std::unique_ptr<SecondDevice> dmitry;
};

TEST_F(GroupCallRoomServerTest, AnnaJoinsFirstWithHerMicrophoneAndSeesDmitryJoinAndLeave)
{
    // Connected before the call starts, so the wait below for the active call tests that news of
    // it reaches him.
    AppState &other = dmitryState();
    const QString id = annaInCall();
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(service().isRoomConnected());
    ASSERT_FALSE(service().participants().isEmpty());
    EXPECT_EQ(service().participants().first().identity, kAnna);
    EXPECT_TRUE(service().microphoneEnabled());
    const Json anna = roomMember(id, kAnna);
    ASSERT_TRUE(anna.is_object());
    EXPECT_EQ(anna["connected"], true);
    ASSERT_EQ(anna["tracks"].size(), 1u);
    EXPECT_EQ(anna["tracks"][0]["type"], 0);   // audio
    EXPECT_EQ(anna["tracks"][0]["source"], 2); // microphone
    ASSERT_EQ(service().participants().first().publications.size(), 1);
    EXPECT_FALSE(service().participants().first().publications.first().id.isEmpty());
    EXPECT_EQ(service().participants().first().publications.first().kind, GroupCallTrackKind::audio);
    EXPECT_EQ(service().participants().first().publications.first().source, GroupCallTrackSource::microphone);

    ASSERT_TRUE(processEventsUntil([&] { return other.groupCalls().activeCallForChat(kTeamChat).has_value(); }));
    EXPECT_EQ(runTask(other.calls().joinGroupCallById(id)), std::nullopt);
    // Each client lists itself first, so the same two people come in opposite orders. That is why
    // at(1) in Дмитрий's list is Анна below.
    ASSERT_TRUE(processEventsUntil([&] {
        return identitiesOf(service().participants()) == QStringList{kAnna, kDmitryId}
            && identitiesOf(other.groupCalls().participants()) == QStringList{kDmitryId, kAnna};
    }));
    // Дмитрий reads Анна's microphone as what it is.
    ASSERT_EQ(other.groupCalls().participants().at(1).publications.size(), 1);
    EXPECT_EQ(other.groupCalls().participants().at(1).publications.first().kind, GroupCallTrackKind::audio);
    EXPECT_EQ(other.groupCalls().participants().at(1).publications.first().source, GroupCallTrackSource::microphone);

    // Дмитрий leaves: his room is gone on his side and he leaves Анна's.
    EXPECT_EQ(runTask(other.calls().leaveGroupCall()), std::nullopt);
    EXPECT_FALSE(other.groupCalls().isRoomConnected());
    ASSERT_TRUE(processEventsUntil([&] { return identitiesOf(service().participants()) == QStringList{kAnna}; }));
    ASSERT_TRUE(processEventsUntil([&] { return sent(roomMember(id, kDmitryId), "leave") || roomMember(id, kDmitryId).is_null(); }));
    EXPECT_TRUE(roomMember(id, kDmitryId).is_null());
    // His leaving must not take her own room down.
    EXPECT_TRUE(service().isRoomConnected());
}

TEST_F(GroupCallRoomServerTest, ScriptedParticipantsArriveWithMetadataSpeakAndGo)
{
    const QString id = annaInCall();
    ASSERT_TRUE(service().isRoomConnected());
    control.post(QStringLiteral("/__test/room-signal"),
                 Json{{"room", id.toStdString()},
                      {"participants", Json::array({Json{{"identity", "u-boris"}, {"name", "Борис"}, {"metadata", Json{{"avatar", "/a.png"}}}}})}});
    ASSERT_TRUE(processEventsUntil([&] { return service().participants().size() == 2; }));
    const GroupCallParticipant boris = service().participants().at(1);
    EXPECT_EQ(boris.identity, QStringLiteral("u-boris"));
    EXPECT_EQ(boris.name, QStringLiteral("Борис"));
    // The metadata was posted as an object but is read as its compact JSON text.
    EXPECT_EQ(boris.metadata, QStringLiteral(R"({"avatar":"/a.png"})"));
    EXPECT_FALSE(boris.lastSpokeAtMicros);

    control.post(QStringLiteral("/__test/room-signal"), Json{{"room", id.toStdString()}, {"speakers", Json::array({"u-boris"})}});
    // The size is checked first because at(1) must not be called on a list of one.
    ASSERT_TRUE(processEventsUntil([&] { return service().participants().size() == 2 && service().participants().at(1).lastSpokeAtMicros; }));
    // Equality works because the stamp comes from the test's clock, which this test does not move;
    // advancing it between the post and this line would break the check.
    EXPECT_EQ(*service().participants().at(1).lastSpokeAtMicros, clock.nowMicros());
    EXPECT_TRUE(service().participants().at(1).speaking);
    EXPECT_FALSE(service().participants().at(0).speaking);

    // How well each is connected, kept over the next update of the record.
    control.post(QStringLiteral("/__test/room-signal"),
                 Json{{"room", id.toStdString()}, {"quality", Json{{"u-boris", 0}, {kAnna.toStdString(), 2}}}});
    // The posted numbers map to named levels: 0 for Борис is poor and 2 for Анна is excellent,
    // while the 3 posted next is lost.
    ASSERT_TRUE(processEventsUntil([&] {
        return service().participants().size() == 2
            && service().participants().at(1).quality == GroupCallConnectionQuality::poor;
    }));
    EXPECT_EQ(service().participants().at(0).quality, GroupCallConnectionQuality::excellent);
    control.post(QStringLiteral("/__test/room-signal"), Json{{"room", id.toStdString()}, {"quality", Json{{"u-boris", 3}}}});
    ASSERT_TRUE(processEventsUntil([&] { return service().participants().at(1).quality == GroupCallConnectionQuality::lost; }));

    // One who stops speaking is announced as not active.
    control.post(QStringLiteral("/__test/room-signal"), Json{{"room", id.toStdString()}, {"silent", Json::array({"u-boris"})}});
    ASSERT_TRUE(processEventsUntil([&] { return !service().participants().at(1).speaking; }));
    // Falling silent clears speaking but keeps the time of the last speech.
    EXPECT_TRUE(service().participants().at(1).lastSpokeAtMicros);

    control.post(QStringLiteral("/__test/room-signal"), Json{{"room", id.toStdString()}, {"remove", Json::array({"u-boris"})}});
    ASSERT_TRUE(processEventsUntil([&] { return service().participants().size() == 1; }));
}

TEST_F(GroupCallRoomServerTest, CameraAndScreenAreAnnouncedAsTheirOwnVideoTracks)
{
    const QString id = annaInCall();
    ASSERT_TRUE(service().isRoomConnected());
    EXPECT_EQ(runTask(service().toggleCamera()), std::nullopt);
    EXPECT_EQ(runTask(service().toggleScreenShare()), std::nullopt);
    const Json anna = roomMember(id, kAnna);
    // Tracks stand in the order they were announced: the microphone from joining at 0, then the
    // camera at 1 and the screen at 2, following the two toggles above. The indexes below depend
    // on that order.
    ASSERT_EQ(anna["tracks"].size(), 3u);
    // type 1 = video; sources 1 = camera, 3 = screen share.
    EXPECT_EQ(anna["tracks"][1]["type"], 1);
    EXPECT_EQ(anna["tracks"][1]["source"], 1);
    EXPECT_EQ(anna["tracks"][2]["type"], 1);
    EXPECT_EQ(anna["tracks"][2]["source"], 3);
    const QList<GroupCallTrackPublication> own = service().participants().first().publications;
    ASSERT_EQ(own.size(), 3);
    // What the page chooses a tile's video by: the kind and the source.
    const auto has = [&](GroupCallTrackKind kind, GroupCallTrackSource source) {
        // Exactly one match is required, so a track listed twice fails just as a missing one does,
        // and a publication without an id does not count.
        return std::count_if(own.begin(), own.end(), [&](const GroupCallTrackPublication &p) {
            return p.kind == kind && p.source == source && !p.id.isEmpty();
        }) == 1;
    };
    EXPECT_TRUE(has(GroupCallTrackKind::audio, GroupCallTrackSource::microphone));
    EXPECT_TRUE(has(GroupCallTrackKind::video, GroupCallTrackSource::camera));
    EXPECT_TRUE(has(GroupCallTrackKind::video, GroupCallTrackSource::screenShare));

    // Switched off, a published track is muted rather than announced again.
    EXPECT_EQ(runTask(service().toggleCamera()), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return roomMember(id, kAnna)["tracks"][1]["muted"] == true; }));
    // Still three: a second announcement of the camera would have made four.
    EXPECT_EQ(roomMember(id, kAnna)["tracks"].size(), 3u);
}

TEST_F(GroupCallRoomServerTest, GarbageIsDroppedAndTheServersLeaveEndsTheRoom)
{
    const QString id = annaInCall();
    ASSERT_TRUE(service().isRoomConnected());
    control.post(QStringLiteral("/__test/room-signal"), Json{{"garbage", true}});
    // A scripted arrival after the garbage shows the link still reads frames.
    control.post(QStringLiteral("/__test/room-signal"),
                 Json{{"room", id.toStdString()}, {"participants", Json::array({Json{{"identity", "u-late"}}})}});
    // Two are Анна and the late arrival; had the garbage stopped the reading, this wait would run
    // out.
    ASSERT_TRUE(processEventsUntil([&] { return service().participants().size() == 2; }));
    EXPECT_TRUE(service().isRoomConnected());

    // The end comes from the server here: nobody calls leaveGroupCall(), yet the client must drop
    // the room by itself.
    control.post(QStringLiteral("/__test/room-signal"), Json{{"leave", true}});
    ASSERT_TRUE(processEventsUntil([&] { return !service().isRoomConnected(); }));
}

TEST_F(GroupCallRoomServerTest, StoppedPongsEndTheRoomAfterTheServersTimeOut)
{
    annaInCall();
    ASSERT_TRUE(service().isRoomConnected());
    control.post(QStringLiteral("/__test/room-signal"), Json{{"stopPongs", true}});
    // The two steps bracket the limit on the test's clock: at 14 seconds after the pongs stop the
    // room must still be up, and at 14 + 2 = 16 it must end. A changed time-out has to stay
    // between these or the steps must move with it.
    clock.advance(14s);
    EXPECT_TRUE(service().isRoomConnected());
    clock.advance(2s);
    EXPECT_TRUE(processEventsUntil([&] { return !service().isRoomConnected(); }));
}

TEST_F(GroupCallRoomServerTest, AWrongTokenOrAPlainAddressIsRefused)
{
    annaInCall();
    const QString origin = QStringLiteral("wss://127.0.0.1:%1").arg(TestServer::instance().port());
    struct Case {
        QString url;
        QString token;
    };
    // The first two cases use the server's wss address with a wrong token; the third uses the
    // plain ws scheme on the same port.
    const QList<Case> cases = {
        {origin, QStringLiteral("e30.e30.bm90LXNpZ25lZA")},
        {origin, QStringLiteral("not-a-token")},
        {QStringLiteral("ws://127.0.0.1:%1").arg(TestServer::instance().port()), QStringLiteral("e30.e30.x")},
    };
    for (const Case &c : cases) {
        // Each case gets a new room of its own, made directly and not through the service, so one
        // refusal cannot affect the next case or the room Анна is in.
        std::unique_ptr<GroupCallRoom> room = makeLiveKitRoom(clock, LiveKitRoomOptions{.ssl = TestServer::instance().sslConfiguration()});
        bool threw = false;
        try {
            // An exception thrown inside connect() comes out of runTask, which is how a refusal is
            // seen here. A return without one leaves threw false and fails the case.
            runTask(room->connect(c.url, c.token));
        } catch (const std::exception &) {
            threw = true;
        }
        // EXPECT lets the remaining cases run after a failure, and the message names the address
        // and token that were accepted.
        EXPECT_TRUE(threw) << c.url.toStdString() << " " << c.token.toStdString();
        // Throwing is not enough: the refused room must not report itself connected either.
        EXPECT_FALSE(room->isConnected());
    }
}

} // namespace
} // namespace velmina::testing
