/*
 * Wraps the child in a layout without margins and queues one write of the completion flag for the
 * next turn of the event loop.
 */
#include "ui/gate/startup_permissions_gate.h"

#include "config/preferences.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

StartupPermissionsGate::StartupPermissionsGate(QWidget *child, Preferences *preferences, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("StartupPermissionsGate"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(child);
    QPointer<Preferences> store(preferences);
    QTimer::singleShot(0, this, [store] {
        // A store that is gone or not loaded is left alone.
        if (store && store->isLoaded() && store->getBool(kCompleteKey) != true)
            store->setBool(kCompleteKey, true);
    });
}

} // namespace velmina
