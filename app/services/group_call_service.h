#pragma once

// The group calls of group chats. The server keeps each call (who started
// it, whether it runs, who may use which media) and hands out access to the
// call's media room; this service asks the server through the callbacks the
// app state gives it, keeps the call records it learns, joins and leaves the
// room, and switches the user's microphone, camera and screen in it. It
// never reaches the socket itself.
//
// Records are the server's maps as received. Every awaited step compares
// the generation (raised by join, disconnect and dispose) and the room after
// its wait, so a leave or a newer join wins over a step still waiting.

#include "services/group_call_room.h"
#include "utils/answer_waits.h"
#include "utils/clock.h"
#include "utils/json.h"
#include "utils/shared_task.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

struct GroupCallCallbacks {
    // Sends a socket event; the acknowledgement may never come.
    std::function<void(const QString &event, const Json &payload, std::function<void(const Json &)> ack)> emit;
    std::function<void(const QString &callId)> onCallEnded;
    // Asked before screen sharing starts; false refuses it.
    std::function<QCoro::Task<bool>()> prepareScreenShare;
    std::function<QCoro::Task<>()> releaseScreenShare;
};

struct GroupCallMediaRestrictions {
    bool microphone = false;
    bool camera = false;
    bool screen = false;
    friend bool operator==(const GroupCallMediaRestrictions &, const GroupCallMediaRestrictions &) = default;
};

class GroupCallService : public QObject {
    Q_OBJECT
public:
    static constexpr Duration kAnswerWait = std::chrono::seconds(15);
    static constexpr Duration kNotifyWindow = std::chrono::milliseconds(32);
    static constexpr Duration kRoomDisconnectWait = std::chrono::seconds(5);

    explicit GroupCallService(Clock &clock, GroupCallRoomFactory roomFactory = {});
    ~GroupCallService() override;

    void configure(GroupCallCallbacks callbacks);

    // ---- reads
    const std::optional<Json> &currentCall() const { return m_currentCall; }
    QString currentCallId() const;
    std::optional<Json> activeCallForChat(const QString &chatId) const;
    const GroupCallRoom *room() const { return m_room.get(); }
    bool isRoomConnected() const { return m_room && m_room->isConnected(); }
    bool isConnected() const { return isRoomConnected(); }
    bool joining() const { return m_joining; }
    bool microphoneEnabled() const { return m_microphoneEnabled; }
    bool cameraEnabled() const { return m_cameraEnabled; }
    bool screenShareEnabled() const { return m_screenShareEnabled; }
    // The local participant first, then the others.
    QList<GroupCallParticipant> participants() const;
    GroupCallMediaRestrictions mediaRestrictionsFor(const QString &userId) const;
    // The group call screen is shown (the floating banner gives way to it).
    bool screenVisible() const { return m_screenOpen; }
    void setScreenVisible(bool open);
    void setScreenOpen(bool open) { setScreenVisible(open); }

    // ---- requests; none on success, else the text to show
    QCoro::Task<std::optional<QString>> refreshChatCall(QString chatId);
    QCoro::Task<std::optional<QString>> start(QString chatId);
    QCoro::Task<std::optional<QString>> join(QString callId);
    QCoro::Task<std::optional<QString>> leave(std::optional<QString> callId);
    QCoro::Task<std::optional<QString>> end(std::optional<QString> callId);
    QCoro::Task<std::optional<QString>> invite(QString targetUserId);
    QCoro::Task<std::optional<QString>> kick(QString userId);
    QCoro::Task<std::optional<QString>> moderateMedia(QString userId, QString source, bool blocked);

    // ---- the user's media in the room
    QCoro::Task<> toggleMicrophone();
    QCoro::Task<std::optional<QString>> toggleCamera();
    QCoro::Task<std::optional<QString>> toggleScreenShare(std::optional<QString> sourceId = std::nullopt);

    // ---- server data
    void applyCall(const Json &payload);
    void applyMediaCommand(const Json &payload);

    // Leaves the room locally; no server request.
    QCoro::Task<> disconnect();
    void dispose();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<Json> emitWithAck(QString event, Json payload);
    QCoro::Task<Json> emitOperation(QString event, Json payload);
    QCoro::Task<std::optional<QString>> joinRoom(QString callId, quint64 generation);
    QCoro::Task<std::optional<QString>> setScreenShare(std::optional<QString> sourceId);
    QCoro::Task<> disposeRoom(std::shared_ptr<GroupCallRoom> room);
    QCoro::Task<> releaseScreenShare();
    QCoro::Task<> runDisconnect();
    void onRoomChanged();
    void notify();
    std::unique_ptr<GroupCallRoom> makeRoom() const;

    Clock &m_clock;
    GroupCallRoomFactory m_roomFactory;
    GroupCallCallbacks m_callbacks;
    bool m_configured = false;
    std::optional<Json> m_currentCall;
    QHash<QString, Json> m_activeCallsByChat;
    std::shared_ptr<GroupCallRoom> m_room;
    bool m_joining = false;
    bool m_microphoneEnabled = true;
    bool m_cameraEnabled = false;
    bool m_screenShareEnabled = false;
    bool m_screenOpen = false;
    CameraFacing m_cameraFacing = CameraFacing::front;
    std::optional<SharedTask<bool>> m_disconnecting;
    std::optional<SharedTask<std::optional<QString>>> m_screenShareTransition;
    Timer m_notifyTimer;
    bool m_notifyPending = false;
    quint64 m_generation = 0;
    bool m_disposed = false;
    // The server's acknowledgements still awaited: they end with the service,
    // whatever became of the socket that was to bring them.
    AnswerWaits<Json> m_answers;
    // Tasks still waiting when the service goes find it gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
