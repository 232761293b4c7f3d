/*
 * Turns an EncodableValue into tagged bytes and back. Encoding visits the variant and recurses
 * through lists and maps, appending to one output vector and throwing on a value the format can't
 * hold. Decoding moves a single cursor, pos_, over the input; its private helpers return false on
 * failure, and the first cause stays in error_. Both directions count nesting from 0 at the
 * outermost value and apply the same limit, so whatever encodes also passes the decoder's depth
 * check.
 */
#include "channel/codec.h"

#include <bit>
#include <limits>
#include <stdexcept>
#include <string>

#include "channel/utf.h"

namespace velmina::channel {

namespace {

enum Tag : std::uint8_t {
    TagNull = 0x00,
    TagFalse = 0x01,
    TagTrue = 0x02,
    TagInt32 = 0x03,
    TagInt64 = 0x04,
    TagDouble = 0x05,
    TagString = 0x06,
    TagBytes = 0x07,
    TagList = 0x08,
    TagMap = 0x09,
};

// Smallest encoding of one map entry: an empty key (4 bytes) and a null (1).
constexpr std::uint64_t kMinMapEntrySize = 5;

// Emits the lowest byte first: 0x0102 with size 4 gives 02 01 00 00. Bytes of value above size are
// dropped, so callers must pass a value that fits.
void putLittleEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putLength(std::vector<std::uint8_t>& out, std::size_t length)
{
    // Checked before the cut to four bytes; without it a length of 2^32 + 3 would be written as 3
    // and the reader would lose its place.
    if (static_cast<std::uint64_t>(length) > std::numeric_limits<std::uint32_t>::max())
        throw std::invalid_argument("channel codec: length above 4 GiB - 1");
    putLittleEndian(out, length, 4);
}

void putText(std::vector<std::uint8_t>& out, const std::string& text)
{
    if (!isValidUtf8(text))
        throw std::invalid_argument("channel codec: text is not well-formed UTF-8");
    putLength(out, text.size());
    out.insert(out.end(), text.begin(), text.end());
}

class Encoder {
public:
    explicit Encoder(std::vector<std::uint8_t>& out) : out_(out) {}

    void write(const EncodableValue& value, std::size_t depth)
    {
        // The alternative held picks the put overload at compile time, so a new alternative in
        // Variant needs its own overload here and its own tag in ValueReader::readValue.
        std::visit([&](const auto& v) { put(v, depth); }, value.variant());
    }

private:
    void put(std::monostate, std::size_t) { out_.push_back(TagNull); }
    void put(bool v, std::size_t) { out_.push_back(v ? TagTrue : TagFalse); }
    void put(std::int32_t v, std::size_t)
    {
        out_.push_back(TagInt32);
        // The cast to unsigned keeps the two's complement pattern: -2 is written as FE FF FF FF.
        putLittleEndian(out_, static_cast<std::uint32_t>(v), 4);
    }
    void put(std::int64_t v, std::size_t)
    {
        out_.push_back(TagInt64);
        putLittleEndian(out_, static_cast<std::uint64_t>(v), 8);
    }
    void put(double v, std::size_t)
    {
        out_.push_back(TagDouble);
        putLittleEndian(out_, std::bit_cast<std::uint64_t>(v), 8);
    }
    void put(const std::string& v, std::size_t)
    {
        out_.push_back(TagString);
        putText(out_, v);
    }
    void put(const EncodableBytes& v, std::size_t)
    {
        out_.push_back(TagBytes);
        putLength(out_, v.size());
        out_.insert(out_.end(), v.begin(), v.end());
    }
    void put(const EncodableList& v, std::size_t depth)
    {
        enter(depth);
        out_.push_back(TagList);
        putLength(out_, v.size());
        for (const EncodableValue& item : v)
            write(item, depth + 1);
    }
    void put(const EncodableMap& v, std::size_t depth)
    {
        enter(depth);
        out_.push_back(TagMap);
        putLength(out_, v.size());
        // The map iterates in ascending key order, which is the order readMap insists on.
        for (const auto& [key, item] : v) {
            putText(out_, key);
            write(item, depth + 1);
        }
    }

    // Called with the container's own depth, before its tag is written. The outermost container
    // has depth 0, so depths 0 to 63 pass and a 65th nested container throws. Scalars don't call
    // it, so one may sit at depth 64 inside the innermost list.
    static void enter(std::size_t depth)
    {
        if (depth >= kMaxNesting)
            throw std::invalid_argument("channel codec: value nested too deep");
    }

    std::vector<std::uint8_t>& out_;
};

} // namespace

std::string_view toString(DecodeError error)
{
    switch (error) {
    case DecodeError::None: return "none";
    case DecodeError::Truncated: return "truncated";
    case DecodeError::UnknownTag: return "unknown tag";
    case DecodeError::LengthTooLarge: return "length larger than the rest";
    case DecodeError::TooDeep: return "nested too deep";
    case DecodeError::InvalidUtf8: return "invalid UTF-8";
    case DecodeError::KeyOrder: return "map keys out of order";
    case DecodeError::TrailingBytes: return "trailing bytes";
    }
    return "unknown";
}

void encodeTo(const EncodableValue& value, std::vector<std::uint8_t>& out)
{
    // A throw can come halfway through a nested value, after tags and lengths were appended;
    // cutting back to this size removes them and keeps what the caller already had.
    const std::size_t start = out.size();
    try {
        Encoder(out).write(value, 0);
    } catch (...) {
        out.resize(start);
        throw;
    }
}

std::vector<std::uint8_t> encode(const EncodableValue& value)
{
    std::vector<std::uint8_t> out;
    encodeTo(value, out);
    return out;
}

std::optional<EncodableValue> decode(std::span<const std::uint8_t> bytes, DecodeError* error)
{
    ValueReader reader(bytes);
    std::optional<EncodableValue> value = reader.readValue();
    // A complete value followed by more bytes is dropped here, and expectEnd records the reason
    // that is reported below.
    if (value && !reader.expectEnd())
        value.reset();
    if (error)
        *error = reader.error();
    return value;
}

std::optional<EncodableValue> ValueReader::readValue()
{
    EncodableValue value;
    // After a failure pos_ may stand in the middle of a value, so the check on error_ comes first
    // and nothing more is read from there. A partly filled value is never handed out.
    if (error_ != DecodeError::None || !readValue(value, 0))
        return std::nullopt;
    return value;
}

std::optional<std::uint8_t> ValueReader::readByte()
{
    std::uint8_t byte = 0;
    if (error_ != DecodeError::None || !readTag(byte))
        return std::nullopt;
    return byte;
}

bool ValueReader::expectEnd()
{
    if (error_ != DecodeError::None)
        return false;
    return atEnd() || fail(DecodeError::TrailingBytes);
}

bool ValueReader::fail(DecodeError error)
{
    // Keeps the first cause; a later failure doesn't overwrite it. Returning false lets callers
    // record and leave in one statement.
    if (error_ == DecodeError::None)
        error_ = error;
    return false;
}

bool ValueReader::readTag(std::uint8_t& out)
{
    if (left() < 1)
        return fail(DecodeError::Truncated);
    out = in_[pos_++];
    return true;
}

bool ValueReader::readFixed(std::uint64_t& out, int size)
{
    // The whole width is checked before any byte is taken, so on failure the cursor stays where it
    // was.
    if (left() < static_cast<std::uint64_t>(size))
        return fail(DecodeError::Truncated);
    out = 0;
    for (int i = 0; i < size; ++i)
        out |= static_cast<std::uint64_t>(in_[pos_ + static_cast<std::size_t>(i)]) << (8 * i);
    pos_ += static_cast<std::size_t>(size);
    return true;
}

// A length or count, accepted only when that many items of at least
// minItemSize bytes each can still follow; so nothing is reserved or read
// past the end however large the number claims to be.
bool ValueReader::readLength(std::uint64_t& out, std::uint64_t minItemSize)
{
    // An incomplete length field is reported as Truncated, while a complete one that promises too
    // much is LengthTooLarge. The four bytes are consumed by then, so left() counts only what
    // follows them. With 12 bytes left, a map count of 2 passes (2 * 5 = 10) and 3 is refused
    // (15).
    if (!readFixed(out, 4))
        return false;
    if (out * minItemSize > left()) // at most (2^32 - 1) * 5: no overflow
        return fail(DecodeError::LengthTooLarge);
    return true;
}

bool ValueReader::readText(std::string& out)
{
    std::uint64_t length = 0;
    if (!readLength(length, 1))
        return false;
    // A view into the input, within bounds because readLength has accepted the length; the text is
    // copied only once it proves to be valid UTF-8.
    const std::string_view text(reinterpret_cast<const char*>(in_.data() + pos_),
                                static_cast<std::size_t>(length));
    if (!isValidUtf8(text))
        return fail(DecodeError::InvalidUtf8);
    out.assign(text);
    pos_ += static_cast<std::size_t>(length);
    return true;
}

bool ValueReader::readValue(EncodableValue& out, std::size_t depth)
{
    std::uint8_t tag = 0;
    if (!readTag(tag))
        return false;
    std::uint64_t raw = 0;
    switch (tag) {
    case TagNull:
        out = EncodableValue();
        return true;
    case TagFalse:
    case TagTrue:
        out = EncodableValue(tag == TagTrue);
        return true;
    case TagInt32:
        if (!readFixed(raw, 4))
            return false;
        // Narrowing to uint32 first restores the sign: raw 0xFFFFFFFE becomes -2 rather than
        // 4294967294.
        out = EncodableValue(static_cast<std::int32_t>(static_cast<std::uint32_t>(raw)));
        return true;
    case TagInt64:
        if (!readFixed(raw, 8))
            return false;
        out = EncodableValue(static_cast<std::int64_t>(raw));
        return true;
    case TagDouble:
        if (!readFixed(raw, 8))
            return false;
        out = EncodableValue(std::bit_cast<double>(raw));
        return true;
    case TagString: {
        std::string text;
        if (!readText(text))
            return false;
        out = EncodableValue(std::move(text));
        return true;
    }
    case TagBytes: {
        if (!readLength(raw, 1))
            return false;
        const std::uint8_t* begin = in_.data() + pos_;
        // readLength has shown that raw bytes remain, so begin + raw can't pass the end of the
        // input.
        out = EncodableValue(EncodableBytes(begin, begin + raw));
        pos_ += static_cast<std::size_t>(raw);
        return true;
    }
    case TagList:
        return readList(out, depth);
    case TagMap:
        return readMap(out, depth);
    default:
        return fail(DecodeError::UnknownTag);
    }
}

bool ValueReader::readList(EncodableValue& out, std::size_t depth)
{
    // Also bounds the recursion between readValue, readList and readMap, and so the stack that a
    // deeply nested input can use.
    if (depth >= kMaxNesting)
        return fail(DecodeError::TooDeep);
    std::uint64_t count = 0;
    // The smallest element is a lone tag byte, such as null, so a count can't exceed the bytes
    // left. That also caps the reserve below.
    if (!readLength(count, 1))
        return false;
    EncodableList list;
    list.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        // Each element is decoded in place. On failure the local list is discarded and out isn't
        // assigned.
        if (!readValue(list.emplace_back(), depth + 1))
            return false;
    }
    out = EncodableValue(std::move(list));
    return true;
}

bool ValueReader::readMap(EncodableValue& out, std::size_t depth)
{
    if (depth >= kMaxNesting)
        return fail(DecodeError::TooDeep);
    std::uint64_t count = 0;
    if (!readLength(count, kMinMapEntrySize))
        return false;
    EncodableMap map;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::string key;
        if (!readText(key))
            return false;
        // Comparing with the largest key so far is enough, since earlier keys were checked the
        // same way. Equal keys fail too: "a", "b", "b" stops at the third key. std::string
        // compares as unsigned bytes, matching the encoder's order.
        if (!map.empty() && !(map.rbegin()->first < key))
            return fail(DecodeError::KeyOrder);
        // The key is now known to be the largest, so the end hint is exact and insertion needs no
        // tree search. The entry goes in with a null that readValue then fills in place.
        auto entry = map.emplace_hint(map.end(), std::move(key), EncodableValue());
        if (!readValue(entry->second, depth + 1))
            return false;
    }
    out = EncodableValue(std::move(map));
    return true;
}

} // namespace velmina::channel
