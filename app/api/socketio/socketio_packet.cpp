#include "api/socketio/socketio_packet.h"

#include "utils/json_depth.h"
#include "utils/json_items.h"

#include <array>

#ifdef VELMINA_HAVE_SIMDJSON
#include <simdjson.h>
#endif

namespace velmina::socketio {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<Packet> refuse(std::string *error, const char *reason)
{
    if (error)
        *error = reason;
    return std::nullopt;
}

bool payloadFits(PacketType type, const Json &payload)
{
    switch (type) {
    case PacketType::Connect:
        return payload.is_object();
    case PacketType::Disconnect:
        return false;
    case PacketType::ConnectError:
        return payload.is_string() || payload.is_object();
    case PacketType::Event:
    case PacketType::BinaryEvent:
        return payload.is_array() && !payload.empty()
            && (payload.front().is_number()
                || (payload.front().is_string() && !isReservedEventName(payload.front().get_ref<const std::string &>())));
    case PacketType::Ack:
    case PacketType::BinaryAck:
        return payload.is_array();
    }
    return false;
}

#ifdef VELMINA_HAVE_SIMDJSON
// Payloads up to this size are parsed by simdjson, several times faster than
// nlohmann's own reader on the frames the service sends; its parser keeps
// buffers as large as the largest text it read, so larger (rare) payloads go
// to nlohmann and the kept buffers stay small.
constexpr std::size_t kFastParseMaxBytes = 64 * 1024;
#endif

enum class Parsed { Json, NotJson, TooDeep };

// The payload parsed into `payload`. The nesting limit is judged on the text
// before nlohmann's reader runs, and on the tree simdjson built (the same
// verdict, without a second pass over the text).
Parsed parsePayload(std::string_view body, Json &payload)
{
#ifdef VELMINA_HAVE_SIMDJSON
    if (body.size() <= kFastParseMaxBytes) {
        // One parser per thread: it keeps its buffers between frames.
        thread_local simdjson::dom::parser parser;
        simdjson::dom::element root;
        if (parser.parse(body.data(), body.size()).get(root) == simdjson::SUCCESS)
            return velmina::jsonOfWithin(root, velmina::kMaxJsonDepth, payload) ? Parsed::Json : Parsed::TooDeep;
        // What simdjson refuses (numbers beyond its range among them) is
        // judged by nlohmann's reader, so both paths accept the same texts.
    }
#endif
    if (!velmina::jsonDepthWithin(body))
        return Parsed::TooDeep;
    payload = Json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
    return payload.is_discarded() ? Parsed::NotJson : Parsed::Json;
}

bool payloadRequired(PacketType type)
{
    return type == PacketType::Event || type == PacketType::BinaryEvent || type == PacketType::ConnectError;
}

} // namespace

bool isReservedEventName(std::string_view name)
{
    static constexpr std::array<std::string_view, 6> reserved{
        "connect", "connect_error", "disconnect", "disconnecting", "newListener", "removeListener"};
    for (auto r : reserved)
        if (name == r)
            return true;
    return false;
}

std::optional<Packet> decodePacket(std::string_view text, std::string *error)
{
    if (text.empty())
        return refuse(error, "empty packet");
    if (text[0] < '0' || text[0] > '6')
        return refuse(error, "unknown packet type");
    Packet packet;
    packet.type = static_cast<PacketType>(text[0] - '0');
    std::size_t i = 1;

    if (packet.isBinary()) {
        const std::size_t start = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        if (i == start || i >= text.size() || text[i] != '-')
            return refuse(error, "illegal attachments");
        if (i - start > kMaxNumberDigits)
            return refuse(error, "too many attachments");
        packet.attachments = std::stoll(std::string(text.substr(start, i - start)));
        ++i; // the '-'
    }

    if (i < text.size() && text[i] == '/') {
        const std::size_t start = i;
        while (i < text.size() && text[i] != ',')
            ++i;
        packet.nsp = std::string(text.substr(start, i - start));
        if (i < text.size())
            ++i; // the ','
    }

    if (i < text.size() && isDigit(text[i])) {
        const std::size_t start = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        if (i - start > kMaxNumberDigits)
            return refuse(error, "ack id too long");
        packet.id = std::stoll(std::string(text.substr(start, i - start)));
    }

    if (i < text.size()) {
        Json &payload = packet.data.emplace();
        switch (parsePayload(text.substr(i), payload)) {
        case Parsed::TooDeep:
            return refuse(error, "payload nested too deep");
        case Parsed::NotJson:
            return refuse(error, "payload is not JSON");
        case Parsed::Json:
            break;
        }
        if (!payloadFits(packet.type, payload))
            return refuse(error, "invalid payload");
    } else if (payloadRequired(packet.type)) {
        return refuse(error, "missing payload");
    }
    return packet;
}

std::string encodePacket(const Packet &packet)
{
    std::string text(1, static_cast<char>('0' + static_cast<int>(packet.type)));
    if (packet.isBinary()) {
        text += std::to_string(packet.attachments);
        text += '-';
    }
    if (!packet.nsp.empty() && packet.nsp != "/") {
        text += packet.nsp;
        text += ',';
    }
    if (packet.id)
        text += std::to_string(*packet.id);
    if (packet.data)
        text += packet.data->dump(-1, ' ', false, Json::error_handler_t::replace);
    return text;
}

std::optional<std::string_view> eventName(const Packet &packet)
{
    if (!packet.data || !packet.data->is_array() || packet.data->empty() || !packet.data->front().is_string())
        return std::nullopt;
    return packet.data->front().get_ref<const std::string &>();
}

Json packetArguments(const Packet &packet)
{
    return packetArguments(Packet(packet));
}

Json packetArguments(Packet &&packet)
{
    if (!packet.data || !packet.data->is_array())
        return Json::array();
    const bool skipName = packet.type == PacketType::Event || packet.type == PacketType::BinaryEvent;
    if (!skipName)
        return std::move(*packet.data);
    auto &list = packet.data->get_ref<Json::array_t &>();
    if (!list.empty())
        list.erase(list.begin()); // the rest moves down; no value is copied
    return std::move(*packet.data);
}

} // namespace velmina::socketio
