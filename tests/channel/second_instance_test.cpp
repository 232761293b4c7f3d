/*
 * Follows command-line arguments from a sender to a receiver and checks each form on the way. The
 * arguments are joined with line feeds into one UTF-16 text, which becomes little-endian bytes
 * closed by a NUL unit. The payload travels beside a magic number, while the stream form puts that
 * number in front as four bytes. The receiver checks the magic and the size, drops the last unit
 * and splits the rest back into arguments.
 */
#include "channel/second_instance.h"

#include <gtest/gtest.h>

namespace velmina::channel {
namespace {

using Strings = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

struct HandOffCase {
    const char* name;
    Strings arguments;
    std::u16string text;
    // Differs from arguments where the trip loses something: empty arguments vanish, a line feed
    // splits one in two, and bad UTF-8 comes back as U+FFFD.
    Strings received;

    // Makes gtest show the case name on failure instead of a raw byte dump of the struct.
    friend void PrintTo(const HandOffCase& c, std::ostream* os) { *os << c.name; }
};

class SecondInstanceHandOff : public ::testing::TestWithParam<HandOffCase> {};

TEST_P(SecondInstanceHandOff, SenderTextAndReceiverArguments)
{
    const HandOffCase& c = GetParam();
    const std::u16string text = encodeSecondInstancePayload(c.arguments);
    EXPECT_EQ(text, c.text);

    const Bytes payload = secondInstancePayloadBytes(text);
    // Two bytes per UTF-16 unit plus the NUL: "a\n\nb" has 4 units and gives 10 bytes.
    EXPECT_EQ(payload.size(), 2 * (text.size() + 1));
    EXPECT_EQ(decodeSecondInstancePayload(kSecondInstanceMagic, payload), c.received);
    EXPECT_EQ(decodeSecondInstanceStream(encodeSecondInstanceStream(c.arguments)), c.received);
}

// Joining puts a line feed before an argument only once there is text: {"a", "", "b"} gives
// "a\n\nb", but {"", "x"} gives just "x".
INSTANTIATE_TEST_SUITE_P(
    Arguments, SecondInstanceHandOff,
    ::testing::Values(
        HandOffCase{"none", {}, u"", {}},
        HandOffCase{"velmina_link", {"velmina://chat/42?msg=7"}, u"velmina://chat/42?msg=7",
                    {"velmina://chat/42?msg=7"}},
        HandOffCase{"autostart", {"--autostart"}, u"--autostart", {"--autostart"}},
        HandOffCase{"cyrillic", {"Привет", "C:\\Документы\\файл.txt"},
                    u"Привет\nC:\\Документы\\файл.txt", {"Привет", "C:\\Документы\\файл.txt"}},
        HandOffCase{"empty_middle_argument", {"a", "", "b"}, u"a\n\nb", {"a", "b"}},
        HandOffCase{"leading_empty_adds_no_line_feed", {"", "x"}, u"x", {"x"}},
        HandOffCase{"only_empty", {""}, u"", {}},
        HandOffCase{"line_feed_splits", {"one\ntwo"}, u"one\ntwo", {"one", "two"}},
        HandOffCase{"emoji", {"\xF0\x9F\x98\x80"}, u"\U0001F600", {"\xF0\x9F\x98\x80"}},
        HandOffCase{"bad_utf8_is_replaced", {"a\xFF" "b"}, u"a\uFFFDb", {"a\xEF\xBF\xBD" "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SecondInstance, PayloadIsLittleEndianWithATerminatingNul)
{
    // U+042F becomes 2F 04, the line feed 0A 00, and the NUL closes the payload.
    EXPECT_EQ(secondInstancePayloadBytes(u"Я\n"), (Bytes{0x2F, 0x04, 0x0A, 0x00, 0x00, 0x00}));
    EXPECT_EQ(encodeSecondInstanceStream({}), (Bytes{0x31, 0x4C, 0x45, 0x56, 0x00, 0x00}));
}

TEST(SecondInstance, ReceiverTakesUpTo32767Units)
{
    // The limit includes the NUL: 32767 + 1 units make 65536 bytes, and one more unit makes 65538.
    const std::u16string longest(32767, u'x');
    const Bytes fits = secondInstancePayloadBytes(longest);
    ASSERT_EQ(fits.size(), kSecondInstanceMaxBytes);
    const auto received = decodeSecondInstancePayload(kSecondInstanceMagic, fits);
    ASSERT_TRUE(received);
    EXPECT_EQ(*received, Strings{std::string(32767, 'x')});

    const Bytes tooLong = secondInstancePayloadBytes(longest + u'x');
    EXPECT_FALSE(decodeSecondInstancePayload(kSecondInstanceMagic, tooLong));
}

TEST(SecondInstance, ReceiverIgnoresWhatIsNotAHandOff)
{
    // The payload itself is valid, so the next three refusals can come only from the magic.
    const Bytes payload = secondInstancePayloadBytes(u"x");
    EXPECT_FALSE(decodeSecondInstancePayload(0, payload));
    EXPECT_FALSE(decodeSecondInstancePayload(0x314C4556, payload)); // bytes the wrong way round
    EXPECT_FALSE(decodeSecondInstancePayload(0x1'5645'4C31, payload)); // not zero-extended
    EXPECT_FALSE(decodeSecondInstancePayload(kSecondInstanceMagic, Bytes{}));
    // One byte is less than a unit, so there is no room even for the NUL.
    EXPECT_FALSE(decodeSecondInstancePayload(kSecondInstanceMagic, Bytes{0x00}));
    EXPECT_FALSE(decodeSecondInstanceStream(Bytes{0x31, 0x4C, 0x45}));
    EXPECT_FALSE(decodeSecondInstanceStream(Bytes{0x31, 0x4C, 0x45, 0x57, 0x00, 0x00}));
}

TEST(SecondInstance, ReceiverNeverReadsTheLastUnit)
{
    // The last unit is taken as the NUL whatever it holds; an odd byte joins no unit.
    EXPECT_EQ(decodeSecondInstancePayload(kSecondInstanceMagic, Bytes{'a', 0, 'b', 0}),
              Strings{"a"});
    // Five bytes hold two whole units; the second is dropped as the NUL and "a" remains.
    EXPECT_EQ(decodeSecondInstancePayload(kSecondInstanceMagic, Bytes{'a', 0, 'b', 0, 'c'}),
              Strings{"a"});
    // The single whole unit counts as the NUL, so this is a valid hand-off of no arguments, not a
    // refusal.
    EXPECT_EQ(decodeSecondInstancePayload(kSecondInstanceMagic, Bytes{'a', 0, 'b'}), Strings{});
}

TEST(SecondInstance, PieceThatIsNotValidUtf16ArrivesEmpty)
{
    // The lone surrogate spoils only its own piece. That piece stays as "", unlike one that was
    // empty in the text, which is dropped.
    const std::u16string text = {u'a', u'\n', char16_t(0xD800), u'\n', u'b'};
    EXPECT_EQ(splitSecondInstanceText(text), (Strings{"a", "", "b"}));
}

} // namespace
} // namespace velmina::channel
