/*
 * Plays the part of the call media so a test can drive a call without real devices or a network.
 * The code under test calls the overridden methods, which note their names in steps, set plain
 * flags and send the offer or answer through callbacks.sendSignal; most getters just return flags
 * that a test may also set directly. Starting, answering, applying an answer and closing also pass
 * through step(), which suspends the call named in holding and throws for the one named in
 * failing. A test must set holding before the call gets there, and ends the wait with release().
 */
#pragma once

// Call media for tests: records every operation, sends the offer and the
// answer a real peer connection would, fails a named step on demand and
// holds a named step open until released.

#include "services/call_media.h"
#include "state/calls/calls_state.h"
#include "utils/completion.h"

#include <QtCore/QStringList>
#include <memory>
#include <stdexcept>
#include <vector>

namespace velmina {

class CallsStateTestAccess {
public:
    // The active stage as an answer or an accept reaches it.
    static void enterActive(CallsState &calls, const QString &status) { calls.enterActiveCall(status); }
};

namespace testing {

class FakeCallMedia final : public CallMedia {
public:
    QStringList steps;
    // Remote candidates in the order they came; they are not noted in steps.
    std::vector<Json> candidates;
    CallMediaCallbacks callbacks;
    // A step ("startCall", "answerCall", "handleAnswer", "closeMedia") that throws.
    QString failing;
    // A step that waits for release(); the offer or answer is sent first.
    QString holding;
    // Copied into connected once an answer is made or applied, after any hold; false leaves a
    // connection that exists without being connected.
    bool connectOnAnswer = true;
    // Whether these media can carry a call on this system at all.
    bool carries = true;
    bool connection = false;
    bool connected = false;
    bool remoteVideo = false;
    bool muted = false;
    // What the in-call controls and the call views read.
    bool video = false;
    bool speaker = false;
    bool speakerSwitching = false;
    bool external = false;
    double level = 0.0;
    int quality = 0;
    std::optional<int> roundTrip;

    // Ends the latest hold, and does nothing if no step has been held yet. holding stays set, so a
    // later call of the same step waits again on a new completion unless the test clears it.
    void release()
    {
        if (m_held)
            m_held->complete(true);
    }
    bool isHeld() const { return m_held && !m_held->isCompleted(); }
    int count(const QString &step) const { return static_cast<int>(steps.count(step)); }

    void configure(CallMediaCallbacks c) override { callbacks = std::move(c); }
    // The connection flag is set and the offer sent before step() runs, so a held or failing start
    // has already done both.
    QCoro::Task<> startCall(QString session, QString chatId, QString peerId, bool video) override
    {
        steps << QStringLiteral("startCall");
        connection = true;
        if (callbacks.sendSignal)
            callbacks.sendSignal(QStringLiteral("call_offer"),
                                 Json{{"to", peerId.toStdString()}, {"chatId", chatId.toStdString()}, {"isVideo", video},
                                      {"callSessionId", session.toStdString()},
                                      {"offer", {{"sdp", "v=0 offer"}, {"type", "offer"}}}});
        auto waiting = step(QStringLiteral("startCall"));
        co_await std::move(waiting);
    }
    // Here step() comes first: while it is held, or if it throws, the connection flags keep their
    // earlier values and no answer goes out.
    QCoro::Task<> answerCall(QString session, QString chatId, bool, Json, QString caller) override
    {
        steps << QStringLiteral("answerCall");
        auto waiting = step(QStringLiteral("answerCall"));
        co_await std::move(waiting);
        connection = true;
        connected = connectOnAnswer;
        if (callbacks.sendSignal)
            callbacks.sendSignal(QStringLiteral("call_answer"),
                                 Json{{"to", caller.toStdString()}, {"chatId", chatId.toStdString()},
                                      {"callSessionId", session.toStdString()},
                                      {"answer", {{"sdp", "v=0 answer"}, {"type", "answer"}}}});
    }
    QCoro::Task<> handleAnswer(Json) override
    {
        steps << QStringLiteral("handleAnswer");
        auto waiting = step(QStringLiteral("handleAnswer"));
        co_await std::move(waiting);
        connected = connectOnAnswer;
    }
    QCoro::Task<> addRemoteCandidate(Json candidate) override
    {
        candidates.push_back(candidate);
        co_return;
    }
    QCoro::Task<> handleRenegotiationOffer(QString, QString, QString, bool, Json) override
    {
        // Noted under a shorter name than the method's, so tests must count "renegotiate". It does
        // not go through step() and cannot be held or failed by name.
        steps << QStringLiteral("renegotiate");
        co_return;
    }
    QCoro::Task<> closeMedia() override
    {
        steps << QStringLiteral("closeMedia");
        // Both flags fall before the hold, so a test holding closeMedia sees no peer connection
        // while the close itself is still unfinished.
        connection = connected = false;
        auto waiting = step(QStringLiteral("closeMedia"));
        co_await std::move(waiting);
    }
    void onSignalingReconnected() override { steps << QStringLiteral("signalingReconnected"); }
    bool hasPeerConnection() const override { return connection; }
    bool isPeerConnected() const override { return connected; }
    QCoro::Task<std::optional<QString>> toggleVideo() override
    {
        video = !video;
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> toggleSpeakerphone() override
    {
        speaker = !speaker;
        co_return std::nullopt;
    }
    QCoro::Task<> switchCamera() override { co_return; }
    void toggleMicrophone() override { muted = !muted; }
    void setRemoteVideoEnabled(bool enabled) override { remoteVideo = enabled; }
    bool micMuted() const override { return muted; }
    bool videoEnabled() const override { return video; }
    bool remoteVideoEnabled() const override { return remoteVideo; }
    bool videoUsed() const override { return false; }
    bool speakerphoneOn() const override { return speaker; }
    bool isSpeakerphoneSwitching() const override { return speakerSwitching; }
    bool hasExternalAudioDevice() const override { return external; }
    double audioLevel() const override { return level; }
    bool carriesMedia() const override { return carries; }
    int qualityLevel() const override { return quality; }
    std::optional<int> roundTripMs() const override { return roundTrip; }

private:
    // The name is taken by value because it is compared again after the wait. failing is read only
    // then, so a step named in both waits first and throws once released, and a test can still set
    // failing during the hold.
    QCoro::Task<> step(QString name)
    {
        if (holding == name) {
            m_held = std::make_shared<Completion<bool>>();
            // This copy keeps the completion alive in the coroutine even if another held step
            // replaces m_held; release() then reaches only the newer one.
            const auto held = m_held;
            auto waiting = held->wait();
            co_await std::move(waiting);
        }
        if (failing == name)
            throw std::runtime_error("media step failed");
    }

    std::shared_ptr<Completion<bool>> m_held;
};

} // namespace testing
} // namespace velmina
