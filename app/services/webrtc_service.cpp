/*
 * Runs one call's media: captures the microphone and camera, builds the peer connection, exchanges
 * descriptions and candidates through the `sendSignal` callback and tears it all down again.
 * `m_generation` ties the asynchronous steps together: a start, a teardown and `dispose` each
 * raise it, and a step that finds its own number outdated after a wait gives up. Local candidates
 * are held until the description is sent, remote ones until the remote description is applied.
 * Lost connections are recovered by ICE restarts with a growing delay. After `closeMedia` a new
 * call can start; after `dispose` none can.
 */
#include "services/webrtc_service.h"

#include "l10n/tr.h"
#include "services/call_audio_ownership.h"
#include "utils/async.h"

#include <QtCore/QDebug>
#include <algorithm>
#include <stdexcept>

namespace velmina {

namespace {

[[noreturn]] void throwMediaClosed() { throw std::runtime_error("CALL_MEDIA_CLOSED"); }

// Absent `sdpMid` and `sdpMLineIndex` are sent as explicit nulls, so both keys are present in the
// message either way.
Json candidateJson(const IceCandidateValue &c)
{
    Json value{{"candidate", toStd(c.candidate)}};
    value["sdpMid"] = c.sdpMid ? Json(toStd(*c.sdpMid)) : Json(nullptr);
    value["sdpMLineIndex"] = c.sdpMLineIndex ? Json(*c.sdpMLineIndex) : Json(nullptr);
    return value;
}

// Anything but an object gives an empty SDP with the default type; a missing type alone is filled
// in from `defaultType`.
SessionDescription readDescription(const Json &map, const char *defaultType)
{
    const QString type = map.is_object() ? readText(map, {"type"}) : QString();
    return SessionDescription{map.is_object() ? readText(map, {"sdp"}) : QString(),
                              type.isEmpty() ? QString::fromLatin1(defaultType) : type};
}

void stopAndDispose(const MediaStreamPtr &stream)
{
    if (!stream)
        return;
    for (const MediaTrackPtr &track : stream->audioTracks())
        track->stop();
    for (const MediaTrackPtr &track : stream->videoTracks())
        track->stop();
    stream->dispose();
}

// Runs one release step and swallows what it throws, so a device that fails to stop does not keep
// the later steps from running. `what` names the step in the log.
void cleanupStep(const char *what, const std::function<void()> &step)
{
    try {
        step();
    } catch (const std::exception &error) {
        qDebug().noquote() << "[CallAudio] cleanup continued:" << what << error.what();
    } catch (...) {
        qDebug().noquote() << "[CallAudio] cleanup continued:" << what;
    }
}

} // namespace

// Without a given factory the system one is made. The renderers are created here but initialised
// later by `ensureRenderers`, when a stream with video first needs them.
WebRTCService::WebRTCService(Clock &clock, Json defaultIceServers, std::unique_ptr<PeerConnectionFactory> factory,
                             QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_defaultIceServers(std::move(defaultIceServers))
    , m_factory(factory ? std::move(factory) : makeSystemPeerConnectionFactory(CaptureSources{}))
{
    m_localRenderer = m_factory->createRenderer();
    m_remoteRenderer = m_factory->createRenderer();
}

WebRTCService::~WebRTCService()
{
    // `dispose` comes first because it still uses the members; clearing `*m_alive` afterwards
    // tells coroutines and handlers that hold a copy of the pointer to leave this object alone.
    if (!m_closed)
        dispose();
    *m_alive = false;
}

bool WebRTCService::isPeerConnected() const
{
    return m_peerConnection && m_peerConnection->connectionState() == QLatin1String("connected");
}

// Silent after `dispose`, so late steps may call it without waking listeners.
void WebRTCService::notify()
{
    if (!m_closed)
        Q_EMIT changed();
}

void WebRTCService::log(const QString &line) const
{
    if (m_callbacks.onLog)
        m_callbacks.onLog(line);
}

void WebRTCService::checkGeneration(int generation) const
{
    // Called after waits: a teardown or newer call may have raised `m_generation` meanwhile, and
    // going on would touch its connection and streams. A step started as 3 throws once the member
    // says 4.
    if (m_generation != generation)
        throwMediaClosed();
}

// Lets a running teardown finish before a new call fills the members, since its last steps clear
// the ids, queues and flags. It loops because another teardown may have begun by the time the wait
// ends.
QCoro::Task<> WebRTCService::waitForTeardown()
{
    while (m_teardown) {
        const SharedTask<bool> running = *m_teardown;
        auto waiting = running.result();
        try {
            co_await std::move(waiting);
        } catch (const WaitCancelled &) {
            // A cancelled wait has to reach the caller; a failed teardown has ended all the same
            // and is passed over.
            throw;
        } catch (...) {
        }
        // Another waiter or a newer run may already have changed `m_teardown`, so it is cleared
        // only if it is still the run waited for.
        if (m_teardown && m_teardown->sameRun(running))
            m_teardown.reset();
    }
}

// A missing callback, a failed fetch and an answer that is not an object give an empty object, and
// the callers then go on with the servers they have.
QCoro::Task<Json> WebRTCService::loadIceConfiguration()
{
    if (!m_callbacks.fetchIceConfiguration)
        co_return Json::object();
    try {
        auto fetching = m_callbacks.fetchIceConfiguration();
        Json config = co_await std::move(fetching);
        co_return config.is_object() ? config : Json::object();
    } catch (const WaitCancelled &) {
        throw;
    } catch (...) {
        co_return Json::object();
    }
}

// An unwanted kind is an explicit false. The sizes and frame rate are `ideal` values, so a camera
// that lacks them can still be opened.
Json WebRTCService::constraintsForCapture(bool audio, bool video) const
{
    Json constraints;
    constraints["audio"] = audio ? Json{{"echoCancellation", true}, {"noiseSuppression", true}, {"autoGainControl", true}}
                                 : Json(false);
    constraints["video"] = video ? Json{{"width", {{"ideal", 1280}}}, {"height", {{"ideal", 720}}},
                                        {"frameRate", {{"ideal", 24}}}}
                                 : Json(false);
    return constraints;
}

// Used for the first connection and again by `restartIce`, so a restart replaces the servers and
// leaves the policies as they were.
Json WebRTCService::connectionConfiguration(const Json &servers) const
{
    return Json{{"iceServers", servers}, {"iceTransportPolicy", "all"}, {"bundlePolicy", "max-bundle"},
                {"rtcpMuxPolicy", "require"}, {"iceCandidatePoolSize", 0}};
}

// ---- starting and answering

QCoro::Task<> WebRTCService::startCall(QString callSessionId, QString chatId, QString peerId, bool video)
{
    // Order matters: the old teardown ends, the generation rises, and then the ids are set. The
    // capture comes before the connection, so when it throws no connection has been made yet.
    auto waiting = waitForTeardown();
    co_await std::move(waiting);
    if (m_closed)
        throwMediaClosed();
    const int g = ++m_generation;
    m_peerId = peerId;
    m_chatId = chatId;
    m_callSessionId = callSessionId;
    m_videoUsed = video;
    m_remoteVideoEnabled = video;
    // Loads while the capture runs.
    auto ice = std::make_shared<SharedTask<Json>>(loadIceConfiguration());
    auto opening = openLocalMedia(g, video);
    co_await std::move(opening);
    auto creating = createPeerConnection(g, ice);
    co_await std::move(creating);
    auto adding = addLocalTracks(g);
    co_await std::move(adding);
    checkGeneration(g);
    const PeerConnectionPtr pc = m_peerConnection;
    auto offering = pc->createOffer(Json{{"offerToReceiveAudio", true}, {"offerToReceiveVideo", video}});
    const SessionDescription offer = co_await std::move(offering);
    checkGeneration(g);
    // Setting the local description starts candidate gathering. With the flag down, candidates
    // wait in `m_queuedLocalCandidates` and do not reach the peer ahead of the offer.
    m_descriptionSent = false;
    auto setting = pc->setLocalDescription(offer);
    co_await std::move(setting);
    checkGeneration(g);
    auto sending = sendLocalDescription(QStringLiteral("call_offer"), "offer", offer, g,
                                        Json{{"to", toStd(m_peerId)}, {"chatId", toStd(m_chatId)}, {"isVideo", video},
                                             {"callSessionId", toStd(m_callSessionId)}});
    co_await std::move(sending);
}

QCoro::Task<> WebRTCService::answerCall(QString callSessionId, QString chatId, bool video, Json offer, QString callerId)
{
    auto waiting = waitForTeardown();
    co_await std::move(waiting);
    if (m_closed)
        throwMediaClosed();
    const int g = ++m_generation;
    m_peerId = callerId;
    m_chatId = chatId;
    m_callSessionId = callSessionId;
    m_videoUsed = video;
    m_remoteVideoEnabled = video;
    auto ice = std::make_shared<SharedTask<Json>>(loadIceConfiguration());
    auto opening = openLocalMedia(g, video);
    co_await std::move(opening);
    auto creating = createPeerConnection(g, ice);
    co_await std::move(creating);
    checkGeneration(g);
    const PeerConnectionPtr pc = m_peerConnection;
    // The remote description first: the answer's media lines follow the offer's.
    auto remote = pc->setRemoteDescription(readDescription(offer, "offer"));
    co_await std::move(remote);
    checkGeneration(g);
    // From here `addRemoteCandidate` hands candidates to the connection directly; those that came
    // in earlier, before the call was answered for instance, are applied next.
    m_remoteDescriptionSet = true;
    auto applying = applyPendingRemoteCandidates(g);
    co_await std::move(applying);
    auto adding = addLocalTracks(g);
    co_await std::move(adding);
    checkGeneration(g);
    auto answering = pc->createAnswer();
    const SessionDescription answer = co_await std::move(answering);
    checkGeneration(g);
    m_descriptionSent = false;
    auto setting = pc->setLocalDescription(answer);
    co_await std::move(setting);
    checkGeneration(g);
    auto sending = sendLocalDescription(QStringLiteral("call_answer"), "answer", answer, g,
                                        Json{{"to", toStd(callerId)},
                                             {"chatId", toStd(chatId.isEmpty() ? m_chatId : chatId)},
                                             {"callSessionId", toStd(m_callSessionId)}});
    co_await std::move(sending);
    notify();
}

// Takes the audio devices for call `g`, then captures and stores the local stream. The order is
// ringtone off, audio claimed, devices chosen, capture opened; each wait is followed by a check,
// since the call may end during it.
QCoro::Task<> WebRTCService::openLocalMedia(int g, bool video)
{
    if (m_stopRingtone) {
        auto stopping = m_stopRingtone();
        co_await std::move(stopping);
        checkGeneration(g);
    }
    if (m_callAudio) {
        // An earlier start's claim is given up first. The token is a fresh object per start, so
        // its address sets this claim apart from the earlier one.
        if (m_audioClaim)
            m_callAudio->unclaim(m_audioClaim.get());
        m_audioClaim = std::make_shared<int>(g);
        const std::shared_ptr<bool> alive = m_alive;
        auto claiming = m_callAudio->claim(m_audioClaim.get());
        co_await std::move(claiming);
        if (!*alive)
            throwMediaClosed();
        checkGeneration(g);
    }
    m_speakerphoneOn = video;
    if (m_localStream)
        stopAndDispose(std::exchange(m_localStream, nullptr));
    // The output is made with the capture (its echo canceller listens to
    // it): the speaker is told with the microphone.
    m_factory->setAudioDevices(preferredInputDevice, preferredOutputDevice);
    auto capturing = m_factory->getUserMedia(constraintsForCapture(true, video));
    const MediaStreamPtr stream = co_await std::move(capturing);
    // The new stream is not in `m_localStream` yet, so no teardown can find it: it has to be
    // released here, or the microphone would stay open.
    if (m_generation != g) {
        stopAndDispose(stream);
        throwMediaClosed();
    }
    m_localStream = stream;
    if (!stream->videoTracks().empty()) {
        auto ensuring = ensureRenderers();
        co_await std::move(ensuring);
        // By now a teardown may have taken the stream already, or a newer call stored its own; the
        // member is cleared only where it still holds this one.
        if (m_generation != g) {
            stopAndDispose(stream);
            if (m_localStream == stream)
                m_localStream.reset();
            throwMediaClosed();
        }
        m_localRenderer->setSource(stream);
    }
    // Both flags follow what was captured, not just what was asked: a video call without a camera
    // goes on as audio with `m_cameraMissing` set.
    m_videoEnabled = video && !stream->videoTracks().empty();
    m_cameraMissing = video && stream->videoTracks().empty();
    for (const MediaTrackPtr &track : stream->audioTracks()) {
        track->setEnabled(true);
        if (track->chosenDeviceMissing()) {
            log(QStringLiteral("the chosen microphone is not there: the default captures"));
            if (m_callbacks.onChosenDeviceMissing)
                m_callbacks.onChosenDeviceMissing(true);
        }
    }
    checkGeneration(g);
    // No output route is switched on this platform: a device change needs
    // nothing more than a look at the state.
    m_factory->setDeviceChangeHandler([this, alive = m_alive] {
        if (*alive)
            notify();
    });
    if (m_generation != g || m_localStream != stream)
        throwMediaClosed();
    m_micMuted = false;
    notify();
}

QCoro::Task<> WebRTCService::createPeerConnection(int g, std::shared_ptr<SharedTask<Json>> configuration)
{
    // An existing connection is kept. Otherwise the servers come from the fetched configuration,
    // or from the defaults when normalising leaves none.
    if (m_peerConnection)
        co_return;
    auto loading = configuration->result();
    const Json config = co_await std::move(loading);
    checkGeneration(g);
    static const Json kNone = Json::array();
    const Json *given = config.is_object() ? readArray(config, {"iceServers"}) : nullptr;
    Json servers = normalizeIceServers(given ? *given : kNone, m_defaultIceServers);
    if (servers.empty())
        servers = m_defaultIceServers.is_array() ? m_defaultIceServers : Json::array();
    auto creating = m_factory->createPeerConnection(
        connectionConfiguration(servers),
        Json{{"mandatory", Json::object()}, {"optional", Json::array({Json{{"DtlsSrtpKeyAgreement", true}}})}});
    const PeerConnectionPtr pc = co_await std::move(creating);
    // The connection was finished after its call ended, or another one is already in place. No
    // member refers to it, so it is closed here before the step fails.
    if (m_generation != g || m_peerConnection) {
        auto closing = pc->close();
        co_await std::move(closing);
        throwMediaClosed();
    }
    m_peerConnection = pc;
    PeerConnection *raw = pc.get();
    const std::shared_ptr<bool> alive = m_alive;
    // Tested first in each handler. `*alive` leads the chain, so members are not read after
    // destruction. `raw` is compared, not owned, which keeps the handlers from holding their own
    // connection alive.
    auto current = [this, alive, g, raw] { return *alive && m_generation == g && m_peerConnection.get() == raw; };
    pc->setHandlers(PeerConnection::Handlers{
        .onIceCandidate =
            [this, current](IceCandidateValue candidate) {
                if (current())
                    onLocalCandidate(candidate);
            },
        .onTrack =
            [this, current, g](MediaTrackPtr track, std::vector<MediaStreamPtr> streams) {
                if (current())
                    spawnDetached(onRemoteTrack(g, m_peerConnection, std::move(track), std::move(streams)));
            },
        .onIceConnectionState =
            [this, current, g, raw](QString state) {
                if (current())
                    onIceConnectionState(g, raw, state);
            },
        .onConnectionState =
            [this, current, g, raw](QString state) {
                if (current())
                    onConnectionState(g, raw, state);
            },
    });
}

// Adds the audio tracks, then the video ones. The stream is held in a local, and the generation is
// checked before `m_peerConnection` is used, because a teardown sets that member to null.
QCoro::Task<> WebRTCService::addLocalTracks(int g)
{
    const MediaStreamPtr stream = m_localStream;
    if (!stream)
        co_return;
    std::vector<MediaTrackPtr> tracks = stream->audioTracks();
    for (const MediaTrackPtr &track : stream->videoTracks())
        tracks.push_back(track);
    for (const MediaTrackPtr &track : tracks) {
        checkGeneration(g);
        auto adding = m_peerConnection->addTrack(track, stream);
        RtpSenderPtr sender = co_await std::move(adding);
        checkGeneration(g);
        // Kept so that `toggleVideo` can exchange the camera track without adding a second sender.
        if (track->kind() == QLatin1String("video"))
            m_videoSender = std::move(sender);
    }
}

// Sends the description as the connection now holds it, then releases the waiting candidates.
// `base` brings the address and the event's own fields; the description is put in under `key`.
QCoro::Task<> WebRTCService::sendLocalDescription(QString event, const char *key, SessionDescription description,
                                                  int g, Json base)
{
    const PeerConnectionPtr pc = m_peerConnection;
    if (!pc)
        co_return;
    try {
        // The stored description may already contain candidates gathered since it was set; if it
        // cannot be read or is empty, the one passed in is sent.
        auto reading = pc->localDescription();
        const std::optional<SessionDescription> current = co_await std::move(reading);
        if (current && !current->sdp.isEmpty())
            description = *current;
    } catch (const WaitCancelled &) {
        throw;
    } catch (...) {
    }
    if (m_generation != g || m_peerConnection != pc)
        throwMediaClosed();
    base[key] = description.toJson();
    if (m_callbacks.sendSignal)
        m_callbacks.sendSignal(event, base);
    // Raised after the signal went out, so the peer is sent the description before the candidates.
    // The exchange empties the queue in one go, and its entries follow in arrival order.
    m_descriptionSent = true;
    const auto queued = std::exchange(m_queuedLocalCandidates, {});
    for (const IceCandidateValue &candidate : queued)
        sendCandidate(candidate);
}

// ---- candidates

void WebRTCService::onLocalCandidate(const IceCandidateValue &candidate)
{
    if (m_peerId.isEmpty())
        return;
    // The first distinct candidates are also remembered until the answer arrives, then sent once
    // more by `resendEarlyCandidates`, which reaches a peer that was not listening at first. Empty
    // candidates, repeats and those past kMaxEarlyCandidates are left out.
    if (!m_earlyCandidatesResent && !candidate.candidate.isEmpty()
        && m_earlyLocalCandidates.size() < static_cast<std::size_t>(kMaxEarlyCandidates)
        && std::find(m_earlyLocalCandidates.begin(), m_earlyLocalCandidates.end(), candidate)
               == m_earlyLocalCandidates.end())
        m_earlyLocalCandidates.push_back(candidate);
    if (!m_descriptionSent) {
        // A full queue drops the newcomer; `addRemoteCandidate` drops its oldest entry instead.
        if (m_queuedLocalCandidates.size() < static_cast<std::size_t>(kMaxQueuedCandidates))
            m_queuedLocalCandidates.push_back(candidate);
        return;
    }
    sendCandidate(candidate);
}

void WebRTCService::sendCandidate(const IceCandidateValue &candidate)
{
    if (!m_callbacks.sendSignal)
        return;
    m_callbacks.sendSignal(QStringLiteral("ice_candidate"),
                           Json{{"to", toStd(m_peerId)}, {"chatId", toStd(m_chatId)},
                                {"candidate", candidateJson(candidate)}, {"callSessionId", toStd(m_callSessionId)}});
}

void WebRTCService::resendEarlyCandidates()
{
    if (m_earlyCandidatesResent)
        return;
    // The flag makes this happen once per call and also stops `onLocalCandidate` from collecting
    // more; `runTeardown` lowers it for the next call.
    m_earlyCandidatesResent = true;
    const auto early = std::exchange(m_earlyLocalCandidates, {});
    for (const IceCandidateValue &candidate : early)
        sendCandidate(candidate);
}

QCoro::Task<> WebRTCService::addRemoteCandidate(Json candidate)
{
    IceCandidateValue value;
    value.candidate = readText(candidate, {"candidate"});
    if (const Json *mid = field(candidate, "sdpMid"))
        value.sdpMid = textForm(*mid);
    if (const auto index = readInt(candidate, {"sdpMLineIndex"}))
        value.sdpMLineIndex = static_cast<int>(*index);
    // A candidate may arrive before the connection exists or before its remote description is set,
    // when it cannot be added yet; it is then kept for `applyPendingRemoteCandidates`.
    if (!m_peerConnection || !m_remoteDescriptionSet) {
        if (m_pendingRemoteCandidates.size() >= static_cast<std::size_t>(kMaxQueuedCandidates))
            m_pendingRemoteCandidates.pop_front();
        m_pendingRemoteCandidates.push_back(std::move(value));
        co_return;
    }
    auto adding = m_peerConnection->addCandidate(std::move(value));
    co_await std::move(adding);
}

QCoro::Task<> WebRTCService::applyPendingRemoteCandidates(int g)
{
    const PeerConnectionPtr pc = m_peerConnection;
    if (!pc || !m_remoteDescriptionSet)
        co_return;
    // Taking the whole queue out first leaves the loop untouched by candidates that arrive during
    // its waits; with `m_remoteDescriptionSet` up, those go directly to the connection.
    const auto pending = std::exchange(m_pendingRemoteCandidates, {});
    for (const IceCandidateValue &candidate : pending) {
        if (m_generation != g || m_peerConnection != pc)
            co_return;
        try {
            auto adding = pc->addCandidate(candidate);
            co_await std::move(adding);
        } catch (const WaitCancelled &) {
            throw;
        } catch (...) {
            // A candidate the connection refuses is skipped.
        }
    }
}

// ---- answers and remote media

QCoro::Task<> WebRTCService::handleAnswer(Json answer)
{
    const PeerConnectionPtr pc = m_peerConnection;
    if (!pc)
        co_return;
    const SessionDescription description = readDescription(answer, "answer");
    // The generation is part of the key, so the same SDP counts as a repeat within one call but is
    // applied afresh in the next.
    const std::pair<int, QString> key{m_generation, description.sdp};
    if (m_lastAnswerKey == key)
        co_return;
    const int g = m_generation;
    // Noted before the wait: the same answer delivered again while the first
    // is still being applied must not be applied a second time.
    m_lastAnswerKey = key;
    try {
        auto setting = pc->setRemoteDescription(description);
        co_await std::move(setting);
    } catch (...) {
        // A failed answer is forgotten so a second delivery can try again, unless another answer
        // has been noted in the meantime.
        if (m_lastAnswerKey == key)
            m_lastAnswerKey.reset();
        throw;
    }
    if (m_generation != g || m_peerConnection != pc)
        co_return;
    // Candidates can be added now that the remote description is set, and the peer, having
    // answered, is there to receive the early local ones.
    m_remoteDescriptionSet = true;
    resendEarlyCandidates();
    auto applying = applyPendingRemoteCandidates(g);
    co_await std::move(applying);
    auto attaching = attachRemoteStreams(g, pc);
    co_await std::move(attaching);
    notify();
}

// Finds or makes the stream a received track belongs to, reports missing output devices and
// connects video to the remote renderer. It runs once per track, so an audio and a video track may
// both be in here, interleaved at the waits.
QCoro::Task<> WebRTCService::onRemoteTrack(int g, PeerConnectionPtr pc, MediaTrackPtr track,
                                           std::vector<MediaStreamPtr> streams)
{
    auto current = [&] { return !m_closed && m_generation == g && m_peerConnection == pc; };
    MediaStreamPtr stream;
    if (!streams.empty()) {
        stream = streams.front();
        m_remoteStream = stream;
    } else {
        if (m_remoteStream) {
            stream = m_remoteStream;
        } else {
            // A track without a stream joins one made here. Its creation is shared, so audio and
            // video arriving together end up in the same stream and not in two.
            if (!m_remoteStreamCreation)
                m_remoteStreamCreation.emplace(m_factory->createLocalMediaStream(
                    QStringLiteral("remote-") + QString::number(m_clock.nowMillis())));
            const SharedTask<MediaStreamPtr> creation = *m_remoteStreamCreation;
            MediaStreamPtr made;
            try {
                auto waiting = creation.result();
                made = co_await std::move(waiting);
            } catch (...) {
                co_return;
            }
            if (m_remoteStreamCreation && m_remoteStreamCreation->sameRun(creation))
                m_remoteStreamCreation.reset();
            if (!current()) {
                if (made && made != m_remoteStream)
                    made->dispose();
                co_return;
            }
            // The first waiter stores the stream and the second finds it in place. If a different
            // one was stored meanwhile, the stream made here is surplus and is disposed of.
            if (!m_remoteStream)
                m_remoteStream = made;
            else if (made != m_remoteStream)
                made->dispose();
            stream = m_remoteStream;
        }
        try {
            stream->addTrack(track);
        } catch (...) {
            co_return;
        }
    }
    if (!current() || m_remoteStream != stream)
        co_return;
    // Told once per call: the flag stays up until `runTeardown`, so a second audio track does not
    // repeat the message. The chosen speaker below has a flag of its own.
    if (track->kind() == QLatin1String("audio") && track->unheard() && !m_outputMissingTold) {
        m_outputMissingTold = true;
        log(QStringLiteral("received audio has no output device"));
        if (m_callbacks.onOutputMissing)
            m_callbacks.onOutputMissing();
    }
    if (track->kind() == QLatin1String("audio") && track->chosenDeviceMissing() && !m_chosenOutputMissingTold) {
        m_chosenOutputMissingTold = true;
        log(QStringLiteral("the chosen speaker is not there: the default plays"));
        if (m_callbacks.onChosenDeviceMissing)
            m_callbacks.onChosenDeviceMissing(false);
    }
    if (!stream->videoTracks().empty()) {
        auto ensuring = ensureRenderers();
        co_await std::move(ensuring);
        // The first initialisation may take a while; by then the call or the stream can be
        // another, whose picture must not be replaced.
        if (!current() || m_remoteStream != stream)
            co_return;
        m_remoteRenderer->setSource(stream);
    }
    m_remoteVideoEnabled = m_videoUsed || !stream->videoTracks().empty();
    notify();
}

QCoro::Task<> WebRTCService::attachRemoteStreams(int g, PeerConnectionPtr pc)
{
    const auto streams = pc->remoteStreams();
    if (streams.empty())
        co_return;
    m_remoteStream = streams.front();
    if (m_remoteStream->videoTracks().empty())
        co_return;
    const MediaStreamPtr stream = m_remoteStream;
    auto ensuring = ensureRenderers();
    co_await std::move(ensuring);
    if (m_generation == g && m_peerConnection == pc)
        m_remoteRenderer->setSource(stream);
    m_remoteVideoEnabled = true;
}

// Overlapping callers share one initialisation through `m_renderersInit`. It is cleared when done,
// and after a failure as well, so the next caller can try again.
QCoro::Task<> WebRTCService::ensureRenderers()
{
    if (m_renderersReady)
        co_return;
    if (!m_renderersInit)
        m_renderersInit.emplace(completing(initRenderers()));
    const SharedTask<bool> running = *m_renderersInit;
    try {
        auto waiting = running.result();
        co_await std::move(waiting);
    } catch (...) {
        if (m_renderersInit && m_renderersInit->sameRun(running))
            m_renderersInit.reset();
        throw;
    }
    if (m_renderersInit && m_renderersInit->sameRun(running))
        m_renderersInit.reset();
}

QCoro::Task<> WebRTCService::initRenderers()
{
    const std::shared_ptr<bool> alive = m_alive;
    auto remote = m_remoteRenderer->initialize();
    co_await std::move(remote);
    if (!*alive)
        co_return;
    try {
        auto local = m_localRenderer->initialize();
        co_await std::move(local);
    } catch (...) {
        // Both renderers are ready or neither is: when the local one fails, the remote one already
        // set up is undone.
        if (*alive)
            m_remoteRenderer->dispose();
        throw;
    }
    if (!*alive)
        co_return;
    // `dispose` frees renderers only when `m_renderersReady` is set, which it was not during this
    // run, so they are freed here.
    if (m_closed) {
        m_remoteRenderer->dispose();
        m_localRenderer->dispose();
        co_return;
    }
    m_renderersReady = true;
    notify();
}

// ---- teardown and disposal

QCoro::Task<> WebRTCService::closeMedia(bool disposeRenderers)
{
    // `mine` is the run this caller waits for: a new teardown, the one already running or, when
    // the renderers must go too and a run is under way, a further run after it.
    std::optional<SharedTask<bool>> mine;
    if (!m_teardown) {
        m_teardown.emplace(completing(runTeardown(disposeRenderers)));
        mine = m_teardown;
    } else if (disposeRenderers) {
        // The renderers go once the running teardown has ended.
        mine.emplace(completing(teardownAfter(*m_teardown, true)));
    } else {
        mine = m_teardown;
    }
    auto waiting = mine->result();
    co_await std::move(waiting);
    if (m_teardown && m_teardown->sameRun(*mine))
        m_teardown.reset();
}

QCoro::Task<> WebRTCService::teardownAfter(SharedTask<bool> running, bool disposeRenderers)
{
    // The earlier run's error belongs to its own caller; the second pass takes place either way.
    try {
        auto waiting = running.result();
        co_await std::move(waiting);
    } catch (...) {
    }
    auto again = runTeardown(disposeRenderers);
    co_await std::move(again);
}

void WebRTCService::resetQuality()
{
    m_audioLevel = 0.0;
    m_qualityLevel = 0;
    m_roundTripMs.reset();
}

// Returns the service to its idle state, ready for another call. The connection and streams are
// moved into locals before the first wait, and failures of single release steps are logged, so one
// broken device does not leave the rest open.
QCoro::Task<> WebRTCService::runTeardown(bool disposeRenderers)
{
    // The claim is taken out of the member at once; a claim made later belongs to another call and
    // is not released at the end of this run.
    const std::shared_ptr<int> claim = std::exchange(m_audioClaim, nullptr);
    CallAudioOwnership *audio = m_callAudio;
    const std::shared_ptr<bool> alive = m_alive;
    // Raised before anything is closed, so that running steps and the handlers of the old
    // connection stop acting on it.
    ++m_generation;
    try {
        m_factory->setDeviceChangeHandler(nullptr);
        m_speakerphoneSwitch.reset();
        m_remoteStreamCreation.reset();
        cancelIceRestart();
        m_iceRestartAttempts = 0;
        resetQuality();
        const PeerConnectionPtr pc = std::exchange(m_peerConnection, nullptr);
        const MediaStreamPtr local = std::exchange(m_localStream, nullptr);
        const MediaStreamPtr remote = std::exchange(m_remoteStream, nullptr);
        if (pc) {
            try {
                auto closing = pc->close();
                co_await std::move(closing);
            } catch (const std::exception &error) {
                qDebug().noquote() << "[CallAudio] cleanup continued:" << error.what();
            } catch (...) {
                qDebug().noquote() << "[CallAudio] cleanup continued: close";
            }
            if (!*alive)
                co_return;
        }
        if (local) {
            cleanupStep("stop", [&] {
                for (const MediaTrackPtr &track : local->audioTracks())
                    track->stop();
                for (const MediaTrackPtr &track : local->videoTracks())
                    track->stop();
            });
            cleanupStep("dispose", [&] { local->dispose(); });
        }
        if (remote && remote != local)
            cleanupStep("dispose remote", [&] { remote->dispose(); });
        if (m_renderersReady) {
            m_localRenderer->setSource(nullptr);
            m_remoteRenderer->setSource(nullptr);
        }
        // These lines wipe the call's data after the wait for `close`, which is why `startCall`
        // and `answerCall` wait for the teardown before they set theirs.
        m_pendingRemoteCandidates.clear();
        m_queuedLocalCandidates.clear();
        m_earlyLocalCandidates.clear();
        m_earlyCandidatesResent = false;
        m_descriptionSent = false;
        m_remoteDescriptionSet = false;
        m_peerId.clear();
        m_chatId.clear();
        m_callSessionId.clear();
        m_lastAnswerKey.reset();
        m_videoSender.reset();
        m_micMuted = m_videoEnabled = m_cameraMissing = m_remoteVideoEnabled = m_videoUsed = false;
        m_outputMissingTold = m_chosenOutputMissingTold = false;
        m_speakerphoneOn = m_hasExternalAudioDevice = false;
        if (disposeRenderers) {
            // An initialisation still running sets `m_renderersReady` at its end; waiting for it
            // first keeps the renderers from becoming ready after they were due to be freed.
            if (m_renderersInit) {
                const SharedTask<bool> running = *m_renderersInit;
                try {
                    auto waiting = running.result();
                    co_await std::move(waiting);
                } catch (...) {
                }
                if (!*alive)
                    co_return;
            }
            if (m_renderersReady) {
                m_localRenderer->dispose();
                m_remoteRenderer->dispose();
                m_renderersReady = false;
            }
        }
        notify();
    } catch (...) {
        if (*alive && audio && claim)
            audio->unclaim(claim.get());
        throw;
    }
    // Given up last, once the capture has been stopped; the catch above does the same, so a failed
    // teardown does not keep the claim.
    if (*alive && audio && claim)
        audio->unclaim(claim.get());
}

// The synchronous end, also used by the destructor: it waits for nothing, and `m_closed` stays
// set, so later starts throw and `notify` is silent. A second call does nothing.
void WebRTCService::dispose()
{
    if (m_closed)
        return;
    resetQuality();
    m_closed = true;
    if (m_callAudio && m_audioClaim)
        m_callAudio->unclaim(m_audioClaim.get());
    m_audioClaim.reset();
    ++m_generation;
    m_speakerphoneSwitch.reset();
    cancelIceRestart();
    m_remoteStreamCreation.reset();
    m_factory->setDeviceChangeHandler(nullptr);
    if (const PeerConnectionPtr pc = std::exchange(m_peerConnection, nullptr)) {
        // The coroutine owns the connection through its parameter and uses no member, so the
        // closing can finish after the service is gone.
        spawnDetached([](PeerConnectionPtr connection) -> QCoro::Task<> {
            try {
                auto closing = connection->close();
                co_await std::move(closing);
            } catch (...) {
            }
        }(pc));
    }
    const MediaStreamPtr local = std::exchange(m_localStream, nullptr);
    const MediaStreamPtr remote = std::exchange(m_remoteStream, nullptr);
    cleanupStep("dispose local", [&] { stopAndDispose(local); });
    if (remote && remote != local)
        cleanupStep("dispose remote", [&] { remote->dispose(); });
    if (m_renderersReady) {
        m_localRenderer->dispose();
        m_remoteRenderer->dispose();
        m_renderersReady = false;
    }
    // Without arguments this cuts the listeners of this object's signals, so none of them is
    // called from here on.
    disconnect();
}

// ---- in-call controls

void WebRTCService::sendVideoState(bool enabled)
{
    if (m_peerId.isEmpty() || !m_callbacks.sendSignal)
        return;
    m_callbacks.sendSignal(QStringLiteral("call_video_state"),
                           Json{{"to", toStd(m_peerId)}, {"chatId", toStd(m_chatId)}, {"enabled", enabled},
                                {"callSessionId", toStd(m_callSessionId)}});
}

void WebRTCService::preferSpeakerForVideo() { m_speakerphoneOn = true; }

void WebRTCService::setRemoteVideoEnabled(bool enabled)
{
    m_remoteVideoEnabled = enabled;
    notify();
}

void WebRTCService::toggleMicrophone()
{
    if (!m_localStream)
        return;
    const auto tracks = m_localStream->audioTracks();
    if (tracks.empty())
        return;
    // The first track decides and the rest follow, so tracks that differ end up alike: if the
    // first is on, all go off and `m_micMuted` becomes true.
    const bool wasEnabled = tracks.front()->enabled();
    for (const MediaTrackPtr &track : tracks)
        track->setEnabled(!wasEnabled);
    m_micMuted = wasEnabled;
    notify();
}

// Returns an error text, or none on success. A press during a running switch joins that switch:
// from off, two quick presses turn the speaker on once and do not cancel each other out.
QCoro::Task<std::optional<QString>> WebRTCService::toggleSpeakerphone()
{
    if (m_closed || !m_localStream || !m_peerConnection)
        co_return l10n::tr(QStringLiteral("Нет активного звонка"));
    if (!m_speakerphoneSwitch) {
        // No output route is switched on this platform: the switch is the flag.
        auto run = [](WebRTCService *self, bool on) -> QCoro::Task<std::optional<QString>> {
            // The pause lets `m_speakerphoneSwitch` be stored before the switch ends, so the
            // `notify` after it shows the switch as running.
            auto turning = nextTurn();
            co_await std::move(turning);
            self->m_speakerphoneOn = on;
            self->notify();
            co_return std::nullopt;
        };
        m_speakerphoneSwitch.emplace(run(this, !m_speakerphoneOn));
        notify();
    }
    const SharedTask<std::optional<QString>> running = *m_speakerphoneSwitch;
    const std::shared_ptr<bool> alive = m_alive;
    auto waiting = running.result();
    std::optional<QString> result = co_await std::move(waiting);
    // Several callers may wake from the same run; the first clears it, and the others find it gone
    // or replaced by a newer one.
    if (*alive && m_speakerphoneSwitch && m_speakerphoneSwitch->sameRun(running)) {
        m_speakerphoneSwitch.reset();
        notify();
    }
    co_return result;
}

// Three cases: a camera in use is switched off, an existing track is switched on again, and
// without a track the camera is opened and the call renegotiated. Returns none on success, else an
// error text.
QCoro::Task<std::optional<QString>> WebRTCService::toggleVideo()
{
    if (!m_peerConnection || !m_localStream)
        co_return l10n::tr(QStringLiteral("Нет активного звонка"));
    const int g = m_generation;
    const PeerConnectionPtr pc = m_peerConnection;
    const MediaStreamPtr local = m_localStream;
    const std::shared_ptr<bool> alive = m_alive;
    auto current = [&] { return *alive && m_generation == g && m_peerConnection == pc && m_localStream == local; };
    const QString ended = l10n::tr(QStringLiteral("Звонок уже завершён"));

    if (m_videoEnabled) {
        // The track is disabled, not removed: switching on again needs no new capture and no new
        // offer.
        for (const MediaTrackPtr &track : local->videoTracks())
            track->setEnabled(false);
        m_videoEnabled = false;
        sendVideoState(false);
        notify();
        co_return std::nullopt;
    }
    if (!local->videoTracks().empty()) {
        const MediaTrackPtr track = local->videoTracks().front();
        track->setEnabled(true);
        if (m_videoSender) {
            auto replacing = m_videoSender->replaceTrack(track);
            co_await std::move(replacing);
        }
        if (!current()) {
            track->setEnabled(false);
            co_return ended;
        }
        m_videoEnabled = m_videoUsed = true;
        sendVideoState(true);
        preferSpeakerForVideo();
        notify();
        co_return std::nullopt;
    }

    MediaStreamPtr captured;
    MediaTrackPtr track;
    bool announced = false;
    // Remembered because a failure after `m_videoUsed` was raised has to put the old value back;
    // in a call that has been audio so far that is false.
    const bool videoUsedBefore = m_videoUsed;
    try {
        auto capturing = m_factory->getUserMedia(constraintsForCapture(false, true));
        captured = co_await std::move(capturing);
        if (!current()) {
            stopAndDispose(captured);
            co_return ended;
        }
        if (captured->videoTracks().empty())
            throw std::runtime_error("no video track");
        track = captured->videoTracks().front();
        local->addTrack(track);
        // Undoes the steps so far for a call that ended during a wait: the track leaves the local
        // stream it was added to, and the capture is disposed of.
        auto dropTrack = [&] {
            track->stop();
            local->removeTrack(track);
            captured->dispose();
        };
        auto ensuring = ensureRenderers();
        co_await std::move(ensuring);
        if (!current()) {
            dropTrack();
            co_return ended;
        }
        m_localRenderer->setSource(local);
        if (!m_videoSender) {
            auto adding = pc->addTrack(track, local);
            RtpSenderPtr sender = co_await std::move(adding);
            if (current())
                m_videoSender = std::move(sender);
        } else {
            auto replacing = m_videoSender->replaceTrack(track);
            co_await std::move(replacing);
        }
        if (!current()) {
            dropTrack();
            co_return ended;
        }
        m_videoEnabled = m_videoUsed = true;
        sendVideoState(true);
        // From here the peer has been told, so a later failure has to send the opposite as well.
        announced = true;
        preferSpeakerForVideo();
        if (!current())
            co_return ended;
        // The peer learns of the new track from a further offer; `isRenegotiation` marks it as
        // part of the running call.
        if (!m_peerId.isEmpty()) {
            auto offering = pc->createOffer(Json{{"offerToReceiveAudio", true}, {"offerToReceiveVideo", true}});
            const SessionDescription offer = co_await std::move(offering);
            if (!current())
                co_return ended;
            m_descriptionSent = false;
            auto setting = pc->setLocalDescription(offer);
            co_await std::move(setting);
            if (!current())
                co_return ended;
            auto sending = sendLocalDescription(QStringLiteral("call_offer"), "offer", offer, g,
                                                Json{{"to", toStd(m_peerId)}, {"chatId", toStd(m_chatId)},
                                                     {"isVideo", true}, {"isRenegotiation", true},
                                                     {"callSessionId", toStd(m_callSessionId)}});
            co_await std::move(sending);
        }
        notify();
        co_return std::nullopt;
    } catch (const WaitCancelled &) {
        throw;
    } catch (const std::exception &error) {
        qDebug().noquote() << "toggleVideo: getUserMedia/renegotiation failed:" << error.what();
    } catch (...) {
        qDebug().noquote() << "toggleVideo: getUserMedia/renegotiation failed";
    }
    if (!*alive)
        co_return l10n::tr(QStringLiteral("Камера недоступна"));
    // A camera the other party cannot receive is taken back: it must not
    // stay on and announced while nothing of it arrives.
    if (track && current()) {
        track->stop();
        local->removeTrack(track);
        // The sender stays, emptied, so the next attempt takes the `replaceTrack` way.
        if (m_videoSender) {
            try {
                auto replacing = m_videoSender->replaceTrack(nullptr);
                co_await std::move(replacing);
            } catch (...) {
            }
        }
        // Reached with the flag up when the failure came after the camera was marked as on; the
        // earlier state is restored, and `announced` decides whether the peer is told.
        if (*alive && m_videoEnabled && m_generation == g) {
            m_videoEnabled = false;
            m_videoUsed = videoUsedBefore;
            if (announced)
                sendVideoState(false);
        }
    }
    if (captured)
        captured->dispose();
    if (*alive)
        notify();
    co_return l10n::tr(QStringLiteral("Камера недоступна"));
}

QCoro::Task<> WebRTCService::handleRenegotiationOffer(QString callSessionId, QString chatId, QString from, bool video,
                                                      Json offer)
{
    const PeerConnectionPtr pc = m_peerConnection;
    if (!pc || from != m_peerId)
        co_return;
    const int g = m_generation;
    // An empty id keeps the present one. `video` can turn an audio call into a video call, but a
    // false does not turn it back.
    if (!callSessionId.isEmpty())
        m_callSessionId = callSessionId;
    if (video) {
        m_videoUsed = m_remoteVideoEnabled = true;
        preferSpeakerForVideo();
    }
    auto setting = pc->setRemoteDescription(readDescription(offer, "offer"));
    co_await std::move(setting);
    if (m_generation != g || m_peerConnection != pc)
        co_return;
    m_remoteDescriptionSet = true;
    auto applying = applyPendingRemoteCandidates(g);
    co_await std::move(applying);
    auto answering = pc->createAnswer();
    const SessionDescription answer = co_await std::move(answering);
    if (m_generation != g || m_peerConnection != pc)
        co_return;
    // Lowered again, as in `startCall`: candidates found while the answer is prepared wait until
    // it is sent.
    m_descriptionSent = false;
    auto local = pc->setLocalDescription(answer);
    co_await std::move(local);
    auto sending = sendLocalDescription(
        QStringLiteral("call_answer"), "answer", answer, g,
        Json{{"to", toStd(from)}, {"chatId", toStd(chatId.isEmpty() ? m_chatId : chatId)},
             {"callSessionId", toStd(m_callSessionId)}});
    co_await std::move(sending);
    auto attaching = attachRemoteStreams(g, pc);
    co_await std::move(attaching);
    notify();
}

// ---- recovery

void WebRTCService::onConnectionState(int, PeerConnection *, const QString &state)
{
    // "failed" asks for a restart at once, "disconnected" for one after the growing delay, since
    // such a break can heal by itself; "closed" just clears the quality values. Reaching
    // "connected" gives the full number of attempts back.
    log(QStringLiteral("pc ") + state);
    if (state == QLatin1String("failed")) {
        resetQuality();
        scheduleIceRestart(true);
    } else if (state == QLatin1String("connected")) {
        m_iceRestartAttempts = 0;
        cancelIceRestart();
    } else if (state == QLatin1String("disconnected") || state == QLatin1String("closed")) {
        resetQuality();
        if (state == QLatin1String("disconnected"))
            scheduleIceRestart();
    }
    if (m_callbacks.onMediaConnectionChanged)
        m_callbacks.onMediaConnectionChanged();
}

void WebRTCService::onIceConnectionState(int, PeerConnection *, const QString &state)
{
    // Reports from the ICE side, often for the same break as the handler above; a second request
    // is ignored while the first has a timer or an attempt running.
    log(QStringLiteral("ice ") + state);
    if (state == QLatin1String("failed") || state == QLatin1String("disconnected")) {
        scheduleIceRestart(state == QLatin1String("failed"));
    } else if (state == QLatin1String("connected") || state == QLatin1String("completed")) {
        m_iceRestartAttempts = 0;
        cancelIceRestart();
    }
}

void WebRTCService::cancelIceRestart()
{
    // Dropping the token does not stop an attempt already under way; that one goes by its own
    // checks. It does allow a new restart to be scheduled.
    if (m_iceRestartTimer)
        m_iceRestartTimer->cancel();
    m_iceRestartTimer.reset();
    m_iceRestartToken.reset();
}

void WebRTCService::onSignalingReconnected()
{
    if (!m_peerConnection)
        return;
    // With signaling back, offers can be delivered again, so a call that had used up its attempts
    // gets a new set.
    if (!isPeerConnected()) {
        m_iceRestartAttempts = 0;
        scheduleIceRestart();
    }
    if (m_callbacks.onMediaConnectionChanged)
        m_callbacks.onMediaConnectionChanged();
}

void WebRTCService::scheduleIceRestart(bool immediate, Duration minimumDelay)
{
    // One restart at a time: a pending timer or a running attempt makes this call do nothing, even
    // with `immediate`. At kMaxIceRestartAttempts nothing more is scheduled until the count is
    // reset.
    if (!m_peerConnection || isPeerConnected() || m_iceRestartTimer || m_iceRestartToken
        || m_iceRestartAttempts >= kMaxIceRestartAttempts)
        return;
    const int g = m_generation;
    Duration delay = Duration::zero();
    if (!immediate) {
        // Doubles per attempt: 0 gives 500 ms, 1 gives 1000, 3 gives 4000, and 6 gives 32000, cut
        // to 30000. The clamp on the exponent bounds the shift.
        const int exponent = std::clamp(m_iceRestartAttempts, 0, 6);
        const qint64 ms = std::clamp<qint64>(500LL << exponent, 500, 30'000);
        delay = std::chrono::milliseconds(ms);
    }
    delay = std::max(delay, minimumDelay);
    m_iceRestartTimer = m_clock.singleShot(delay, [this, alive = m_alive, g] {
        if (!*alive || m_generation != g)
            return;
        // Cleared before the attempt starts, because `scheduleIceRestart` refuses while a timer is
        // set and the attempt itself schedules the next one.
        m_iceRestartTimer.reset();
        spawnDetached(restartIce());
    });
}

// One attempt to revive the connection: fresh servers, an offer with new ICE credentials, then a
// follow-up timer if the connection is still down. It returns at once if there is nothing to
// restart or another attempt holds the token.
QCoro::Task<> WebRTCService::restartIce()
{
    const PeerConnectionPtr pc = m_peerConnection;
    const int g = m_generation;
    const QString peer = m_peerId, chat = m_chatId, session = m_callSessionId;
    if (!pc || peer.isEmpty() || m_iceRestartAttempts >= kMaxIceRestartAttempts || isPeerConnected()
        || m_iceRestartToken)
        co_return;
    // Identifies this attempt: at the end it clears `m_iceRestartToken` only if no cancel or newer
    // attempt has changed it.
    const auto token = std::make_shared<RestartToken>();
    m_iceRestartToken = token;
    const std::shared_ptr<bool> alive = m_alive;
    // The ids were copied at the start; comparing them keeps the offer from going out for a peer,
    // chat or session that has changed since.
    auto current = [&] {
        return *alive && !m_closed && m_generation == g && m_peerConnection == pc && m_peerId == peer
            && m_chatId == chat && m_callSessionId == session;
    };
    bool sent = false;
    bool socketDown = false;
    try {
        // Without signaling an offer could not be delivered, so no attempt is used up; the
        // follow-up below tries again later.
        if (m_callbacks.isSignalingConnected && !m_callbacks.isSignalingConnected()) {
            socketDown = true;
        } else {
            ++m_iceRestartAttempts;
            auto loading = loadIceConfiguration();
            const Json config = co_await std::move(loading);
            // Asked again after the waits that follow, as the connection may recover by itself; a
            // new offer would then disturb a working call.
            if (current() && !isPeerConnected()) {
                bool go = true;
                const Json *servers = readArray(config, {"iceServers"});
                // Without fetched servers the connection keeps the configuration it has.
                if (servers && !servers->empty()) {
                    auto setting = pc->setConfiguration(
                        connectionConfiguration(normalizeIceServers(*servers, m_defaultIceServers)));
                    co_await std::move(setting);
                    go = current() && !isPeerConnected();
                }
                if (go) {
                    auto offering = pc->createOffer(Json{{"iceRestart", true}});
                    const SessionDescription offer = co_await std::move(offering);
                    if (current() && !isPeerConnected()) {
                        m_descriptionSent = false;
                        auto local = pc->setLocalDescription(offer);
                        co_await std::move(local);
                        if (current()) {
                            auto sending = sendLocalDescription(
                                QStringLiteral("call_offer"), "offer", offer, g,
                                Json{{"to", toStd(peer)}, {"chatId", toStd(chat)}, {"isVideo", m_videoUsed},
                                     {"isRenegotiation", true}, {"callSessionId", toStd(session)}});
                            co_await std::move(sending);
                            sent = true;
                        }
                    }
                }
            }
        }
    } catch (const WaitCancelled &) {
        throw;
    } catch (...) {
        // An attempt that fails is one not sent; the back-off goes on.
    }
    if (!*alive)
        co_return;
    // Released before scheduling, which would refuse while the token is held.
    if (m_iceRestartToken == token)
        m_iceRestartToken.reset();
    if (current() && !isPeerConnected()) {
        const bool down = socketDown || (m_callbacks.isSignalingConnected && !m_callbacks.isSignalingConnected());
        // After an offer that was sent, or with signaling down, the next try comes after at least
        // 5 s. After one attempt the step is 1000 ms and is raised to 5000; after four it is 8000
        // and stays. An attempt that failed unsent waits for its step alone.
        scheduleIceRestart(false, (sent || down) ? Duration(std::chrono::seconds(5)) : Duration::zero());
    }
}

} // namespace velmina
