#include "channel/method_channel.h"

#include <stdexcept>

namespace velmina::channel {

MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger), name_(std::move(name))
{
}

MethodChannel::~MethodChannel()
{
    // The handler usually captures its owner, which is going away with us.
    if (hasHandler_)
        messenger_.setHandler(name_, {});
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
    BinaryReply reply;
    if (onReply) {
        reply = [onReply = std::move(onReply)](std::vector<std::uint8_t> bytes) {
            onReply(decodeReply(bytes));
        };
    }
    messenger_.send(name_, std::move(message), std::move(reply));
    return true;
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
