/*
 * Checks the readers that take typed values out of a call's arguments. A parameterised suite
 * stores one entry under "v", runs the bool, int, int64 and string readers over the same map and
 * compares each result with its row. The plain tests then cover arguments that are not a map,
 * absent keys, a present false against a true fallback, and string lists. In the cases tried, a
 * missing or wrongly typed entry gives the caller's fallback rather than an error.
 */
#include "channel/arguments.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmina::channel {
namespace {

// One entry "v" holding each value, read by every reader.
struct ReaderCase {
    const char* name;
    EncodableValue entry;
    // Read without a fallback, so false here means either a stored false or an entry that is not a
    // bool.
    bool asBool;
    std::int32_t asInt;     // fallback -9
    std::int64_t asInt64;   // fallback -9
    std::string asString;   // fallback "fallback"

    // GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
    // struct's raw bytes.
    friend void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }
};

class ArgumentReaders : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ArgumentReaders, ReadTheEntryOrTheirFallback)
{
    const ReaderCase& c = GetParam();
    // The second entry is true, so a bool reader that took the wrong key would show up in the rows
    // expecting false.
    const EncodableValue args = EncodableMap{{"v", c.entry}, {"other", true}};
    EXPECT_EQ(readBool(args, "v"), c.asBool);
    EXPECT_EQ(readInt(args, "v", -9), c.asInt);
    EXPECT_EQ(readInt64(args, "v", -9), c.asInt64);
    EXPECT_EQ(readString(args, "v", "fallback"), c.asString);
}

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// No row stores -9, so -9 in a result means the fallback was used. Reading an int64 entry as int
// keeps its low 32 bits: 0x1'0000'0005 gives 5, 0x8000'0000 gives the smallest int32, and the
// largest int64, whose low bits are all ones, gives -1. Neither doubles nor numeric strings are
// converted to integers.
INSTANTIATE_TEST_SUITE_P(
    Entries, ArgumentReaders,
    ::testing::Values(
        ReaderCase{"bool_true", true, true, -9, -9, "fallback"},
        ReaderCase{"bool_false", false, false, -9, -9, "fallback"},
        ReaderCase{"null", nullptr, false, -9, -9, "fallback"},
        ReaderCase{"int32", std::int32_t{42}, false, 42, 42, "fallback"},
        ReaderCase{"int32_one_is_not_true", std::int32_t{1}, false, 1, 1, "fallback"},
        ReaderCase{"int32_negative", std::int32_t{-7}, false, -7, -7, "fallback"},
        ReaderCase{"int64_small", std::int64_t{150}, false, 150, 150, "fallback"},
        ReaderCase{"int64_keeps_low_32_bits", std::int64_t{0x1'0000'0005}, false, 5, 0x1'0000'0005,
                   "fallback"},
        ReaderCase{"int64_low_bits_negative", std::int64_t{0x8000'0000}, false,
                   std::numeric_limits<std::int32_t>::min(), 0x8000'0000, "fallback"},
        ReaderCase{"int64_max", kInt64Max, false, -1, kInt64Max, "fallback"},
        ReaderCase{"double", 3.0, false, -9, -9, "fallback"},
        ReaderCase{"numeric_string", "5", false, -9, -9, "5"},
        ReaderCase{"string_true", "true", false, -9, -9, "true"},
        ReaderCase{"empty_string", "", false, -9, -9, ""},
        ReaderCase{"list", EncodableList{1}, false, -9, -9, "fallback"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArgumentReaders, NonMapArgumentsReadAsAllKeysAbsent)
{
    const EncodableValue notMaps[] = {
        nullptr,
        true,
        std::int32_t{1},
        "v",
        EncodableBytes{1},
        EncodableList{EncodableMap{{"v", true}}},
    };
    // The last value hides a matching map inside a list, which shows that the lookup does not
    // descend into lists.
    for (const EncodableValue& args : notMaps) {
        EXPECT_EQ(findArgument(args, "v"), nullptr);
        EXPECT_FALSE(readBool(args, "v"));
        EXPECT_TRUE(readBool(args, "v", true));
        EXPECT_EQ(readInt(args, "v", 30), 30);
        EXPECT_EQ(readInt64(args, "v", 31), 31);
        EXPECT_EQ(readString(args, "v", "d"), "d");
        EXPECT_TRUE(readStringList(args, "v").empty());
    }
}

TEST(ArgumentReaders, AbsentKeyGivesFallbacks)
{
    const EncodableValue args = EncodableMap{{"on", true}};
    // Compares addresses, not values: the result points at the entry inside args, so it must not
    // be used after args is gone.
    EXPECT_EQ(findArgument(args, "on"), &args.getIf<EncodableMap>()->at("on"));
    // Keys match by exact case.
    EXPECT_EQ(findArgument(args, "On"), nullptr);
    EXPECT_FALSE(readBool(args, "stop"));
    EXPECT_TRUE(readBool(args, "includeAudio", true));
    EXPECT_EQ(readInt(args, "count"), 0);
    EXPECT_EQ(readInt(args, "frameRate", 30), 30);
    EXPECT_EQ(readString(args, "file"), "");
}

TEST(ArgumentReaders, BoolEntryOverridesATrueFallback)
{
    const EncodableValue args = EncodableMap{{"includeAudio", false}, {"n", 1}};
    // A stored false has to win over the true fallback, while the int 1 below is no bool and
    // leaves the fallback in force.
    EXPECT_FALSE(readBool(args, "includeAudio", true));
    EXPECT_TRUE(readBool(args, "n", true));
}

TEST(ArgumentReaders, StringListKeepsOnlyStringsInOrder)
{
    const EncodableValue args = EncodableMap{
        {"files", EncodableList{"C:\\a.txt", 5, "", nullptr, "C:\\Файл.docx"}},
        {"single", "C:\\a.txt"},
    };
    // The 5 and the null are skipped but the empty string stays, so five items become three and
    // positions may shift from those in the source list.
    EXPECT_EQ(readStringList(args, "files"),
              (std::vector<std::string>{"C:\\a.txt", "", "C:\\Файл.docx"}));
    // A lone string is not treated as a list of one.
    EXPECT_TRUE(readStringList(args, "single").empty());
    EXPECT_TRUE(readStringList(args, "missing").empty());
}

} // namespace
} // namespace velmina::channel
