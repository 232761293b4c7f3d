/*
 * Runs a group-call session over a WebSocket and up to two peer connections, one for the own
 * tracks and one for those of the others. Frames enter through onFrame, which updates the
 * participant records or starts a coroutine, and requests leave through send. connect waits for
 * onJoin; setOwnTrack waits for the server's confirmation and then queues the track for
 * pumpPublisher. A failure, a leave, a new connect and the destructor all end in closeSocket. It
 * raises m_session first, and the media coroutines compare that number after a wait to drop work
 * of an ended session.
 */
#include "services/livekit/livekit_room.h"

#include "api/tls_recheck.h"
#include "services/livekit/livekit_signal_frames.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/completion.h"
#include "utils/json.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QUrlQuery>
#include <QtWebSockets/QWebSocket>
#include <deque>
#include <map>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcLiveKit, "livekit")

namespace velmina {

namespace {

namespace lk = velmina::livekit;

// The room's frames are small; a larger one is refused by the socket.
constexpr quint64 kMaxSignalFrame = 1 << 20;
// What the server's join leaves out.
constexpr int kDefaultPingIntervalSeconds = 10;
// With both defaults a ping goes out every 10 seconds and 20 seconds of silence end the room, so
// about one unanswered ping is tolerated.
constexpr int kDefaultPingTimeoutSeconds = 20;
// A track the server does not confirm in this time is not published.
constexpr Duration kPublishTimeout = 10s;
// Candidates kept for a connection whose remote description is not set yet.
constexpr std::size_t kMaxEarlyCandidates = 128;

// The two sides negotiate in opposite directions: this client makes the offers for the publisher,
// the server makes them for the subscriber.
enum class Side { publisher, subscriber };

// One remote track of the subscriber connection, as a renderer takes it.
class SubscribedStream final : public MediaStream {
public:
    SubscribedStream(QString label, MediaTrackPtr track)
        : m_label(std::move(label))
    {
        m_tracks.push_back(std::move(track));
    }
    QString label() const override { return m_label; }
    std::vector<MediaTrackPtr> audioTracks() const override { return of(QStringLiteral("audio")); }
    std::vector<MediaTrackPtr> videoTracks() const override { return of(QStringLiteral("video")); }
    void addTrack(MediaTrackPtr track) override
    {
        // A track already held is not added again, so a renderer does not get it twice.
        if (std::find(m_tracks.begin(), m_tracks.end(), track) == m_tracks.end())
            m_tracks.push_back(std::move(track));
    }
    void removeTrack(const MediaTrackPtr &track) override { std::erase(m_tracks, track); }
    // Lets go of the tracks without stopping them; stopping a capture is the work of stopStream.
    void dispose() override { m_tracks.clear(); }

private:
    // Builds a new list on each call, so a caller may walk it while tracks are added or removed.
    std::vector<MediaTrackPtr> of(const QString &kind) const
    {
        std::vector<MediaTrackPtr> out;
        for (const MediaTrackPtr &t : m_tracks)
            if (t->kind() == kind)
                out.push_back(t);
        return out;
    }
    QString m_label;
    std::vector<MediaTrackPtr> m_tracks;
};

// The candidate as the room's trickle carries it: a JSON text of
// {"candidate", "sdpMid", "sdpMLineIndex"}.
std::string candidateInitOf(const IceCandidateValue &candidate)
{
    // The media line fields are added when they are known and otherwise left out, not written as
    // null; candidateFromInit reads an absent field the same way.
    Json init{{"candidate", candidate.candidate.toStdString()}};
    if (candidate.sdpMid)
        init["sdpMid"] = candidate.sdpMid->toStdString();
    if (candidate.sdpMLineIndex)
        init["sdpMLineIndex"] = *candidate.sdpMLineIndex;
    return init.dump();
}

// The candidate text is required and its absence gives nullopt. The two media line fields are
// optional: one of the wrong type is passed over and the candidate is still used.
std::optional<IceCandidateValue> candidateFromInit(const std::string &text)
{
    const std::optional<Json> parsed = parseJson(std::string_view(text));
    // Looked up, never indexed: a const object's operator[] on a key the
    // peer left out reads past the end of its fields.
    const Json *candidate = parsed && parsed->is_object() ? field(*parsed, "candidate") : nullptr;
    if (!candidate || !candidate->is_string())
        return std::nullopt;
    IceCandidateValue value{readText(*parsed, {"candidate"}), std::nullopt, std::nullopt};
    if (const Json *mid = field(*parsed, "sdpMid"); mid && mid->is_string())
        value.sdpMid = readText(*parsed, {"sdpMid"});
    if (const Json *index = field(*parsed, "sdpMLineIndex"); index && index->is_number_integer()) {
        // Read as a wide integer and then checked against 0 to 1023, so a number too large for an
        // int is not cut down to a valid-looking line. For 1024 or -1 the index stays absent.
        const auto line = index->get<long long>();
        if (line >= 0 && line < 1024)
            value.sdpMLineIndex = static_cast<int>(line);
    }
    return value;
}

// The connection is taken by value: the coroutine's frame keeps it alive until closing has ended,
// even when the room has already let go of it.
QCoro::Task<> closeConnection(PeerConnectionPtr pc)
{
    auto closing = pc->close();
    co_await std::move(closing);
}

QString fromStd(const std::string &text) { return QString::fromStdString(text); }

// The server's updates refer to a participant by `sid`, while videoStream looks one up by the
// identity inside `participant`.
struct ParticipantRecord {
    QString sid;
    GroupCallParticipant participant;
};

// One object can serve several sessions one after another, since connect first ends whatever
// session is there. The coroutines hold a QPointer to the room, because the room may be deleted
// while they are suspended.
class LiveKitRoom final : public GroupCallRoom {
public:
    LiveKitRoom(Clock &clock, LiveKitRoomOptions options) : m_clock(clock), m_options(std::move(options)) {}

    ~LiveKitRoom() override { closeSocket(); }

    bool isConnected() const override { return m_connected; }

    // Returns when the server's join has been processed, not when the socket opens, and throws on
    // a bad address, an empty token, a refusal or a time-out. On success the participants known at
    // the join can be read at once.
    QCoro::Task<> connect(QString url, QString token) override
    {
        QUrl address(url.trimmed());
        if (address.scheme() != QStringLiteral("wss") || address.host().isEmpty())
            throw std::runtime_error("the room address is not wss");
        if (token.isEmpty())
            throw std::runtime_error("no room token");
        QString path = address.path();
        // One trailing slash is removed so that the suffix does not double it: an empty path
        // becomes "/rtc" and "/x/" becomes "/x/rtc".
        if (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        address.setPath(path + QStringLiteral("/rtc"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("access_token"), token);
        // Asks the server to send the others' tracks by itself, which is why no subscription
        // request is sent per track.
        query.addQueryItem(QStringLiteral("auto_subscribe"), QStringLiteral("1"));
        query.addQueryItem(QStringLiteral("protocol"), QStringLiteral("9"));
        // Replaces a query that the given address may have had.
        address.setQuery(query);

        // Ends an earlier session before the new socket exists, so a connect still waiting is
        // answered with false and its socket can no longer report here.
        closeSocket();
        m_joined = Completion<bool>();
        auto *ws = new QWebSocket();
        m_socket = ws;
        ws->setSslConfiguration(m_options.ssl);
        // Both limits are needed: a WebSocket message can be made of many frames, each of them
        // under the frame limit. The value is 1048576 bytes.
        ws->setMaxAllowedIncomingFrameSize(kMaxSignalFrame);
        ws->setMaxAllowedIncomingMessageSize(kMaxSignalFrame);
        QObject::connect(ws, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &frame) { onFrame(frame); });
        QObject::connect(ws, &QWebSocket::textMessageReceived, this,
                         [](const QString &) { qCInfo(lcLiveKit) << "text frame dropped"; });
        QObject::connect(ws, &QWebSocket::disconnected, this, [this, ws] {
            if (m_socket == ws)
                onClosed(QStringLiteral("closed by the server"));
        });
        // Certificate errors are waived when the chain checks out against the CA certificates in
        // the options for this host. Otherwise nothing is called and the socket refuses the
        // connection, as Qt does by default.
        QObject::connect(ws, &QWebSocket::sslErrors, this, [this, ws, host = address.host()](const QList<QSslError> &errors) {
            if (chainTrustedByOwnCas(errors, ws->sslConfiguration().peerCertificateChain(),
                                     m_options.ssl.caCertificates(), host))
                ws->ignoreSslErrors(errors);
        });
        // The timer lives in this coroutine. When it fires, onClosed records the reason and
        // closeSocket completes m_joined with false, which resumes the wait below.
        Timer timeout = m_clock.singleShot(std::chrono::milliseconds(m_options.joinTimeoutMs), [this, ws] {
            if (m_socket == ws)
                onClosed(QStringLiteral("no join answer"));
        });
        ws->open(address);
        // Set before the wait so that deletion of the room can be noticed after it; no member may
        // be touched until that has been checked.
        QPointer<LiveKitRoom> self(this);
        auto waiting = m_joined.wait();
        const bool joined = co_await std::move(waiting);
        if (!self)
            throw std::runtime_error("the room went away");
        timeout.reset();
        if (!joined)
            throw std::runtime_error(("the room refused the join: " + m_closeReason).toStdString());
    }

    std::optional<GroupCallParticipant> localParticipant() const override
    {
        if (!m_connected)
            return std::nullopt;
        // Publications are rebuilt from m_ownTracks, so the result also has tracks the server has
        // not confirmed yet, with an empty id. The map orders them by name: camera, microphone,
        // screen.
        GroupCallParticipant p = m_local.participant;
        p.publications.clear();
        for (const auto &[cid, publication] : m_ownTracks)
            p.publications.append(publication.publication);
        return p;
    }

    QList<GroupCallParticipant> remoteParticipants() const override
    {
        // A publication's track is there once its media arrived: the
        // snapshot the page rebuilds from changes with it, so a camera or a
        // screen shows as it comes.
        QList<GroupCallParticipant> list;
        for (const ParticipantRecord &record : m_remote) {
            GroupCallParticipant participant = record.participant;
            // Changed in the copy, not in the stored record: the track field is worked out anew on
            // each call from the media present at that moment.
            for (GroupCallTrackPublication &publication : participant.publications)
                publication.track = isSubscribed(publication.id) ? publication.id : QString();
            list.append(std::move(participant));
        }
        return list;
    }

    // The captures' constraints are made outside the coroutines: g++ 12
    // miscompiles a braced JSON list inside one.
    static Json microphoneCapture() { return Json{{"audio", true}, {"video", false}}; }
    static Json cameraCapture(const CameraCaptureOptions &options)
    {
        const Json video{{"facingMode", options.facing == CameraFacing::front ? "user" : "environment"},
                         {"width", options.width},
                         {"height", options.height},
                         {"frameRate", options.framesPerSecond}};
        return Json{{"audio", false}, {"video", video}};
    }
    static Json screenCapture(const ScreenCaptureOptions &options)
    {
        Json video{{"screen", true}, {"width", options.width}, {"height", options.height},
                   {"frameRate", options.framesPerSecond}};
        // Left out when empty, so the capture is not told of a source that was not chosen.
        if (!options.sourceId.isEmpty())
            video["sourceId"] = options.sourceId.toStdString();
        return Json{{"audio", false}, {"video", video}};
    }

    QCoro::Task<> setMicrophoneEnabled(bool enabled) override
    {
        // Sound has no picture size, so width and height are announced as 0.
        auto setting = setOwnTrack(QStringLiteral("microphone"), lk::AUDIO, lk::MICROPHONE, enabled, 0, 0,
                                   microphoneCapture());
        co_await std::move(setting);
    }

    QCoro::Task<> setCameraEnabled(bool enabled, CameraCaptureOptions options) override
    {
        auto setting = setOwnTrack(QStringLiteral("camera"), lk::VIDEO, lk::CAMERA, enabled, options.width,
                                   options.height, cameraCapture(options));
        co_await std::move(setting);
    }

    QCoro::Task<> setScreenShareEnabled(bool enabled, std::optional<ScreenCaptureOptions> options) override
    {
        // Options may be missing when the share is switched off; the defaults then fill arguments
        // that a switch-off does not use.
        const ScreenCaptureOptions chosen = options.value_or(ScreenCaptureOptions{});
        auto setting = setOwnTrack(QStringLiteral("screen"), lk::VIDEO, lk::SCREEN_SHARE, enabled, chosen.width,
                                   chosen.height, screenCapture(chosen));
        co_await std::move(setting);
    }

    // Finds a stream by participant and publication. An own one comes straight from the capture, a
    // remote one by way of its media line: publication id, then mid, then stream. The result is
    // null until a video track is really there.
    MediaStreamPtr videoStream(const QString &identity, const QString &publicationId) const override
    {
        if (!m_connected || publicationId.isEmpty())
            return {};
        const auto hasVideo = [](const MediaStreamPtr &stream) { return stream && !stream->videoTracks().empty(); };
        if (identity == m_local.participant.identity) {
            for (const auto &[cid, own] : m_ownTracks) {
                if (own.publication.id == publicationId && hasVideo(own.stream))
                    return own.stream;
            }
            return {};
        }
        for (const ParticipantRecord &record : m_remote) {
            if (record.participant.identity != identity)
                continue;
            // The publication must still be listed for the participant. noteMids adds entries and
            // does not remove them, so a media line can outlast the publication it was noted for.
            const bool published = std::any_of(record.participant.publications.begin(), record.participant.publications.end(),
                                               [&](const GroupCallTrackPublication &p) { return p.id == publicationId; });
            const auto mid = m_midOfTrack.find(publicationId);
            if (!published || mid == m_midOfTrack.end())
                return {};
            const auto stream = m_subscribed.find(mid->second);
            return stream != m_subscribed.end() && hasVideo(stream->second) ? stream->second : MediaStreamPtr();
        }
        return {};
    }

    // Sums over the remote streams present now. closeMedia clears them, so the total starts from
    // zero in a new session and callers should not expect it to keep rising.
    qint64 audioBuffersReceived() const override
    {
        qint64 total = 0;
        for (const auto &[mid, stream] : m_subscribed) {
            if (!stream)
                continue;
            for (const MediaTrackPtr &track : stream->audioTracks())
                total += track ? track->buffersReceived() : 0;
        }
        return total;
    }

    std::unique_ptr<VideoRenderer> createRenderer() const override
    {
        // A room built without media has no renderer to give, so callers must be ready for null.
        return m_options.media ? m_options.media->createRenderer() : nullptr;
    }

    QCoro::Task<> disconnect() override
    {
        // The leave request is flushed because closeSocket aborts the socket, which would discard
        // data still waiting to be written. A socket that has not joined yet has no session to
        // leave.
        if (m_socket && m_connected) {
            lk::SignalRequest request;
            request.mutable_leave()->set_can_reconnect(false);
            send(request);
            m_socket->flush();
        }
        // Remembered before closeSocket clears the flag, so that `changed` is raised only if there
        // was a connected session to end.
        const bool was = m_connected;
        closeSocket();
        if (was)
            Q_EMIT changed();
        co_return;
    }

    QCoro::Task<> dispose() override
    {
        // Closes like disconnect, but sends no leave request and raises no signal.
        closeSocket();
        co_return;
    }

private:
    // A record exists from the moment a track is announced. While publication.id is empty the
    // server has not confirmed it; onTrackPublished fills the id and completes `published`.
    struct OwnTrack {
        GroupCallTrackPublication publication;
        Completion<bool> published;
        // The capture behind it; none in a room without media.
        MediaStreamPtr stream;
    };

    // Switches one own track. The first switch-on opens the device, announces the track and waits
    // for the server to confirm it; once it is confirmed, calls mute or unmute the same capture.
    // It throws when the room is not connected, the track is still pending, the session ends
    // meanwhile or no confirmation comes.
    QCoro::Task<> setOwnTrack(QString name, lk::TrackType type, lk::TrackSource source, bool enabled, int width,
                              int height, Json capture)
    {
        if (!m_connected)
            throw std::runtime_error("the room is not connected");
        // The name doubles as the client's id for the track, so there can be one microphone, one
        // camera and one screen at a time.
        const QString cid = name;
        auto found = m_ownTracks.find(cid);
        if (found != m_ownTracks.end() && !found->second.publication.id.isEmpty()) {
            // Published once: later switches mute and unmute it.
            found->second.publication.muted = !enabled;
            if (found->second.stream) {
                // Disabling the capture's tracks stops the media at its source; the mute request
                // after it tells the server, so that the others can show it.
                for (const MediaTrackPtr &track : found->second.stream->audioTracks())
                    track->setEnabled(enabled);
                for (const MediaTrackPtr &track : found->second.stream->videoTracks())
                    track->setEnabled(enabled);
            }
            lk::SignalRequest request;
            request.mutable_mute()->set_sid(found->second.publication.id.toStdString());
            request.mutable_mute()->set_muted(!enabled);
            send(request);
            Q_EMIT changed();
            co_return;
        }
        // Switching off something that is not published opens no device and sends nothing.
        if (!enabled)
            co_return;
        if (found != m_ownTracks.end())
            throw std::runtime_error("the track is being published");
        QPointer<LiveKitRoom> self(this);
        // Remembered before the first wait. A room that was closed and joined again has a higher
        // number, even though the object is the same.
        const quint64 session = m_session;
        // The device first: a camera that cannot be opened is never announced.
        MediaStreamPtr stream;
        if (m_options.media) {
            auto capturing = m_options.media->getUserMedia(std::move(capture));
            stream = co_await std::move(capturing);
            // While the device was opening, the room may have been deleted, the session may have
            // ended or another call may have claimed this name. The capture has no owner in the
            // map yet, so it has to be stopped here or the device stays on.
            if (!self || m_session != session || m_ownTracks.contains(cid)) {
                stopStream(stream);
                throw std::runtime_error("the room went away");
            }
        }
        OwnTrack &track = m_ownTracks[cid];
        track.published = Completion<bool>();
        // closeSocket reaches the capture through this record from now on and can stop it when the
        // session ends.
        track.stream = stream;
        track.publication.kind = roomTrackKind(type);
        track.publication.source = roomTrackSource(source);
        lk::SignalRequest request;
        lk::AddTrackRequest *add = request.mutable_add_track();
        add->set_cid(cid.toStdString());
        add->set_name(name.toStdString());
        add->set_type(type);
        add->set_source(source);
        // A negative size becomes 0; a plain cast would turn -1 into 4294967295.
        add->set_width(static_cast<quint32>(std::max(width, 0)));
        add->set_height(static_cast<quint32>(std::max(height, 0)));
        send(request);
        // The time-out uses the same completion as the server's answer, so the wait below ends
        // with false when no confirmation comes within ten seconds.
        Timer timeout = m_clock.singleShot(kPublishTimeout, [done = track.published.completer()] { done(false); });
        auto waiting = track.published.wait();
        const bool published = co_await std::move(waiting);
        if (!self) {
            stopStream(stream);
            throw std::runtime_error("the room went away");
        }
        timeout.reset();
        // The entry is removed so that a later call can start afresh, and a confirmation arriving
        // after that finds no entry. In another session the map may already hold a new entry under
        // this name, which must be left alone.
        if (!published || m_session != session) {
            if (m_session == session)
                m_ownTracks.erase(cid);
            stopStream(stream);
            throw std::runtime_error("the room did not publish the track");
        }
        if (stream) {
            // Added in the order the server confirmed them: the server reads
            // the offer's media lines in that order.
            m_toPublish.push_back(cid);
            // Runs on its own: the caller gets its answer once the server has confirmed the track,
            // before the media has been offered.
            spawnDetached(pumpPublisher());
        }
    }

    // Ends a capture for good, unlike switching its tracks off. A null stream, as in a room
    // without media, is accepted. The tracks are stopped before dispose, which may empty the
    // stream's lists.
    static void stopStream(const MediaStreamPtr &stream)
    {
        if (!stream)
            return;
        for (const MediaTrackPtr &track : stream->audioTracks())
            track->stop();
        for (const MediaTrackPtr &track : stream->videoTracks())
            track->stop();
        stream->dispose();
    }

    // ---- media

    struct Transport {
        PeerConnectionPtr pc;
        // Set once a remote description has been applied. Until then a candidate cannot be added
        // to the connection and waits in `early`.
        bool described = false;
        std::vector<IceCandidateValue> early;
    };

    Transport &transport(Side side) { return side == Side::publisher ? m_publisher : m_subscriber; }

    // The connection of one side, made at its first use in this session.
    // What it returns is a copy: the task's co_return moves from what it is
    // given.
    QCoro::Task<PeerConnectionPtr> connectionOf(Side side)
    {
        // No media check here: the paths that lead to this method have established that
        // m_options.media is present.
        if (PeerConnectionPtr existing = transport(side).pc)
            co_return existing;
        QPointer<LiveKitRoom> self(this);
        const quint64 session = m_session;
        auto making = m_options.media->createPeerConnection(m_options.peerConfiguration, Json::object());
        PeerConnectionPtr pc = co_await std::move(making);
        // The session ended while the connection was being made. It was not stored, so closeMedia
        // could not see it, and it must be closed here.
        if (!self || m_session != session) {
            spawnDetached(closeConnection(pc));
            throw std::runtime_error("the room went away");
        }
        // Looked up again after the wait: if another caller stored a connection meanwhile, that
        // one is used and the new one closed, so a side keeps a single connection.
        if (PeerConnectionPtr existing = transport(side).pc) {
            spawnDetached(closeConnection(pc));
            co_return existing;
        }
        PeerConnection::Handlers handlers;
        // The handler can fire long after this coroutine has ended, hence the weak pointer and the
        // session number. An empty candidate marks the end of gathering and is not passed on.
        handlers.onIceCandidate = [self, session, side](IceCandidateValue candidate) {
            if (!self || self->m_session != session || candidate.candidate.isEmpty())
                return;
            lk::SignalRequest request;
            request.mutable_trickle()->set_candidateinit(candidateInitOf(candidate));
            request.mutable_trickle()->set_target(side == Side::publisher ? lk::PUBLISHER : lk::SUBSCRIBER);
            self->send(request);
        };
        handlers.onConnectionState = [side](QString state) {
            qCDebug(lcLiveKit) << (side == Side::publisher ? "publisher" : "subscriber") << state;
        };
        // Remote tracks arrive on the subscriber connection alone, so the publisher gets no track
        // handler.
        if (side == Side::subscriber) {
            handlers.onTrack = [self, session](MediaTrackPtr track, std::vector<MediaStreamPtr>) {
                if (!self || self->m_session != session || !track)
                    return;
                self->onRemoteTrack(std::move(track));
            };
        }
        pc->setHandlers(std::move(handlers));
        transport(side).pc = pc;
        co_return pc;
    }

    // Adds the confirmed tracks to the publisher connection and offers them,
    // one offer at a time: the next waits for the answer to the last.
    QCoro::Task<> pumpPublisher()
    {
        // One pump per session. A track queued while it runs is picked up by the loop below, so
        // the second call can return at once.
        if (m_pumping)
            co_return;
        m_pumping = true;
        QPointer<LiveKitRoom> self(this);
        const quint64 session = m_session;
        const auto gone = [&] { return !self || self->m_session != session; };
        try {
            while (!m_toPublish.empty()) {
                auto making = connectionOf(Side::publisher);
                const PeerConnectionPtr pc = co_await std::move(making);
                if (gone())
                    co_return;
                // Takes whatever is queued into the same offer. If a camera and a screen are
                // confirmed while the microphone's offer is waiting, the next round adds both and
                // sends one offer.
                while (!m_toPublish.empty()) {
                    const QString cid = m_toPublish.front();
                    m_toPublish.pop_front();
                    const auto own = m_ownTracks.find(cid);
                    // The entry may have gone between queueing and now; its id is then dropped and
                    // the next one taken.
                    if (own == m_ownTracks.end() || !own->second.stream)
                        continue;
                    const MediaStreamPtr stream = own->second.stream;
                    std::vector<MediaTrackPtr> tracks = stream->audioTracks();
                    for (const MediaTrackPtr &video : stream->videoTracks())
                        tracks.push_back(video);
                    for (const MediaTrackPtr &track : tracks) {
                        auto adding = pc->addTrack(track, stream);
                        co_await std::move(adding);
                        if (gone())
                            co_return;
                    }
                }
                auto creating = pc->createOffer(Json::object());
                const SessionDescription offer = co_await std::move(creating);
                if (gone())
                    co_return;
                auto setting = pc->setLocalDescription(offer);
                co_await std::move(setting);
                if (gone())
                    co_return;
                // Replaced before the offer is sent, because onPublisherAnswer completes whichever
                // completion is stored here. The wait is taken first as well, so a quick answer
                // finds it in place.
                m_answered = Completion<bool>();
                auto answered = m_answered.wait();
                lk::SignalRequest request;
                request.mutable_offer()->set_type("offer");
                request.mutable_offer()->set_sdp(offer.sdp.toStdString());
                send(request);
                // No time limit: an offer nobody answers (a room of one)
                // waits for the first subscriber; a leave ends the wait.
                const bool ok = co_await std::move(answered);
                if (gone() || !ok)
                    co_return;
            }
        } catch (const std::exception &error) {
            if (gone())
                co_return;
            qCWarning(lcLiveKit) << "publishing failed:" << error.what();
        }
        // Cleared just for the session that set it. After a close, closeMedia has already reset
        // the flag, and a pump of the next session may be holding it.
        if (!gone())
            m_pumping = false;
    }

    QCoro::Task<> onPublisherAnswer(SessionDescription answer)
    {
        const PeerConnectionPtr pc = m_publisher.pc;
        // An answer that comes while no publishing is under way, or before there is a publisher
        // connection, belongs to no offer and is dropped.
        if (!pc || !m_pumping)
            co_return;
        QPointer<LiveKitRoom> self(this);
        const quint64 session = m_session;
        try {
            auto setting = pc->setRemoteDescription(std::move(answer));
            co_await std::move(setting);
        } catch (const std::exception &error) {
            if (!self || m_session != session)
                co_return;
            qCWarning(lcLiveKit) << "the publisher answer does not apply:" << error.what();
            m_answered.complete(false);
            co_return;
        }
        // A late answer of an ended session writes nothing.
        if (!self || m_session != session || m_publisher.pc != pc)
            co_return;
        // The remote description now stands, so held candidates can be added. They go in before
        // the pump is resumed, which may start the next offer right away.
        flushEarly(Side::publisher);
        m_answered.complete(true);
    }

    // The server's offers for the subscriber connection, answered in turn.
    QCoro::Task<> answerSubscriber()
    {
        // Every offer frame starts this coroutine, but one at a time does the work; the others
        // return and leave their offer in the queue.
        if (m_answering)
            co_return;
        m_answering = true;
        QPointer<LiveKitRoom> self(this);
        const quint64 session = m_session;
        const auto gone = [&] { return !self || self->m_session != session; };
        try {
            // Offers are answered strictly in order of arrival, including those queued during the
            // waits below. An answer has to match the offer last applied, so two rounds must not
            // overlap.
            while (!m_subscriberOffers.empty()) {
                SessionDescription offer = m_subscriberOffers.front();
                m_subscriberOffers.pop_front();
                auto making = connectionOf(Side::subscriber);
                const PeerConnectionPtr pc = co_await std::move(making);
                if (gone())
                    co_return;
                // The sequence is fixed by WebRTC: the remote offer first, then the answer made
                // from it, then that answer as the local description, and after that it is sent.
                auto setting = pc->setRemoteDescription(std::move(offer));
                co_await std::move(setting);
                if (gone())
                    co_return;
                flushEarly(Side::subscriber);
                auto creating = pc->createAnswer();
                const SessionDescription answer = co_await std::move(creating);
                if (gone())
                    co_return;
                auto local = pc->setLocalDescription(answer);
                co_await std::move(local);
                if (gone())
                    co_return;
                lk::SignalRequest request;
                request.mutable_answer()->set_type("answer");
                request.mutable_answer()->set_sdp(answer.sdp.toStdString());
                send(request);
            }
        } catch (const std::exception &error) {
            if (gone())
                co_return;
            qCWarning(lcLiveKit) << "the subscriber offer does not apply:" << error.what();
            // Offers still queued are dropped after a failure, so the loop does not go on from a
            // connection in an unknown state; a later offer starts it again.
            m_subscriberOffers.clear();
        }
        if (!gone())
            m_answering = false;
    }

    // Adds a candidate from the server at once or keeps it for later. A room without media has no
    // connection to add it to and ignores it.
    void onTrickle(const lk::TrickleRequest &trickle)
    {
        if (!m_options.media)
            return;
        const std::optional<IceCandidateValue> candidate = candidateFromInit(trickle.candidateinit());
        if (!candidate) {
            qCInfo(lcLiveKit) << "unreadable candidate dropped";
            return;
        }
        // A target other than the subscriber is taken as the publisher.
        Transport &t = transport(trickle.target() == lk::SUBSCRIBER ? Side::subscriber : Side::publisher);
        // Candidates can overtake the description they belong to. They are kept up to 128 per
        // side, and further ones are dropped so that the list stays bounded.
        if (!t.pc || !t.described) {
            if (t.early.size() < kMaxEarlyCandidates)
                t.early.push_back(*candidate);
            return;
        }
        spawnDetached(addCandidate(t.pc, *candidate));
    }

    // A candidate that fails is logged and nothing more: the connection may still come up over
    // another one. The exception has to be caught here because the callers start this detached and
    // would not see it.
    static QCoro::Task<> addCandidate(PeerConnectionPtr pc, IceCandidateValue candidate)
    {
        try {
            auto adding = pc->addCandidate(std::move(candidate));
            co_await std::move(adding);
        } catch (const std::exception &error) {
            qCInfo(lcLiveKit) << "a candidate does not apply:" << error.what();
        }
    }

    void flushEarly(Side side)
    {
        Transport &t = transport(side);
        t.described = true;
        std::vector<IceCandidateValue> early;
        // Moved to a local list first: the stored one is then empty, and a second call, after a
        // later description, does not add the same candidates again.
        early.swap(t.early);
        for (IceCandidateValue &candidate : early)
            spawnDetached(addCandidate(t.pc, std::move(candidate)));
    }

    // True when the server has named the publication's media line and a track has arrived on that
    // line. The two can come in either order, so both maps are consulted.
    bool isSubscribed(const QString &publicationId) const
    {
        const auto mid = m_midOfTrack.find(publicationId);
        return mid != m_midOfTrack.end() && m_subscribed.contains(mid->second);
    }

    void onRemoteTrack(MediaTrackPtr track)
    {
        const QString mid = track->mid();
        qCDebug(lcLiveKit) << "remote" << track->kind() << "track on" << mid;
        // The media line serves as label and as key, so a later track on the same line replaces
        // the stream stored there.
        auto stream = std::make_shared<SubscribedStream>(mid, std::move(track));
        m_subscribed[mid] = stream;
        Q_EMIT changed();
    }

    // Keeps the link from a publication to its media line. A track without a line yet is skipped
    // and is noted when a later update names it.
    void noteMids(const lk::ParticipantInfo &info)
    {
        for (const lk::TrackInfo &track : info.tracks()) {
            if (!track.mid().empty())
                m_midOfTrack[fromStd(track.sid())] = fromStd(track.mid());
        }
    }

    // Returns the media side to its starting state. It relies on closeSocket having raised
    // m_session already, since completing the pending answer may resume the pump right here.
    void closeMedia()
    {
        for (Transport *t : {&m_publisher, &m_subscriber}) {
            if (t->pc) {
                // Handlers are removed before closing, so a connection on its way out cannot call
                // back into the room.
                t->pc->setHandlers({});
                spawnDetached(closeConnection(t->pc));
            }
            *t = Transport{};
        }
        m_toPublish.clear();
        m_subscriberOffers.clear();
        m_pumping = false;
        m_answering = false;
        m_subscribed.clear();
        m_midOfTrack.clear();
        // Moved aside and replaced before it is completed: a waiter resumed by complete() finds a
        // fresh member and not one in the middle of being changed.
        Completion<bool> answered = std::move(m_answered);
        m_answered = Completion<bool>();
        answered.complete(false);
    }

    void send(const lk::SignalRequest &request)
    {
        // Without a socket the request is dropped silently. Callers that need an answer find out
        // through their own wait, which the close has ended.
        if (!m_socket)
            return;
        const std::string bytes = request.SerializeAsString();
        m_socket->sendBinaryMessage(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }

    // The entry point for whatever the server sends. A frame that does not decode is dropped
    // without ending the room and does not count as a sign of life.
    void onFrame(const QByteArray &frame)
    {
        const std::optional<lk::SignalResponse> decoded =
            decodeRoomSignalFrame(frame.constData(), static_cast<std::size_t>(frame.size()));
        if (!decoded) {
            qCWarning(lcLiveKit) << "undecodable frame of" << frame.size() << "bytes dropped";
            return;
        }
        const lk::SignalResponse &response = *decoded;
        // Comes before the switch, so that every decoded frame postpones the time-out, also one
        // whose type is not handled. Before the join it does nothing.
        armPongTimeout();
        switch (response.message_case()) {
        case lk::SignalResponse::kJoin:
            onJoin(response.join());
            break;
        case lk::SignalResponse::kUpdate:
            if (m_connected)
                onParticipants(response.update());
            break;
        case lk::SignalResponse::kSpeakersChanged:
            if (m_connected)
                onSpeakers(response.speakers_changed());
            break;
        case lk::SignalResponse::kConnectionQuality:
            if (m_connected)
                onQuality(response.connection_quality());
            break;
        case lk::SignalResponse::kTrackPublished:
            // Needs no connected test: without a session m_ownTracks is empty and the lookup finds
            // nothing.
            onTrackPublished(response.track_published());
            break;
        case lk::SignalResponse::kAnswer:
            if (m_connected && m_options.media)
                spawnDetached(onPublisherAnswer({fromStd(response.answer().sdp()), QStringLiteral("answer")}));
            break;
        case lk::SignalResponse::kOffer:
            if (m_connected && m_options.media) {
                // Queued before the coroutine starts, so an answerSubscriber that is already
                // running takes it in its loop.
                m_subscriberOffers.push_back({fromStd(response.offer().sdp()), QStringLiteral("offer")});
                spawnDetached(answerSubscriber());
            }
            break;
        case lk::SignalResponse::kTrickle:
            if (m_connected)
                onTrickle(response.trickle());
            break;
        case lk::SignalResponse::kLeave:
            // Also covers a refusal before the join: closeSocket then completes m_joined with
            // false and connect throws with this reason.
            onClosed(QStringLiteral("the server ended the session"));
            break;
        default:
            // Pongs only keep the link alive; the rest is not read.
            break;
        }
    }

    void onJoin(const lk::JoinResponse &join)
    {
        // A second join in the same session is ignored; it would otherwise reset the participant
        // list and the ping timer.
        if (m_connected)
            return;
        m_connected = true;
        // Set before the others are read in, because upsert compares against it to leave out the
        // own participant.
        m_local.sid = fromStd(join.participant().sid());
        m_local.participant = roomParticipantFrom(join.participant(), std::nullopt);
        m_remote.clear();
        for (const lk::ParticipantInfo &info : join.other_participants())
            upsert(info);
        // A value of 0 or less counts as not given. The interval says how often to ask, the
        // time-out how long the link may stay silent.
        const int interval = join.ping_interval() > 0 ? join.ping_interval() : kDefaultPingIntervalSeconds;
        m_pingTimeout = std::chrono::seconds(join.ping_timeout() > 0 ? join.ping_timeout() : kDefaultPingTimeoutSeconds);
        m_pingTimer = m_clock.repeating(std::chrono::seconds(interval), [this] { sendPing(); });
        armPongTimeout();
        // Completed after the records and timers are in place, so the caller of connect resumes
        // with a usable room.
        m_joined.complete(true);
        Q_EMIT changed();
    }

    // Adds, updates or removes one remote participant by its sid. An empty sid or the own one is
    // passed over, though its media lines are noted first.
    void upsert(const lk::ParticipantInfo &info)
    {
        noteMids(info);
        const QString sid = fromStd(info.sid());
        if (sid.isEmpty() || sid == m_local.sid)
            return;
        for (auto it = m_remote.begin(); it != m_remote.end(); ++it) {
            if (it->sid != sid)
                continue;
            if (info.state() == lk::ParticipantInfo::DISCONNECTED)
                m_remote.erase(it);
            else
                it->participant = carriedOver(roomParticipantFrom(info, it->participant.lastSpokeAtMicros), it->participant);
            return;
        }
        // A participant that is reported as gone and was not known is not added.
        if (info.state() != lk::ParticipantInfo::DISCONNECTED)
            m_remote.append({sid, roomParticipantFrom(info, std::nullopt)});
    }

    void onParticipants(const lk::ParticipantUpdate &update)
    {
        for (const lk::ParticipantInfo &info : update.participants()) {
            // The own record is kept apart from m_remote, so it is updated here and not through
            // upsert. The signal is raised once for the whole update, not once per participant.
            if (fromStd(info.sid()) == m_local.sid)
                m_local.participant =
                    carriedOver(roomParticipantFrom(info, m_local.participant.lastSpokeAtMicros), m_local.participant);
            else
                upsert(info);
        }
        Q_EMIT changed();
    }

    // The participant's own flags of the room client, which its records
    // from the server do not carry.
    static GroupCallParticipant carriedOver(GroupCallParticipant fresh, const GroupCallParticipant &earlier)
    {
        fresh.speaking = earlier.speaking;
        fresh.quality = earlier.quality;
        return fresh;
    }

    // The pointer refers into m_local or m_remote, so it is good until the list changes and must
    // not be kept across a wait. An empty sid is refused first, since it would match a local
    // record that has no sid yet.
    GroupCallParticipant *participantOfSid(const QString &sid)
    {
        if (sid.isEmpty())
            return nullptr;
        if (sid == m_local.sid)
            return &m_local.participant;
        for (ParticipantRecord &record : m_remote)
            if (record.sid == sid)
                return &record.participant;
        return nullptr;
    }

    // The server names only those whose speaking changed: one that stopped
    // comes as not active.
    void onSpeakers(const lk::SpeakersChanged &speakers)
    {
        // Read once, so that those named in the same frame get the same time.
        const qint64 now = m_clock.nowMicros();
        for (const lk::SpeakerInfo &speaker : speakers.speakers()) {
            GroupCallParticipant *p = participantOfSid(fromStd(speaker.sid()));
            if (!p)
                continue;
            p->speaking = speaker.active();
            // Left alone when somebody stops, so it keeps the time of the last report of speaking.
            if (speaker.active())
                p->lastSpokeAtMicros = now;
        }
        Q_EMIT changed();
    }

    void onQuality(const lk::ConnectionQualityUpdate &update)
    {
        for (const lk::ConnectionQualityInfo &info : update.updates())
            if (GroupCallParticipant *p = participantOfSid(fromStd(info.participant_sid())))
                p->quality = roomConnectionQuality(info.quality());
        Q_EMIT changed();
    }

    // Turns a pending own track into a confirmed one. An id that is not in the map belongs to a
    // request that timed out or was never made here and is ignored.
    void onTrackPublished(const lk::TrackPublishedResponse &published)
    {
        auto found = m_ownTracks.find(fromStd(published.cid()));
        if (found == m_ownTracks.end())
            return;
        // The kind and source are what this client asked to publish; the
        // answer's own are taken when it names them.
        const GroupCallTrackPublication asked = found->second.publication;
        // The server's sid takes the place of the empty id, which is how setOwnTrack later knows
        // that muting is enough. A type other than VIDEO is not taken as an answer, so the kind
        // asked for stays; the same goes for an UNKNOWN source.
        found->second.publication = {fromStd(published.track().sid()), fromStd(published.track().sid()),
                                     published.track().muted(),
                                     published.track().type() == lk::VIDEO ? GroupCallTrackKind::video : asked.kind,
                                     published.track().source() != lk::UNKNOWN ? roomTrackSource(published.track().source())
                                                                                : asked.source};
        // The record is complete before the waiter is told, since setOwnTrack may go on as soon as
        // this is called.
        found->second.published.complete(true);
        Q_EMIT changed();
    }

    void sendPing()
    {
        lk::SignalRequest request;
        const qint64 now = m_clock.nowMillis();
        request.mutable_ping_req()->set_timestamp(now);
        send(request);
    }

    // Any frame shows the link alive; silence past the server's time-out
    // ends the room as a lost connection.
    void armPongTimeout()
    {
        if (!m_connected)
            return;
        // Starts the wait over: the previous timer is replaced, so the limit counts from the last
        // frame and not from the last ping.
        m_pongTimer = m_clock.singleShot(m_pingTimeout, [this] { onClosed(QStringLiteral("the server stopped answering")); });
    }

    // The path for an end that this side did not ask for. The reason is stored before closeSocket,
    // because connect puts it into its error text when it is resumed from there.
    void onClosed(const QString &reason)
    {
        const bool was = m_connected;
        m_closeReason = reason;
        qCInfo(lcLiveKit) << "room link ended:" << reason;
        closeSocket();
        if (was)
            Q_EMIT changed();
    }

    // Ends the session and leaves the room ready for another connect. It can be called when
    // nothing is open: the number goes up and the rest finds nothing to do.
    void closeSocket()
    {
        // Whatever of this session still waits finds it gone.
        ++m_session;
        closeMedia();
        m_pingTimer.reset();
        m_pongTimer.reset();
        m_connected = false;
        m_remote.clear();
        if (QWebSocket *ws = m_socket) {
            // Cleared before the abort, so that anything running during it sees no socket and
            // send() does nothing.
            m_socket = nullptr;
            // The connections to this room are cut first; otherwise abort() could raise
            // `disconnected` and lead back here through onClosed.
            QObject::disconnect(ws, nullptr, this, nullptr);
            ws->abort();
            // Deleted later and not at once, because this method can run inside one of the
            // socket's own signals, for example when a leave frame arrives.
            ws->deleteLater();
        }
        // Waiters may resume inside these calls: nothing of this object is
        // walked while they do.
        std::map<QString, OwnTrack> tracks;
        // Swapped into a local map, so a waiter that starts a new track while this loop runs
        // changes the member and not the map being walked.
        tracks.swap(m_ownTracks);
        Completion<bool> joined = std::move(m_joined);
        m_joined = Completion<bool>();
        joined.complete(false);
        for (auto &[cid, track] : tracks) {
            // The device is switched off here, without relying on the coroutine that opened it to
            // be resumed.
            stopStream(track.stream);
            track.published.complete(false);
        }
    }

    Clock &m_clock;
    LiveKitRoomOptions m_options;
    QPointer<QWebSocket> m_socket;
    bool m_connected = false;
    QString m_closeReason;
    Completion<bool> m_joined;
    ParticipantRecord m_local;
    QList<ParticipantRecord> m_remote;
    std::map<QString, OwnTrack> m_ownTracks;
    // Replaced by the server's value at the join.
    Duration m_pingTimeout = std::chrono::seconds(kDefaultPingTimeoutSeconds);
    Timer m_pingTimer;
    Timer m_pongTimer;
    // Raised when a session starts or ends: a media step that finds it
    // changed after a wait drops its result.
    quint64 m_session = 0;
    Transport m_publisher;
    Transport m_subscriber;
    std::deque<QString> m_toPublish;
    bool m_pumping = false;
    // Completed by onPublisherAnswer, or with false by closeMedia, so a pump waiting for an answer
    // does not outlive its session.
    Completion<bool> m_answered;
    std::deque<SessionDescription> m_subscriberOffers;
    bool m_answering = false;
    // Remote tracks by the media line they came on, and the line of each
    // remote publication as the server announced it.
    std::map<QString, MediaStreamPtr> m_subscribed;
    std::map<QString, QString> m_midOfTrack;
};

} // namespace

// The clock is kept by reference and must outlive the room; the options are moved into it.
std::unique_ptr<GroupCallRoom> makeLiveKitRoom(Clock &clock, LiveKitRoomOptions options)
{
    return std::make_unique<LiveKitRoom>(clock, std::move(options));
}

bool liveKitRoomAvailable() { return true; }

} // namespace velmina
