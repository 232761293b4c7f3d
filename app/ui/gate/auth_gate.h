#pragma once

// The home view of the app: it shows the splash until start-up has gone far
// enough, then the screen the session's state calls for, and it is the one
// receiver of what arrives from outside the current screen (app links,
// notification taps and call actions, ban notices, the prompts after
// sign-in). Each such request waits as a pending item until the interface
// can show it.

#include "platform/notification_center.h"
#include "services/app_links.h"
#include "ui/gate/gate_session.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class Navigator;
class NotificationService;
class Preferences;
class SignInSession;
class WindowsDesktopService;
class WindowsShell;

// Whether the app lock lets the interface be used; the root view sets it.
class AppLockReadiness : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool value() const { return m_value; }
    void set(bool value)
    {
        if (value == m_value)
            return;
        m_value = value;
        Q_EMIT changed(value);
    }

Q_SIGNALS:
    void changed(bool value);

private:
    bool m_value = false;
};

class AuthGate : public QWidget {
    Q_OBJECT
public:
    static constexpr Duration kSplashLimit = std::chrono::seconds(8);
    static constexpr Duration kSplashPoll = std::chrono::milliseconds(40);
    static constexpr Duration kResumeDelay = std::chrono::seconds(2);
    static constexpr Duration kRepeatedTap = std::chrono::milliseconds(1200);
    static constexpr Duration kPromptRetry = std::chrono::seconds(1);
    static constexpr int kBackgroundNoticeId = 23041;

    struct Deps {
        GateSession &session;
        // What the sign-in screens ask of the state.
        SignInSession &signIn;
        Clock &clock;
        AppLockReadiness &appLockReady;
        // The root navigator; null while it does not exist.
        std::function<Navigator *()> rootNavigator;
        Preferences *preferences = nullptr;
        NotificationService *notifications = nullptr;
        WindowsDesktopService *desktop = nullptr;
        // The taskbar's unread count (the desktop service's, in the app).
        std::function<void(int)> setUnreadCount = {};
        WindowsShell *shell = nullptr;
        // Whether the window is in the foreground (the lifecycle's "resumed").
        std::function<bool()> windowResumed = {};
        // The build's version text ("1.3.3-261-windows"): the "what's new"
        // screen shows once per account and version.
        QString versionText = {};
        // The active server origin (relative notification links resolve on it).
        std::function<QString()> apiOrigin = {};
        // Builds the signed-in user's main shell; a named stand-in without it.
        std::function<QWidget *()> buildMainShell = {};
    };

    explicit AuthGate(Deps deps, QWidget *parent = nullptr);
    ~AuthGate() override;

    bool isReady() const { return m_ready; }
    // Builds the current screen again (a change of language).
    void rebuild();
    // The screen shown now, by its name ("SplashScreen", "LoginScreen" …).
    QString currentScreenName() const;

    // Outside requests.
    void handleIncomingAppLink(const QUrl &link);
    QCoro::Task<bool> handleNotificationTap(NotificationResponse response);
    void showEntityBanNotice(const Json &event);
    QCoro::Task<> openPendingNotification();
    // The window's lifecycle: hidden, inactive, paused or resumed.
    void onWindowLifecycle(bool resumed);

    static QString changelogSeenKey(const QString &userId);
    static QString accountSecuritySetupSeenKey(const QString &userId);
    // Chat and message ids a notification's link points at.
    static std::pair<QString, QString> chatAndMessageFromLink(const QString &text, const QString &apiOrigin);

Q_SIGNALS:
    void screenChanged(const QString &name);

private:
    void start();
    void afterFirstFrame();
    void bootstrapTick();
    void onSessionChanged();
    void showScreen(QWidget *screen);
    QWidget *buildScreen(const SessionTuple &tuple);
    void popToFirstLater();
    void syncWindowsUnread();
    void syncAppLockReadiness(bool ready);
    bool signedIn() const;
    Navigator *rootNavigator() const;
    void afterFrame(std::function<void()> step);

    // Opener passes.
    void runFullPass();
    void runLockPass();
    void openPendingProfile();
    void openPendingPostsLink();
    void openPendingStickerPack();
    void openPendingCloudCallback();
    void openPendingExternalAuth();
    void openResetToken(const QString &token);
    QCoro::Task<> finishCloudCallback(QUrl link);
    QCoro::Task<> finishExternalAuth(QUrl link, QString provider, QString userId);
    QCoro::Task<> awaitPage(QWidget *page, QString routeName, std::function<void()> closed);

    // Notifications.
    QCoro::Task<bool> openNotificationPayload(QString payload);
    QCoro::Task<bool> openChatFromPayload(Json payload, QString chatId, QString payloadText);
    QCoro::Task<bool> replyFromNotification(NotificationResponse response);
    QCoro::Task<bool> acceptCallFromNotification(QString payload);
    QCoro::Task<bool> declineCallFromNotification(QString payload);
    QCoro::Task<bool> endCallFromNotification(QString payload);
    QCoro::Task<> handlePendingCallActions();
    QCoro::Task<> clearCallNotificationWhenIdle();
    QCoro::Task<> savePendingPayload(QString payload);
    QCoro::Task<> handInBackground(NotificationResponse response);
    bool isCurrentCall(const std::optional<QString> &callSessionId) const;
    QString apiOrigin() const;

    // Ban notice and prompts.
    QCoro::Task<> runBanNotice(Json event);
    void maybeShowPostSignInPrompts();
    QCoro::Task<> runPrompts(QString accountId);
    QCoro::Task<bool> maybeShowChangelog(QString userId);
    QCoro::Task<> maybeShowAccountSecuritySetup(QString userId);

    Deps m_deps;
    QPointer<QWidget> m_screen;
    QString m_screenName;
    bool m_ready = false;
    std::int64_t m_bootstrapStart = 0;
    Timer m_bootstrapTimer;
    std::optional<SessionTuple> m_shownTuple;
    std::optional<bool> m_lastAuthenticated;
    bool m_lastRestricted = false;
    bool m_appLockReady = false;
    bool m_firstFrameDone = false;
    // One pending check each: a new resume restarts its wait, so a burst of
    // activations leaves one timer, not one per activation.
    Timer m_hostResumeTimer;
    Timer m_notificationRecheckTimer;

    // App links.
    std::optional<QUrl> m_pendingExternalAuthCallback;
    bool m_externalAuthBusy = false;
    bool m_externalAuthScreenOpen = false;
    std::optional<QUrl> m_pendingCloudCallback;
    bool m_cloudConnectBusy = false;
    std::optional<QString> m_pendingProfileRef;
    std::optional<QString> m_openProfileRef;
    std::optional<QString> m_pendingPostsLink;
    std::optional<QString> m_openPostsLink;
    std::optional<QString> m_pendingStickerPack;
    std::optional<QString> m_openStickerPack;
    bool m_stickerPackOpen = false;
    std::optional<QString> m_lastResetToken;

    // Notifications.
    std::optional<QString> m_lastNotificationPayload;
    std::optional<QString> m_lastOpenedChatKey;
    std::optional<Duration> m_lastOpenedChatAt;

    // Ban notice and prompts.
    bool m_banNoticeShowing = false;
    std::optional<QString> m_promptsAccountId;
    bool m_promptsDone = false;
    bool m_promptsRunning = false;
    Timer m_promptsRetryTimer;
    // Users shown the login-protection prompt in this run (never saved).
    QSet<QString> m_securitySetupShown;
};

} // namespace velmina
