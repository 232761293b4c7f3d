#pragma once

// The chat screen's way to the signed-in account's drafts. One place, so
// that the screen reads and writes drafts the same way wherever the shared
// state keeps them.

#include <QtCore/QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class AppState;

namespace chat_drafts {

// Loads the account's stored drafts once.
QCoro::Task<> load(AppState &state);
// The chat's draft for the signed-in account; none without one.
std::optional<QString> of(AppState &state, const QString &chatId);
// Stores the draft (an empty text removes it) and, when asked, notifies the
// state's listeners when it changed; nothing without a signed-in user or
// chat id.
void set(AppState &state, const QString &chatId, const QString &text, bool notify = true);

} // namespace chat_drafts
} // namespace velmina
