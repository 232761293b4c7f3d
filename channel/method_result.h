#pragma once

// The answer to one incoming method call. It answers exactly once: a second
// answer is refused (returns false) and never reaches the caller. A result
// destroyed without an answer answers an error with code kUnansweredCode:
// the method exists, so "not implemented" would misinform the caller, and
// the caller must never wait for ever. Either way the app reads it as an
// absent result.
//
// Safe to answer from any thread when its reply function is (the queued
// messenger's replies are).

#include <atomic>
#include <string>

#include "channel/binary_messenger.h"
#include "channel/method_codec.h"

namespace velmina::channel {

class MethodResult {
public:
    explicit MethodResult(BinaryReply reply);
    ~MethodResult();
    MethodResult(const MethodResult&) = delete;
    MethodResult& operator=(const MethodResult&) = delete;

    // Each returns true when this answer went to the caller as given; false
    // when the call was already answered, or when the value cannot be
    // encoded (the caller then gets an error with code kUnencodableCode).
    bool success(EncodableValue result = {});
    bool error(std::string code, std::string message = {}, EncodableValue details = {});
    bool notImplemented();
    bool answer(const MethodReply& reply);

    bool answered() const { return answered_.load(); }

private:
    BinaryReply reply_;
    std::atomic<bool> answered_{false};
};

} // namespace velmina::channel
