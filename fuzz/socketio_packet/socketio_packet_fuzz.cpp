// Feeds arbitrary frames to the Engine.IO and Socket.IO decoders the client
// runs on every frame from the server. Whatever decodes must encode to a
// frame that decodes to the very same packet, and nothing nested deeper than
// the limit gets through (its copy, comparison and text would recurse).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "api/socketio/engineio_packet.h"
#include "api/socketio/socketio_packet.h"
#include "utils/json_depth.h"

using namespace velmina::socketio;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view frame(reinterpret_cast<const char *>(data), size);

    if (const auto engine = decodeEnginePacket(frame)) {
        check(encodeEnginePacket(engine->type, engine->data) == frame);
        if (engine->type == EngineType::Open) {
            if (const auto handshake = parseHandshake(engine->data)) {
                check(!handshake->sid.empty());
                check(handshake->pingInterval.count() > 0 && handshake->pingTimeout.count() > 0);
                check(handshake->maxPayload >= 0);
            }
        }
    }

    if (const auto packet = decodePacket(frame)) {
        const auto again = decodePacket(encodePacket(*packet));
        check(again.has_value());
        check(*again == *packet);
        check(!packet->id || (*packet->id >= 0 && *packet->id <= 999'999'999'999'999));
        check(!packet->data || velmina::jsonDepthWithin(packet->data->dump(-1, ' ', false, Json::error_handler_t::replace)));
        if (packet->type == PacketType::Event)
            check(packet->data && packet->data->is_array() && !packet->data->empty());
    }
    return 0;
}
