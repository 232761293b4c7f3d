#pragma once

// The client-side delivery state that every message carries.

#include "utils/json.h"

namespace velmina {

enum class LocalDeliveryState { queued, sending, sent, read, failed };

// "queued", "sending", "sent", "read" or "failed".
QString deliveryStateName(LocalDeliveryState state);

// The state whose name is the value's text, trimmed and in lower case; sent
// for an absent value (nullptr) or an unknown name.
LocalDeliveryState deliveryStateFromJson(const Json *value);

} // namespace velmina
