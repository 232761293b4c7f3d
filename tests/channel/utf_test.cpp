/*
 * Checks the conversions between UTF-8 and UTF-16 at the edges of what each encoding allows. Valid
 * texts must convert both ways, with the strict and the lossy decoder agreeing. Invalid UTF-8 must
 * fail in the strict decoder, while the lossy one puts U+FFFD in its place. UTF-16 with an
 * unpaired surrogate must be refused.
 */
#include "channel/utf.h"

#include <gtest/gtest.h>

namespace velmina::channel {
namespace {

struct ValidCase {
    const char* name;
    // Owning strings keep their length, so a text may hold a NUL. Such a case has to pass the
    // length 3 itself, as a plain literal would end at the NUL.
    std::string utf8;
    std::u16string utf16;

    friend void PrintTo(const ValidCase& c, std::ostream* os) { *os << c.name; }
};

class UtfValid : public ::testing::TestWithParam<ValidCase> {};

TEST_P(UtfValid, ConvertsBothWays)
{
    const ValidCase& c = GetParam();
    EXPECT_TRUE(isValidUtf8(c.utf8));
    // An empty optional equals no string, not even an empty one, so this also checks that the
    // conversion succeeded.
    EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(utf8ToUtf16Lossy(c.utf8), c.utf16);
    EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8);
}

// The cases sit on both sides of each change in length: U+07FF is the last in two bytes, U+0800
// the first in three. U+D7FF and U+E000 enclose the surrogates, which UTF-8 may not encode.
INSTANTIATE_TEST_SUITE_P(
    Texts, UtfValid,
    ::testing::Values(
        ValidCase{"empty", "", u""},
        ValidCase{"ascii", "velmina://chat", u"velmina://chat"},
        ValidCase{"nul_inside", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        ValidCase{"cyrillic", "Привет, мир", u"Привет, мир"},
        ValidCase{"two_byte_first", "\xC2\x80", u"\u0080"},
        ValidCase{"two_byte_last", "\xDF\xBF", u"\u07FF"},
        ValidCase{"three_byte_first", "\xE0\xA0\x80", u"\u0800"},
        ValidCase{"before_surrogates", "\xED\x9F\xBF", u"\uD7FF"},
        ValidCase{"after_surrogates", "\xEE\x80\x80", u"\uE000"},
        ValidCase{"three_byte_last", "\xEF\xBF\xBF", u"\uFFFF"},
        ValidCase{"four_byte_first", "\xF0\x90\x80\x80", u"\U00010000"},
        ValidCase{"emoji", "\xF0\x9F\x98\x80", u"\U0001F600"},
        ValidCase{"four_byte_last", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"}),
    [](const auto& info) { return std::string(info.param.name); });

struct InvalidUtf8Case {
    const char* name;
    std::string bytes;
    // The number of U+FFFD matters as well as their place.
    std::u16string lossy;

    friend void PrintTo(const InvalidUtf8Case& c, std::ostream* os) { *os << c.name; }
};

class Utf8Invalid : public ::testing::TestWithParam<InvalidUtf8Case> {};

TEST_P(Utf8Invalid, IsRefusedStrictlyAndReplacedLossily)
{
    const InvalidUtf8Case& c = GetParam();
    EXPECT_FALSE(isValidUtf8(c.bytes));
    EXPECT_FALSE(utf8ToUtf16(c.bytes));
    EXPECT_EQ(utf8ToUtf16Lossy(c.bytes), c.lossy);
}

// A cut-off but so far valid start gives one U+FFFD: E2 82 is replaced once, and F0 9F 98 before
// "x" gives one and keeps the "x". A byte that cannot follow its lead ends the sequence at once,
// so E0 9F BF gives three, one for each byte.
INSTANTIATE_TEST_SUITE_P(
    Forms, Utf8Invalid,
    ::testing::Values(
        InvalidUtf8Case{"overlong_two_byte_nul", "\xC0\x80", u"\uFFFD\uFFFD"},
        InvalidUtf8Case{"overlong_two_byte", "\xC1\xBF", u"\uFFFD\uFFFD"},
        InvalidUtf8Case{"overlong_three_byte", "\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD"},
        InvalidUtf8Case{"overlong_four_byte", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        InvalidUtf8Case{"high_surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        InvalidUtf8Case{"low_surrogate", "\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD"},
        InvalidUtf8Case{"above_10ffff", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        InvalidUtf8Case{"lead_f5", "\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        InvalidUtf8Case{"byte_ff", "a\xFF" "b", u"a\uFFFDb"},
        InvalidUtf8Case{"lone_continuation", "\x80", u"\uFFFD"},
        InvalidUtf8Case{"truncated_three_byte", "\xE2\x82", u"\uFFFD"},
        InvalidUtf8Case{"truncated_four_byte_then_text", "\xF0\x9F\x98x", u"\uFFFDx"},
        InvalidUtf8Case{"lead_without_continuation", "\xD0" "a", u"\uFFFDa"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf16Invalid, UnpairedSurrogatesAreRefused)
{
    // In the last case a valid pair follows, but the first high surrogate still has no partner, so
    // the whole text is refused.
    const std::u16string cases[] = {
        {char16_t(0xD800)},
        {u'a', char16_t(0xDBFF)},
        {char16_t(0xD83D), u'x'},
        {char16_t(0xDC00)},
        {char16_t(0xDE00), char16_t(0xD83D)}, // pair in the wrong order
        {char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)},
    };
    for (const std::u16string& text : cases)
        EXPECT_FALSE(utf16ToUtf8(text)) << text.size();
}

} // namespace
} // namespace velmina::channel
