/*
 * Leaves finishing a call and opening a broadcast without effect, and does its real work for calls
 * answered from a notification. The accept is kept in memory, then the server is asked for the
 * waiting offer, or a connection is started if the socket is down.
 */
#include "state/calls/calls_standin.h"
#include "state/session/session_state.h"

#include "utils/async.h"

namespace velmina {

QCoro::Task<> CallsStandIn::finishCall(QString, std::optional<QString>)
{
    co_return;
}

void CallsStandIn::onNotificationCallAction(const QString &actionId)
{
    if (actionId == QLatin1String("end_call"))
        spawnDetached(endCallFromScreen());
    else if (actionId == QLatin1String("decline_call"))
        spawnDetached(declineRingingCall());
}

QCoro::Task<> CallsStandIn::broadcastForChat(QString)
{
    co_return;
}

void CallsStandIn::requestPendingOffer()
{
    if (state().session().isSocketConnected())
        state().socket()->emitWithoutAck(QStringLiteral("get_pending_offer"));
    else
        spawnDetached(state().session().ensureSocketConnected());
}

void CallsStandIn::acceptCallFromNotification(const QString &caller, const QString &chatId,
                                              const std::optional<QString> &callSessionId)
{
    // Stored before the request goes out, so the accept is in place when the offer arrives.
    m_pendingCallAccept = PendingCallAccept{state().currentUserId(), caller, chatId, callSessionId};
    requestPendingOffer();
}

QCoro::Task<std::optional<QString>> CallsStandIn::readPendingCallAccept()
{
    return state().session().takePendingSecret(QStringLiteral("pending_call_accept"));
}

} // namespace velmina
