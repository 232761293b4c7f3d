#pragma once

// Named channels carrying encoded messages between host and app. Every
// message gets exactly one reply; an empty reply means "not implemented".

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace velmina::channel {

// Delivers the reply bytes to the sender. A messenger makes its replies safe
// to call from any thread and more than once (calls after the first are
// ignored).
using BinaryReply = std::function<void(std::vector<std::uint8_t> reply)>;

using BinaryMessageHandler =
    std::function<void(std::span<const std::uint8_t> message, BinaryReply reply)>;

class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;

    // onReply may be empty when the sender does not wait for an answer.
    virtual void send(std::string channel, std::vector<std::uint8_t> message,
                      BinaryReply onReply = {}) = 0;
    // Replaces the channel's handler; an empty handler removes it.
    virtual void setHandler(std::string channel, BinaryMessageHandler handler) = 0;
};

} // namespace velmina::channel
