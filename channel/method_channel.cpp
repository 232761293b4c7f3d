#include "channel/method_channel.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace velmina::channel {

namespace {

MethodReply closedReply()
{
    return MethodReply::error(std::string(kClosedCode), "the channel closed before the reply came");
}

} // namespace

// Locked: a messenger may drop a reply function on another thread than the
// one that sent the call.
class MethodChannel::PendingCalls {
public:
    std::uint64_t add(ReplyHandler handler)
    {
        std::lock_guard lock(mutex_);
        calls_.emplace(++last_, std::move(handler));
        return last_;
    }
    // The call's handler, taken out: empty once it has been taken.
    ReplyHandler take(std::uint64_t id)
    {
        std::lock_guard lock(mutex_);
        const auto found = calls_.find(id);
        if (found == calls_.end())
            return {};
        ReplyHandler handler = std::move(found->second);
        calls_.erase(found);
        return handler;
    }
    std::map<std::uint64_t, ReplyHandler> takeAll()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(calls_, {});
    }

private:
    std::mutex mutex_;
    std::map<std::uint64_t, ReplyHandler> calls_;
    std::uint64_t last_ = 0;
};

// Shared by every copy of the reply function handed to the messenger: the
// first reply ends the call, and the last copy dying unanswered ends it
// closed.
class MethodChannel::SentCall {
public:
    SentCall(std::weak_ptr<PendingCalls> pending, std::uint64_t id) : pending_(std::move(pending)), id_(id) {}
    SentCall(const SentCall&) = delete;
    SentCall& operator=(const SentCall&) = delete;
    ~SentCall() { end(closedReply()); }

    void end(std::optional<MethodReply> reply)
    {
        const std::shared_ptr<PendingCalls> pending = pending_.lock();
        if (!pending)
            return; // the channel went, and ended the call then
        if (ReplyHandler handler = pending->take(id_))
            handler(std::move(reply));
    }

private:
    std::weak_ptr<PendingCalls> pending_;
    std::uint64_t id_;
};

MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)), pending_(std::make_shared<PendingCalls>())
{
}

MethodChannel::~MethodChannel()
{
    // The handler usually captures its owner, which is going away with us.
    if (hasHandler_)
        messenger_.setHandler(name_, {});
    // A reply that comes later finds the table gone and reaches no one.
    std::map<std::uint64_t, ReplyHandler> waiting = pending_->takeAll();
    pending_.reset();
    for (auto& [id, handler] : waiting)
        handler(closedReply());
}

bool MethodChannel::invokeMethod(std::string method, EncodableValue arguments,
                                 ReplyHandler onReply)
{
    std::vector<std::uint8_t> message;
    try {
        message = encodeMethodCall(MethodCall{std::move(method), std::move(arguments)});
    } catch (const std::invalid_argument&) {
        return false;
    }
    invokeEncoded(std::move(message), std::move(onReply));
    return true;
}

void MethodChannel::invokeEncoded(std::vector<std::uint8_t> message, ReplyHandler onReply)
{
    BinaryReply reply;
    if (onReply) {
        auto sent = std::make_shared<SentCall>(pending_, pending_->add(std::move(onReply)));
        reply = [sent = std::move(sent)](std::vector<std::uint8_t> bytes) { sent->end(decodeReply(bytes)); };
    }
    messenger_.send(name_, std::move(message), std::move(reply));
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler)
{
    hasHandler_ = static_cast<bool>(handler);
    if (!handler) {
        messenger_.setHandler(name_, {});
        return;
    }
    messenger_.setHandler(
        name_, [handler = std::move(handler)](std::span<const std::uint8_t> message,
                                               BinaryReply reply) {
            auto result = std::make_unique<MethodResult>(std::move(reply));
            std::optional<MethodCall> call = decodeMethodCall(message);
            if (!call) {
                result->error(std::string(kMalformedCallCode), "the call could not be decoded");
                return;
            }
            handler(*call, std::move(result));
        });
}

} // namespace velmina::channel
