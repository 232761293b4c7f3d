#pragma once

// "Переслать" of a viewer: the forward picker for the message's chat, then
// the message to each chosen chat in turn (the comment with the first),
// stopping at the first failure; the outcome in a snack bar. A choice that
// comes back after the viewer closed or the account changed sends nothing.

#include "utils/json.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

namespace velmina {

class AppState;

QCoro::Task<> forwardFromViewer(QPointer<QWidget> viewer, AppState &state, Json message);

} // namespace velmina
