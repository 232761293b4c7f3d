#pragma once

// Socket.IO protocol 5 packets, carried in Engine.IO message packets:
//   <type>[<attachments>-][<namespace>,][<ack id>][<JSON payload>]
// Pure functions with the validation rules of the protocol, so that a frame
// the server should never send is refused here instead of half-read later.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmina::socketio {

using Json = nlohmann::ordered_json;

enum class PacketType : int {
    Connect = 0,
    Disconnect = 1,
    Event = 2,
    Ack = 3,
    ConnectError = 4,
    BinaryEvent = 5,
    BinaryAck = 6,
};

struct Packet {
    PacketType type = PacketType::Event;
    std::string nsp = "/";
    std::optional<std::int64_t> id;
    // Binary attachments announced by a binary packet (which we do not read).
    std::int64_t attachments = 0;
    // The payload; absent when the packet carries none.
    std::optional<Json> data;

    bool isBinary() const { return type == PacketType::BinaryEvent || type == PacketType::BinaryAck; }
    friend bool operator==(const Packet &, const Packet &) = default;
};

// Largest ack id and attachment count we read: 15 digits keeps every value an
// exact JavaScript number.
constexpr int kMaxNumberDigits = 15;

// Event names the protocol keeps for itself; a server never sends them.
bool isReservedEventName(std::string_view name);

// Absent (with the reason in `error`) for anything the protocol does not
// allow: unknown type, bad attachment count, an id that is too long, JSON that
// does not parse, or a payload of the wrong shape for the type (CONNECT: none
// or an object; DISCONNECT: none; EVENT: a list starting with a name that is a
// text not reserved, or a number; ACK: a list or none; CONNECT_ERROR: a text
// or an object).
std::optional<Packet> decodePacket(std::string_view text, std::string *error = nullptr);
std::string encodePacket(const Packet &packet);

// An EVENT packet's name as text, when it is a text; a view into the packet.
std::optional<std::string_view> eventName(const Packet &packet);
// An EVENT packet's arguments after the name, or an ACK's values, as a list;
// from a packet given up, they are moved out instead of copied.
Json packetArguments(const Packet &packet);
Json packetArguments(Packet &&packet);

} // namespace velmina::socketio
