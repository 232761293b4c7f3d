// The group call service against a scripted socket and fake rooms: the
// answers' time limit, the operation envelope, the record versions, one
// join at a time, a leave that wins over a join still waiting, one screen
// change at a time, the throttled room notifications and the failure texts.

#include "services/group_call_service.h"

#include "support/fake_clock.h"
#include "support/fake_group_call_room.h"
#include "support/test_support.h"
#include "utils/async.h"
#include "utils/completion.h"

#include <QtCore/QRegularExpression>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;
using Text = std::optional<QString>;

// The acknowledgement is kept with the request, so a test can answer late, or after the service is
// gone.
struct Sent {
    QString event;
    Json payload;
    std::function<void(const Json &)> ack;
};

// Plays the signalling server for the service. A request whose event has an entry in the answers
// map is acknowledged at once, inside the emit; one without an entry is met with silence until the
// test uses the stored acknowledgement or the time limit passes.
class GroupCallServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        service = std::make_unique<GroupCallService>(clock, rooms.factory());
        QObject::connect(service.get(), &GroupCallService::changed, [this] { ++notified; });
        service->configure(GroupCallCallbacks{
            .emit =
                [this](const QString &event, const Json &payload, std::function<void(const Json &)> ack) {
                    // Recorded before it is answered, because the answer may make the service emit
                    // again. The list then keeps the order of the requests.
                    sent.push_back({event, payload, ack});
                    if (const auto found = answers.find(event); found != answers.end())
                        ack(found->second);
                },
            .onCallEnded = [this](const QString &id) { ended << id; },
            .prepareScreenShare = {},
            .releaseScreenShare =
                [this]() -> QCoro::Task<> {
                ++released;
                co_return;
            },
        });
    }
    // The callbacks write to members declared after the service, which would be destroyed before
    // it. Ending the service here keeps them valid during its destruction.
    void TearDown() override { service.reset(); }

    // The version is raw JSON, so a record can carry a number, a text, an unreadable value or no
    // version at all.
    static Json call(const char *id, const char *chat, std::optional<Json> version = std::nullopt,
                     const char *status = "active")
    {
        Json record{{"id", id}, {"chatId", chat}, {"status", status}, {"ownerId", "u1"}};
        if (version)
            record["version"] = *version;
        return record;
    }
    int count(const char *event) const
    {
        return static_cast<int>(std::count_if(sent.begin(), sent.end(), [&](const Sent &s) { return s.event == QLatin1String(event); }));
    }
    // Joined to call "k1" of chat "c1" in a fake room.
    void joined()
    {
        // The join answer holds version 1, so a test that updates this call afterwards must offer
        // 1 or higher to be heard.
        answers["group_call:join"] = Json{{"success", true}, {"call", call("k1", "c1", 1)},
                                          {"livekitUrl", "wss://127.0.0.1:1"}, {"token", "t"}};
        ASSERT_EQ(runTask(service->join(QStringLiteral("k1"))), std::nullopt);
        ASSERT_TRUE(service->isRoomConnected());
    }

    FakeClock clock;
    FakeGroupCallRooms rooms;
    std::unique_ptr<GroupCallService> service;
    std::vector<Sent> sent;
    std::map<QString, Json> answers;
    QStringList ended;
    int notified = 0;
    int released = 0;
};

TEST_F(GroupCallServiceTest, ASilentServerAnswersAfterFifteenSecondsAndALaterAnswerIsIgnored)
{
    // Starts the request without waiting for its result. It is already sent when this returns, and
    // its time limit is running.
    auto asking = startTask(service->start(QStringLiteral("c1")));
    ASSERT_EQ(count("group_call:start"), 1);
    // One millisecond short of the limit, then exactly on it: 14999 + 1 = 15000 ms.
    clock.advance(14999ms);
    EXPECT_FALSE(asking.done());
    clock.advance(1ms);
    ASSERT_TRUE(asking.done());
    EXPECT_EQ(asking.result(), QStringLiteral("Сервер не ответил"));
    // A success that comes after the limit must not bring the call to life, because the caller has
    // already been told it failed.
    sent.back().ack(Json{{"success", true}, {"call", call("k1", "c1")}});
    EXPECT_EQ(service->currentCall(), std::nullopt);
    EXPECT_EQ(service->activeCallForChat(QStringLiteral("c1")), std::nullopt);
}

// The caller's coroutine must be unwound rather than left suspended for good, and a late
// acknowledgement must not touch the destroyed service.
TEST_F(GroupCallServiceTest, AWaitForAnAnswerThatNeverComesEndsWithTheServiceAndItsSocket)
{
    // The socket keeps its acknowledgement callback and never calls it; the
    // service goes first, then the socket with the callback.
    bool unwound = false;
    bool resumed = false;
    // The references are passed as parameters, which live in the coroutine's frame. Captures would
    // belong to the temporary lambda, which is gone before the coroutine resumes.
    spawnDetached([](GroupCallService &calls, bool &unwound, bool &resumed) -> QCoro::Task<> {
        try {
            auto leaving = calls.leave(QStringLiteral("k1"));
            (void)co_await std::move(leaving);
            resumed = true;
        } catch (const CompletionAbandoned &) {
            unwound = true;
        }
    }(*service, unwound, resumed));
    ASSERT_EQ(count("group_call:leave"), 1);
    service.reset();
    EXPECT_FALSE(unwound) << "the wait ends on the next turn, not inside the destructor";
    // Delivers the posted resumption, which raises CompletionAbandoned at the wait. The line after
    // the wait is therefore never reached.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(unwound);
    EXPECT_FALSE(resumed);
    // The socket still holds its callback and may call it after the service is destroyed; that
    // must have no effect. Clearing the list then destroys the callback itself.
    sent.back().ack(Json{{"success", true}});
    sent.clear();
    // The 15 s limit of the abandoned request must be cancelled as well.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(GroupCallServiceTest, TheWrongAnswersReadAsTheirTexts)
{
    struct Case {
        const char *name;
        // A function rather than a running task, so that the request starts only after the loop
        // has put its answer in place.
        std::function<Started<Text>()> run;
        const char *event;
        Json answer;
        Text expected;
    };
    // Success must be a real true: the text "true" in the third case reads as a refusal. Ending a
    // call the server no longer knows gives no error, although the answer carries one, because the
    // call is over either way.
    const std::vector<Case> cases{
        {"a text instead of a map", [&] { return startTask(service->start(QStringLiteral("c1"))); }, "group_call:start",
         Json("nope"), QStringLiteral("Некорректный ответ сервера")},
        {"a refusal with the server's text", [&] { return startTask(service->start(QStringLiteral("c1"))); },
         "group_call:start", Json{{"success", false}, {"error", "Нельзя"}}, QStringLiteral("Нельзя")},
        {"a refusal without a text", [&] { return startTask(service->start(QStringLiteral("c1"))); }, "group_call:start",
         Json{{"success", "true"}}, QStringLiteral("Не удалось начать звонок")},
        {"an end of a call already gone", [&] { return startTask(service->end(QStringLiteral("k1"))); }, "group_call:end",
         Json{{"success", false}, {"code", "CALL_NOT_FOUND"}, {"error", "нет"}}, std::nullopt},
        {"a join without a room address", [&] { return startTask(service->join(QStringLiteral("k1"))); },
         "group_call:join", Json{{"success", true}, {"token", "t"}}, QStringLiteral("Сервер звонков не настроен")},
        {"a join the room refuses", [&] {
             rooms.script.refuse = true;
             return startTask(service->join(QStringLiteral("k1")));
         },
         "group_call:join", Json{{"success", true}, {"livekitUrl", "wss://x"}, {"token", "t"}},
         QStringLiteral("Не удалось подключиться к групповому звонку")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's answer, so that only the event under test is answered.
        answers.clear();
        answers[QString::fromLatin1(c.event)] = c.answer;
        auto running = c.run();
        ASSERT_TRUE(processEventsUntil([&] { return running.done(); }));
        EXPECT_EQ(running.result(), c.expected);
        // Set by the last case from inside its run function; cleared here so that it cannot reach
        // a further case.
        rooms.script.refuse = false;
    }
    EXPECT_FALSE(service->isRoomConnected());
    EXPECT_FALSE(service->joining());
}

// A refusal without a text must not come back as nullopt, since that means success to the caller.
// A fixed text fills in, and the server's own text wins when there is one.
TEST_F(GroupCallServiceTest, AFailedKickWithoutATextIsStillAFailure)
{
    joined();
    answers["group_call:kick"] = Json{{"success", false}};
    EXPECT_EQ(runTask(service->kick(QStringLiteral("u2"))), QStringLiteral("Не удалось удалить участника"));
    answers["group_call:kick"] = Json{{"success", false}, {"error", "Нет прав"}};
    EXPECT_EQ(runTask(service->kick(QStringLiteral("u2"))), QStringLiteral("Нет прав"));
}

TEST_F(GroupCallServiceTest, TheOperationsThatChangeACallCarryAnOperationIdAndATime)
{
    joined();
    // Bare successes without a call record, so these answers bring no new call and the one joined
    // above stays the current one.
    for (const char *event : {"group_call:get", "group_call:start", "group_call:leave", "group_call:end",
                              "group_call:invite", "group_call:kick", "group_call:moderate_media"})
        answers[QString::fromLatin1(event)] = Json{{"success", true}};
    runTask(service->refreshChatCall(QStringLiteral("c1")));
    runTask(service->start(QStringLiteral("c1")));
    runTask(service->invite(QStringLiteral("u2")));
    runTask(service->kick(QStringLiteral("u2")));
    runTask(service->moderateMedia(QStringLiteral("u2"), QStringLiteral("camera"), true));
    runTask(service->leave(std::nullopt));
    runTask(service->end(std::nullopt));
    // The shape of a random UUID: the third group starts with 4 and the fourth with 8, 9, a or b.
    const QRegularExpression v4(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QStringList ids;
    for (const Sent &s : sent) {
        SCOPED_TRACE(s.event.toStdString());
        // Get, join and leave go out without the envelope; the other five operations carry it.
        const bool enveloped = s.event != QLatin1String("group_call:get") && s.event != QLatin1String("group_call:join") &&
                               s.event != QLatin1String("group_call:leave");
        EXPECT_EQ(s.payload.contains("operationId"), enveloped);
        EXPECT_EQ(s.payload.contains("timestamp"), enveloped);
        if (enveloped) {
            ids << readText(s.payload, {"operationId"});
            EXPECT_TRUE(v4.match(ids.back()).hasMatch()) << ids.back().toStdString();
            // The clock counts microseconds, the payload milliseconds.
            EXPECT_EQ(s.payload["timestamp"], clock.nowMicros() / 1000);
        }
    }
    // Five enveloped requests must leave five ids after duplicates are removed, so no id is used
    // twice.
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), 5);
    // The end was asked for without an id and after the leave, yet it still names the call that
    // was joined.
    EXPECT_EQ(sent.back().payload["callId"], "k1");
}

TEST_F(GroupCallServiceTest, RecordsOfTheCurrentCallFollowTheirVersions)
{
    struct Case {
        const char *name;
        std::optional<Json> held;
        std::optional<Json> offered;
        bool applied;
    };
    // With version 3 held, 2 is stale and refused, 3 and the text "4" are taken, and a missing or
    // unreadable version is refused because its age cannot be told. With none held there is
    // nothing to compare, and the record is taken.
    const std::vector<Case> cases{
        {"lower", Json(3), Json(2), false},
        {"equal", Json(3), Json(3), true},
        {"higher as text", Json(3), Json("4"), true},
        {"missing while one is held", Json(3), std::nullopt, false},
        {"unparsable while one is held", Json(3), Json("x"), false},
        {"any when none is held", std::nullopt, Json(1), true},
        {"none over none", std::nullopt, std::nullopt, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Out of a room any record replaces the current one: start afresh.
        service->applyCall(call("k0", "c0"));
        service->applyCall(call("k1", "c1", c.held));
        Json offered = call("k1", "c1", c.offered);
        // The marker exists only in the offered record, so finding it in the current call proves
        // the replacement, even where both versions are equal.
        offered["marker"] = "new";
        service->applyCall(offered);
        EXPECT_EQ(service->currentCall()->contains("marker"), c.applied);
    }
}

// While the user is in a room, a record of some other call must not replace the current one. It
// may only add or remove the entry of its own chat.
TEST_F(GroupCallServiceTest, InARoomAnotherCallTouchesOnlyItsChatsEntryAndAnEndedRecordReportsTheEnd)
{
    joined();
    service->applyCall(call("k2", "c2", 1));
    EXPECT_EQ(service->currentCallId(), QStringLiteral("k1"));
    ASSERT_TRUE(service->activeCallForChat(QStringLiteral("c2")));
    // Removes the entry of chat c2, but reports no end, because k2 is not the call the user is in.
    service->applyCall(call("k2", "c2", 2, "ended"));
    EXPECT_EQ(service->activeCallForChat(QStringLiteral("c2")), std::nullopt);
    EXPECT_TRUE(ended.isEmpty());
    // Never seen active, it is reported all the same.
    service->applyCall(call("k1", "c1", 2, "ended"));
    EXPECT_EQ(ended, QStringList{QStringLiteral("k1")});
    EXPECT_EQ(service->activeCallForChat(QStringLiteral("c1")), std::nullopt);
    // A value that is not an object is ignored, and the count of reported ends stays at 1.
    service->applyCall(Json("not a record"));
    EXPECT_EQ(ended.size(), 1);
}

TEST_F(GroupCallServiceTest, ASecondJoinWaitsAndADisconnectDuringAJoinLeavesNoRoom)
{
    // The server's answer arrives at once, but the room's connect waits at a gate, which keeps the
    // join unfinished for the steps below.
    rooms.script.holdConnect = true;
    answers["group_call:join"] =
        Json{{"success", true}, {"call", call("k1", "c1", 1)}, {"livekitUrl", "wss://127.0.0.1:1"}, {"token", "t"}};
    auto first = startTask(service->join(QStringLiteral("k1")));
    // Wait until the room has been made, so that there is a gate to open later.
    ASSERT_TRUE(processEventsUntil([&] { return rooms.log->live != nullptr; }));
    EXPECT_TRUE(service->joining());
    auto second = startTask(service->join(QStringLiteral("k1")));
    // Refused at once without waiting for the first join, and without a second request to the
    // server.
    ASSERT_TRUE(second.done());
    EXPECT_EQ(second.result(), QStringLiteral("Подождите"));
    EXPECT_EQ(count("group_call:join"), 1);

    auto leaving = startTask(service->disconnect());
    // Cleared by the disconnect itself, although the first join is still suspended at the gate.
    EXPECT_FALSE(service->joining());
    // The connect now succeeds, but too late: the join must see that it was overtaken, give up the
    // room and report the call as ended.
    rooms.log->live->connectGate.complete();
    ASSERT_TRUE(processEventsUntil([&] { return first.done() && leaving.done(); }));
    EXPECT_EQ(first.result(), QStringLiteral("Звонок завершён"));
    EXPECT_EQ(service->room(), nullptr);
    // Compared with the number made, so a room that was created and then forgotten would show up
    // here.
    EXPECT_EQ(rooms.log->disposed, rooms.log->made);
    EXPECT_FALSE(service->joining());
}

// The second request comes while the first is still changing the screen. It must not undo that
// change, so it waits for the same result and adds no step of its own.
TEST_F(GroupCallServiceTest, TwoQuickScreenRequestsChangeItOnce)
{
    // The room holds the screen step open so the second request comes meanwhile.
    rooms.script.holdScreen = true;
    joined();
    // Drops the steps of the join, leaving the log to the screen changes.
    rooms.log->steps.clear();
    auto first = startTask(service->toggleScreenShare(QStringLiteral("screen:1")));
    auto second = startTask(service->toggleScreenShare(std::nullopt));
    EXPECT_FALSE(first.done());
    EXPECT_FALSE(second.done());
    rooms.log->live->screenGate.complete();
    ASSERT_TRUE(processEventsUntil([&] { return first.done() && second.done(); }));
    EXPECT_EQ(first.result(), std::nullopt);
    EXPECT_EQ(second.result(), std::nullopt);
    EXPECT_TRUE(service->screenShareEnabled());
    // A single step, switched on with the source of the first request; the second one left no
    // trace.
    EXPECT_EQ(rooms.log->steps.filter(QStringLiteral("screen")), QStringList{QStringLiteral("screen 1 screen:1")});
    // Afterwards a request toggles again, and switching off releases.
    EXPECT_EQ(runTask(service->toggleScreenShare(std::nullopt)), std::nullopt);
    EXPECT_FALSE(service->screenShareEnabled());
    // Switching on released nothing; the one release comes from switching off.
    EXPECT_EQ(released, 1);
}

TEST_F(GroupCallServiceTest, TenRoomChangesNotifyTwice)
{
    joined();
    // Lets any throttling left over from the join run out, so the first change below is reported
    // at once.
    clock.advance(100ms);
    notified = 0;
    for (int i = 0; i < 10; ++i)
        rooms.log->live->announce();
    // The first of the ten changes notifies immediately. The other nine are gathered into one
    // notification, due 32 ms later.
    EXPECT_EQ(notified, 1);
    clock.advance(31ms);
    EXPECT_EQ(notified, 1);
    clock.advance(1ms);
    EXPECT_EQ(notified, 2);
    clock.advance(100ms);
    // Nothing is left over once the gathered notification has gone out.
    EXPECT_EQ(notified, 2);
}

// A room that hangs while closing must not keep the leaving user waiting forever: after 5 s the
// wait is given up and the room is disposed of all the same.
TEST_F(GroupCallServiceTest, ARoomThatDoesNotCloseIsDisposedAfterFiveSeconds)
{
    rooms.script.holdDisconnect = true;
    joined();
    auto leaving = startTask(service->disconnect());
    // The service lets go of the room at once, while the closing still goes on behind it.
    EXPECT_EQ(service->room(), nullptr);
    clock.advance(4999ms);
    EXPECT_FALSE(leaving.done());
    clock.advance(1ms);
    ASSERT_TRUE(processEventsUntil([&] { return leaving.done(); }));
    EXPECT_EQ(rooms.log->disposed, 1);
}

// A remote command can switch a source off but never on, and it must name the call the user is in.
TEST_F(GroupCallServiceTest, AMediaCommandActsOnlyWhenItSwitchesOffTheCurrentCallsSource)
{
    joined();
    ASSERT_EQ(runTask(service->toggleCamera()), std::nullopt);
    ASSERT_TRUE(service->cameraEnabled());
    // Two commands that must change nothing: one asks to switch on, the other names a different
    // call.
    service->applyMediaCommand(Json{{"callId", "k1"}, {"enabled", true}, {"source", "camera"}});
    service->applyMediaCommand(Json{{"callId", "k2"}, {"enabled", false}, {"source", "camera"}});
    EXPECT_TRUE(service->cameraEnabled());
    service->applyMediaCommand(Json{{"callId", "k1"}, {"enabled", false}, {"source", "camera"}});
    // The flag changes inside the call, before any event is processed, so the interface does not
    // wait for the room.
    EXPECT_FALSE(service->cameraEnabled());
    service->applyMediaCommand(Json{{"callId", "k1"}, {"enabled", false}, {"source", "microphone"}});
    EXPECT_FALSE(service->microphoneEnabled());
    // The room itself follows asynchronously, so its step is waited for.
    EXPECT_TRUE(processEventsUntil([&] { return rooms.log->steps.contains(QStringLiteral("microphone 0")); }));
}

} // namespace
} // namespace velmina::testing
