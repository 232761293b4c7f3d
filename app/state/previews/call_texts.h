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

// What a call message says happened, in the order its words decide.
enum class CallStatusType {
    missed,
    missedOutgoing,
    incoming,
    outgoing,
    completed,
    declined,
    cancelled,
    audio,
    video,
    videoIncoming,
    videoOutgoing,
    videoMissed,
    groupVideo,
    group,
};

struct CallStatusInfo {
    CallStatusType type = CallStatusType::completed;
    QString label;
    // From the message's own text (else `fallback`, its list preview) and
    // its flags ("wasMissed", "isOutgoing", "callType", on the message or
    // in "systemMeta"); the message's type plays no part.
    static CallStatusInfo fromMessage(const QString &fallback, const Json &message);
};

} // namespace velmina
