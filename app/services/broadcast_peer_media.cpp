// The broadcast's peer connections: per remote socket the one this side
// offers its own tracks on and the one it answers the socket's offer on,
// created for an offer or at a socket's first signal, closed when the
// socket leaves, its connection fails or the session ends.

#include "services/broadcast_peer_media.h"

#include "utils/async.h"

#include <QtCore/QDebug>
#include <algorithm>
#include <stdexcept>

namespace velmina {

namespace {

[[noreturn]] void throwPeerClosed() { throw std::runtime_error(kBroadcastMediaClosed); }

QCoro::Task<> closeConnectionQuietly(PeerConnectionPtr connection)
{
    if (!connection)
        co_return;
    try {
        co_await connection->close();
    } catch (...) {
    }
}

// A candidate as the other side wrote it; an index given as text ("0")
// reads as the number.
IceCandidateValue candidateOf(const Json &payload)
{
    IceCandidateValue value;
    value.candidate = readText(payload, {"candidate"});
    if (const Json *mid = field(payload, "sdpMid"); mid && !mid->is_null() && !textForm(*mid).isEmpty())
        value.sdpMid = textForm(*mid);
    if (const Json *line = field(payload, "sdpMLineIndex"); line && !line->is_null()) {
        if (line->is_number_integer()) {
            value.sdpMLineIndex = line->get<int>();
        } else {
            bool ok = false;
            const int parsed = textForm(*line).trimmed().toInt(&ok);
            if (ok && parsed >= 0)
                value.sdpMLineIndex = parsed;
        }
    }
    return value;
}

const char *sideWord(BroadcastPeerMedia::PeerSide side)
{
    return side == BroadcastPeerMedia::PeerSide::offering ? "offer" : "answer";
}

} // namespace

PeerConnectionPtr BroadcastPeerMedia::connectionOf(const Line &line) const
{
    const auto found = m_peers.find(line);
    return found == m_peers.end() ? nullptr : found->second.connection;
}

PeerConnectionPtr BroadcastPeerMedia::peerOf(const QString &socketId, PeerSide side) const
{
    return connectionOf({socketId, side});
}

PeerConnectionPtr BroadcastPeerMedia::peerOf(const QString &socketId) const
{
    if (PeerConnectionPtr answering = peerOf(socketId, PeerSide::answering))
        return answering;
    return peerOf(socketId, PeerSide::offering);
}

VideoRenderer *BroadcastPeerMedia::remoteRenderer(const QString &socketId) const
{
    const auto found = m_remoteRenderers.find(socketId);
    return found == m_remoteRenderers.end() ? nullptr : found->second.get();
}

void BroadcastPeerMedia::signal(const QString &socketId, const QString &kind, Json payload) const
{
    if (m_send)
        m_send(socketId, kind, payload);
}

void BroadcastPeerMedia::notify() const
{
    if (!m_disposed && m_session.changed)
        m_session.changed();
}

bool BroadcastPeerMedia::isCurrentPeer(const Line &line, const PeerConnectionPtr &connection, quint64 generation,
                                       const QString &broadcastId) const
{
    if (!joined() || generation != this->generation() || currentBroadcastId() != broadcastId)
        return false;
    const auto found = m_peers.find(line);
    return found != m_peers.end() && found->second.connection == connection;
}

bool BroadcastPeerMedia::isLivePeer(const Line &line, const PeerConnectionPtr &connection) const
{
    const auto found = m_peers.find(line);
    return found != m_peers.end() && found->second.connection == connection
           && isCurrentPeer(line, connection, found->second.generation, found->second.broadcastId);
}

void BroadcastPeerMedia::keepPeersInNewGeneration()
{
    const quint64 now = generation();
    for (auto &[line, peer] : m_peers)
        peer.generation = now;
}

Json BroadcastPeerMedia::peerConfiguration(const Json &iceConfig) const
{
    Json servers = Json::array();
    if (const Json *list = iceConfig.is_object() ? readArray(iceConfig, {"iceServers"}) : nullptr) {
        for (const Json &entry : *list)
            if (entry.is_object())
                servers.push_back(entry);
    } else if (m_settings.fallbackIceServers.is_array() && !m_settings.fallbackIceServers.empty()) {
        const Json &first = m_settings.fallbackIceServers.front();
        const Json urls = first.is_object() && first.contains("urls") ? first["urls"] : first;
        servers.push_back(Json{{"urls", urls}});
    }
    return Json{{"iceServers", std::move(servers)},
                {"iceTransportPolicy", "all"},
                {"bundlePolicy", "max-bundle"},
                {"rtcpMuxPolicy", "require"}};
}

// ---- getting a connection

QCoro::Task<PeerConnectionPtr> BroadcastPeerMedia::ensurePeer(Line line)
{
    if (const auto open = m_peers.find(line); open != m_peers.end())
        co_return copyOf(open->second.connection);
    const std::shared_ptr<bool> alive = m_alive;
    if (const auto pending = m_pendingPeers.find(line); pending != m_pendingPeers.end()) {
        const SharedTask<PeerConnectionPtr> running = pending->second;
        auto waiting = running.result();
        co_return co_await std::move(waiting);
    }
    const SharedTask<PeerConnectionPtr> creation(createPeer(line));
    if (!creation.isDone())
        m_pendingPeers.insert_or_assign(line, creation);
    std::exception_ptr failure;
    PeerConnectionPtr connection;
    try {
        auto waiting = creation.result();
        connection = co_await std::move(waiting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        throwPeerClosed();
    if (const auto pending = m_pendingPeers.find(line);
        pending != m_pendingPeers.end() && pending->second.sameRun(creation))
        m_pendingPeers.erase(pending);
    if (failure)
        std::rethrow_exception(failure);
    co_return connection;
}

QCoro::Task<PeerConnectionPtr> BroadcastPeerMedia::createPeer(Line line)
{
    const quint64 started = generation();
    const std::shared_ptr<bool> alive = m_alive;
    Json iceConfig = Json::object();
    if (m_session.fetchIceConfig) {
        auto fetching = m_session.fetchIceConfig();
        iceConfig = co_await std::move(fetching);
    }
    if (!*alive || started != generation() || !joined())
        throwPeerClosed();
    auto creating = m_layer->createPeerConnection(peerConfiguration(iceConfig), Json::object());
    PeerConnectionPtr connection = co_await std::move(creating);
    const QString broadcastId = *alive ? currentBroadcastId() : QString();
    if (!*alive || started != generation() || !joined() || broadcastId.isEmpty()) {
        spawnDetached(closeConnectionQuietly(connection));
        throwPeerClosed();
    }
    m_peers.insert_or_assign(line, Peer{connection, broadcastId, started});
    const std::weak_ptr<PeerConnection> weak = connection;
    const QString side = QString::fromLatin1(sideWord(line.side));
    connection->setHandlers(PeerConnection::Handlers{
        .onIceCandidate =
            [this, alive, line, weak, side](IceCandidateValue candidate) {
                const PeerConnectionPtr self = weak.lock();
                if (!*alive || !self || !isLivePeer(line, self))
                    return;
                signal(line.socketId, QStringLiteral("ice"),
                       Json{{"candidate", toStd(candidate.candidate)},
                            {"sdpMid", candidate.sdpMid ? Json(toStd(*candidate.sdpMid)) : Json()},
                            {"sdpMLineIndex", candidate.sdpMLineIndex ? Json(*candidate.sdpMLineIndex) : Json()},
                            {"side", toStd(side)}});
            },
        .onTrack =
            [this, alive, line, weak](MediaTrackPtr track, std::vector<MediaStreamPtr> streams) {
                const PeerConnectionPtr self = weak.lock();
                if (!*alive || !self || !isLivePeer(line, self))
                    return;
                spawnDetached(onRemoteTrack(line, self, std::move(track), std::move(streams)));
            },
        .onIceConnectionState = {},
        .onConnectionState =
            [this, alive, line, weak](QString state) {
                const PeerConnectionPtr self = weak.lock();
                if (!*alive || !self)
                    return;
                if (state == QLatin1String("closed") || state == QLatin1String("failed"))
                    closePeerOf(line, self);
            },
    });
    // Only the side that offers sends: the other end answers without tracks.
    if (line.side == PeerSide::offering && m_localStream) {
        auto syncing = syncSenders(line.socketId, connection, started);
        co_await std::move(syncing);
    }
    if (!*alive)
        throwPeerClosed();
    if (started != generation() || !joined()) {
        closePeerOf(line, connection);
        throwPeerClosed();
    }
    co_return connection;
}

// ---- senders and offers

QCoro::Task<> BroadcastPeerMedia::syncSenders(QString socketId, PeerConnectionPtr connection, quint64 started)
{
    const MediaStreamPtr stream = m_localStream;
    const Line line{socketId, PeerSide::offering};
    if (!stream || started != generation() || connectionOf(line) != connection)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_senders[socketId];
    for (const QString &kind : {QStringLiteral("audio"), QStringLiteral("video")}) {
        if (!*alive || started != generation() || connectionOf(line) != connection || m_localStream != stream)
            co_return;
        const std::vector<MediaTrackPtr> tracks =
            kind == QLatin1String("audio") ? stream->audioTracks() : stream->videoTracks();
        const MediaTrackPtr track = tracks.empty() ? nullptr : tracks.front();
        const auto &kept = m_senders[socketId];
        const auto recorded = kept.find(kind);
        if (recorded == kept.end()) {
            if (!track)
                continue;
            auto adding = connection->addTrack(track, stream);
            RtpSenderPtr sender = co_await std::move(adding);
            if (*alive && connectionOf(line) == connection)
                m_senders[socketId][kind] = std::move(sender);
        } else {
            const RtpSenderPtr sender = recorded->second;
            auto replacing = sender->replaceTrack(track);
            co_await std::move(replacing);
        }
    }
}

QCoro::Task<> BroadcastPeerMedia::offerTo(QString broadcastId, QString socketId)
{
    if (!publishing() || !m_localStream || socketId.isEmpty() || broadcastId != currentBroadcastId())
        co_return;
    if (!m_offerGate.tryBegin(socketId))
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    try {
        auto running = runOffer(socketId);
        co_await std::move(running);
    } catch (...) {
        if (*alive)
            m_offerGate.forget(socketId);
    }
}

QCoro::Task<> BroadcastPeerMedia::runOffer(QString socketId)
{
    const quint64 started = generation();
    const QString broadcastId = currentBroadcastId();
    if (broadcastId.isEmpty())
        throwPeerClosed();
    const std::shared_ptr<bool> alive = m_alive;
    const Line line{socketId, PeerSide::offering};
    auto getting = ensurePeer(line);
    const PeerConnectionPtr connection = co_await std::move(getting);
    const auto stillCurrent = [&] {
        if (!*alive || !isCurrentPeer(line, connection, started, broadcastId))
            throwPeerClosed();
    };
    stillCurrent();
    auto syncing = syncSenders(socketId, connection, started);
    co_await std::move(syncing);
    stillCurrent();
    auto creating = connection->createOffer(Json{{"offerToReceiveAudio", false}, {"offerToReceiveVideo", false}});
    const SessionDescription offer = co_await std::move(creating);
    stillCurrent();
    auto setting = connection->setLocalDescription(offer);
    co_await std::move(setting);
    stillCurrent();
    // The socket stays in flight until its answer comes or its peer closes.
    signal(socketId, QStringLiteral("offer"), offer.toJson());
}

QCoro::Task<> BroadcastPeerMedia::resendToAllPeers()
{
    const quint64 started = generation();
    const std::shared_ptr<bool> alive = m_alive;
    std::vector<QString> sockets;
    for (const auto &[line, peer] : m_peers)
        if (line.side == PeerSide::offering)
            sockets.push_back(line.socketId);
    for (const QString &socketId : sockets) {
        if (!*alive || started != generation())
            co_return;
        const PeerConnectionPtr connection = peerOf(socketId, PeerSide::offering);
        if (!connection)
            continue;
        try {
            auto syncing = syncSenders(socketId, connection, started);
            co_await std::move(syncing);
        } catch (const std::exception &e) {
            // One viewer's broken connection does not undo the switch for
            // the others: its offer below tries again.
            if (*alive)
                qInfo().noquote() << "broadcast: the senders of a peer could not follow the switch:" << e.what();
        }
    }
    if (*alive && started == generation())
        offerToAllPeers();
}

void BroadcastPeerMedia::offerToAllPeers()
{
    const QString broadcastId = currentBroadcastId();
    std::vector<QString> sockets;
    for (const auto &[line, peer] : m_peers)
        if (line.side == PeerSide::offering)
            sockets.push_back(line.socketId);
    for (const QString &socketId : sockets)
        spawnDetached(offerTo(broadcastId, socketId));
}

// ---- signals

void BroadcastPeerMedia::onSignal(const QString &broadcastId, const Json &payload)
{
    if (!joined() || broadcastId != currentBroadcastId())
        return;
    const QString socketId = readText(payload, {"fromSocketId"});
    const Json *inner = readObject(payload, {"payload"});
    if (socketId.isEmpty() || !inner)
        return;
    if (const QString userId = readText(payload, {"fromUserId"}); !userId.isEmpty())
        m_socketUsers.insert(socketId, userId);
    const QString kind = readText(payload, {"kind"});
    if (const std::optional<Line> line = lineOfSignal(socketId, kind, *inner))
        spawnDetached(handleSignal(*line, kind, *inner, broadcastId, generation()));
}

std::optional<BroadcastPeerMedia::Line> BroadcastPeerMedia::lineOfSignal(const QString &socketId, const QString &kind,
                                                                         const Json &payload) const
{
    const Line answering{socketId, PeerSide::answering};
    const Line offering{socketId, PeerSide::offering};
    // Offers come from the other end's offering side, answers to this one's.
    if (kind == QLatin1String("offer") || kind == QLatin1String("renegotiate"))
        return answering;
    if (kind == QLatin1String("answer"))
        return m_peers.contains(offering) ? std::optional(offering) : std::nullopt;
    if (kind != QLatin1String("ice"))
        return std::nullopt;
    const QString side = readText(payload, {"side"});
    if (side == QLatin1String("offer"))
        return answering;
    if (side == QLatin1String("answer"))
        return m_peers.contains(offering) ? std::optional(offering) : std::nullopt;
    // A candidate that does not say: the one connection there is, else the
    // one a viewer answers on.
    if (m_peers.contains(offering) && !m_peers.contains(answering) && !m_pendingPeers.contains(answering))
        return offering;
    return answering;
}

QCoro::Task<> BroadcastPeerMedia::handleSignal(Line line, QString kind, Json payload, QString broadcastId,
                                               quint64 started)
{
    const std::shared_ptr<bool> alive = m_alive;
    try {
        auto getting = ensurePeer(line);
        const PeerConnectionPtr connection = co_await std::move(getting);
        const auto current = [&] { return *alive && isCurrentPeer(line, connection, started, broadcastId); };
        if (!current())
            co_return;
        if (kind == QLatin1String("offer") || kind == QLatin1String("renegotiate")
            || kind == QLatin1String("answer")) {
            const bool answer = kind == QLatin1String("answer");
            QString type = readText(payload, {"type"});
            if (type.isEmpty())
                type = answer ? QStringLiteral("answer") : QStringLiteral("offer");
            auto setting = connection->setRemoteDescription(SessionDescription{readText(payload, {"sdp"}), type});
            co_await std::move(setting);
            if (!current())
                co_return;
            m_remoteDescriptionSet.insert(line);
            auto flushing = flushPendingCandidates(line, connection, started, broadcastId);
            co_await std::move(flushing);
            if (!current())
                co_return;
            if (answer) {
                if (m_offerGate.finish(line.socketId))
                    spawnDetached(offerTo(broadcastId, line.socketId));
                co_return;
            }
            auto creating = connection->createAnswer();
            const SessionDescription reply = co_await std::move(creating);
            if (!current())
                co_return;
            auto settingLocal = connection->setLocalDescription(reply);
            co_await std::move(settingLocal);
            if (!current())
                co_return;
            signal(line.socketId, QStringLiteral("answer"), reply.toJson());
        } else if (kind == QLatin1String("ice")) {
            const IceCandidateValue candidate = candidateOf(payload);
            const auto queued = m_pendingCandidates.find(line);
            // Behind any still waiting, so they all go in arrival order.
            if (m_remoteDescriptionSet.contains(line) && (queued == m_pendingCandidates.end() || queued->second.empty())) {
                auto adding = connection->addCandidate(candidate);
                co_await std::move(adding);
            } else {
                m_pendingCandidates[line].push_back(candidate);
            }
        }
    } catch (...) {
        // A signal that fails is dropped: the next offer or candidate tries again.
    }
}

QCoro::Task<> BroadcastPeerMedia::flushPendingCandidates(Line line, PeerConnectionPtr connection, quint64 started,
                                                         QString broadcastId)
{
    const std::shared_ptr<bool> alive = m_alive;
    while (*alive && isCurrentPeer(line, connection, started, broadcastId)) {
        const auto queued = m_pendingCandidates.find(line);
        if (queued == m_pendingCandidates.end())
            co_return;
        if (queued->second.empty()) {
            m_pendingCandidates.erase(queued);
            co_return;
        }
        const IceCandidateValue candidate = queued->second.front();
        queued->second.erase(queued->second.begin());
        try {
            auto adding = connection->addCandidate(candidate);
            co_await std::move(adding);
        } catch (...) {
        }
    }
}

// ---- received tracks

QCoro::Task<> BroadcastPeerMedia::onRemoteTrack(Line line, PeerConnectionPtr connection, MediaTrackPtr track,
                                                std::vector<MediaStreamPtr> streams)
{
    const std::shared_ptr<bool> alive = m_alive;
    const QString socketId = line.socketId;
    const auto current = [&] { return *alive && isLivePeer(line, connection); };
    try {
        track->setEnabled(true);
        m_receivedTracks[socketId].push_back(track);
        if (track->kind() != QLatin1String("video") && !m_remoteRenderers.contains(socketId)) {
            applyFlagsNow();
            notify();
            co_return;
        }
        auto preparing = ensureLocalRenderer();
        co_await std::move(preparing);
        if (!current())
            co_return;
        if (!m_remoteRenderers.contains(socketId)) {
            std::unique_ptr<VideoRenderer> made = m_layer->createRenderer();
            try {
                auto initialising = made->initialize();
                co_await std::move(initialising);
            } catch (...) {
                made->dispose();
                co_return;
            }
            if (!current()) {
                made->dispose();
                co_return;
            }
            // Another track of the socket may have made one meanwhile.
            if (m_remoteRenderers.contains(socketId))
                made->dispose();
            else
                m_remoteRenderers.emplace(socketId, std::move(made));
        }
        if (!streams.empty()) {
            m_remoteRenderers.at(socketId)->setSource(streams.front());
            applyFlagsNow();
            notify();
            co_return;
        }
        MediaStreamPtr stream = m_remoteRenderers.at(socketId)->source();
        const bool fresh = !stream;
        if (fresh) {
            auto making = m_layer->createLocalMediaStream(QStringLiteral("broadcast-") + socketId);
            stream = co_await std::move(making);
        }
        if (!current() || !m_remoteRenderers.contains(socketId)) {
            if (fresh && stream)
                stream->dispose();
            co_return;
        }
        try {
            stream->addTrack(track);
        } catch (...) {
            if (fresh)
                stream->dispose();
            co_return;
        }
        m_remoteRenderers.at(socketId)->setSource(stream);
        applyFlagsNow();
        notify();
    } catch (...) {
        // A track whose renderer cannot be had is left for the next one.
    }
}

// ---- closing

PeerConnectionPtr BroadcastPeerMedia::detachPeer(const Line &line, const PeerConnectionPtr &expected)
{
    const auto found = m_peers.find(line);
    if (expected && (found == m_peers.end() || found->second.connection != expected))
        return nullptr;
    PeerConnectionPtr connection = found != m_peers.end() ? found->second.connection : nullptr;
    if (found != m_peers.end())
        m_peers.erase(found);
    m_pendingCandidates.erase(line);
    m_remoteDescriptionSet.erase(line);
    if (line.side == PeerSide::offering) {
        m_senders.erase(line.socketId);
        m_offerGate.forget(line.socketId);
    }
    // What the socket sent goes with the connection it came on, or with the
    // last one to the socket.
    if (line.side == PeerSide::answering || !m_peers.contains({line.socketId, PeerSide::answering})) {
        m_receivedTracks.erase(line.socketId);
        std::unique_ptr<VideoRenderer> renderer;
        if (const auto shown = m_remoteRenderers.find(line.socketId); shown != m_remoteRenderers.end()) {
            renderer = std::move(shown->second);
            m_remoteRenderers.erase(shown);
        }
        if (renderer) {
            const MediaStreamPtr former = renderer->source();
            renderer->setSource(nullptr);
            if (former)
                former->dispose();
            renderer->dispose();
        }
    }
    forgetSocketIfUnused(line.socketId);
    return connection;
}

void BroadcastPeerMedia::forgetSocketIfUnused(const QString &socketId)
{
    if (m_peers.contains({socketId, PeerSide::offering}) || m_peers.contains({socketId, PeerSide::answering}))
        return;
    const QString userId = m_socketUsers.take(socketId);
    // Another socket of the same person keeps its speaking state.
    if (!userId.isEmpty() && !std::any_of(m_socketUsers.cbegin(), m_socketUsers.cend(),
                                          [&](const QString &other) { return other == userId; }))
        m_speakerActivity.forget(userId);
}

void BroadcastPeerMedia::closePeerOf(const Line &line, const PeerConnectionPtr &expected)
{
    if (expected && connectionOf(line) != expected)
        return;
    const bool known = m_peers.contains(line) || (line.side == PeerSide::answering && m_remoteRenderers.contains(line.socketId));
    const PeerConnectionPtr connection = detachPeer(line, expected);
    spawnDetached(closeConnectionQuietly(connection));
    if (known)
        notify();
}

void BroadcastPeerMedia::closePeer(const QString &socketId)
{
    closePeerOf({socketId, PeerSide::offering}, nullptr);
    closePeerOf({socketId, PeerSide::answering}, nullptr);
}

QCoro::Task<> BroadcastPeerMedia::closeAllPeers()
{
    const std::shared_ptr<bool> alive = m_alive;
    std::vector<Line> lines;
    for (const auto &[line, peer] : m_peers)
        lines.push_back(line);
    for (const Line &line : lines) {
        const PeerConnectionPtr connection = detachPeer(line, nullptr);
        auto closing = closeConnectionQuietly(connection);
        co_await std::move(closing);
        if (!*alive)
            co_return;
    }
    // Users learnt from sockets that never got a connection.
    for (auto it = m_socketUsers.begin(); it != m_socketUsers.end();) {
        const QString &socketId = it.key();
        const bool used = m_peers.contains({socketId, PeerSide::offering}) || m_peers.contains({socketId, PeerSide::answering})
                          || m_pendingPeers.contains({socketId, PeerSide::offering})
                          || m_pendingPeers.contains({socketId, PeerSide::answering});
        if (!used)
            it = m_socketUsers.erase(it);
        else
            ++it;
    }
    notify();
}

// ---- the stage

std::vector<ChannelBroadcastVideoFeed> BroadcastPeerMedia::videoFeeds(const BroadcastFeedQuery &query) const
{
    std::vector<ChannelBroadcastVideoFeed> feeds;
    for (const auto &[socketId, renderer] : m_remoteRenderers) {
        const QString userId = m_socketUsers.value(socketId);
        feeds.push_back({userId.isEmpty() ? socketId : userId, renderer.get(), false});
    }
    if (query.showOwn && m_localRendererReady && m_localRenderer && m_localRenderer->source())
        feeds.push_back({query.ownUserId, m_localRenderer.get(), true});
    QStringList ids;
    for (const ChannelBroadcastVideoFeed &feed : feeds)
        ids << feed.id;
    const QStringList order = m_speakerActivity.orderParticipants(ids, query.hostId);
    const auto position = [&](const ChannelBroadcastVideoFeed &feed) {
        const qsizetype at = order.indexOf(feed.id);
        return at < 0 ? order.size() : at;
    };
    std::stable_sort(feeds.begin(), feeds.end(),
                     [&](const auto &a, const auto &b) { return position(a) < position(b); });
    return feeds;
}

} // namespace velmina
