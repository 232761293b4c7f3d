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
QString lastSeenText(const std::optional<DateTimeUs> &lastSeen, qint64 nowMicros);

} // namespace velmina
