#pragma once

// The thin layer the call media stand on: peer connections, captured
// streams and their tracks, senders and video renderers. The system layer
// puts it on GStreamer's webrtcbin (a track is a capture pipeline that
// feeds every connection it is sent on, a disabled track a valve, a
// renderer an appsink); where the platform has no WebRTC
// library the layer refuses every capture. Every handler is called on the
// UI loop.

#include "services/call_audio_sink.h"
#include "utils/json.h"

#include <QtCore/QString>
#include <QtGui/QImage>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

struct SessionDescription {
    QString sdp;
    QString type;
    // As the signalling server passes it on: {"sdp", "type"}.
    Json toJson() const { return Json{{"sdp", toStd(sdp)}, {"type", toStd(type)}}; }
};

struct IceCandidateValue {
    QString candidate;
    std::optional<QString> sdpMid;
    std::optional<int> sdpMLineIndex;
    friend bool operator==(const IceCandidateValue &, const IceCandidateValue &) = default;
};

class MediaTrack {
public:
    virtual ~MediaTrack() = default;
    // "audio" or "video".
    virtual QString kind() const = 0;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void stop() = 0;
    // Buffers of the other party that arrived on a remote track (0 for an
    // own one): what shows that media flows.
    virtual qint64 buffersReceived() const { return 0; }
    // The media line ("a=mid:") a remote track arrived on; empty for an own
    // one. A room with many senders tells its tracks apart by it.
    virtual QString mid() const { return {}; }
    // How loud the received sound is where it is played: the peak (0 to 1)
    // of the newest buffers the output took from the mix this track plays
    // into, held for a short gap; 0 for an own track or one that plays
    // nowhere.
    virtual double playedPeak() const { return 0; }
    // A received sound that has nowhere to play: the system gave its output
    // no device. False for an own track and while it is not yet placed.
    virtual bool unheard() const { return false; }
    // The device the person chose for it (the microphone an own sound is
    // captured from, the speaker a received one plays on) is not there:
    // the system's default stands in.
    virtual bool chosenDeviceMissing() const { return false; }
};
using MediaTrackPtr = std::shared_ptr<MediaTrack>;

class MediaStream {
public:
    virtual ~MediaStream() = default;
    virtual QString label() const = 0;
    virtual std::vector<MediaTrackPtr> audioTracks() const = 0;
    virtual std::vector<MediaTrackPtr> videoTracks() const = 0;
    virtual void addTrack(MediaTrackPtr track) = 0;
    virtual void removeTrack(const MediaTrackPtr &track) = 0;
    virtual void dispose() = 0;
};
using MediaStreamPtr = std::shared_ptr<MediaStream>;

class RtpSender {
public:
    virtual ~RtpSender() = default;
    virtual QCoro::Task<> replaceTrack(MediaTrackPtr track) = 0;
};
using RtpSenderPtr = std::shared_ptr<RtpSender>;

class PeerConnection {
public:
    struct Handlers {
        std::function<void(IceCandidateValue)> onIceCandidate;
        std::function<void(MediaTrackPtr track, std::vector<MediaStreamPtr> streams)> onTrack;
        // "new", "checking", "connected", "completed", "failed", "disconnected", "closed".
        std::function<void(QString)> onIceConnectionState;
        // "new", "connecting", "connected", "disconnected", "failed", "closed".
        std::function<void(QString)> onConnectionState;
    };

    virtual ~PeerConnection() = default;
    virtual void setHandlers(Handlers handlers) = 0;
    virtual QCoro::Task<SessionDescription> createOffer(Json constraints) = 0;
    virtual QCoro::Task<SessionDescription> createAnswer() = 0;
    virtual QCoro::Task<> setLocalDescription(SessionDescription description) = 0;
    virtual QCoro::Task<> setRemoteDescription(SessionDescription description) = 0;
    // With the candidates gathered so far.
    virtual QCoro::Task<std::optional<SessionDescription>> localDescription() = 0;
    virtual QCoro::Task<RtpSenderPtr> addTrack(MediaTrackPtr track, MediaStreamPtr stream) = 0;
    virtual QCoro::Task<> addCandidate(IceCandidateValue candidate) = 0;
    virtual QCoro::Task<> setConfiguration(Json configuration) = 0;
    virtual QCoro::Task<> close() = 0;
    virtual QString connectionState() const = 0;
    virtual std::vector<MediaStreamPtr> remoteStreams() const = 0;
};
using PeerConnectionPtr = std::shared_ptr<PeerConnection>;

class VideoRenderer {
public:
    virtual ~VideoRenderer() = default;
    virtual QCoro::Task<> initialize() = 0;
    // None clears it.
    virtual void setSource(MediaStreamPtr stream) = 0;
    virtual MediaStreamPtr source() const = 0;
    virtual void dispose() = 0;
    // The last frame shown; null before the first.
    virtual QImage frame() const = 0;
};

class PeerConnectionFactory {
public:
    virtual ~PeerConnectionFactory() = default;
    virtual QCoro::Task<PeerConnectionPtr> createPeerConnection(Json configuration, Json constraints) = 0;
    // Throws when the device is missing or refused. A "video" of
    // {"screen": true} captures the screen (with "sourceId", that window).
    virtual QCoro::Task<MediaStreamPtr> getUserMedia(Json constraints) = 0;
    virtual QCoro::Task<MediaStreamPtr> createLocalMediaStream(QString label) = 0;
    virtual std::unique_ptr<VideoRenderer> createRenderer() = 0;
    // None removes it.
    virtual void setDeviceChangeHandler(std::function<void()> handler) = 0;
    // The microphone the next captures take and the speaker the next
    // output plays on, named as services/call_audio_devices.h lists them
    // ("default": the layer's own).
    virtual void setAudioDevices(QString /*input*/, QString /*output*/) {}
};

// Where calls capture from: the system's devices in the app; test sources
// ("audiotestsrc", "videotestsrc") or a refusal ("refused", "no device")
// in tests.
struct CaptureSources {
#ifdef _WIN32
    // Windows' GStreamer has the microphone (WASAPI) but no camera or
    // screen source: the app captures those itself (platform/host_frames.h).
    QString audio = QStringLiteral("wasapisrc");
    QString video = QStringLiteral("hostcamera");
#else
    QString audio = QStringLiteral("autoaudiosrc");
    QString video = QStringLiteral("v4l2src");
#endif
    // Gathers only 127.0.0.1 (two peers on one machine, no network).
    bool loopbackOnly = false;
    // The screen a group call shares: the first one, or a test source.
#ifdef _WIN32
    QString screen = QStringLiteral("hostscreen");
#else
    QString screen = QStringLiteral("ximagesrc use-damage=false");
#endif
    // Where received sound is played: the system's output, or a sink that
    // plays nowhere in tests.
    QString audioOutput = systemCallAudioSink();
};

// The platform's layer; one that refuses every capture where there is no
// WebRTC library.
std::unique_ptr<PeerConnectionFactory> makeSystemPeerConnectionFactory(CaptureSources sources);
// Whether the platform's layer carries media at all.
bool systemCallMediaAvailable();

} // namespace velmina
