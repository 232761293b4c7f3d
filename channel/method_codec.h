#pragma once

// Envelopes of method calls and their replies: sequences of codec values
// (see codec.h), with nothing after them.
//
//   call             the method as a string value, then the arguments value
//   success reply    byte 0x00, then the result value
//   error reply      byte 0x01, then code and message as string values, then
//                    the details value
//   not implemented  no bytes at all
//
// Anything else is malformed. A messenger answers a channel nobody listens on
// with no bytes, so "not implemented" needs no cooperation from the far side.
// Arguments and results get the codec's full nesting budget: the envelope is
// not a container.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "channel/encodable_value.h"

namespace velmina::channel {

// Codes of the errors this library answers by itself.
inline constexpr std::string_view kMalformedCallCode = "channel-malformed-call";
inline constexpr std::string_view kUnencodableCode = "channel-unencodable";
inline constexpr std::string_view kUnansweredCode = "channel-unanswered";
// A call whose reply can no longer come: its channel or messenger went first.
inline constexpr std::string_view kClosedCode = "channel-closed";

struct MethodCall {
    std::string method;
    EncodableValue arguments;

    friend bool operator==(const MethodCall&, const MethodCall&) = default;
};

struct MethodError {
    std::string code;
    std::string message;
    EncodableValue details;

    friend bool operator==(const MethodError&, const MethodError&) = default;
};

class MethodReply {
public:
    enum class Kind { Success, Error, NotImplemented };

    // Two overloads, not one by value: GCC 12 at -O2 misreads the moved
    // by-value temporary as maybe uninitialized.
    static MethodReply success(EncodableValue&& value = {});
    static MethodReply success(const EncodableValue& value);
    static MethodReply error(std::string code, std::string message = {},
                             EncodableValue details = {});
    static MethodReply notImplemented();

    Kind kind() const { return static_cast<Kind>(reply_.index()); }
    bool isSuccess() const { return kind() == Kind::Success; }
    bool isError() const { return kind() == Kind::Error; }
    bool isNotImplemented() const { return kind() == Kind::NotImplemented; }

    // The result of a successful call; null for an error or "not implemented",
    // which callers read as an absent result and take their fall-back.
    const EncodableValue* result() const { return std::get_if<EncodableValue>(&reply_); }
    const MethodError* errorInfo() const { return std::get_if<MethodError>(&reply_); }

    friend bool operator==(const MethodReply&, const MethodReply&) = default;

private:
    struct NotImplementedTag {
        friend bool operator==(NotImplementedTag, NotImplementedTag) = default;
    };
    // Alternative order matches Kind.
    using Reply = std::variant<EncodableValue, MethodError, NotImplementedTag>;
    // Built in place, for the same reason.
    template <std::size_t Index, typename... Args>
    explicit MethodReply(std::in_place_index_t<Index> index, Args&&... args)
        : reply_(index, std::forward<Args>(args)...)
    {
    }

    Reply reply_;
};

// Both throw std::invalid_argument for what encode() cannot carry.
std::vector<std::uint8_t> encodeMethodCall(const MethodCall& call);
std::vector<std::uint8_t> encodeReply(const MethodReply& reply);

std::optional<MethodCall> decodeMethodCall(std::span<const std::uint8_t> bytes);
std::optional<MethodReply> decodeReply(std::span<const std::uint8_t> bytes);

} // namespace velmina::channel
