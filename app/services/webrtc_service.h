#pragma once

// The media of one one-to-one call over one peer connection: capture,
// offer and answer, candidates both ways, the two renderers, the in-call
// controls and the recovery of a broken connection. The call state decides
// everything about the call and hands the other party's signalling in;
// this service sends its own through the callbacks it is configured with.
//
// Every asynchronous step notes the call generation before a wait and
// gives up after it when it changed: a start or answer that gives up fails
// with "CALL_MEDIA_CLOSED".

#include "services/call_ice.h"
#include "services/call_media.h"
#include "services/peer_connection.h"
#include "utils/clock.h"
#include "utils/shared_task.h"

#include <QtCore/QObject>
#include <deque>
#include <memory>
#include <optional>

namespace velmina {

class CallAudioOwnership;

class WebRTCService : public QObject, public CallMedia {
    Q_OBJECT
public:
    static constexpr int kMaxQueuedCandidates = 256;
    static constexpr int kMaxEarlyCandidates = 64;
    static constexpr int kMaxIceRestartAttempts = 8;

    // Null factory: the platform's layer.
    WebRTCService(Clock &clock, Json defaultIceServers, std::unique_ptr<PeerConnectionFactory> factory = nullptr,
                  QObject *parent = nullptr);
    ~WebRTCService() override;

    // The registry the call takes the audio through; set by the window
    // that owns it (none: nothing is paused).
    void setCallAudio(CallAudioOwnership *audio) { m_callAudio = audio; }
    // Stops the ring tone before the capture.
    void setStopRingtone(std::function<QCoro::Task<>()> stop) { m_stopRingtone = std::move(stop); }

    void configure(CallMediaCallbacks callbacks) override { m_callbacks = std::move(callbacks); }
    QCoro::Task<> startCall(QString callSessionId, QString chatId, QString peerId, bool video) override;
    QCoro::Task<> answerCall(QString callSessionId, QString chatId, bool video, Json offer, QString callerId) override;
    QCoro::Task<> handleAnswer(Json answer) override;
    QCoro::Task<> addRemoteCandidate(Json candidate) override;
    QCoro::Task<> handleRenegotiationOffer(QString callSessionId, QString chatId, QString from, bool video,
                                           Json offer) override;
    QCoro::Task<> closeMedia() override { return closeMedia(false); }
    QCoro::Task<> closeMedia(bool disposeRenderers);
    void onSignalingReconnected() override;
    void dispose();

    bool hasPeerConnection() const override { return m_peerConnection != nullptr; }
    bool isPeerConnected() const override;

    QCoro::Task<std::optional<QString>> toggleVideo() override;
    void toggleMicrophone() override;
    QCoro::Task<std::optional<QString>> toggleSpeakerphone() override;
    QCoro::Task<> switchCamera() override { co_return; }
    void setRemoteVideoEnabled(bool enabled) override;

    bool micMuted() const override { return m_micMuted; }
    bool videoEnabled() const override { return m_videoEnabled; }
    bool cameraMissing() const override { return m_cameraMissing; }
    bool remoteVideoEnabled() const override { return m_remoteVideoEnabled; }
    bool videoUsed() const override { return m_videoUsed; }
    bool speakerphoneOn() const override { return m_speakerphoneOn; }
    bool isSpeakerphoneSwitching() const override { return m_speakerphoneSwitch.has_value(); }
    bool hasExternalAudioDevice() const override { return m_hasExternalAudioDevice; }
    double audioLevel() const override { return m_audioLevel; }
    int qualityLevel() const override { return m_qualityLevel; }
    std::optional<int> roundTripMs() const override { return m_roundTripMs; }

    const PeerConnectionPtr &peerConnection() const { return m_peerConnection; }
    const MediaStreamPtr &localStream() const { return m_localStream; }
    const MediaStreamPtr &remoteStream() const { return m_remoteStream; }
    VideoRenderer &localRenderer() { return *m_localRenderer; }
    VideoRenderer &remoteRenderer() { return *m_remoteRenderer; }
    int iceRestartAttempts() const { return m_iceRestartAttempts; }
    bool iceRestartScheduled() const { return m_iceRestartTimer != nullptr; }

    // The microphone and the speaker the next call uses, as
    // services/call_audio_devices.h names them ("default": the system's).
    QString preferredInputDevice = QStringLiteral("default");
    QString preferredOutputDevice = QStringLiteral("default");

Q_SIGNALS:
    void changed();

private:
    struct RestartToken {};

    QCoro::Task<> waitForTeardown();
    QCoro::Task<Json> loadIceConfiguration();
    void checkGeneration(int generation) const;
    QCoro::Task<> openLocalMedia(int generation, bool video);
    QCoro::Task<> createPeerConnection(int generation, std::shared_ptr<SharedTask<Json>> configuration);
    QCoro::Task<> addLocalTracks(int generation);
    QCoro::Task<> sendLocalDescription(QString event, const char *key, SessionDescription description,
                                       int generation, Json base);
    void onLocalCandidate(const IceCandidateValue &candidate);
    void sendCandidate(const IceCandidateValue &candidate);
    void resendEarlyCandidates();
    QCoro::Task<> applyPendingRemoteCandidates(int generation);
    QCoro::Task<> onRemoteTrack(int generation, PeerConnectionPtr connection, MediaTrackPtr track,
                                std::vector<MediaStreamPtr> streams);
    QCoro::Task<> attachRemoteStreams(int generation, PeerConnectionPtr connection);
    QCoro::Task<> ensureRenderers();
    QCoro::Task<> initRenderers();
    QCoro::Task<> runTeardown(bool disposeRenderers);
    QCoro::Task<> teardownAfter(SharedTask<bool> running, bool disposeRenderers);
    void resetQuality();
    void sendVideoState(bool enabled);
    void preferSpeakerForVideo();
    void notify();
    void log(const QString &line) const;
    Json constraintsForCapture(bool audio, bool video) const;
    Json connectionConfiguration(const Json &servers) const;

    // Recovery of a broken connection.
    void onConnectionState(int generation, PeerConnection *connection, const QString &state);
    void onIceConnectionState(int generation, PeerConnection *connection, const QString &state);
    void scheduleIceRestart(bool immediate = false, Duration minimumDelay = Duration::zero());
    QCoro::Task<> restartIce();
    void cancelIceRestart();

    Clock &m_clock;
    Json m_defaultIceServers;
    std::unique_ptr<PeerConnectionFactory> m_factory;
    CallAudioOwnership *m_callAudio = nullptr;
    std::function<QCoro::Task<>()> m_stopRingtone;
    CallMediaCallbacks m_callbacks;

    PeerConnectionPtr m_peerConnection;
    MediaStreamPtr m_localStream;
    MediaStreamPtr m_remoteStream;
    std::unique_ptr<VideoRenderer> m_localRenderer;
    std::unique_ptr<VideoRenderer> m_remoteRenderer;
    bool m_micMuted = false;
    bool m_videoEnabled = false;
    bool m_cameraMissing = false;
    // The call's "no output device" was said.
    bool m_outputMissingTold = false;
    // The call's missing chosen speaker was said.
    bool m_chosenOutputMissingTold = false;
    bool m_remoteVideoEnabled = false;
    bool m_videoUsed = false;
    bool m_speakerphoneOn = false;
    bool m_hasExternalAudioDevice = false;
    double m_audioLevel = 0.0;
    int m_qualityLevel = 0;
    std::optional<int> m_roundTripMs;

    QString m_peerId;
    QString m_chatId;
    QString m_callSessionId;
    int m_generation = 0;
    bool m_closed = false;
    std::optional<SharedTask<bool>> m_teardown;
    std::shared_ptr<int> m_audioClaim;

    RtpSenderPtr m_videoSender;
    bool m_descriptionSent = false;
    bool m_remoteDescriptionSet = false;
    std::optional<std::pair<int, QString>> m_lastAnswerKey;
    std::deque<IceCandidateValue> m_pendingRemoteCandidates;
    std::vector<IceCandidateValue> m_queuedLocalCandidates;
    std::vector<IceCandidateValue> m_earlyLocalCandidates;
    bool m_earlyCandidatesResent = false;

    bool m_renderersReady = false;
    std::optional<SharedTask<bool>> m_renderersInit;
    std::optional<SharedTask<MediaStreamPtr>> m_remoteStreamCreation;
    std::optional<SharedTask<std::optional<QString>>> m_speakerphoneSwitch;

    int m_iceRestartAttempts = 0;
    Timer m_iceRestartTimer;
    std::shared_ptr<RestartToken> m_iceRestartToken;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
