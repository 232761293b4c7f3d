#pragma once

// The app's notifications: messages (with a quick reply), the incoming and
// ongoing call, download progress and one-off notices; and the way back in:
// a click or a typed reply goes first to the installed tap handler (the
// start-up gate) and, when that does not take it, to the fall-back handler,
// which acts without the interface (sends the reply, ends or declines the
// call, or keeps the click for after sign-in).

#include "api/http_transport.h"
#include "platform/notification_center.h"
#include "utils/cancel_token.h"
#include "utils/shared_task.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class Preferences;

struct MessageNotificationPresentation {
    QString title;
    QString body;

    // The given texts, or the generic pair while privacy is on or the
    // preview is off.
    static MessageNotificationPresentation resolve(const QString &body, bool privacy, bool showPreview,
                                                   const QString &title);
};

struct MessageNotificationOptions {
    bool allowReply = true;
    std::optional<QString> imagePath{};
    std::optional<QString> payload{};
    bool showPreview = true;
};

class NotificationService : public QObject {
    Q_OBJECT
public:
    static constexpr int kIncomingCallId = 9998;
    static constexpr int kOngoingCallId = 9999;
    static constexpr int kBackgroundNoticeId = 23041;

    struct Deps {
        NotificationCenter &center;
        Preferences *preferences = nullptr;
        // The signed-in account's access token; absent or empty when none.
        std::function<QCoro::Task<std::optional<QString>>()> readAccessToken = {};
        // Writes one value into the secure store; throws when it cannot.
        std::function<QCoro::Task<>(QString key, QString value)> writeSecret = {};
        // The active server origin ("https://host").
        std::function<QString()> apiOrigin = {};
        // Sends one request of the fall-back handler (the transport's send).
        std::function<QCoro::Task<HttpResult>(HttpRequest)> send = {};
        // Shows and activates the main window.
        std::function<void()> showWindow = {};
        // The account whose notifications are cleared when none is named.
        std::function<QString()> activeAccountId = {};
    };
    using TapHandler = std::function<QCoro::Task<bool>(NotificationResponse)>;

    explicit NotificationService(Deps deps, QObject *parent = nullptr);
    ~NotificationService() override;

    QCoro::Task<> initialize();
    bool isInitialized() const { return m_initialized; }

    QCoro::Task<> showMessage(QString body, int id, bool sound, QString title,
                              MessageNotificationOptions options = {});
    QCoro::Task<> showIncomingCall(QString body, QString payload, QString title);
    // The start time is not shown.
    QCoro::Task<> showOngoingCall(QString body, QString payload, std::optional<qint64> startedAtMicros,
                                  QString title);
    QCoro::Task<> clearCallNotification();
    // The system's incoming-call notification settings by name; this
    // desktop has none, so the answer is absent at once.
    QCoro::Task<std::optional<QHash<QString, bool>>> incomingCallSettings() const { co_return std::nullopt; }
    QCoro::Task<> showDownloadProgress(QString fileName, int id, qint64 totalBytes, qint64 receivedBytes);
    QCoro::Task<> cancel(int id);
    QCoro::Task<> clearReadNotifications(QString chatId, std::optional<QString> accountId,
                                         std::optional<QString> lastReadMessageId);
    // Takes back every message and call notification shown for the account
    // (the one its payload names): it was switched away from or signed out.
    QCoro::Task<> withdrawAccount(QString accountId);

    bool isNotificationPrivacyEnabled() const;
    void setNotificationPrivacyEnabled(bool enabled);

    void setTapHandler(TapHandler handler) { m_tapHandler = std::move(handler); }
    // Where the fall-back's reply goes: the app's one message road (echo,
    // outbox record, one client message id), never a request of its own; it
    // is given the account the notification was shown for. Without one a
    // reply is dropped.
    using ReplySender =
        std::function<QCoro::Task<>(QString accountId, QString chatId, QString text, std::optional<QString> replyTo)>;
    void setReplySender(ReplySender sender) { m_replySender = std::move(sender); }
    int callGeneration() const { return m_callGeneration; }
    // Cancel tokens of the downloads that notifications show, by id.
    QHash<int, CancelTokenPtr> &activeDownloads() { return m_activeDownloads; }

    // The tap handler first; when it declines or fails, the fall-back.
    QCoro::Task<> handleResponse(NotificationResponse response);
    QCoro::Task<> handleNotificationActionInBackground(NotificationResponse response);
    QCoro::Task<> savePendingNotificationPayload(QString payload);

Q_SIGNALS:
    // A call action chosen in a notification ("end_call", "decline_call").
    void callActionEvents(const QString &actionId);

private:
    enum class CallStep { showIncoming, showOngoing, clear };
    QCoro::Task<> enqueueCallOperation(int generation, CallStep step, NotificationContent content);
    QCoro::Task<bool> runCallStep(std::optional<SharedTask<bool>> previous, int generation, CallStep step,
                                  NotificationContent content);
    void onResponded(const NotificationResponse &response);
    QCoro::Task<> postWithToken(QString path, Json body);
    QCoro::Task<> readActiveNotifications();

    Deps m_deps;
    bool m_initialized = false;
    class MessageReceivePort *m_callActionsPort = nullptr;
    TapHandler m_tapHandler;
    ReplySender m_replySender;
    int m_callGeneration = 0;
    std::optional<SharedTask<bool>> m_callChain;
    QHash<int, CancelTokenPtr> m_activeDownloads;
    QHash<QString, SharedTask<bool>> m_readOperations;
    // The message notifications shown, by the account their payload names,
    // and the account of the call notification shown.
    QHash<QString, QList<int>> m_shownFor;
    QString m_callAccount;
};

} // namespace velmina
