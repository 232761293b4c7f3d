/*
 * Pins the byte form of method calls and replies by encoding and decoding them, then by giving the
 * decoders broken input. A call is two codec values back to back, the method and its arguments. A
 * reply is either empty or a marker byte followed by codec values: one after 0x00, three after
 * 0x01. The decoders return an optional, and a malformed message has to leave it empty.
 */
#include "channel/method_codec.h"

#include <gtest/gtest.h>

#include "channel/codec.h"
#include "codec_test_values.h"

namespace velmina::channel {
namespace {

using codec_values::Bytes;
using codec_values::concat;
using codec_values::nestedLists;

TEST(MethodCodec, CallsRoundTrip)
{
    // Null arguments still take a value of their own on the wire: a call that holds just the
    // method is refused further down. An empty method name is accepted.
    const MethodCall calls[] = {
        {"setBadge", EncodableMap{{"count", 3}}},
        {"idleSeconds", nullptr},
        {"secondInstance", EncodableList{"velmina://chat/1", "--autostart"}},
        {"", "plain"},
        // The envelope is no container: arguments get the whole nesting budget.
        {"deep", nestedLists(kMaxNesting)},
    };
    for (const MethodCall& call : calls) {
        const std::optional<MethodCall> decoded = decodeMethodCall(encodeMethodCall(call));
        // Stops here on failure, because the next line dereferences the optional.
        ASSERT_TRUE(decoded) << call.method;
        EXPECT_EQ(*decoded, call);
    }
}

TEST(MethodCodec, RepliesRoundTrip)
{
    // error("E_FAIL") leaves out message and details, yet both must be written, since the decoder
    // refuses an error reply without details.
    const MethodReply replies[] = {
        MethodReply::success(),
        MethodReply::success(EncodableMap{{"level", 80}, {"charging", true}}),
        MethodReply::error("E_FAIL"),
        MethodReply::error("bad", "Ошибка", EncodableList{1, "x"}),
        MethodReply::notImplemented(),
    };
    for (const MethodReply& reply : replies) {
        const std::optional<MethodReply> decoded = decodeReply(encodeReply(reply));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, reply);
    }
}

TEST(MethodCodec, NotImplementedIsTheEmptyReply)
{
    // With no bytes to carry a marker, zero length is itself the message.
    EXPECT_TRUE(encodeReply(MethodReply::notImplemented()).empty());
    EXPECT_TRUE(decodeReply({})->isNotImplemented());
}

TEST(MethodCodec, OnlySuccessCarriesAResult)
{
    // result() returns a pointer, so two kinds of nothing stay apart: success() points to a null
    // value, while an error gives nullptr.
    EXPECT_EQ(*MethodReply::success(7).result(), EncodableValue(7));
    EXPECT_TRUE(MethodReply::success().result()->isNull());
    EXPECT_EQ(MethodReply::error("x").result(), nullptr);
    EXPECT_EQ(MethodReply::notImplemented().result(), nullptr);
}

TEST(MethodCodec, RefusesMalformedCalls)
{
    // Zero bytes are refused for a call, though the same input is a valid reply.
    const Bytes cases[] = {
        {},
        encode("onlyTheName"),
        concat({encode(5), encode(nullptr)}),                     // method not a string
        concat({encode("m"), encode(nullptr), encode(nullptr)}),  // trailing value
        concat({encode("m"), {0x0A}}),                            // bad arguments
    };
    for (const Bytes& bytes : cases)
        EXPECT_FALSE(decodeMethodCall(bytes)) << testing::PrintToString(bytes);
}

TEST(MethodCodec, RefusesMalformedReplies)
{
    const Bytes cases[] = {
        {0x02, 0x00},                                               // unknown marker
        {0x00},                                                     // success without result
        concat({{0x00}, encode(1), encode(2)}),                     // trailing value
        concat({{0x01}, encode(1), encode("m"), encode(nullptr)}),  // code not a string
        concat({{0x01}, encode("c"), encode(nullptr), encode(nullptr)}), // message not a string
        concat({{0x01}, encode("c"), encode("m")}),                 // details missing
    };
    for (const Bytes& bytes : cases)
        EXPECT_FALSE(decodeReply(bytes)) << testing::PrintToString(bytes);
}

TEST(MethodCodec, EveryNonEmptyProperPrefixOfAReplyFails)
{
    // Starts at 1 because the empty prefix decodes as not implemented, and stops short of the
    // full, valid size. The cuts fall after the marker and inside or between the code, message and
    // details.
    const Bytes bytes = encodeReply(MethodReply::error("code", "message", EncodableMap{{"a", 1}}));
    for (std::size_t length = 1; length < bytes.size(); ++length)
        EXPECT_FALSE(decodeReply(std::span(bytes).first(length))) << "prefix " << length;
}

} // namespace
} // namespace velmina::channel
