#pragma once

// Counted words of the chat header and the chat list, in Russian with its
// three noun forms (through l10n::tr).

#include "utils/json.h"

#include <QtCore/QString>
#include <optional>

namespace velmina {

// "21 участник", "3 подписчика" …
QString memberCountText(qint64 count, bool isChannel);
// "заметка" / "заметки" / "заметок" for the count.
QString notesCountWord(qint64 count);
// "был(а) 5 минут назад", "был(а) только что", "давно", "не в сети".
// Minutes and hours agree with the count grammatically (21 минуту), unless
// `byWholeNumber`: the chat information page words them by the whole number
// alone (1 минуту, 2-4 минуты, else минут; 21 минут), as its status line has
// always read.
QString lastSeenText(const std::optional<DateTimeUs> &lastSeen, qint64 nowMicros, bool byWholeNumber = false);

} // namespace velmina
