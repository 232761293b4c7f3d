// Group calls on the state over the test server, with fake rooms for the
// media: Анна and Дмитрий meet in the call of "Команда Велмина"'s group, the
// live gate, the live-session record through leaving, ending, server ends
// and kicks, and the platform's end request.

#include "state/chats/chats_test_support.h"
#include "state/session/second_device.h"

#include "fake_call_media.h"
#include "services/call_services.h"
#include "state/calls/calls_state.h"
#include "support/fake_group_call_room.h"

#include <QtCore/QByteArray>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// Runs the calls state of one signed-in account, and in one test a second device, against the test
// server. Each test then compares two sides: the local phase, room flag and snapshot, and the
// events the server recorded per sender. The room and media fakes are put in place before the base
// SetUp runs, and both devices share one fake clock. Most tests enter a call through annaInCall,
// which starts it and then joins it, and go on to leave, end, kick or switch accounts. What
// arrives over the socket is awaited with processEventsUntil.
const QString kTeam = QStringLiteral("6650a1f0c0ffee00000000c3");
const QString kDmitry = QStringLiteral("6650a1f0c0ffee0000000003");

// The claims of a room token.
Json roomClaims(const QString &token)
{
    // A token is three dot-separated parts, and the claims are the middle one: "a.b.c" decodes b.
    // The signature is not checked here.
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return Json();
    // Claims that are not valid JSON come back as a null Json, like a token with the wrong number
    // of parts.
    return parseJson(QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding)).value_or(Json());
}

class GroupCallsServerTest : public ChatsTest {
protected:
    void SetUp() override
    {
        // The fakes and the room factory are set before the base SetUp runs, so that whatever it
        // builds already finds them.
        callMedia = &media;
        // Each device has its own rooms object, so steps and disposals are counted per person. The
        // identity given here is the one the fake room reports as its local participant.
        rooms.script.localIdentity = kAnna;
        dmitryRooms.script.localIdentity = kDmitry;
        groupCallRooms = rooms.factory();
        // A fatal failure in the base SetUp returns from here too, so no connection is tried on a
        // half-made fixture.
        ASSERT_NO_FATAL_FAILURE(ChatsTest::SetUp());
        connectedOnSeededServer(kAnna);
    }
    void TearDown() override
    {
        // Both states must go while the fakes still exist. The state belongs to the base class,
        // which outlives this class's members, so without the reset it would be destroyed after
        // the rooms and media it uses.
        dmitry.reset();
        state.reset();
    }
    CallsState &calls() { return state->calls(); }
    GroupCallService &service() { return state->groupCalls(); }
    // Filters the server's record of an event by its sender and keeps the first argument only. An
    // event sent without arguments still adds a null Json, so the size stays a true count of
    // events.
    std::vector<Json> sent(const char *event, const QString &from)
    {
        std::vector<Json> out;
        for (const Json &entry : control.receivedEvents(QString::fromLatin1(event)))
            if (readText(entry, {"userId"}) == from)
                out.push_back(entry["args"].empty() ? Json() : entry["args"][0]);
        return out;
    }
    // Дмитрий's own device, signed in with its socket up.
    AppState &dmitryState()
    {
        // The device is made on the first call and reused afterwards, so a test can call this
        // freely without a second sign-in.
        if (!dmitry) {
            dmitry = std::make_unique<SecondDevice>(clock, [this](AppStateDeps &deps) {
                deps.groupCallRooms = dmitryRooms.factory();
            });
            const Tokens t = tokensFor(kDmitry);
            runTask(dmitry->state->session().activateAccount(User::make({.id = kDmitry}), t.access, t.refresh));
            spawnDetached(dmitry->state->session().ensureSocketConnected());
            // The wait is for the connected flag, not for the spawned task to return. EXPECT is
            // used because the ASSERT macros need a function that returns void.
            EXPECT_TRUE(processEventsUntil([&] { return dmitry->state->session().socketConnectedFlag(); }));
            clock.advance(100ms);
            runTask(dmitry->state->chats().refreshChats());
        }
        return *dmitry->state;
    }
    // Анна starts the team's call and enters it; its id.
    QString annaInCall()
    {
        // Starting does not enter the room: the call first appears as the chat's active call, and
        // its id from there is what the join needs. If the start fails the id is empty, which a
        // caller can assert on.
        EXPECT_EQ(runTask(calls().startChatGroupCall(kTeam)), std::nullopt);
        const std::optional<Json> started = service().activeCallForChat(kTeam);
        EXPECT_TRUE(started);
        const QString id = started ? readText(*started, {"id"}) : QString();
        EXPECT_EQ(runTask(calls().joinGroupCallById(id)), std::nullopt);
        return id;
    }
    // With no current call this is an empty list, so it can be polled in a wait before the call
    // has arrived.
    static QStringList participantsOf(const GroupCallService &s)
    {
        return s.currentCall() ? readTextList(*s.currentCall(), {"participants"}) : QStringList();
    }

    FakeCallMedia media;
    FakeGroupCallRooms rooms;
    FakeGroupCallRooms dmitryRooms;
    std::unique_ptr<SecondDevice> dmitry;
};

TEST_F(GroupCallsServerTest, AnnaAndDmitrySeeEachOtherInTheTeamsCall)
{
    // Дмитрий is connected before the call starts, so his device has to learn of it through the
    // server while online.
    AppState &other = dmitryState();
    const QString id = annaInCall();
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(calls().liveSessionPhase(), LiveSessionPhase::active);
    EXPECT_EQ(calls().liveSessionId(), id);
    ASSERT_TRUE(rooms.log->live);
    // Only the prefix is compared, because the port differs between runs.
    EXPECT_TRUE(rooms.log->steps.first().startsWith(QLatin1String("connect wss://127.0.0.1:")));
    // The server issues the token: its subject must be the joining user and its room the call's
    // own id.
    const Json claims = roomClaims(rooms.log->live->token());
    EXPECT_EQ(claims["sub"], kAnna.toStdString());
    EXPECT_EQ(claims["video"]["room"], id.toStdString());
    EXPECT_TRUE(rooms.log->steps.contains(QStringLiteral("microphone 1")));
    ASSERT_TRUE(calls().lastLiveSessionDescriptor());
    EXPECT_EQ(calls().lastLiveSessionDescriptor()->title, QStringLiteral("Команда Velmina"));
    // Анна started the call and may end it for all; the same field is false on Дмитрий's device
    // below.
    EXPECT_EQ(calls().lastLiveSessionDescriptor()->canEnd, true);

    // Дмитрий heard of the call and enters it too.
    ASSERT_TRUE(processEventsUntil([&] { return other.groupCalls().activeCallForChat(kTeam).has_value(); }));
    EXPECT_EQ(runTask(other.calls().joinGroupCallById(id)), std::nullopt);
    // The lists are compared with their order, Анна before Дмитрий, and on both devices, since
    // each one hears of the join separately.
    ASSERT_TRUE(processEventsUntil([&] {
        return participantsOf(service()) == QStringList{kAnna, kDmitry} && participantsOf(other.groupCalls()) == QStringList{kAnna, kDmitry};
    }));
    EXPECT_EQ(other.calls().lastLiveSessionDescriptor()->canEnd, false);

    // What the call's screen rebuilds from: the same while nothing changes.
    const GroupCallUiSnapshot seen = calls().groupCallUiSnapshot(kTeam, id);
    EXPECT_EQ(seen, calls().groupCallUiSnapshot(kTeam, id));
    EXPECT_EQ(seen.chatName, QStringLiteral("Команда Velmina"));
    EXPECT_EQ(seen.userId, kAnna);
    EXPECT_TRUE(seen.isChatAdmin);
    EXPECT_TRUE(seen.roomConnected);
    // The call's record already lists two people, yet the snapshot shows one: its participants
    // come from the room, and the fake room has no remotes until the next lines add one.
    ASSERT_EQ(seen.participants.size(), 1);
    EXPECT_EQ(seen.participants[0].identity, kAnna);
    rooms.log->live->remotes = {GroupCallParticipant{.identity = kDmitry, .name = QStringLiteral("Дмитрий")}};
    EXPECT_NE(seen, calls().groupCallUiSnapshot(kTeam, id));

    // Анна leaves: her media stop at once, Дмитрий stays.
    EXPECT_EQ(runTask(calls().leaveGroupCall()), std::nullopt);
    EXPECT_EQ(calls().liveSessionPhase(), LiveSessionPhase::terminated);
    EXPECT_FALSE(service().isRoomConnected());
    EXPECT_EQ(rooms.log->disposed, 1);
    // The snapshot keeps reporting the call as terminating after the leave.
    EXPECT_TRUE(calls().groupCallUiSnapshot(kTeam, id).terminating);
    ASSERT_TRUE(processEventsUntil([&] { return participantsOf(other.groupCalls()) == QStringList{kDmitry}; }));
    EXPECT_TRUE(other.groupCalls().isRoomConnected());

    // Анна, the owner, ends it for all: Дмитрий's room goes with it.
    EXPECT_EQ(runTask(calls().endGroupCall(id)), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return other.calls().liveSessionPhase() == LiveSessionPhase::terminated; }));
    EXPECT_FALSE(other.groupCalls().isRoomConnected());
    EXPECT_EQ(other.groupCalls().activeCallForChat(kTeam), std::nullopt);
    EXPECT_EQ(dmitryRooms.log->disposed, 1);
}

TEST_F(GroupCallsServerTest, TheLiveGateAndTheChatsKindRefuseWithTheirTexts)
{
    // The chat's kind is tested while no call is live, so the busy text cannot hide this refusal.
    EXPECT_EQ(runTask(calls().startChatGroupCall(kServerChat)), QStringLiteral("Групповые звонки доступны только в группах"));
    ASSERT_EQ(runTask(calls().startCall(kServerChat, QStringLiteral("audio"))), std::nullopt);
    ASSERT_EQ(calls().callPhase(), CallPhase::outgoingRinging);
    const QString busy = QStringLiteral("Сначала завершите текущий звонок или трансляцию");
    EXPECT_EQ(runTask(calls().startChatGroupCall(kTeam)), busy);
    // The id matches no call, so getting the busy text shows that the gate is asked before the id
    // matters.
    EXPECT_EQ(runTask(calls().joinGroupCallById(QStringLiteral("any"))), busy);
    EXPECT_TRUE(sent("group_call:start", kAnna).empty());
    EXPECT_TRUE(sent("group_call:join", kAnna).empty());
}

TEST_F(GroupCallsServerTest, EndingAndLeavingGoOnceAndStopTheMediaWhateverTheServerSays)
{
    const QString id = annaInCall();
    // Another call's end concerns another session: nothing goes out.
    EXPECT_EQ(runTask(calls().endGroupCall(QStringLiteral("another"))), std::nullopt);
    EXPECT_TRUE(sent("group_call:end", kAnna).empty());
    EXPECT_TRUE(service().isRoomConnected());

    // A server that answers nonsense: the leave fails, the media stop anyway.
    control.post(QStringLiteral("/__test/group-calls"), Json{{"ack", "non-map"}, {"event", "group_call:leave"}});
    // Both tasks are made before either is awaited, so the second leave begins while the first is
    // still under way.
    auto first = calls().leaveGroupCall(id);
    auto second = calls().leaveGroupCall(id);
    // An empty optional is also what success looks like, so separate flags tell a finished task
    // from one still running.
    std::optional<QString> a;
    std::optional<QString> b;
    bool doneA = false;
    bool doneB = false;
    // The lambda captures nothing and takes all it needs as parameters, which live in the
    // coroutine's frame; captures would die with the temporary lambda.
    spawnDetached([](QCoro::Task<std::optional<QString>> t, std::optional<QString> &out, bool &done) -> QCoro::Task<> {
        out = co_await std::move(t);
        done = true;
    }(std::move(first), a, doneA));
    spawnDetached([](QCoro::Task<std::optional<QString>> t, std::optional<QString> &out, bool &done) -> QCoro::Task<> {
        out = co_await std::move(t);
        done = true;
    }(std::move(second), b, doneB));
    ASSERT_TRUE(processEventsUntil([&] { return doneA && doneB; }));
    EXPECT_EQ(a, QStringLiteral("Некорректный ответ сервера"));
    // The second caller gets the first one's result, and the server saw a single leave.
    EXPECT_EQ(b, a);
    EXPECT_EQ(sent("group_call:leave", kAnna).size(), 1u);
    EXPECT_EQ(calls().liveSessionPhase(), LiveSessionPhase::terminated);
    EXPECT_FALSE(service().isRoomConnected());
    EXPECT_EQ(rooms.log->disposed, rooms.log->made);
}

// A switch leaves the joined call as the account that joined it, before its
// socket goes, and closes the room: the next account is in no call.
TEST_F(GroupCallsServerTest, AnAccountSwitchLeavesTheJoinedCall)
{
    const QString id = annaInCall();
    ASSERT_TRUE(service().isRoomConnected());

    signIn(kDmitry, tokensFor(kDmitry));
    EXPECT_FALSE(service().isRoomConnected());
    // The record is filtered by sender, so a match means the leave went out under Анна's account
    // and not under the next one.
    ASSERT_TRUE(processEventsUntil([&] { return sent("group_call:leave", kAnna).size() == 1; }));
    EXPECT_EQ(readText(sent("group_call:leave", kAnna)[0], {"callId"}), id);
    ASSERT_TRUE(processEventsUntil([&] { return rooms.log->disposed == rooms.log->made; }));
    EXPECT_TRUE(calls().liveGateOpen());

    spawnDetached(state->session().ensureSocketConnected());
    ASSERT_TRUE(processEventsUntil([&] { return state->session().socketConnectedFlag(); }));
    clock.advance(20s);
    // This request is a marker. Once the server has recorded it from Дмитрий, a leave sent earlier
    // on his socket would be on record too, so the empty list below means something.
    const std::size_t asked = sent("get_pending_offer", kDmitry).size();
    calls().requestPendingOffer();
    ASSERT_TRUE(processEventsUntil([&] { return sent("get_pending_offer", kDmitry).size() > asked; }));
    EXPECT_TRUE(sent("group_call:leave", kDmitry).empty());
    EXPECT_EQ(calls().liveSessionPhase(), LiveSessionPhase::terminated);
}

TEST_F(GroupCallsServerTest, TheServersEndAndAKickReleaseTheRoom)
{
    const QString id = annaInCall();
    // A kick without a map names no call: the current one goes.
    control.emitTo(kAnna, QStringLiteral("group_call:kicked"), Json::array({"x"}));
    ASSERT_TRUE(processEventsUntil([&] { return calls().liveSessionPhase() == LiveSessionPhase::terminated; }));
    EXPECT_FALSE(service().isRoomConnected());

    // The kick was only told to the client, so the call still exists and the same id can be joined
    // again.
    EXPECT_EQ(runTask(calls().joinGroupCallById(id)), std::nullopt);
    ASSERT_EQ(calls().liveSessionPhase(), LiveSessionPhase::active);
    Json ended = *service().currentCall();
    ended["status"] = "ended";
    // The version goes one above the held record's, so that the ended call reads as newer; a
    // record without a version would give 0 + 1 = 1.
    ended["version"] = readInt(ended, {"version"}).value_or(0) + 1;
    control.emitTo(kAnna, QStringLiteral("group_call:ended"), Json::array({ended}));
    ASSERT_TRUE(processEventsUntil([&] { return calls().liveSessionPhase() == LiveSessionPhase::terminated; }));
    EXPECT_FALSE(service().isRoomConnected());
    EXPECT_TRUE(calls().isLiveSessionTerminating(QStringLiteral("group_call"), id));
    // Two entries made two rooms: one released by the kick, one by the end.
    EXPECT_EQ(rooms.log->disposed, 2);
}

TEST_F(GroupCallsServerTest, APlatformEndWhileSignedOutIsCarriedOutAfterTheNextConnection)
{
    struct Case {
        const char *name;
        // The platform's action is "end" in both cases; this flag decides whether the server is
        // asked to end the call or only to leave it.
        bool canEnd;
        const char *event;
    };
    // The server no longer knows the call: "не найден" or its code clears the request.
    for (const Case &c : {Case{"end", true, "group_call:end"}, Case{"leave", false, "group_call:leave"}}) {
        SCOPED_TRACE(c.name);
        bool out = false;
        spawnDetached([](QCoro::Task<> t, bool &done) -> QCoro::Task<> {
            co_await std::move(t);
            done = true;
        }(state->session().logout(), out));
        // The sign-out's own waits run on the fake clock.
        ASSERT_TRUE(processEventsUntil([&] {
            clock.advance(50ms);
            return out;
        }));
        const Json args{{"action", "end"}, {"kind", "group_call"}, {"sessionId", "gone-call"}, {"canEnd", c.canEnd}};
        // False means that the request could not be carried out now. It is kept as pending until
        // an account is connected.
        EXPECT_EQ(runTask(calls().handleLiveSessionNativeCall(QStringLiteral("onLiveSessionAction"), args)), false);
        EXPECT_TRUE(calls().hasPendingLiveSessionEnd());
        // The server's record spans both rounds of the loop, so each round counts from its own
        // start.
        const size_t before = sent(c.event, kAnna).size();
        signInConnected(kAnna);
        ASSERT_TRUE(processEventsUntil([&] { return !calls().hasPendingLiveSessionEnd(); }));
        const std::vector<Json> requests = sent(c.event, kAnna);
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back()["callId"], "gone-call");
    }
    // An unknown method gives no value at all, which differs from false for a postponed end and
    // true for a handled action.
    EXPECT_EQ(runTask(calls().handleLiveSessionNativeCall(QStringLiteral("other"), Json::object())), std::nullopt);
    EXPECT_EQ(runTask(calls().handleLiveSessionNativeCall(QStringLiteral("onLiveSessionAction"), Json{{"action", "open"}})),
              true);
}

} // namespace
} // namespace velmina::testing
