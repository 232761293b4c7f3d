// The wire formats from tables of raw frames: what a frame decodes to, what
// is refused, and that what we encode decodes back to itself.

#include "api/socketio/engineio_packet.h"
#include "api/socketio/socketio_packet.h"
#include "utils/json_depth.h"

#include <gtest/gtest.h>

using namespace velmina::socketio;
using namespace std::chrono_literals;

namespace {

// Checks each row in both directions: the frame must decode to the type and data, and encoding
// those must give the same frame again. The first character is the engine type and the rest is
// data, left as it is, so 42["e"] becomes a Message whose data 2["e"] still starts with the digit
// of the packet inside it.
TEST(EnginePacket, DecodesEveryTypeFromATextFrame)
{
    const struct {
        std::string_view frame;
        EngineType type;
        std::string data;
    } cases[] = {
        {R"(0{"sid":"a"})", EngineType::Open, R"({"sid":"a"})"},
        {"1", EngineType::Close, ""},
        {"2", EngineType::Ping, ""},
        {"2probe", EngineType::Ping, "probe"},
        {"3", EngineType::Pong, ""},
        {"42[\"e\"]", EngineType::Message, "2[\"e\"]"},
        {"5", EngineType::Upgrade, ""},
        {"6", EngineType::Noop, ""},
        {"4привет", EngineType::Message, "привет"},
    };
    for (const auto &c : cases) {
        const auto packet = decodeEnginePacket(c.frame);
        // Ends the test when it fails, since the next lines dereference the packet.
        ASSERT_TRUE(packet) << c.frame;
        EXPECT_EQ(packet->type, c.type) << c.frame;
        EXPECT_EQ(packet->data, c.data) << c.frame;
        EXPECT_EQ(encodeEnginePacket(packet->type, packet->data), c.frame);
    }
}

// A refused frame has to give an empty result and also a text saying why; error is made anew for
// each frame, so a message left by an earlier one cannot pass for this one's.
TEST(EnginePacket, RefusesEmptyFramesAndUnknownTypes)
{
    // 7 is the first digit past Noop, and / is the character just before 0, so the type has to be
    // checked against both ends of its range: '/' - '0' is -1, not a large number.
    for (std::string_view frame : {"", "7", "9abc", "x", "b4AAAA", "/"}) {
        std::string error;
        EXPECT_FALSE(decodeEnginePacket(frame, &error)) << frame;
        EXPECT_FALSE(error.empty()) << frame;
    }
}

TEST(EngineHandshake, ReadsTheOpenPacket)
{
    const auto handshake = parseHandshake(
        R"({"sid":"lv_VI97HAXpY6yYWAAAC","upgrades":["websocket"],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000})");
    ASSERT_TRUE(handshake);
    EXPECT_EQ(handshake->sid, "lv_VI97HAXpY6yYWAAAC");
    EXPECT_EQ(handshake->pingInterval, 25000ms);
    EXPECT_EQ(handshake->pingTimeout, 20000ms);
    EXPECT_EQ(handshake->maxPayload, 1000000);

    // 5.0 is a whole number written as a float and is taken as 5 ms, while 1.5 is refused in the
    // next test. A missing maxPayload is no error and reads as 0.
    const auto noLimit = parseHandshake(R"({"sid":"s","pingInterval":5.0,"pingTimeout":1})");
    ASSERT_TRUE(noLimit);
    EXPECT_EQ(noLimit->pingInterval, 5ms);
    EXPECT_EQ(noLimit->maxPayload, 0);
}

TEST(EngineHandshake, RefusesOpenPacketsItCannotTrust)
{
    // Past the first two rows, each text spoils one field and leaves the others good, so the
    // refusal can come from that field alone: sid absent, empty or not text, then the interval
    // absent, zero, negative, fractional, quoted or 86400001 ms, one past 24 hours. 1e300 and
    // 18446744073709551615 do not fit a signed 64-bit integer and must be refused rather than
    // converted.
    const char *cases[] = {
        "",
        "[]",
        R"({"pingInterval":1,"pingTimeout":1})",
        R"({"sid":"","pingInterval":1,"pingTimeout":1})",
        R"({"sid":7,"pingInterval":1,"pingTimeout":1})",
        R"({"sid":"s","pingTimeout":1})",
        R"({"sid":"s","pingInterval":0,"pingTimeout":1})",
        R"({"sid":"s","pingInterval":-5,"pingTimeout":1})",
        R"({"sid":"s","pingInterval":1.5,"pingTimeout":1})",
        R"({"sid":"s","pingInterval":"25000","pingTimeout":1})",
        R"({"sid":"s","pingInterval":86400001,"pingTimeout":1})",
        R"({"sid":"s","pingInterval":1,"pingTimeout":1e300})",
        R"({"sid":"s","pingInterval":1,"pingTimeout":1,"maxPayload":-1})",
        R"({"sid":"s","pingInterval":1,"pingTimeout":1,"maxPayload":"big"})",
        R"({"sid":"s","pingInterval":1,"pingTimeout":1,"maxPayload":18446744073709551615})",
    };
    for (const char *text : cases) {
        std::string error;
        EXPECT_FALSE(parseHandshake(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

// Builds the expected value of a table row; the defaults are what the short wire form leaves out:
// no payload, no id, the root namespace and no attachments. Passing {} for data gives an empty
// optional, which is not the same as a payload holding JSON null.
Packet packet(PacketType type, std::optional<Json> data = std::nullopt, std::optional<std::int64_t> id = std::nullopt,
              std::string nsp = "/", std::int64_t attachments = 0)
{
    Packet p;
    p.type = type;
    p.data = std::move(data);
    p.id = id;
    p.nsp = std::move(nsp);
    p.attachments = attachments;
    return p;
}

TEST(SocketPacket, DecodesTheFramesOfTheProtocol)
{
    // A text reads from the left as type, attachment count with a dash, namespace with a comma,
    // acknowledgement id, payload; what follows the type may be absent. So 62-/admin,9[...] is a
    // BinaryAck with 2 attachments in /admin with id 9, and 212["hello"] is an Event with id 12,
    // not a type 21.
    const struct {
        std::string_view text;
        Packet expected;
    } cases[] = {
        {"0", packet(PacketType::Connect)},
        {R"(0{"sid":"abc"})", packet(PacketType::Connect, Json{{"sid", "abc"}})},
        {R"(0/admin,{"token":"t"})", packet(PacketType::Connect, Json{{"token", "t"}}, {}, "/admin")},
        {"1", packet(PacketType::Disconnect)},
        {"1/admin,", packet(PacketType::Disconnect, {}, {}, "/admin")},
        {R"(2["hello",1])", packet(PacketType::Event, Json::array({"hello", 1}))},
        {R"(212["hello"])", packet(PacketType::Event, Json::array({"hello"}), 12)},
        {R"(2/admin,3["x",{"a":[1,2]}])", packet(PacketType::Event, Json::array({"x", Json{{"a", {1, 2}}}}), 3, "/admin")},
        {R"(2[7,"numeric name"])", packet(PacketType::Event, Json::array({7, "numeric name"}))},
        {"35[]", packet(PacketType::Ack, Json::array(), 5)},
        {R"(35["one"])", packet(PacketType::Ack, Json::array({"one"}), 5)},
        {R"(3999999999999999[null,{"ok":true},3])", packet(PacketType::Ack, Json::array({nullptr, Json{{"ok", true}}, 3}), 999999999999999)},
        {"35", packet(PacketType::Ack, {}, 5)},
        {R"(4{"message":"UNAUTHORIZED"})", packet(PacketType::ConnectError, Json{{"message", "UNAUTHORIZED"}})},
        {R"(4"Not authorized")", packet(PacketType::ConnectError, Json("Not authorized"))},
        {R"(51-["bin",{"_placeholder":true,"num":0}])",
         packet(PacketType::BinaryEvent, Json::array({"bin", Json{{"_placeholder", true}, {"num", 0}}}), {}, "/", 1)},
        {R"(62-/admin,9[{"_placeholder":true,"num":0},{"_placeholder":true,"num":1}])",
         packet(PacketType::BinaryAck, Json::array({Json{{"_placeholder", true}, {"num", 0}}, Json{{"_placeholder", true}, {"num", 1}}}), 9, "/admin", 2)},
    };
    for (const auto &c : cases) {
        std::string error;
        const auto decoded = decodePacket(c.text, &error);
        ASSERT_TRUE(decoded) << c.text << ": " << error;
        EXPECT_EQ(*decoded, c.expected) << c.text;
        // Holds for rows written in the encoder's own form: nothing for the root namespace,
        // nothing for an absent id, no spaces in the JSON. A new row has to keep to it.
        EXPECT_EQ(encodePacket(*decoded), c.text);
    }
}

// Digit runs are bounded as well: the table above takes an id of 15 digits, and here 16 digits are
// refused for the id and for the attachment count alike. A client reports its own state under
// names such as connect and disconnect, so an event from the wire with such a name would look the
// same to a listener.
TEST(SocketPacket, RefusesWhatTheProtocolDoesNotAllow)
{
    const char *cases[] = {
        "",                          // nothing
        "7",                         // unknown type
        "a[]",                       // not a type at all
        "2",                         // event without payload
        "2{\"a\":1}",                // event payload not a list
        "2[]",                       // event without a name
        "2[null]",                   // name neither text nor number
        "2[\"connect\"]",            // reserved names
        "2[\"disconnect\",1]",
        "2[\"connect_error\"]",
        "2[\"removeListener\"]",
        "2[\"x\"",                   // broken JSON
        "2[\"x\"]trailing",
        "3{}",                       // ack payload not a list
        "3\"x\"",
        "0[]",                       // connect payload not an object
        "0\"sid\"",
        "1{}",                       // disconnect with payload
        "4",                         // connect error without payload
        "4[1]",
        "5[\"x\"]",                  // binary without attachment count
        "5-[\"x\"]",
        "5x-[\"x\"]",
        "51[\"x\"]",
        "51-",                       // binary event without payload
        "21234567890123456[\"x\"]",  // ack id of 16 digits
        "51234567890123456-[\"x\"]", // attachment count of 16 digits
    };
    for (const char *text : cases) {
        std::string error;
        EXPECT_FALSE(decodePacket(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(SocketPacket, RefusesPayloadsNestedDeeperThanTheLimit)
{
    // nested(3) gives [[[]]]: the depth counts the lists, the empty innermost one included.
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    std::string error;
    EXPECT_FALSE(decodePacket(R"(2["e",)" + nested(10000) + "]", &error));
    EXPECT_EQ(error, "payload nested too deep");
    // The payload of an Ack is the nested list itself, so the limit plus one is the first depth
    // that goes over.
    EXPECT_FALSE(decodePacket("3" + nested(velmina::kMaxJsonDepth + 1)));
    // The event's own list already is one level, so limit minus one inner lists end exactly on the
    // limit and must still decode.
    EXPECT_TRUE(decodePacket(R"(2["e",)" + nested(velmina::kMaxJsonDepth - 1) + "]"));
    // The handshake has a nesting limit too but reports it in its own words; error still holds the
    // text from the event above, so the comparison would fail if nothing were written here.
    EXPECT_FALSE(parseHandshake(R"({"sid":"s","pingInterval":1,"pingTimeout":1,"x":)" + nested(10000) + "}", &error));
    EXPECT_EQ(error, "open packet nested too deep");
}

// Payloads are read by simdjson where the build has it and by nlohmann's
// reader otherwise (and beyond what simdjson takes): both give the same
// values, and the nesting limit counts lists and objects alike, on either.
TEST(SocketPacket, PayloadsReadAsTheJsonReaderReadsThem)
{
    // 18446744073709551615 and -9223372036854775808 are the ends of the unsigned and signed 64-bit
    // ranges and have to survive as integers. The row with the repeated key has to come out as
    // {"a":3,"b":2}.
    const std::string texts[] = {
        R"(["e",{"a":1,"b":{"c":[1,-2,3.5,"x",null,true,false]},"d":[],"e":{}}])",
        R"(["e",{"a":1,"b":2,"a":3}])", // a repeated key keeps its last value, in its first place
        R"(["e",0,18446744073709551615,-9223372036854775808,1e300,-0.0])",
        R"(["e",18446744073709551616])", // beyond 64 bits: nlohmann's reader
        R"(["e","Привет \u00e9 \ud83d\udc4b \"q\" \\"])",
        R"(["e",[[[[{"k":[{}]}]]]]])",
    };
    for (const std::string &text : texts) {
        const auto decoded = decodePacket("2" + text);
        ASSERT_TRUE(decoded) << text;
        // Compared as text, since Json equality takes 3 and 3.0, or 0.0 and -0.0, as equal; the
        // dump also shows a changed kind of number or a lost sign.
        EXPECT_EQ(decoded->data->dump(), Json::parse(text).dump()) << text;
    }

    // objects(2) gives {"a":{"a":1}}. The innermost value is a number, so the depth is made of
    // objects alone.
    const auto objects = [](int depth) {
        std::string text = "1";
        for (int i = 0; i < depth; ++i)
            text = R"({"a":)" + text + "}";
        return text;
    };
    // Starts at one level with [] and then wraps in turn: mixed(3) is [{"a":[]}]. A reader that
    // counted one kind alone would see about half the depth.
    const auto mixed = [](int depth) {
        std::string text = "[]";
        for (int i = 1; i < depth; ++i)
            text = i % 2 ? R"({"a":)" + text + "}" : "[" + text + "]";
        return text;
    };
    // The last row puts one more list around a payload that is too deep already, with a number
    // past 64 bits behind it, so the limit must hold on the path that needs the other reader too.
    const struct {
        std::string payload; // inside the event's own list, one level deep
        bool decodes;
    } cases[] = {
        {objects(velmina::kMaxJsonDepth - 1), true},
        {objects(velmina::kMaxJsonDepth), false},
        {mixed(velmina::kMaxJsonDepth - 1), true},
        {mixed(velmina::kMaxJsonDepth), false},
        {"[" + mixed(velmina::kMaxJsonDepth) + ",18446744073709551616]", false},
    };
    for (const auto &c : cases) {
        std::string error;
        // The payload is cut to 40 characters in the failure message, as its length grows with the
        // limit.
        EXPECT_EQ(decodePacket(R"(2["e",)" + c.payload + "]", &error).has_value(), c.decodes) << c.payload.substr(0, 40);
        if (!c.decodes) {
            EXPECT_EQ(error, "payload nested too deep");
        }
    }
}

TEST(SocketPacket, EncodesEmitsAndCarriesTextUnchanged)
{
    Packet connect = packet(PacketType::Connect, Json{{"token", "a.b.c"}});
    EXPECT_EQ(encodePacket(connect), R"(0{"token":"a.b.c"})");
    // Id 0 is a real id, unlike an absent one, so it is written: 2, then 0, then the list. Keys
    // keep the order they were given in, text before n, and are not sorted.
    Packet event = packet(PacketType::Event, Json::array({"send_message", Json{{"text", "Привет 👋"}, {"n", 1.5}}}), 0);
    EXPECT_EQ(encodePacket(event), R"(20["send_message",{"text":"Привет 👋","n":1.5}])");
    // Invalid UTF-8 in a text is replaced rather than throwing mid-send.
    Packet broken = packet(PacketType::Event, Json::array({"x", std::string("\xff")}));
    // EF BF BD is U+FFFD, the replacement character, in UTF-8.
    EXPECT_EQ(encodePacket(broken), "2[\"x\",\"\xEF\xBF\xBD\"]");

    const auto decoded = decodePacket(encodePacket(event));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(eventName(*decoded), "send_message");
    // An Event's first element is its name and is left out of the arguments; an Ack has no name,
    // so its whole list is returned, and an Ack without payload gives an empty list, not null.
    EXPECT_EQ(packetArguments(*decoded), Json::array({Json{{"text", "Привет 👋"}, {"n", 1.5}}}));
    EXPECT_EQ(packetArguments(packet(PacketType::Ack, Json::array({1, 2}), 3)), Json::array({1, 2}));
    EXPECT_EQ(packetArguments(packet(PacketType::Ack, {}, 3)), Json::array());
    // A name that is a number decodes, as 2[7,"numeric name"] does above, but yields no event
    // name, so a caller has to check the result before using it.
    EXPECT_FALSE(eventName(packet(PacketType::Event, Json::array({7}))));
}

} // namespace
