#pragma once

// The question before a broadcast ends for everybody: "Отмена" reports
// false, "Завершить" true. The dialog itself ends nothing.

#include "ui/widgets/velmina_dialog.h"

#include <functional>

#include <qcoro/qcorotask.h>

namespace velmina {

class ChannelBroadcastEndDialog : public VelminaAlertDialog {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 440;
    explicit ChannelBroadcastEndDialog(std::function<void(bool)> onResult, QWidget *parent = nullptr);
};

// Shows the dialog over the context's window on a barrier of black at 48 %;
// true only when "Завершить" was pressed (a dismissal is false).
QCoro::Task<bool> confirmChannelBroadcastEnd(const QWidget *context);

} // namespace velmina
