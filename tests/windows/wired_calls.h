/*
 * Carries the signals one WebRTCService sends straight into the other's methods, with no server
 * between them. A call to wireCalls covers one direction, so a two-way exchange needs a second
 * call with the services swapped. Delivery goes through the application's event queue, so a
 * QCoreApplication must exist and its events must be processed.
 */
#pragma once

// Two calls' media in one process with their signalling wired to each other.

#include "services/webrtc_service.h"
#include "utils/async.h"
#include "utils/json.h"

#include <QtCore/QCoreApplication>

namespace velmina::testing {

// What one side sends reaches the other on a later turn, as over a socket.
inline void wireCalls(WebRTCService &from, WebRTCService &to, QString self)
{
    // The callbacks hold `to` by reference, so it must outlive `from`'s use of them and any
    // delivery still queued.
    from.configure(CallMediaCallbacks{
        .sendSignal =
            [&to, self](const QString &event, const Json &payload) {
                // Event and payload are captured by copy, since the references passed in may be
                // gone when the queued call runs.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [&to, self, event, payload] {
                        // An offer with isRenegotiation true skips answerCall and goes to
                        // handleRenegotiationOffer; an event name matched by no branch is dropped
                        // silently.
                        if (event == QLatin1String("call_offer") && !readFlag(payload, {"isRenegotiation"}))
                            spawnDetached(to.answerCall(readText(payload, {"callSessionId"}),
                                                        readText(payload, {"chatId"}), readFlag(payload, {"isVideo"}),
                                                        payload["offer"], self));
                        else if (event == QLatin1String("call_offer"))
                            spawnDetached(to.handleRenegotiationOffer(readText(payload, {"callSessionId"}),
                                                                      readText(payload, {"chatId"}), self,
                                                                      readFlag(payload, {"isVideo"}), payload["offer"]));
                        else if (event == QLatin1String("call_answer"))
                            spawnDetached(to.handleAnswer(payload["answer"]));
                        else if (event == QLatin1String("ice_candidate"))
                            spawnDetached(to.addRemoteCandidate(payload["candidate"]));
                        else if (event == QLatin1String("call_video_state"))
                            to.setRemoteVideoEnabled(readFlag(payload, {"enabled"}));
                    },
                    Qt::QueuedConnection);
            },
        .fetchIceConfiguration = {},
        .onMediaConnectionChanged = {},
        .isSignalingConnected = [] { return true; },
        .onLog = {},
    });
}

} // namespace velmina::testing
