// Two people on the test server, each with call media of their own: Анна
// calls Boris, his client rings, he answers and she hangs up; the ring
// time-out, the busy refusal, double accepts and answers, a failed answer,
// a socket that comes back during a call, the server's "call_error" and the
// upload of a short or failed call's log.

#include "state/chats/chats_test_support.h"
#include "state/session/second_device.h"

#include "fake_call_media.h"
#include "state/calls/calls_state.h"
#include "state/contacts/contacts_state.h"

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

const QString kChat = kServerChat;

// Boris's own device on the same server and clock.
struct BorisClient {
    // The lambda keeps the address of this object's own media, so a BorisClient must stay where it
    // was built. The fixture holds it through a unique_ptr and never moves the object itself.
    explicit BorisClient(FakeClock &clock)
        : device(clock, [this](AppStateDeps &deps) { deps.callMedia = &media; })
    {
    }
    CallsState &calls() { return state->calls(); }

    // Declared ahead of device: members are built in this order and destroyed in reverse, so the
    // fake exists before the device is given its address and is still there while the device goes
    // down.
    FakeCallMedia media;
    SecondDevice device;
    // A second name for the pointer inside device, not an owner. It lets tests write boris().state
    // just as they write state for Анна.
    std::unique_ptr<AppState> &state = device.state;
};

// Анна is the fixture's inherited state, Boris a second client beside it. Both run on one fake
// clock and talk through one test server, so advancing the clock moves the timers of both, and
// control sees the events of both.
class CallsServerTest : public ChatsTest {
protected:
    void SetUp() override
    {
        // Set before the base set-up and the sign-in below, so that Анна's side is put together
        // with this fake and not with other media.
        callMedia = &media;
        // A fatal failure inside the base set-up returns only from that function. The macro makes
        // this one stop too, rather than go on with a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(ChatsTest::SetUp());
        connectedOnSeededServer(kAnna);
        borisClient = std::make_unique<BorisClient>(clock);
        const Tokens t = tokensFor(kBoris);
        runTask(boris().state->session().activateAccount(User::make({.id = kBoris}), t.access, t.refresh));
        spawnDetached(boris().state->session().ensureSocketConnected());
        // The connection was started detached, so nothing has awaited it. Boris can be rung only
        // once his session counts the socket as up, which is what this wait establishes.
        ASSERT_TRUE(processEventsUntil([&] { return boris().state->session().socketConnectedFlag(); }));
        clock.advance(100ms);
        runTask(boris().state->chats().refreshChats());
    }
    CallsState &calls() { return state->calls(); }
    BorisClient &boris() { return *borisClient; }
    // The server's log of one event from one user.
    std::vector<Json> sent(const char *event, const QString &from)
    {
        // Returns the first argument of each matching event, in the order of the server's log. An
        // event without arguments still adds a null entry, so the size is the number of events
        // sent. The log keeps growing during a test, hence the comparisons with totals such as 1
        // and then 2.
        std::vector<Json> out;
        for (const Json &entry : control.receivedEvents(QString::fromLatin1(event)))
            if (readText(entry, {"userId"}) == from)
                out.push_back(entry["args"].empty() ? Json() : entry["args"][0]);
        return out;
    }
    // Анна's call rings at Boris's.
    void callBoris()
    {
        // An empty optional means the start reported no error; otherwise it holds the text of one.
        // The helpers return void because the ASSERT macros leave the function they stand in with
        // a plain return.
        ASSERT_EQ(runTask(calls().startCall(kChat, QStringLiteral("audio"))), std::nullopt);
        ASSERT_TRUE(processEventsUntil([&] { return boris().calls().callPhase() == CallPhase::incomingRinging; }));
    }
    // Needs a call that already rings at Boris's. His accept finishes on his side first, and the
    // answer then has to cross the server, so the wait is for Анна's phase.
    void answer()
    {
        ASSERT_EQ(runTask(boris().calls().acceptIncomingCall()), std::nullopt);
        ASSERT_TRUE(processEventsUntil([&] { return calls().callPhase() == CallPhase::connected; }));
    }
    bool logHas(const CallsState &c, const QString &text)
    {
        // Matches a part of a line, so callers need only the telling piece of it. The two
        // iterators come from separate calls and must belong to the same list.
        return std::any_of(c.callActionLog().begin(), c.callActionLog().end(),
                           [&](const QString &line) { return line.contains(text); });
    }

    void TearDown() override
    {
        // Both clients must go before the fakes they point to. The state is inherited and would
        // otherwise outlive this class's media, since a derived class's members are destroyed
        // before those of its base.
        borisClient.reset();
        state.reset();
    }

    FakeCallMedia media;
    // Made once the server runs.
    std::unique_ptr<BorisClient> borisClient;
};

// The whole path of a plain call, checked from both ends and in the server's log: ring, answer,
// one call_established from each side, hang-up by socket and by REST, and the media closed once at
// each end.
TEST_F(CallsServerTest, AnnaCallsBorisHeAnswersAndSheHangsUp)
{
    callBoris();
    EXPECT_EQ(calls().callPhase(), CallPhase::outgoingRinging);
    EXPECT_EQ(calls().callStatusText(), QStringLiteral("Звонок…"));
    // Both ends must hold the same session id, because later events name the call by it. The "m-"
    // start is that of an id made by the client.
    EXPECT_EQ(boris().calls().callSessionId(), calls().callSessionId());
    EXPECT_TRUE(calls().callSessionId()->startsWith(QLatin1String("m-")));
    EXPECT_EQ(boris().calls().callPeerId(), kAnna);
    EXPECT_EQ(boris().calls().callPeerName(), QStringLiteral("Анна Смирнова"));
    EXPECT_EQ(boris().calls().callStatusText(), QStringLiteral("Входящий звонок"));

    answer();
    EXPECT_EQ(calls().callStatusText(), QStringLiteral("Звонок активен"));
    EXPECT_EQ(boris().calls().callPhase(), CallPhase::connected);
    EXPECT_EQ(boris().calls().callStatusText(), QStringLiteral("Общение"));
    EXPECT_TRUE(calls().isCallActive());
    ASSERT_TRUE(processEventsUntil([&] { return sent("call_established", kAnna).size() == 1; }));
    ASSERT_EQ(sent("call_established", kBoris).size(), 1u);
    EXPECT_EQ(sent("call_established", kBoris)[0],
              (Json{{"partnerId", kAnna.toStdString()}, {"chatId", kChat.toStdString()},
                    {"callSessionId", calls().callSessionId()->toStdString()}}));

    // Only the fake clock counts the length, so 3 s reads exactly "00:03" however long the test
    // really takes. The same text must then travel as the duration in the hang-up.
    clock.advance(3s);
    EXPECT_EQ(calls().callDurationText(), QStringLiteral("00:03"));
    // Copied before the hang-up: an ended call has no session id any more, and reading an empty
    // optional is undefined.
    const QString session = *calls().callSessionId();
    runTask(calls().endCallFromScreen());
    EXPECT_EQ(calls().callPhase(), CallPhase::idle);
    EXPECT_EQ(calls().callStatusText(), QStringLiteral("Звонок завершён"));
    ASSERT_TRUE(processEventsUntil([&] { return boris().calls().callPhase() == CallPhase::idle; }));
    EXPECT_EQ(boris().calls().callStatusText(), QStringLiteral("Звонок завершён"));
    ASSERT_EQ(sent("call_hangup", kAnna).size(), 1u);
    // Compared as dumped text, so the serialized form has to match and not only the values.
    EXPECT_EQ(sent("call_hangup", kAnna)[0].dump(),
              Json({{"to", kBoris.toStdString()}, {"chatId", kChat.toStdString()}, {"duration", "00:03"},
                    {"callSessionId", session.toStdString()}})
                  .dump());
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/calls/end")) == 1; }));
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/calls/end"))[0]["source"], "screen");
    EXPECT_EQ(media.count(QStringLiteral("closeMedia")), 1);
    EXPECT_EQ(boris().media.count(QStringLiteral("closeMedia")), 1);
    // A call of seconds uploads its log.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/calls/diagnostics")) >= 1; }));
}

TEST_F(CallsServerTest, ABusyCalleeRefusesASecondOfferAndAnUnansweredCallIsCancelled)
{
    callBoris();
    const QString other = QStringLiteral("6650a1f0c0ffee0000000003");
    // The offer comes from a third user while Анна's call still rings. The refusal must go to that
    // user with the offer's own chat and session, and leave the ringing call as it was.
    control.emitTo(kBoris, QStringLiteral("call_offer"),
                   Json::array({Json{{"from", other.toStdString()}, {"chatId", "c-dmitry"}, {"callSessionId", "d1"},
                                     {"offer", {{"sdp", "x"}, {"type", "offer"}}}}}));
    ASSERT_TRUE(processEventsUntil([&] { return !sent("call_reject", kBoris).empty(); }));
    EXPECT_EQ(sent("call_reject", kBoris)[0],
              (Json{{"to", other.toStdString()}, {"chatId", "c-dmitry"}, {"callSessionId", "d1"}, {"reason", "busy"}}));
    EXPECT_EQ(boris().calls().callPeerId(), kAnna);
    // Without his socket the refusal goes by REST, with the source "busy".
    control.post(QStringLiteral("/__test/socket/kick"), Json{{"userId", kBoris.toStdString()}});
    ASSERT_TRUE(processEventsUntil([&] { return !boris().state->socket() || !boris().state->socket()->isConnected(); }));
    // With the socket down no event can reach him, so the offer is handed straight to the handler.
    // The new id d2 tells this refusal from that of d1.
    boris().calls().handleIncomingCallOffer(Json{{"from", other.toStdString()}, {"chatId", "c-dmitry"},
                                                 {"callSessionId", "d2"}, {"offer", {{"sdp", "x"}, {"type", "offer"}}}});
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/calls/reject")) == 1; }));
    // The first REST refusal on record is that of d2, which also shows that the refusal of d1 over
    // the socket made no such request.
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/calls/reject"))[0],
              (Json{{"callId", other.toStdString()}, {"chatId", "c-dmitry"}, {"callSessionId", "d2"}, {"source", "busy"}}));
    EXPECT_EQ(boris().calls().callPeerId(), kAnna);

    // 45 s of the fake clock also outlast the socket's ping deadline, so
    // the cancel may go by REST alone.
    const QString session = *calls().callSessionId();
    clock.advance(45s);
    // The second request to the same address is Анна's cancel: index 0 holds Boris's busy refusal,
    // index 1 hers. In both, callId is the user at the other end, which for her is Boris.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/calls/reject")) == 2; }));
    const Json cancel = bodiesOf(QStringLiteral("POST /api/calls/reject"))[1];
    EXPECT_EQ(cancel["callSessionId"], session.toStdString());
    EXPECT_EQ(cancel["source"], "screen");
    EXPECT_EQ(cancel["callId"], kBoris.toStdString());
    ASSERT_TRUE(processEventsUntil([&] { return boris().calls().callPhase() == CallPhase::idle; }));
    EXPECT_EQ(boris().calls().callStatusText(), QStringLiteral("Пропущенный звонок"));
    EXPECT_EQ(calls().callPhase(), CallPhase::idle);
    // The missed call sends nothing from Boris's side.
    EXPECT_EQ(sent("call_reject", kBoris).size(), 1u);
    EXPECT_TRUE(sent("call_hangup", kBoris).empty());
    EXPECT_TRUE(sent("call_cancel", kBoris).empty());
}

TEST_F(CallsServerTest, ADeclineWithAMessageRefusesTheCallAndWritesToTheCaller)
{
    callBoris();
    // Taken while the call rings and kept past its end, so that the last step can try to decline a
    // call that no longer exists.
    const std::optional<CallsState::MessageTarget> target = boris().calls().incomingCallMessageTarget();
    ASSERT_TRUE(target);
    // The blanks around the text are there to be trimmed: the message looked for below is the same
    // words without them.
    EXPECT_EQ(runTask(boris().calls().declineWithMessage(*target, QStringLiteral("  Перезвоню позже "))), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return calls().callPhase() == CallPhase::idle; }));
    EXPECT_EQ(calls().callStatusText(), QStringLiteral("Звонок отклонён"));
    EXPECT_EQ(boris().calls().callStatusText(), QStringLiteral("Звонок отклонён"));
    ASSERT_EQ(sent("call_reject", kBoris).size(), 1u);
    // The message may leave over the socket or by REST, so either record counts. Only the socket's
    // log is filtered by sender.
    const auto written = [&] {
        for (const Json &body : sent("send_message", kBoris))
            if (readText(body, {"content"}) == QStringLiteral("Перезвоню позже"))
                return true;
        for (const Json &body : bodiesOf(QStringLiteral("POST /api/messages")))
            if (readText(body, {"content"}) == QStringLiteral("Перезвоню позже"))
                return true;
        return false;
    };
    ASSERT_TRUE(processEventsUntil(written));
    // The same target again: the call is over.
    EXPECT_EQ(runTask(boris().calls().declineWithMessage(*target, QStringLiteral("ещё"))),
              QStringLiteral("Этот звонок уже завершён"));
}

TEST_F(CallsServerTest, TwoAcceptsAnswerOnceAndTwoAnswersEstablishOnce)
{
    callBoris();
    std::optional<QString> first = QStringLiteral("pending");
    // The lambda captures nothing and takes what it needs as parameters. Those live in the
    // coroutine's frame, whereas captures would die with the temporary lambda at the end of this
    // statement. The referenced objects must still outlive the coroutine.
    spawnDetached([](CallsState &c, std::optional<QString> &out) -> QCoro::Task<> {
        auto accepting = c.acceptIncomingCall();
        out = co_await std::move(accepting);
    }(boris().calls(), first));
    // Comes on top of the accept started just above. It must report no error, yet the media may be
    // asked for an answer only once between the two.
    EXPECT_EQ(runTask(boris().calls().acceptIncomingCall()), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return calls().callPhase() == CallPhase::connected; }));
    EXPECT_EQ(boris().media.count(QStringLiteral("answerCall")), 1);

    // The same answer again changes nothing once the call is established.
    control.emitTo(kAnna, QStringLiteral("call_answer"),
                   Json::array({Json{{"from", kBoris.toStdString()}, {"chatId", kChat.toStdString()},
                                     {"callSessionId", calls().callSessionId()->toStdString()},
                                     {"answer", {{"sdp", "v=0 answer"}, {"type", "answer"}}}}}));
    // The repeated answer does reach the media, hence 2 here. What must not be repeated is the
    // announcement, which stays at one call_established.
    ASSERT_TRUE(processEventsUntil([&] { return media.count(QStringLiteral("handleAnswer")) == 2; }));
    barrier();
    EXPECT_EQ(sent("call_established", kAnna).size(), 1u);
    // Answered elsewhere counts only while it still rings.
    control.emitTo(kBoris, QStringLiteral("call_answered_elsewhere"),
                   Json::array({Json{{"callSessionId", calls().callSessionId()->toStdString()}}}));
    // The condition is never true, so this simply runs the event loop for the given time. A change
    // that must not happen cannot be waited for; it can only be given the chance to show.
    processEventsUntil([] { return false; }, 200);
    EXPECT_EQ(boris().calls().callPhase(), CallPhase::connected);
}

TEST_F(CallsServerTest, AFailedAnswerHangsUpWithTheSourceAnswerError)
{
    // Only Анна's fake fails, and only at taking in the answer. Boris's accept therefore succeeds,
    // and it is her side that has to end the call for both.
    media.failing = QStringLiteral("handleAnswer");
    callBoris();
    ASSERT_EQ(runTask(boris().calls().acceptIncomingCall()), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/calls/end")) == 1; }));
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/calls/end"))[0]["source"], "answer_error");
    EXPECT_EQ(calls().callPhase(), CallPhase::idle);
    EXPECT_TRUE(state->notices().contains(QStringLiteral("Ошибка звонка")));
    // The failure may be found in her log or the log may already have been uploaded, so either is
    // accepted.
    EXPECT_TRUE(logHas(calls(), QStringLiteral("answer failed: ")) || requestsTo(QStringLiteral("POST /api/calls/diagnostics")) >= 1);
    ASSERT_TRUE(processEventsUntil([&] { return boris().calls().callPhase() == CallPhase::idle; }));
}

TEST_F(CallsServerTest, AnAnswerDuringTheCaptureStartsNoRingTimeOut)
{
    // Holds Анна's start inside the media. Boris rings all the same, which shows that the offer
    // leaves before the start has finished, and so the answer can overtake it.
    media.holding = QStringLiteral("startCall");
    // Two layers: the outer optional tells whether the start has finished, the inner one carries
    // its error text, if any.
    std::optional<std::optional<QString>> started;
    spawnDetached([](CallsState &c, std::optional<std::optional<QString>> &out) -> QCoro::Task<> {
        auto starting = c.startCall(kChat, QStringLiteral("audio"));
        out = co_await std::move(starting);
    }(calls(), started));
    ASSERT_TRUE(processEventsUntil([&] { return boris().calls().callPhase() == CallPhase::incomingRinging; }));
    answer();
    media.release();
    ASSERT_TRUE(processEventsUntil([&] { return started.has_value(); }));
    EXPECT_EQ(*started, std::nullopt);
    // One second past the 45 s after which an unanswered call is cancelled. A time-out armed by
    // the late end of the start would fire here and send a call_cancel.
    clock.advance(46s);
    processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(calls().callPhase(), CallPhase::connected);
    EXPECT_TRUE(sent("call_cancel", kAnna).empty());
}

// Анна asks for a call while her socket reconnects and switches to Boris
// meanwhile: the call she asked for is never placed from his account.
TEST_F(CallsServerTest, ACallAskedForBeforeAnAccountSwitchIsNeverPlacedFromTheNextAccount)
{
    const auto parked = [&] { return control.get(QStringLiteral("/__test/socket/handshakes"))["parked"].get<int>(); };
    // The hold must be in place before the drop, or the socket could reconnect at once and the
    // start would go through before the switch.
    control.post(QStringLiteral("/__test/socket/handshakes"), Json{{"hold", true}});
    control.post(QStringLiteral("/__test/socket/drop"), Json{{"userId", kAnna.toStdString()}});
    ASSERT_TRUE(processEventsUntil([&] { return !state->socket() || !state->socket()->isConnected(); }));

    // While the start is pending both fields are unset. Afterwards either stale is set or answer
    // holds what the start returned.
    struct Outcome {
        bool stale = false;
        std::optional<std::optional<QString>> answer;
    } outcome;
    spawnDetached([](CallsState &c, Outcome &out) -> QCoro::Task<> {
        try {
            auto starting = c.startCall(kChat, QStringLiteral("audio"));
            out.answer = co_await std::move(starting);
        } catch (const StaleAnswer &) {
            out.stale = true;
        }
    }(calls(), outcome));
    // Each poll also moves the fake clock, since reconnecting waits on its timers. A parked
    // handshake means that the new connection has reached the server and is held there.
    ASSERT_TRUE(processEventsUntil([&] {
        clock.advance(100ms);
        return parked() > 0;
    }));
    // The start must still be waiting at the time of the switch; otherwise the rest of the test
    // would prove nothing.
    ASSERT_FALSE(outcome.stale || outcome.answer);

    // Boris's account, with his chat with Анна listed, before the socket
    // comes up.
    signIn(kBoris, tokensFor(kBoris));
    runTask(chats().refreshChats());
    // Boris's account has the same chat, so a call from it would be possible. That no call is
    // placed is then not due to a missing chat.
    ASSERT_TRUE(chats().chatById(kChat));
    control.post(QStringLiteral("/__test/socket/handshakes"), Json{{"hold", false}});
    ASSERT_TRUE(processEventsUntil([&] {
        clock.advance(500ms);
        return outcome.stale || outcome.answer.has_value();
    }, 30000));

    // The streamed text is evaluated only on failure. The wait before it ended with one of the two
    // outcomes, so if the start is not stale there is an answer to read.
    EXPECT_TRUE(outcome.stale) << "the start answered " << outcome.answer->value_or(QStringLiteral("nothing")).toStdString();
    EXPECT_EQ(media.count(QStringLiteral("startCall")), 0) << "Boris's account rang Анна";
    EXPECT_EQ(calls().callPhase(), CallPhase::idle);
    EXPECT_FALSE(calls().callSessionId());
    EXPECT_FALSE(calls().callPeerId());
    EXPECT_TRUE(sent("call_offer", kBoris).empty());
}

// The offer is out and the capture still runs when Анна switches to Boris:
// her call ends where it is, rather than ringing on with no time-out in his
// account, and the start ends stale.
TEST_F(CallsServerTest, ASwitchDuringTheCaptureEndsTheCallItPlaced)
{
    media.holding = QStringLiteral("startCall");
    bool stale = false;
    spawnDetached([](CallsState &c, bool &out) -> QCoro::Task<> {
        try {
            auto starting = c.startCall(kChat, QStringLiteral("audio"));
            co_await std::move(starting);
        } catch (const StaleAnswer &) {
            out = true;
        }
    }(calls(), stale));
    // Waits until the start is parked in the media, so that the switch surely falls in the middle
    // of it.
    ASSERT_TRUE(processEventsUntil([&] { return media.isHeld(); }));
    ASSERT_EQ(calls().callPhase(), CallPhase::outgoingRinging);

    signIn(kBoris, tokensFor(kBoris));
    // Released only after the switch, so that the start resumes under Boris's account. It must
    // notice this and end with StaleAnswer, and the media must not be closed a second time.
    media.release();
    ASSERT_TRUE(processEventsUntil([&] { return stale; }));
    EXPECT_EQ(calls().callPhase(), CallPhase::idle);
    EXPECT_FALSE(calls().callSessionId());
    EXPECT_FALSE(calls().callPeerId());
    EXPECT_EQ(media.count(QStringLiteral("closeMedia")), 1);
    EXPECT_TRUE(sent("call_cancel", kBoris).empty()) << "Анна's call was cancelled over Boris's socket";
}

// A switch ends the call of the account that is going, as that account:
// its hang-up, cancel or decline goes over its socket before the socket
// goes, the media close, and nothing of the call is ever sent from the
// account switched to, past the time its heartbeat would have gone.
enum class SwitchStage { talking, ringing, accepting };
// One row of the table: how far the call has come, who switches, and the event that must leave
// from the account being left. The name becomes the end of the test's name, so it must be unique
// and made of letters and digits.
struct SwitchCase {
    const char *name;
    SwitchStage stage;
    bool borisSwitches;
    const char *event;
};
// While it rings, the event depends on the side: the caller cancels, the callee rejects. An accept
// that has not finished still counts as ringing, so Boris rejects there too.
const SwitchCase kSwitchCases[] = {
    {"AnnaWhileTheyTalk", SwitchStage::talking, false, "call_hangup"},
    {"AnnaWhileItRings", SwitchStage::ringing, false, "call_cancel"},
    {"BorisWhileItRings", SwitchStage::ringing, true, "call_reject"},
    {"BorisWhileHisAcceptRuns", SwitchStage::accepting, true, "call_reject"},
};

class AccountSwitchDuringACallTest : public CallsServerTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(AccountSwitchDuringACallTest, EndsTheCallAsTheLeavingAccount)
{
    const QString kDmitry = QStringLiteral("6650a1f0c0ffee0000000003");
    const SwitchCase &c = GetParam();
    callBoris();
    if (c.stage == SwitchStage::talking)
        answer();
    if (c.stage == SwitchStage::accepting) {
        // Set after the ring and before the accept, so that Boris's answer stops halfway and the
        // switch comes upon it.
        boris().media.holding = QStringLiteral("answerCall");
        spawnDetached(withoutResult(boris().calls().acceptIncomingCall()));
        ASSERT_TRUE(processEventsUntil([&] { return boris().media.isHeld(); }));
    }
    const QString leaving = c.borisSwitches ? kBoris : kAnna;
    AppState &switching = c.borisSwitches ? *boris().state : *state;
    FakeCallMedia &itsMedia = c.borisSwitches ? boris().media : media;
    CallsState &other = c.borisSwitches ? calls() : boris().calls();
    // Read before the switch, which clears it. The event found later must name this very call.
    const QString session = *switching.calls().callSessionId();

    const Tokens t = tokensFor(kDmitry);
    // The switch goes to a third user who has no part in the call, so anything logged under his id
    // can only have come from the account switched to.
    runTask(switching.session().activateAccount(User::make({.id = kDmitry}), t.access, t.refresh));
    // Checked with no wait: the call has to be over by the time the activation returns, not at
    // some later turn of the event loop.
    EXPECT_EQ(switching.calls().callPhase(), CallPhase::idle);
    // Lets the held accept run on under the new account. The call_answer it might still send is
    // among the events ruled out below.
    if (c.stage == SwitchStage::accepting)
        itsMedia.release();
    ASSERT_TRUE(processEventsUntil([&] { return other.callPhase() == CallPhase::idle; })) << "the other side's call went on";
    ASSERT_TRUE(processEventsUntil([&] { return sent(c.event, leaving).size() == 1; }));
    EXPECT_EQ(readText(sent(c.event, leaving)[0], {"callSessionId"}), session);
    EXPECT_EQ(itsMedia.count(QStringLiteral("closeMedia")), 1);
    EXPECT_FALSE(switching.calls().callSessionId());

    // Дмитрий's socket comes up and the heartbeat's time passes.
    spawnDetached(switching.session().ensureSocketConnected());
    ASSERT_TRUE(processEventsUntil([&] { return switching.session().socketConnectedFlag(); }));
    clock.advance(CallsState::kHeartbeat);
    // Whatever the clock made his socket send is at the server before this,
    // which goes out last on the same connection.
    const std::size_t asked = sent("get_pending_offer", kDmitry).size();
    switching.calls().requestPendingOffer();
    ASSERT_TRUE(processEventsUntil([&] { return sent("get_pending_offer", kDmitry).size() > asked; }));
    for (const char *event : {"call_heartbeat", "call_hangup", "call_cancel", "call_reject", "call_established",
                              "call_answer", "ice_candidate"})
        EXPECT_TRUE(sent(event, kDmitry).empty()) << event << " went out from Дмитрий's account";
    EXPECT_EQ(switching.calls().callPhase(), CallPhase::idle);
}

// The generator puts the row's name at the end, as in
// Stages/AccountSwitchDuringACallTest.EndsTheCallAsTheLeavingAccount/AnnaWhileTheyTalk, so that a
// failure names its stage.
INSTANTIATE_TEST_SUITE_P(Stages, AccountSwitchDuringACallTest, ::testing::ValuesIn(kSwitchCases),
                         [](const ::testing::TestParamInfo<SwitchCase> &info) { return std::string(info.param.name); });

TEST_F(CallsServerTest, AReturningSocketAnnouncesTheCallAgainAndARefusedHeartbeatIsOnlyLogged)
{
    callBoris();
    answer();
    // The server will refuse heartbeats with "stale", two times at most. The call has to stay
    // connected in spite of it, with only a line in the log.
    control.post(QStringLiteral("/__test/socket/fault"),
                 Json{{"event", "call_heartbeat"}, {"ack", Json::array({Json{{"ok", false}, {"error", "stale"}}})}, {"times", 2}});
    clock.advance(25s);
    ASSERT_TRUE(processEventsUntil([&] { return logHas(calls(), QStringLiteral("heartbeat not accepted: stale")); }));
    EXPECT_EQ(calls().callPhase(), CallPhase::connected);

    const std::size_t heartbeats = sent("call_heartbeat", kAnna).size();
    control.post(QStringLiteral("/__test/socket/drop"), Json{{"userId", kAnna.toStdString()}});
    ASSERT_TRUE(processEventsUntil([&] {
        clock.advance(500ms);
        // The first call_established came with the answer, the second must come from the returned
        // socket. The clock moves on each poll because the reconnect waits on it.
        return sent("call_established", kAnna).size() == 2;
    }, 30000));
    EXPECT_GT(sent("call_heartbeat", kAnna).size(), heartbeats);
    EXPECT_GE(media.count(QStringLiteral("signalingReconnected")), 1);
}

// A socket that is up while the session still counts it as down is
// resynced by the check before a call, not only taken as it is.
TEST_F(CallsServerTest, TheCheckBeforeACallResyncsAConnectedSocket)
{
    // Makes the two disagree on purpose: the session's flag says down while the socket itself is
    // still connected. The check must return true and also put the flag right.
    AppStateTestAccess::setSocketConnectedFlag(*state, false);
    ASSERT_TRUE(state->socket() && state->socket()->isConnected());
    EXPECT_TRUE(runTask(calls().ensureLiveSocket()));
    EXPECT_TRUE(state->session().socketConnectedFlag());
}

TEST_F(CallsServerTest, TheServersCallErrorEndsTheCallWithItsMessage)
{
    // Set for one call only: the call further down rings at Boris's although nothing clears this
    // setting.
    control.post(QStringLiteral("/__test/calls"), Json{{"callError", {{"message", "Абонент недоступен"}}}});
    ASSERT_EQ(runTask(calls().startCall(kChat, QStringLiteral("audio"))), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return calls().callPhase() == CallPhase::idle; }));
    EXPECT_EQ(calls().callStatusText(), QStringLiteral("Абонент недоступен"));
    EXPECT_EQ(boris().calls().callPhase(), CallPhase::idle);

    // A recoverable one is only logged.
    callBoris();
    // Carries the id of the running call, so it does concern that call, and only the recoverable
    // mark keeps the call ringing.
    control.emitTo(kAnna, QStringLiteral("call_error"),
                   Json::array({Json{{"message", "Сбой"}, {"recoverable", true},
                                     {"callSessionId", calls().callSessionId()->toStdString()}}}));
    ASSERT_TRUE(processEventsUntil([&] { return logHas(calls(), QStringLiteral("recoverable signaling error ignored")); }));
    EXPECT_EQ(calls().callPhase(), CallPhase::outgoingRinging);
}

TEST_F(CallsServerTest, TheLogOfAShortOrFailedCallIsUploaded)
{
    // Builds a call on Анна's side alone, without the server: an offer, a log line, the active
    // stage, the given time, and the end with the given status.
    const auto ringAndEnd = [&](const char *session, Duration after, const QString &status) {
        calls().onIncomingCallOffer(QString::fromLatin1(session), kChat, kBoris, QString(), QString(), false,
                                    Json{{"sdp", "x"}, {"type", "offer"}});
        // A real call's first step writes the first line of its log, which
        // is when its length is counted from; this shortcut to the active
        // stage writes none of its own.
        calls().logCallAction(QStringLiteral("ring %1").arg(QString::fromLatin1(session)));
        media.connection = media.connected = true;
        CallsStateTestAccess::enterActive(calls(), QStringLiteral("Общение"));
        clock.advance(after);
        runTask(calls().finishCall(status, QString::fromLatin1(session)));
    };
    const auto uploads = [&] { return requestsTo(QStringLiteral("POST /api/calls/diagnostics")); };
    // Ten seconds with a normal end is short and uploads. Five minutes with a normal end does not,
    // and five minutes with a failed end does: two uploads out of three calls.
    ringAndEnd("d1", 10s, QStringLiteral("Звонок завершён"));
    ASSERT_TRUE(processEventsUntil([&] { return uploads() == 1; }));
    ringAndEnd("d2", 5min, QStringLiteral("Звонок завершён"));
    ringAndEnd("d3", 5min, QStringLiteral("Ошибка звонка"));
    ASSERT_TRUE(processEventsUntil([&] { return uploads() >= 2; }));
    // Leaves time for an upload too many to arrive, since the wait before it already ends at two.
    processEventsUntil([] { return false; }, 200);
    EXPECT_EQ(uploads(), 2);
    // The second upload must be that of d3. Had d2 uploaded its log, its normal status could stand
    // here instead.
    const Json body = bodiesOf(QStringLiteral("POST /api/calls/diagnostics"))[1];
    EXPECT_EQ(body["status"], "Ошибка звонка");
    EXPECT_EQ(body["platform"], "windows");
    EXPECT_TRUE(body["lines"].is_array() && !body["lines"].empty());
}

TEST_F(CallsServerTest, ADuplicateOfferFromTheServerRingsOnceWithTheServersId)
{
    control.post(QStringLiteral("/__test/calls"), Json{{"serverSessionId", "srv-42"}});
    callBoris();
    EXPECT_TRUE(boris().calls().callSessionId()->startsWith(QLatin1String("m-")));
    // Asks for the offer that is already ringing. It comes again under the server's own id, and
    // Boris's client must take that id over for the same call and go on ringing.
    boris().calls().requestPendingOffer();
    ASSERT_TRUE(processEventsUntil([&] { return boris().calls().callSessionId() == QStringLiteral("srv-42"); }));
    EXPECT_EQ(boris().calls().callPhase(), CallPhase::incomingRinging);
}

} // namespace
} // namespace velmina::testing
