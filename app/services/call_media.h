#pragma once

// What the call state asks of the media of a one-to-one call: capture,
// offer and answer, the other party's candidates, the teardown and the
// in-call controls. The state decides when a call starts, is answered or
// ends; the media only carry it and send their own signalling through the
// callbacks the state hands in before each start and answer.

#include "services/peer_connection.h"
#include "utils/json.h"

#include <QtCore/QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

struct CallMediaCallbacks {
    // Emits the event on the realtime socket (dropped without one).
    std::function<void(const QString &event, const Json &payload)> sendSignal;
    // The ICE configuration {"iceServers", "expiresAt"}; never fails.
    std::function<QCoro::Task<Json>()> fetchIceConfiguration;
    std::function<void()> onMediaConnectionChanged;
    std::function<bool()> isSignalingConnected;
    std::function<void(const QString &line)> onLog;
    // The other party's sound arrived with no device to play it on: the
    // call goes on unheard. Once a call.
    std::function<void()> onOutputMissing;
    // The microphone (true) or the speaker (false) chosen in the settings
    // is not there: the call uses the system's default. Once a call each.
    std::function<void(bool microphone)> onChosenDeviceMissing;
};

class CallMedia {
public:
    virtual ~CallMedia() = default;

    // Replaces the callbacks; called again before every start and answer.
    virtual void configure(CallMediaCallbacks callbacks) = 0;
    // Whether these media can carry a call on this system at all: where
    // they cannot, no call button is offered.
    virtual bool carriesMedia() const { return systemCallMediaAvailable(); }
    // Captures, builds the connection and sends "call_offer"; throws when
    // the capture or the connection fails.
    virtual QCoro::Task<> startCall(QString callSessionId, QString chatId, QString peerId, bool video) = 0;
    // Applies the received offer and sends "call_answer".
    virtual QCoro::Task<> answerCall(QString callSessionId, QString chatId, bool video, Json offer,
                                     QString callerId) = 0;
    virtual QCoro::Task<> handleAnswer(Json answer) = 0;
    virtual QCoro::Task<> addRemoteCandidate(Json candidate) = 0;
    // A "call_offer" of the running call that renegotiates it.
    virtual QCoro::Task<> handleRenegotiationOffer(QString callSessionId, QString chatId, QString from, bool video,
                                                   Json offer) = 0;
    // Tears the media down; a second teardown joins the first.
    virtual QCoro::Task<> closeMedia() = 0;
    // The socket came back during a call: the connection is checked.
    virtual void onSignalingReconnected() = 0;

    virtual bool hasPeerConnection() const = 0;
    virtual bool isPeerConnected() const = 0;

    // In-call controls; a text is an answer for the user.
    virtual QCoro::Task<std::optional<QString>> toggleVideo() = 0;
    virtual QCoro::Task<std::optional<QString>> toggleSpeakerphone() = 0;
    virtual QCoro::Task<> switchCamera() = 0;
    // Flips the own audio tracks on or off (nothing without a capture).
    virtual void toggleMicrophone() = 0;
    virtual void setRemoteVideoEnabled(bool enabled) = 0;

    virtual bool micMuted() const = 0;
    virtual bool videoEnabled() const = 0;
    // The call was asked with video and opened without a camera, since
    // there is none: it goes on with sound alone.
    virtual bool cameraMissing() const { return false; }
    virtual bool remoteVideoEnabled() const = 0;
    // The call carries video (asked for, or turned on later).
    virtual bool videoUsed() const = 0;
    virtual bool speakerphoneOn() const = 0;
    virtual bool isSpeakerphoneSwitching() const = 0;
    virtual bool hasExternalAudioDevice() const = 0;
    virtual double audioLevel() const = 0;
    virtual int qualityLevel() const = 0;
    virtual std::optional<int> roundTripMs() const = 0;
};

} // namespace velmina
