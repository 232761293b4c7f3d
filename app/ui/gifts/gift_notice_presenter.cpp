/*
 * Runs one greeting at a time for queued gift notices. The start and each change of the current
 * notice lead to showQueued, which takes the batch and starts a coroutine that waits for the
 * dialog. Once closed, it reports the ids, may open the gifts page and calls showQueued again.
 */
#include "ui/gifts/gift_notice_presenter.h"

#include "services/gifts_api.h"
#include "state/app_state.h"
#include "state/gifts/gifts_state.h"
#include "ui/gifts/gift_received_dialog.h"
#include "ui/widgets/network_picture_source.h"
#include "utils/async.h"

#include <QtWidgets/QWidget>

namespace velmina {

GiftNoticePresenter::GiftNoticePresenter(AppState &state, QWidget *shell, std::function<void()> openOwnGifts)
    : QObject(shell)
    , m_state(state)
    , m_shell(shell)
    , m_openOwnGifts(std::move(openOwnGifts))
    , m_pictures(NetworkPictureSource::forAccount(state, this))
{
    connect(&state.gifts().events(), &GiftEvents::currentChanged, this, &GiftNoticePresenter::showQueued);
}

void GiftNoticePresenter::start()
{
    spawnDetached(m_state.gifts().checkIncoming());
    showQueued();
}

void GiftNoticePresenter::showQueued()
{
    GiftEvents &events = m_state.gifts().events();
    // Leaves the queue untouched, so the notices wait for a later call.
    if (m_showing || !events.current() || !m_shell || !m_shell->isVisible())
        return;
    const QList<GiftNotice> taken = events.takeQueued();
    if (taken.isEmpty())
        return;
    m_showing = true;
    // The coroutine gets its data as parameters, which live in its frame; captures would die with
    // the temporary lambda at the first suspension.
    spawnDetached([](QPointer<GiftNoticePresenter> self, QList<GiftNotice> notices, QString account) -> QCoro::Task<> {
        // With three notices taken, the dialog gets the first and a count of 2.
        auto showing = showGiftNoticeDialog(self->m_shell, notices.first(), int(notices.size()) - 1, self->m_pictures);
        const bool openGifts = co_await std::move(showing);
        if (!self)
            co_return;
        // Cleared before the closing showQueued, which would otherwise return at once.
        self->m_showing = false;
        QStringList ids;
        for (const GiftNotice &notice : notices)
            if (!notice.id.isEmpty())
                ids << notice.id;
        // Marked seen for the account they came to, never for the next one.
        if (!ids.isEmpty() && self->m_state.currentUserId() == account)
            spawnDetached(withoutResult(self->m_state.gifts().client().markSeen(ids)));
        if (openGifts && self->m_openOwnGifts)
            self->m_openOwnGifts();
        // Notices that came while the dialog was shown are greeted next.
        self->showQueued();
    }(QPointer<GiftNoticePresenter>(this), taken, m_state.currentUserId()));
}

} // namespace velmina
