/*
 * Asks the notification service for its incoming-call settings and keeps the answer, while the
 * widget itself stays at size zero. The service and the lifecycle come from the constructor or are
 * looked up in showEvent(); ask() runs once a service is there and again on each resume.
 */
#include "ui/calls/incoming_call_settings_tile.h"

#include "platform/app_lifecycle.h"
#include "services/notification_service.h"
#include "theme/attached.h"
#include "utils/async.h"

namespace velmina {

IncomingCallSettingsTile::IncomingCallSettingsTile(NotificationService *service, AppLifecycle *lifecycle,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_service(service)
{
    setObjectName(QStringLiteral("IncomingCallSettingsTile"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(0, 0);
    follow(lifecycle);
    if (m_service)
        ask();
}

IncomingCallSettingsTile::~IncomingCallSettingsTile() { *m_alive = false; }

void IncomingCallSettingsTile::follow(AppLifecycle *lifecycle)
{
    // A tile can be shown many times; this keeps it to one connection, so a resume asks once. When
    // the lifecycle is destroyed the QPointer turns null and a later show can follow another.
    if (!lifecycle || m_lifecycle)
        return;
    m_lifecycle = lifecycle;
    connect(lifecycle, &AppLifecycle::stateChanged, this, [this](LifecycleState now) {
        if (now == LifecycleState::resumed)
            ask();
    });
}

void IncomingCallSettingsTile::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    follow(nearestAttached<AppLifecycle>(this));
    if (!m_service) {
        m_service = nearestAttached<NotificationService>(this);
        if (m_service)
            ask();
    }
}

void IncomingCallSettingsTile::ask()
{
    if (!m_service)
        return;
    ++m_asks;
    // The lambda captures nothing: its arguments are copied into the coroutine, which can outlive
    // the lambda object.
    auto run = [](IncomingCallSettingsTile *self, std::weak_ptr<bool> alive,
                  QPointer<NotificationService> service) -> QCoro::Task<> {
        QCoro::Task<std::optional<QHash<QString, bool>>> asking = service->incomingCallSettings();
        std::optional<QHash<QString, bool>> answer = co_await std::move(asking);
        // The tile holds the only strong reference, so an expired flag means that self is gone.
        if (alive.expired())
            co_return;
        // Whatever the answer, nothing is drawn: the answer is only kept.
        self->m_settings = std::move(answer);
        self->update();
    };
    spawnDetached(run(this, m_alive, m_service));
}

} // namespace velmina
