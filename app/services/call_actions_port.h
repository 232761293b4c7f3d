#pragma once

// The call-actions port: a notification action chosen on a background
// worker reaches the UI loop through the port registered under this name.

#include "platform/message_ports.h"

#include <QtCore/QString>

namespace velmina {

inline QString callActionsPortName() { return QStringLiteral("velmina_call_actions_port"); }

// False when the name is taken (remove first).
inline bool registerCallActionsPort(const MessageSendPort &port)
{
    return MessagePortRegistry::process().registerPort(callActionsPortName(), port);
}
inline bool removeCallActionsPort() { return MessagePortRegistry::process().removePort(callActionsPortName()); }

} // namespace velmina
