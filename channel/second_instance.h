#pragma once

// The hand-off of a second start's arguments to the running instance.
//
// The payload is the arguments in their order, joined by line feeds, as
// UTF-16 little-endian, followed by one NUL unit; it travels with the magic
// "VEL1" (0x56454C31). On Windows the magic is the WM_COPYDATA dwData and the
// payload its data; over a byte stream (the Linux host's local socket) the
// message is the magic as 4 bytes little-endian followed by the payload, and
// the sender closes the stream after it.
//
// The receiver takes a payload of 2 to 65,536 bytes (at most 32,767 units of
// text) and ignores anything else. It splits the text at line feeds, drops the
// empty pieces and converts the rest to UTF-8; a piece that is not valid
// UTF-16 arrives as an empty string.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmina::channel {

inline constexpr std::uint32_t kSecondInstanceMagic = 0x56454C31; // "VEL1"
inline constexpr std::size_t kSecondInstanceMinBytes = 2;
inline constexpr std::size_t kSecondInstanceMaxBytes = 65536;
inline constexpr std::size_t kSecondInstanceMaxStreamBytes = 4 + kSecondInstanceMaxBytes;

// The text (without its NUL). An argument that is not valid UTF-8 keeps its
// valid parts, each bad sequence becoming U+FFFD. No size limit here: a text
// the receiver cannot take is ignored there.
std::u16string encodeSecondInstancePayload(const std::vector<std::string>& arguments);

// The text as it travels: UTF-16 little-endian plus the NUL unit.
std::vector<std::uint8_t> secondInstancePayloadBytes(std::u16string_view text);

// The arguments of a received payload, or nothing when the message is not a
// hand-off (wrong magic, size outside 2..65,536): the message is then not
// handled.
std::optional<std::vector<std::string>>
decodeSecondInstancePayload(std::uint64_t magic, std::span<const std::uint8_t> payload);

// The non-empty lines of a text, as UTF-8.
std::vector<std::string> splitSecondInstanceText(std::u16string_view text);

// The stream form: magic then payload.
std::vector<std::uint8_t> encodeSecondInstanceStream(const std::vector<std::string>& arguments);
std::optional<std::vector<std::string>>
decodeSecondInstanceStream(std::span<const std::uint8_t> message);

} // namespace velmina::channel
