// Channel broadcasts over the test server: Эмма runs a broadcast in her
// channel "Новости Velmina" and Анна, who reads it, watches. The requests'
// answers (the time limit, late, list and paired answers), the action
// envelope, the payloads applied, the session operations and the broadcast
// operations of the state with their live-session rules.

#include "state/chats/chats_test_support.h"
#include "state/session/second_device.h"

#include "broadcast_test_access.h"
#include "fake_broadcast_media.h"
#include "services/call_services.h"
#include "state/broadcasts/broadcast_screen_states.h"
#include "state/broadcasts/broadcasts_state.h"
#include "state/calls/calls_state.h"
#include "state/calls/fake_call_media.h"
#include "support/fake_group_call_room.h"

namespace velmina {
namespace testing {
namespace {

using namespace std::chrono_literals;
using Text = std::optional<QString>;

// A chat of another type than channel: starting a broadcast in it is refused, while Анна can start
// and join a group call there. The payload tests also use it as the chat of a second broadcast, so
// that it does not share the channel's entry in the broadcasts by chat.
const QString kTeamChat = QStringLiteral("6650a1f0c0ffee00000000c3");
const QString kEmma = QStringLiteral("6650a1f0c0ffee0000000004");
const QString kDmitryId = QStringLiteral("6650a1f0c0ffee0000000003");

// `state` is Анна's device, and Эмма's is a second one made on first use. Both talk to the same
// test server, so a test acts on one side, waits with processEventsUntil for the other side to
// hear of it, and checks either the state or what the server received.
class BroadcastsServerTest : public ChatsTest {
protected:
    // The fakes are put in place before ChatsTest::SetUp runs. The channel is made after the store
    // is reset and before Анна signs in, so that refreshChats finds it; without it in her chats
    // the broadcasts would have no channel to belong to.
    void SetUp() override
    {
        callMedia = &media;
        rooms.script.localIdentity = kAnna;
        groupCallRooms = rooms.factory();
        // The factory holds the log by shared pointer, so every fake media it makes writes into
        // the same log, and the log can still be read after a media object is gone.
        broadcastMedia = [log = annaMedia] { return std::make_unique<FakeBroadcastMedia>(log); };
        ASSERT_NO_FATAL_FAILURE(ChatsTest::SetUp());
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        // Эмма's channel, which the others read.
        const Json made = control.post(QStringLiteral("/__test/chat"),
            Json{{"type", "channel"}, {"name", "Новости Velmina"}, {"owner", kEmma.toStdString()},
                 {"participants", Json::array({kEmma.toStdString(), kAnna.toStdString(), kBoris.toStdString(),
                                               kDmitryId.toStdString()})}});
        channelId = readText(made, {"chatId"});
        ASSERT_FALSE(channelId.isEmpty());
        signInConnected(kAnna);
        runTask(chats().refreshChats());
        // Tests read the log from its start, for example `steps.first()` after an accepted
        // invitation, so steps left over from the setup would make them fail.
        annaMedia->steps.clear(); // what the state made first did as it went
    }
    // Both states must go before the fixture's own members. `state` is inherited, and members of a
    // derived class are destroyed before those of its base, so without the reset it would outlive
    // `media` and `rooms`, which the call pointers set in SetUp refer to.
    void TearDown() override
    {
        emmaDevice.reset();
        state.reset();
    }
    // Two layers under test: BroadcastsState adds the rules of the live session, such as refusing
    // while a call runs, and the service below it sends the requests and keeps the broadcast. A
    // test which calls `service().join` directly passes by those rules.
    BroadcastsState &broadcasts() { return state->broadcasts(); }
    ChannelBroadcastService &service() { return state->channelBroadcasts(); }
    std::vector<Json> sent(const char *event, const QString &from)
    {
        // Gives the first argument of each matching event, or a null Json for one sent without
        // arguments. The filter is the user, not the device, so two devices of one account are
        // counted together.
        std::vector<Json> out;
        for (const Json &entry : control.receivedEvents(QString::fromLatin1(event)))
            if (readText(entry, {"userId"}) == from)
                out.push_back(entry["args"].empty() ? Json() : entry["args"][0]);
        return out;
    }
    // Sets how the test server behaves. With `ack` and `event` it changes how that event is
    // answered: "held" keeps the answer back until `release` is posted, "list" and "pair" change
    // its shape. `refuse` and `notFound` name the event to turn down.
    void switches(const Json &body) { control.post(QStringLiteral("/__test/broadcasts"), body); }
    // A device of `userId` on the same server and clock, signed in with its
    // socket up and its chats loaded.
    std::unique_ptr<SecondDevice> deviceOf(const QString &userId, std::shared_ptr<BroadcastMediaLog> log)
    {
        // The device gets a log of its own through the captured pointer, so its media steps do not
        // mix with those of Анна's device.
        auto device = std::make_unique<SecondDevice>(clock, [log](AppStateDeps &deps) {
            deps.broadcastMedia = [log] { return std::make_unique<FakeBroadcastMedia>(log); };
        });
        const Tokens t = tokensFor(userId);
        runTask(device->state->session().activateAccount(User::make({.id = userId}), t.access, t.refresh));
        // Connecting needs the event loop, so it is started detached and the loop is run until the
        // flag is up. The chats are loaded only after that.
        spawnDetached(device->state->session().ensureSocketConnected());
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns one. The helpers below use EXPECT for the same reason.
        EXPECT_TRUE(processEventsUntil([&] { return device->state->session().socketConnectedFlag(); }));
        // The clock is shared, so this moves Анна's time as well. A test which measures a time
        // limit has to make its devices before it starts the request.
        clock.advance(100ms);
        runTask(device->state->chats().refreshChats());
        return device;
    }
    AppState &emma()
    {
        // Made on the first call, so tests without a host pay nothing for a second sign-in. The
        // later calls return the same state.
        if (!emmaDevice)
            emmaDevice = deviceOf(kEmma, emmaMedia);
        return *emmaDevice->state;
    }
    // Эмма goes live in her channel; the broadcast's id.
    QString emmaLive(const char *mode = "audio")
    {
        // Goes through the state's operation and not the service, so Эмма's side also has a live
        // session, whose phase some tests read.
        EXPECT_EQ(runTask(emma().broadcasts().startChannelBroadcast(channelId, QString::fromLatin1(mode),
                                                                    QStringLiteral("Утренний эфир"))),
                  std::nullopt);
        const auto &current = emma().channelBroadcasts().currentBroadcast();
        EXPECT_TRUE(current);
        const QString id = current ? current->id : QString();
        // Waits until Анна's device has heard of the broadcast too. A test may then join from her
        // side at once, or send payloads about it, without racing the announcement.
        EXPECT_TRUE(processEventsUntil([&] { return service().liveBroadcastForChat(channelId).has_value(); }));
        return id;
    }
    // Анна watches Эмма's broadcast.
    QString annaWatching()
    {
        // Leaves exactly one channel_broadcast:join from Анна on the server; tests that count
        // joins afterwards start from that one.
        const QString id = emmaLive();
        EXPECT_EQ(runTask(broadcasts().joinChannelBroadcast(id)), std::nullopt);
        EXPECT_TRUE(service().joined());
        return id;
    }
    Json broadcastJson(const QString &id, const QString &chatId, const char *status) const
    {
        // Only the basic fields, hosted by Эмма. A test adds what it needs, such as `viewerCount`
        // or `activePoll`, and the fields left out matter as well: a full state without a poll
        // takes the poll away.
        return Json{{"id", id.toStdString()}, {"chatId", chatId.toStdString()}, {"hostId", kEmma.toStdString()},
                    {"status", status}, {"title", "Эфир"}};
    }
    // The server's record of the broadcast, as it is now.
    Json serverRecord(const QString &id)
    {
        // Read through the control connection, so it shows what the server holds even when no
        // device has been told. Gives a null Json when the id is unknown.
        const Json all = control.get(QStringLiteral("/__test/broadcasts"));
        for (const Json &record : all["broadcasts"])
            if (readText(record, {"id"}) == id)
                return record;
        return Json();
    }

    FakeCallMedia media;
    FakeGroupCallRooms rooms;
    // The logs are shared with the fake media, which may be made anew or destroyed while a test
    // still reads its steps.
    std::shared_ptr<BroadcastMediaLog> annaMedia = std::make_shared<BroadcastMediaLog>();
    std::shared_ptr<BroadcastMediaLog> emmaMedia = std::make_shared<BroadcastMediaLog>();
    // Null until emma() is first called.
    std::unique_ptr<SecondDevice> emmaDevice;
    QString channelId;
};

// ---- the requests

TEST_F(BroadcastsServerTest, TheSocketTellsOneListValueFromTwoValues)
{
    // A count of -1 means no answer yet. Zero cannot serve for that, since an answer may carry no
    // values at all.
    struct Heard {
        Json value;
        int count = -1;
    };
    const auto ask = [this](const char *event, const Json &payload) {
        // Shared with the callback, which could still run after the wait has given up and this
        // lambda has returned.
        auto heard = std::make_shared<Heard>();
        state->socket()->emitCounted(QString::fromLatin1(event), payload, [heard](const Json &value, int count) {
            heard->value = value;
            heard->count = count;
        });
        EXPECT_TRUE(processEventsUntil([&] { return heard->count >= 0; }));
        return *heard;
    };
    // Both answers reach the callback as an array of two elements, so the value alone cannot tell
    // them apart. The list [1, 2] is one value and counts 1; null and an object are two values,
    // packed into an array, and count 2.
    const Heard list = ask("echo", Json::array({1, 2}));
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.value, Json::array({1, 2}));
    const Heard pair = ask("echo_multi", Json::array({nullptr, Json{{"success", true}}}));
    EXPECT_EQ(pair.count, 2);
    EXPECT_EQ(pair.value, Json::array({nullptr, Json{{"success", true}}}));
}

TEST_F(BroadcastsServerTest, ASilentServerAnswersAfterFifteenSecondsAndItsLateAnswerChangesNothing)
{
    const QString id = emmaLive();
    switches(Json{{"ack", "held"}, {"event", "channel_broadcast:join"}});
    auto joining = startTask(service().join(id));
    // The request must have reached the server before the clock moves, so that there is a held
    // answer to release later.
    ASSERT_TRUE(processEventsUntil([&] { return sent("channel_broadcast:join", kAnna).size() == 1; }));
    // The limit is checked from both sides: at 14999 ms the join still waits, and one more
    // millisecond makes 15000 ms and ends it.
    clock.advance(14999ms);
    EXPECT_FALSE(joining.done());
    clock.advance(1ms);
    ASSERT_TRUE(joining.done());
    EXPECT_EQ(joining.result(), QStringLiteral("Сервер не ответил"));
    // The time limit also frees the service; left busy, it would refuse the next action.
    EXPECT_FALSE(service().busy());

    // The held answer lets Анна in; it comes too late to count.
    switches(Json{{"release", true}});
    // Lets what was released come through first. Without it the checks below could pass just
    // because the late answer had not arrived yet.
    barrier();
    EXPECT_FALSE(service().joined());
    EXPECT_FALSE(service().publishing());
}

TEST_F(BroadcastsServerTest, AnAnswerToTheAccountBeforeNeverLandsInTheNextOne)
{
    const QString id = emmaLive();
    switches(Json{{"ack", "held"}, {"event", "channel_broadcast:join"}});
    auto joining = startTask(service().join(id));
    ASSERT_TRUE(processEventsUntil([&] { return sent("channel_broadcast:join", kAnna).size() == 1; }));
    // The account changes while Анна's join is still unanswered. The call services are then set up
    // for Борис, and the check of ownUserId makes sure that the service really belongs to him
    // before the old answer is let go.
    signIn(kBoris, tokensFor(kBoris));
    state->calls().configureCallServices();
    EXPECT_EQ(service().ownUserId(), kBoris);
    switches(Json{{"release", true}});
    // Passing the whole time limit ends the join whether or not the released answer is heard. The
    // text must name the change of account and not the silent server, so the account is what
    // decides the outcome.
    clock.advance(ChannelBroadcastService::kAnswerWait);
    ASSERT_TRUE(processEventsUntil([&] { return joining.done(); }));
    EXPECT_EQ(joining.result(), QStringLiteral("Аккаунт изменился"));
    EXPECT_FALSE(service().joined());
}

TEST_F(BroadcastsServerTest, AListAnswerIsRefusedAndOfTwoValuesTheSecondCounts)
{
    const QString id = emmaLive();
    // Here the answer is a single value that is a list, which has no place for a success flag, so
    // the join fails and nothing is applied.
    switches(Json{{"ack", "list"}, {"event", "channel_broadcast:join"}});
    EXPECT_EQ(runTask(service().join(id)), QStringLiteral("Некорректный ответ сервера"));
    EXPECT_FALSE(service().joined());

    // The same join again, on the same service: the refusal before it left nothing behind that
    // blocks a second try. In an answer of two values the first is passed over and the second is
    // read as the answer.
    switches(Json{{"ack", "pair"}, {"event", "channel_broadcast:join"}});
    EXPECT_EQ(runTask(service().join(id)), std::nullopt);
    EXPECT_TRUE(service().joined());
    ASSERT_TRUE(service().currentBroadcast());
    EXPECT_EQ(service().currentBroadcast()->id, id);
}

TEST_F(BroadcastsServerTest, ARefusedActionAppliesTheBroadcastItCarriesBeforeItsError)
{
    const QString id = emmaLive();
    ChannelBroadcastService &host = emma().channelBroadcasts();
    // The server renamed the broadcast without telling anyone.
    Json record = serverRecord(id);
    record["title"] = "Вечерний эфир";
    record.erase("sockets");
    switches(Json{{"broadcasts", Json::array({record})}});

    switches(Json{{"refuse", "channel_broadcast:comments_settings"}, {"withBroadcast", true}});
    // The request fails, yet the title changes. Эмма started with "Утренний эфир" and nobody was
    // told of the new name, so "Вечерний эфир" can only have come with the refusal itself. The
    // change she asked for is not kept: comments stay enabled.
    EXPECT_EQ(runTask(host.setCommentsEnabled(false)), QStringLiteral("Сервер отклонил запрос"));
    EXPECT_EQ(host.currentBroadcast()->title, QStringLiteral("Вечерний эфир"));
    EXPECT_TRUE(host.currentBroadcast()->commentsEnabled);

    // Refused without one, the state stays as it was.
    switches(Json{{"refuse", "channel_broadcast:comments_settings"}});
    EXPECT_EQ(runTask(host.setCommentsEnabled(false)), QStringLiteral("Сервер отклонил запрос"));
    EXPECT_EQ(host.currentBroadcast()->title, QStringLiteral("Вечерний эфир"));
}

TEST_F(BroadcastsServerTest, AnActionsOwnBroadcastIdWinsAndWithoutAnyIdNothingIsSent)
{
    // With no broadcast joined and no id given, the action is refused on the device. The barrier
    // and the empty lists below show that the refusal did not come from the server.
    EXPECT_EQ(runTask(service().raiseHand()), QStringLiteral("Трансляция недоступна"));
    EXPECT_EQ(runTask(service().sendReaction(QStringLiteral("🔥"))), QStringLiteral("Трансляция недоступна"));
    barrier();
    EXPECT_TRUE(sent("channel_broadcast:raise_hand", kAnna).empty());
    EXPECT_TRUE(sent("channel_broadcast:reaction", kAnna).empty());

    const QString id = annaWatching();
    // Анна is in a real broadcast, but the fields name another. The id given must not be replaced
    // by the current one, so the request goes out for "elsewhere" and the server, which has no
    // such broadcast, answers that it is not found.
    const Text answer = runTask(ChannelBroadcastServiceTestAccess::action(
        service(), QStringLiteral("channel_broadcast:reaction"), Json{{"broadcastId", "elsewhere"}, {"emoji", "🔥"}}));
    EXPECT_EQ(answer, QStringLiteral("Трансляция не найдена"));
    const std::vector<Json> reactions = sent("channel_broadcast:reaction", kAnna);
    ASSERT_EQ(reactions.size(), 1u);
    EXPECT_EQ(reactions[0]["broadcastId"], "elsewhere");
    EXPECT_EQ(reactions[0]["emoji"], "🔥");
    // The timestamp and the operation id were not among the fields passed in; the envelope adds
    // them to what the caller gave.
    EXPECT_TRUE(reactions[0]["timestamp"].is_number_integer());
    EXPECT_EQ(readText(reactions[0], {"operationId"}).size(), 36);

    // Its own id goes when none is given.
    EXPECT_EQ(runTask(service().sendReaction(QStringLiteral("👏"))), std::nullopt);
    // The last one is taken, because the reaction for "elsewhere" is still first in the list.
    EXPECT_EQ(sent("channel_broadcast:reaction", kAnna).back()["broadcastId"], id.toStdString());
}

// ---- payloads

TEST_F(BroadcastsServerTest, AnotherBroadcastsPayloadWhileJoinedChangesOnlyTheBroadcastsByChat)
{
    const QString id = annaWatching();
    control.emitTo(kAnna, QStringLiteral("channel_broadcast:state"),
                   Json::array({broadcastJson(QStringLiteral("other"), kTeamChat, "live")}));
    // The entry of the other chat is the sign that the payload was applied. The checks that
    // nothing else changed mean something only after it.
    ASSERT_TRUE(processEventsUntil([&] { return service().liveBroadcastForChat(kTeamChat).has_value(); }));
    ASSERT_TRUE(service().currentBroadcast());
    EXPECT_EQ(service().currentBroadcast()->id, id);
    EXPECT_TRUE(service().joined());
    EXPECT_EQ(state->calls().liveSessionPhase(), LiveSessionPhase::active);
}

TEST_F(BroadcastsServerTest, AnEndedPayloadEmptiesCommentsAndReactionsAndEndsTheSessionOnce)
{
    const QString id = annaWatching();
    ASSERT_EQ(runTask(service().sendComment(QStringLiteral("Привет всем"))), std::nullopt);
    ASSERT_EQ(runTask(service().sendReaction(QStringLiteral("❤️"))), std::nullopt);
    // Анна's own comment and reaction are waited for, so that there is something in both lists for
    // the end to empty.
    ASSERT_TRUE(processEventsUntil([&] { return service().comments().size() == 1 && service().reactions().size() == 1; }));
    EXPECT_EQ(service().comments()[0].text, QStringLiteral("Привет всем"));
    EXPECT_EQ(service().comments()[0].user.id, kAnna);

    // Counted before the end, since media may have been closed earlier. One more afterwards means
    // that the payload and the end of the live session together close the media a single time.
    const int closedBefore = annaMedia->count(QStringLiteral("close all"));
    control.emitTo(kAnna, QStringLiteral("channel_broadcast:ended"), Json::array({broadcastJson(id, channelId, "ended")}));
    ASSERT_TRUE(processEventsUntil([&] { return state->calls().liveSessionPhase() == LiveSessionPhase::terminated; }));
    EXPECT_TRUE(service().comments().empty());
    EXPECT_TRUE(service().reactions().empty());
    EXPECT_FALSE(service().joined());
    // The entry by chat goes, so the chat no longer offers the broadcast, while currentBroadcast
    // stays with its status "ended".
    EXPECT_EQ(service().liveBroadcastForChat(channelId), std::nullopt);
    // Kept to show how it ended.
    ASSERT_TRUE(service().currentBroadcast());
    EXPECT_EQ(service().currentBroadcast()->status, QStringLiteral("ended"));
    EXPECT_EQ(annaMedia->count(QStringLiteral("close all")), closedBefore + 1);
}

// ---- session operations

TEST_F(BroadcastsServerTest, ASecondStartAndASecondAcceptAreRefusedWithTheirTexts)
{
    // Holding the answer keeps the first start under way for as long as the test needs; otherwise
    // it could finish before the second one is tried.
    switches(Json{{"ack", "held"}, {"event", "channel_broadcast:start"}});
    BroadcastsState &host = emma().broadcasts();
    auto first = startTask(host.startChannelBroadcast(channelId, QStringLiteral("audio"), QStringLiteral("Эфир")));
    ASSERT_TRUE(processEventsUntil([&] { return emma().channelBroadcasts().busy(); }));
    EXPECT_EQ(runTask(host.startChannelBroadcast(channelId, QStringLiteral("audio"), QStringLiteral("Эфир"))),
              QStringLiteral("Подождите завершения текущего действия"));
    // Released once the server holds it.
    ASSERT_TRUE(processEventsUntil([&] { return sent("channel_broadcast:start", kEmma).size() == 1; }));
    switches(Json{{"release", true}});
    ASSERT_TRUE(processEventsUntil([&] { return first.done(); }));
    EXPECT_EQ(first.result(), std::nullopt);
    // The refused start never reached the server.
    EXPECT_EQ(sent("channel_broadcast:start", kEmma).size(), 1u);

    // Эмма asks Анна onto the stage; Анна's acceptance waits for its answer.
    const QString id = emma().channelBroadcasts().currentBroadcast()->id;
    ASSERT_TRUE(processEventsUntil([&] { return service().liveBroadcastForChat(channelId).has_value(); }));
    // Анна has to be in the broadcast before she can be asked onto the stage, and the invitation
    // has to reach her device before she accepts it.
    ASSERT_EQ(runTask(broadcasts().joinChannelBroadcast(id)), std::nullopt);
    ASSERT_EQ(runTask(emma().channelBroadcasts().inviteToStage(kAnna)), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return service().hasPendingInvite(); }));
    switches(Json{{"ack", "held"}, {"event", "channel_broadcast:accept_invite"}});
    auto accepting = startTask(broadcasts().acceptStageInvite());
    ASSERT_TRUE(processEventsUntil([&] { return service().busy(); }));
    // Asked of the service itself, past the state's operation, to reach the service's own guard.
    // Its text differs from the one for a second start.
    EXPECT_EQ(runTask(service().acceptInvite()), QStringLiteral("Дождитесь завершения текущего действия"));
    ASSERT_TRUE(processEventsUntil([&] { return sent("channel_broadcast:accept_invite", kAnna).size() == 1; }));
    switches(Json{{"release", true}});
    ASSERT_TRUE(processEventsUntil([&] { return accepting.done(); }));
    EXPECT_EQ(accepting.result(), std::nullopt);
    EXPECT_TRUE(service().publishing());
    EXPECT_EQ(sent("channel_broadcast:accept_invite", kAnna).size(), 1u);
    // The first step in the log since SetUp cleared it: joining as a viewer captured nothing, and
    // accepting starts the audio before any other media step.
    EXPECT_EQ(annaMedia->steps.first(), QStringLiteral("start audio"));
    EXPECT_EQ(state->calls().liveSessionPhase(), LiveSessionPhase::active);
}

TEST_F(BroadcastsServerTest, ADisconnectWhileTheJoinWaitsEndsItWithoutJoining)
{
    const QString id = emmaLive();
    switches(Json{{"ack", "held"}, {"event", "channel_broadcast:join"}});
    auto joining = startTask(service().join(id));
    ASSERT_TRUE(processEventsUntil([&] { return sent("channel_broadcast:join", kAnna).size() == 1; }));
    // The disconnect comes before the release, so the server's consent reaches a join that has
    // been given up. It must end with a text and must not put Анна back into the broadcast.
    runTask(service().disconnect());
    switches(Json{{"release", true}});
    ASSERT_TRUE(processEventsUntil([&] { return joining.done(); }));
    EXPECT_EQ(joining.result(), QStringLiteral("Трансляция завершена"));
    EXPECT_FALSE(service().joined());
    EXPECT_FALSE(service().busy());
}

TEST_F(BroadcastsServerTest, StartingWhatTheHostsOtherDevicePublishesStopsTheCaptureAndStillJoins)
{
    const QString id = emmaLive("video");
    EXPECT_TRUE(emma().channelBroadcasts().publishing());
    // A separate log, because both of Эмма's devices use media and the steps checked below are the
    // laptop's alone.
    auto log = std::make_shared<BroadcastMediaLog>();
    std::unique_ptr<SecondDevice> laptop = deviceOf(kEmma, log);
    ChannelBroadcastService &there = laptop->state->channelBroadcasts();
    // The laptop begins to capture before it learns that the phase of publishing is taken by the
    // other device. It then stops the capture and joins the running broadcast as a viewer, so the
    // start as a whole counts as a success.
    EXPECT_EQ(runTask(laptop->state->broadcasts().startChannelBroadcast(channelId, QStringLiteral("video"), QString())),
              std::nullopt);
    EXPECT_EQ(log->steps.mid(0, 2), (QStringList{QStringLiteral("start video"), QStringLiteral("stop")}));
    EXPECT_FALSE(log->hasStream);
    EXPECT_TRUE(there.joined());
    EXPECT_FALSE(there.publishing());
    EXPECT_EQ(there.currentBroadcast()->id, id);
    // One join from each device.
    EXPECT_EQ(sent("channel_broadcast:join", kEmma).size(), 2u);
    laptop.reset();
}

TEST_F(BroadcastsServerTest, EndingABroadcastTheServerNoLongerKnowsSucceeds)
{
    // Leaving and ending without any broadcast send nothing.
    EXPECT_EQ(runTask(service().leave()), std::nullopt);
    EXPECT_EQ(runTask(service().end()), std::nullopt);
    barrier();
    EXPECT_TRUE(sent("channel_broadcast:leave", kAnna).empty());
    EXPECT_TRUE(sent("channel_broadcast:end", kAnna).empty());

    const QString id = emmaLive();
    switches(Json{{"notFound", "channel_broadcast:end"}});
    // An end answered with "not found" has reached its goal, so no error is given and the host's
    // own side is cleaned up as after a normal end: the session is terminated and the broadcast
    // left.
    EXPECT_EQ(runTask(emma().broadcasts().endBroadcast(id)), std::nullopt);
    EXPECT_EQ(emma().calls().liveSessionPhase(), LiveSessionPhase::terminated);
    EXPECT_FALSE(emma().channelBroadcasts().joined());
}

TEST_F(BroadcastsServerTest, TheHostEndsItAndTheViewerIsReleased)
{
    const QString id = annaWatching();
    // The session is titled with the channel's name and not with the broadcast's "Утренний эфир".
    // Анна watches and so may not end it.
    EXPECT_EQ(state->calls().lastLiveSessionDescriptor()->title, QStringLiteral("Новости Velmina"));
    EXPECT_EQ(state->calls().lastLiveSessionDescriptor()->canEnd, false);
    // The counts reach the host as a viewer-scoped update: the list's entry.
    ASSERT_TRUE(processEventsUntil([&] { return emma().channelBroadcasts().liveBroadcastForChat(channelId)->viewerCount == 2; }));
    EXPECT_EQ(runTask(emma().broadcasts().endBroadcast(id)), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return state->calls().liveSessionPhase() == LiveSessionPhase::terminated; }));
    EXPECT_FALSE(service().joined());
    EXPECT_EQ(service().liveBroadcastForChat(channelId), std::nullopt);
    EXPECT_EQ(emma().calls().liveSessionPhase(), LiveSessionPhase::terminated);
}

TEST_F(BroadcastsServerTest, SignalsGoOnlyBetweenThePublisherAndItsViewersStampedByTheServer)
{
    const QString id = annaWatching();
    // Эмма was told of Анна's socket and offered to it.
    ASSERT_TRUE(processEventsUntil([&] {
        // The fake logs an offer as "offer " followed by the socket it is for.
        return std::any_of(emmaMedia->steps.begin(), emmaMedia->steps.end(),
                           [](const QString &s) { return s.startsWith(QLatin1String("offer ")); });
    }));
    const auto offered = std::find_if(emmaMedia->steps.begin(), emmaMedia->steps.end(),
                                      [](const QString &s) { return s.startsWith(QLatin1String("offer ")); });
    // Drops the six characters of "offer ": from "offer abc" it leaves "abc".
    const QString annaSocket = offered->mid(6);
    // Эмма entered the broadcast first, so the first socket is hers.
    const QString emmaSocket = serverRecord(id)["sockets"][0].get<std::string>().c_str();
    ASSERT_FALSE(emmaSocket.isEmpty());

    // Анна answers through her media; Эмма's hears it from her socket.
    const auto *annaSide = dynamic_cast<FakeBroadcastMedia *>(&service().media());
    ASSERT_TRUE(annaSide);
    // The sender is the function through which the media hands its signals to the service. Called
    // directly, it stands for a real answer, and the service adds the broadcast's id on the way
    // out.
    annaSide->sender()(emmaSocket, QStringLiteral("answer"), Json{{"sdp", "v=0"}});
    ASSERT_TRUE(processEventsUntil([&] { return emmaMedia->count(QStringLiteral("signal answer")) == 1; }));
    const std::vector<Json> signals = sent("channel_broadcast:signal", kAnna);
    ASSERT_EQ(signals.size(), 1u);
    EXPECT_EQ(signals[0]["broadcastId"], id.toStdString());
    EXPECT_EQ(signals[0]["toSocketId"], emmaSocket.toStdString());
    EXPECT_FALSE(annaSocket.isEmpty());

    // Дмитрий, not in the broadcast, reaches nobody.
    std::unique_ptr<SecondDevice> dmitry = deviceOf(kDmitryId, std::make_shared<BroadcastMediaLog>());
    // Sent straight over the socket, since Дмитрий's service has no broadcast to send for. Without
    // an ack there is no answer to wait for either.
    dmitry->state->socket()->emitWithoutAck(QStringLiteral("channel_broadcast:signal"),
        Json{{"broadcastId", id.toStdString()}, {"toSocketId", emmaSocket.toStdString()}, {"kind", "offer"},
             {"payload", Json{{"sdp", "x"}}}});
    barrier();
    // A mark to wait for: once Эмма has heard this later reaction, an offer passed on to her
    // before it would be in her log too. The count of zero below then means that it was dropped.
    ASSERT_EQ(runTask(service().sendReaction(QStringLiteral("👍"))), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return emma().channelBroadcasts().reactions().size() == 1; }));
    EXPECT_EQ(emmaMedia->count(QStringLiteral("signal offer")), 0);
    dmitry.reset();
}

// ---- the broadcast operations of the state

TEST_F(BroadcastsServerTest, StartingIsForChannelAdminsWithNothingElseLive)
{
    // The type of the chat is checked before the rights in it. In the second case the chat is a
    // channel, but Анна only reads it.
    EXPECT_EQ(runTask(broadcasts().startChannelBroadcast(kTeamChat, QStringLiteral("audio"), QString())),
              QStringLiteral("Трансляции доступны только в каналах"));
    EXPECT_EQ(runTask(broadcasts().startChannelBroadcast(channelId, QStringLiteral("audio"), QString())),
              QStringLiteral("Начинать трансляцию могут только владелец и администраторы канала"));

    // Анна in a one-to-one call: nothing else goes live.
    const QString busy = QStringLiteral("Сначала завершите текущий звонок или трансляцию");
    const QString id = emmaLive();
    ASSERT_EQ(runTask(state->calls().startCall(kServerChat, QStringLiteral("audio"))), std::nullopt);
    // A call that is still ringing is enough to keep broadcasts out; nobody has to have answered.
    ASSERT_EQ(state->calls().callPhase(), CallPhase::outgoingRinging);
    EXPECT_EQ(runTask(broadcasts().joinChannelBroadcast(id)), busy);
    // Анна has no invitation here, yet the answer is about the call: what is already live is
    // checked before the invitation.
    EXPECT_EQ(runTask(broadcasts().acceptStageInvite()), busy);
    barrier();
    EXPECT_TRUE(sent("channel_broadcast:join", kAnna).empty());
}

TEST_F(BroadcastsServerTest, AConnectedGroupCallRoomKeepsTheBroadcastOut)
{
    const QString id = emmaLive();
    // Starting the group call and joining it are two steps, and the room is checked to be
    // connected before the broadcast is tried.
    ASSERT_EQ(runTask(state->calls().startChatGroupCall(kTeamChat)), std::nullopt);
    const std::optional<Json> call = state->groupCalls().activeCallForChat(kTeamChat);
    ASSERT_TRUE(call);
    ASSERT_EQ(runTask(state->calls().joinGroupCallById(readText(*call, {"id"}))), std::nullopt);
    ASSERT_TRUE(state->groupCalls().isRoomConnected());
    EXPECT_EQ(runTask(broadcasts().joinChannelBroadcast(id)), QStringLiteral("Сначала завершите текущий звонок или трансляцию"));
    barrier();
    EXPECT_TRUE(sent("channel_broadcast:join", kAnna).empty());
}

TEST_F(BroadcastsServerTest, JoiningAgainSendsNothingAndAnotherBroadcastsKickChangesNothing)
{
    const QString id = annaWatching();
    // Success without a request: Анна is already in this broadcast, and the server still has the
    // single join from annaWatching.
    EXPECT_EQ(runTask(broadcasts().joinChannelBroadcast(id)), std::nullopt);
    barrier();
    EXPECT_EQ(sent("channel_broadcast:join", kAnna).size(), 1u);
    // Another broadcast while in this one is refused.
    EXPECT_EQ(runTask(broadcasts().joinChannelBroadcast(QStringLiteral("other"))),
              QStringLiteral("Сначала завершите текущий звонок или трансляцию"));

    // A kick counts only for the broadcast it names. This one names "other", so there is neither a
    // notice nor an end of the session.
    control.emitTo(kAnna, QStringLiteral("channel_broadcast:kicked"), Json::array({Json{{"broadcastId", "other"}}}));
    barrier();
    EXPECT_TRUE(service().joined());
    EXPECT_EQ(service().notice(), std::nullopt);
    EXPECT_EQ(state->calls().liveSessionPhase(), LiveSessionPhase::active);

    // This broadcast's kick: out, with the notice.
    ASSERT_EQ(runTask(emma().channelBroadcasts().moderateUser(kAnna, QStringLiteral("kick"))), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return state->calls().liveSessionPhase() == LiveSessionPhase::terminated; }));
    EXPECT_FALSE(service().joined());
    EXPECT_EQ(service().notice(), QStringLiteral("Администратор ограничил доступ к трансляции"));
}

TEST_F(BroadcastsServerTest, AViewerScopedUpdateKeepsTheJoinedBroadcastsDetailedState)
{
    const QString id = annaWatching();
    // The poll is what marks the detailed state: it is present in this payload and missing from
    // the next ones, so its presence shows which of them replaced the joined broadcast.
    Json detailed = broadcastJson(id, channelId, "live");
    detailed["activePoll"] = Json{{"id", "p1"}, {"question", "Кофе?"}, {"options", Json::array()}};
    control.emitTo(kAnna, QStringLiteral("channel_broadcast:state"), Json::array({detailed}));
    ASSERT_TRUE(processEventsUntil([&] { return service().visiblePoll().has_value(); }));

    Json counts = broadcastJson(id, channelId, "live");
    counts["viewerCount"] = 7;
    // With this scope the payload updates the entry by chat and leaves the joined broadcast alone:
    // the entry reads 7, while currentBroadcast keeps its own count and the poll.
    counts["stateScope"] = "viewer";
    control.emitTo(kAnna, QStringLiteral("channel_broadcast:updated"), Json::array({counts}));
    ASSERT_TRUE(processEventsUntil([&] { return service().liveBroadcastForChat(channelId)->viewerCount == 7; }));
    EXPECT_TRUE(service().visiblePoll().has_value());
    EXPECT_NE(service().currentBroadcast()->viewerCount, 7);

    // Without the scope it is the broadcast's new state.
    counts.erase("stateScope");
    control.emitTo(kAnna, QStringLiteral("channel_broadcast:updated"), Json::array({counts}));
    ASSERT_TRUE(processEventsUntil([&] { return service().currentBroadcast()->viewerCount == 7; }));
    EXPECT_FALSE(service().visiblePoll().has_value());
}

TEST_F(BroadcastsServerTest, TheHostsScreenCountsTheViewerWhoJoinedAfterIt)
{
    // The server tells counts only in viewer-scoped updates: the host's own
    // joined broadcast keeps its detailed state, the count still follows.
    const QString id = annaWatching();
    ChannelBroadcastService &host = emma().channelBroadcasts();
    // The snapshot takes the count from the entry by chat, so the host's screen shows two although
    // no new detailed state came.
    ASSERT_TRUE(processEventsUntil([&] { return emma().broadcasts().broadcastUiSnapshot(channelId, id)
                                                    .currentBroadcast->viewerCount == 2; }))
        << "the host's screen reads " << emma().broadcasts().broadcastUiSnapshot(channelId, id).currentBroadcast->viewerCount;
    EXPECT_EQ(host.currentViewerCount(), 2);
    EXPECT_EQ(host.peakViewerCount(), 2) << "the samples follow the viewer-scoped counts";
    EXPECT_EQ(broadcasts().broadcastUiSnapshot(channelId, id).currentBroadcast->viewerCount, 2);

    // With Анна gone the host alone is counted, so the current count falls from 2 to 1.
    ASSERT_EQ(runTask(broadcasts().leaveBroadcastLiveSession(id)), std::nullopt);
    EXPECT_TRUE(processEventsUntil([&] { return host.currentViewerCount() == 1; }));
}

// How an acceptance ended: stale, or with its answer.
struct Acceptance {
    bool stale = false;
    // Two levels: the outer one is empty while the acceptance runs, the inner one is empty when it
    // succeeded, and a text inside is the refusal.
    std::optional<std::optional<QString>> answer;
    bool done() const { return stale || answer.has_value(); }
};

std::shared_ptr<Acceptance> startAcceptance(BroadcastsState &broadcasts)
{
    // Shared with the detached coroutine, which can outlive the caller's use of the result.
    auto out = std::make_shared<Acceptance>();
    // The task and the result are passed as parameters and not captured. Parameters live in the
    // coroutine's frame, while captures live in the lambda object, which is gone after this
    // statement although the coroutine is still suspended.
    spawnDetached([](QCoro::Task<std::optional<QString>> accepting, std::shared_ptr<Acceptance> into) -> QCoro::Task<> {
        try {
            into->answer = co_await std::move(accepting);
        } catch (const StaleAnswer &) {
            // An acceptance overtaken by a change of account ends with this exception and not with
            // an answer, so it is kept apart from a refusal.
            into->stale = true;
        }
    }(broadcasts.acceptStageInvite(), out));
    return out;
}

TEST_F(BroadcastsServerTest, AnAcceptanceAnsweredAfterAnAccountSwitchEndsStale)
{
    const QString id = annaWatching();
    ASSERT_EQ(runTask(emma().channelBroadcasts().inviteToStage(kAnna)), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return service().hasPendingInvite(); }));

    // The account changes while the acceptance waits for its answer.
    switches(Json{{"ack", "held"}, {"event", "channel_broadcast:accept_invite"}});
    const auto accepting = startAcceptance(broadcasts());
    ASSERT_TRUE(processEventsUntil([&] { return sent("channel_broadcast:accept_invite", kAnna).size() == 1; }));
    // The request is already on the server when the account changes, so here it is the answer that
    // comes too late. The next test changes the account before anything is sent.
    signIn(kBoris, tokensFor(kBoris));
    switches(Json{{"release", true}});
    clock.advance(ChannelBroadcastService::kAnswerWait);
    ASSERT_TRUE(processEventsUntil([&] { return accepting->done(); }));
    // The message reads `answer`, which is set in that case: the wait above ended, so an
    // acceptance that is not stale has an answer. The message is built only when the check fails.
    EXPECT_TRUE(accepting->stale) << "an answer came: " << accepting->answer->value_or(QStringLiteral("none")).toStdString();
}

TEST_F(BroadcastsServerTest, AnAccountSwitchBeforeTheAcceptanceEndsItStaleAndLeavesNothingBusy)
{
    const QString id = annaWatching();
    ASSERT_EQ(runTask(emma().channelBroadcasts().inviteToStage(kAnna)), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return service().hasPendingInvite(); }));

    // A release of the session runs and holds; the acceptance waits for it.
    annaMedia->holdClosing = std::make_shared<Completion<>>();
    spawnDetached(state->calls().releaseLiveSession(QStringLiteral("broadcast"), id));
    const auto accepting = startAcceptance(broadcasts());
    signIn(kBoris, tokensFor(kBoris));
    // Lets the release finish, and the acceptance goes on under another account. It must end stale
    // without sending anything, and must not leave the service busy for Борис.
    annaMedia->holdClosing->complete();
    ASSERT_TRUE(processEventsUntil([&] { return accepting->done(); }));
    EXPECT_TRUE(accepting->stale);
    EXPECT_TRUE(sent("channel_broadcast:accept_invite", kAnna).empty());
    EXPECT_FALSE(service().busy());
}

TEST_F(BroadcastsServerTest, TheSnapshotChangesWithWhatTheScreenShows)
{
    const QString id = annaWatching();
    const BroadcastUiSnapshot seen = broadcasts().broadcastUiSnapshot(channelId, id);
    // Two snapshots built one after the other are equal while nothing has changed, so a comparison
    // can tell whether the screen has to be drawn again. One new comment makes them differ.
    EXPECT_EQ(seen, broadcasts().broadcastUiSnapshot(channelId, id));
    EXPECT_EQ(seen.chatName, QStringLiteral("Новости Velmina"));
    EXPECT_EQ(seen.chatType, QStringLiteral("channel"));
    EXPECT_FALSE(seen.isChannelAdmin);
    EXPECT_TRUE(seen.joined);
    EXPECT_FALSE(seen.terminating);
    ASSERT_EQ(runTask(service().sendComment(QStringLiteral("Ура"))), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return service().comments().size() == 1; }));
    EXPECT_NE(seen, broadcasts().broadcastUiSnapshot(channelId, id));
}

// ---- the screen's states

TEST_F(BroadcastsServerTest, TheScreenJoinsWhenItOpensAndClosesOnceWhenTheBroadcastEnds)
{
    const QString id = emmaLive();
    auto screen = std::make_unique<ChannelBroadcastScreenState>(channelId, id);
    int changes = 0;
    QStringList errors;
    // The screen and the counters are passed by reference, so they have to outlive the task. They
    // do, as locals of the test, which waits for the opening to be done.
    auto opening = startTask([](ChannelBroadcastScreenState &s, AppState &a, int &n, QStringList &e) -> QCoro::Task<bool> {
        auto running = s.open(a, [&n] { ++n; }, [&e](QString text) { e << text; });
        co_await std::move(running);
        co_return true;
    }(*screen, *state, changes, errors));
    // Checked before the event loop runs again: the screen is marked visible and shows its
    // progress at once, not after the server's answer.
    EXPECT_TRUE(service().screenVisible());
    EXPECT_TRUE(screen->joining());
    EXPECT_TRUE(screen->showsProgressOnly());
    ASSERT_TRUE(processEventsUntil([&] { return opening.done(); }));
    EXPECT_FALSE(screen->joining());
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(service().joined());
    // While the broadcast is joined there is no reason to close. The join is remembered, which
    // later tells a broadcast that ended from one never entered.
    EXPECT_FALSE(screen->closeCheck());
    EXPECT_TRUE(screen->joinedOnce());

    // A second screen of the same broadcast does not join again.
    ChannelBroadcastScreenState second(channelId, id);
    // The callbacks may be empty. The service has already joined this broadcast, so opening sends
    // no second join.
    runTask(second.open(*state, {}, {}));
    EXPECT_EQ(sent("channel_broadcast:join", kAnna).size(), 1u);

    ASSERT_EQ(runTask(emma().broadcasts().endBroadcast(id)), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return !service().joined(); }));
    // The first check after the end says to close and the next one says no, so a screen which
    // checks on each change closes once. That it was scheduled can still be read.
    EXPECT_TRUE(screen->closeCheck());
    EXPECT_FALSE(screen->closeCheck());
    EXPECT_TRUE(screen->closeScheduled());
    screen->close();
    EXPECT_FALSE(service().screenVisible());
}

TEST_F(BroadcastsServerTest, TheCommentComposerSendsOneAtATimeAndKeepsAFailedText)
{
    const QString id = annaWatching();
    ChannelBroadcastCommentComposerState composer;
    int refocused = 0;
    // The composer does not know the service; it gets the way to send as a function, which takes
    // the text and gives an error or nothing.
    const auto send = [this](QString text) { return service().sendComment(std::move(text)); };
    composer.setText(QStringLiteral("  Первый  "));
    switches(Json{{"ack", "held"}, {"event", "channel_broadcast:comment"}});
    auto first = startTask([](ChannelBroadcastCommentComposerState &c, ChannelBroadcastCommentComposerState::Send s,
                          int &n) -> QCoro::Task<bool> {
        auto sending = c.send(true, std::move(s), {}, [&n] { ++n; });
        co_await std::move(sending);
        co_return true;
    }(composer, send, refocused));
    EXPECT_TRUE(composer.sending());
    // The first comment is still waiting for its answer, so this call returns without sending; the
    // count of one below would be two otherwise.
    runTask(composer.send(true, send, {}));
    ASSERT_TRUE(processEventsUntil([&] { return sent("channel_broadcast:comment", kAnna).size() == 1; }));
    switches(Json{{"release", true}});
    ASSERT_TRUE(processEventsUntil([&] { return first.done(); }));
    EXPECT_EQ(sent("channel_broadcast:comment", kAnna).size(), 1u);
    // Sent without the spaces around it. The field is emptied after the success, and the focus is
    // given back once.
    EXPECT_EQ(sent("channel_broadcast:comment", kAnna)[0]["text"], "Первый");
    EXPECT_TRUE(composer.text().isEmpty());
    EXPECT_EQ(refocused, 1);

    // A refusal keeps the text and shows why; one who may not comment sends nothing.
    composer.setText(QStringLiteral("Второй"));
    switches(Json{{"refuse", "channel_broadcast:comment"}});
    runTask(composer.send(true, send, {}));
    EXPECT_EQ(composer.error(), QStringLiteral("Сервер отклонил запрос"));
    EXPECT_EQ(composer.text(), QStringLiteral("Второй"));
    runTask(composer.send(false, send, {}));
    // "Первый" and the refused "Второй". The call with `false` added nothing.
    EXPECT_EQ(sent("channel_broadcast:comment", kAnna).size(), 2u);
    // A text over the limit is cut to kMaxLength when it is set, so a longer one never waits in
    // the composer.
    composer.setText(QString(300, QLatin1Char('a')));
    EXPECT_EQ(composer.text().size(), ChannelBroadcastCommentComposerState::kMaxLength);
    (void)id;
}

// Needs no server: the draft is given to a function of the test, which collects it and answers
// with whatever `answer` holds.
TEST(BroadcastPollComposer, KeepsTwoToEightOptionsAndChecksTheDraftBeforeSending)
{
    ChannelBroadcastPollComposerState poll;
    EXPECT_EQ(poll.options().size(), 2);
    EXPECT_FALSE(poll.canRemoveOption());
    // At the minimum of two a removal is ignored.
    poll.removeOption(0);
    EXPECT_EQ(poll.options().size(), 2);
    // Two and ten more would make 12; the additions past the eighth are ignored.
    for (int i = 0; i < 10; ++i)
        poll.addOption();
    EXPECT_EQ(poll.options().size(), 8);
    EXPECT_FALSE(poll.canAddOption());

    std::vector<ChannelBroadcastPollDraft> drafts;
    std::optional<QString> answer;
    // Captures by reference, which works because `submit` and all that it refers to are locals
    // that live until each run has finished.
    const auto submit = [&](ChannelBroadcastPollDraft draft) -> QCoro::Task<std::optional<QString>> {
        drafts.push_back(std::move(draft));
        co_return answer;
    };
    // The question is checked first, although the options are empty as well at this point.
    EXPECT_FALSE(runTask(poll.submit(submit, {})));
    EXPECT_EQ(poll.error(), QStringLiteral("Напишите вопрос для зрителей"));
    poll.setQuestion(QStringLiteral("  Какой город следующий?  "));
    // One filled option out of eight is still too few. Both failed checks stop before `submit`, so
    // no draft has been collected.
    poll.setOption(3, QStringLiteral(" Казань "));
    EXPECT_FALSE(runTask(poll.submit(submit, {})));
    EXPECT_EQ(poll.error(), QStringLiteral("Добавьте минимум два варианта ответа"));
    EXPECT_TRUE(drafts.empty());

    // Now options 3 and 6 are filled, which is enough, and it is the receiver who refuses. The
    // refusal is shown and the question stays as typed, with its spaces, ready for another try.
    poll.setOption(6, QStringLiteral("Сочи"));
    answer = QStringLiteral("Опрос уже идёт");
    EXPECT_FALSE(runTask(poll.submit(submit, {})));
    EXPECT_EQ(poll.error(), QStringLiteral("Опрос уже идёт"));
    EXPECT_EQ(poll.question(), QStringLiteral("  Какой город следующий?  "));
    answer.reset();
    EXPECT_TRUE(runTask(poll.submit(submit, {})));
    EXPECT_EQ(poll.error(), std::nullopt);
    // The refused draft and the accepted one; the two that failed the composer's own checks never
    // got here.
    ASSERT_EQ(drafts.size(), 2u);
    // The draft is cleaned on its way out: the spaces around the texts are cut and the six blank
    // options dropped, so eight fields give two options in their order.
    EXPECT_EQ(drafts[1], (ChannelBroadcastPollDraft{QStringLiteral("Какой город следующий?"),
                                                    {QStringLiteral("Казань"), QStringLiteral("Сочи")}}));
    // From 8 to 7: sending did not bring the number of options back to two, and above the minimum
    // a removal works.
    poll.removeOption(0);
    EXPECT_EQ(poll.options().size(), 7);
}

} // namespace
} // namespace testing
} // namespace velmina
