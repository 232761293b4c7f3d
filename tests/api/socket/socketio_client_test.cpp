// The Socket.IO client against the real test server (auth, acknowledgements,
// server events, reconnection, heartbeat) and against the raw faulty peer
// (silence, malformed and binary packets, refusals, hangs, a killed link).
// Timers run on a FakeClock while the network runs on the real event loop.

#include "socket_test_support.h"

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "utils/json_depth.h"

#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <gtest/gtest.h>

using namespace velmina;
using namespace velmina::socketio;
using namespace velmina::testing;
using namespace std::chrono_literals;

namespace {

TEST(ReconnectDelay, DoublesFromTheFirstDelayWithJitterUpToTheMaximum)
{
    ClientOptions options;
    options.reconnectionDelay = 750ms;
    options.reconnectionDelayMax = 5000ms;
    options.randomizationFactor = 0.35;
    // Attempt 3 at random 0 shows that the cap comes last: 6000 * 0.65 = 3900, where capping first
    // would give 3250. Attempt 40 would be 750 * 2^40 ms and still has to come out as the cap.
    // Random values outside 0 to 1 are pulled to the nearer end, so -3 acts as 0 and 7 as 1.
    const struct {
        int attempt;
        double random;
        Duration expected;
    } cases[] = {
        {0, 0.5, 750ms},  {1, 0.5, 1500ms}, {2, 0.5, 3000ms}, {3, 0.5, 5000ms}, {40, 0.5, 5000ms},
        {0, 0.0, 487ms},  {0, 1.0, 1012ms}, {1, 0.0, 975ms},  {2, 1.0, 4050ms}, {3, 0.0, 3900ms},
        {3, 1.0, 5000ms}, {5, 0.0, 5000ms}, {0, -3.0, 487ms}, {0, 7.0, 1012ms},
    };
    for (const auto &c : cases)
        EXPECT_EQ(reconnectDelay(c.attempt, options, c.random), c.expected) << c.attempt << " " << c.random;
}

TEST(ClientOptionsFromMap, ReadsSocketIoOptionNames)
{
    // The map leaves out "reconnection", which therefore has to default to true. 2147483647 is the
    // largest 32-bit int and has to arrive unchanged.
    const Json map = {{"forceNew", true},           {"transports", {"websocket"}},
                      {"auth", {{"token", "t"}}},   {"autoConnect", false},
                      {"reconnectionAttempts", 2147483647}, {"reconnectionDelay", 750},
                      {"reconnectionDelayMax", 5000}, {"randomizationFactor", 0.35},
                      {"timeout", 12000}};
    const auto o = ClientOptions::fromMap(QStringLiteral("https://h:1"), map, QSslConfiguration());
    EXPECT_EQ(o.origin, QStringLiteral("https://h:1"));
    EXPECT_EQ(o.auth, Json({{"token", "t"}}));
    EXPECT_TRUE(o.reconnection);
    EXPECT_EQ(o.reconnectionAttempts, 2147483647);
    EXPECT_EQ(o.reconnectionDelay, 750ms);
    EXPECT_EQ(o.reconnectionDelayMax, 5000ms);
    EXPECT_DOUBLE_EQ(o.randomizationFactor, 0.35);
    EXPECT_EQ(o.timeout, 12000ms);
    // An explicit false turns retrying off, and an empty origin is no obstacle to reading the
    // options.
    EXPECT_FALSE(ClientOptions::fromMap({}, {{"reconnection", false}}, {}).reconnection);
}

// https becomes wss and http becomes ws, with the port kept; another scheme gives an empty string.
// That http has a URL here does not mean the client will connect to it: it refuses such an origin
// itself, as a test below checks.
TEST(WebSocketUrl, UsesTheEnginePathOnTheOrigin)
{
    EXPECT_EQ(webSocketUrl(QStringLiteral("https://127.0.0.1:4443")),
              QStringLiteral("wss://127.0.0.1:4443/socket.io/?EIO=4&transport=websocket"));
    EXPECT_EQ(webSocketUrl(QStringLiteral("http://localhost")), QStringLiteral("ws://localhost/socket.io/?EIO=4&transport=websocket"));
    EXPECT_EQ(webSocketUrl(QStringLiteral("ftp://localhost")), QString());
}

// Base of the client tests. The clients are local variables of the tests, so they are destroyed
// before the clock they run on and the recorder their listeners write to.
class SocketIoClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        // The server process is shared by the tests, so what an earlier one left behind has to be
        // cleared first.
        control.post(QStringLiteral("/__test/reset"));
    }

    // With the default random value of 0.5 the jitter is zero, so the back-off steps are exactly
    // 750, 1500, 3000 and then 5000 ms, and tests can check them to the millisecond.
    std::unique_ptr<SocketIoClient> makeClient(const QString &origin, Json auth, double random = 0.5,
                                               std::optional<QSslConfiguration> ssl = std::nullopt)
    {
        ClientOptions options;
        options.origin = origin;
        options.auth = std::move(auth);
        options.reconnectionDelay = 750ms;
        options.reconnectionDelayMax = 5000ms;
        options.randomizationFactor = 0.35;
        options.timeout = 12000ms;
        options.ssl = ssl.value_or(TestServer::instance().sslConfiguration());
        auto client = std::make_unique<SocketIoClient>(options, clock, [random] { return random; });
        // Attached before the client is handed out, since some events, such as the refusal of an
        // http origin, are delivered inside connect() itself.
        recorder.attach(*client, kLifecycle);
        return client;
    }

    std::unique_ptr<SocketIoClient> connectedClient(const QString &userId = kAnna)
    {
        auto client = makeClient(TestServer::instance().origin(), {{"token", control.token(userId).toStdString()}});
        client->connect();
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. After a failure the test goes on with a client that is not connected.
        EXPECT_TRUE(recorder.waitFor(QStringLiteral("connect")));
        return client;
    }

    int count(const char *event) const { return recorder.count(QString::fromLatin1(event)); }
    Json last(const char *event) const { return recorder.last(QString::fromLatin1(event)); }

    FakeClock clock;
    Recorder recorder;
    // Built before SetUp() has started the server, which works because it keeps a reference and
    // asks for the origin at each request.
    ServerControl control{TestServer::instance()};
};

TEST_F(SocketIoClientTest, ConnectsWithTheTokenAndDeliversAcksAndEvents)
{
    auto client = connectedClient();
    EXPECT_TRUE(client->isConnected());
    EXPECT_FALSE(client->id().isEmpty());

    // Two questions are open at once, and each answer has to find its own callback.
    std::optional<Json> one, several;
    client->emit(QStringLiteral("echo"), Json::array({Json{{"a", 1}}, "два"}), [&](const Json &args) { one = args; });
    // The server answers with the elements of the list it was given as separate arguments:
    // [[null,{"ok":true},3]] goes out and [null,{"ok":true},3] comes back.
    client->emit(QStringLiteral("echo_multi"), Json::array({Json::array({nullptr, Json{{"ok", true}}, 3})}),
                 [&](const Json &args) { several = args; });
    ASSERT_TRUE(processEventsUntil([&] { return one && several; }));
    EXPECT_EQ(*one, Json::array({Json{{"a", 1}}, "два"}));
    EXPECT_EQ(*several, Json::array({nullptr, Json{{"ok", true}}, 3}));

    // The listener has to be there before the server emits, or the event would pass unrecorded.
    recorder.attach(*client, {"receive_message"});
    EXPECT_GE(control.emitTo(kAnna, QStringLiteral("receive_message"), Json::array({Json{{"text", "привет"}}, 2})), 1);
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("receive_message")));
    EXPECT_EQ(last("receive_message"), Json::array({Json{{"text", "привет"}}, 2}));
}

TEST_F(SocketIoClientTest, RefusalSurfacesTheServersMessageAndIsNotRetried)
{
    // A token that is no token, no auth at all, and a token that expired 60 seconds ago; the
    // client has to hand on the server's own wording in each case.
    const struct {
        Json auth;
        const char *message;
    } cases[] = {
        {{{"token", "junk"}}, "UNAUTHORIZED"},
        {nullptr, "UNAUTHORIZED"},
        {{{"token", control.token(kAnna, -60).toStdString()}}, "TOKEN_EXPIRED"},
    };
    for (const auto &c : cases) {
        // The recorder is shared by the rounds, so without this the error of the previous round
        // would satisfy the wait.
        recorder.events.clear();
        auto client = makeClient(TestServer::instance().origin(), c.auth);
        client->connect();
        ASSERT_TRUE(recorder.waitFor(QStringLiteral("connect_error"))) << c.message;
        EXPECT_EQ(readText(last("connect_error")[0], {"message"}), QString::fromLatin1(c.message));
        // A minute is far beyond the longest back-off of 5 seconds, so a retry that had been
        // scheduled would have fired by now.
        clock.advance(60s);
        EXPECT_EQ(count("reconnect_attempt"), 0) << c.message;
        EXPECT_EQ(count("connect"), 0) << c.message;
        // No timer may be left either: not a retry, not the connect timeout, not a heartbeat
        // deadline.
        EXPECT_EQ(clock.pendingTimers(), 0) << c.message;
    }
}

TEST_F(SocketIoClientTest, PlainHttpOriginIsRefusedWithoutAnAttempt)
{
    // The auth payload carries the access token: never over a cleartext link.
    auto client = makeClient(QStringLiteral("http://127.0.0.1:9"), {{"token", "secret"}});
    client->connect();
    // Checked without turning the event loop in between: the refusal is reported before connect()
    // returns.
    EXPECT_EQ(last("connect_error"), Json::array({Json{{"message", "origin refused: not https"}}}));
    EXPECT_EQ(clock.pendingTimers(), 0);
    clock.advance(60s);
    EXPECT_EQ(count("reconnect_attempt"), 0);
}

TEST_F(SocketIoClientTest, EmitsMadeBeforeTheConnectionGoOutOnceConnected)
{
    auto client = makeClient(TestServer::instance().origin(), {{"token", control.token(kBoris).toStdString()}});
    std::optional<Json> ack;
    client->emit(QStringLiteral("echo"), Json::array({"early"}), [&](const Json &args) { ack = args; });
    client->emit(QStringLiteral("note"), Json::array({1}));
    // Time passing before connect() must neither send the emits nor drop them.
    clock.advance(1s);
    EXPECT_FALSE(ack);

    client->connect();
    ASSERT_TRUE(processEventsUntil([&] { return ack.has_value(); }));
    EXPECT_EQ(*ack, Json::array({"early"}));
    const Json notes = control.receivedEvents(QStringLiteral("note"));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]["args"], Json::array({1}));
    // The note was emitted without a callback, so it must not ask the server for an
    // acknowledgement, unlike the echo before it.
    EXPECT_EQ(notes[0]["withAck"], false);
}

// A disconnect packet from the server is a decision, not a fault, so the client stays down. A
// dropped transport, in the next test, is retried instead.
TEST_F(SocketIoClientTest, ServerDisconnectEndsTheLinkWithoutRetry)
{
    auto client = connectedClient();
    control.post(QStringLiteral("/__test/socket/kick"), {{"userId", kAnna.toStdString()}});
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("disconnect")));
    EXPECT_EQ(last("disconnect"), Json::array({"io server disconnect"}));
    EXPECT_FALSE(client->isConnected());
    clock.advance(60s);
    EXPECT_EQ(count("reconnect_attempt"), 0);
}

TEST_F(SocketIoClientTest, KilledTransportReconnectsAfterTheBackOff)
{
    auto client = connectedClient();
    control.post(QStringLiteral("/__test/socket/drop"), {{"userId", kAnna.toStdString()}});
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("disconnect")));
    EXPECT_EQ(last("disconnect"), Json::array({"transport close"}));

    // Steps to one millisecond before the first back-off and then onto it, which pins the delay at
    // exactly 750 ms.
    clock.advance(749ms);
    EXPECT_EQ(count("reconnect_attempt"), 0);
    clock.advance(1ms);
    EXPECT_EQ(count("reconnect_attempt"), 1);
    // Attempts are numbered from 1 for listeners, while reconnectDelay() counts from 0, so the
    // attempt reported as 1 waited the delay of attempt 0.
    EXPECT_EQ(last("reconnect_attempt"), Json::array({1}));
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("connect"), 2));
    // No wait of its own is needed, since "reconnect" is delivered ahead of the "connect" that was
    // just waited for.
    EXPECT_EQ(last("reconnect"), Json::array({1}));

    // A round trip shows that the new link carries traffic, not just that the event fired.
    std::optional<Json> ack;
    client->emit(QStringLiteral("echo"), Json::array({"again"}), [&](const Json &args) { ack = args; });
    ASSERT_TRUE(processEventsUntil([&] { return ack.has_value(); }));
    EXPECT_EQ(*ack, Json::array({"again"}));
}

TEST_F(SocketIoClientTest, OwnDisconnectClosesAndStopsRetrying)
{
    auto client = connectedClient(kBoris);
    client->disconnect();
    // The event is delivered inside disconnect(), so it is there without a wait.
    EXPECT_EQ(last("disconnect"), Json::array({"io client disconnect"}));
    EXPECT_FALSE(client->isConnected());
    // The server notices the closed link a little later, so it is asked until it finds no socket
    // for the user. A malformed answer counts as -1 and keeps the wait going.
    EXPECT_TRUE(processEventsUntil([&] { return control.emitTo(kBoris, QStringLiteral("x"), Json::array()) == 0; }));
    clock.advance(60s);
    EXPECT_EQ(count("reconnect_attempt"), 0);
    EXPECT_EQ(count("connect"), 1);
}

TEST_F(SocketIoClientTest, HeartbeatKeepsAnIdleLinkAlive)
{
    // The server drops a client whose pong is 200 ms late; our own deadline
    // (interval + timeout = 250 ms) is pushed on by every ping.
    TestServer fast({QStringLiteral("--ping-interval"), QStringLiteral("50"), QStringLiteral("--ping-timeout"), QStringLiteral("200")});
    ASSERT_TRUE(fast.ensureStarted());
    // The fixture's control speaks to the shared server; the token has to come from the one
    // started here.
    ServerControl fastControl(fast);
    auto client = makeClient(fast.origin(), {{"token", fastControl.token(kAnna).toStdString()}});
    client->connect();
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("connect")));
    // Pings arrive in real time while the deadline runs on the fake clock. Each round moves 225
    // ms, less than the 250 ms allowed, but ten rounds make 2250 ms: if a ping did not renew the
    // deadline, the second round would reach 450 ms and end the link.
    for (int ping = 1; ping <= 10; ++ping) {
        ASSERT_TRUE(recorder.waitFor(QStringLiteral("ping"), ping));
        clock.advance(225ms);
    }
    EXPECT_TRUE(client->isConnected());
    EXPECT_EQ(count("disconnect"), 0);
}

// Adds the raw peer, which can misbehave in ways the real server does not. The test server still
// has to run, since the peer takes its data directory and the client trusts its CA.
class FaultyPeerTest : public SocketIoClientTest {
protected:
    void SetUp() override
    {
        // A fatal assertion leaves just the function it stands in, so a failed base SetUp() would
        // otherwise go unnoticed here and the peer would start anyway.
        ASSERT_NO_FATAL_FAILURE(SocketIoClientTest::SetUp());
        ASSERT_TRUE(peer.start());
    }
    std::unique_ptr<SocketIoClient> peerClient(Json auth = {{"token", "secret-token"}}, double random = 0.5)
    {
        return makeClient(peer.origin(), std::move(auth), random);
    }
    FaultyServer peer;
};

TEST_F(FaultyPeerTest, SendsTheAuthWithConnectAndAnswersPings)
{
    auto client = peerClient();
    client->connect();
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("connect")));
    ASSERT_TRUE(peer.waitFor([](const Json &e) { return e.value("event", "") == "connection"; }));
    EXPECT_EQ(client->id(), QStringLiteral("ns1"));
    // The first text frame on the first connection: 4 for an engine message, 0 for a Connect
    // packet, then the auth as its payload.
    EXPECT_EQ(peer.framesOf(1).at(0), R"(40{"token":"secret-token"})");

    peer.command({{"cmd", "ping"}});
    // The answer to an engine ping is the bare frame 3, a pong without data.
    ASSERT_TRUE(peer.waitFor([](const Json &e) { return e.value("text", "") == "3"; }));
    EXPECT_EQ(count("ping"), 1);
}

TEST_F(FaultyPeerTest, SilentServerIsDeclaredDeadAfterIntervalPlusTimeout)
{
    // Interval 100 and timeout 50 give a deadline of 150 ms after the connection: at 149 the link
    // still counts as up, at 150 it is dead.
    peer.mode(QStringLiteral("silent"), 100, 50);
    auto client = peerClient();
    client->connect();
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("connect")));
    clock.advance(149ms);
    EXPECT_TRUE(client->isConnected());
    clock.advance(1ms);
    EXPECT_FALSE(client->isConnected());
    EXPECT_EQ(last("disconnect"), Json::array({"ping timeout"}));
    // Switched back before the clock moves, because the retry fires during the advance and would
    // otherwise meet the silent peer again.
    peer.mode(QStringLiteral("normal"));
    clock.advance(750ms);
    EXPECT_EQ(count("reconnect_attempt"), 1);
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("reconnect")));
}

TEST_F(FaultyPeerTest, MalformedPacketsDropTheLinkWithAParseError)
{
    auto client = peerClient();
    // The first digit of a frame is the engine type and the second the packet type, so the rows go
    // from faults in the outer layer to faults in the inner one. Whatever the layer, the result
    // has to be the same "parse error".
    const char *frames[] = {
        "",                        // empty engine frame
        "9",                       // unknown engine type
        "4",                       // message without a packet
        "4x",                      // unknown packet type
        "42[\"x\"",                // broken JSON
        "42{\"a\":1}",             // event that is not a list
        "42[]",                    // event without a name
        "42[\"connect\"]",         // reserved name
        "44",                      // refusal without payload
        "41{}",                    // disconnect with payload
        "45x-[\"bin\"]",           // bad attachment count
    };
    // One client goes through the rounds, and each adds exactly one connect and one disconnect.
    // The round number is therefore the total to wait for, and the closing disconnect() must not
    // report a second disconnect on a link that is already down.
    int round = 0;
    for (const char *frame : frames) {
        ++round;
        client->connect();
        ASSERT_TRUE(recorder.waitFor(QStringLiteral("connect"), round)) << frame;
        peer.send(QString::fromUtf8(frame));
        ASSERT_TRUE(recorder.waitFor(QStringLiteral("disconnect"), round)) << frame;
        EXPECT_EQ(last("disconnect"), Json::array({"parse error"})) << frame;
        client->disconnect(); // cancels the scheduled reconnection
    }
}

TEST_F(FaultyPeerTest, BinaryPacketsAreDroppedAndTheLinkStays)
{
    auto client = peerClient();
    recorder.attach(*client, {"bin", "after"});
    client->connect();
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("connect")));
    // The text frame announces one attachment, the binary frame after it is that attachment, and
    // both have to be swallowed without a listener call and without closing the link.
    peer.send(QStringLiteral(R"(451-["bin",{"_placeholder":true,"num":0}])"));
    peer.command({{"cmd", "sendBinary"}, {"base64", "AAECAw=="}});
    peer.send(QStringLiteral(R"(42["after",1])"));
    // Frames of a link arrive in order, so once "after" is here the two before it have been dealt
    // with and a count of 0 for "bin" means something.
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("after")));
    EXPECT_EQ(last("after"), Json::array({1}));
    EXPECT_EQ(count("bin"), 0);
    EXPECT_EQ(count("disconnect"), 0);
    EXPECT_TRUE(client->isConnected());
}

TEST_F(FaultyPeerTest, BackOffDoublesToItsCapWithoutLimit)
{
    peer.mode(QStringLiteral("refuse"));
    auto client = peerClient();
    client->connect();
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("connect_error")));
    // The doubling stops at the third retry: the fourth delay would be 6000 ms and is held at
    // 5000, as are those after it.
    const Duration delays[] = {750ms, 1500ms, 3000ms, 5000ms, 5000ms, 5000ms};
    int attempt = 0;
    for (Duration delay : delays) {
        clock.advance(delay - 1ms);
        EXPECT_EQ(count("reconnect_attempt"), attempt) << attempt;
        clock.advance(1ms);
        ++attempt;
        EXPECT_EQ(count("reconnect_attempt"), attempt);
        // The attempt itself runs over the real network. The next delay starts when it has failed,
        // so moving the clock earlier would count against no timer.
        ASSERT_TRUE(recorder.waitFor(QStringLiteral("reconnect_error"), attempt));
    }
    // Seven refusals: the first connect and the six retries of the loop.
    EXPECT_EQ(peer.count("refused"), 7);

    peer.mode(QStringLiteral("normal"));
    // The seventh retry waits for the capped delay as well; it now meets a working peer, so
    // "reconnect" carries 7.
    clock.advance(5000ms);
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("connect")));
    EXPECT_EQ(last("reconnect"), Json::array({7}));
    // A working link resets the back-off.
    peer.command({{"cmd", "kill"}});
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("disconnect")));
    clock.advance(750ms);
    // Both the number and the delay start over: attempt 1 after 750 ms, not attempt 8 after 5000.
    EXPECT_EQ(last("reconnect_attempt"), Json::array({1}));
}

TEST_F(FaultyPeerTest, AttemptThatHangsTimesOutAndIsRetried)
{
    peer.mode(QStringLiteral("hang"));
    auto client = peerClient();
    client->connect();
    // Makes sure that the peer has taken the connection, so what runs out below is a handshake
    // that does not come, not a connection that was refused.
    ASSERT_TRUE(peer.waitFor([](const Json &e) { return e.value("event", "") == "connection"; }));
    clock.advance(11999ms);
    EXPECT_EQ(count("connect_timeout"), 0);
    clock.advance(1ms);
    // The event carries the timeout in milliseconds.
    EXPECT_EQ(last("connect_timeout"), Json::array({12000}));
    // The client has to close the hanging link itself; without that the peer would keep one
    // connection per failed attempt.
    ASSERT_TRUE(peer.waitFor([](const Json &e) { return e.value("event", "") == "closed"; }));
    clock.advance(750ms);
    EXPECT_EQ(last("reconnect_attempt"), Json::array({1}));
}

TEST_F(FaultyPeerTest, LinkKilledMidStreamLosesItsPendingAcknowledgements)
{
    auto client = peerClient();
    client->connect();
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("connect")));
    bool staleAnswered = false;
    client->emit(QStringLiteral("slow"), Json::array(), [&](const Json &) { staleAnswered = true; });
    // 420["slow"] is 4 for a message, 2 for an event and 0 for the first acknowledgement id. The
    // wait also makes sure the question left before the link is cut.
    ASSERT_TRUE(peer.waitFor([](const Json &e) { return e.value("text", "") == R"(420["slow"])"; }));

    peer.command({{"cmd", "kill"}});
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("disconnect")));
    EXPECT_EQ(last("disconnect"), Json::array({"transport close"}));
    clock.advance(750ms);
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("reconnect")));

    std::optional<Json> fresh;
    client->emit(QStringLiteral("quick"), Json::array(), [&](const Json &args) { fresh = args; });
    // The id goes on at 1 on the new link instead of starting again at 0. With a restart, a late
    // answer to "slow" would be taken as the answer to "quick".
    ASSERT_TRUE(peer.waitFor([](const Json &e) { return e.value("text", "") == R"(421["quick"])"; }));
    // An answer with id 0 has no callback any more and must be dropped without harming the link.
    // It is sent before the valid one, so by the time "quick" is answered this frame has been
    // handled too.
    peer.send(QStringLiteral(R"(430["late"])"));
    peer.send(QStringLiteral(R"(431["ok"])"));
    ASSERT_TRUE(processEventsUntil([&] { return fresh.has_value(); }));
    EXPECT_EQ(*fresh, Json::array({"ok"}));
    EXPECT_FALSE(staleAnswered);
}

TEST_F(FaultyPeerTest, EmitLargerThanTheServersLimitIsNotSent)
{
    // The handshake now names a limit of 64 bytes; 100 letters alone exceed it, while
    // 42["small",1] takes 14.
    peer.mode(QStringLiteral("normal"), 25000, 20000, 64);
    auto client = peerClient();
    client->connect();
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("connect")));
    client->emit(QStringLiteral("big"), Json::array({std::string(100, 'x')}));
    client->emit(QStringLiteral("small"), Json::array({1}));
    // The small emit was made after the large one, so its arrival shows that the large one was
    // skipped and does not block those behind it.
    ASSERT_TRUE(peer.waitFor([](const Json &e) { return e.value("text", "") == R"(42["small",1])"; }));
    for (const std::string &frame : peer.framesOf(1))
        EXPECT_EQ(frame.find("big"), std::string::npos) << frame;
    EXPECT_TRUE(client->isConnected());
}

TEST_F(FaultyPeerTest, FrameNestedTooDeepIsRefusedWithoutRecursing)
{
    auto client = peerClient();
    recorder.attach(*client, {"deep"});
    client->connect();
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("connect")));
    // Eighty thousand levels in 160 KB: copied or written recursively, they
    // overflow the stack.
    const std::string deep = R"(42["deep",)" + std::string(80000, '[') + std::string(80000, ']') + "]";
    peer.send(QString::fromStdString(deep));
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("disconnect")));
    EXPECT_EQ(last("disconnect"), Json::array({"parse error"}));
    EXPECT_EQ(count("deep"), 0);

    // At the limit (the event's own list is the first level) it is an event.
    client->disconnect();
    // The same client starts again after its parse error. The disconnect() before it cancels the
    // pending retry, so this is the second connect and not one of two.
    client->connect();
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("connect"), 2));
    const int inner = kMaxJsonDepth - 1;
    peer.send(QString::fromStdString(R"(42["deep",)" + std::string(inner, '[') + std::string(inner, ']') + "]"));
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("deep")));
    EXPECT_TRUE(client->isConnected());
}

TEST_F(FaultyPeerTest, EventsSentBeforeTheConnectAnswerArriveRightAfterConnect)
{
    // The peer sends these two events before its answer to Connect. A client that delivered them
    // on arrival would call listeners before "connect", so it has to hold them until the answer is
    // there.
    peer.command({{"cmd", "mode"}, {"mode", "normal"}, {"beforeConnect", {R"(42["hello",1])", R"(42["hello",2])"}}});
    auto client = peerClient();
    recorder.attach(*client, {"hello"});
    // Reduces the record to the names whose order matters and writes the payload behind each
    // hello; other events, such as pings or the disconnect, are left out and cannot disturb the
    // comparison.
    const auto sequence = [&] {
        std::vector<std::string> names;
        for (const auto &[name, args] : recorder.events)
            if (name == QLatin1String("hello"))
                names.push_back("hello " + args.dump());
            else if (name == QLatin1String("connect") || name == QLatin1String("reconnect"))
                names.push_back(name.toStdString());
        return names;
    };
    client->connect();
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("hello"), 2));
    EXPECT_EQ(sequence(), (std::vector<std::string>{"connect", "hello [1]", "hello [2]"}));

    // Every reconnection greets again.
    peer.command({{"cmd", "kill"}});
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("disconnect")));
    clock.advance(750ms);
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("hello"), 4));
    // On a reconnection "reconnect" comes first, then "connect", then the held events. The earlier
    // entries stay in the list, since the record is not cleared.
    EXPECT_EQ(sequence(), (std::vector<std::string>{"connect", "hello [1]", "hello [2]", "reconnect", "connect",
                                                    "hello [1]", "hello [2]"}));
}

TEST_F(FaultyPeerTest, ListenersAnswerEventsThatAskForAnAcknowledgement)
{
    auto client = peerClient();
    // A Reply is a callable that is empty when the event did not ask for an answer, so a listener
    // has to test it before calling. It can be copied and called after the listener has returned,
    // as "later" does.
    SocketIoClient::Reply kept;
    std::optional<bool> noticeHadReply;
    client->onWithReply(QStringLiteral("question"), [&](const Json &args, const SocketIoClient::Reply &reply) {
        ASSERT_TRUE(reply);
        reply(Json::array({"answer", args.at(0)}));
        reply(Json::array({"again"})); // only the first answer goes out
    });
    client->onWithReply(QStringLiteral("later"), [&](const Json &, const SocketIoClient::Reply &reply) { kept = reply; });
    client->onWithReply(QStringLiteral("notice"),
                        [&](const Json &, const SocketIoClient::Reply &reply) { noticeHadReply = bool(reply); });
    client->connect();
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("connect")));

    // 427 is a message, an event and the peer's id 7; the answer has to carry the same id back as
    // an Ack, 437["answer",5]. The "notice" has no id and so gets an empty Reply.
    peer.send(QStringLiteral(R"(427["question",5])"));
    peer.send(QStringLiteral(R"(428["later"])"));
    peer.send(QStringLiteral(R"(42["notice"])"));
    ASSERT_TRUE(peer.waitFor([](const Json &e) { return e.value("text", "") == R"(437["answer",5])"; }));
    ASSERT_TRUE(processEventsUntil([&] { return noticeHadReply.has_value() && kept; }));
    EXPECT_FALSE(*noticeHadReply);

    // An answer belongs to the link its question came on.
    peer.command({{"cmd", "kill"}});
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("disconnect")));
    clock.advance(750ms);
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("reconnect")));
    // The kept Reply still can be called, but the link it belongs to is gone. On the new link the
    // peer did not ask anything under id 8, so nothing may be sent.
    kept(Json::array({"stale"}));
    // Goes out after the stale answer on the same link, so once the peer has it, a wrongly sent
    // answer would already be in its list.
    client->emit(QStringLiteral("marker"));
    ASSERT_TRUE(peer.waitFor([](const Json &e) { return e.value("text", "") == R"(42["marker"])"; }));
    int answers = 0;
    // Ack frames start with 43. Of the three answers given, "again" and "stale" must be missing on
    // both connections, which leaves one.
    for (int connection : {1, 2})
        for (const std::string &frame : peer.framesOf(connection))
            answers += frame.rfind("43", 0) == 0 ? 1 : 0;
    EXPECT_EQ(answers, 1);
}

TEST_F(FaultyPeerTest, FailedAttemptsReportTheTransportsOwnCause)
{
    // Listening on port 0 makes the system pick a free port; closing it again leaves a port on
    // which a connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString closedOrigin = QStringLiteral("https://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    // The second row reaches the working peer but with the default TLS settings, which do not
    // include the test CA, so its certificate is turned down.
    const struct {
        QString origin;
        std::optional<QSslConfiguration> ssl; // absent: trusts the test CA
        const char *cause;
    } cases[] = {
        {closedOrigin, std::nullopt, "refused"},
        {peer.origin(), QSslConfiguration::defaultConfiguration(), "TLS"},
    };
    for (const auto &c : cases) {
        recorder.events.clear();
        auto client = makeClient(c.origin, {{"token", "t"}}, 0.5, c.ssl);
        client->connect();
        ASSERT_TRUE(recorder.waitFor(QStringLiteral("connect_error"))) << c.cause;
        // Lets the first retry run, as a failure there is reported under another event name and
        // has to carry the cause too.
        clock.advance(750ms);
        ASSERT_TRUE(recorder.waitFor(QStringLiteral("reconnect_error"))) << c.cause;
        for (const char *event : {"connect_error", "reconnect_error"}) {
            const QString message = readText(last(event).at(0), {"message"});
            // Looks for one word without regard to case, since the full sentence comes from the
            // transport and may be worded differently by platform.
            EXPECT_TRUE(message.contains(QLatin1String(c.cause), Qt::CaseInsensitive)) << event << ": " << message.toStdString();
        }
        client->disconnect();
    }
}

TEST_F(FaultyPeerTest, BurstOfEventsArrivesWholeInOrderAndOnce)
{
    constexpr std::int64_t kCount = 100'000;
    auto client = peerClient();
    std::vector<std::int64_t> seqs;
    seqs.reserve(kCount);
    std::optional<Json> end;
    // A missing seq reads as -1, which matches no position, so an event without one fails the
    // order check below instead of passing as 0.
    client->on(QStringLiteral("receive_message"), [&](const Json &args) {
        seqs.push_back(args.at(0).value("seq", std::int64_t{-1}));
        EXPECT_EQ(args.at(0).value("text", std::string()).size(), 360u);
    });
    client->on(QStringLiteral("burst_end"), [&](const Json &args) { end = args; });
    client->connect();
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("connect")));

    peer.command({{"cmd", "burst"}, {"count", kCount}});
    // The end marker follows the burst on the same link, so nothing of the
    // burst can still be on its way once it is here.
    ASSERT_TRUE(processEventsUntil([&] { return end.has_value(); }, 120000));
    EXPECT_EQ(*end, Json::array({kCount}));
    // The size is settled first so that the loop indexes within the vector. Lost or doubled events
    // show here, reordered ones in the loop, which stops at the first mismatch.
    ASSERT_EQ(static_cast<std::int64_t>(seqs.size()), kCount);
    for (std::int64_t i = 0; i < kCount; ++i)
        ASSERT_EQ(seqs[static_cast<std::size_t>(i)], i) << "at " << i;
    EXPECT_TRUE(client->isConnected());
}

// An owner may drop the client from inside one of its events: the frames
// read after that one are not delivered, and the link closes.
TEST_F(FaultyPeerTest, ListenerThatDestroysTheClientEndsItsLink)
{
    auto client = peerClient();
    int delivered = 0;
    // Counts before it destroys the client. The reset takes the listeners with it, perhaps this
    // very one, so nothing may follow it here.
    client->on(QStringLiteral("e"), [&](const Json &) {
        ++delivered;
        client.reset();
    });
    client->connect();
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("connect")));

    // Sent by one command, so the later frames can already be read and waiting when the first one
    // destroys the client.
    peer.command({{"cmd", "send"}, {"frames", {R"(42["e",1])", R"(42["e",2])", R"(42["e",3])"}}});
    // The peer sees the link close although nobody called disconnect(): destroying the client has
    // to do it.
    ASSERT_TRUE(peer.waitFor([](const Json &e) { return e.value("event", "") == "closed"; }));
    EXPECT_EQ(delivered, 1);
}

TEST_F(FaultyPeerTest, ClientStopsReadingWhileItsListenersFallBehind)
{
    // Slices of 64 KiB: far less than the backlog the network holds by the
    // time the listener is done with its first event.
    constexpr std::int64_t kSlice = 64 * 1024;
    // Built by hand because makeClient() does not set maxFrameBytes. The recorder is not attached
    // either, hence the flags for connect and the end of the burst.
    ClientOptions options;
    options.origin = peer.origin();
    options.ssl = TestServer::instance().sslConfiguration();
    options.maxFrameBytes = kSlice;
    SocketIoClient client(options, clock);
    int received = 0;
    bool stalled = false;
    bool ended = false;
    bool connected = false;
    // Events delivered in each turn of the event loop: what one turn reads
    // from the link is what the client holds in memory at once.
    int turn = 0;
    std::map<int, int> perTurn;
    client.on(QStringLiteral("connect"), [&](const Json &) { connected = true; });
    client.on(QStringLiteral("receive_message"), [&](const Json &) {
        // Busy with the first event until the peer sees that nothing more is
        // taken: the rest of the burst waits in the network, not in us.
        if (received++ == 0)
            stalled = peer.waitBlockedFor("stalled", 1, 60000);
        ++perTurn[turn];
    });
    client.on(QStringLiteral("burst_end"), [&](const Json &) { ended = true; });
    client.connect();
    ASSERT_TRUE(processEventsUntil([&] { return connected; }));
    // A timer with interval 0 fires about once per pass of the event loop, so turn serves as a
    // pass number and perTurn groups the deliveries by it.
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] { ++turn; });
    turns.start();

    peer.command({{"cmd", "burst"}, {"count", 100'000}});
    ASSERT_TRUE(processEventsUntil([&] { return ended; }, 120000));
    EXPECT_TRUE(stalled);
    EXPECT_EQ(received, 100'000);
    // The largest group decides. 64 KiB is 65536 bytes, and 65536 / 400 gives at most 163 events
    // in one turn.
    int most = 0;
    for (const auto &[t, n] : perTurn)
        most = std::max(most, n);
    // These frames are over 400 bytes: a turn that took more than a slice
    // would deliver more.
    EXPECT_LE(most, kSlice / 400) << "over " << perTurn.size() << " turns";
}

TEST_F(FaultyPeerTest, FramesUpToTheReadSliceArriveWholeAndLargerOnesEndTheLink)
{
    // The link is read in slices of 4 MiB (the default) and a frame is only
    // taken whole: one just under the slice must not wait forever for room.
    auto client = peerClient();
    std::vector<std::size_t> sizes;
    client->on(QStringLiteral("big"), [&](const Json &args) { sizes.push_back(args.at(0).get_ref<const std::string &>().size()); });
    client->connect();
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("connect")));

    // 4 MiB is 4194304 bytes, so the text has 4194240 letters; 42["big"," and "] add 12, which
    // leaves the frame 52 bytes under the slice.
    const std::size_t fits = 4 * 1024 * 1024 - 64;
    peer.send(QStringLiteral(R"(42["big","%1"])").arg(QString(static_cast<qsizetype>(fits), QLatin1Char('a'))));
    ASSERT_TRUE(processEventsUntil([&] { return !sizes.empty(); }, 30000));
    EXPECT_EQ(sizes.front(), fits);

    // 5 MiB cannot fit a slice. The client has to close the link rather than wait for the rest,
    // and the listener must not see a part of it: sizes stays at one entry.
    peer.send(QStringLiteral(R"(42["big","%1"])").arg(QString(5 * 1024 * 1024, QLatin1Char('b'))));
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("disconnect"), 1, 30000));
    EXPECT_EQ(sizes.size(), 1u);
}

// Large messages are decoded off the UI thread; the events around them must
// still reach listeners in the order the server sent them, and a large one
// that does not decode ends the link as a small one does.
TEST_F(FaultyPeerTest, LargeMessagesKeepTheirPlaceAmongTheEventsAroundThem)
{
    auto client = peerClient();
    std::vector<std::pair<int, std::size_t>> got;
    // Keeps the number and the length of the text, with 0 for events that have no second argument,
    // so both the order and the completeness of the large ones are compared.
    client->on(QStringLiteral("e"), [&](const Json &args) {
        got.emplace_back(args.at(0).get<int>(), args.size() > 1 ? args.at(1).get_ref<const std::string &>().size() : 0);
    });
    client->connect();
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("connect")));

    const std::size_t large = 256 * 1024;
    const auto big = [&](int n) { return QStringLiteral(R"(42["e",%1,"%2"])").arg(n).arg(QString(static_cast<qsizetype>(large), u'x')).toStdString(); };
    // Two large messages in a row, then small ones and another large one: events 4 and 6 are
    // decoded sooner than what is ahead of them and have to wait their turn. The engine ping
    // 2probe in the middle must not reach the listener or break the order.
    peer.command({{"cmd", "send"},
                  {"frames", {R"(42["e",1])", big(2), big(3), R"(42["e",4])", R"(2probe)", big(5), R"(42["e",6])"}}});
    ASSERT_TRUE(processEventsUntil([&] { return got.size() == 6; }, 30000));
    const std::vector<std::pair<int, std::size_t>> sent = {{1, 0}, {2, large}, {3, large}, {4, 0}, {5, large}, {6, 0}};
    EXPECT_EQ(got, sent);
    EXPECT_TRUE(client->isConnected());

    // The string and the list are left open, so this large message is broken JSON. The failure is
    // found away from the UI thread and still has to end the link as a "parse error", with no
    // seventh event delivered.
    peer.send(QStringLiteral(R"(42["e",7,"%1)").arg(QString(static_cast<qsizetype>(large), u'y')));
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("disconnect")));
    EXPECT_EQ(last("disconnect"), Json::array({"parse error"}));
    EXPECT_EQ(got.size(), 6u);
}

// A burst behind a large message on a link read in small slices: what waits
// for the decode is bounded by the slice (past it the client waits for the
// decode in place), and nothing of the burst is lost or reordered.
TEST_F(FaultyPeerTest, BurstBehindALargeMessageArrivesWholeAndInOrder)
{
    ClientOptions options;
    options.origin = peer.origin();
    options.ssl = TestServer::instance().sslConfiguration();
    // The first frame, about 100 KiB, fits one slice of 128 KiB. The 600 behind it come to some
    // 600 KB, more than four slices, so the bound on what may wait is reached while the burst is
    // still arriving.
    options.maxFrameBytes = 128 * 1024;
    SocketIoClient client(options, clock);
    bool connected = false;
    std::vector<int> got;
    client.on(QStringLiteral("connect"), [&](const Json &) { connected = true; });
    client.on(QStringLiteral("e"), [&](const Json &args) { got.push_back(args.at(0).get<int>()); });
    client.connect();
    ASSERT_TRUE(processEventsUntil([&] { return connected; }));

    const std::string pad(1000, 'p');
    Json frames = Json::array({QStringLiteral(R"(42["e",0,"%1"])").arg(QString(100 * 1024, u'x')).toStdString()});
    for (int n = 1; n <= 600; ++n)
        frames.push_back("42[\"e\"," + std::to_string(n) + ",\"" + pad + "\"]");
    peer.command({{"cmd", "send"}, {"frames", frames}});
    ASSERT_TRUE(processEventsUntil([&] { return got.size() == 601; }, 30000)) << got.size();
    // Frame 0 is the large one and the burst counts on from 1, so position and number have to
    // agree for the 601 entries.
    for (int n = 0; n <= 600; ++n)
        ASSERT_EQ(got[static_cast<std::size_t>(n)], n);
    EXPECT_TRUE(client.isConnected());
}

// A listener that destroys the client on a large message: the frames that
// waited behind its decode go with the client.
TEST_F(FaultyPeerTest, ListenerThatDestroysTheClientOnALargeMessageDropsTheFramesBehindIt)
{
    auto client = peerClient();
    std::vector<int> got;
    // The listener writes to got, which belongs to the test and outlives the client; after the
    // reset it touches nothing more.
    client->on(QStringLiteral("e"), [&](const Json &args) {
        got.push_back(args.at(0).get<int>());
        if (got.back() == 2)
            client.reset();
    });
    client->connect();
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("connect")));

    const std::string big = QStringLiteral(R"(42["e",2,"%1"])").arg(QString(256 * 1024, u'x')).toStdString();
    // Event 1 goes through as usual, 2 is the large one, and 3 and 4 wait behind its decode. When
    // 2 destroys the client they must be discarded, not delivered to listeners that are gone.
    peer.command({{"cmd", "send"}, {"frames", {R"(42["e",1])", big, R"(42["e",3])", R"(42["e",4])"}}});
    ASSERT_TRUE(peer.waitFor([](const Json &e) { return e.value("event", "") == "closed"; }));
    // Read after the peer has seen the close, when no further frame can come.
    EXPECT_EQ(got, std::vector<int>({1, 2}));
}

} // namespace
