#pragma once

// Slow mode of a chat as the signed-in user meets it: whether it applies
// (never to the chat's owner or admins) and its delay.

#include "models/chat.h"

namespace velmina {

bool slowModeApplies(const Chat *chat, const QString &userId);
// Seconds: "delaySec" as a number or a numeric text; 0 when absent.
qint64 slowModeDelay(const Chat *chat);
// The notice's text: "every 30 s" below 300 seconds, else "every 5 minutes".
QString slowModeNoticeText(qint64 delaySeconds);

} // namespace velmina
