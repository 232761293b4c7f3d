#pragma once

// Read positions are message ids. Server ids are 24 hexadecimal digits whose
// text order is their creation order, so "read up to here" is a comparison of
// texts; local ids ("temp_…") and anything else never compare.

#include <QtCore/QString>

namespace velmina {

struct MessageReadCursor {
    // Exactly 24 hexadecimal digits.
    static bool isObjectId(QStringView id);
    // Both are server ids and `a`, in lower case, sorts at or before `b`.
    static bool isAtOrBefore(QStringView a, QStringView b);
};

// The built-in notes chat, kept on this device only.
inline bool isLocalNotesChatId(QStringView chatId) { return chatId == u"local_notes"; }

} // namespace velmina
