#pragma once

// The broadcast's media over the call layer (`PeerConnectionFactory`): the
// own capture and its preview, and one peer connection per remote socket.
// A publisher offers its own tracks send-only to every viewer socket; a
// viewer answers from a connection without tracks. Offers run one at a time
// per socket (`BroadcastOfferGate`); candidates that come before the remote
// description wait in arrival order. Every step that waited goes on only
// while its generation, its broadcast and its very connection are still
// current. The layer hands every callback to the UI loop, so all of it runs
// on one thread.
//
// broadcast_capture.cpp: the own stream, the preview and the track flags;
// broadcast_peer_media.cpp: the connections, signals, received tracks and
// the stage's feeds.

#include "services/broadcast_media.h"
#include "services/peer_connection.h"
#include "utils/shared_task.h"

#include <map>
#include <memory>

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
    void closePeer(const QString &socketId) override { closePeerOf(socketId, nullptr); }
    QCoro::Task<> closeAllPeers() override;
    void resetSpeakerActivity() override { m_speakerActivity.reset(); }
    std::vector<ChannelBroadcastVideoFeed> videoFeeds(const BroadcastFeedQuery &query) const override;
    VideoRenderer *localRenderer() const override { return m_localRenderer.get(); }
    QSet<QString> activeSpeakers() const override { return m_speakerActivity.activeSpeakers(); }
    void dispose() override;

    // ---- read by tests
    const MediaStreamPtr &localStream() const { return m_localStream; }
    bool hasPeer(const QString &socketId) const { return m_peers.contains(socketId); }
    PeerConnectionPtr peerOf(const QString &socketId) const;
    std::size_t peerCount() const { return m_peers.size(); }
    QStringList peerSockets() const
    {
        QStringList sockets;
        for (const auto &[socketId, peer] : m_peers)
            sockets << socketId;
        return sockets;
    }
    VideoRenderer *remoteRenderer(const QString &socketId) const;
    const BroadcastSpeakerActivityTracker &speakerActivity() const { return m_speakerActivity; }
    BroadcastSpeakerActivityTracker &speakerActivity() { return m_speakerActivity; }
    QString userOfSocket(const QString &socketId) const { return m_socketUsers.value(socketId); }

private:
    struct Peer {
        PeerConnectionPtr connection;
        QString broadcastId;
    };

    // capture
    QCoro::Task<> ensureLocalRenderer();
    QCoro::Task<MediaStreamPtr> capture(QString mediaMode, quint64 generation);
    void ensureOpen(quint64 generation) const;
    void applyFlagsNow();

    // peers
    bool isCurrentPeer(const QString &socketId, const PeerConnectionPtr &connection, quint64 generation,
                       const QString &broadcastId) const;
    quint64 generation() const { return m_session.generation ? m_session.generation() : 0; }
    bool joined() const { return !m_disposed && m_session.joined && m_session.joined(); }
    bool publishing() const { return m_session.publishing && m_session.publishing(); }
    QString currentBroadcastId() const { return m_session.broadcastId ? m_session.broadcastId() : QString(); }
    QCoro::Task<PeerConnectionPtr> ensurePeer(QString socketId, bool receiveOnly);
    QCoro::Task<PeerConnectionPtr> createPeer(QString socketId, bool receiveOnly);
    QCoro::Task<> syncSenders(QString socketId, PeerConnectionPtr connection, quint64 generation);
    QCoro::Task<> runOffer(QString socketId);
    QCoro::Task<> handleSignal(QString socketId, QString kind, Json payload, QString broadcastId, quint64 generation);
    QCoro::Task<> flushPendingCandidates(QString socketId, PeerConnectionPtr connection, quint64 generation,
                                         QString broadcastId);
    QCoro::Task<> onRemoteTrack(QString socketId, PeerConnectionPtr connection, quint64 generation,
                                QString broadcastId, MediaTrackPtr track, std::vector<MediaStreamPtr> streams);
    void closePeerOf(const QString &socketId, const PeerConnectionPtr &expected);
    // The socket's bookkeeping goes; the connection, still to be closed.
    PeerConnectionPtr detachPeer(const QString &socketId, const PeerConnectionPtr &expected);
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

    std::map<QString, Peer> m_peers;
    std::map<QString, SharedTask<PeerConnectionPtr>> m_pendingPeers;
    std::map<QString, std::map<QString, RtpSenderPtr>> m_senders;
    BroadcastOfferGate m_offerGate;
    std::map<QString, std::unique_ptr<VideoRenderer>> m_remoteRenderers;
    // Every track received per socket, the flags follow them all.
    std::map<QString, std::vector<MediaTrackPtr>> m_receivedTracks;
    QHash<QString, QString> m_socketUsers;
    std::map<QString, std::vector<IceCandidateValue>> m_pendingCandidates;
    QSet<QString> m_remoteDescriptionSet;
    BroadcastSpeakerActivityTracker m_speakerActivity;

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
