#pragma once

// The standard message codec of the host/app channels.
//
// Byte format. A value is one tag byte followed by its payload:
//
//   tag   type     payload
//   0x00  null     nothing
//   0x01  false    nothing
//   0x02  true     nothing
//   0x03  int32    4 bytes, two's complement, little-endian
//   0x04  int64    8 bytes, two's complement, little-endian
//   0x05  double   8 bytes, the IEEE-754 bit pattern, little-endian
//   0x06  string   length (u32), then that many bytes of well-formed UTF-8
//   0x07  bytes    length (u32), then that many bytes
//   0x08  list     count (u32), then that many values
//   0x09  map      count (u32), then that many entries; an entry is the key
//                  as length (u32) + UTF-8 bytes (no tag), then its value
//
// Lengths and counts are fixed 32-bit unsigned little-endian integers: a
// fixed width gives every value exactly one encoding, with no varint forms to
// police. Map keys must be strictly ascending by bytes (the order of
// EncodableMap), so duplicates are impossible and decode → encode returns the
// input byte for byte. Doubles keep their exact bits: -0.0 stays -0.0 and a
// NaN keeps its payload.
//
// The decoder treats its input as hostile: every length is compared with the
// bytes that are left in 64-bit arithmetic before anything is read or
// reserved, at most kMaxNesting lists and maps sit inside one another, text
// must be well-formed UTF-8,
// unknown tags are refused, and the input must hold exactly one value
// (trailing bytes are an error). It never throws on bad input.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "channel/encodable_value.h"

namespace velmina::channel {

inline constexpr std::size_t kMaxNesting = 64;

enum class DecodeError {
    None,
    Truncated,        // the input ends inside a value
    UnknownTag,
    LengthTooLarge,   // a length or count larger than the bytes that are left
    TooDeep,          // containers nested more than kMaxNesting deep
    InvalidUtf8,      // a string or map key that is not well-formed UTF-8
    KeyOrder,         // map keys not strictly ascending (includes duplicates)
    TrailingBytes,    // bytes left after the value
};

std::string_view toString(DecodeError error);

// Throws std::invalid_argument for a value the format cannot carry: nesting
// deeper than kMaxNesting, a length above 4 GiB − 1, or a string that is not
// well-formed UTF-8. Those are programming errors of the sender; the decoder
// on the other side would refuse them anyway.
std::vector<std::uint8_t> encode(const EncodableValue& value);
// Appends to out; on a throw out is left as it was.
void encodeTo(const EncodableValue& value, std::vector<std::uint8_t>& out);

// The one value the input holds, or nothing (and *error says why).
std::optional<EncodableValue> decode(std::span<const std::uint8_t> bytes,
                                     DecodeError* error = nullptr);

// Reads values (and raw marker bytes) one after another from one buffer, for
// envelopes that are sequences of values. Each value is checked exactly as
// decode() checks one, with its own nesting budget. After the first failure
// every read fails and error() tells the first cause.
class ValueReader {
public:
    explicit ValueReader(std::span<const std::uint8_t> bytes) : in_(bytes) {}

    std::optional<EncodableValue> readValue();
    std::optional<std::uint8_t> readByte();
    bool atEnd() const { return pos_ == in_.size(); }
    DecodeError error() const { return error_; }
    // Records TrailingBytes unless the whole input has been read.
    bool expectEnd();

private:
    bool fail(DecodeError error);
    std::uint64_t left() const { return static_cast<std::uint64_t>(in_.size() - pos_); }
    bool readTag(std::uint8_t& out);
    bool readFixed(std::uint64_t& out, int size);
    bool readLength(std::uint64_t& out, std::uint64_t minItemSize);
    bool readText(std::string& out);
    bool readValue(EncodableValue& out, std::size_t depth);
    bool readList(EncodableValue& out, std::size_t depth);
    bool readMap(EncodableValue& out, std::size_t depth);

    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
    DecodeError error_ = DecodeError::None;
};

} // namespace velmina::channel
