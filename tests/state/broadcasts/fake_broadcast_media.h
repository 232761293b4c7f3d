/*
 * Fakes the broadcast media for tests: starting, offering, signalling and closing each append a
 * line of text to a shared BroadcastMediaLog, which the test reads afterwards. The log also steers
 * the fake, since hasStream answers hasLocalStream and holdClosing can suspend closeAllPeers.
 * Because count compares whole lines, a test has to spell a step exactly, such as "offer "
 * followed by the socket id.
 */
#pragma once

// Broadcast media that capture and connect nothing but write down what they
// were asked, and whose closing of the peers a test may hold open.

#include "services/broadcast_media.h"
#include "utils/completion.h"

#include <QtCore/QStringList>
#include <memory>

namespace velmina::testing {

struct BroadcastMediaLog {
    QStringList steps;
    bool hasStream = false;
    // While set, closing the peers waits for it.
    std::shared_ptr<Completion<>> holdClosing;
    int count(const QString &step) const { return static_cast<int>(steps.count(step)); }
};

class FakeBroadcastMedia final : public BroadcastMedia {
public:
    explicit FakeBroadcastMedia(std::shared_ptr<BroadcastMediaLog> log) : m_log(std::move(log)) {}
    void setSignalSender(SignalSender sender) override { m_send = std::move(sender); }
    QCoro::Task<> startLocal(QString mode) override
    {
        m_log->steps << QStringLiteral("start ") + mode;
        m_log->hasStream = true;
        co_return;
    }
    bool hasLocalStream() const override { return m_log->hasStream; }
    void stopLocal() override
    {
        // A stop without a stream leaves no step, so count("stop") gives the stops that really
        // ended one.
        if (m_log->hasStream)
            m_log->steps << QStringLiteral("stop");
        m_log->hasStream = false;
    }
    void applyTrackFlags(const ChannelBroadcast &, const BroadcastTrackFlags &) override {}
    QCoro::Task<> offerTo(QString, QString socketId) override
    {
        m_log->steps << QStringLiteral("offer ") + socketId;
        co_return;
    }
    void onSignal(const QString &, const Json &payload) override
    {
        m_log->steps << QStringLiteral("signal ") + readText(payload, {"kind"});
    }
    void closePeer(const QString &socketId) override { m_log->steps << QStringLiteral("close ") + socketId; }
    QCoro::Task<> closeAllPeers() override
    {
        m_log->steps << QStringLiteral("close all");
        // The step is already written, so a test can see that closing has begun while it is held.
        // The local pointer keeps the completion alive during the wait even if the test resets
        // holdClosing.
        if (const std::shared_ptr<Completion<>> hold = m_log->holdClosing) {
            auto waiting = hold->wait();
            co_await std::move(waiting);
        }
    }
    const SignalSender &sender() const { return m_send; }

private:
    std::shared_ptr<BroadcastMediaLog> m_log;
    SignalSender m_send;
};

} // namespace velmina::testing
