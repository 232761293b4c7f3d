#pragma once

// After how long a chat's new messages disappear for everyone: the menu
// entry that names the timer in force, and the choice itself, which the
// chat states area applies at once and sends to the server.

#include "ui/widgets/velmina_action_menu.h"

#include <QtGui/QColor>

#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class AppState;

// The "auto_delete" entry of a chat's menus, or none: not for the notes
// chat or an unknown one; a private chat needs a member who is neither the
// user nor a bot, a group or channel the user as its owner or an
// administrator; no other kind of chat has one.
std::optional<VelminaActionSheetItem> autoDeleteToolItem(AppState &state, const QString &chatId);

// The choices in their order, each valued by its seconds; the current one
// carries the check mark in the accent colour, the others a timer.
QList<VelminaActionSheetItem> autoDeleteTimerItems(int currentSeconds, const QColor &accent, const QColor &secondary);

// The choices at the pointer (a sheet without one), the timer in force
// marked. A choice other than the current one is saved, and the outcome
// told in a snack bar while the calling view is still shown.
QCoro::Task<> showAutoDeleteTimerSheet(QWidget *context, AppState &state, QString chatId);

} // namespace velmina
