#pragma once

#include "platform/notification_center.h"

#include <QtCore/QStringList>

#include <qcoro/qcorotimer.h>

namespace velmina::testing {

// Records what the service asks of the facility, in order: "show <id>",
// "cancel <id>", "list".
class FakeNotificationCenter final : public NotificationCenter {
public:
    QCoro::Task<bool> initialize(NotificationAppIdentity identity) override
    {
        this->identity = identity;
        co_return true;
    }
    QCoro::Task<std::optional<NotificationResponse>> launchResponse() override { co_return launched; }
    QCoro::Task<> show(NotificationContent content) override
    {
        log << QStringLiteral("show %1").arg(content.id);
        shown.push_back(std::move(content));
        co_return;
    }
    QCoro::Task<> cancel(int id) override
    {
        log << QStringLiteral("cancel %1").arg(id);
        co_return;
    }
    QCoro::Task<QList<int>> activeIds() override
    {
        log << QStringLiteral("list");
        // Answers from a later turn, as the system does.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return QList<int>{};
    }

    void respond(const NotificationResponse &response) { Q_EMIT responded(response); }

    NotificationAppIdentity identity;
    std::optional<NotificationResponse> launched;
    QStringList log;
    std::vector<NotificationContent> shown;
};

} // namespace velmina::testing
