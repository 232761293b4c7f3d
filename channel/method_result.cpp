#include "channel/method_result.h"

#include <stdexcept>

namespace velmina::channel {

MethodResult::MethodResult(BinaryReply reply) : reply_(std::move(reply)) {}

MethodResult::~MethodResult()
{
    answer(MethodReply::error(std::string(kUnansweredCode), "the call was dropped without an answer"));
}

bool MethodResult::success(EncodableValue result)
{
    return answer(MethodReply::success(std::move(result)));
}

bool MethodResult::error(std::string code, std::string message, EncodableValue details)
{
    return answer(MethodReply::error(std::move(code), std::move(message), std::move(details)));
}

bool MethodResult::notImplemented()
{
    return answer(MethodReply::notImplemented());
}

bool MethodResult::answer(const MethodReply& reply)
{
    if (answered_.exchange(true))
        return false;
    std::vector<std::uint8_t> bytes;
    bool asGiven = true;
    try {
        bytes = encodeReply(reply);
    } catch (const std::invalid_argument& failure) {
        bytes = encodeReply(MethodReply::error(std::string(kUnencodableCode), failure.what()));
        asGiven = false;
    }
    if (reply_)
        reply_(std::move(bytes));
    return asGiven;
}

} // namespace velmina::channel
