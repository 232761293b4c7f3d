#pragma once

// Reading a notification's payload: the JSON text a notification carries
// back when it is tapped, and the call it points at.

#include "ui/gate/gate_session.h"
#include "utils/json.h"

#include <QtCore/QString>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace velmina {

// The payload as a map; none when it is not JSON or not a map.
std::optional<Json> decodePayload(const QString &payload);

// The first key whose value, as text and trimmed, is neither empty nor "null".
QString firstPayloadText(const Json &payload, std::initializer_list<std::string_view> keys);

// The call a payload points at; the peer is the first non-empty of
// `peerKeys`. `acceptTextFlag`: "isVideo" may also be the text "true".
NotificationCall callOf(const Json &payload, std::initializer_list<std::string_view> peerKeys, bool acceptTextFlag);

} // namespace velmina
