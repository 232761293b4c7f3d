#pragma once

// Russian nouns after a number take one of three forms.

#include <QtCore/QString>

namespace velmina::l10n {

// The form agreeing with the count (1, 21: `one`; 2-4, 22: `few`; 0, 5-20,
// 11-14: `many`), through tr(). In English `one` for 1 and -1 alone and
// `many` (whose English is the plural) for any other count.
QString pluralWord(qint64 count, const QString &one, const QString &few, const QString &many);

} // namespace velmina::l10n
