#pragma once

// What the broadcast service asks of the media: the own capture, the peer
// connection to each remote socket and the signals between them. The
// service decides when; the media only do. `NoBroadcastMedia` captures and
// connects nothing (a broadcast is then followed without sound or picture).

#include "utils/json.h"

#include <QtCore/QString>
#include <functional>

#include <qcoro/qcorotask.h>

namespace velmina {

struct ChannelBroadcast;

// The flags the own tracks follow.
struct BroadcastTrackFlags {
    bool publishing = false;
    bool muted = false;
    bool cameraEnabled = false;
};

class BroadcastMedia {
public:
    // Sends one "channel_broadcast:signal" {toSocketId, kind, payload}; the
    // service adds the broadcast's id and drops it once that broadcast is
    // no longer the current one.
    using SignalSender = std::function<void(const QString &toSocketId, const QString &kind, const Json &payload)>;

    virtual ~BroadcastMedia() = default;
    virtual void setSignalSender(SignalSender sender) = 0;
    // Starts the own capture for "audio", "video" or "screen"; throws when
    // the device cannot be had.
    virtual QCoro::Task<> startLocal(QString mediaMode) = 0;
    virtual bool hasLocalStream() const = 0;
    virtual void stopLocal() = 0;
    virtual void applyTrackFlags(const ChannelBroadcast &broadcast, const BroadcastTrackFlags &flags) = 0;
    // An offer of the own media to a remote socket of `broadcastId`.
    virtual QCoro::Task<> offerTo(QString broadcastId, QString socketId) = 0;
    virtual void onSignal(const QString &broadcastId, const Json &payload) = 0;
    virtual void closePeer(const QString &socketId) = 0;
    virtual QCoro::Task<> closeAllPeers() = 0;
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
