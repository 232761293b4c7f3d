#pragma once

// The client side of channel live broadcasts. It keeps the live broadcasts
// known per channel, the one broadcast the user is in or last looked at, the
// user's place and media flags in it, and what the broadcast screen shows of
// the audience (comments, reactions, raised hands, the join-request popup,
// the closing poll, viewer statistics). It reaches the server only over the
// realtime socket, through the callbacks the app state gives it; the media
// are a `BroadcastMedia`'s.
//
// Every operation answers none on success or the text to show. Every wait
// is followed by a check of the service's life and of the media generation
// (raised by start, join, acceptance and disconnect), so a newer session or
// a disconnect makes an older step end without effect.
//
// channel_broadcast_service.cpp: state, requests, payloads and events;
// channel_broadcast_session.cpp: start, join, acceptance, leave, end,
// disconnect; channel_broadcast_audience.cpp: comments, reactions, hands,
// the closed poll and the viewer counts.

#include "models/channel_broadcast.h"
#include "services/broadcast_media.h"
#include "utils/answer_waits.h"
#include "utils/clock.h"
#include "utils/json.h"
#include "utils/shared_task.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

// Runs an operation nobody waits for; its text is dropped.
void spawnIgnoringText(QCoro::Task<std::optional<QString>> task);

// The text of a failed capture for the mode asked for.
QString broadcastMediaErrorText(const QString &mediaMode, const QString &failure);

// What the app state hands the service.
struct ChannelBroadcastCallbacks {
    // An event without acknowledgement; nothing without a socket.
    std::function<void(const QString &event, const Json &payload)> sendEvent;
    // An event with acknowledgement: the handler gets the acknowledged
    // value (the single one, or the list of all) and how many values came.
    // Nothing goes out without a socket; the time limit then answers.
    std::function<void(const QString &event, const Json &payload, std::function<void(const Json &, int)> ack)>
        sendRequest;
    std::function<QCoro::Task<Json>()> fetchIceConfig;
    QString ownUserId;
    // Ends the app state's live session of that broadcast (which disconnects
    // the service keeping the broadcast).
    std::function<void(const QString &broadcastId)> onSessionEnded;
    std::function<QCoro::Task<>(QString mediaMode)> onMediaModeChanged;
};

class ChannelBroadcastService : public QObject {
    Q_OBJECT
public:
    static constexpr Duration kAnswerWait = std::chrono::seconds(15);
    static constexpr Duration kCommentLife = std::chrono::seconds(9);
    static constexpr Duration kReactionLife = std::chrono::seconds(5);
    static constexpr Duration kClosedPollShown = std::chrono::seconds(8);
    static constexpr Duration kViewerSampleGap = std::chrono::seconds(10);
    static constexpr Duration kViewerGrowthSpan = std::chrono::seconds(120);
    static constexpr Duration kViewerSamplesKept = std::chrono::seconds(300);
    static constexpr int kMaxComments = 8;
    static constexpr int kMaxReactions = 18;

    explicit ChannelBroadcastService(Clock &clock, std::unique_ptr<BroadcastMedia> media = {});
    ~ChannelBroadcastService() override;

    void configure(ChannelBroadcastCallbacks callbacks);
    BroadcastMedia &media() { return *m_media; }
    // The stage's pictures (remote ones and the own preview), the host's
    // first; the renderers stay the media's.
    std::vector<ChannelBroadcastVideoFeed> videoFeeds() const;
    // The own preview; none where the media show no picture.
    VideoRenderer *localRenderer() const { return m_media->localRenderer(); }
    // The users the stage marks as speaking (nothing hears them yet).
    QSet<QString> activeSpeakers() const { return m_media->activeSpeakers(); }

    // ---- what the screens read
    const std::optional<ChannelBroadcast> &currentBroadcast() const { return m_current; }
    // The chat's broadcast while its status is "live"; none for a blank id.
    std::optional<ChannelBroadcast> liveBroadcastForChat(const QString &chatId) const;
    // The current broadcast's viewer count, the newest the server told.
    qint64 currentViewerCount() const;
    const QString &ownUserId() const { return m_callbacks.ownUserId; }
    bool joined() const { return m_joined; }
    bool isJoined() const { return m_joined; }
    bool publishing() const { return m_publishing; }
    bool muted() const { return m_muted; }
    bool cameraEnabled() const { return m_cameraEnabled; }
    bool busy() const { return m_busy; }
    const std::optional<QString> &notice() const { return m_notice; }
    const QString &audioOutput() const { return m_audioOutput; }
    const QString &connectionQuality() const { return m_connectionQuality; }
    const std::optional<int> &roundTripMs() const { return m_roundTripMs; }
    // The user takes part in a live broadcast's media session.
    bool isOnAir() const { return m_joined && m_current && m_current->isLive(); }
    // The chat of that broadcast; none while nothing is on the air.
    std::optional<QString> liveChatId() const;
    // Set while the broadcast screen is shown: the mini banner and the
    // space kept for it give way to the screen.
    bool screenVisible() const { return m_screenVisible; }
    void setScreenVisible(bool visible);
    void setScreenOpen(bool open) { setScreenVisible(open); }
    // "auto", "speaker", "phone" or "bluetooth"; anything else is refused
    // with its text and changes nothing. Remembered for the screen only: no
    // audio device is switched by it.
    std::optional<QString> setAudioOutput(const QString &output);

    bool isHost() const;
    std::optional<ChannelBroadcastSpeaker> ownSpeaker() const;
    ChannelBroadcastMediaPermissions ownMediaPermissions() const;
    QString currentMediaMode() const;
    QString ownRole() const;
    bool isBackstage() const;
    bool hasPendingInvite() const;
    bool canManageStage() const;
    bool canModerate() const;
    bool isCommentBanned() const;

    // ---- the audience (channel_broadcast_audience.cpp)
    std::vector<ChannelBroadcastComment> comments() const { return {m_comments.begin(), m_comments.end()}; }
    std::vector<ChannelBroadcastReaction> reactions() const { return {m_reactions.begin(), m_reactions.end()}; }
    std::vector<ChannelBroadcastUser> viewerUsers() const;
    const QSet<QString> &raisedHands() const { return m_raisedHands; }
    std::optional<ChannelBroadcastUser> pendingJoinRequest() const;
    std::optional<ChannelBroadcastUser> joinRequestUser() const { return pendingJoinRequest(); }
    std::optional<ChannelBroadcastPoll> visiblePoll() const;
    const std::optional<double> &viewerGrowthPercent() const { return m_viewerGrowthPercent; }
    qint64 peakViewerCount() const { return m_peakViewerCount; }
    void dismissJoinRequestPopup();

    // ---- session operations (channel_broadcast_session.cpp)
    QCoro::Task<std::optional<ChannelBroadcast>> fetchForChat(QString chatId);
    QCoro::Task<std::optional<QString>> start(QString chatId, QString mediaMode, QString title);
    QCoro::Task<std::optional<QString>> join(QString broadcastId, std::optional<quint64> expectedMediaGeneration = {},
                                             bool preserveLocalMedia = false);
    QCoro::Task<std::optional<QString>> leave(std::optional<QString> broadcastId = std::nullopt);
    QCoro::Task<std::optional<QString>> end(std::optional<QString> broadcastId = std::nullopt);
    QCoro::Task<std::optional<QString>> acceptInvite();
    QCoro::Task<> declineInvite();
    QCoro::Task<std::optional<QString>> raiseHand();
    QCoro::Task<std::optional<QString>> sendComment(QString text);
    QCoro::Task<std::optional<QString>> changeMediaMode(QString mediaMode);
    QCoro::Task<std::optional<QString>> changeSpeakerMedia(QString mediaMode);
    QCoro::Task<std::optional<QString>> restartMedia();
    void toggleMute();
    void toggleCamera();
    QCoro::Task<> disconnect(bool keepState = false);
    void dispose();
    // The own media stop (a removal from the stage); nobody waits for it.
    void stopLocalMedia();
    // Sets the notice and notifies (a kick's, say).
    void setNotice(std::optional<QString> notice);
    // The own media stop being sent (a removal from the stage).
    void setPublishing(bool publishing);

    // ---- actions that send one request each
    QCoro::Task<std::optional<QString>> inviteToStage(QString userId);
    QCoro::Task<std::optional<QString>> moderateUser(QString userId, QString action,
                                                     std::optional<int> durationSeconds = std::nullopt);
    QCoro::Task<std::optional<QString>> stageAction(QString userId, QString action);
    QCoro::Task<std::optional<QString>> setRole(QString userId, QString role);
    QCoro::Task<std::optional<QString>> setSpeakerPermissions(QString userId, ChannelBroadcastMediaPermissions permissions);
    QCoro::Task<std::optional<QString>> setGuestPermissions(ChannelBroadcastMediaPermissions permissions);
    QCoro::Task<std::optional<QString>> moderateComments(QString userId, bool banned);
    QCoro::Task<std::optional<QString>> setCommentsEnabled(bool enabled);
    QCoro::Task<std::optional<QString>> setJoinRequestMode(QString mode);
    QCoro::Task<std::optional<QString>> runtimeControl(QString action, std::optional<QString> title = std::nullopt);
    QCoro::Task<std::optional<QString>> submitQuestion(QString text);
    QCoro::Task<std::optional<QString>> voteQuestion(QString questionId);
    QCoro::Task<std::optional<QString>> setQuestionAnswered(QString questionId, bool answered);
    QCoro::Task<std::optional<QString>> createPoll(QString question, QStringList options);
    QCoro::Task<std::optional<QString>> votePoll(QString optionId);
    QCoro::Task<std::optional<QString>> closePoll();
    QCoro::Task<std::optional<QString>> pinComment(QString commentId);
    QCoro::Task<std::optional<QString>> clearPinnedOverlay();
    QCoro::Task<std::optional<QString>> sendReaction(QString emoji);

    // ---- server data
    // A broadcast as the server describes it (answers and events).
    void applyBroadcastPayload(const Json &payload);
    // Only the chat's entry of the map (a viewer-scoped update of the
    // joined broadcast, whose detailed state stays).
    void replaceChatEntry(const ChannelBroadcast &broadcast);
    void onViewerJoined(const Json &payload);
    void onViewerLeft(const Json &payload);
    void onSignal(const Json &payload);
    void onForceMute(const Json &payload);
    void onMediaPermission(const Json &payload);
    void onGoLive(const Json &payload);
    void onGoBackstage(const Json &payload);
    void onControlState(const Json &payload);
    void onInteractiveState(const Json &payload);
    void onHandRaised(const Json &payload);
    void onComment(const Json &payload);
    void onReaction(const Json &payload);
    void onCommentPermission(const Json &payload);

    // The media generation (for tests and the start's own join).
    quint64 mediaGeneration() const { return m_mediaGeneration; }

Q_SIGNALS:
    void changed();

private:
    friend class ChannelBroadcastServiceTestAccess;

    struct ViewerSample {
        std::int64_t atMicros = 0;
        qint64 count = 0;
    };

    QCoro::Task<Json> emitWithAck(QString event, Json payload);
    QCoro::Task<std::optional<QString>> emitAction(QString event, Json fields,
                                                   std::optional<QString> broadcastId = std::nullopt,
                                                   bool terminalNotFoundIsSuccess = false);
    QCoro::Task<std::optional<QString>> runStart(QString chatId, QString mediaMode, QString title, quint64 generation);
    QCoro::Task<std::optional<QString>> runJoin(QString broadcastId, quint64 generation);
    QCoro::Task<std::optional<QString>> runAccept(QString broadcastId, quint64 generation);
    QCoro::Task<std::optional<QString>> switchLocalMedia(QString mediaMode, quint64 generation);
    QCoro::Task<bool> runDisconnect(bool keepState);
    QCoro::Task<> rejoinKeepingMedia(QString broadcastId);
    void offerTo(const QString &socketId);
    void enforceMediaPermissions(std::optional<QString> forcedMode = std::nullopt);
    void applyTrackFlags();
    bool forCurrent(const Json &payload) const;
    bool isCurrent(quint64 generation) const { return !m_disposed && generation == m_mediaGeneration; }
    void setBusy(bool busy);
    void notify();

    // audience
    void recordViewerCount(qint64 count);
    void scheduleClosedPollHide(const std::optional<ChannelBroadcastPoll> &poll);
    void cancelClosedPollHide();
    void cancelTimers();
    void rememberUser(const ChannelBroadcastUser &user);
    void clearAudience();

    Clock &m_clock;
    std::unique_ptr<BroadcastMedia> m_media;
    ChannelBroadcastCallbacks m_callbacks;
    // The server's acknowledgements still awaited: they end with the service,
    // whatever became of the socket that was to bring them.
    AnswerWaits<Json> m_answers;

    std::optional<ChannelBroadcast> m_current;
    QHash<QString, ChannelBroadcast> m_broadcastsByChat;
    bool m_joined = false;
    bool m_publishing = false;
    bool m_muted = false;
    bool m_cameraEnabled = false;
    bool m_busy = false;
    bool m_screenVisible = false;
    quint64 m_mediaGeneration = 0;
    std::optional<QString> m_notice;
    QString m_audioOutput = QStringLiteral("auto");
    QString m_connectionQuality = QStringLiteral("unknown");
    std::optional<int> m_roundTripMs;
    bool m_disposed = false;
    std::optional<SharedTask<bool>> m_disconnecting;

    // audience
    std::deque<ChannelBroadcastComment> m_comments;
    std::deque<ChannelBroadcastReaction> m_reactions;
    std::map<QString, Timer> m_commentTimers;
    std::map<QString, Timer> m_reactionTimers;
    std::map<QString, ChannelBroadcastUser> m_knownUsers;
    QSet<QString> m_raisedHands;
    std::optional<QString> m_pendingJoinRequestId;
    std::optional<bool> m_commentBanOverride;
    Timer m_closedPollTimer;
    std::optional<QString> m_hiddenPollId;
    std::optional<QString> m_closedPollSeenId;
    std::optional<std::int64_t> m_closedPollSeenAtMicros;
    std::vector<ViewerSample> m_viewerSamples;
    std::optional<double> m_viewerGrowthPercent;
    qint64 m_peakViewerCount = 0;

    // Tasks still waiting when the service goes find it gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
