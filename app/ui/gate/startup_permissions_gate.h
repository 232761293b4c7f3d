#pragma once

// Between the root gate and the main shell: the first-run walk through the
// device permissions. A desktop asks for none up front (each is asked when
// first used), so the walk has no steps here: the child shows at once and
// the walk is recorded as done on the first frame.

#include <QtWidgets/QWidget>

namespace velmina {

class Preferences;

class StartupPermissionsGate : public QWidget {
    Q_OBJECT
public:
    static inline const QString kCompleteKey = QStringLiteral("permissions_flow_complete");

    StartupPermissionsGate(QWidget *child, Preferences *preferences, QWidget *parent = nullptr);
};

} // namespace velmina
