// VelminaSocket against the real test server: the connection with its
// options and token, the handler table and the session guard, acknowledged
// and named emits with their 15 s limit, reconnection, replacement and
// disconnection.

#include "call_log.h"
#include "socket_test_support.h"

#include "config/endpoint_manager.h"
#include "api/http_transport.h"
#include "api/velmina_socket.h"
#include "support/fake_clock.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace velmina;
using namespace velmina::testing;
using namespace std::chrono_literals;

namespace {

// Keeps a result-map task's outcome for a test that drives the clock itself.
QCoro::Task<> keep(QCoro::Task<Json> task, std::optional<Json> &out)
{
    // The outcome lands in out only when the task finishes, so an empty optional means "still
    // waiting". Callers discard the returned task and the coroutine runs on by itself; out is a
    // reference held across the suspension, so the caller's optional has to outlive the wait.
    out = co_await std::move(task);
}

// Fixture that pairs a real server and real network traffic with a fake clock. Network progress
// needs processEventsUntil or log.waitFor, while timeouts and back-off move only through
// clock.advance, so a test has to drive both.
class VelminaSocketTest : public ::testing::Test {
protected:
    // The server has to run before its origin can be read. The reset comes last because tests
    // compare the server's recorded events exactly, and leftovers from an earlier test would break
    // those counts. A failed ASSERT here makes gtest skip the test body.
    void SetUp() override
    {
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        useOrigin(TestServer::instance().origin());
        control.post(QStringLiteral("/__test/reset"));
    }

    // Call this before makeSocket, which hands the socket *endpoints: assigning a new manager
    // destroys the one an earlier socket was given.
    void useOrigin(const QString &origin) { endpoints = std::make_unique<EndpointManager>(origin, transport, nullptr); }

    // Builds a socket without connecting it. random feeds the reconnection jitter: 0.5 leaves the
    // waits at their nominal 750 ms and 1500 ms, 0 gives the shortest wait. The callbacks capture
    // the fixture, so the socket must not outlive it; sockets held in a test body are destroyed
    // first.
    std::unique_ptr<VelminaSocket> makeSocket(const QString &token, const QString &userId = kAnna, double random = 0.5)
    {
        // There is one factory per fixture, and a later makeSocket call replaces it. The lambda
        // below looks it up when it runs, so an earlier socket that connects again uses the newest
        // one, with its random value.
        factory = makeSocketFactory(clock, TestServer::instance().sslConfiguration(), [random] { return random; });
        return std::make_unique<VelminaSocket>(
            clock, *endpoints,
            [this](const QString &o, const Json &options) {
                // Recorded before the underlying socket is made, so the size of seenOptions tells
                // how many times VelminaSocket asked for one.
                seenOrigins.push_back(o);
                seenOptions.push_back(options);
                return factory(o, options);
            },
            token, userId,
            [this] {
                // Counts only the checks that find the session stale. A dropped event leaves no
                // other trace, so this number is what a test can wait on to know that the event
                // has arrived.
                staleChecks += current ? 0 : 1;
                return current;
            },
            log.callbacks());
    }

    // Gives back a socket that is already connected with the application events bound. The order
    // matters: connect() empties the handler table, so binding comes after it, and
    // reconnectIfIdle() opens the connection last, because autoConnect is false and connect()
    // alone does not open it.
    std::unique_ptr<VelminaSocket> connectedSocket(const QString &userId = kAnna)
    {
        auto socket = makeSocket(control.token(userId), userId);
        socket->connect();
        log.bindApplicationEvents(*socket, clock);
        socket->reconnectIfIdle();
        // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and cannot
        // be used in a function that returns a socket.
        EXPECT_TRUE(log.waitFor("onConnect"));
        return socket;
    }

    // Events the server got from clients (one event name), each as its args.
    Json received(const char *event)
    {
        // One entry per event, [args, withAck]. An emit of {"chatId":"c1"} without an
        // acknowledgement reads as [[{"chatId":"c1"}],false], so a comparison checks the payload
        // and whether an answer was asked for.
        Json args = Json::array();
        for (const Json &e : control.receivedEvents(QString::fromLatin1(event)))
            args.push_back(Json::array({e["args"], e["withAck"]}));
        return args;
    }

    // Sets what the server will answer to an event. values is the argument list of the
    // acknowledgement, so a single result still needs an enclosing array. With hold the answer is
    // kept back until /__test/socket/release is posted.
    void scriptAck(const char *event, const Json &values, bool hold = false)
    {
        control.post(QStringLiteral("/__test/socket/fault"), {{"event", event}, {"ack", values}, {"hold", hold}});
    }

    // Declared before transport, which is built from it, so it is also destroyed later. The same
    // clock goes to the sockets and the factory, which lets one advance() move all their timers
    // together.
    FakeClock clock;
    ServerControl control{TestServer::instance()};
    CallLog log;
    // What the session guard answers. Setting it to false makes the socket's session stale without
    // touching the connection.
    bool current = true;
    int staleChecks = 0; // events that met a stale session
    HttpTransport transport{clock, TestServer::instance().sslConfiguration()};
    std::unique_ptr<EndpointManager> endpoints;
    SocketFactory factory;
    std::vector<QString> seenOrigins;
    std::vector<Json> seenOptions;
};

TEST(VelminaSocketOptions, AreExactlyTheseKeysInThisOrder)
{
    // Compares the serialized text, so a changed key order fails as well as a changed value. Other
    // tests rest on these numbers: 750 for the first retry, 0.35 for its jitter and 12000 for the
    // connection timeout. 2147483647 is the largest signed 32-bit integer, which in practice means
    // retrying without end.
    EXPECT_EQ(dumpJson(VelminaSocket::connectionOptions(QStringLiteral("t.o.k"))),
              R"({"forceNew":true,"transports":["websocket"],"auth":{"token":"t.o.k"},"autoConnect":false,)"
              R"("reconnectionAttempts":2147483647,"reconnectionDelay":750,"reconnectionDelayMax":5000,)"
              R"("randomizationFactor":0.35,"timeout":12000})");
}

TEST(SameSocketSession, NeedsBothValuesNonEmptyAndEqual)
{
    // The last three rows hold equal values and are still not the same session, because a token or
    // user is empty. Equality alone would let two sessions with no token match each other.
    const struct {
        const char *currentToken, *currentUser, *socketToken, *socketUser;
        bool same;
    } cases[] = {
        {"t", "u", "t", "u", true},  {"t", "u", "t2", "u", false}, {"t", "u", "t", "u2", false},
        {"", "u", "", "u", false},   {"t", "", "t", "", false},    {"", "", "", "", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isSameSocketSession(QString::fromLatin1(c.currentToken), QString::fromLatin1(c.currentUser),
                                      QString::fromLatin1(c.socketToken), QString::fromLatin1(c.socketUser)),
                  c.same)
            << c.currentToken << "/" << c.currentUser << " vs " << c.socketToken << "/" << c.socketUser;
}

TEST(SendMessageAck, ReadsEveryShapeTheServerAnswersWith)
{
    // Precedence shown by the rows: a non-null error beats status "ok", while a null error is
    // ignored. success has to be the boolean true; the text "true" fails. With status "ok", an
    // object in data is taken over a plain text message, but with success true, message is taken
    // over data. A map with none of these markers counts as the message itself, so
    // {"_id":"m4","text":"hi"} comes back whole.
    const struct {
        Json ack;
        Json result;
    } cases[] = {
        {Json::array({nullptr, Json{{"_id", "m1"}}}), Json{{"success", true}, {"message", {{"_id", "m1"}}}}},
        {Json::array({Json{{"_id", "m1"}}, nullptr}), Json{{"success", true}, {"message", {{"_id", "m1"}}}}},
        {Json::array({nullptr, nullptr}), Json{{"success", false}, {"error", "Unexpected server response"}}},
        {Json::array(), Json{{"success", false}, {"error", "Unexpected server response"}}},
        {Json{{"status", "ok"}}, Json{{"success", true}}},
        {Json{{"status", "ok"}, {"data", {{"_id", "m2"}}}, {"message", "x"}}, Json{{"success", true}, {"message", {{"_id", "m2"}}}}},
        {Json{{"status", "ok"}, {"message", {{"_id", "m3"}}}}, Json{{"success", true}, {"message", {{"_id", "m3"}}}}},
        {Json{{"success", true}, {"message", "m"}, {"data", "d"}}, Json{{"success", true}, {"message", "m"}}},
        {Json{{"success", true}, {"data", "d"}}, Json{{"success", true}, {"message", "d"}}},
        {Json{{"success", true}}, Json{{"success", true}}},
        {Json{{"success", false}}, Json{{"success", false}, {"error", "Unexpected server response"}}},
        {Json{{"success", "true"}}, Json{{"success", false}, {"error", "Unexpected server response"}}},
        {Json{{"error", "Chat is blocked"}, {"status", "ok"}}, Json{{"success", false}, {"error", "Chat is blocked"}}},
        {Json{{"error", {{"code", 3}}}}, Json{{"success", false}, {"error", "{code: 3}"}}},
        {Json{{"error", nullptr}, {"id", 7}}, Json{{"success", true}, {"message", {{"error", nullptr}, {"id", 7}}}}},
        {Json{{"_id", "m4"}, {"text", "hi"}}, Json{{"success", true}, {"message", {{"_id", "m4"}, {"text", "hi"}}}}},
        {Json("ok"), Json{{"success", false}, {"error", "Unexpected server response"}}},
        {Json(), Json{{"success", false}, {"error", "Unexpected server response"}}},
    };
    // The raw acknowledgement is printed on failure, since the rows have no names to tell them
    // apart.
    for (const auto &c : cases)
        EXPECT_EQ(VelminaSocket::readSendMessageAck(c.ack), c.result) << c.ack.dump();
}

TEST_F(VelminaSocketTest, TokenReachesTheServerAndARefusalSurfacesItsMessage)
{
    // Stays connected while the second socket is refused. Both report to the same log, but only
    // the refused one has an error to report.
    auto socket = connectedSocket();
    EXPECT_TRUE(socket->isConnected());
    ASSERT_EQ(seenOptions.size(), 1u);
    EXPECT_EQ(seenOrigins[0], TestServer::instance().origin());
    EXPECT_EQ(seenOptions[0], VelminaSocket::connectionOptions(socket->token()));

    // No application events are bound for this socket. The refusal still reaches onError because
    // connect() binds the connection's own events itself.
    auto refused = makeSocket(QStringLiteral("forged.token.value"));
    refused->connect();
    refused->reconnectIfIdle();
    ASSERT_TRUE(log.waitFor("onError"));
    EXPECT_EQ(log.last("onError"), Json::array({Json{{"message", "UNAUTHORIZED"}}}));
    EXPECT_FALSE(refused->isConnected());
}

TEST_F(VelminaSocketTest, AcknowledgementsCarryOneValueOrTheListOfSeveral)
{
    auto socket = connectedSocket();
    std::optional<Json> one, several;
    // A single acknowledged value arrives as itself, not wrapped in a list; the echo_multi answer
    // below has two values and arrives as an array, null included.
    socket->emit(QStringLiteral("echo"), Json{{"a", 1}}, [&](const Json &v) { one = v; });
    socket->emit(QStringLiteral("echo_multi"), Json::array({nullptr, Json{{"b", 2}}}), [&](const Json &v) { several = v; });
    ASSERT_TRUE(processEventsUntil([&] { return one && several; }));
    EXPECT_EQ(*one, Json({{"a", 1}}));
    EXPECT_EQ(*several, Json::array({nullptr, Json{{"b", 2}}}));

    // The answer is the pair [null, message]. sendMessage passes it through readSendMessageAck,
    // which skips the null and returns {"success":true,"message":{...}}, whereas a plain emit
    // would hand over the pair unchanged.
    scriptAck("send_message", Json::array({nullptr, Json{{"_id", "m1"}, {"chatId", "c1"}}}));
    std::optional<Json> sent;
    keep(socket->sendMessage({{"chatId", "c1"}, {"content", "привет"}}), sent);
    ASSERT_TRUE(processEventsUntil([&] { return sent.has_value(); }));
    EXPECT_EQ(*sent, Json({{"success", true}, {"message", {{"_id", "m1"}, {"chatId", "c1"}}}}));
    EXPECT_EQ(received("send_message"), Json::array({Json::array({Json::array({{{"chatId", "c1"}, {"content", "привет"}}}), true})}));
}

TEST_F(VelminaSocketTest, SendMessageGivesUpAfter15SecondsAndIgnoresALateAck)
{
    auto socket = connectedSocket();
    scriptAck("send_message", Json::array({Json{{"_id", "late"}}}), /*hold=*/true);
    std::optional<Json> result;
    keep(socket->sendMessage({{"content", "x"}}), result);
    // The emit crosses a real connection while the limit runs on the fake clock. Waiting until the
    // server has the event makes sure there is a held answer to release later.
    ASSERT_TRUE(processEventsUntil([&] { return received("send_message").size() == 1; }));
    // Checks both sides of the limit: nothing at 14999 ms, the timeout at 15000 ms. The result is
    // set inside advance(), so no event processing is needed before reading it.
    clock.advance(14999ms);
    EXPECT_FALSE(result);
    clock.advance(1ms);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, Json({{"success", false}, {"error", "Timeout sending message"}}));

    // A result of 1 confirms that an answer really was held back and has now been sent; otherwise
    // the check for a late acknowledgement would prove nothing.
    EXPECT_EQ(readInt(control.post(QStringLiteral("/__test/socket/release")), {"released"}), 1);
    std::optional<Json> echoed; // the late ack arrives before this answer
    socket->emit(QStringLiteral("echo"), Json(1), [&](const Json &v) { echoed = v; });
    ASSERT_TRUE(processEventsUntil([&] { return echoed.has_value(); }));
    EXPECT_EQ(*result, Json({{"success", false}, {"error", "Timeout sending message"}}));

    // A further send on the same connection gets its own answer, so the timed-out call leaves
    // nothing behind. {"status":"ok"} carries no message, hence the bare {"success":true}.
    scriptAck("send_message", Json::array({Json{{"status", "ok"}}}));
    std::optional<Json> next;
    keep(socket->sendMessage({{"content", "y"}}), next);
    ASSERT_TRUE(processEventsUntil([&] { return next.has_value(); }));
    EXPECT_EQ(*next, Json({{"success", true}}));
}

TEST_F(VelminaSocketTest, SendMessageWhileStillConnectingSendsNothing)
{
    auto socket = makeSocket(control.token(kAnna));
    socket->connect();
    // Starts the handshake, which cannot finish until events are processed. The send below
    // therefore meets a socket that exists but is not yet connected.
    socket->reconnectIfIdle();
    std::optional<Json> result;
    keep(socket->sendMessage({{"content", "x"}}), result);
    // Filled without any event processing: the call fails at once instead of waiting for the
    // connection.
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, Json({{"success", false}, {"error", "Socket not connected"}}));
    ASSERT_TRUE(log.waitFor("onConnect"));
    // The refused send is not queued either, so nothing goes out once the connection is up.
    EXPECT_EQ(received("send_message"), Json::array());
}

TEST_F(VelminaSocketTest, ClearChatForEveryoneReturnsTheServersMapOrATextForEachFailure)
{
    // connect() is never called on this socket, so the call completes immediately with the offline
    // text.
    auto idle = makeSocket(control.token(kAnna));
    std::optional<Json> offline;
    keep(idle->clearChatForEveryone(QStringLiteral("c1")), offline);
    ASSERT_TRUE(offline);
    EXPECT_EQ(*offline, Json({{"success", false}, {"error", "Нет соединения с сервером"}}));

    auto socket = connectedSocket();
    scriptAck("clear_chat_everyone", Json::array({Json{{"success", true}, {"cleared", 3}}}));
    std::optional<Json> cleared;
    keep(socket->clearChatForEveryone(QStringLiteral("c1")), cleared);
    ASSERT_TRUE(processEventsUntil([&] { return cleared.has_value(); }));
    // The server's map comes back unchanged, with its extra cleared field. sendMessage would have
    // reshaped it into success and message.
    EXPECT_EQ(*cleared, Json({{"success", true}, {"cleared", 3}}));
    EXPECT_EQ(received("clear_chat_everyone")[0][0], Json::array({{{"chatId", "c1"}}}));

    // The answer is a bare true, not a map. It does not count as a confirmation, even though it
    // looks like success.
    scriptAck("clear_chat_everyone", Json::array({true}));
    std::optional<Json> odd;
    keep(socket->clearChatForEveryone(QStringLiteral("c1")), odd);
    ASSERT_TRUE(processEventsUntil([&] { return odd.has_value(); }));
    EXPECT_EQ(*odd, Json({{"success", false}, {"error", "Не удалось подтвердить очистку истории"}}));

    scriptAck("clear_chat_everyone", Json::array({Json::object()}), /*hold=*/true);
    std::optional<Json> silent;
    keep(socket->clearChatForEveryone(QStringLiteral("c1")), silent);
    // Three requests have reached the server by now: the two answered above and this held one. The
    // offline call sent nothing and does not count.
    ASSERT_TRUE(processEventsUntil([&] { return received("clear_chat_everyone").size() == 3; }));
    // The held answer turns into the timeout text after 15 s. That text differs from the offline
    // one, because here the request did reach the server and only its outcome is unknown.
    clock.advance(15s);
    ASSERT_TRUE(silent);
    EXPECT_EQ(*silent, Json({{"success", false}, {"error", "Сервер не подтвердил очистку. Обновите чат и проверьте результат."}}));
}

TEST_F(VelminaSocketTest, NamedEmitsSendTheirEventsAndPayloads)
{
    auto socket = connectedSocket();
    std::vector<Json> acks;
    // Shared by the four calls that ask for an answer, so acks collects them in the order they
    // arrive, which is compared with the order of the calls.
    const auto ack = [&](const Json &v) { acks.push_back(v); };
    scriptAck("mark_read", Json::array({Json{{"success", true}}}));
    scriptAck("checklist_toggle", Json::array({nullptr, Json{{"done", true}}}));
    scriptAck("poll_close", Json::array({Json{{"closed", true}}}));
    scriptAck("poll_vote", Json::array({"voted"}));

    socket->markRead(QStringLiteral("c1"), QStringLiteral("m9"), ack);
    socket->emitTypingStart(QStringLiteral("c1"));
    // The optional second argument travels as action in typing_start and as type in chat:activity.
    // Without it action is left out and type is "typing".
    socket->emitTypingStart(QStringLiteral("c2"), QStringLiteral("recording_voice"));
    socket->emitTypingStop(QStringLiteral("c1"));
    socket->toggleChecklistItem(QStringLiteral("m1"), 2, ack);
    socket->closePoll(QStringLiteral("m2"), ack);
    socket->votePoll(QStringLiteral("m3"), 1, true, ack);
    socket->emitWithoutAck(QStringLiteral("join_chat"), Json{{"chatId", "c1"}});
    socket->emitWithoutAck(QStringLiteral("get_pending_offer"));
    ASSERT_TRUE(processEventsUntil([&] { return acks.size() == 4; }));
    EXPECT_EQ(acks, (std::vector<Json>{Json{{"success", true}}, Json::array({nullptr, Json{{"done", true}}}),
                                       Json{{"closed", true}}, Json("voted")}));

    // Builds the form received() gives for an event with exactly one argument. An emit without a
    // payload does not fit it, so get_pending_offer is compared with an empty argument list
    // instead.
    const auto one = [](Json payload, bool withAck) { return Json::array({Json::array({std::move(payload)}), withAck}); };
    EXPECT_EQ(received("mark_read"), Json::array({one({{"chatId", "c1"}, {"lastMessageId", "m9"}}, true)}));
    EXPECT_EQ(received("typing_start"),
              Json::array({one({{"chatId", "c1"}}, false), one({{"chatId", "c2"}, {"action", "recording_voice"}}, false)}));
    // Typing calls emit a second event besides their own. Two starts and one stop give three
    // chat:activity entries, where active tells start from stop.
    EXPECT_EQ(received("chat:activity"),
              Json::array({one({{"chatId", "c1"}, {"type", "typing"}, {"active", true}}, false),
                           one({{"chatId", "c2"}, {"type", "recording_voice"}, {"active", true}}, false),
                           one({{"chatId", "c1"}, {"type", "typing"}, {"active", false}}, false)}));
    EXPECT_EQ(received("typing_stop"), Json::array({one({{"chatId", "c1"}}, false)}));
    EXPECT_EQ(received("checklist_toggle"), Json::array({one({{"messageId", "m1"}, {"itemIndex", 2}}, true)}));
    EXPECT_EQ(received("poll_close"), Json::array({one({{"messageId", "m2"}}, true)}));
    EXPECT_EQ(received("poll_vote"), Json::array({one({{"messageId", "m3"}, {"optionIndex", 1}, {"multipleChoice", true}}, true)}));
    EXPECT_EQ(received("join_chat"), Json::array({one({{"chatId", "c1"}}, false)}));
    EXPECT_EQ(received("get_pending_offer"), Json::array({Json::array({Json::array(), false})}));
}

TEST_F(VelminaSocketTest, WithoutALiveSocketEmitsAreDroppedAndAcksNeverCalled)
{
    auto socket = makeSocket(control.token(kAnna));
    bool called = false;
    // No connect() has happened, so there is no socket to emit on. The callback is dropped with
    // the emit and gets no error value, unlike sendMessage below, which does produce a result.
    socket->emit(QStringLiteral("echo"), Json(1), [&](const Json &) { called = true; });
    socket->markRead(QStringLiteral("c1"), QStringLiteral("m1"), [&](const Json &) { called = true; });
    socket->emitTypingStart(QStringLiteral("c1"));
    std::optional<Json> sent;
    keep(socket->sendMessage({{"content", "x"}}), sent);
    EXPECT_EQ(*sent, Json({{"success", false}, {"error", "Socket not connected"}}));

    // A socket made later for the same user sees none of it.
    auto live = connectedSocket();
    std::optional<Json> echoed;
    live->emit(QStringLiteral("echo"), Json(2), [&](const Json &v) { echoed = v; });
    ASSERT_TRUE(processEventsUntil([&] { return echoed.has_value(); }));
    EXPECT_FALSE(called);
    // The one recorded event is the echo from live. Anything more would mean that calls on the
    // unconnected socket had been kept and sent later.
    EXPECT_EQ(control.receivedEvents(QString()).size(), 1u);
}

TEST_F(VelminaSocketTest, KilledTransportComesBackAfterTheJitteredBackOff)
{
    // random 0 takes 35 % off the first 750 ms wait.
    auto socket = makeSocket(control.token(kAnna), kAnna, /*random=*/0.0);
    socket->connect();
    socket->reconnectIfIdle();
    ASSERT_TRUE(log.waitFor("onConnect"));
    // The connection is cut from the server's side. No reconnectIfIdle() follows, so the return
    // has to come from the socket's own back-off.
    control.post(QStringLiteral("/__test/socket/drop"), {{"userId", str(kAnna)}});
    ASSERT_TRUE(log.waitFor("onDisconnect"));
    EXPECT_FALSE(socket->isConnected());
    // 750 ms less 35 % is 487.5 ms, and the retry fires at 487 ms. At 486 ms it must still be
    // waiting.
    clock.advance(486ms);
    // The predicate is never true, so events are processed for the whole limit. That gives a retry
    // started too early the time to connect and show up in the count.
    processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(log.count("onConnect"), 1);
    clock.advance(1ms);
    ASSERT_TRUE(log.waitFor("onConnect", 2));
    EXPECT_TRUE(socket->isConnected());
}

TEST_F(VelminaSocketTest, DisconnectStopsRetryingAndDisposesOfTheSocketAfter100ms)
{
    auto socket = connectedSocket(kBoris);
    std::optional<Json> none;
    bool done = false;
    // The socket and flag are parameters, not captures: parameters are stored in the coroutine's
    // frame, while captures would vanish with the temporary lambda at the first suspension.
    auto task = [](VelminaSocket &s, bool &done) -> QCoro::Task<> {
        co_await s.disconnect();
        done = true;
    }(*socket, done);
    // The first part of disconnect() has already run here. Handlers are gone and the socket reads
    // as disconnected, yet the underlying socket stays alive until the 100 ms are over.
    EXPECT_EQ(socket->boundCount(QStringLiteral("receive_message")), 0);
    EXPECT_FALSE(socket->isConnected());
    EXPECT_TRUE(socket->hasLiveSocket());
    clock.advance(99ms);
    EXPECT_FALSE(done);
    clock.advance(1ms);
    EXPECT_TRUE(done);
    EXPECT_FALSE(socket->hasLiveSocket());
    // The server notices the close through the network, so this repeats the emit until it reaches
    // no connection of this user.
    EXPECT_TRUE(processEventsUntil([&] { return control.emitTo(kBoris, QStringLiteral("x"), Json::array()) == 0; }));
    // Far beyond the 5000 ms maximum retry delay, so a retry still pending would have come due.
    clock.advance(60s);
    EXPECT_EQ(log.count("onConnect"), 1);
    EXPECT_EQ(log.count("onDisconnect"), 0); // unbound before the close
}

TEST_F(VelminaSocketTest, StaleSessionsEventsReachNoHandler)
{
    auto socket = connectedSocket();
    const SocketHandler own = makeSocketHandler([&](const Json &p) { log.calls.emplace_back("own", Json::array({p})); });
    // Bound through on(), next to the application events, to show that the session guard covers
    // both kinds of handler.
    socket->on(QStringLiteral("custom"), own);
    current = false;
    control.emitTo(kAnna, QStringLiteral("chat_cleared"), Json::array({Json{{"chatId", "stale"}}}));
    control.emitTo(kAnna, QStringLiteral("custom"), Json::array({"stale"}));
    // The session is read when an event arrives, not when it is sent.
    ASSERT_TRUE(processEventsUntil([&] { return staleChecks == 2; }));
    current = true;
    control.emitTo(kAnna, QStringLiteral("chat_cleared"), Json::array({Json{{"chatId", "fresh"}}}));
    control.emitTo(kAnna, QStringLiteral("custom"), Json::array({"fresh"}));
    ASSERT_TRUE(log.waitFor("own"));
    // A count of 1 together with the last value "fresh" shows that the stale event was neither
    // delivered nor replayed once the session became current again.
    EXPECT_EQ(log.count("onChatCleared"), 1);
    EXPECT_EQ(log.last("onChatCleared"), Json::array({"fresh", nullptr}));
    EXPECT_EQ(log.count("own"), 1);
    EXPECT_EQ(log.last("own"), Json::array({"fresh"}));
}

TEST_F(VelminaSocketTest, HandlerTableFollowsOnOffAndConnect)
{
    auto socket = makeSocket(control.token(kAnna));
    int calls = 0;
    // Kept in a variable because off() needs the same handler object that was given to on().
    const SocketHandler handler = makeSocketHandler([&](const Json &) { ++calls; });

    socket->on(QStringLiteral("custom"), handler); // no live socket: only recorded
    EXPECT_EQ(socket->boundCount(QStringLiteral("custom")), 1);
    socket->off(QStringLiteral("custom"), handler); // no live socket: nothing happens
    EXPECT_EQ(socket->boundCount(QStringLiteral("custom")), 1);

    socket->connect(); // clears the table, binds the connection's own events
    EXPECT_EQ(socket->boundCount(QStringLiteral("custom")), 0);
    EXPECT_EQ(socket->boundCount(QStringLiteral("connect")), 1);
    EXPECT_EQ(socket->boundCount(QStringLiteral("force_logout")), 1);
    EXPECT_EQ(socket->boundCount(QStringLiteral("receive_message")), 0) << "the owner binds the application events";
    log.bindApplicationEvents(*socket, clock);
    EXPECT_EQ(socket->boundCount(QStringLiteral("thread_typing_stop")), 1);
    socket->reconnectIfIdle();
    ASSERT_TRUE(log.waitFor("onConnect"));

    socket->on(QStringLiteral("custom"), handler);
    socket->on(QStringLiteral("custom"), handler); // two wrappers bound, the table keeps the second
    EXPECT_EQ(socket->boundCount(QStringLiteral("custom")), 1);
    control.emitTo(kAnna, QStringLiteral("custom"), Json::array({1}));
    // One event gives two calls: on() binds a new wrapper each time, even though the table holds a
    // single entry for the handler.
    ASSERT_TRUE(processEventsUntil([&] { return calls == 2; }));

    socket->off(QStringLiteral("custom"), handler); // removes the second wrapper only
    EXPECT_EQ(socket->boundCount(QStringLiteral("custom")), 0);
    control.emitTo(kAnna, QStringLiteral("custom"), Json::array({2}));
    // Sent after the custom event on the same connection, so once it arrives the custom event has
    // been handled too and the call count is final.
    control.emitTo(kAnna, QStringLiteral("chat_cleared"), Json::array({Json{{"chatId", "sentinel"}}}));
    ASSERT_TRUE(log.waitFor("onChatCleared"));
    // Two calls from the first event and one from the second: the first wrapper is no longer in
    // the table but still bound to the socket.
    EXPECT_EQ(calls, 3);
}

TEST_F(VelminaSocketTest, EveryConnectionFailureReachesOnError)
{
    FaultyServer peer;
    ASSERT_TRUE(peer.start());
    peer.mode(QStringLiteral("refuse"));
    useOrigin(peer.origin());
    auto socket = makeSocket(QStringLiteral("peer-token"));
    socket->connect();
    socket->reconnectIfIdle();
    ASSERT_TRUE(log.waitFor("onError")); // connect_error
    EXPECT_TRUE(readText(log.last("onError")[0], {"message"}).startsWith(QLatin1String("websocket error:")));
    // With random at 0.5 the first wait is exactly 750 ms. The peer still refuses, so this retry
    // fails as well.
    clock.advance(750ms);
    ASSERT_TRUE(log.waitFor("onError", 2)); // reconnect_error

    // Changed before the clock moves, so that the next attempt already meets a peer that accepts
    // the connection but does not answer. Its wait is doubled, 2 x 750 = 1500 ms.
    peer.mode(QStringLiteral("hang"));
    clock.advance(1500ms);
    // Confirms that the third attempt reached the peer. Only then does advancing by the 12 s
    // timeout test an unanswered handshake and not a refused one.
    ASSERT_TRUE(peer.waitFor([](const Json &e) { return e.value("event", "") == "connection"; }));
    clock.advance(12s);
    EXPECT_EQ(log.count("onError"), 3); // connect_timeout
    // The timeout passes its limit in milliseconds to onError as a plain number, not as a map with
    // a message like the two errors before it.
    EXPECT_EQ(log.last("onError"), Json::array({12000}));
    EXPECT_EQ(log.count("onConnect"), 0);
}

TEST_F(VelminaSocketTest, ReplacedSocketDeliversNothingMore)
{
    FaultyServer peer;
    ASSERT_TRUE(peer.start());
    useOrigin(peer.origin());
    auto socket = makeSocket(QStringLiteral("peer-token"));
    socket->connect();
    socket->reconnectIfIdle();
    ASSERT_TRUE(log.waitFor("onConnect"));
    // The first event replaces the socket from inside its handler; the second
    // one, written in the same breath, must not reach anyone.
    log.bindApplicationEvents(*socket, clock);
    socket->on(QStringLiteral("switch"), makeSocketHandler([&](const Json &) {
                   // connect() empties the table, this handler included, so the application events
                   // are bound again before the new connection opens. Without that the "new" event
                   // below would reach no one.
                   socket->connect();
                   log.bindApplicationEvents(*socket, clock);
                   socket->reconnectIfIdle();
               }));
    // 42 is the Socket.IO prefix for an event message. All three frames go out in one command, so
    // the last two are already on their way when the first one replaces the socket.
    peer.command({{"cmd", "send"},
                  {"frames", Json::array({R"(42["switch"])", R"(42["chat_cleared",{"chatId":"old"}])",
                                          R"(42["user_online",{"userId":"u1"}])"})}});
    ASSERT_TRUE(log.waitFor("onConnect", 2));
    EXPECT_EQ(seenOptions.size(), 2u);
    // Serves as a marker on the new connection: when it arrives, a count of 1 shows that the "old"
    // event was not delivered before it.
    peer.send(QStringLiteral(R"(42["chat_cleared",{"chatId":"new"}])"));
    ASSERT_TRUE(log.waitFor("onChatCleared"));
    EXPECT_EQ(log.count("onChatCleared"), 1);
    EXPECT_EQ(log.last("onChatCleared"), Json::array({"new", nullptr}));
    EXPECT_EQ(log.count("onUserStatus"), 0);
    EXPECT_EQ(log.count("onDisconnect"), 0); // the old socket's own close is not reported either
}

TEST_F(VelminaSocketTest, AnEventNoHandlerTakesReachesTheUnboundHandlerOfTheCurrentSessionOnly)
{
    auto socket = connectedSocket();
    std::vector<std::pair<QString, Json>> unbound;
    socket->onUnbound([&](const QString &event, const Json &payload) { unbound.emplace_back(event, payload); });
    control.emitTo(kAnna, QStringLiteral("nobody_binds_this"), Json::array({Json{{"n", 1}}}));
    // This event has a handler, so it must not appear in unbound. Its arrival also shows that the
    // event sent before it has been processed while the session was current.
    control.emitTo(kAnna, QStringLiteral("chat_cleared"), Json::array({Json{{"chatId", "bound"}}}));
    ASSERT_TRUE(log.waitFor("onChatCleared"));
    current = false;
    control.emitTo(kAnna, QStringLiteral("nobody_binds_this"), Json::array({Json{{"n", 2}}}));
    // The unbound handler is behind the same guard as the bound ones. Waiting for the stale check
    // keeps n = 2 from arriving after current is true again.
    ASSERT_TRUE(processEventsUntil([&] { return staleChecks == 1; }));
    current = true;
    control.emitTo(kAnna, QStringLiteral("nobody_binds_this"), Json::array({Json{{"n", 3}}}));
    ASSERT_TRUE(processEventsUntil([&] { return unbound.size() == 2; }));
    EXPECT_EQ(unbound[0].first, u"nobody_binds_this");
    EXPECT_EQ(unbound[0].second, (Json{{"n", 1}}));
    EXPECT_EQ(unbound[1].second, (Json{{"n", 3}}));

    socket->connect(); // drops the unbound handler with the table
    socket->reconnectIfIdle();
    ASSERT_TRUE(log.waitFor("onConnect", 2));
    control.emitTo(kAnna, QStringLiteral("nobody_binds_this"), Json::array({Json{{"n", 4}}}));
    // Bound and sent after the n = 4 event, so its arrival means that event has been processed.
    // The size staying at 2 then shows the old unbound handler did not receive it.
    const SocketHandler sentinel = makeSocketHandler([&](const Json &) { log.add("sentinel", Json::array()); });
    socket->on(QStringLiteral("sentinel"), sentinel);
    control.emitTo(kAnna, QStringLiteral("sentinel"), Json::array());
    ASSERT_TRUE(log.waitFor("sentinel"));
    EXPECT_EQ(unbound.size(), 2u);
}

} // namespace
