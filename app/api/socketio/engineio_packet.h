#pragma once

// Engine.IO protocol 4 over WebSocket: one packet per text frame, a type digit
// followed by the packet's data. Pure functions, so every rule can be checked
// from tables of raw frames and fuzzed.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmina::socketio {

enum class EngineType : char {
    Open = '0',
    Close = '1',
    Ping = '2',
    Pong = '3',
    Message = '4',
    Upgrade = '5',
    Noop = '6',
};

// A view into the frame it was decoded from: the payload is handed on, never
// copied, so the frame must outlive the packet.
struct EnginePacket {
    EngineType type = EngineType::Noop;
    std::string_view data;

    friend bool operator==(const EnginePacket &, const EnginePacket &) = default;
};

// A text frame as one packet; absent (with the reason in `error`) for an
// empty frame or an unknown type.
std::optional<EnginePacket> decodeEnginePacket(std::string_view frame, std::string *error = nullptr);
std::string encodeEnginePacket(EngineType type, std::string_view data = {});

// The server's open packet.
struct EngineHandshake {
    std::string sid;
    std::chrono::milliseconds pingInterval{0};
    std::chrono::milliseconds pingTimeout{0};
    // Largest frame the server takes from us; 0 when it set none.
    std::int64_t maxPayload = 0;

    friend bool operator==(const EngineHandshake &, const EngineHandshake &) = default;
};

// The data of an open packet: a JSON object with a non-empty "sid", positive
// whole "pingInterval" and "pingTimeout" (at most a day each) and an optional
// non-negative whole "maxPayload". Anything else is refused.
std::optional<EngineHandshake> parseHandshake(std::string_view data, std::string *error = nullptr);

} // namespace velmina::socketio
