// Feeds arbitrary bytes to every decoder of the channel library. Whatever
// decodes must encode back to the very same bytes: the formats have exactly
// one encoding per value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "channel/codec.h"
#include "channel/method_codec.h"
#include "channel/second_instance.h"
#include "channel/utf.h"

using namespace velmina::channel;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const std::vector<std::uint8_t> input(bytes.begin(), bytes.end());

    if (const auto value = decode(bytes))
        check(encode(*value) == input);
    if (const auto call = decodeMethodCall(bytes))
        check(encodeMethodCall(*call) == input);
    if (const auto reply = decodeReply(bytes))
        check(encodeReply(*reply) == input);

    if (const auto arguments = decodeSecondInstanceStream(bytes)) {
        for (const auto& argument : *arguments)
            check(isValidUtf8(argument));
    }

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto utf16 = utf8ToUtf16(text))
        check(utf16ToUtf8(*utf16) == text);
    else
        check(!isValidUtf8(text));
    return 0;
}
