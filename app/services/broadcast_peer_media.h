#pragma once

// The broadcast's media over the call layer (`PeerConnectionFactory`): the
// own capture and its preview, and the peer connections to the remote
// sockets. A publisher offers its own tracks send-only to every viewer
// socket; a viewer answers from a connection without tracks. Each direction
// has a connection of its own: two publishers (the host and a speaker on
// stage) meet on two, the one each offers on and the one each answers on,
// so neither renegotiates a connection from the side that only answered.
// An "ice" signal names the side of the connection that gathered it
// ("side": "offer" or "answer") so the other end finds the matching one.
// Offers run one at a time per socket (`BroadcastOfferGate`); candidates
// that come before the remote description wait in arrival order. Every step
// that waited goes on only while its generation, its broadcast and its very
// connection are still current. The layer hands every callback to the UI
// loop, so all of it runs on one thread.
//
// broadcast_capture.cpp: the own stream, the preview and the track flags;
// broadcast_peer_media.cpp: the connections, signals, received tracks and
// the stage's feeds.

#include "services/broadcast_media.h"
#include "services/peer_connection.h"
#include "utils/shared_task.h"

#include <map>
#include <memory>
#include <optional>
#include <set>

namespace velmina {

struct BroadcastPeerMediaSettings {
    // The servers a connection uses when the ICE configuration has no
    // "iceServers" list: one public STUN server in the app, none in tests.
    Json fallbackIceServers = Json::array();
};

class BroadcastPeerMedia final : public BroadcastMedia {
public:
    BroadcastPeerMedia(std::shared_ptr<PeerConnectionFactory> layer, BroadcastPeerMediaSettings settings = {});
    ~BroadcastPeerMedia() override;

    void setSignalSender(SignalSender sender) override { m_send = std::move(sender); }
    void attach(BroadcastMediaSession session) override { m_session = std::move(session); }

    QCoro::Task<> startLocal(QString mediaMode) override;
    bool hasLocalStream() const override { return m_localStream != nullptr; }
    bool hasLocalVideo() const override;
    void stopLocal() override;
    void applyTrackFlags(const ChannelBroadcast &broadcast, const BroadcastTrackFlags &flags) override;

    QCoro::Task<> offerTo(QString broadcastId, QString socketId) override;
    QCoro::Task<> resendToAllPeers() override;
    void offerToAllPeers() override;
    void onSignal(const QString &broadcastId, const Json &payload) override;
    void closePeer(const QString &socketId) override;
    QCoro::Task<> closeAllPeers() override;
    void keepPeersInNewGeneration() override;
    void resetSpeakerActivity() override { m_speakerActivity.reset(); }
    std::vector<ChannelBroadcastVideoFeed> videoFeeds(const BroadcastFeedQuery &query) const override;
    VideoRenderer *localRenderer() const override { return m_localRenderer.get(); }
    QSet<QString> activeSpeakers() const override { return m_speakerActivity.activeSpeakers(); }
    void dispose() override;

    // Which end of a connection this side is.
    enum class PeerSide { offering, answering };

    // ---- read by tests
    const MediaStreamPtr &localStream() const { return m_localStream; }
    bool hasPeer(const QString &socketId) const { return peerOf(socketId) != nullptr; }
    // The socket's connection this side answers on, else the one it offers on.
    PeerConnectionPtr peerOf(const QString &socketId) const;
    PeerConnectionPtr peerOf(const QString &socketId, PeerSide side) const;
    // Connections, both sides counted.
    std::size_t peerCount() const { return m_peers.size(); }
    QStringList peerSockets() const
    {
        QStringList sockets;
        for (const auto &[line, peer] : m_peers)
            if (!sockets.contains(line.socketId))
                sockets << line.socketId;
        return sockets;
    }
    VideoRenderer *remoteRenderer(const QString &socketId) const;
    const BroadcastSpeakerActivityTracker &speakerActivity() const { return m_speakerActivity; }
    BroadcastSpeakerActivityTracker &speakerActivity() { return m_speakerActivity; }
    QString userOfSocket(const QString &socketId) const { return m_socketUsers.value(socketId); }

private:
    // One connection to a remote socket.
    struct Line {
        QString socketId;
        PeerSide side = PeerSide::answering;
        bool operator<(const Line &other) const
        {
            return socketId != other.socketId ? socketId < other.socketId : side < other.side;
        }
        bool operator==(const Line &other) const = default;
    };
    struct Peer {
        PeerConnectionPtr connection;
        QString broadcastId;
        // The media generation the connection belongs to.
        quint64 generation = 0;
    };

    // capture
    QCoro::Task<> ensureLocalRenderer();
    QCoro::Task<MediaStreamPtr> capture(QString mediaMode, quint64 generation);
    void ensureOpen(quint64 generation) const;
    void applyFlagsNow();

    // peers
    bool isCurrentPeer(const Line &line, const PeerConnectionPtr &connection, quint64 generation,
                       const QString &broadcastId) const;
    // A connection's own events: it is still the line's, in the current
    // generation and broadcast.
    bool isLivePeer(const Line &line, const PeerConnectionPtr &connection) const;
    PeerConnectionPtr connectionOf(const Line &line) const;
    quint64 generation() const { return m_session.generation ? m_session.generation() : 0; }
    bool joined() const { return !m_disposed && m_session.joined && m_session.joined(); }
    bool publishing() const { return m_session.publishing && m_session.publishing(); }
    QString currentBroadcastId() const { return m_session.broadcastId ? m_session.broadcastId() : QString(); }
    QCoro::Task<PeerConnectionPtr> ensurePeer(Line line);
    QCoro::Task<PeerConnectionPtr> createPeer(Line line);
    QCoro::Task<> syncSenders(QString socketId, PeerConnectionPtr connection, quint64 generation);
    QCoro::Task<> runOffer(QString socketId);
    // The line an incoming signal belongs to; none when it has no connection
    // to go to here.
    std::optional<Line> lineOfSignal(const QString &socketId, const QString &kind, const Json &payload) const;
    QCoro::Task<> handleSignal(Line line, QString kind, Json payload, QString broadcastId, quint64 generation);
    QCoro::Task<> flushPendingCandidates(Line line, PeerConnectionPtr connection, quint64 generation,
                                         QString broadcastId);
    QCoro::Task<> onRemoteTrack(Line line, PeerConnectionPtr connection, MediaTrackPtr track,
                                std::vector<MediaStreamPtr> streams);
    void closePeerOf(const Line &line, const PeerConnectionPtr &expected);
    // The line's bookkeeping goes; the connection, still to be closed.
    PeerConnectionPtr detachPeer(const Line &line, const PeerConnectionPtr &expected);
    // What the socket showed (its renderer, its tracks, its user), once no
    // line to it is left.
    void forgetSocketIfUnused(const QString &socketId);
    Json peerConfiguration(const Json &iceConfig) const;
    void signal(const QString &socketId, const QString &kind, Json payload) const;
    void notify() const;

    std::shared_ptr<PeerConnectionFactory> m_layer;
    BroadcastPeerMediaSettings m_settings;
    SignalSender m_send;
    BroadcastMediaSession m_session;
    bool m_disposed = false;

    MediaStreamPtr m_localStream;
    std::unique_ptr<VideoRenderer> m_localRenderer;
    bool m_localRendererReady = false;
    std::optional<SharedTask<bool>> m_localRendererInit;
    // What the last flags said, for tracks that arrive after them.
    std::optional<BroadcastTrackFlags> m_flags;
    bool m_paused = false;
    bool m_audioMuted = false;
    bool m_videoHidden = false;

    std::map<Line, Peer> m_peers;
    std::map<Line, SharedTask<PeerConnectionPtr>> m_pendingPeers;
    // The own tracks' senders, on the connections this side offers on.
    std::map<QString, std::map<QString, RtpSenderPtr>> m_senders;
    BroadcastOfferGate m_offerGate;
    // What arrives on the connections this side answers on.
    std::map<QString, std::unique_ptr<VideoRenderer>> m_remoteRenderers;
    // Every track received per socket, the flags follow them all.
    std::map<QString, std::vector<MediaTrackPtr>> m_receivedTracks;
    QHash<QString, QString> m_socketUsers;
    std::map<Line, std::vector<IceCandidateValue>> m_pendingCandidates;
    std::set<Line> m_remoteDescriptionSet;
    BroadcastSpeakerActivityTracker m_speakerActivity;

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
