#pragma once

// What the start-up gate reads of the shared state and asks of it. The app
// hands in `AppStateGateSession` (over `AppState`); tests hand in a fake, so
// the gate's rules can be driven without a server. Operations that belong to
// areas not built yet do the least in the adapter (see its notes).

#include "models/chat.h"
#include "state/app_state.h"
#include "state/calls/call_phase.h"
#include "utils/json.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

// The five values the gate's screen choice rests on, compared as a whole.
struct SessionTuple {
    std::optional<QString> accountId{};
    bool authenticated = false; // an access token and a current user
    bool completed = false;     // the start-up restore has finished
    bool failed = false;        // the restore ended without a usable session
    bool restricted = false;    // an account restriction is in force

    friend bool operator==(const SessionTuple &, const SessionTuple &) = default;
};

// A call a notification points at.
struct NotificationCall {
    QString peer;
    QString chatId;
    std::optional<QString> callSessionId;
    std::optional<Json> offer;
    bool video = false;
    QString callerName;
    QString callerAvatar;
};

// A group call or a live broadcast as the gate checks it: its status and id.
struct LiveSessionState {
    QString status;
    QString id;
};

class GateSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual SessionTuple tuple() const = 0;
    // Set by the restore as soon as a stored token and user are in place.
    virtual bool restoreAuthenticated() const = 0;
    virtual bool hasAccessToken() const = 0;
    // "" while nobody is signed in.
    virtual QString currentUserId() const = 0;
    virtual int unreadChatsCount() const = 0;
    virtual CallPhase callPhase() const = 0;
    virtual std::optional<QString> callSessionId() const = 0;
    virtual ChatPtr chatById(const QString &chatId) const = 0;
    virtual bool isInChatList(const QString &chatId) const = 0;
    virtual QCoro::Task<> loadChatInfo(QString chatId) = 0;

    // Starts (or joins) the session restore again.
    virtual QCoro::Task<> initialize() = 0;
    virtual void markBackground() = 0;
    virtual QCoro::Task<> onAppResumed(bool brief) = 0;
    virtual QCoro::Task<> onLifecycleResume() = 0;

    // Reads a one-time value of the secure store and deletes it.
    virtual QCoro::Task<std::optional<QString>> takePendingSecret(QString key) = 0;
    // The pending external sign-in record of the provider for the current
    // user, none when missing, another user's or too old.
    virtual QCoro::Task<std::optional<Json>> externalAuthPendingRecord(QString provider) = 0;
    // Finishes a cloud-disk connection; throws a user-facing text on failure.
    virtual QCoro::Task<> onYandexDiskConnected(QUrl link) = 0;
    // GET "/account-security": its "setupVersion"; throws when it fails.
    virtual QCoro::Task<std::optional<qint64>> accountSecuritySetupVersion() = 0;
    // A notification's reply as `accountId`, the account it was shown for:
    // none on success, else the error text (also when another is signed in).
    virtual QCoro::Task<std::optional<QString>> sendMessage(QString accountId, QString chatId, QString text,
                                                            std::optional<QString> replyToId) = 0;

    // Calls.
    virtual void onIncomingCallOffer(NotificationCall call) = 0;
    virtual void requestPendingOffer() = 0;
    virtual void markCallConnected() = 0;
    virtual QCoro::Task<std::optional<QString>> acceptIncomingCall() = 0;
    virtual QCoro::Task<> acceptCallWithOffer(NotificationCall call) = 0;
    virtual void acceptCallFromNotification(NotificationCall call) = 0;
    virtual void clearPendingCallAccept(std::optional<QString> callSessionId, QString chatId, QString peer) = 0;
    virtual QCoro::Task<> endCallFromScreen() = 0;
    virtual QCoro::Task<> declineRingingCall() = 0;
    virtual QCoro::Task<> rejectIncomingCall(NotificationCall call, QString reason) = 0;
    // The chat's group call after a refresh, none when there is none.
    virtual QCoro::Task<std::optional<LiveSessionState>> refreshGroupCall(QString chatId) = 0;
    // The channel's current broadcast, none when there is none.
    virtual QCoro::Task<std::optional<LiveSessionState>> broadcastForChat(QString chatId) = 0;

Q_SIGNALS:
    void changed();
    // An administrative ban of an entity, once per entity.
    void banNotice(const Json &event);
};

// The gate's session over the app's shared state.
class AppStateGateSession final : public GateSession {
    Q_OBJECT
public:
    explicit AppStateGateSession(AppState &state, QObject *parent = nullptr);

    SessionTuple tuple() const override;
    bool restoreAuthenticated() const override;
    bool hasAccessToken() const override;
    QString currentUserId() const override;
    int unreadChatsCount() const override;
    CallPhase callPhase() const override;
    std::optional<QString> callSessionId() const override;
    ChatPtr chatById(const QString &chatId) const override;
    bool isInChatList(const QString &chatId) const override;
    QCoro::Task<> loadChatInfo(QString chatId) override;
    QCoro::Task<> initialize() override;
    void markBackground() override;
    QCoro::Task<> onAppResumed(bool brief) override;
    QCoro::Task<> onLifecycleResume() override;
    QCoro::Task<std::optional<QString>> takePendingSecret(QString key) override;
    QCoro::Task<std::optional<Json>> externalAuthPendingRecord(QString provider) override;
    QCoro::Task<> onYandexDiskConnected(QUrl link) override;
    QCoro::Task<std::optional<qint64>> accountSecuritySetupVersion() override;
    QCoro::Task<std::optional<QString>> sendMessage(QString accountId, QString chatId, QString text,
                                                    std::optional<QString> replyToId) override;
    void onIncomingCallOffer(NotificationCall call) override;
    void requestPendingOffer() override;
    void markCallConnected() override;
    QCoro::Task<std::optional<QString>> acceptIncomingCall() override;
    QCoro::Task<> acceptCallWithOffer(NotificationCall call) override;
    void acceptCallFromNotification(NotificationCall call) override;
    void clearPendingCallAccept(std::optional<QString> callSessionId, QString chatId, QString peer) override;
    QCoro::Task<> endCallFromScreen() override;
    QCoro::Task<> declineRingingCall() override;
    QCoro::Task<> rejectIncomingCall(NotificationCall call, QString reason) override;
    QCoro::Task<std::optional<LiveSessionState>> refreshGroupCall(QString chatId) override;
    QCoro::Task<std::optional<LiveSessionState>> broadcastForChat(QString chatId) override;

private:
    AppState &m_state;
};

} // namespace velmina
