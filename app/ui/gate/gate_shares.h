#pragma once

// Content shared into the app from outside, as the gate takes it: one
// payload at a time opens the share picker, a newer one waiting replaces
// the older, and the picker closes when the app lock engages. The desktop
// receives no payloads from the system; the path serves those made inside
// the app.

#include "models/android_share_payload.h"
#include "ui/gate/gate_context.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <optional>

namespace velmina {

class GateShares : public QObject {
    Q_OBJECT
public:
    explicit GateShares(GateContext &context);

    void handleIncomingSharePayload(AndroidSharePayload payload);
    // The opener passes' step.
    void openPendingShare();
    // The app lock engaged: the open picker goes.
    void onAppLockEngaged();

    const std::optional<AndroidSharePayload> &pending() const { return m_pendingShare; }
    const std::optional<AndroidSharePayload> &current() const { return m_currentShare; }
    bool pickerOpen() const { return m_sharePickerOpen; }
    // The ids marked as handled, oldest first.
    const QStringList &handled() const { return m_handled; }

private:
    void afterFrame(QString scheduledId, QString owner);
    void markHandled(const AndroidSharePayload &payload);

    GateContext &m_context;
    std::optional<AndroidSharePayload> m_pendingShare;
    std::optional<AndroidSharePayload> m_currentShare;
    bool m_sharePickerOpen = false;
    bool m_shareScheduled = false;
    QPointer<QWidget> m_picker;
    QStringList m_handled;
};

} // namespace velmina
