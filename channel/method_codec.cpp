#include "channel/method_codec.h"

#include "channel/codec.h"

namespace velmina::channel {

namespace {

constexpr std::uint8_t kSuccessMarker = 0x00;
constexpr std::uint8_t kErrorMarker = 0x01;

std::optional<std::string> readString(ValueReader& reader)
{
    std::optional<EncodableValue> value = reader.readValue();
    if (!value)
        return std::nullopt;
    auto* text = value->getIf<std::string>();
    if (!text)
        return std::nullopt;
    return std::move(*text);
}

} // namespace

MethodReply MethodReply::success(EncodableValue&& value)
{
    return MethodReply(std::in_place_index<0>, std::move(value));
}

MethodReply MethodReply::success(const EncodableValue& value)
{
    return MethodReply(std::in_place_index<0>, value);
}

MethodReply MethodReply::error(std::string code, std::string message, EncodableValue details)
{
    return MethodReply(std::in_place_index<1>,
                       MethodError{std::move(code), std::move(message), std::move(details)});
}

MethodReply MethodReply::notImplemented()
{
    return MethodReply(std::in_place_index<2>);
}

std::vector<std::uint8_t> encodeMethodCall(const MethodCall& call)
{
    std::vector<std::uint8_t> out;
    encodeTo(call.method, out);
    encodeTo(call.arguments, out);
    return out;
}

std::vector<std::uint8_t> encodeReply(const MethodReply& reply)
{
    std::vector<std::uint8_t> out;
    if (const EncodableValue* result = reply.result()) {
        out.push_back(kSuccessMarker);
        encodeTo(*result, out);
    } else if (const MethodError* error = reply.errorInfo()) {
        out.push_back(kErrorMarker);
        encodeTo(error->code, out);
        encodeTo(error->message, out);
        encodeTo(error->details, out);
    }
    return out;
}

std::optional<MethodCall> decodeMethodCall(std::span<const std::uint8_t> bytes)
{
    ValueReader reader(bytes);
    std::optional<std::string> method = readString(reader);
    if (!method)
        return std::nullopt;
    std::optional<EncodableValue> arguments = reader.readValue();
    if (!arguments || !reader.expectEnd())
        return std::nullopt;
    return MethodCall{std::move(*method), std::move(*arguments)};
}

std::optional<MethodReply> decodeReply(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return MethodReply::notImplemented();
    ValueReader reader(bytes);
    const std::optional<std::uint8_t> marker = reader.readByte();
    if (marker == kSuccessMarker) {
        std::optional<EncodableValue> result = reader.readValue();
        if (result && reader.expectEnd())
            return MethodReply::success(std::move(*result));
    } else if (marker == kErrorMarker) {
        std::optional<std::string> code = readString(reader);
        std::optional<std::string> message = code ? readString(reader) : std::nullopt;
        std::optional<EncodableValue> details = message ? reader.readValue() : std::nullopt;
        if (details && reader.expectEnd())
            return MethodReply::error(std::move(*code), std::move(*message), std::move(*details));
    }
    return std::nullopt;
}

} // namespace velmina::channel
