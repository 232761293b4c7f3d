/*
 * Turns a notification's JSON text into a map and reads texts and call details from it, with
 * missing fields falling back to defaults instead of failing.
 */
#include "ui/gate/notification_payload.h"

namespace velmina {

namespace {

bool mediaFlag(const Json &payload, bool acceptText)
{
    const Json *value = field(payload, "isVideo");
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    // With acceptText the text "TRUE" counts as true; a number such as 1 is false either way.
    return acceptText && value->is_string() && textForm(*value).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<Json> decodePayload(const QString &payload)
{
    std::optional<Json> decoded = parseJson(payload.toUtf8());
    // Valid JSON that is an array or a bare value is refused too, so callers can look up keys
    // directly.
    if (!decoded || !decoded->is_object())
        return std::nullopt;
    return decoded;
}

QString firstPayloadText(const Json &payload, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        const Json *value = field(payload, key);
        if (!value)
            continue;
        const QString text = textForm(*value).trimmed();
        if (!text.isEmpty() && text != QLatin1String("null"))
            return text;
    }
    return {};
}

NotificationCall callOf(const Json &payload, std::initializer_list<std::string_view> peerKeys, bool acceptTextFlag)
{
    NotificationCall call;
    for (std::string_view key : peerKeys) {
        // Key order decides: with "a" empty and "b" holding "u7", the peer is "u7". Unlike
        // firstPayloadText, this doesn't trim.
        if (const Json *value = field(payload, key); value && !textForm(*value).isEmpty()) {
            call.peer = textForm(*value);
            break;
        }
    }
    call.chatId = readText(payload, {"chatId"});
    call.callSessionId = readOptionalText(payload, {"callSessionId"});
    // An offer of another type is dropped and call.offer stays empty.
    if (const Json *offer = field(payload, "offer"); offer && offer->is_object())
        call.offer = *offer;
    call.video = mediaFlag(payload, acceptTextFlag);
    call.callerName = readText(payload, {"fromName"});
    call.callerAvatar = readText(payload, {"fromAvatar"});
    return call;
}

} // namespace velmina
