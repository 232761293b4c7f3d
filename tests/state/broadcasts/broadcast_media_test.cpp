// The broadcast's own media and peer connections over the scripted call
// layer: a host who publishes to viewer sockets and a viewer who answers,
// the server's answers given at once. What each offer, answer and candidate
// did is read off the fake connections.

#include "../../services/calls/fake_peer_connection.h"
#include "services/broadcast_peer_media.h"
#include "services/call_ice.h"
#include "services/channel_broadcast_service.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "utils/async.h"

#include <gtest/gtest.h>
#include <functional>

namespace velmina {
namespace testing {
namespace {

using Text = std::optional<QString>;

// The scripted layer, with the display capture's own ways to fail and a
// microphone that may give no track.
class BroadcastLayer final : public PeerConnectionFactory {
public:
    // The script is kept by reference here and handed to the inner layer as well, so it must
    // outlive this object. Both then log and hold their steps in one place.
    explicit BroadcastLayer(FakeLayerScript &script)
        : inner(script)
        , m_script(script)
    {
    }
    QCoro::Task<PeerConnectionPtr> createPeerConnection(Json configuration, Json constraints) override
    {
        // The copy is taken before the move below, so `configurations[n]` is what connection
        // number n was asked to use, counted from zero.
        configurations.push_back(configuration);
        return inner.createPeerConnection(std::move(configuration), std::move(constraints));
    }
    // There are three ways out: a display stream built here, an empty microphone stream, or
    // whatever the inner layer captures.
    QCoro::Task<MediaStreamPtr> getUserMedia(Json constraints) override
    {
        // Recorded before anything can fail or be held, so `captures.size()` counts attempts, not
        // successes. Tests that expect no new capture compare this size.
        captures.push_back(constraints);
        // `value()` throws on anything but an object, so the type check has to come first. A
        // request with `"video": false` therefore counts as no screen request instead of failing
        // here.
        const bool screen = constraints["video"].is_object() && constraints["video"].value("screen", false);
        if (screen) {
            // The display capture has a step name of its own, so a test can hold it apart from
            // "getUserMedia". The failure text is read only after the step, so one set while it is
            // held still applies.
            auto step = m_script.step(QStringLiteral("getDisplayMedia"));
            co_await std::move(step);
            if (!screenFailure.isEmpty())
                throw std::runtime_error(screenFailure.toStdString());
            // The display stream carries a picture and no sound. The voice of a screen share has
            // to come from a separate microphone request, which is why that request can be made to
            // come back empty below.
            auto stream = std::make_shared<FakeStream>(QStringLiteral("display"), m_script);
            stream->addTrack(std::make_shared<FakeTrack>(QStringLiteral("video")));
            co_return stream;
        }
        // A request whose video part is not an object is taken as microphone only. It succeeds
        // with a stream that has no tracks, which differs from a refusal: nothing is thrown, and
        // the caller has to notice the emptiness itself.
        if (!constraints["video"].is_object() && microphoneGivesNoTrack) {
            co_return std::make_shared<FakeStream>(QStringLiteral("microphone"), m_script);
        }
        auto asking = inner.getUserMedia(std::move(constraints));
        co_return co_await std::move(asking);
    }
    QCoro::Task<MediaStreamPtr> createLocalMediaStream(QString label) override
    {
        return inner.createLocalMediaStream(std::move(label));
    }
    std::unique_ptr<VideoRenderer> createRenderer() override { return inner.createRenderer(); }
    // The handler is dropped, so no device change ever reaches the media through this layer.
    void setDeviceChangeHandler(std::function<void()>) override {}

    FakePeerConnections inner;
    std::vector<Json> configurations;
    std::vector<Json> captures;
    // Empty means the display capture succeeds. Any other text becomes the message of the thrown
    // error, which is what the error text shown to the user is chosen from.
    QString screenFailure;
    bool microphoneGivesNoTrack = false;

private:
    FakeLayerScript &m_script;
};

// One outgoing "channel_broadcast:signal" event taken apart: the receiving socket, the kind
// (offer, answer or ice) and the inner payload.
struct Sent {
    QString to;
    QString kind;
    Json payload;
};

// Builds the server's view of a live broadcast. Keys in `extra` are written last, so they add to
// or replace the defaults: `{"paused", true}` adds a sixth key, while `{"status", ...}` would
// overwrite "live".
Json liveBroadcast(const char *mode = "video", Json extra = Json::object())
{
    Json broadcast{{"id", "b1"}, {"chatId", "c1"}, {"hostId", "host"}, {"status", "live"}, {"mediaMode", mode}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        broadcast[it.key()] = it.value();
    return broadcast;
}

// The service under test owns the media under test, and the fixture plays the server. Tests set
// `broadcast`, `joinPublishing` and the like first, then act, because the replies are built from
// those members at the moment of each request.
class BroadcastMediaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The plain pointer has to be taken before ownership moves into the service. It is valid
        // only while that service lives, so it must not be used between TearDown and the next
        // SetUp.
        auto made = std::make_unique<BroadcastPeerMedia>(layer, BroadcastPeerMediaSettings{});
        media = made.get();
        service = std::make_unique<ChannelBroadcastService>(clock, std::move(made));
    }
    // The service goes while the clock, script and layer it uses still exist. A second call finds
    // an empty pointer and does nothing, which matters to the test that runs SetUp and TearDown by
    // itself.
    void TearDown() override { service.reset(); }

    // Has to run before a start or join, since it supplies every way the service can reach the
    // server. The id decides the role: "host" equals the `hostId` of `liveBroadcast`, other ids
    // are viewers or speakers.
    void configure(const char *ownUserId)
    {
        service->configure(ChannelBroadcastCallbacks{
            .sendEvent =
                [this](const QString &event, const Json &payload) {
                    // Signals are kept with their contents because the tests read them closely. Of
                    // other events only the name is kept.
                    if (event == QLatin1String("channel_broadcast:signal"))
                        sent.push_back({readText(payload, {"toSocketId"}), readText(payload, {"kind"}), payload["payload"]});
                    else
                        events << event;
                },
            .sendRequest =
                [this](const QString &event, const Json &payload, std::function<void(const Json &, int)> ack) {
                    // The request is recorded first, then acknowledged inside the same call, so
                    // the reply is handled before `sendRequest` returns. A test can read
                    // `requests.back()` as soon as its task is finished.
                    requests.push_back({event, payload});
                    ack(answer(event, payload), 1);
                },
            .fetchIceConfig = [this]() -> QCoro::Task<Json> { co_return iceConfig; },
            .ownUserId = QString::fromLatin1(ownUserId),
            .onSessionEnded = {},
            .onMediaModeChanged = [this](QString mode) -> QCoro::Task<> {
                modeChanges << mode;
                co_return;
            },
        });
    }
    // The payload is ignored: the reply reflects what the test has set, not what was asked. A test
    // that expects the server to confirm another mode has to change `broadcast` beforehand.
    Json answer(const QString &event, const Json &)
    {
        if (event == QLatin1String("channel_broadcast:start") || event == QLatin1String("channel_broadcast:media"))
            return Json{{"success", true}, {"broadcast", broadcast}};
        // The viewer list is empty on every join, so a join alone creates no peers. They come from
        // `viewerJoins` or from an incoming signal.
        if (event == QLatin1String("channel_broadcast:join"))
            return Json{{"success", true}, {"broadcast", broadcast}, {"publishing", joinPublishing}, {"viewers", Json::array()}};
        // With no `acceptAnswer` set, the JSON value is null and the request falls through to the
        // plain success below.
        if (event == QLatin1String("channel_broadcast:accept_invite") && !acceptAnswer.is_null())
            return acceptAnswer;
        return Json{{"success", true}};
    }
    // Counted over the whole life of `requests`, so tests compare it with a value taken earlier
    // instead of with a fixed number.
    int joins() const
    {
        return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                              [](const auto &r) { return r.first == QLatin1String("channel_broadcast:join"); }));
    }

    // The host goes live in `mode` with no viewers yet.
    void hostLive(const char *mode = "video")
    {
        configure("host");
        // Set before the start, because the reply to the start request carries this value.
        broadcast = liveBroadcast(mode);
        joinPublishing = true;
        // A failed ASSERT leaves only this helper, not the calling test, which then runs on and
        // fails at its own checks.
        ASSERT_EQ(runTask(service->start(QStringLiteral("c1"), QString::fromLatin1(mode), QStringLiteral("Эфир"))),
                  std::nullopt);
        ASSERT_TRUE(service->publishing());
    }
    // A viewer socket joined; its offer went out.
    std::shared_ptr<FakePeerConnection> viewerJoins(const char *socketId, const char *userId = "")
    {
        // With no step held, the scripted layer finishes at once, so the offer is already in
        // `sent` when this returns. With "createOffer" held, the connection is returned while its
        // offer is still pending.
        service->onViewerJoined(Json{{"broadcastId", "b1"}, {"socketId", socketId}, {"user", {{"_id", userId}}}});
        return std::dynamic_pointer_cast<FakePeerConnection>(media->peerOf(QString::fromLatin1(socketId)));
    }
    void signalFrom(const char *socketId, const char *kind, Json payload, const char *userId = "")
    {
        // Takes the same entry point as a signal from the server, so the service's own handling of
        // the broadcast id and sender is part of each test. An empty user id stands for a sender
        // whose user is not known.
        service->onSignal(Json{{"broadcastId", "b1"}, {"fromSocketId", socketId}, {"fromUserId", userId}, {"kind", kind},
                               {"payload", std::move(payload)}});
    }
    void answerFrom(const char *socketId) { signalFrom(socketId, "answer", Json{{"sdp", "v=0 answer"}, {"type", "answer"}}); }
    // Without `to` it counts over all sockets. After two viewers have joined, `sentOf("offer")` is
    // 2 while `sentOf("offer", "s1")` is 1.
    int sentOf(const char *kind, const char *to = nullptr) const
    {
        return static_cast<int>(std::count_if(sent.begin(), sent.end(), [&](const Sent &s) {
            return s.kind == QLatin1String(kind) && (!to || s.to == QLatin1String(to));
        }));
    }
    void viewerJoined()
    {
        // The viewer is in the broadcast but has no peer yet; the first signal from a socket
        // creates one.
        configure("viewer");
        broadcast = liveBroadcast("video");
        joinPublishing = false;
        ASSERT_EQ(runTask(service->join(QStringLiteral("b1"))), std::nullopt);
        ASSERT_TRUE(service->joined());
        ASSERT_FALSE(service->publishing());
    }
    // Gives null when there is no local stream, so a test that has not established one must check
    // before using it.
    std::shared_ptr<FakeStream> ownStream() const { return std::dynamic_pointer_cast<FakeStream>(media->localStream()); }
    // A received track arrives on the socket's connection.
    MediaTrackPtr receive(const char *socketId, const char *kind)
    {
        auto pc = std::dynamic_pointer_cast<FakePeerConnection>(media->peerOf(QString::fromLatin1(socketId)));
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The check below then guards against the null connection.
        EXPECT_TRUE(pc);
        auto track = std::make_shared<FakeTrack>(QString::fromLatin1(kind));
        // The track arrives with an empty second argument, so the media has to file it by the
        // connection it came in on.
        if (pc && pc->handlers.onTrack)
            pc->handlers.onTrack(track, {});
        return track;
    }

    // Members are destroyed in reverse order, so the service goes before the layer, the script and
    // the clock even if TearDown did not run. The layer's initializer also needs the script to
    // exist already.
    FakeClock clock;
    FakeLayerScript script;
    std::shared_ptr<BroadcastLayer> layer = std::make_shared<BroadcastLayer>(script);
    // Not owned; it points into the object held by `service`.
    BroadcastPeerMedia *media = nullptr;
    std::unique_ptr<ChannelBroadcastService> service;
    Json broadcast = liveBroadcast();
    bool joinPublishing = true;
    Json acceptAnswer;
    // An empty list counts as a list. That differs from a configuration with no "iceServers" key,
    // which makes the media use its setting instead.
    Json iceConfig = Json{{"iceServers", Json::array()}};
    std::vector<Sent> sent;
    QStringList events;
    std::vector<std::pair<QString, Json>> requests;
    QStringList modeChanges;
};

TEST(BroadcastMediaRules, ModeRequestsAndCaptureFailureTexts)
{
    // The first argument is the mode asked for, the second the current one. Asking for the screen
    // while it is shared switches it off, leaving sound; any other pair shown gives the mode asked
    // for.
    EXPECT_EQ(resolveMediaModeRequest(QStringLiteral("screen"), QStringLiteral("screen")), QStringLiteral("audio"));
    EXPECT_EQ(resolveMediaModeRequest(QStringLiteral("screen"), QStringLiteral("video")), QStringLiteral("screen"));
    EXPECT_EQ(resolveMediaModeRequest(QStringLiteral("video"), QStringLiteral("screen")), QStringLiteral("video"));
    struct Case {
        const char *mode;
        const char *failure;
        QString text;
    };
    // The first row shows that the code is found inside a longer message. The fourth has the same
    // code in audio mode and gets the microphone text, so the mode is considered before the
    // failure.
    const Case cases[] = {
        {"screen", "Error: SCREEN_CAPTURE_PERMISSION_DENIED by user", QStringLiteral("Демонстрация экрана отменена")},
        {"screen", "MEDIA_PROJECTION_SERVICE_NOT_READY", QStringLiteral("Android не разрешил запустить демонстрацию экрана")},
        {"screen", "NotFoundError", QStringLiteral("Не удалось начать демонстрацию экрана")},
        {"audio", "SCREEN_CAPTURE_PERMISSION_DENIED", QStringLiteral("Нет доступа к микрофону")},
        {"video", "NotAllowedError", QStringLiteral("Нет доступа к камере или микрофону")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(broadcastMediaErrorText(QString::fromLatin1(c.mode), QString::fromLatin1(c.failure)), c.text) << c.failure;
}

TEST_F(BroadcastMediaTest, AScreenShareRefusedByTheDeviceAnswersItsText)
{
    configure("host");
    broadcast = liveBroadcast("screen");
    // Both failures go through one service, so the second pass also shows that a failed start
    // leaves it able to start again.
    for (const char *failure : {"SCREEN_CAPTURE_PERMISSION_DENIED", "MEDIA_PROJECTION_SERVICE_NOT_READY"}) {
        layer->screenFailure = QString::fromLatin1(failure);
        const Text text = runTask(service->start(QStringLiteral("c1"), QStringLiteral("screen"), QStringLiteral("Эфир")));
        EXPECT_EQ(text, broadcastMediaErrorText(QStringLiteral("screen"), QString::fromLatin1(failure)));
        EXPECT_FALSE(media->hasLocalStream());
    }
    // A failed screen start tells the state the session is sound only.
    EXPECT_EQ(modeChanges, QStringList({QStringLiteral("audio"), QStringLiteral("audio")}));
}

TEST_F(BroadcastMediaTest, ConnectionsTakeTheServersOfTheConfigurationOrTheSetting)
{
    hostLive();
    // The list holds one proper server and one bare string. Only the object may reach the
    // connection, so two entries go in and one comes out.
    iceConfig = Json{{"iceServers", Json::array({Json{{"urls", "turn:turn.example:3478"}, {"username", "u"}}, "junk"})}};
    // The configuration is fetched when a connection is made, not when the host goes live, so the
    // value set after `hostLive` is the one used.
    viewerJoins("s1");
    ASSERT_EQ(layer->configurations.size(), 1u);
    const Json &first = layer->configurations[0];
    EXPECT_EQ(first["iceServers"], Json::array({Json{{"urls", "turn:turn.example:3478"}, {"username", "u"}}}));
    EXPECT_EQ(first["bundlePolicy"], "max-bundle");
    EXPECT_EQ(first["rtcpMuxPolicy"], "require");
    EXPECT_EQ(first["iceTransportPolicy"], "all");
    // No list: the setting's server (none under test, so nothing public).
    iceConfig = Json::object();
    // A second connection fetches again instead of reusing the first answer, which is why it no
    // longer has the turn server.
    viewerJoins("s2");
    ASSERT_EQ(layer->configurations.size(), 2u);
    EXPECT_EQ(layer->configurations[1]["iceServers"], Json::array());

    // A second media object driven without a service, only to give it another setting. It shares
    // the layer, so its connection is recorded third, at index 2.
    BroadcastPeerMedia withFallback(layer, BroadcastPeerMediaSettings{.fallbackIceServers = publicStunServers()});
    Json seen;
    withFallback.attach(BroadcastMediaSession{.generation = [] { return quint64(1); },
                                              .joined = [] { return true; },
                                              .publishing = [] { return false; },
                                              .broadcastId = [] { return QStringLiteral("b1"); },
                                              .fetchIceConfig = []() -> QCoro::Task<Json> { co_return Json::object(); },
                                              .changed = {}});
    // A candidate from an unknown socket is enough to create a connection, so no offer is needed
    // to look at the configuration.
    withFallback.onSignal(QStringLiteral("b1"), Json{{"fromSocketId", "s9"}, {"kind", "ice"},
                                                      {"payload", {{"candidate", "candidate:1"}}}});
    ASSERT_EQ(layer->configurations.size(), 3u);
    ASSERT_EQ(layer->configurations[2]["iceServers"].size(), 1u);
    EXPECT_EQ(layer->configurations[2]["iceServers"][0]["urls"], publicStunServers()[0]["urls"]);
}

TEST_F(BroadcastMediaTest, TwoJoinsOfOneSocketWhileItsOfferRunsGiveOneOfferNowAndOneAfterTheAnswer)
{
    hostLive();
    // Parks the first offer halfway, which is the only moment when a second join can overlap with
    // it.
    script.holding = QStringLiteral("createOffer");
    auto pc = viewerJoins("s1");
    ASSERT_TRUE(pc);
    // The offer is still running, so this join must not start another one on the same connection.
    // It is remembered as one repeat.
    viewerJoins("s1");
    EXPECT_EQ(script.log.count(QStringLiteral("createOffer")), 1);
    EXPECT_EQ(layer->configurations.size(), 1u) << "one connection per socket";
    script.release();
    EXPECT_EQ(sentOf("offer", "s1"), 1);
    // The offer is send-only: the host receives nothing.
    ASSERT_EQ(pc->offerConstraints.size(), 1u);
    EXPECT_EQ(pc->offerConstraints[0], (Json{{"offerToReceiveAudio", false}, {"offerToReceiveVideo", false}}));
    // One sender for the microphone and one for the camera.
    EXPECT_EQ(pc->senders.size(), 2u);
    // The answer ends the first exchange and lets the remembered repeat go out: the count moves
    // from 1 to 2.
    answerFrom("s1");
    EXPECT_EQ(sentOf("offer", "s1"), 2);
    // The repeat was used up by the previous answer, so this one leaves the count at 2. Without
    // that, offers and answers would follow each other forever.
    answerFrom("s1");
    EXPECT_EQ(sentOf("offer", "s1"), 2) << "no repeat was asked for this time";
}

TEST_F(BroadcastMediaTest, CandidatesBeforeTheOfferAreAppliedInArrivalOrderOnceTheDescriptionIsSet)
{
    viewerJoined();
    // The first candidate creates the connection although no offer has come. Its line index is the
    // text "0", while the next candidate has the number 1, so both spellings are read.
    signalFrom("hs", "ice", Json{{"candidate", "candidate:1 1 udp 1 127.0.0.1 5000 typ host"}, {"sdpMid", "0"}, {"sdpMLineIndex", "0"}}, "host");
    signalFrom("hs", "ice", Json{{"candidate", "candidate:2 1 udp 1 127.0.0.1 5002 typ host"}, {"sdpMid", "1"}, {"sdpMLineIndex", 1}}, "host");
    auto pc = std::dynamic_pointer_cast<FakePeerConnection>(media->peerOf(QStringLiteral("hs")));
    ASSERT_TRUE(pc);
    EXPECT_TRUE(pc->added.empty());
    // Holding this step opens the gap between the offer's arrival and the description being in
    // place. Candidates flushed on arrival alone would show up in `added` too early.
    script.holding = QStringLiteral("setRemoteDescription");
    signalFrom("hs", "offer", Json{{"sdp", "v=0 offer"}, {"type", "offer"}}, "host");
    EXPECT_TRUE(pc->added.empty()) << "nothing goes in before the description";
    script.release();
    // Both waiting candidates went in, first come first; the checks by index below depend on that
    // order.
    ASSERT_EQ(pc->added.size(), 2u);
    EXPECT_EQ(pc->added[0].candidate, QStringLiteral("candidate:1 1 udp 1 127.0.0.1 5000 typ host"));
    EXPECT_EQ(pc->added[0].sdpMLineIndex, 0) << "an index written as text reads as the number";
    EXPECT_EQ(pc->added[0].sdpMid, QStringLiteral("0"));
    EXPECT_EQ(pc->added[1].sdpMLineIndex, 1);
    // This one has no "sdpMid"; the line index alone is enough for it to be applied.
    signalFrom("hs", "ice", Json{{"candidate", "candidate:3"}, {"sdpMLineIndex", 0}}, "host");
    ASSERT_EQ(pc->added.size(), 3u) << "after the description a candidate goes in at once";
}

TEST_F(BroadcastMediaTest, AViewerAnswersFromAConnectionWithoutTracks)
{
    viewerJoined();
    // The payload has no "type", yet the description is applied as an offer, so the type can be
    // taken from the kind of signal.
    signalFrom("hs", "offer", Json{{"sdp", "v=0 offer"}}, "host");
    auto pc = std::dynamic_pointer_cast<FakePeerConnection>(media->peerOf(QStringLiteral("hs")));
    ASSERT_TRUE(pc);
    EXPECT_TRUE(pc->senders.empty());
    EXPECT_EQ(script.log.filter(QStringLiteral("addTrack")).size(), 0);
    EXPECT_EQ(layer->captures.size(), 0u) << "a viewer captures nothing";
    ASSERT_EQ(pc->remote.size(), 1u);
    EXPECT_EQ(pc->remote[0].type, QStringLiteral("offer"));
    ASSERT_EQ(sentOf("answer", "hs"), 1);
    EXPECT_EQ(sent.back().payload["type"], "answer");
    // Its own candidates go back to the socket that offered.
    pc->gather(QStringLiteral("candidate:9"), 0);
    ASSERT_EQ(sentOf("ice", "hs"), 1);
    EXPECT_EQ(sent.back().payload["sdpMLineIndex"], 0);
}

TEST_F(BroadcastMediaTest, AViewerTakingTheStageOffersOnConnectionsOfItsOwnAndKeepsWatchingTheHost)
{
    using Side = BroadcastPeerMedia::PeerSide;
    // One socket can have two connections here, told apart by side: the one that answers the
    // other's offers and the one that sends offers of its own.
    const auto connection = [&](const char *socketId, Side side) {
        return std::dynamic_pointer_cast<FakePeerConnection>(media->peerOf(QString::fromLatin1(socketId), side));
    };
    configure("viewer");
    // Only the microphone is permitted, which is why the sending connection has a single sender
    // later on.
    const Json invited = Json::array({Json{{"userId", "viewer"}, {"status", "invited"}, {"role", "speaker"},
                                           {"mediaMode", "audio"},
                                           {"permissions", {{"microphone", true}, {"camera", false}, {"screen", false}}}}});
    broadcast = liveBroadcast("video", Json{{"speakers", invited}});
    joinPublishing = false;
    ASSERT_EQ(runTask(service->join(QStringLiteral("b1"))), std::nullopt);
    signalFrom("hs", "offer", Json{{"sdp", "v=0 offer"}}, "host");
    const auto watching = connection("hs", Side::answering);
    ASSERT_TRUE(watching);
    receive("hs", "video");
    // The renderer is waited for by running the event loop, since it may not be there as soon as
    // the track arrives.
    ASSERT_TRUE(processEventsUntil([&] { return media->remoteRenderer(QStringLiteral("hs")) != nullptr; }));

    Json onStage = invited;
    onStage[0]["status"] = "active";
    // The acceptance names two sockets, "hs" and "s2". The host's is already being watched, so it
    // shows whether the offer gets a separate connection.
    acceptAnswer = Json{{"success", true}, {"broadcast", liveBroadcast("video", Json{{"speakers", onStage}})},
                        {"publishing", true}, {"viewers", Json::array({"hs", "s2"})}};
    ASSERT_EQ(runTask(service->acceptInvite()), std::nullopt);
    ASSERT_TRUE(service->publishing());
    // The own sound goes out on a connection of its own to every socket,
    // the host's included; the one the host offered on stays as it was.
    const auto sending = connection("hs", Side::offering);
    ASSERT_TRUE(sending);
    EXPECT_NE(sending, watching);
    EXPECT_TRUE(connection("s2", Side::offering));
    EXPECT_EQ(sentOf("offer", "hs"), 1);
    EXPECT_EQ(sentOf("offer", "s2"), 1);
    EXPECT_TRUE(watching->offerConstraints.empty()) << "nothing is offered from the side that only answered";
    EXPECT_TRUE(watching->senders.empty());
    EXPECT_EQ(sending->senders.size(), 1u);
    EXPECT_EQ(media->remoteRenderer(QStringLiteral("hs")) != nullptr, true) << "the host's picture stays";

    // The host offers again (its camera came back): answered where it
    // watches, and the new track shows.
    signalFrom("hs", "offer", Json{{"sdp", "v=0 offer again"}}, "host");
    // The repeated offer lands on the watching side: its descriptions go from 1 to 2, while the
    // sending side still has none.
    ASSERT_EQ(watching->remote.size(), 2u);
    EXPECT_EQ(sentOf("answer", "hs"), 2);
    EXPECT_TRUE(sending->remote.empty());
    const MediaTrackPtr again = receive("hs", "video");
    ASSERT_TRUE(processEventsUntil([&] {
        // Having a renderer is not enough, as the old picture already provided one. The stream it
        // shows must contain the newly received track.
        const VideoRenderer *shown = media->remoteRenderer(QStringLiteral("hs"));
        if (!shown || !shown->source())
            return false;
        const auto tracks = shown->source()->videoTracks();
        return std::find(tracks.begin(), tracks.end(), again) != tracks.end();
    })) << "a track the host sends after the acceptance reaches the stage";

    // The host's answer and each candidate find the connection they belong to.
    answerFrom("hs");
    ASSERT_EQ(sending->remote.size(), 1u);
    EXPECT_EQ(sending->remote[0].type, QStringLiteral("answer"));
    EXPECT_EQ(watching->remote.size(), 2u);
    // Remembered because only the growth by one matters in the checks below.
    const std::size_t watchingAdded = watching->added.size();
    // The "side" names the sender's end, so it is crossed over here: the host's "offer" candidate
    // belongs to the connection that answers, and its "answer" candidate to the one that offered.
    signalFrom("hs", "ice", Json{{"candidate", "candidate:7"}, {"sdpMLineIndex", 0}, {"side", "offer"}}, "host");
    signalFrom("hs", "ice", Json{{"candidate", "candidate:8"}, {"sdpMLineIndex", 0}, {"side", "answer"}}, "host");
    ASSERT_EQ(watching->added.size(), watchingAdded + 1);
    EXPECT_EQ(watching->added.back().candidate, QStringLiteral("candidate:7"));
    ASSERT_EQ(sending->added.size(), 1u);
    EXPECT_EQ(sending->added.back().candidate, QStringLiteral("candidate:8"));
    sending->gather(QStringLiteral("candidate:o"), 0);
    // Outgoing candidates name the own side, which lets the receiver do the same crossing.
    EXPECT_EQ(sent.back().payload["side"], "offer");
    watching->gather(QStringLiteral("candidate:a"), 0);
    EXPECT_EQ(sent.back().payload["side"], "answer");

    // The host's socket leaving closes both.
    service->onViewerLeft(Json{{"broadcastId", "b1"}, {"socketId", "hs"}, {"userId", "host"}});
    EXPECT_FALSE(media->hasPeer(QStringLiteral("hs")));
    EXPECT_EQ(media->remoteRenderer(QStringLiteral("hs")), nullptr);
}

TEST_F(BroadcastMediaTest, CameraOnAndAModeSwitchOfferAgainToEveryPeer)
{
    hostLive("video");
    auto one = viewerJoins("s1");
    auto two = viewerJoins("s2");
    // Both offers have to be answered before the camera is touched; an offer still waiting would
    // turn the next one into a remembered repeat.
    answerFrom("s1");
    answerFrom("s2");
    ASSERT_EQ(sentOf("offer"), 2);
    service->toggleCamera();
    EXPECT_FALSE(service->cameraEnabled());
    // The track stays in the stream and is only disabled, so the connection's lines do not change
    // and no new offer is needed.
    EXPECT_FALSE(ownStream()->videoTracks().front()->enabled());
    EXPECT_EQ(sentOf("offer"), 2) << "turning the camera off offers nothing";
    // Turning it on again sends each peer one more offer, from 1 to 2.
    service->toggleCamera();
    EXPECT_TRUE(ownStream()->videoTracks().front()->enabled());
    EXPECT_EQ(sentOf("offer", "s1"), 2);
    EXPECT_EQ(sentOf("offer", "s2"), 2);
    // Finishes this exchange so that the offers of the mode switch go out at once, as the third.
    answerFrom("s1");
    answerFrom("s2");

    const MediaTrackPtr oldVoice = ownStream()->audioTracks().front();
    ASSERT_EQ(runTask(service->changeMediaMode(QStringLiteral("screen"))), std::nullopt);
    EXPECT_EQ(sentOf("offer", "s1"), 3);
    EXPECT_EQ(sentOf("offer", "s2"), 3);
    // The senders carry the display's tracks now, on the same lines.
    ASSERT_EQ(one->senders.size(), 2u);
    const MediaTrackPtr newVideo = ownStream()->videoTracks().front();
    const bool videoReplaced = std::any_of(one->senders.begin(), one->senders.end(),
                                           [&](const auto &s) { return s->current == newVideo; });
    EXPECT_TRUE(videoReplaced);
    // The switch also brings a new microphone track, so nothing may hold on to the old one across
    // a mode change.
    EXPECT_NE(ownStream()->audioTracks().front(), oldVoice);
    EXPECT_EQ(requests.back().first, QStringLiteral("channel_broadcast:media"));
}

TEST_F(BroadcastMediaTest, ScreenWhileSharingSwitchesToAudioAndReportsIt)
{
    hostLive("screen");
    ASSERT_TRUE(media->hasLocalVideo());
    // The reply to the mode request carries this broadcast, so it must already say "audio", the
    // mode that asking for the screen a second time turns into.
    broadcast = liveBroadcast("audio");
    ASSERT_EQ(runTask(service->changeMediaMode(QStringLiteral("screen"))), std::nullopt);
    EXPECT_EQ(requests.back().first, QStringLiteral("channel_broadcast:media"));
    EXPECT_EQ(requests.back().second["mediaMode"], "audio");
    EXPECT_EQ(modeChanges, QStringList{QStringLiteral("audio")});
    EXPECT_FALSE(media->hasLocalVideo());
    EXPECT_FALSE(service->cameraEnabled());
    // Sound only: the camera switch has nothing to turn on.
    service->toggleCamera();
    EXPECT_FALSE(service->cameraEnabled());
}

TEST_F(BroadcastMediaTest, AScreenShareWithoutAMicrophoneStartsWithVideoOnly)
{
    // Set before going live, as the microphone is asked for during the start.
    layer->microphoneGivesNoTrack = true;
    hostLive("screen");
    ASSERT_TRUE(ownStream());
    EXPECT_EQ(ownStream()->videoTracks().size(), 1u);
    EXPECT_TRUE(ownStream()->audioTracks().empty());
    // For a screen share this flag stands for the shared picture, so it is on although no camera
    // is in use.
    EXPECT_TRUE(service->cameraEnabled());
    EXPECT_EQ(script.liveStreams, 1) << "the empty microphone stream is released";
    auto pc = viewerJoins("s1");
    ASSERT_TRUE(pc);
    // Only the display's track is sent; no sender is made for the absent voice.
    EXPECT_EQ(pc->senders.size(), 1u);
    EXPECT_EQ(sentOf("offer", "s1"), 1);
}

TEST_F(BroadcastMediaTest, AWithdrawnCameraFallsBackToAudioAndWithoutTheMicrophoneToNothing)
{
    struct Case {
        const char *name;
        bool microphone;
        bool streamAfter;
        bool mutedAfter;
    };
    // Losing the camera alone leaves an unmuted voice. Losing both leaves no stream, and the state
    // then reads as muted.
    const Case cases[] = {{"camera withdrawn", true, true, false}, {"camera and microphone withdrawn", false, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh service, so the fixture is rebuilt by hand. This replaces the
        // one made before the test body; the recording members are not rebuilt and are cleared
        // below.
        SetUp();
        sent.clear();
        requests.clear();
        configure("speaker");
        const Json speakerOn = Json::array({Json{{"userId", "speaker"}, {"status", "active"}, {"role", "speaker"},
                                                 {"mediaMode", "video"},
                                                 {"permissions", {{"microphone", true}, {"camera", true}, {"screen", false}}}}});
        // The broadcast's mode is audio while the speaker's own is video. Local video at the join
        // shows that the speaker's entry decides what is captured.
        broadcast = liveBroadcast("audio", Json{{"speakers", speakerOn}});
        joinPublishing = true;
        ASSERT_EQ(runTask(service->join(QStringLiteral("b1"))), std::nullopt);
        ASSERT_TRUE(media->hasLocalVideo());
        Json withdrawn = speakerOn;
        withdrawn[0]["permissions"] = Json{{"microphone", c.microphone}, {"camera", false}, {"screen", false}};
        // The reduced permissions have to be known first, because the event below triggers the
        // change of media by them.
        service->applyBroadcastPayload(liveBroadcast("audio", Json{{"speakers", withdrawn}}));
        // The event still names video and unmuted. The permissions outweigh it: without the camera
        // it comes down to audio, without the microphone to nothing.
        service->onMediaPermission(Json{{"broadcastId", "b1"}, {"mediaMode", "video"}, {"muted", false}});
        EXPECT_TRUE(processEventsUntil([&] { return !media->hasLocalVideo(); }));
        EXPECT_EQ(media->hasLocalStream(), c.streamAfter);
        EXPECT_EQ(service->muted(), c.mutedAfter);
        EXPECT_FALSE(service->cameraEnabled());
        if (c.streamAfter) {
            ASSERT_EQ(ownStream()->audioTracks().size(), 1u);
            EXPECT_TRUE(ownStream()->audioTracks().front()->enabled());
        }
        // Ends this case's service; after the last case the fixture's own TearDown finds nothing
        // left to do.
        TearDown();
    }
}

TEST_F(BroadcastMediaTest, PausedDisablesEveryTrackAndResumeRestoresThemByTheFlags)
{
    hostLive("video");
    viewerJoins("s1", "guest");
    // Two received and two own tracks are held by pointer, so the checks follow the same tracks
    // through the pause and all the cases.
    const MediaTrackPtr heard = receive("s1", "audio");
    const MediaTrackPtr seen = receive("s1", "video");
    ASSERT_TRUE(media->remoteRenderer(QStringLiteral("s1")));
    const MediaTrackPtr voice = ownStream()->audioTracks().front();
    const MediaTrackPtr camera = ownStream()->videoTracks().front();

    service->applyBroadcastPayload(liveBroadcast("video", Json{{"paused", true}}));
    for (const MediaTrackPtr &track : {voice, camera, heard, seen})
        EXPECT_FALSE(track->enabled()) << track->kind().toStdString();

    struct Case {
        const char *name;
        bool mute;
        bool cameraOff;
        bool audioMuted;
        bool videoHidden;
    };
    const Case cases[] = {
        {"resumed", false, false, false, false},
        {"resumed muted", true, false, false, false},
        {"resumed with the camera off", false, true, false, false},
        {"resumed with the sound muted for all", false, false, true, false},
        {"resumed with the picture hidden for all", false, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The mute and camera states carry over from case to case, so a toggle is made only where
        // the state differs from the wanted one. "resumed muted" mutes, and the case after it
        // unmutes again.
        if (service->muted() != c.mute)
            service->toggleMute();
        // `cameraEnabled()` and `cameraOff` are opposites, so equal values mean the state is
        // wrong. With the camera on and `cameraOff` true, both are true and the toggle runs.
        if (service->cameraEnabled() == c.cameraOff)
            service->toggleCamera();
        service->applyBroadcastPayload(
            liveBroadcast("video", Json{{"paused", false}, {"audioMuted", c.audioMuted}, {"videoHidden", c.videoHidden}}));
        // Own tracks need both the own flag and the broadcast's flag to allow them. In "resumed
        // muted" the voice is `!true && !false`, so off, while the other three tracks are on.
        EXPECT_EQ(voice->enabled(), !c.mute && !c.audioMuted);
        EXPECT_EQ(camera->enabled(), !c.cameraOff && !c.videoHidden);
        // Received tracks follow the broadcast's flags alone; muting oneself must not silence the
        // others.
        EXPECT_EQ(heard->enabled(), !c.audioMuted);
        EXPECT_EQ(seen->enabled(), !c.videoHidden);
    }
}

TEST_F(BroadcastMediaTest, AReconnectClosesEveryPeerAndJoinsAgainWithoutCapturing)
{
    hostLive("video");
    auto one = viewerJoins("s1");
    auto two = viewerJoins("s2");
    // The pointer is kept so that the check below proves it is the same stream, not an equal new
    // one.
    const MediaStreamPtr before = media->localStream();
    const std::size_t captures = layer->captures.size();
    const int joinsBefore = joins();
    ASSERT_EQ(runTask(service->restartMedia()), std::nullopt);
    EXPECT_TRUE(one->closed);
    EXPECT_TRUE(two->closed);
    // Stays at zero after the new join because the reply lists no viewers.
    EXPECT_EQ(media->peerCount(), 0u);
    EXPECT_EQ(joins(), joinsBefore + 1);
    EXPECT_EQ(layer->captures.size(), captures);
    EXPECT_EQ(media->localStream(), before);
    // The viewers the new join names are offered the same stream again.
    auto again = viewerJoins("s1");
    ASSERT_TRUE(again);
    EXPECT_NE(again, one);
    // `sent` is never cleared here, so the total is one offer from before the reconnect and one
    // after it.
    EXPECT_EQ(sentOf("offer", "s1"), 2);
}

TEST_F(BroadcastMediaTest, GoingBackstageKeepsTheOwnStream)
{
    configure("speaker");
    const Json active = Json::array({Json{{"userId", "speaker"}, {"status", "active"}, {"role", "speaker"}, {"mediaMode", "audio"},
                                          {"permissions", {{"microphone", true}, {"camera", false}, {"screen", false}}}}});
    broadcast = liveBroadcast("audio", Json{{"speakers", active}});
    joinPublishing = true;
    ASSERT_EQ(runTask(service->join(QStringLiteral("b1"))), std::nullopt);
    auto pc = viewerJoins("s1");
    ASSERT_TRUE(pc);
    const MediaStreamPtr own = media->localStream();
    ASSERT_TRUE(own);
    Json backstage = active;
    backstage[0]["status"] = "backstage";
    // The event below leads to a new join, and its reply is built from these members, so they are
    // changed first.
    broadcast = liveBroadcast("audio", Json{{"speakers", backstage}});
    joinPublishing = false;
    const int joinsBefore = joins();
    service->onGoBackstage(Json{{"broadcastId", "b1"}, {"broadcast", broadcast}});
    // The handler returns before the new join is done, so the test runs the event loop until the
    // request is seen.
    EXPECT_TRUE(processEventsUntil([&] { return joins() == joinsBefore + 1; }));
    EXPECT_FALSE(service->publishing());
    // The peers go because nothing is published from backstage, but the capture is kept, so
    // returning to the stage needs no new one.
    EXPECT_TRUE(pc->closed);
    EXPECT_EQ(media->localStream(), own);
    // The same pointer could still hold a stopped track, so the track itself is checked as well.
    EXPECT_FALSE(std::dynamic_pointer_cast<FakeTrack>(ownStream()->audioTracks().front())->stopped);
}

TEST_F(BroadcastMediaTest, TwoSocketsOfOneUserKeepTheTrackersEntryWhenOneCloses)
{
    viewerJoined();
    // Two sockets with the same user id make two peers but share one entry in the activity
    // tracker, which is kept by user.
    signalFrom("a", "ice", Json{{"candidate", "candidate:1"}}, "speaker");
    signalFrom("b", "ice", Json{{"candidate", "candidate:2"}}, "speaker");
    ASSERT_TRUE(media->hasPeer(QStringLiteral("a")));
    ASSERT_TRUE(media->hasPeer(QStringLiteral("b")));
    media->speakerActivity().noteActivity(QStringLiteral("speaker"), 1);
    // The event names only the socket, so the user has to be found from the peer being closed.
    service->onViewerLeft(Json{{"broadcastId", "b1"}, {"socketId", "a"}});
    EXPECT_FALSE(media->hasPeer(QStringLiteral("a")));
    // Socket "b" still belongs to the user. The entry may go only with the last socket, as checked
    // after the second leave.
    EXPECT_TRUE(media->speakerActivity().knows(QStringLiteral("speaker")));
    service->onViewerLeft(Json{{"broadcastId", "b1"}, {"socketId", "b"}});
    EXPECT_FALSE(media->speakerActivity().knows(QStringLiteral("speaker")));
}

TEST_F(BroadcastMediaTest, VideoFeedsPutTheHostFirstAndKeepTheRestInOrder)
{
    configure("speaker");
    const Json active = Json::array({Json{{"userId", "speaker"}, {"status", "active"}, {"role", "speaker"}, {"mediaMode", "video"},
                                          {"permissions", {{"microphone", true}, {"camera", true}, {"screen", false}}}}});
    broadcast = liveBroadcast("video", Json{{"speakers", active}});
    joinPublishing = true;
    ASSERT_EQ(runTask(service->join(QStringLiteral("b1"))), std::nullopt);
    // The guest comes before the host on purpose: the host's first place in the list cannot then
    // be the result of arrival order.
    signalFrom("guest-socket", "offer", Json{{"sdp", "v=0"}}, "guest");
    signalFrom("host-socket", "offer", Json{{"sdp", "v=0"}}, "host");
    // No user id is given, so the feed is identified by its socket, "anon".
    signalFrom("anon", "offer", Json{{"sdp", "v=0"}});
    receive("guest-socket", "video");
    receive("host-socket", "video");
    receive("anon", "video");
    const std::vector<ChannelBroadcastVideoFeed> feeds = service->videoFeeds();
    QStringList ids;
    for (const ChannelBroadcastVideoFeed &feed : feeds)
        ids << feed.id + (feed.isLocal ? QStringLiteral("*") : QString());
    // The sockets arrived as guest, host, anon, but after the host comes "anon" and then "guest",
    // so the rest is not in order of arrival. The own picture, marked with a star, is last.
    EXPECT_EQ(ids, QStringList({QStringLiteral("host"), QStringLiteral("anon"), QStringLiteral("guest"),
                                QStringLiteral("speaker*")}));
    for (const ChannelBroadcastVideoFeed &feed : feeds)
        EXPECT_TRUE(feed.renderer && feed.renderer->source());
    EXPECT_EQ(feeds.back().renderer, service->localRenderer());
    // A socket that leaves takes its picture with it.
    service->onViewerLeft(Json{{"broadcastId", "b1"}, {"socketId", "host-socket"}});
    // Four feeds less the host's leave three, and the next in order moves to the front.
    EXPECT_EQ(service->videoFeeds().size(), 3u);
    EXPECT_EQ(service->videoFeeds().front().id, QStringLiteral("anon"));
}

TEST_F(BroadcastMediaTest, AGenerationEndedDuringCaptureReleasesWhatWasCaptured)
{
    configure("host");
    broadcast = liveBroadcast("video");
    // Parks the start in the middle of the capture, so the session can be ended while a stream is
    // still on its way.
    script.holding = QStringLiteral("getUserMedia");
    Text result = QStringLiteral("unset");
    bool done = false;
    // The lambda captures nothing and takes references as parameters. Parameters live in the
    // coroutine's frame, while captures would be lost with the temporary lambda at its first
    // suspension. The referenced locals must outlive the task, hence the wait for `done`.
    spawnDetached([](ChannelBroadcastService &s, Text &out, bool &finished) -> QCoro::Task<> {
        out = co_await s.start(QStringLiteral("c1"), QStringLiteral("video"), QStringLiteral("Эфир"));
        finished = true;
    }(*service, result, done));
    // Disconnecting before the capture is really parked would test a different path, so the test
    // waits for the held step first.
    ASSERT_TRUE(processEventsUntil([&] { return script.held != nullptr; }));
    runTask(service->disconnect());
    // The stream is delivered only now, to a session that has already ended; it must be released
    // and not become the local stream.
    script.release();
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_FALSE(media->hasLocalStream());
    EXPECT_EQ(script.liveStreams, 0) << "the stream captured late is released";
    // An early end is reported to the caller as a text, not as a successful start.
    EXPECT_TRUE(result.has_value());
    EXPECT_FALSE(service->joined());
}

} // namespace
} // namespace testing
} // namespace velmina
