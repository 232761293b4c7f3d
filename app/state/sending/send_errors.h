#pragma once

// The send-error vocabulary shared by the text and media send paths and the
// history loads: one user-facing text for every raw error, and which failed
// results are worth another attempt.

#include "utils/json.h"

#include <QtCore/QString>
#include <optional>

namespace velmina {

// None for a blank error and for a cancelled request (it shows nothing).
std::optional<QString> sendErrorText(const std::optional<QString> &error);
// A failed result map that a later attempt may get through.
bool isTransientSendError(const Json &result);

} // namespace velmina
