#pragma once

// Taps on notifications: each activation reaches the gate first. A reply or
// a call button goes to the actions; a plain tap opens what the payload
// points at (a chat, a group call, a broadcast, posts) once somebody is
// signed in, and is kept for later while nobody is.

#include "ui/gate/gate_context.h"

#include <QtCore/QObject>
#include <optional>
#include <utility>

namespace velmina {

class GateLinks;
class GateNotificationActions;

class GateNotificationPayloads : public QObject {
    Q_OBJECT
public:
    static constexpr Duration kRepeatedTap = std::chrono::milliseconds(1200);

    GateNotificationPayloads(GateContext &context, GateLinks &links, GateNotificationActions &actions);

    // True when the response was dealt with; anything else goes to the
    // notification service's fall-back.
    QCoro::Task<bool> handleNotificationTap(NotificationResponse response);
    // The payload kept while nobody was signed in, with the kept call actions.
    QCoro::Task<> openPendingNotification();

    // Chat and message ids a notification's link points at.
    static std::pair<QString, QString> chatAndMessageFromLink(const QString &text, const QString &apiOrigin);

private:
    QCoro::Task<bool> openNotificationPayload(QString payload);
    QCoro::Task<bool> openChatFromPayload(Json payload, QString chatId, QString payloadText);

    GateContext &m_context;
    GateLinks &m_links;
    GateNotificationActions &m_actions;
    std::optional<QString> m_lastNotificationPayload;
    std::optional<QString> m_lastOpenedChatKey;
    std::optional<Duration> m_lastOpenedChatAt;
};

} // namespace velmina
