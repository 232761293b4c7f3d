#pragma once

// What the gate's parts share: the gate's dependencies, the widget they act
// from (the overlay and the chat requests are found through it) and whether
// the app lock lets the interface be used. The gate owns one and hands it to
// each of its parts.

#include "platform/notification_center.h"
#include "models/android_share_payload.h"
#include "ui/gate/gate_session.h"
#include "utils/clock.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

namespace velmina {

class LocalChatOptions;

class VoicePlaybackController;

class Navigator;
class NotificationService;
class PlaceholderScreen;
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

struct AuthGateDeps {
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
    // Builds the page of a chat (its id and title) pushed over the gate's
    // screens; none pushes a named stand-in.
    std::function<QWidget *(const QString &, const QString &)> buildChatPage = {};
    // Builds the profile a link names (a user's id or handle); none pushes
    // a named stand-in.
    std::function<QWidget *(const QString &)> buildProfilePage = {};
    // Builds the page a posts reference names ("profile:" and an id, "slug:"
    // and a slug, a post's id, "notifications") in the signed-in account's
    // scope; none pushes a named stand-in.
    std::function<QWidget *(const QString &)> buildPostsPage = {};
    // Builds the shared workshop pack of a link's code; none pushes a named
    // stand-in.
    std::function<QWidget *(const QString &)> buildStickerPackPage = {};
    // Builds the page of a group call (the chat's id and the call's); none
    // pushes a named stand-in.
    std::function<QWidget *(const QString &, const QString &)> buildGroupCallPage = {};
    // Builds the page of a channel's live broadcast (the chat's id and the
    // broadcast's); none pushes a named stand-in.
    std::function<QWidget *(const QString &, const QString &)> buildBroadcastPage = {};
    // Builds the share picker for a shared payload; none opens nothing.
    std::function<QWidget *(const AndroidSharePayload &)> buildSharePicker = {};
    // Builds the login-protection set-up the gate opens once per account
    // after sign-in; none pushes a named stand-in.
    std::function<QWidget *()> buildAccountSecuritySetup = {};
    // Builds the cloud disk page the gate opens once the browser handed back
    // a Disk connection; none pushes a named stand-in.
    std::function<QWidget *()> buildCloudDiskPage = {};
    // The app-wide voice and audio player the notification's controls reach.
    VoicePlaybackController *voicePlayback = nullptr;
    // The device's chat options: the signed-in interface's emoji motion
    // follows the account's choice among them.
    LocalChatOptions *chatOptions = nullptr;
};

class GateContext {
public:
    GateContext(AuthGateDeps &deps, QWidget &view)
        : deps(deps)
        , view(view)
    {
    }

    AuthGateDeps &deps;
    // The gate itself.
    QWidget &view;
    // The lock's readiness as the gate last took it.
    bool appLockReady = false;

    GateSession &session() const { return deps.session; }
    Navigator *rootNavigator() const;
    bool signedIn() const;
    QString apiOrigin() const;
    // Pushes the page on the root navigator and waits until it is closed;
    // without a navigator the page goes at once. `closed` runs either way,
    // unless the gate went meanwhile.
    QCoro::Task<> awaitPage(QWidget *page, QString routeName, std::function<void()> closed) const;
    // The notification service's keeping of a payload for later, and its
    // fall-back for a response the interface does not take.
    QCoro::Task<> savePendingPayload(QString payload) const;
    QCoro::Task<> handInBackground(NotificationResponse response) const;
};

// A named page of an area not built yet, pushed over the current one.
PlaceholderScreen *pushedPlaceholder(const QString &name, const QString &title, const QString &message = {});

// A notification step nobody waits for: on a desktop without a notification
// facility it fails, which is no failure of what asked for it.
QCoro::Task<> notificationStep(QCoro::Task<> step, QString what);

} // namespace velmina
