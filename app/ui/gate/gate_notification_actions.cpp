/*
 * Carries out the replies and call actions that come from notifications. Each handler decodes its
 * payload and then either acts through the session or passes the response to the notification
 * service's background handling. Call actions meant for another account are dropped, while a reply
 * carries its account id into the send. Actions kept from a signed-out time go through the same
 * session calls once start-up settles. The handlers are coroutines, so they guard this with a
 * QPointer wherever they touch members after a wait.
 */
#include "ui/gate/gate_notification_actions.h"

#include "services/notification_service.h"
#include "ui/gate/notification_payload.h"
#include "utils/async.h"
#include "utils/windows_log.h"

#include <QtCore/QPointer>

namespace velmina {

GateNotificationActions::GateNotificationActions(GateContext &context)
    : m_context(context)
{
}

// An id missing on either side counts as a match, so only two known, different ids fail. Payload
// "a" against current "b" is false; no id against "b", or "a" with no current id, is true.
bool GateNotificationActions::isCurrentCall(const std::optional<QString> &callSessionId) const
{
    const std::optional<QString> current = m_context.session().callSessionId();
    return !callSessionId || callSessionId->isEmpty() || !current || *current == *callSessionId;
}

// A payload that names no account passes as the current one's. With nobody signed in a named
// account could differ from an empty user id, so accept, decline and end test signedIn() before
// asking.
bool GateNotificationActions::forAnotherAccount(const Json &payload, const char *action) const
{
    const QString account = readText(payload, {"accountId"});
    if (account.isEmpty() || account == m_context.session().currentUserId())
        return false;
    WindowsLog::write(QStringLiteral("Notifications: %1 was for another account; dropped").arg(QLatin1String(action)));
    return true;
}

// The kept actions go first because an accepted call can take the phase out of idle, and the
// clearing step then leaves its notification alone.
QCoro::Task<> GateNotificationActions::settleAfterStart()
{
    QPointer<GateNotificationActions> self(this);
    auto calls = handlePendingCallActions();
    co_await std::move(calls);
    if (!self)
        co_return;
    auto clear = clearCallNotificationWhenIdle();
    co_await std::move(clear);
}

QCoro::Task<bool> GateNotificationActions::replyFromNotification(NotificationResponse response)
{
    // The direct input is preferred and the "reply" entry is the second source. Both are trimmed,
    // so "  ok " is sent as "ok" and a reply of spaces alone counts as empty.
    QString text = response.input.value_or(QString()).trimmed();
    if (text.isEmpty())
        text = response.inputs.value(QStringLiteral("reply")).trimmed();
    const QString payloadText = response.payload.value_or(QString());
    if (payloadText.isEmpty() || text.isEmpty())
        co_return true;
    // An unreadable payload becomes an empty object; its chat id is then empty and the reply ends
    // below without being sent.
    const Json payload = decodePayload(payloadText).value_or(Json::object());
    // A payload without a kind is treated as a message. Any kind that begins with "call" takes no
    // reply, whatever its letter case.
    const QString kind = readOptionalText(payload, {"kind"}).value_or(QStringLiteral("message")).toLower().trimmed();
    const QString chatId = readText(payload, {"chatId"});
    if (chatId.isEmpty() || kind.startsWith(QLatin1String("call")))
        co_return true;
    QPointer<GateNotificationActions> self(this);
    if (m_context.signedIn()) {
        std::optional<QString> replyTo = readOptionalText(payload, {"replyToMessageId"});
        // An empty id means no quoted message, so it is turned into an absent value before
        // sending.
        if (replyTo && replyTo->isEmpty())
            replyTo.reset();
        auto sending = m_context.session().sendMessage(readText(payload, {"accountId"}), chatId, text, replyTo);
        const std::optional<QString> error = co_await std::move(sending);
        // The notification is cancelled whether or not the send returned an error. Nobody waits
        // for the cancelling, and notificationStep logs its failure.
        if (self && response.notificationId && m_context.deps.notifications)
            spawnDetached(notificationStep(m_context.deps.notifications->cancel(*response.notificationId),
                                           QStringLiteral("cancelling the replied one")));
        // The message road has had its say: a reply it keeps is in its
        // outbox, one it refused would be refused again, and one cut by an
        // account switch must not go out from the account now current.
        if (error)
            WindowsLog::write(QStringLiteral("Notifications: the reply was not sent: %1").arg(*error));
        co_return true;
    }
    if (!self)
        co_return true;
    auto handing = m_context.handInBackground(std::move(response));
    co_await std::move(handing);
    co_return true;
}

QCoro::Task<bool> GateNotificationActions::acceptCallFromNotification(QString payloadText)
{
    const std::optional<Json> payload = decodePayload(payloadText);
    // Unlike the reply's test, this one is exact: a missing kind or another letter case ends the
    // action here.
    if (!payload || readText(*payload, {"kind"}) != QLatin1String("call"))
        co_return true;
    if (m_context.signedIn() && forAnotherAccount(*payload, "an answered call"))
        co_return true;
    // Signed out, the untouched payload text goes to the fall-back before any call details are
    // checked.
    if (!m_context.signedIn()) {
        auto handing = m_context.handInBackground({.actionId = QStringLiteral("accept_call"), .payload = payloadText});
        co_await std::move(handing);
        co_return true;
    }
    const NotificationCall call = callOf(*payload, {"from", "to", "callId"}, true);
    if (call.peer.isEmpty() || call.chatId.isEmpty())
        co_return true;
    QPointer<GateNotificationActions> self(this);
    // There are three ways to accept. A matching call already ringing is accepted directly;
    // without an offer the payload is saved and the session is told of the call; with an offer the
    // session accepts from the payload itself.
    if (m_context.session().callPhase() == CallPhase::incomingRinging && isCurrentCall(call.callSessionId)) {
        auto accepting = m_context.session().acceptIncomingCall();
        co_await std::move(accepting);
    } else if (!call.offer) {
        auto saving = m_context.savePendingPayload(payloadText);
        co_await std::move(saving);
        // The save is a wait, and the session is reached through a member, so the object must
        // still exist before the next line.
        if (!self)
            co_return true;
        m_context.session().acceptCallFromNotification(call);
    } else {
        auto accepting = m_context.session().acceptCallWithOffer(call);
        co_await std::move(accepting);
    }
    // The clearing is detached, so the handler finishes without waiting for it; a decline does
    // wait.
    if (self && m_context.deps.notifications)
        spawnDetached(notificationStep(m_context.deps.notifications->clearCallNotification(),
                                       QStringLiteral("clearing the call's")));
    co_return true;
}

QCoro::Task<bool> GateNotificationActions::declineCallFromNotification(QString payloadText)
{
    const std::optional<Json> payload = decodePayload(payloadText);
    if (!payload || readText(*payload, {"kind"}) != QLatin1String("call"))
        co_return true;
    if (m_context.signedIn() && forAnotherAccount(*payload, "a declined call"))
        co_return true;
    const NotificationCall call = callOf(*payload, {"from", "to", "callId"}, false);
    QPointer<GateNotificationActions> self(this);
    // An incomplete payload goes to the fall-back here, whereas an accept with the same gaps is
    // simply dropped.
    if (call.peer.isEmpty() || call.chatId.isEmpty() || !m_context.signedIn()) {
        auto handing = m_context.handInBackground({.actionId = QStringLiteral("decline_call"), .payload = payloadText});
        co_await std::move(handing);
    } else if (m_context.session().callPhase() == CallPhase::incomingRinging && isCurrentCall(call.callSessionId)) {
        auto declining = m_context.session().declineRingingCall();
        co_await std::move(declining);
    } else {
        // Reached when the payload's call is not the one ringing. If the payload names "a" while
        // "b" rings, the rejection is for "a" and the ringing call is not declined.
        auto rejecting = m_context.session().rejectIncomingCall(call, QStringLiteral("notification"));
        co_await std::move(rejecting);
    }
    // A notification that cannot be cleared must not hand the declined call
    // to the fall-back, which would decline it a second time.
    if (self && m_context.deps.notifications) {
        auto clearing = notificationStep(m_context.deps.notifications->clearCallNotification(),
                                         QStringLiteral("clearing the call's"));
        co_await std::move(clearing);
    }
    co_return true;
}

QCoro::Task<bool> GateNotificationActions::endCallFromNotification(QString payloadText)
{
    // An unreadable payload does not stop an end request. It becomes an empty object with no
    // account and no call id, which isCurrentCall accepts, so whichever call is on gets ended.
    const Json payload = decodePayload(payloadText).value_or(Json::object());
    if (m_context.signedIn() && forAnotherAccount(payload, "an ended call"))
        co_return true;
    const NotificationCall call = callOf(payload, {"from", "to"}, false);
    // Any accept still pending for this call is withdrawn before the call is ended, so that it
    // does not outlast the request to end it.
    m_context.session().clearPendingCallAccept(call.callSessionId, call.chatId, call.peer);
    // With no call on, or a different one, the request goes to the fall-back and the current call
    // is left running.
    if (m_context.session().callPhase() != CallPhase::idle && isCurrentCall(call.callSessionId)) {
        auto ending = m_context.session().endCallFromScreen();
        co_await std::move(ending);
    } else {
        auto handing = m_context.handInBackground({.actionId = QStringLiteral("end_call"), .payload = payloadText});
        co_await std::move(handing);
    }
    co_return true;
}

QCoro::Task<> GateNotificationActions::handlePendingCallActions()
{
    // Returning before the reads leaves both kept actions where they are until somebody is signed
    // in.
    if (!m_context.signedIn())
        co_return;
    QPointer<GateNotificationActions> self(this);
    GateSession &session = m_context.session();
    // One try covers both actions: an exception from the accept also skips the decline. It is
    // logged here, so settleAfterStart still goes on to the notification.
    try {
        auto acceptRead = session.takePendingSecret(QStringLiteral("pending_call_accept"));
        const std::optional<QString> accept = co_await std::move(acceptRead);
        if (!self)
            co_return;
        if (accept && !accept->isEmpty()) {
            const std::optional<Json> payload = decodePayload(*accept);
            if (!payload)
                co_return;
            if (readText(*payload, {"kind"}) == QLatin1String("call") && !forAnotherAccount(*payload, "an answered call")) {
                const NotificationCall call = callOf(*payload, {"from", "to"}, false);
                // An offer in the payload lets the call be accepted from it directly. Without one
                // the session is only told of the call, and the payload is not saved again as it
                // is in acceptCallFromNotification.
                if (!call.peer.isEmpty() && !call.chatId.isEmpty() && call.offer) {
                    auto accepting = session.acceptCallWithOffer(call);
                    co_await std::move(accepting);
                    if (!self)
                        co_return;
                } else if (!call.peer.isEmpty() && !call.chatId.isEmpty()) {
                    session.acceptCallFromNotification(call);
                }
            }
        }
        auto declineRead = session.takePendingSecret(QStringLiteral("pending_call_decline"));
        const std::optional<QString> decline = co_await std::move(declineRead);
        // Needed after each wait, since forAnotherAccount below reads members of this object.
        if (!self)
            co_return;
        if (decline && !decline->isEmpty()) {
            const std::optional<Json> payload = decodePayload(*decline);
            if (!payload)
                co_return;
            const NotificationCall call = callOf(*payload, {"from", "to"}, false);
            if (readText(*payload, {"kind"}) == QLatin1String("call") && !call.peer.isEmpty() && !call.chatId.isEmpty()
                && !forAnotherAccount(*payload, "a declined call")) {
                // The kept decline goes out with the same "notification" reason as one pressed
                // while the interface is running.
                auto rejecting = session.rejectIncomingCall(call, QStringLiteral("notification"));
                co_await std::move(rejecting);
            }
        }
    } catch (const std::exception &error) {
        WindowsLog::write(QStringLiteral("Pending call actions failed: %1").arg(QString::fromUtf8(error.what())));
    }
}

QCoro::Task<> GateNotificationActions::clearCallNotificationWhenIdle()
{
    // Outside idle the notification may belong to a call that is ringing or under way, so it
    // stays.
    if (m_context.session().callPhase() != CallPhase::idle || !m_context.deps.notifications)
        co_return;
    auto clearing = notificationStep(m_context.deps.notifications->clearCallNotification(),
                                     QStringLiteral("clearing the call's"));
    co_await std::move(clearing);
}

} // namespace velmina
