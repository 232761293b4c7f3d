#pragma once

// The home view of the app and the one receiver of what arrives from
// outside the current screen. It composes five parts, each owned here and
// sharing one `GateContext`: the router (which page shows), the links
// (app links and outside sign-in callbacks), the notification payloads
// (taps), the notification actions (replies and call actions) and the
// prompts (ban notices and what follows a sign-in). The gate wires them to
// the session, the desktop and the app lock, and runs the opener passes
// that open what waits once the interface can show it.

#include "services/app_links.h"
#include "ui/gate/gate_context.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class GateLinks;
class GateShares;
class GateNotificationActions;
class GateNotificationPayloads;
class GatePrompts;
class GateRouter;

class AuthGate : public QWidget {
    Q_OBJECT
public:
    static constexpr Duration kResumeDelay = std::chrono::seconds(2);
    static constexpr int kBackgroundNoticeId = 23041;

    using Deps = AuthGateDeps;

    explicit AuthGate(Deps deps, QWidget *parent = nullptr);
    ~AuthGate() override;

    bool isReady() const;
    // Builds the current screen again (a change of language).
    void rebuild();
    // The screen shown now, by its name ("SplashScreen", "LoginScreen" …).
    QString currentScreenName() const;

    // Outside requests.
    void handleIncomingAppLink(const QUrl &link);
    void handleIncomingSharePayload(AndroidSharePayload payload);
    GateShares &shares() const { return *m_shares; }
    QCoro::Task<bool> handleNotificationTap(NotificationResponse response);
    void showEntityBanNotice(const Json &event);
    QCoro::Task<> openPendingNotification();
    // The window's lifecycle: hidden, inactive, paused or resumed.
    void onWindowLifecycle(bool resumed);

Q_SIGNALS:
    void screenChanged(const QString &name);

private:
    void start();
    void afterFirstFrame();
    void syncWindowsUnread();
    void syncAppLockReadiness(bool ready);

    // The opener passes: after each build of the main screen, and when the
    // app lock becomes ready.
    void runFullPass();
    void runLockPass();

    Deps m_deps;
    GateContext m_context;
    // Declared after the context, which they hold: they go before it.
    std::unique_ptr<GateRouter> m_router;
    std::unique_ptr<GateLinks> m_links;
    std::unique_ptr<GateShares> m_shares;
    std::unique_ptr<GateNotificationActions> m_actions;
    std::unique_ptr<GateNotificationPayloads> m_payloads;
    std::unique_ptr<GatePrompts> m_prompts;
    bool m_firstFrameDone = false;
    // One pending check each: a new resume restarts its wait, so a burst of
    // activations leaves one timer, not one per activation.
    Timer m_hostResumeTimer;
    Timer m_notificationRecheckTimer;
};

} // namespace velmina
