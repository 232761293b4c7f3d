#include "utils/json.h"
#include "support/test_values.h"
#include "utils/json_depth.h"
#include "utils/json_items.h"

#include <gtest/gtest.h>

using namespace velmina;

namespace {

using velmina::testing::j;

std::string lists(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ParseJson, RefusesNestingDeeperThanTheLimitBeforeParsing)
{
    std::string objects = "1";
    for (int i = 0; i < kMaxJsonDepth + 1; ++i)
        objects = R"({"a":)" + objects + "}";
    const struct {
        std::string text;
        bool parses;
    } cases[] = {
        {lists(kMaxJsonDepth), true},
        {lists(kMaxJsonDepth + 1), false},
        {objects, false},
        {lists(80000), false},
        // Brackets inside strings, escaped quotes included, are text.
        {"[\"" + std::string(1000, '[') + "\"]", true},
        {"[\"\\\"" + std::string(1000, '{') + "\"]", true},
        {"[\"\\\\\"," + lists(kMaxJsonDepth) + "]", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseJson(c.text).has_value(), c.parses) << c.text.substr(0, 40);
}

// Both readers behind the item reader take the same texts: what simdjson
// refuses (a whole number past 64 bits) is read by nlohmann's.
TEST(JsonListItems, HandsEveryItemOfTheListOrOfTheObjectsKeyInOrder)
{
    const struct {
        std::string text;
        bool read;
        std::vector<Json> items;
    } cases[] = {
        {R"({"chats":[{"a":1},2,"три"],"savedAt":"x"})", true, {Json{{"a", 1}}, 2, "три"}},
        {R"([{"a":-1},null,[1.5]])", true, {Json{{"a", -1}}, nullptr, Json::array({1.5})}},
        {R"({"chats":[18446744073709551616]})", true, {Json::parse("18446744073709551616")}},
        {R"({"chats":[]})", true, {}},
        {R"({"other":[1]})", false, {}},
        {R"({"chats":null})", false, {}},
        {R"({"chats":{"a":1}})", false, {}},
        {R"({"chats":[1,)", false, {}},
        {"7", false, {}},
        {R"({"chats":)" + lists(kMaxJsonDepth) + "}", false, {}},
    };
    for (const auto &c : cases) {
        std::vector<Json> items;
        EXPECT_EQ(forEachJsonListItem(c.text, "chats", [&](const Json &item) { items.push_back(item); }), c.read) << c.text;
        EXPECT_EQ(items, c.items) << c.text;
    }
}

// A list split off its text (a bare list, or an object's under a key) and
// read item by item is the whole parse: the same items and the same rest,
// and a text the whole parse refuses (bad, cut short, too deep) or would
// read otherwise (a key twice) is not split but read whole, so it fails or
// reads as before.
TEST(JsonItems, ASplitListReadsAsTheWholeParse)
{
    const std::string huge(1 << 18, 'x');
    const struct {
        std::string text;
        bool splits;
    } cases[] = {
        {R"({"success":true,"chats":[{"a":1,"b":[2,{"c":"]}"}]},"x\"y",3.5e2,-0,true,null,[],{}],"n":{"chats":[1]}})", true},
        {" \n{ \"chats\" : [ 1 , \"2\" ,[ ] ] } \t", true},
        {R"({"chats":[]})", true},
        {R"({"ch\u0061ts":[1,2]})", true},
        {R"({"chats":["a\\",{"b":"\"]"},"\\\""]})", true},
        {R"({"chats":[{"name":")" + huge + R"("}]})", true},
        {R"({"chats":[)" + lists(kMaxJsonDepth - 2) + "]}", true},
        {R"({"chats":[1],"chats":[2]})", false},
        {R"({"chats":5})", false},
        {R"({"other":[1]})", false},
        {R"([{"a":[1]},"b"])", true},
        {" [ ] ", true},
        {"[1,2] x", false},
        {"{}", false},
        {R"({"chats":[1,]})", false},
        {R"({"chats":[{"a":1},{"b":)", false},
        {R"({"chats":[1]} x)", false},
        {R"({"chats":[{"a" 1}]})", false},
        {R"({"chats":[)" + lists(kMaxJsonDepth - 1) + "]}", false},
        {"", false},
        // Cut short, in a string, an escape, a number, a literal.
        {R"({"chats":[{"a":"bc)", false},
        {R"({"chats":["\u00)", false},
        {R"({"chats":[-)", false},
        {R"({"chats":[tru)", false},
        {R"({"chats":[1]})" "\n", true},
        // What the whole parse refuses anywhere in the text, the split refuses.
        {R"({"chats":[01]})", false},
        {R"({"chats":[1.]})", false},
        {R"({"chats":[1e]})", false},
        {R"({"chats":[+1]})", false},
        {R"({"chats":[1e400]})", false},
        {R"({"chats":[-1e-400,1E+2,123456789012345678901234567890]})", true},
        {R"({"chats":[nul]})", false},
        {R"({"chats":["a\x"]})", false},
        {R"({"chats":["\ud83d"]})", false},
        {R"({"chats":["\ude00"]})", false},
        {R"({"chats":["\ud83d\ude00\u0000\/"]})", true},
        {"{\"chats\":[\"a\tb\"]}", false},
        {"{\"chats\":[\"\xC0\x80\"]}", false},
        {"{\"chats\":[\"\xED\xA0\x80\"]}", false},
        {"{\"chats\":[\"\xF4\x90\x80\x80\"]}", false},
        {"{\"chats\":[\"\xE2\x82\"]}", false},
        {"{\"chats\":[\"\xF0\x9F\x98\x80\x7F\"]}", true},
        {"\xEF\xBB\xBF[1]", true},
        {"\xEF\xBB[1]", false},
        {R"({"chats":[1]}})", false},
        {R"({"chats":[1]],"x":1})", false},
        {R"({"x":1,"chats":[{"deep":)" + lists(kMaxJsonDepth - 2) + R"(}],"y":[[1]]})", false},
        {R"({"x":1,"chats":[{"deep":)" + lists(kMaxJsonDepth - 3) + R"(}],"y":[[1]]})", true},
        // Lists elsewhere in the text are not the key's.
        {R"({"n":{"chats":[1]},"chats":[2]})", true},
        {R"({"chats":{"chats":[1]}})", false},
        {R"({"chats":[1],"ch\u0061ts":[2]})", false},
    };
    for (const auto &c : cases) {
        const std::string_view shown = std::string_view(c.text).substr(0, 60);
        const std::optional<Json> whole = parseJson(c.text);
        const std::optional<SplitJsonList> split = splitJsonList(c.text, "chats");
        ASSERT_EQ(split.has_value(), c.splits) << shown;
        if (!split)
            continue;
        ASSERT_TRUE(whole) << shown;
        const JsonItems items(QByteArray::fromStdString(c.text), split->items, nullptr);
        const Json &list = whole->is_array() ? *whole : (*whole)["chats"];
        EXPECT_EQ(split->itemDepth, whole->is_array() ? 1 : 2) << shown;
        ASSERT_EQ(items.size(), list.size()) << shown;
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(*items.at(i), list[i]) << shown << " item " << i;
        std::optional<Json> rest = parseJson(split->rest);
        ASSERT_TRUE(rest) << split->rest;
        Json &restList = rest->is_array() ? *rest : (*rest)["chats"];
        EXPECT_EQ(restList, Json::array()) << shown;
        restList = items.toJson();
        EXPECT_EQ(*rest, *whole) << shown;
    }
}

// Wherever a fault falls in an answer, the one pass judges it as the whole
// parse does: every cut of a sample answer is refused, and every byte of it
// replaced by each of a set that breaks JSON or UTF-8 splits exactly when
// the whole parse reads a list under the key, into the parse's items.
TEST(JsonItems, EveryCutOrCorruptedAnswerIsJudgedAsTheWholeParseJudgesIt)
{
    const std::string answer =
        R"({"success":true,"chats":[{"_id":"c1","name":"Чат \"один\" \\ \ud83d\ude00","n":-12.5e-3,)"
        R"("u":[1,0,{"x":null}],"t":true,"f":false},"s",{"_id":"c2","big":123456789012345678901},[]],"more":{}})";
    ASSERT_TRUE(splitJsonList(answer, "chats"));
    for (std::size_t cut = 0; cut < answer.size(); ++cut)
        EXPECT_FALSE(splitJsonList(std::string_view(answer).substr(0, cut), "chats")) << cut;
    const std::string_view breakers("\0\x01 \"\\,:[]{}0-.e\x7f\x80\xbf\xc0\xc2\xe0\xed\xf0\xf4\xf5\xff", 26);
    for (std::size_t at = 0; at < answer.size(); ++at) {
        for (const char breaker : breakers) {
            std::string text = answer;
            text[at] = breaker;
            const std::optional<Json> whole = parseJson(text);
            const Json *list = whole && whole->is_object() ? field(*whole, {"chats"}) : nullptr;
            const std::optional<SplitJsonList> split = splitJsonList(text, "chats");
            ASSERT_EQ(split.has_value(), list && list->is_array()) << at << " " << int(breaker) << " " << text;
            if (!split)
                continue;
            const JsonItems items(QByteArray::fromStdString(text), split->items, nullptr);
            EXPECT_EQ(items.toJson(), *list) << text;
        }
    }
}

// A long answer of many maps, some large, splits into every map as it came.
TEST(JsonItems, AHugeListSplitsIntoEveryMap)
{
    std::string text = R"({"success":true,"chats":[)";
    constexpr int kMaps = 20000;
    for (int i = 0; i < kMaps; ++i) {
        const std::string name = i % 1000 == 0 ? std::string(100000, 'n') : "чат " + std::to_string(i);
        text += (i ? "," : "") + std::string(R"({"_id":")") + std::to_string(i) + R"(","name":")" + name +
                R"(","unread":)" + std::to_string(i) + "}";
    }
    text += "]}";
    const std::optional<SplitJsonList> split = splitJsonList(text, "chats");
    ASSERT_TRUE(split);
    ASSERT_EQ(split->items.size(), std::size_t(kMaps));
    const JsonItems items(QByteArray::fromStdString(text), split->items, nullptr);
    for (const int i : {0, 1, 999, 1000, kMaps - 1}) {
        EXPECT_EQ(readText(*items.at(std::size_t(i)), {"_id"}), QString::number(i));
        EXPECT_EQ(readInt(*items.at(std::size_t(i)), {"unread"}), i);
    }
    EXPECT_EQ(readText(*items.at(1000), {"name"}).size(), 100000);
    EXPECT_EQ(split->rest, R"({"success":true,"chats":[]})");
}

TEST(JsonReaders, IdToStringTable)
{
    struct Case {
        const char *json;
        const char *expected;
    } cases[] = {
        {R"("abc")", "abc"},
        {R"({"_id": null, "id": 42})", "42"},
        {R"({"_id": "a1", "id": "b2"})", "a1"},
        {R"({})", ""},
        {R"(7)", "7"},
        {R"([1, "x"])", "[1, x]"},
        {R"(1.5)", "1.5"},
        {R"(true)", "true"},
        {R"(null)", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(idToString(j(c.json)), QString::fromUtf8(c.expected)) << c.json;
    EXPECT_EQ(idToString(nullptr), QString());
}

TEST(JsonReaders, LenientFieldReading)
{
    const Json obj = j(R"({"a": null, "b": "12", "c": 3, "d": 2.5, "e": true, "f": "true",
                          "g": [1, 2], "h": {"x": 1}, "i": " -7 ", "k": "1e3", "l": "12abc"})");
    // A null value does not count: the next key is used.
    EXPECT_EQ(readText(obj, {"a", "b"}), QStringLiteral("12"));
    EXPECT_EQ(readInt(obj, {"b"}), 12);
    EXPECT_EQ(readInt(obj, {"c"}), 3);
    EXPECT_EQ(readInt(obj, {"i"}), -7);
    EXPECT_EQ(readInt(obj, {"d"}), std::nullopt); // a float is not an integer
    EXPECT_EQ(readInt(obj, {"l"}), std::nullopt);
    EXPECT_EQ(readNumber(obj, {"k"}), 1000.0);
    EXPECT_EQ(readNumber(obj, {"d"}), 2.5);
    EXPECT_TRUE(readFlag(obj, {"e"}));
    EXPECT_FALSE(readFlag(obj, {"f"})); // only the literal true counts
    EXPECT_TRUE(readFlagDefaultOn(obj, {"missing"}));
    EXPECT_EQ(readArray(obj, {"h"}), nullptr);
    EXPECT_NE(readObject(obj, {"h"}), nullptr);
    EXPECT_EQ(readTextList(obj, {"g"}), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(readText(obj, {"h"}), QStringLiteral("{x: 1}"));
    EXPECT_EQ(readText(obj, {"d"}), QStringLiteral("2.5"));
    EXPECT_EQ(textForm(Json(1.0)), QStringLiteral("1.0"));
    // Readers on a non-object never throw.
    EXPECT_EQ(readText(j("[1]"), {"a"}), QString());
}

TEST(JsonReaders, TextDecodingMatchesUtf8AroundTheAsciiShortcut)
{
    // The shortcut reads eight bytes a step: a non-ASCII byte in the last
    // word, in the tail and at the very start must each send the text to
    // the UTF-8 decoder, and an embedded NUL is text like any other byte.
    const std::string cases[] = {
        "",
        "65b0000000000000000000000001",
        "abcdefgh\xd0\x90",
        "abcdefg\xd0\x90",
        "\xd0\x90nna Smirnova",
        std::string("a\0b", 3),
        "bad \xff utf8",
    };
    for (const std::string &text : cases) {
        EXPECT_EQ(toQString(text), QString::fromUtf8(text.data(), qsizetype(text.size()))) << text;
    }
    EXPECT_FALSE(isAsciiText("abcdefg\xd0\x90"));
    EXPECT_TRUE(isAsciiText(std::string("a\0b", 3)));
}

TEST(JsonReaders, ParseNeverThrows)
{
    EXPECT_FALSE(parseJson(std::string_view("{\"a\": ")).has_value());
    EXPECT_FALSE(parseJson(std::string_view("")).has_value());
    EXPECT_TRUE(parseJson(std::string_view("[]")).has_value());
}

TEST(IsoDates, ParseAndFormatKeepMicroseconds)
{
    struct Case {
        const char *input;
        const char *formatted; // nullptr: must not parse
    } cases[] = {
        {"2024-05-01T10:20:30.123456Z", "2024-05-01T10:20:30.123456Z"},
        {"2024-05-01T10:20:30.123Z", "2024-05-01T10:20:30.123Z"},
        {"2024-05-01T10:20:30Z", "2024-05-01T10:20:30.000Z"},
        {"2024-05-01 10:20:30,5z", "2024-05-01T10:20:30.500Z"},
        {"2024-05-01T13:20:30+03:00", "2024-05-01T10:20:30.000Z"},
        {"2024-05-01T05:20:30-0500", "2024-05-01T10:20:30.000Z"},
        {"20240501T102030Z", "2024-05-01T10:20:30.000Z"},
        {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00.000Z"},
        {"2024-05-01T10:20:30.1234567Z", "2024-05-01T10:20:30.123456Z"},
        {"1969-12-31T23:59:59.999999Z", "1969-12-31T23:59:59.999999Z"},
        {"2023-02-29T00:00:00Z", nullptr},
        {"2024-13-01", nullptr},
        {"2024-05-01T25:00:00Z", nullptr},
        {"yesterday", nullptr},
        {"", nullptr},
        {"2024-05-01T10:20:30Zjunk", nullptr},
    };
    for (const auto &c : cases) {
        const auto parsed = parseIsoDateTime(std::string_view(c.input));
        if (!c.formatted) {
            EXPECT_FALSE(parsed.has_value()) << c.input;
            continue;
        }
        ASSERT_TRUE(parsed.has_value()) << c.input;
        EXPECT_EQ(formatIsoDateTime(*parsed), QString::fromLatin1(c.formatted)) << c.input;
    }
}

TEST(IsoDates, LocalTimeRoundTripsWithoutSuffix)
{
    const auto parsed = parseIsoDateTime(std::string_view("2024-05-01T10:20:30.000001"));
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(parsed->utc);
    EXPECT_EQ(formatIsoDateTime(*parsed), QStringLiteral("2024-05-01T10:20:30.000001"));
}

} // namespace
