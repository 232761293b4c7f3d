#pragma once

// The one one-to-one call of the app: its phase, ids, peer, the texts the
// call screens show, its timers and the guards that keep late, duplicate and
// stale events away from it. The media are the `CallMedia`'s; this area
// drives the call, sends its control events over the socket with the REST
// fall-backs, and handles the server's call events.
//
// calls_state.cpp: the state, its reads, the shared steps and the wiring;
// calls_start.cpp: placing a call; calls_incoming.cpp: offers, ringing and
// notification actions; calls_answer.cpp: accepting, answers, candidates and
// the heartbeat; calls_end.cpp: hang-up, decline, remote ends and the finish.

#include "models/chat.h"
#include "platform/windows_privacy.h"
#include "services/call_ice.h"
#include "services/call_media.h"
#include "services/group_call_room.h"
#include "services/pending_call_ice.h"
#include "state/calls/call_feedback.h"
#include "state/calls/call_history.h"
#include "state/calls/call_phase.h"
#include "state/state_area.h"
#include "utils/completion.h"
#include "utils/shared_task.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

// The group call or channel broadcast the user is in: one at a time. The
// phase never goes back to idle; a new start or join makes it active again.
enum class LiveSessionPhase { idle, active, terminating, terminated };
enum class LiveSessionTermination { end, leave };

// What the platform's surface for a live session shows (no host side on
// Windows: it is handed over and dropped).
struct LiveSessionDescriptor {
    bool active = false;
    std::optional<bool> canEnd;
    bool capturesMedia = false;
    std::optional<QString> kind;
    QString mediaMode = QStringLiteral("audio");
    QString sessionId;
    std::optional<DateTimeUs> startedAt;
    QString title;
};

// What the group call screen rebuilds from when any part differs. Users
// are compared as the records the state holds (a change replaces them).
struct GroupCallUiSnapshot {
    std::optional<QString> userId;
    UserPtr currentUser;
    std::vector<UserPtr> contactBookUsers;
    std::vector<UserPtr> blockedUsers;
    std::optional<QString> chatName;
    std::optional<QString> chatType;
    std::optional<QString> chatAvatar;
    bool isChatAdmin = false;
    bool terminating = false;
    std::optional<Json> currentCall;
    const void *room = nullptr;
    bool roomConnected = false;
    bool joining = false;
    bool cameraEnabled = false;
    bool microphoneEnabled = false;
    bool screenShareEnabled = false;
    QList<GroupCallParticipant> participants;
    friend bool operator==(const GroupCallUiSnapshot &, const GroupCallUiSnapshot &) = default;
};

// What the call reaches on the desktop; the entry point wires the system's
// privacy check, the window and the notifications. An
// absent hook does nothing (a device counts as allowed, no screen is full).
struct CallDesktop {
    std::function<QCoro::Task<bool>(WindowsDevice)> isAllowed = {};
    std::function<void(WindowsDevice)> openPrivacySettings = {};
    std::function<QCoro::Task<bool>()> isFullScreenBusy = {};
    std::function<void()> showWindow = {};
    std::function<QCoro::Task<>(QString body, QString payload, QString title)> showIncomingCall = {};
    std::function<QCoro::Task<>(QString body, QString payload, std::optional<qint64> startedAtMicros, QString title)>
        showOngoingCall = {};
    std::function<QCoro::Task<>()> clearCallNotification = {};
};

class CallsState final : public StateArea {
public:
    static constexpr Duration kRingTimeout = std::chrono::seconds(45);
    static constexpr Duration kDurationTick = std::chrono::seconds(1);
    static constexpr Duration kHeartbeat = std::chrono::seconds(25);
    static constexpr Duration kSocketFirstWait = std::chrono::seconds(5);
    static constexpr Duration kSocketAttemptWait = std::chrono::seconds(13);
    static constexpr Duration kSocketAttemptGap = std::chrono::milliseconds(600);
    static constexpr int kHandledSessions = 80;
    static constexpr int kLogLines = 120;
    static constexpr int kLogLineLength = 240;
    static constexpr int kDeclineMessageLength = 500;

    // The target of a decline with a message: it must still be the ringing
    // call when the message goes.
    struct MessageTarget {
        QString userId;
        QString chatId;
        QString peerId;
        std::optional<QString> callSessionId;
        friend bool operator==(const MessageTarget &, const MessageTarget &) = default;
    };

    CallsState(AppState &state, CallMedia &media, PendingCallIceBuffer &pendingIce, CallIceConfigurationCache &iceCache,
               Json defaultIceServers);
    ~CallsState() override;

    void setDesktop(CallDesktop desktop) { m_desktop = std::move(desktop); }
    // The ring tones, owned by the window's sound service.
    void setRingtones(std::function<void(bool incoming)> play, std::function<void()> stop);
    CallMedia &media() const { return m_media; }
    // The account's call history and the rating asked after a call.
    CallHistory &history() { return m_history; }
    const CallHistory &history() const { return m_history; }
    CallFeedback &feedback() { return m_feedback; }
    const CallFeedback &feedback() const { return m_feedback; }

    // ---- what the call screens read (calls_state.cpp)
    CallPhase callPhase() const { return m_phase; }
    const QString &callStatusText() const { return m_statusText; }
    const QString &callDurationText() const { return m_durationText; }
    const std::optional<QString> &callPeerName() const { return m_peerName; }
    const std::optional<QString> &callPeerAvatar() const { return m_peerAvatar; }
    const std::optional<QString> &callPeerId() const { return m_peerId; }
    const std::optional<QString> &callChatId() const { return m_chatId; }
    bool callWantsVideo() const { return m_wantsVideo; }
    bool isCallMinimized() const { return m_minimized; }
    bool callEnding() const { return m_ending; }
    bool callAccepting() const { return m_accepting; }
    bool callDeclining() const { return m_declining; }
    bool callFinishing() const { return m_finishing; }
    bool callEstablished() const { return m_established; }
    bool callEnded() const { return m_ended; }
    const std::optional<QString> &callSessionId() const { return m_sessionId; }
    bool isCallActive() const;
    bool canHangUpCall() const;
    bool areCallControlsLocked() const;
    bool isCallActionBusy() const;
    bool isFinishingCurrentCall() const;
    bool callHasExternalAudioDevice() const { return m_media.hasExternalAudioDevice(); }
    bool isCallSpeakerphoneOn() const { return m_media.speakerphoneOn(); }
    bool isCallSpeakerSwitching() const { return m_media.isSpeakerphoneSwitching(); }
    bool isCallMicMuted() const { return m_media.micMuted(); }
    bool isCallLocalVideoOn() const { return m_media.videoEnabled(); }
    bool isCallRemoteVideoOn() const { return m_media.remoteVideoEnabled(); }
    int callQualityLevel() const { return m_media.qualityLevel(); }
    std::optional<int> callRoundTripMs() const { return m_media.roundTripMs(); }
    double callAudioLevel() const { return m_media.audioLevel(); }
    const std::deque<QString> &callActionLog() const { return m_log; }
    const std::optional<PendingCallAccept> &pendingCallAccept() const { return m_pendingAccept; }

    // ---- operations on the visible call (calls_state.cpp)
    void minimizeCall();
    void expandMinimizedCall();
    // The own microphone on or off; the media notify the change.
    void toggleCallMicrophone();
    QCoro::Task<std::optional<QString>> toggleCallVideo();
    QCoro::Task<std::optional<QString>> toggleCallSpeaker();
    QCoro::Task<> switchCallCamera();
    bool canCallChat(const Chat &chat) const;
    bool canCallChat(const Json &chat) const;
    // Calls can be placed on this system (the call buttons show).
    bool callMediaAvailable() const { return m_media.carriesMedia(); }

    // ---- shared steps of the call family (calls_state.cpp)
    bool isCurrentCallSession(const std::optional<QString> &sessionId) const;
    bool matchesCurrentCall(const Json &payload) const;
    bool isEndedCallSession(const std::optional<QString> &sessionId) const;
    // The 30-bit string hash of the own session ids.
    static quint32 sessionHash(const QString &text);
    QString newCallSessionId(const QString &chatId, const QString &peerId) const;
    void logCallAction(const QString &text);
    QCoro::Task<bool> ensureLiveSocket();
    QCoro::Task<bool> hasNetwork();
    void configureCallServices();
    // The media's connection changed (also the socket's loss during a call).
    void onCallMediaConnectionChanged();
    void stopCallSound();
    // The state's disposal: the call's timers and ring tone stop.
    void dispose();
    // The socket of the session connected again, or went.
    void onSocketConnected();
    void onSocketDisconnected();

    // ---- starting (calls_start.cpp)
    QCoro::Task<std::optional<QString>> startCall(QString chatId, QString kind);
    QCoro::Task<std::optional<QString>> ensureCallMediaAccess(bool video);

    // ---- incoming calls (calls_incoming.cpp)
    void handleIncomingCallOffer(const Json &payload);
    void onIncomingCallOffer(std::optional<QString> sessionId, QString chatId, QString callerId, QString callerAvatar,
                             QString callerName, bool video, Json offer);
    void requestPendingOffer();
    void acceptCallFromNotification(const QString &caller, const QString &chatId,
                                    const std::optional<QString> &callSessionId);
    void clearPendingCallAccept(const std::optional<QString> &sessionId = std::nullopt,
                                const std::optional<QString> &chatId = std::nullopt,
                                const std::optional<QString> &callerId = std::nullopt);
    // An account change or a sign-out drops it.
    void forgetPendingCallAccept() { m_pendingAccept.reset(); }
    // The accept a notification left in the secure store (read once).
    QCoro::Task<std::optional<QString>> readPendingCallAccept();
    std::optional<MessageTarget> incomingCallMessageTarget() const;
    QCoro::Task<std::optional<QString>> declineWithMessage(MessageTarget target, QString text);
    // A call action chosen in a notification ("end_call", "decline_call").
    void onNotificationCallAction(const QString &actionId);

    // ---- answering (calls_answer.cpp)
    QCoro::Task<std::optional<QString>> acceptIncomingCall();
    QCoro::Task<std::optional<QString>> acceptCallWithOffer(QString callerId, QString chatId, Json offer,
                                                            std::optional<QString> sessionId, bool video);
    void onCallAcceptConfirmed(const Json &payload);
    QCoro::Task<> handleIncomingCallAnswer(Json payload);
    QCoro::Task<> handleIncomingIceCandidate(Json payload);
    QCoro::Task<> applyBufferedIce();
    void onCallVideoState(const Json &payload);

    // ---- ending (calls_end.cpp)
    QCoro::Task<> endCallFromScreen();
    QCoro::Task<> declineRingingCall();
    QCoro::Task<> hangUpCall(std::optional<QString> sessionId, bool cancel, QString chatId, QString duration,
                             QString source, QString peerId);
    QCoro::Task<> rejectIncomingCall(std::optional<QString> sessionId, QString chatId, QString source,
                                     QString callerId);
    QCoro::Task<> finishCall(QString status, std::optional<QString> sessionId);
    // A remote end of the current call ("call_ended_by_partner" …).
    void onRemoteCallEnd(const QString &event, const Json &payload);
    void onCallError(const Json &payload);
    // An account switch or a sign-out: the call and the joined group call
    // end as the leaving account, before its socket goes.
    void endWithAccount();

    // ---- the live session (calls_live.cpp)
    LiveSessionPhase liveSessionPhase() const { return m_livePhase; }
    const std::optional<QString> &liveSessionKind() const { return m_liveKind; }
    const std::optional<QString> &liveSessionId() const { return m_liveId; }
    bool hasPendingLiveSessionEnd() const { return m_pendingLiveEnd; }
    const std::optional<LiveSessionDescriptor> &lastLiveSessionDescriptor() const { return m_lastDescriptor; }
    void markLiveSessionActive(const QString &kind, const QString &id);
    bool isLiveSessionTerminating(const QString &kind, const QString &id) const;
    bool matchesLiveSession(const QString &kind, const QString &id) const;
    QCoro::Task<std::optional<QString>> terminateLiveSession(QString kind, LiveSessionTermination mode,
                                                             std::optional<QString> id);
    QCoro::Task<> releaseLiveSession(QString kind, std::optional<QString> id);
    // Carries out the platform's pending end request; true when none is left.
    QCoro::Task<bool> endLiveSession();
    // The "velmina/live_session" channel: "onLiveSessionAction" {action,
    // kind, sessionId, canEnd}; none for any other method.
    QCoro::Task<std::optional<bool>> handleLiveSessionNativeCall(QString method, Json arguments);
    QCoro::Task<bool> liveSessionDescriptor(LiveSessionDescriptor descriptor);
    // No one-to-one call, no connected room, no joined broadcast.
    bool liveGateOpen() const;
    // Waits for a running release, checks the socket and wires the
    // services again; a text when the socket cannot be had.
    QCoro::Task<std::optional<QString>> prepareLiveAction();
    // Waits for a running local release, if one runs.
    QCoro::Task<> awaitLiveSessionRelease();

    // ---- group calls (calls_group.cpp)
    QCoro::Task<std::optional<QString>> startChatGroupCall(QString chatId);
    QCoro::Task<std::optional<QString>> joinGroupCallById(QString callId);
    QCoro::Task<std::optional<QString>> leaveGroupCall(std::optional<QString> callId = std::nullopt);
    QCoro::Task<std::optional<QString>> endGroupCall(std::optional<QString> callId = std::nullopt);
    // "group_call:state", "group_call:updated", "group_call:ended".
    void applyGroupCallState(const Json &payload);
    void onGroupCallKicked(const Json &payload);
    void onGroupCallMediaCommand(const Json &payload);
    GroupCallUiSnapshot groupCallUiSnapshot(const QString &chatId, const QString &callId) const;

private:
    friend class CallsStateTestAccess;

    bool socketConnected() const;
    void emitSignal(const QString &event, const Json &payload);
    void syncCallSound();
    void playCallSound(bool incoming);
    void rememberEndedCallSession(const QString &sessionId);
    void cancelRingTimeout();
    void startRingTimeout(bool outgoing);
    void startActiveTimers();
    void tickDuration();
    void sendCallHeartbeat();
    // A video call that opened without a camera says so; it goes on.
    void noteMissingCamera(bool video);
    void enterActiveCall(const QString &status);
    bool isCurrentIncomingCall(const QString &caller, const QString &chatId) const;
    void adoptCallSessionId(const std::optional<QString> &sessionId);
    void rejectBusyOffer(const QString &chatId, const QString &caller, const std::optional<QString> &sessionId);
    QCoro::Task<> ringNewCall(Json payload, QString caller, std::optional<QString> sessionId, QString chatId, Json offer,
                              bool video);
    QCoro::Task<> renegotiate(QString caller, std::optional<QString> sessionId, QString chatId, Json offer, bool video);
    QCoro::Task<> awaitPendingCallFinish();
    QCoro::Task<> answerAcceptedCall(Json offer, QString caller, QString chatId, bool video);
    // A call this operation made its own, whose wait came back after the
    // session moved on: ends it here (nothing goes out over the next
    // account's socket), then the operation ends with `StaleAnswer`.
    QCoro::Task<> endStaleCall(WaitGuard noted, std::optional<QString> sessionId);
    bool canAcceptOffer(const QString &caller, const QString &chatId, const std::optional<QString> &sessionId) const;
    void callHttpFallback(const QString &peerId, const std::optional<QString> &sessionId, const QString &chatId,
                          const QString &path, const QString &source);
    QCoro::Task<> postFallback(QString path, Json body, QString source);
    void uploadCallDiagnostics(const QString &status);
    void clearCallNotification();
    void showOngoingCallNotification();
    // Asks for the call's feedback; nobody waits for it.
    void claimCallFeedback(const std::optional<QString> &sessionId);
    QCoro::Task<Json> fetchTurnConfig();
    QCoro::Task<> prefetchIceConfiguration();
    // An accept whose answer nobody shows (a pending or notification accept).
    QCoro::Task<> acceptIgnoringAnswer();
    QCoro::Task<bool> connectLiveSocket();
    QString describeError(std::exception_ptr error) const;
    void configureLiveServices();
    // Tries the pending end request without waiting for it.
    void startEndLiveSession();
    // Leaves the joined group call for an account that is going.
    void leaveLiveSessionWithAccount();
    QString currentLiveIdFor(const QString &kind) const;
    QCoro::Task<std::optional<QString>> runTermination(QString kind, LiveSessionTermination mode,
                                                       std::optional<QString> id);
    QCoro::Task<bool> runLiveRelease(QString kind, QString id);
    QCoro::Task<bool> carryOutLiveSessionEnd();

    CallMedia &m_media;
    CallHistory m_history{state()};
    CallFeedback m_feedback{state()};
    PendingCallIceBuffer &m_pendingIce;
    CallIceConfigurationCache &m_iceCache;
    Json m_defaultIceServers;
    CallDesktop m_desktop;
    std::function<void(bool)> m_playRingtone;
    std::function<void()> m_stopRingtone;

    CallPhase m_phase = CallPhase::idle;
    std::optional<QString> m_sessionId;
    std::optional<QString> m_peerId;
    std::optional<QString> m_chatId;
    std::optional<QString> m_peerName;
    std::optional<QString> m_peerAvatar;
    bool m_wantsVideo = false;
    QString m_statusText;
    QString m_durationText = QStringLiteral("00:00");
    std::optional<std::int64_t> m_startedAtMicros;
    bool m_minimized = false;
    bool m_established = false;
    bool m_ending = false;
    bool m_ended = false;
    bool m_accepting = false;
    bool m_declining = false;
    bool m_finishing = false;
    std::optional<QString> m_finishingSessionId;
    // Completes when the running finish has ended.
    std::shared_ptr<Completion<bool>> m_finishDone;
    std::optional<Json> m_pendingOffer;
    std::optional<PendingCallAccept> m_pendingAccept;
    std::deque<QString> m_handledSessions;
    // The answer being applied: its run holds the marker, so the slot is
    // free again however that run ends.
    std::weak_ptr<int> m_answerInFlight;
    Timer m_ringTimer;
    Timer m_durationTimer;
    Timer m_heartbeatTimer;
    std::optional<bool> m_soundIncoming;
    std::deque<QString> m_log;
    std::optional<std::int64_t> m_logStartedAtMicros;
    std::optional<SharedTask<bool>> m_liveSocketCheck;

    LiveSessionPhase m_livePhase = LiveSessionPhase::idle;
    std::optional<QString> m_liveKind;
    std::optional<QString> m_liveId;
    std::optional<SharedTask<std::optional<QString>>> m_liveTermination;
    QString m_liveTerminationTag;
    std::optional<SharedTask<bool>> m_liveRelease;
    QString m_liveReleaseTag;
    bool m_pendingLiveEnd = false;
    bool m_liveEndRunning = false;
    std::optional<QString> m_pendingLiveEndKind;
    std::optional<QString> m_pendingLiveEndId;
    std::optional<bool> m_pendingLiveEndCanEnd;
    std::optional<LiveSessionDescriptor> m_lastDescriptor;
};

} // namespace velmina
