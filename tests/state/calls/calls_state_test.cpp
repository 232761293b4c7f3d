// The call state without a server: session ids, matching events to the
// call, which chats may be called, the refusals of a start, duplicate and
// notification offers, the pending accept's 90 s, early candidates, the
// finish of one session only, the decline with a message and the
// full-screen notification.

#include "state/chats/chats_test_support.h"

#include "fake_call_media.h"
#include "state/calls/calls_state.h"

namespace velmina {
namespace testing {
namespace {

using namespace std::chrono_literals;

// Offer body shared by the offers below. The full-screen test compares its serialized form
// character by character, so a changed key or value here must be changed in that expected string
// as well.
const Json kOffer{{"sdp", "v=0 offer"}, {"type", "offer"}};

// A null session leaves the callSessionId key out of the payload altogether; it does not send an
// empty or null value.
Json offerFrom(const QString &caller, const char *session, const QString &chat = kChatB)
{
    // The name carries markup on purpose: the tests expect it back unchanged, both as the peer's
    // name and in the notification's title and payload.
    Json payload{{"from", caller.toStdString()}, {"chatId", chat.toStdString()}, {"offer", kOffer},
                 {"fromName", "<b>Борис</b>"}, {"isVideo", false}};
    if (session)
        payload["callSessionId"] = session;
    return payload;
}

// Stands in for the desktop in both directions. Tests set denied and fullScreen to steer the
// answers; the other fields are filled by the handlers that SetUp installs.
struct DesktopRecord {
    QList<WindowsDevice> denied;
    QList<WindowsDevice> opened;
    bool fullScreen = false;
    int windowShown = 0;
    // Grows by three entries for each notification, in the order body, payload, title.
    QStringList incoming;
    int rings = 0;
    int stops = 0;
};

class CallsStateTest : public ChatsTest {
protected:
    void SetUp() override
    {
        // Has to come before the base SetUp, so that the fake media is already in place when the
        // base builds on it.
        callMedia = &media;
        // A fatal failure inside the base SetUp only leaves that function. This wrapper stops here
        // too, so the lines below do not use a state that was not set up.
        ASSERT_NO_FATAL_FAILURE(ChatsTest::SetUp());
        load(Json::array({privateChat(kChatB)}));
        // The coroutine handlers read their captured this from the stored closure. They reach
        // co_return without suspending, so none of them is still running when the closure is
        // replaced or destroyed.
        calls().setDesktop(CallDesktop{
            .isAllowed = [this](WindowsDevice device) -> QCoro::Task<bool> { co_return !desk.denied.contains(device); },
            .openPrivacySettings = [this](WindowsDevice device) { desk.opened << device; },
            .isFullScreenBusy = [this]() -> QCoro::Task<bool> { co_return desk.fullScreen; },
            .showWindow = [this] { ++desk.windowShown; },
            .showIncomingCall = [this](QString body, QString payload, QString title) -> QCoro::Task<> {
                desk.incoming << body << payload << title;
                co_return;
            },
            .showOngoingCall = {},
            .clearCallNotification = {},
        });
        // The ringtone's flag is ignored; the tests count only how often ringing starts and stops.
        calls().setRingtones([this](bool) { ++desk.rings; }, [this] { ++desk.stops; });
    }
    // The state goes before the media and the desktop it uses.
    void TearDown() override { state.reset(); }
    CallsState &calls() { return state->calls(); }
    // Delivers an offer as the server would and gives the call time to settle. With the defaults
    // it leaves a call s1 from kBoris in kChatB.
    void ring(const char *session = "s1", const QString &caller = kBoris)
    {
        calls().handleIncomingCallOffer(offerFrom(caller, session));
        // The condition is never true, so the event loop runs for the whole timeout and queued
        // continuations get their turn before the test checks anything.
        processEventsUntil([] { return false; }, 20);
    }

    // Members of this fixture are destroyed before those of its base class. Without the reset in
    // TearDown the inherited state would outlive the media and the desktop record it points to.
    FakeCallMedia media;
    DesktopRecord desk;
};

TEST_F(CallsStateTest, SessionIdsHashTheirPartsInThirtyBits)
{
    EXPECT_EQ(CallsState::sessionHash(QStringLiteral("a")), 170824770u);
    EXPECT_EQ(CallsState::sessionHash(QStringLiteral("чат")), 971263799u);
    EXPECT_EQ(CallsState::sessionHash(QString()), 1u);
    const QStringList parts = calls().newCallSessionId(QString(), kBoris).split(QLatin1Char('-'));
    // Must be fatal, because the lines below index into the list.
    ASSERT_EQ(parts.size(), 5);
    EXPECT_EQ(parts[0], QStringLiteral("m"));
    // An exact comparison works because the id takes its time from the fixture's clock, not from
    // the system.
    EXPECT_EQ(parts[1].toLongLong(), clock.nowMicros());
    EXPECT_EQ(parts[2].toUInt(), CallsState::sessionHash(kAnna));
    EXPECT_EQ(parts[3], QStringLiteral("1"));

    AppStateTestAccess::forgetCurrentUser(*state);
    // With no signed-in user the third part is a plain 0.
    EXPECT_EQ(calls().newCallSessionId(kChatB, kBoris).split(QLatin1Char('-'))[2], QStringLiteral("0"));
}

TEST_F(CallsStateTest, EventsMatchTheCurrentCallBySessionThenChatThenPeer)
{
    EXPECT_FALSE(calls().matchesCurrentCall(Json::object())); // idle
    // A payload that is not an object passes while there is no call. Once s1 rings, the last case
    // of the table expects such a payload to fail.
    EXPECT_TRUE(calls().matchesCurrentCall(Json(5)));          // no call yet
    ring();
    // The rows follow the order of precedence. A session id decides alone: s2 fails although chat
    // and caller are right, and " s1 " passes because it is trimmed. Without a session a wrong
    // chat fails, then a wrong peer. An object with no ids at all passes. A null "from" does not
    // end the search, so the stranger in "to" still makes that row fail. The signed-in user's own
    // id is accepted as a peer.
    struct Case {
        Json payload;
        bool matches;
    } cases[] = {
        {Json{{"callSessionId", "s1"}}, true},
        {Json{{"callSessionId", " s1 "}}, true},
        {Json{{"callSessionId", "s2"}, {"chatId", kChatB.toStdString()}, {"from", kBoris.toStdString()}}, false},
        {Json::object(), true},
        {Json{{"chatId", "other"}}, false},
        {Json{{"chatId", kChatB.toStdString()}, {"from", kBoris.toStdString()}}, true},
        {Json{{"from", "stranger"}}, false},
        {Json{{"partnerId", kAnna.toStdString()}}, true},
        {Json{{"from", nullptr}, {"to", "stranger"}}, false},
        {Json("text"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(calls().matchesCurrentCall(c.payload), c.matches) << c.payload.dump();
}

TEST_F(CallsStateTest, OnlyAnOrdinaryPrivateChatWithOnePersonMayBeCalled)
{
    // Replaces the second participant, so it relies on privateChat putting the other person at
    // index 1.
    const auto withPeer = [](Json peer) {
        Json chat = privateChat(kChatB);
        chat["participants"][1] = std::move(peer);
        return chat;
    };
    Json pending = privateChat(kChatB);
    pending["messageRequest"] = {{"status", "pending"}};
    Json group = privateChat(kChatB);
    group["type"] = "group";
    Json three = privateChat(kChatB);
    three["participants"].push_back(userMap(QStringLiteral("u-vera"), "Вера"));
    // Neither a bare string nor an object with an empty id counts as a person. The list has four
    // entries but still two people, so the chat stays callable.
    Json junk = privateChat(kChatB);
    junk["participants"].push_back(Json("u-x"));
    junk["participants"].push_back(Json{{"_id", ""}});
    // Each refused row differs from the callable chat in one respect, so a failure points at one
    // rule. The SupportBOT row has no role and no flag: the handle alone marks it as a bot.
    const struct {
        const char *name;
        Json chat;
        bool allowed;
    } cases[] = {
        {"private", privateChat(kChatB), true},
        {"handle SupportBOT", withPeer(Json{{"_id", kBoris.toStdString()}, {"handle", "SupportBOT"}}), false},
        {"role bot", withPeer(Json{{"id", kBoris.toStdString()}, {"role", "bot"}}), false},
        {"isBot", withPeer(Json{{"_id", kBoris.toStdString()}, {"isBot", true}}), false},
        {"pending request", pending, false},
        {"group", group, false},
        {"three people", three, false},
        {"entries without ids", junk, true},
        {"alone", Json{{"_id", "c"}, {"type", "private"}, {"participants", Json::array({userMap(kAnna)})}}, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(calls().canCallChat(c.chat), c.allowed) << c.name;
        // The chat record reads the same way.
        const std::string name = c.name;
        // Only these four rows are repeated through the parsed record; the others are checked as
        // raw JSON alone.
        if (name != "private" && name != "handle SupportBOT" && name != "pending request" && name != "group")
            continue;
        const ChatPtr chat = Chat::fromJson(c.chat, kAnna, clock);
        ASSERT_TRUE(chat) << c.name;
        EXPECT_EQ(calls().canCallChat(*chat), c.allowed) << c.name << " (record)";
    }
}

TEST_F(CallsStateTest, RefusedStartsLeaveTheCallAsItWas)
{
    // Only the microphone is refused here, so the text and the opened settings page must both name
    // that device.
    desk.denied = {WindowsDevice::microphone};
    std::optional<QString> text = runTask(calls().startCall(kChatB, QStringLiteral("audio")));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->contains(QStringLiteral("Микрофон"))) << text->toStdString();
    EXPECT_EQ(desk.opened, QList<WindowsDevice>{WindowsDevice::microphone});

    // Replaces the list, so the microphone is allowed again and the video start gets as far as the
    // camera.
    desk.denied = {WindowsDevice::camera};
    text = runTask(calls().startCall(kChatB, QStringLiteral("video")));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->contains(QStringLiteral("Камера"))) << text->toStdString();
    EXPECT_EQ(calls().callPhase(), CallPhase::idle);
    // A refused start must not leave a session id behind, or later events could match a call that
    // does not exist.
    EXPECT_FALSE(calls().callSessionId());

    // No socket: the two attempts of 13 s, 600 ms apart, then the refusal.
    desk.denied.clear();
    // The outer optional tells whether the coroutine has finished, the inner one holds the refusal
    // text. One level could not tell "still running" from "finished without a text".
    std::optional<std::optional<QString>> outcome;
    // The state and the result are passed as parameters, not captured. The closure is gone at the
    // end of this statement, while references given as parameters stay usable for as long as
    // calls() and outcome live.
    spawnDetached([](CallsState &c, std::optional<std::optional<QString>> &out) -> QCoro::Task<> {
        auto starting = c.startCall(kChatB, QStringLiteral("audio"));
        out = co_await std::move(starting);
    }(calls(), outcome));
    // Events and time move in turns, because a wait begun after one step needs a further advance
    // to run out. Two attempts and the pause take 13 + 0.6 + 13 = 26.6 s, about 54 passes of 500
    // ms; 200 passes bound the loop if no answer comes.
    for (int i = 0; i < 200 && !outcome; ++i) {
        processEventsUntil([&] { return outcome.has_value(); }, 20);
        clock.advance(500ms);
    }
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, QStringLiteral("Нет подключения к серверу звонков. Проверьте интернет и попробуйте снова."));
    EXPECT_EQ(calls().callPhase(), CallPhase::idle);
    // The refusal comes before the media is touched.
    EXPECT_EQ(media.count(QStringLiteral("startCall")), 0);

    ring();
    EXPECT_EQ(runTask(calls().startCall(kChatB, QStringLiteral("audio"))), QStringLiteral("Вы уже находитесь в звонке"));
    // The refused start must leave the ringing call intact, with both its session and its phase.
    EXPECT_EQ(calls().callSessionId(), QStringLiteral("s1"));
    EXPECT_EQ(calls().callPhase(), CallPhase::incomingRinging);
}

TEST_F(CallsStateTest, ADuplicateOfferRingsOnceAndTheServersIdReplacesTheOwnOne)
{
    // An id in the form newCallSessionId produces, starting with "m-". The second offer has the
    // same caller and chat but a server's id, so it is merged into this call and takes over its
    // id.
    calls().handleIncomingCallOffer(offerFrom(kBoris, "m-1-2-3-4"));
    calls().handleIncomingCallOffer(offerFrom(kBoris, "srv-9"));
    // Checked without running the event loop, so the first offer has to start the ringtone within
    // the call itself.
    EXPECT_EQ(desk.rings, 1);
    EXPECT_EQ(calls().callSessionId(), QStringLiteral("srv-9"));
    // A server's id is never replaced.
    calls().handleIncomingCallOffer(offerFrom(kBoris, "m-5-6-7-8"));
    EXPECT_EQ(calls().callSessionId(), QStringLiteral("srv-9"));
    EXPECT_TRUE(std::any_of(calls().callActionLog().begin(), calls().callActionLog().end(),
                            [](const QString &l) { return l.contains(QStringLiteral("merged duplicate incoming offer")); }));
    // The caller's name stays plain text.
    EXPECT_EQ(calls().callPeerName(), QStringLiteral("<b>Борис</b>"));
}

TEST_F(CallsStateTest, AnAcceptChosenBeforeTheOfferAnswersWithin90Seconds)
{
    calls().acceptCallFromNotification(kBoris, kChatB, std::nullopt);
    // One second inside the limit; the second half of the test uses 91 s, one second past it.
    clock.advance(89s);
    ring("s1");
    // The offer goes straight to connecting, skipping the ringing phase.
    EXPECT_EQ(calls().callPhase(), CallPhase::connecting);
    // The accept is used up by the offer it answered, so it cannot answer a later call.
    EXPECT_FALSE(calls().pendingCallAccept());
    // Ends the first call, so that s2 meets an idle state and not a call in progress.
    runTask(calls().finishCall(QStringLiteral("x"), QStringLiteral("s1")));

    calls().acceptCallFromNotification(kBoris, kChatB, std::nullopt);
    clock.advance(91s);
    ring("s2");
    EXPECT_EQ(calls().callPhase(), CallPhase::incomingRinging);
}

TEST_F(CallsStateTest, EarlyCandidatesLiveTwentySecondsAndTheBufferHolds128)
{
    PendingCallIceBuffer buffer(clock);
    const Json candidate{{"candidate", "c"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}};
    // Mind the argument order: add takes user, caller, chat, while take wants user, chat, caller.
    // All are strings, so a swap compiles and just finds nothing.
    buffer.add(kAnna, kBoris, kChatB, QStringLiteral("s1"), candidate);
    clock.advance(19s);
    EXPECT_EQ(buffer.take(kAnna, kChatB, kBoris, QStringLiteral("s1")).size(), 1u);
    buffer.add(kAnna, kBoris, kChatB, std::nullopt, candidate);
    // At exactly 20 s the candidate is already gone; 19 s above was still in time.
    clock.advance(20s);
    EXPECT_TRUE(buffer.take(kAnna, kChatB, kBoris, std::nullopt).empty());

    // Sessions s0 to s128 make 129 entries, one more than fits. The oldest gives way, so candidate
    // 0 is lost and the first one left is 1.
    for (int i = 0; i < 129; ++i)
        buffer.add(kAnna, kBoris, kChatB, QStringLiteral("s%1").arg(i), Json{{"candidate", i}});
    EXPECT_EQ(buffer.size(), 128u);
    // Without a session id, take returns the candidates of every session for this user, chat and
    // caller, oldest first.
    const std::vector<Json> all = buffer.take(kAnna, kChatB, kBoris, std::nullopt);
    ASSERT_EQ(all.size(), 128u);
    EXPECT_EQ(all.front()["candidate"], 1);
    // Other accounts, chats, senders and sessions stay.
    buffer.add(kAnna, kBoris, kChatB, QStringLiteral("a"), candidate);
    buffer.add(QStringLiteral("other"), kBoris, kChatB, std::nullopt, candidate);
    EXPECT_TRUE(buffer.take(kAnna, kChatB, kBoris, QStringLiteral("b")).empty());
    // Just the two entries added last: the 128 taken above have left the buffer, and the take that
    // found nothing removed nothing.
    EXPECT_EQ(buffer.size(), 2u);
}

TEST_F(CallsStateTest, APendingAcceptMatchesItsUserCallerChatAndSession)
{
    // An accept without a session fits any session of its chat and caller, even an offer that
    // carries none. One with a session, trimmed on the way in, demands the same id and refuses an
    // offer without it.
    const PendingCallAccept any(clock, kAnna, kBoris, kChatB, std::nullopt);
    const PendingCallAccept one(clock, kAnna, kBoris, kChatB, QStringLiteral(" s1 "));
    const PendingCallAccept signedOut(clock, QString(), kBoris, kChatB, std::nullopt);
    const std::optional<QString> s1 = QStringLiteral("s1"), s2 = QStringLiteral("s2"), none;
    EXPECT_TRUE(any.matches(clock, kAnna, s2, kChatB, kBoris));
    EXPECT_TRUE(any.matches(clock, kAnna, none, kChatB, kBoris));
    EXPECT_TRUE(one.matches(clock, kAnna, s1, kChatB, kBoris));
    EXPECT_FALSE(one.matches(clock, kAnna, s2, kChatB, kBoris));
    EXPECT_FALSE(one.matches(clock, kAnna, none, kChatB, kBoris));
    EXPECT_FALSE(any.matches(clock, QStringLiteral("u-other"), s1, kChatB, kBoris));
    EXPECT_FALSE(any.matches(clock, kAnna, s1, QStringLiteral("c-other"), kBoris));
    EXPECT_FALSE(any.matches(clock, kAnna, s1, kChatB, QStringLiteral("u-other")));
    // An accept stored without a user matches nobody, not even an equally empty user id.
    EXPECT_FALSE(signedOut.matches(clock, QString(), s1, kChatB, kBoris));
    // The limit itself is excluded: at exactly 90 s the accept has expired.
    clock.advance(90s);
    EXPECT_FALSE(any.matches(clock, kAnna, s1, kChatB, kBoris));
}

TEST_F(CallsStateTest, CandidatesOfAnEndedSessionAreDroppedWhileANewCallRings)
{
    // The candidate's text repeats its session id, so a dumped payload shows where it belongs.
    const auto candidateOf = [](const char *session) {
        return Json{{"from", kBoris.toStdString()}, {"chatId", kChatB.toStdString()}, {"callSessionId", session},
                    {"candidate", {{"candidate", session}}}};
    };
    // Before the offer the candidate waits and is handed in when it rings.
    runTask(calls().handleIncomingIceCandidate(candidateOf("s1")));
    ring("s1");
    ASSERT_EQ(media.candidates.size(), 1u);
    runTask(calls().finishCall(QStringLiteral("x"), QStringLiteral("s1")));
    ring("s2");
    runTask(calls().handleIncomingIceCandidate(candidateOf("s1")));
    // The late s1 candidate comes from the same caller and chat as the ringing s2. Only its
    // session id tells them apart, and the count must not grow.
    EXPECT_EQ(media.candidates.size(), 1u);
    runTask(calls().handleIncomingIceCandidate(candidateOf("s2")));
    EXPECT_EQ(media.candidates.size(), 2u);
    // The ended session's offer never rings again.
    runTask(calls().finishCall(QStringLiteral("x"), QStringLiteral("s2")));
    ring("s1");
    EXPECT_EQ(calls().callPhase(), CallPhase::idle);
}

TEST_F(CallsStateTest, AFinishResetsOnlyItsOwnSessionAndAStaleOneKeepsTheLog)
{
    ring("s1");
    const std::size_t lines = calls().callActionLog().size();
    // With an empty log the equality below would hold even if the stale finish had cleared it.
    ASSERT_GT(lines, 0u);
    runTask(calls().finishCall(QStringLiteral("Звонок завершён"), QStringLiteral("other")));
    EXPECT_EQ(calls().callActionLog().size(), lines);
    EXPECT_EQ(calls().callPhase(), CallPhase::incomingRinging);

    // The fake suspends the finish inside closeMedia, which opens a window in which a new call can
    // arrive.
    media.holding = QStringLiteral("closeMedia");
    bool finished = false;
    spawnDetached(markDone(calls().finishCall(QStringLiteral("Звонок завершён"), QStringLiteral("s1")), finished));
    ASSERT_TRUE(media.isHeld());
    // A duplicate of the running finish does nothing.
    runTask(calls().finishCall(QStringLiteral("Звонок завершён"), QStringLiteral("s1")));
    // The next offer is accepted while s1 is still closing. When the finish resumes it has to
    // notice that the session changed, or it would wipe the new call.
    ring("s2");
    EXPECT_EQ(calls().callSessionId(), QStringLiteral("s2"));
    media.release();
    ASSERT_TRUE(processEventsUntil([&] { return finished; }));
    EXPECT_EQ(calls().callPhase(), CallPhase::incomingRinging);
    EXPECT_EQ(calls().callSessionId(), QStringLiteral("s2"));
    EXPECT_EQ(calls().callPeerId(), kBoris);
    // One close for three finishes: neither the one for another session nor the duplicate reached
    // the media.
    EXPECT_EQ(media.count(QStringLiteral("closeMedia")), 1);
}

TEST_F(CallsStateTest, AStartWaitsForTheRunningFinish)
{
    ring("s1");
    // Keeps the finish unfinished until release, so the start below meets it halfway.
    media.holding = QStringLiteral("closeMedia");
    spawnDetached(calls().finishCall(QStringLiteral("Звонок завершён"), QStringLiteral("s1")));
    std::optional<std::optional<QString>> outcome;
    spawnDetached([](CallsState &c, std::optional<std::optional<QString>> &out) -> QCoro::Task<> {
        auto starting = c.startCall(kChatB, QStringLiteral("audio"));
        out = co_await std::move(starting);
    }(calls(), outcome));
    // Gives the start a fair chance to go ahead wrongly; a check right after the spawn would prove
    // little.
    processEventsUntil([] { return false; }, 20);
    EXPECT_FALSE(outcome);
    EXPECT_TRUE(calls().callFinishing());
    media.release();
    ASSERT_TRUE(processEventsUntil([&] { return !calls().callFinishing(); }));
    // Past the finish the start goes on to the socket (there is none here).
    for (int i = 0; i < 200 && !outcome; ++i) {
        processEventsUntil([&] { return outcome.has_value(); }, 20);
        clock.advance(500ms);
    }
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, QStringLiteral("Нет подключения к серверу звонков. Проверьте интернет и попробуйте снова."));
}

TEST_F(CallsStateTest, AnIncomingCallRingsFortyFiveSecondsAndIsMissed)
{
    ring("s1");
    clock.advance(44s);
    EXPECT_EQ(calls().callPhase(), CallPhase::incomingRinging);
    clock.advance(1s);
    // The clock reaches 44 + 1 = 45 s on the line above, but the return to idle still needs the
    // event loop to run.
    ASSERT_TRUE(processEventsUntil([&] { return calls().callPhase() == CallPhase::idle; }));
    EXPECT_EQ(calls().callStatusText(), QStringLiteral("Пропущенный звонок"));
    // A lower bound, because stopping the ringtone more than once does no harm.
    EXPECT_GE(desk.stops, 1);
}

TEST_F(CallsStateTest, AFullScreenAppGetsTheNotificationElseTheWindowComesForward)
{
    ring("s1");
    EXPECT_EQ(desk.windowShown, 1);
    EXPECT_TRUE(desk.incoming.isEmpty());
    runTask(calls().finishCall(QStringLiteral("x"), QStringLiteral("s1")));

    desk.fullScreen = true;
    ring("s2");
    // Still the 1 from the first call: with a full-screen app the window stays where it is.
    EXPECT_EQ(desk.windowShown, 1);
    // Three strings make exactly one notification, and the fatal check protects the indexes below.
    ASSERT_EQ(desk.incoming.size(), 3);
    EXPECT_EQ(desk.incoming[0], QStringLiteral("Аудио"));
    // Compared as text, so the order of the keys counts too. The offer had no avatar, which
    // appears as an empty string, and accountId is the signed-in user, not the caller.
    EXPECT_EQ(desk.incoming[1].toStdString(),
              R"({"kind":"call","from":")" + kBoris.toStdString() + R"(","chatId":")" + kChatB.toStdString()
                  + R"(","isVideo":false,"offer":{"sdp":"v=0 offer","type":"offer"},"fromName":"<b>Борис</b>","fromAvatar":"","callSessionId":"s2","accountId":")"
                  + kAnna.toStdString() + R"("})");
    EXPECT_EQ(desk.incoming[2], QStringLiteral("Входящий звонок: <b>Борис</b>"));
}

TEST_F(CallsStateTest, ADeclineWithAMessageTakesAtMost500Characters)
{
    ring("s1");
    const std::optional<CallsState::MessageTarget> target = calls().incomingCallMessageTarget();
    ASSERT_TRUE(target);
    // One character over the limit. A message of blanks gets the same text below, and after both
    // refusals the call must still ring.
    EXPECT_EQ(runTask(calls().declineWithMessage(*target, QString(501, QLatin1Char('x')))),
              QStringLiteral("Введите до 500 символов"));
    EXPECT_EQ(runTask(calls().declineWithMessage(*target, QStringLiteral("   "))), QStringLiteral("Введите до 500 символов"));
    EXPECT_EQ(calls().callPhase(), CallPhase::incomingRinging);
    // A copy with another session id stands for a dialog left open after its call ended. The
    // message itself is valid, so the session is the only ground for refusal.
    CallsState::MessageTarget other = *target;
    other.callSessionId = QStringLiteral("s0");
    EXPECT_EQ(runTask(calls().declineWithMessage(other, QStringLiteral("позже"))), QStringLiteral("Этот звонок уже завершён"));
}

TEST_F(CallsStateTest, TheDurationCountsMinutesPastTheHour)
{
    ring("s1");
    // The fake has to report a live connection before the call is made active.
    media.connection = media.connected = true;
    CallsStateTestAccess::enterActive(calls(), QStringLiteral("Общение"));
    EXPECT_EQ(calls().callPhase(), CallPhase::connected);
    EXPECT_EQ(calls().callStatusText(), QStringLiteral("Общение"));
    clock.advance(65min + 7s);
    // 65 min 7 s is shown as 65:07, not 1:05:07: the minutes run on and there is no field for
    // hours.
    EXPECT_EQ(calls().callDurationText(), QStringLiteral("65:07"));
    // "call_answered_elsewhere" only ends a call that still rings.
    calls().onRemoteCallEnd(QStringLiteral("call_answered_elsewhere"), Json{{"callSessionId", "s1"}});
    EXPECT_EQ(calls().callPhase(), CallPhase::connected);
    // A lost connection after the start is a reconnection.
    media.connected = false;
    // Changing the fake's flag notifies nobody, so the test makes the call that reports it. The
    // connection object still exists, and just its connected state is lost.
    calls().onCallMediaConnectionChanged();
    EXPECT_EQ(calls().callPhase(), CallPhase::reconnecting);
    EXPECT_EQ(calls().callStatusText(), QStringLiteral("Восстановление связи…"));
}

} // namespace
} // namespace testing
} // namespace velmina
