/*
 * Tests the binary codec in both directions. Values are encoded, decoded and encoded again, and
 * must come back with the same types, bits and bytes; a table of fixed encodings pins the layout
 * itself. Hand-made bad inputs and cut-off encodings check that decode refuses them with the
 * expected cause, and the last tests check that encode throws on values it cannot represent. The
 * nesting tests rely on the helpers counting depth as the codec does, with an empty container as
 * level one.
 */
#include "channel/codec.h"
#include "codec_test_values.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmina::channel {
namespace {

using codec_values::Bytes;
using codec_values::concat;
using codec_values::nestedLists;

// Equality that tells -0.0 from 0.0 and compares NaNs by their bits.
bool sameBits(const EncodableValue& a, const EncodableValue& b)
{
    // Must come first: the branches below look only at the type of a and dereference b's pointer
    // on the strength of this check.
    if (a.type() != b.type())
        return false;
    // Plain == would call -0.0 and 0.0 equal and a NaN unequal to itself, so the bit patterns are
    // compared.
    if (const double* x = a.getIf<double>())
        return std::bit_cast<std::uint64_t>(*x) == std::bit_cast<std::uint64_t>(*b.getIf<double>());
    if (const auto* x = a.getIf<EncodableList>()) {
        const auto& y = *b.getIf<EncodableList>();
        if (x->size() != y.size())
            return false;
        for (std::size_t i = 0; i < x->size(); ++i)
            if (!sameBits((*x)[i], y[i]))
                return false;
        return true;
    }
    if (const auto* x = a.getIf<EncodableMap>()) {
        const auto& y = *b.getIf<EncodableMap>();
        if (x->size() != y.size())
            return false;
        // Walks both maps in step. The size check above keeps j from running past the end, and
        // equal maps give their keys in the same order.
        for (auto i = x->begin(), j = y.begin(); i != x->end(); ++i, ++j)
            if (i->first != j->first || !sameBits(i->second, j->second))
                return false;
        return true;
    }
    // Null, bools, integers, strings and byte arrays are left here, for which == is exact enough.
    return a == b;
}

// The starting empty map is level one and the loop adds depth - 1 around it, so depth 3 gives
// {"k": {"k": {}}}. A depth of 0 gives one level as well.
EncodableValue nestedMaps(std::size_t depth)
{
    EncodableValue value = EncodableMap{};
    for (std::size_t i = 1; i < depth; ++i)
        value = EncodableMap{{"k", std::move(value)}};
    return value;
}

// Lets the malformed cases write invalid UTF-8 as string literals. A literal passed here ends at
// its first NUL, so zero bytes have to be given as numbers.
Bytes text(std::string_view s)
{
    return Bytes(s.begin(), s.end());
}

// Contains null, both bools, both integer widths, a double, strings, bytes, lists and maps, plus
// an empty key and empty containers, so that one encoding exercises the whole set of types.
EncodableValue sampleValue()
{
    EncodableBytes allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.push_back(static_cast<std::uint8_t>(i));
    return EncodableMap{
        {"bytes", allBytes},
        {"flag", true},
        {"list", EncodableList{nullptr, false, std::int32_t{-1}, std::int64_t{1} << 40, 2.5, "ß"}},
        {"name", "Привет, мир"},
        {"nested", EncodableMap{{"", EncodableList{}}, {"x", EncodableMap{}}}},
    };
}

struct RoundTripCase {
    const char* name;
    EncodableValue value;

    friend void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }
};

class CodecRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(CodecRoundTrip, DecodesToTheSameValueAndReencodesToTheSameBytes)
{
    const EncodableValue& value = GetParam().value;
    const Bytes bytes = encode(value);
    // Starts as an error so that None afterwards proves decode wrote it on success too.
    DecodeError error = DecodeError::Truncated;
    const std::optional<EncodableValue> decoded = decode(bytes, &error);
    ASSERT_TRUE(decoded) << toString(error);
    EXPECT_EQ(error, DecodeError::None);
    EXPECT_TRUE(sameBits(*decoded, value));
    // Equal values must have a single encoding; comparing the bytes also catches a difference that
    // sameBits would miss.
    EXPECT_EQ(encode(*decoded), bytes);
}

// A quiet NaN with extra low bits set. Passing it through arithmetic or replacing it with the
// standard NaN could lose those bits, which sameBits would then notice.
const double kPayloadNaN = std::bit_cast<double>(std::uint64_t{0x7FF8'0000'DEAD'BEEF});

// The rows sit on the edges of each type: integer limits, signed zeros, infinities, the smallest
// denormal and the last Unicode code point. The string with a NUL gives its length of 3, since the
// literal alone would end after "a". Bytes that are not UTF-8 are valid in a byte array, though
// not in a string. The two nesting rows stand exactly at kMaxNesting, which must still be
// accepted.
INSTANTIATE_TEST_SUITE_P(
    AllTypes, CodecRoundTrip,
    ::testing::Values(
        RoundTripCase{"null", EncodableValue()},
        RoundTripCase{"false", false},
        RoundTripCase{"true", true},
        RoundTripCase{"int32_zero", std::int32_t{0}},
        RoundTripCase{"int32_min", std::numeric_limits<std::int32_t>::min()},
        RoundTripCase{"int32_max", std::numeric_limits<std::int32_t>::max()},
        RoundTripCase{"int32_minus_one", std::int32_t{-1}},
        RoundTripCase{"int64_zero", std::int64_t{0}},
        RoundTripCase{"int64_min", std::numeric_limits<std::int64_t>::min()},
        RoundTripCase{"int64_max", std::numeric_limits<std::int64_t>::max()},
        RoundTripCase{"int64_above_int32", std::int64_t{0x1'0000'0000}},
        RoundTripCase{"double_zero", 0.0},
        RoundTripCase{"double_negative_zero", -0.0},
        RoundTripCase{"double_fraction", -1234.5678},
        RoundTripCase{"double_infinity", std::numeric_limits<double>::infinity()},
        RoundTripCase{"double_negative_infinity", -std::numeric_limits<double>::infinity()},
        RoundTripCase{"double_denormal", std::numeric_limits<double>::denorm_min()},
        RoundTripCase{"double_max", std::numeric_limits<double>::max()},
        RoundTripCase{"double_quiet_nan", std::numeric_limits<double>::quiet_NaN()},
        RoundTripCase{"double_nan_with_payload", kPayloadNaN},
        RoundTripCase{"string_empty", ""},
        RoundTripCase{"string_cyrillic", "Съешь же ещё этих мягких французских булок"},
        RoundTripCase{"string_four_byte", "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},
        RoundTripCase{"string_with_nul", std::string("a\0b", 3)},
        RoundTripCase{"bytes_empty", EncodableBytes{}},
        RoundTripCase{"bytes_invalid_utf8_is_fine", EncodableBytes{0xFF, 0xC0, 0x80, 0x00}},
        RoundTripCase{"list_empty", EncodableList{}},
        RoundTripCase{"map_empty", EncodableMap{}},
        RoundTripCase{"map_cyrillic_keys", EncodableMap{{"ключ", 1}, {"а", 2}, {"z", 3}, {"", 4}}},
        RoundTripCase{"mixed", sampleValue()},
        RoundTripCase{"lists_at_nesting_limit", nestedLists(kMaxNesting)},
        RoundTripCase{"maps_at_nesting_limit", nestedMaps(kMaxNesting)}),
    [](const auto& info) { return std::string(info.param.name); });

// The number 5 fits either width, so the type has to come from the tag and not from the size of
// the value.
TEST(Codec, KeepsIntegerWidthsApart)
{
    const auto small = decode(encode(std::int32_t{5}));
    const auto large = decode(encode(std::int64_t{5}));
    ASSERT_TRUE(small && large);
    EXPECT_EQ(small->type(), EncodableType::Int32);
    EXPECT_EQ(large->type(), EncodableType::Int64);
}

// Pins the documented byte format, so a change to it is a deliberate one.
TEST(Codec, WritesTheDocumentedBytes)
{
    struct Case {
        EncodableValue value;
        Bytes bytes;
    };
    // A tag byte comes first, then the payload in little-endian order; lengths and counts take
    // four bytes. So -2 becomes 0x03 FE FF FF FF, and 1.0, whose bits are 0x3FF0000000000000, ends
    // in F0 3F. Map keys have a length but no tag, and are written in ascending order: the map
    // given as b, a comes out as a, b.
    const Case cases[] = {
        {nullptr, {0x00}},
        {false, {0x01}},
        {true, {0x02}},
        {std::int32_t{-2}, {0x03, 0xFE, 0xFF, 0xFF, 0xFF}},
        {std::int64_t{0x0102030405060708}, {0x04, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        {1.0, {0x05, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"hi", {0x06, 0x02, 0, 0, 0, 'h', 'i'}},
        {EncodableBytes{0xAB}, {0x07, 0x01, 0, 0, 0, 0xAB}},
        {EncodableList{true}, {0x08, 0x01, 0, 0, 0, 0x02}},
        {EncodableMap{{"b", nullptr}, {"a", true}},
         {0x09, 0x02, 0, 0, 0, 0x01, 0, 0, 0, 'a', 0x02, 0x01, 0, 0, 0, 'b', 0x00}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encode(c.value), c.bytes);
}

TEST(Codec, EveryProperPrefixOfAnEncodingFails)
{
    const Bytes bytes = encode(sampleValue());
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        DecodeError error = DecodeError::None;
        EXPECT_FALSE(decode(std::span(bytes).first(length), &error)) << "prefix " << length;
        // Both causes are right for a cut: input that ends where a value should begin is
        // Truncated, while a length or count larger than the remaining bytes can hold is
        // LengthTooLarge.
        EXPECT_TRUE(error == DecodeError::Truncated || error == DecodeError::LengthTooLarge)
            << "prefix " << length << ": " << toString(error);
    }
}

struct MalformedCase {
    const char* name;
    Bytes bytes;
    DecodeError error;

    friend void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }
};

class CodecMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(CodecMalformed, IsRefusedWithItsCause)
{
    // Starts as None so that a refusal which reports no cause fails the comparison below.
    DecodeError error = DecodeError::None;
    EXPECT_FALSE(decode(GetParam().bytes, &error));
    EXPECT_EQ(error, GetParam().error) << toString(error);
}

// Builds the bytes by hand because encode throws beyond the limit and so could not produce the
// too-deep input. Each level is a list tag and a count of 1, five bytes in all. The depth must be
// at least 1, since the line after the loop indexes back from the end.
Bytes listsDeep(std::size_t depth)
{
    Bytes bytes;
    for (std::size_t i = 0; i < depth; ++i)
        bytes.insert(bytes.end(), {0x08, 0x01, 0, 0, 0});
    // Four from the end is the low byte of the last count. For depth 2 there are ten bytes and
    // this is index 6, giving 08 01 00 00 00 08 00 00 00 00.
    bytes[bytes.size() - 4] = 0; // the innermost list is empty
    return bytes;
}

// Counts are checked against the least space the entries could take. The smallest map entry is
// five bytes, a four-byte zero key length and a one-byte value, so a count of 2 with only six
// bytes left is refused. The UTF-8 rows use an overlong form, a surrogate and a stray 0xFF. Keys
// must rise strictly, so a repeated key gives KeyOrder just as a descending one does.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CodecMalformed,
    ::testing::Values(
        MalformedCase{"empty", {}, DecodeError::Truncated},
        MalformedCase{"unknown_tag", {0x0A}, DecodeError::UnknownTag},
        MalformedCase{"tag_ff", {0xFF}, DecodeError::UnknownTag},
        MalformedCase{"string_length_max", {0x06, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c'},
                      DecodeError::LengthTooLarge},
        MalformedCase{"string_length_one_over", {0x06, 0x03, 0, 0, 0, 'a', 'b'},
                      DecodeError::LengthTooLarge},
        MalformedCase{"bytes_length_one_over", {0x07, 0x02, 0, 0, 0, 0x01},
                      DecodeError::LengthTooLarge},
        MalformedCase{"list_count_max", {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x00},
                      DecodeError::LengthTooLarge},
        MalformedCase{"map_count_beyond_smallest_entries",
                      {0x09, 0x02, 0, 0, 0, 0x00, 0, 0, 0, 0x00, 0x00}, DecodeError::LengthTooLarge},
        MalformedCase{"map_key_length_over",
                      {0x09, 0x01, 0, 0, 0, 0x09, 0, 0, 0, 'k', 0x00}, DecodeError::LengthTooLarge},
        MalformedCase{"trailing_byte", {0x00, 0x00}, DecodeError::TrailingBytes},
        MalformedCase{"trailing_after_list", {0x08, 0x00, 0, 0, 0, 0x02}, DecodeError::TrailingBytes},
        MalformedCase{"nesting_over_limit", listsDeep(kMaxNesting + 1), DecodeError::TooDeep},
        MalformedCase{"string_bad_utf8", concat({{0x06, 0x02, 0, 0, 0}, text("\xC0\x80")}),
                      DecodeError::InvalidUtf8},
        MalformedCase{"string_surrogate", concat({{0x06, 0x03, 0, 0, 0}, text("\xED\xA0\x80")}),
                      DecodeError::InvalidUtf8},
        MalformedCase{"map_key_bad_utf8",
                      concat({{0x09, 0x01, 0, 0, 0, 0x01, 0, 0, 0}, text("\xFF"), {0x00}}),
                      DecodeError::InvalidUtf8},
        MalformedCase{"map_keys_descending",
                      {0x09, 0x02, 0, 0, 0, 0x01, 0, 0, 0, 'b', 0x00, 0x01, 0, 0, 0, 'a', 0x00},
                      DecodeError::KeyOrder},
        MalformedCase{"map_key_duplicate",
                      {0x09, 0x02, 0, 0, 0, 0x01, 0, 0, 0, 'a', 0x00, 0x01, 0, 0, 0, 'a', 0x02},
                      DecodeError::KeyOrder}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Codec, NestingLimitCountsListsAndMapsAlike)
{
    // The helper builds exactly the depth it is asked for.
    ASSERT_TRUE(decode(listsDeep(kMaxNesting)));
    // The lists alone are at the limit; the map around them makes kMaxNesting + 1 levels. This
    // would pass if lists and maps were counted separately.
    EncodableValue tooDeep = EncodableMap{{"k", nestedLists(kMaxNesting)}};
    EXPECT_THROW(encode(tooDeep), std::invalid_argument);
    EXPECT_THROW(encode(nestedMaps(kMaxNesting + 1)), std::invalid_argument);
}

TEST(Codec, RefusesToEncodeTextThatIsNotUtf8)
{
    // Begins with a byte already in it, to show that a failed encodeTo keeps the earlier content.
    // The valid "ok" precedes the bad string, so nothing of the half-encoded list may remain
    // either.
    Bytes out = {0x42};
    EXPECT_THROW(encodeTo(EncodableList{"ok", "\xFF"}, out), std::invalid_argument);
    EXPECT_EQ(out, Bytes{0x42}); // left as it was
    // Keys are held to the same rule as values: 0xC3 opens a two-byte sequence that never ends.
    EXPECT_THROW(encode(EncodableMap{{"\xC3", 1}}), std::invalid_argument);
}

} // namespace
} // namespace velmina::channel
