#include "channel/second_instance.h"

#include "channel/utf.h"

namespace velmina::channel {

std::u16string encodeSecondInstancePayload(const std::vector<std::string>& arguments)
{
    std::u16string text;
    for (const std::string& argument : arguments) {
        if (!text.empty())
            text.push_back(u'\n');
        text += utf8ToUtf16Lossy(argument);
    }
    return text;
}

std::vector<std::uint8_t> secondInstancePayloadBytes(std::u16string_view text)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(2 * (text.size() + 1));
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

std::optional<std::vector<std::string>>
decodeSecondInstancePayload(std::uint64_t magic, std::span<const std::uint8_t> payload)
{
    if (magic != kSecondInstanceMagic || payload.size() < kSecondInstanceMinBytes
        || payload.size() > kSecondInstanceMaxBytes)
        return std::nullopt;
    // The last unit is taken to be the NUL and not examined; an odd last byte
    // belongs to no unit.
    const std::size_t units = payload.size() / 2 - 1;
    std::u16string text(units, u'\0');
    for (std::size_t i = 0; i < units; ++i)
        text[i] = static_cast<char16_t>(payload[2 * i] | (payload[2 * i + 1] << 8));
    return splitSecondInstanceText(text);
}

std::vector<std::string> splitSecondInstanceText(std::u16string_view text)
{
    std::vector<std::string> arguments;
    while (!text.empty()) {
        const std::size_t end = text.find(u'\n');
        const std::u16string_view piece = text.substr(0, end);
        if (!piece.empty())
            arguments.push_back(utf16ToUtf8(piece).value_or(std::string()));
        if (end == std::u16string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return arguments;
}

std::vector<std::uint8_t> encodeSecondInstanceStream(const std::vector<std::string>& arguments)
{
    std::vector<std::uint8_t> message;
    for (int i = 0; i < 4; ++i)
        message.push_back(static_cast<std::uint8_t>(kSecondInstanceMagic >> (8 * i)));
    const std::vector<std::uint8_t> payload =
        secondInstancePayloadBytes(encodeSecondInstancePayload(arguments));
    message.insert(message.end(), payload.begin(), payload.end());
    return message;
}

std::optional<std::vector<std::string>>
decodeSecondInstanceStream(std::span<const std::uint8_t> message)
{
    if (message.size() < 4)
        return std::nullopt;
    std::uint32_t magic = 0;
    for (int i = 0; i < 4; ++i)
        magic |= static_cast<std::uint32_t>(message[static_cast<std::size_t>(i)]) << (8 * i);
    return decodeSecondInstancePayload(magic, message.subspan(4));
}

} // namespace velmina::channel
