#pragma once

// What the broadcast service asks of the media: the own capture, the peer
// connection to each remote socket and the signals between them. The
// service decides when; the media only do. `NoBroadcastMedia` captures and
// connects nothing (a broadcast is then followed without sound or picture).

#include "utils/json.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

struct ChannelBroadcast;
class VideoRenderer;

// The flags the own tracks follow.
struct BroadcastTrackFlags {
    bool publishing = false;
    bool muted = false;
    bool cameraEnabled = false;
};

// One picture on the stage: a user's (or, while no user is known for it, a
// socket's) received video, or the own preview. The renderer belongs to the
// media and lives until the feed leaves the list.
struct ChannelBroadcastVideoFeed {
    QString id;
    VideoRenderer *renderer = nullptr;
    bool isLocal = false;
};

// What the stage's own preview needs to be shown.
struct BroadcastFeedQuery {
    QString ownUserId;
    QString hostId;
    // Publishing or backstage, in "screen" mode or with the camera on.
    bool showOwn = false;
};

// The mode a request asks for: "screen" while already sharing the screen
// means back to "audio"; any other request stays.
QString resolveMediaModeRequest(const QString &requested, const QString &current);

// The failure a media step ends with once its session has gone.
inline constexpr const char *kBroadcastMediaClosed = "BROADCAST_MEDIA_CLOSED";

// What the media read of the service's session: a step that waited goes on
// only while the generation and the broadcast it began with are current.
struct BroadcastMediaSession {
    std::function<quint64()> generation;
    // Joined and not disposed.
    std::function<bool()> joined;
    std::function<bool()> publishing;
    // The current broadcast's id; empty without one.
    std::function<QString()> broadcastId;
    // The ICE configuration map; an empty map without one.
    std::function<QCoro::Task<Json>()> fetchIceConfig;
    // The listeners are told (a feed came or went).
    std::function<void()> changed;
};

// At most one offer per remote socket in flight; a repeat asked for while
// one runs is remembered and made once the answer comes.
class BroadcastOfferGate {
public:
    // False (and the repeat noted) while an offer to the socket runs.
    bool tryBegin(const QString &socketId);
    // True when a repeat was asked for meanwhile.
    bool finish(const QString &socketId);
    void forget(const QString &socketId);
    bool inFlight(const QString &socketId) const { return m_inFlight.contains(socketId); }

private:
    QSet<QString> m_inFlight;
    QSet<QString> m_again;
};

// The speaking state the stage orders its feeds by. Nothing feeds it yet:
// `activeSpeakers` stays empty and `dominantSpeaker` none.
class BroadcastSpeakerActivityTracker {
public:
    static constexpr int kRequiredFrames = 2;
    static constexpr double kLevelThreshold = 0.05;
    static constexpr std::chrono::milliseconds kHold{900};

    void forget(const QString &userId);
    void reset();
    // `ids` without empty ones and repeats in their order; the host first
    // when present, then the dominant speaker when set, then the rest.
    QStringList orderParticipants(const QStringList &ids, const QString &hostId) const;
    const QSet<QString> &activeSpeakers() const { return m_activeSpeakers; }
    const std::optional<QString> &dominantSpeaker() const { return m_dominantSpeaker; }
    bool knows(const QString &userId) const { return m_levels.contains(userId) || m_lastActive.contains(userId); }
    // Speaking heard from a user: where a level meter would report.
    void noteActivity(const QString &userId, std::int64_t atMicros);

private:
    QHash<QString, int> m_levels;
    QHash<QString, std::int64_t> m_lastActive;
    QSet<QString> m_activeSpeakers;
    std::optional<QString> m_dominantSpeaker;
};

class BroadcastMedia {
public:
    // Sends one "channel_broadcast:signal" {toSocketId, kind, payload}; the
    // service adds the broadcast's id and drops it once that broadcast is
    // no longer the current one.
    using SignalSender = std::function<void(const QString &toSocketId, const QString &kind, const Json &payload)>;

    virtual ~BroadcastMedia() = default;
    virtual void setSignalSender(SignalSender sender) = 0;
    virtual void attach(BroadcastMediaSession) {}
    // Starts the own capture for "audio", "video" or "screen"; throws when
    // the device cannot be had, or with `kBroadcastMediaClosed` when the
    // session's generation ended meanwhile (what was captured is released).
    virtual QCoro::Task<> startLocal(QString mediaMode) = 0;
    virtual bool hasLocalStream() const = 0;
    virtual bool hasLocalVideo() const { return hasLocalStream(); }
    virtual void stopLocal() = 0;
    // The own tracks and every received one follow the flags and the
    // broadcast's paused, audioMuted and videoHidden.
    virtual void applyTrackFlags(const ChannelBroadcast &broadcast, const BroadcastTrackFlags &flags) = 0;
    // An offer of the own media to a remote socket of `broadcastId`.
    virtual QCoro::Task<> offerTo(QString broadcastId, QString socketId) = 0;
    // Every open connection sends the own tracks of now, then is offered
    // again (a mode switch).
    virtual QCoro::Task<> resendToAllPeers() { co_return; }
    // Every open connection is offered again (the camera came on).
    virtual void offerToAllPeers() {}
    virtual void onSignal(const QString &broadcastId, const Json &payload) = 0;
    virtual void closePeer(const QString &socketId) = 0;
    virtual QCoro::Task<> closeAllPeers() = 0;
    // The open connections go on in the session's new generation: a viewer
    // who takes the stage keeps watching on them.
    virtual void keepPeersInNewGeneration() {}
    virtual void resetSpeakerActivity() {}
    // The stage's pictures, the host's first.
    virtual std::vector<ChannelBroadcastVideoFeed> videoFeeds(const BroadcastFeedQuery &) const { return {}; }
    // The own preview; none where the media show no picture.
    virtual VideoRenderer *localRenderer() const { return nullptr; }
    // The users shown as speaking.
    virtual QSet<QString> activeSpeakers() const { return {}; }
    // The release at the service's disposal (the preview renderer).
    virtual void dispose() {}
};

class NoBroadcastMedia final : public BroadcastMedia {
public:
    void setSignalSender(SignalSender) override {}
    QCoro::Task<> startLocal(QString) override { co_return; }
    bool hasLocalStream() const override { return false; }
    void stopLocal() override {}
    void applyTrackFlags(const ChannelBroadcast &, const BroadcastTrackFlags &) override {}
    QCoro::Task<> offerTo(QString, QString) override { co_return; }
    void onSignal(const QString &, const Json &) override {}
    void closePeer(const QString &) override {}
    QCoro::Task<> closeAllPeers() override { co_return; }
};

} // namespace velmina
