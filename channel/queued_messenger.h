#pragma once

// An in-process messenger between the host and the app: two endpoints over
// one queue. Nothing is delivered inline: send() and every reply only queue,
// and deliveries run when the owner calls pump() on its event-loop thread (a
// test calls runPending()). So a handler that sends, or answers, never finds
// itself called back before it has returned.
//
// Posting (send, reply, setHandler) is thread-safe: a worker thread may
// answer a call it finished. Handlers and reply callbacks run only on the
// thread that pumps.
//
// Lifetime: replies that arrive after the messenger is gone are dropped, and
// the sender's callback with them, uncalled, as are the callbacks still queued
// when it goes: the sender's MethodChannel ends such a call closed. A
// handler that drops its reply without calling it answers "not implemented"
// (an empty reply) the moment the last copy of the reply is destroyed.

#include <cstddef>
#include <functional>
#include <memory>

#include "channel/binary_messenger.h"

namespace velmina::channel {

class QueuedMessenger {
public:
    QueuedMessenger();
    ~QueuedMessenger();
    QueuedMessenger(const QueuedMessenger&) = delete;
    QueuedMessenger& operator=(const QueuedMessenger&) = delete;

    // What the host sends arrives at the app's handlers, and the other way.
    BinaryMessenger& host();
    BinaryMessenger& app();

    // Runs every delivery queued before the call; what those deliveries queue
    // waits for the next pump. Returns how many ran; 0 when called from
    // inside a delivery (pumping is never re-entrant). An exception escaping
    // a handler leaves pump() with the rest of the batch still queued.
    std::size_t pump();
    // Pumps until nothing is queued. Two handlers that keep answering each
    // other with new sends would never let it return; tests only.
    std::size_t runPending();
    bool hasPending() const;

    // Called on the posting thread whenever the queue turns non-empty. It must
    // only schedule a pump (a queued call on the event loop), never pump.
    void setWakeUp(std::function<void()> wakeUp);

private:
    struct State;
    class Endpoint;
    class ReplyOnce;

    std::shared_ptr<State> state_;
    std::unique_ptr<Endpoint> host_;
    std::unique_ptr<Endpoint> app_;
};

} // namespace velmina::channel
