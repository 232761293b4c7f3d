/*
 * Gives the gate's parts their shared operations: reads of optional dependencies that fall back to
 * null or an empty string, a wait on a pushed page, and the passing of payloads to the
 * notification service. A part hands awaitPage a callback that releases its own open state, so a
 * page's closing leads back into the part that opened it.
 */
#include "ui/gate/gate_context.h"

#include "services/notification_service.h"
#include "ui/layout/navigator.h"
#include "ui/widgets/placeholder_screen.h"
#include "utils/windows_log.h"

#include <QtCore/QPointer>

namespace velmina {

Navigator *GateContext::rootNavigator() const
{
    return deps.rootNavigator ? deps.rootNavigator() : nullptr;
}

bool GateContext::signedIn() const
{
    return deps.session.hasAccessToken() && !deps.session.currentUserId().isEmpty();
}

QString GateContext::apiOrigin() const
{
    return deps.apiOrigin ? deps.apiOrigin() : QString();
}

QCoro::Task<> GateContext::awaitPage(QWidget *page, QString routeName, std::function<void()> closed) const
{
    // Taken before the wait, because the gate can be destroyed while the page is up; after the
    // wait only this local pointer is consulted.
    QPointer<QWidget> gate(&view);
    Navigator *navigator = rootNavigator();
    if (!navigator) {
        // A page that was never pushed has no other owner, so it is deleted here.
        delete page;
        closed();
        co_return;
    }
    auto pushing = navigator->push(page, routeName);
    co_await std::move(pushing);
    if (gate)
        closed();
}

QCoro::Task<> GateContext::savePendingPayload(QString payload) const
{
    if (!deps.notifications)
        co_return;
    auto saving = deps.notifications->savePendingNotificationPayload(std::move(payload));
    co_await std::move(saving);
}

QCoro::Task<> GateContext::handInBackground(NotificationResponse response) const
{
    if (!deps.notifications)
        co_return;
    auto handing = deps.notifications->handleNotificationActionInBackground(std::move(response));
    co_await std::move(handing);
}

PlaceholderScreen *pushedPlaceholder(const QString &name, const QString &title, const QString &message)
{
    return new PlaceholderScreen({.name = name, .title = title, .message = message, .withBack = true});
}

QCoro::Task<> notificationStep(QCoro::Task<> step, QString what)
{
    try {
        // A failure inside the step surfaces at this await, which is why the await itself stands
        // in the try.
        co_await std::move(step);
    } catch (const std::exception &error) {
        WindowsLog::write(QStringLiteral("Notifications: %1 failed: %2").arg(what, QString::fromUtf8(error.what())));
    }
}

} // namespace velmina
