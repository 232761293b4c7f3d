/*
 * Connects the gate's parts to the events that reach the app and decides when each may act. The
 * constructor builds the parts and calls start(), which wires the session, app lock, desktop and
 * shell, then starts the router and installs the tap handler. App links and ban notices wait for
 * the first turn of the event loop. The router calls back when it is ready and when the main
 * screen is shown, and the latter opens whatever was kept waiting. All parts read the lock's
 * readiness from the shared context.
 */
#include "ui/gate/auth_gate.h"

#include "l10n/tr.h"
#include "platform/windows_shell.h"
#include "services/notification_service.h"
#include "services/windows_desktop_service.h"
#include "ui/gate/gate_links.h"
#include "ui/gate/gate_shares.h"
#include "ui/gate/gate_notification_actions.h"
#include "ui/gate/gate_notification_payloads.h"
#include "ui/gate/gate_prompts.h"
#include "ui/gate/gate_router.h"
#include "utils/async.h"

#include <QtCore/QTimer>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// A free coroutine with by-value parameters: both live in its frame through the await, and the
// gate is not touched after it. A gate that is already gone gives false.
QCoro::Task<bool> tapThrough(QPointer<AuthGate> gate, NotificationResponse response)
{
    if (!gate)
        co_return false;
    auto tap = gate->handleNotificationTap(std::move(response));
    co_return co_await std::move(tap);
}

} // namespace

AuthGate::AuthGate(Deps deps, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
    , m_context(m_deps, *this)
{
    setObjectName(QStringLiteral("AuthGate"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The hooks use parts that are created only below, so the router must not call them before
    // start() runs at the end of this constructor.
    m_router = std::make_unique<GateRouter>(
        m_context, *layout,
        GateRouter::Hooks{.ready = [this] { spawnDetached(m_actions->settleAfterStart()); },
                          .mainScreenShown = [this] { runFullPass(); }});
    connect(m_router.get(), &GateRouter::screenChanged, this, &AuthGate::screenChanged);
    m_links = std::make_unique<GateLinks>(m_context);
    m_shares = std::make_unique<GateShares>(m_context);
    m_actions = std::make_unique<GateNotificationActions>(m_context);
    // Holds references to the links and the actions, so it is created after them; the member order
    // in the class also destroys it before them.
    m_payloads = std::make_unique<GateNotificationPayloads>(m_context, *m_links, *m_actions);
    m_prompts = std::make_unique<GatePrompts>(m_context);
    start();
}

AuthGate::~AuthGate()
{
    // The screens go after this body, and their teardown still reports to
    // the state (a closing chat page clears the open chat): a gate that is
    // going must not build a new screen from those reports.
    m_router->stop();
    // QObject would drop these connections only in its own destructor, after the parts are gone. A
    // session change in between would reach a router that no longer exists.
    disconnect(&m_deps.session, nullptr, this, nullptr);
    if (m_hostResumeTimer)
        m_hostResumeTimer->cancel();
    if (m_notificationRecheckTimer)
        m_notificationRecheckTimer->cancel();
}

bool AuthGate::isReady() const
{
    return m_router->isReady();
}

QString AuthGate::currentScreenName() const
{
    return m_router->currentScreenName();
}

void AuthGate::rebuild()
{
    m_router->rebuild();
}

void AuthGate::start()
{
    // The signal reports only later changes, so the present value is read once here, before the
    // router starts.
    m_context.appLockReady = m_deps.appLockReady.value();
    connect(&m_deps.appLockReady, &AppLockReadiness::changed, this, &AuthGate::syncAppLockReadiness);
    connect(&m_deps.session, &GateSession::changed, this, [this] {
        syncWindowsUnread();
        m_router->onSessionChanged();
    });
    if (m_deps.desktop) {
        // Captures the notifications and not the gate, so the notice does not depend on the gate's
        // lifetime; with no notification service it does nothing.
        m_deps.desktop->setOnFirstHide([notifications = QPointer(m_deps.notifications)] {
            if (!notifications)
                return;
            spawnDetached(notificationStep(
                notifications->showMessage(
                    l10n::tr(QStringLiteral("Значок рядом с часами. Оттуда окно можно открыть снова или выйти.")),
                    kBackgroundNoticeId, false, l10n::tr(QStringLiteral("Velmina работает в фоне")),
                    MessageNotificationOptions{.allowReply = false}),
                QStringLiteral("the background notice")));
        });
    }
    if (m_deps.shell) {
        connect(m_deps.shell, &WindowsShell::events, this, [this](const QString &name) {
            if (name != QLatin1String("powerResumed") && name != QLatin1String("sessionUnlocked"))
                return;
            QPointer<AuthGate> self(this);
            // Waking and unlocking often come together. With powerResumed at 0 s and
            // sessionUnlocked at 1 s, the wait starts again and the session is resumed once, at 3
            // s.
            m_hostResumeTimer = m_deps.clock.singleShot(kResumeDelay, [self] {
                if (self)
                    spawnDetached(self->m_deps.session.onLifecycleResume());
            });
        });
    }
    syncWindowsUnread();
    // Comes after all wiring, because from here on the hooks may run and need every part and the
    // lock's value in place.
    m_router->start();
    if (m_deps.notifications) {
        QPointer<AuthGate> self(this);
        // Stays installed after the gate goes; a tap then goes to the fall-back.
        m_deps.notifications->setTapHandler(
            [self](NotificationResponse response) { return tapThrough(self, std::move(response)); });
    }
    QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
}

void AuthGate::afterFirstFrame()
{
    if (m_firstFrameDone)
        return;
    m_firstFrameDone = true;
    if (m_deps.desktop) {
        // Through the service's listener count: until someone listens, the
        // service keeps every link for takePendingLinks.
        m_deps.desktop->listenToAppLinks(this, [this](const QUrl &link) { handleIncomingAppLink(link); });
        // Taken only after the listener is in place, so a link is found either in this queue or by
        // the listener. The list is a local copy, so handling a link cannot disturb the loop.
        const QList<QUrl> queued = m_deps.desktop->takePendingLinks();
        for (const QUrl &link : queued)
            handleIncomingAppLink(link);
    }
    // Connected this late, so a ban published before the first turn of the event loop shows no
    // notice.
    connect(&m_deps.session, &GateSession::banNotice, this, &AuthGate::showEntityBanNotice);
}

void AuthGate::syncWindowsUnread()
{
    // Without a token the count is forced to 0: a badge of 7 is cleared on sign-out even if the
    // chats still report 7.
    if (m_deps.setUnreadCount)
        m_deps.setUnreadCount(m_deps.session.hasAccessToken() ? m_deps.session.unreadChatsCount() : 0);
}

void AuthGate::syncAppLockReadiness(bool ready)
{
    // The context is updated before the pass, since the openers share it and would otherwise see
    // the old value.
    m_context.appLockReady = ready;
    if (ready)
        runLockPass();
    else
        m_shares->onAppLockEngaged();
}

void AuthGate::onWindowLifecycle(bool resumed)
{
    if (!resumed) {
        m_deps.session.markBackground();
        return;
    }
    // The three tasks are started in this order, but none waits for another to finish.
    spawnDetached(m_deps.session.onAppResumed(true));
    spawnDetached(m_actions->clearCallNotificationWhenIdle());
    spawnDetached(m_payloads->openPendingNotification());
    QPointer<GateNotificationPayloads> payloads(m_payloads.get());
    // A second look 350 ms later finds a notification that was not yet waiting at the first.
    // Resumes at 0 and 200 ms leave one such look, at 550 ms.
    m_notificationRecheckTimer = m_deps.clock.singleShot(std::chrono::milliseconds(350), [payloads] {
        if (payloads)
            spawnDetached(payloads->openPendingNotification());
    });
}

void AuthGate::runFullPass()
{
    // Runs after each build of the main screen, so an opener with nothing waiting has to be
    // harmless to call again.
    m_prompts->maybeShowPostSignInPrompts();
    m_links->openPendingProfile();
    m_links->openPendingStickerPack();
    m_links->openPendingCloudCallback();
    m_links->openPendingExternalAuth();
    m_shares->openPendingShare();
    spawnDetached(m_payloads->openPendingNotification());
}

void AuthGate::runLockPass()
{
    // Shorter than the full pass: the pending profile and the pending notification are not opened
    // here. A new opener has to be added to each pass in which it should run.
    m_prompts->maybeShowPostSignInPrompts();
    m_links->openPendingStickerPack();
    m_links->openPendingCloudCallback();
    m_links->openPendingExternalAuth();
    m_shares->openPendingShare();
}

void AuthGate::handleIncomingSharePayload(AndroidSharePayload payload)
{
    m_shares->handleIncomingSharePayload(std::move(payload));
}

void AuthGate::handleIncomingAppLink(const QUrl &link)
{
    m_links->handleIncomingAppLink(link);
}

QCoro::Task<bool> AuthGate::handleNotificationTap(NotificationResponse response)
{
    // Hands back the payloads' own task without awaiting it, so its result and any exception go
    // straight to the caller.
    return m_payloads->handleNotificationTap(std::move(response));
}

void AuthGate::showEntityBanNotice(const Json &event)
{
    m_prompts->showEntityBanNotice(event);
}

QCoro::Task<> AuthGate::openPendingNotification()
{
    return m_payloads->openPendingNotification();
}

} // namespace velmina
