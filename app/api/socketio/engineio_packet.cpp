/*
 * Splits a text frame into a type digit and its data, joins the two again, and reads the JSON of
 * the open packet into a handshake. Each call works only on its arguments, and refused input
 * yields nullopt plus a reason rather than an exception for malformed JSON. A client decodes the
 * frame first, then passes an Open packet's data to the handshake parser.
 */
#include "api/socketio/engineio_packet.h"

#include "utils/json_depth.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace velmina::socketio {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::int64_t kMaxHeartbeatMs = 24LL * 3600 * 1000;

bool fail(std::string *error, const char *reason)
{
    if (error)
        *error = reason;
    return false;
}

// A whole number in [min, max], written as a JSON integer (or a double with no
// fraction, which is how a JavaScript server may send it).
std::optional<std::int64_t> wholeNumber(const Json &value, std::int64_t min, std::int64_t max)
{
    std::int64_t n = 0;
    if (value.is_number_integer()) {
        // The bound is tested while still unsigned: 18446744073709551615 cast first would turn
        // into -1.
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(max))
                return std::nullopt;
            n = static_cast<std::int64_t>(u);
        } else {
            n = value.get<std::int64_t>();
        }
    } else if (value.is_number_float()) {
        // Beyond 2^53 a double is no longer an exact whole number.
        const double d = value.get<double>();
        // INT64_MAX as a double rounds up to 2^63, which no int64 holds, so the 2^53 cap also
        // keeps the casts below defined.
        const double limit = std::min(static_cast<double>(max), 9007199254740992.0);
        // Negating the range test refuses NaN too, and it must come before the cast. 25000.0
        // passes; 25000.5 casts to 25000 and differs.
        if (!(d >= static_cast<double>(min) && d <= limit) || d != static_cast<double>(static_cast<std::int64_t>(d)))
            return std::nullopt;
        n = static_cast<std::int64_t>(d);
    } else {
        return std::nullopt;
    }
    if (n < min || n > max)
        return std::nullopt;
    return n;
}

} // namespace

std::optional<EnginePacket> decodeEnginePacket(std::string_view frame, std::string *error)
{
    if (frame.empty()) {
        fail(error, "empty frame");
        return std::nullopt;
    }
    const char type = frame.front();
    // These bounds match EngineType's first and last digits, so the cast below always gives a
    // named value.
    if (type < '0' || type > '6') {
        fail(error, "unknown packet type");
        return std::nullopt;
    }
    return EnginePacket{static_cast<EngineType>(type), frame.substr(1)};
}

std::string encodeEnginePacket(EngineType type, std::string_view data)
{
    std::string frame;
    frame.reserve(data.size() + 1);
    frame += static_cast<char>(type);
    frame += data;
    return frame;
}

std::optional<EngineHandshake> parseHandshake(std::string_view data, std::string *error)
{
    if (!velmina::jsonDepthWithin(data)) {
        fail(error, "open packet nested too deep");
        return std::nullopt;
    }
    // With exceptions off, malformed or empty text comes back as a discarded value, which the next
    // test catches.
    const Json json = Json::parse(data.begin(), data.end(), nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded() || !json.is_object()) {
        fail(error, "open packet is not a JSON object");
        return std::nullopt;
    }
    EngineHandshake handshake;
    const auto sid = json.find("sid");
    // The order matters: get_ref throws on a value that is not a string.
    if (sid == json.end() || !sid->is_string() || sid->get_ref<const std::string &>().empty()) {
        fail(error, "open packet without sid");
        return std::nullopt;
    }
    handshake.sid = sid->get<std::string>();
    for (auto [key, target] : {std::pair{"pingInterval", &handshake.pingInterval}, std::pair{"pingTimeout", &handshake.pingTimeout}}) {
        const auto it = json.find(key);
        const auto ms = it == json.end() ? std::nullopt : wholeNumber(*it, 1, kMaxHeartbeatMs);
        if (!ms) {
            fail(error, "open packet without a valid heartbeat");
            return std::nullopt;
        }
        *target = std::chrono::milliseconds(*ms);
    }
    // Absent, null and 0 all leave maxPayload at 0, so no limit applies to sending.
    if (const auto it = json.find("maxPayload"); it != json.end() && !it->is_null()) {
        const auto max = wholeNumber(*it, 0, INT64_MAX);
        if (!max) {
            fail(error, "open packet with an invalid maxPayload");
            return std::nullopt;
        }
        handshake.maxPayload = *max;
    }
    return handshake;
}

} // namespace velmina::socketio
