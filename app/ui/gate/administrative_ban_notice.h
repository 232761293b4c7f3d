#pragma once

#include "models/administrative_ban_notice.h"

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace velmina {

// Shows the notice as a dialog that only its "Закрыть" button closes;
// completes when it is closed (at once without an overlay host).
QCoro::Task<> showAdministrativeBanDialog(const QWidget *context, AdministrativeBanNotice notice);

} // namespace velmina
