#pragma once

// What the rest of the state asks of the calls and broadcasts area before
// that area exists: no call is ever under way, so each operation does the
// least its callers need. The calls area replaces this class in one place
// (`AppState::calls()`).

#include "state/calls/call_phase.h"
#include "state/state_area.h"

#include <QtCore/QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class CallsStandIn final : public StateArea {
public:
    // An answer chosen in a call's notification, kept until the offer it
    // answers arrives.
    struct PendingCallAccept {
        QString userId;
        QString caller;
        QString chatId;
        std::optional<QString> callSessionId;
    };

    explicit CallsStandIn(AppState &state) : StateArea(state) {}

    CallPhase callPhase() const { return CallPhase::Idle; }
    bool isCallActive() const { return false; }
    // The current call's session id; none without a call.
    std::optional<QString> callSessionId() const { return std::nullopt; }
    // Binding the call services to a new socket.
    void configureCallServices() {}
    // True when no live session is left running.
    QCoro::Task<bool> endLiveSession() { co_return true; }
    void stopCallSound() {}
    // Ending the current call from the screen (declining it while it rings)
    // and declining the ringing call.
    QCoro::Task<> endCallFromScreen() { co_return; }
    QCoro::Task<> declineRingingCall() { co_return; }
    QCoro::Task<> finishCall(QString statusText, std::optional<QString> callSessionId);
    // A call action chosen in a notification ("end_call", "decline_call").
    void onNotificationCallAction(const QString &actionId);
    // The channel broadcast of a chat, as its page opens.
    QCoro::Task<> broadcastForChat(QString chatId);

    // Asks the server for an offer still waiting for this account.
    void requestPendingOffer();
    // Answering at once when the call rings.
    void acceptCallFromNotification(const QString &caller, const QString &chatId,
                                    const std::optional<QString> &callSessionId);
    // The accept a notification left in the secure store (read once).
    QCoro::Task<std::optional<QString>> readPendingCallAccept();
    const std::optional<PendingCallAccept> &pendingCallAccept() const { return m_pendingCallAccept; }
    // An account change or a sign-out drops it.
    void forgetPendingCallAccept() { m_pendingCallAccept.reset(); }

private:
    std::optional<PendingCallAccept> m_pendingCallAccept;
};

} // namespace velmina
