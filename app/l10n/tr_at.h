#pragma once

// Texts whose English depends on where they stand: one Russian word that
// reads as several English ones, each place with a row of its own.

#include <QtCore/QString>

namespace velmina::l10n {

// The English of a text that reads differently by where it stands (one
// Russian word, several English ones): the table's row "text@place" while
// English is active and the table has it, else tr() of the text. `place`
// is a short Latin name of the spot, such as "incoming call".
QString trAt(const QString &russian, const char *place);

} // namespace velmina::l10n
