#pragma once

// Method calls over a named channel of a BinaryMessenger, both ways.
//
// The messenger must outlive the channel. Keep one MethodChannel object per
// name and messenger side: its destructor removes the handler it installed.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "channel/binary_messenger.h"
#include "channel/method_codec.h"
#include "channel/method_result.h"

namespace velmina::channel {

class MethodChannel {
public:
    using MethodCallHandler =
        std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;
    // The decoded reply; nothing when the reply bytes could not be decoded, a
    // failure of the channel itself that is not to be read as an absent result.
    using ReplyHandler = std::function<void(std::optional<MethodReply> reply)>;

    MethodChannel(BinaryMessenger& messenger, std::string name);
    ~MethodChannel();
    MethodChannel(const MethodChannel&) = delete;
    MethodChannel& operator=(const MethodChannel&) = delete;

    const std::string& name() const { return name_; }

    // False, with nothing sent and onReply never called, when the arguments
    // cannot be encoded (see encode()). onReply may be empty when no answer
    // is awaited.
    //
    // Otherwise onReply runs exactly once: with the reply, or with an error of
    // code kClosedCode when the reply can no longer come: the messenger
    // dropped the call unanswered (it went away first), or this channel went.
    // The latter runs inside whatever dropped it (the messenger's or this
    // channel's destructor), so onReply must only record the end, never call
    // into either.
    bool invokeMethod(std::string method, EncodableValue arguments = {},
                      ReplyHandler onReply = {});
    // The same for a call already encoded (encodeMethodCall), so that a large
    // one can be encoded on another thread than the one that sends it.
    void invokeEncoded(std::vector<std::uint8_t> message, ReplyHandler onReply = {});

    // An empty handler removes it; calls then answer "not implemented". A
    // call whose bytes cannot be decoded is answered with an error
    // (kMalformedCallCode) without reaching the handler.
    void setMethodCallHandler(MethodCallHandler handler);

private:
    class PendingCalls;
    class SentCall;

    BinaryMessenger& messenger_;
    std::string name_;
    bool hasHandler_ = false;
    // The calls still awaiting their reply, ended by this channel's end.
    std::shared_ptr<PendingCalls> pending_;
};

} // namespace velmina::channel
