#pragma once

// How a message about a call is recognised and how its text is shown in one
// line without the call's pictograms.

#include "models/message.h"
#include "utils/json.h"

#include <QtCore/QString>

namespace velmina {

// True when the map (or the record) carries a call record ("callLog",
// "callSessionId"), the type is a call log, the content is a call code
// ("sys_call_…", "sys_msg_call_…"), or a system message whose text names a
// call.
bool looksLikeCallMessage(const QString &content, const Json &message, const QString &type,
                          const QString &preview = QString());
bool looksLikeCallMessage(const QString &content, const Message &message, const QString &type,
                          const QString &preview = QString());
// The text without call pictograms and arrows, runs of blanks made one, trimmed.
QString stripCallDecorations(const QString &text);

} // namespace velmina
