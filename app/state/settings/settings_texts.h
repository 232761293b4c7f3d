#pragma once

// Texts that several of the settings operations answer with.

#include "l10n/tr.h"

#include <QtCore/QString>

namespace velmina::settings_texts {

inline QString retryText() { return l10n::tr(QStringLiteral("Не удалось выполнить действие. Повторите попытку.")); }

} // namespace velmina::settings_texts
