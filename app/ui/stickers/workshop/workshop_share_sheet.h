#pragma once

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace velmina {

class AppState;

// The sheet that copies a pack's link or sends it to a chat; ends when it
// closes. A code that makes no link opens nothing.
QCoro::Task<> showWorkshopShareSheet(QWidget *page, AppState &state, QString code);

} // namespace velmina
