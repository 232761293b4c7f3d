#pragma once

// Texts that several of the area's operations answer with.

#include "l10n/tr.h"

#include <QtCore/QString>

namespace velmina::chat_actions_texts {

inline QString accountChanged() { return l10n::tr(QStringLiteral("Аккаунт изменился")); }
inline QString genericError() { return l10n::tr(QStringLiteral("Ошибка")); }

} // namespace velmina::chat_actions_texts
