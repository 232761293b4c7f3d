/*
 * Shows one shared payload at a time in a picker page and keeps at most one more waiting. A
 * payload enters through handleIncomingSharePayload, is scheduled by openPendingShare and is
 * opened by afterFrame, which checks the conditions again. Closing the picker records the payload
 * as handled and tries the next one.
 */
#include "ui/gate/gate_shares.h"

#include "ui/gate/gate_session.h"
#include "ui/layout/navigator.h"
#include "utils/async.h"

#include <QtCore/QTimer>

namespace velmina {

GateShares::GateShares(GateContext &context)
    : m_context(context)
{
}

void GateShares::markHandled(const AndroidSharePayload &payload)
{
    // The system's share service has nothing to release here; the mark is
    // kept so that a payload is never shown twice.
    m_handled.push_back(payload.id);
}

void GateShares::handleIncomingSharePayload(AndroidSharePayload payload)
{
    // A payload arriving again under the same id replaces the waiting one without being marked as
    // handled.
    if (m_pendingShare && m_pendingShare->id != payload.id)
        markHandled(*m_pendingShare);
    m_pendingShare = std::move(payload);
    openPendingShare();
}

void GateShares::openPendingShare()
{
    if (!m_context.appLockReady || m_sharePickerOpen || m_shareScheduled || !m_context.signedIn()
        || m_context.session().tuple().restricted || !m_pendingShare || m_pendingShare->isEmpty())
        return;
    m_shareScheduled = true;
    // After the frame, so that a page built in this pass is in place first.
    QPointer<GateShares> self(this);
    // The id and the user are captured now, so afterFrame can tell if either changed in between.
    QTimer::singleShot(0, this, [self, id = m_pendingShare->id, owner = m_context.session().currentUserId()] {
        if (self)
            self->afterFrame(id, owner);
    });
}

void GateShares::afterFrame(QString scheduledId, QString owner)
{
    m_shareScheduled = false;
    Navigator *navigator = m_context.rootNavigator();
    if (m_sharePickerOpen || !m_context.appLockReady || !m_pendingShare || m_pendingShare->id != scheduledId
        || !navigator || m_context.session().currentUserId() != owner || !m_context.deps.buildSharePicker)
        return;
    // The exchange empties m_pendingShare; a plain move would leave the optional engaged with a
    // moved-from payload.
    m_currentShare = std::exchange(m_pendingShare, std::nullopt);
    m_sharePickerOpen = true;
    QWidget *page = m_context.deps.buildSharePicker(*m_currentShare);
    m_picker = page;
    QPointer<GateShares> self(this);
    const AndroidSharePayload shown = *m_currentShare;
    spawnDetached(m_context.awaitPage(page, QStringLiteral("ShareChatPickerScreen"), [self, shown] {
        if (!self)
            return;
        self->markHandled(shown);
        // The state is reset before openPendingShare, which returns at once while
        // m_sharePickerOpen is set.
        self->m_sharePickerOpen = false;
        self->m_currentShare.reset();
        self->m_picker.clear();
        self->openPendingShare();
    }));
}

void GateShares::onAppLockEngaged()
{
    if (!m_sharePickerOpen || !m_picker)
        return;
    // Popping is limited to the picker being on top, since pop would otherwise take away another
    // page.
    if (Navigator *navigator = Navigator::of(m_picker); navigator && navigator->top() == m_picker)
        navigator->pop();
}

} // namespace velmina
