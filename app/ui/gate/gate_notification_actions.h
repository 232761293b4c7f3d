#pragma once

// What a notification's buttons and reply field ask for: a reply sent into
// its chat, and the call actions (accept, decline, end). The actions kept
// for later while nobody was signed in are run once somebody is. What the
// interface cannot do goes to the notification service's fall-back.

#include "ui/gate/gate_context.h"

#include <QtCore/QObject>
#include <optional>

namespace velmina {

class GateNotificationActions : public QObject {
    Q_OBJECT
public:
    explicit GateNotificationActions(GateContext &context);

    QCoro::Task<bool> replyFromNotification(NotificationResponse response);
    QCoro::Task<bool> acceptCallFromNotification(QString payload);
    QCoro::Task<bool> declineCallFromNotification(QString payload);
    QCoro::Task<bool> endCallFromNotification(QString payload);
    // The call accept and decline kept while nobody was signed in.
    QCoro::Task<> handlePendingCallActions();
    QCoro::Task<> clearCallNotificationWhenIdle();
    // Once start-up has gone far enough: the kept actions, then the call's
    // notification when no call is on.
    QCoro::Task<> settleAfterStart();

private:
    bool isCurrentCall(const std::optional<QString> &callSessionId) const;
    // The payload names an account other than the signed-in one: its action
    // is dropped (and logged), never taken in the new account's name.
    bool forAnotherAccount(const Json &payload, const char *action) const;

    GateContext &m_context;
};

} // namespace velmina
