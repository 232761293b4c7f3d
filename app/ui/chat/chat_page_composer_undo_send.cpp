// The undo window from the chat screen: a text handed to the queue instead
// of being sent, and a queued text that failed put back into the composer.

#include "ui/chat/chat_page_composer.h"

#include "l10n/tr.h"
#include "models/message_markup.h"
#include "offline/undo_send_queue.h"
#include "state/app_state.h"
#include "state/sending/sending_state.h"
#include "ui/chat/chat_draft_access.h"
#include "utils/async.h"
#include "utils/split_message_text.h"

#include <algorithm>

namespace velmina {
namespace {

// Decimal microseconds, never twice the same in a run: the queue keys its
// timers by id, and two sends may share one clock reading.
QString nextUndoItemId(qint64 nowMicros)
{
    static qint64 last = 0;
    last = std::max(nowMicros, last + 1);
    return QString::number(last);
}

} // namespace

bool ChatPageComposer::queueUndoSend(const ComposerSendSnapshot &snapshot)
{
    UndoSendQueue *queue = m_state.undoSendQueue();
    if (!queue || m_disposed)
        return false;
    const QString text = MessageMarkup::normalizeText(m_composer.text()).trimmed();
    const QStringList parts = splitMessageText(quotedReplyBody(m_replyTo, text));
    if (snapshot.lease.accountId.isEmpty() || text.isEmpty() || parts.size() < 1 || parts.size() > 2)
        return false;
    UndoSendItem item{.id = nextUndoItemId(m_state.clock().nowMicros()),
                      .accountId = snapshot.lease.accountId,
                      .chatId = snapshot.lease.chatId,
                      .text = text,
                      .parts = parts,
                      .reply = m_replyTo,
                      .selfDestruct = m_selfDestructSeconds};
    // The same text already waiting: this send is absorbed, the composer
    // keeps it.
    if (queue->contains(item))
        return true;
    flushTypingStop();
    m_replyTo.reset();
    m_selfDestructSeconds.reset();
    m_composerHasText = false;
    rebuild();
    m_composer.setText(QString());
    if (!m_composerFocused)
        focusComposer(true);
    AppState *state = &m_state;
    const std::weak_ptr<bool> stateAlive = m_state.aliveToken();
    queue->add(std::move(item), [state, stateAlive](UndoSendItem queued) -> QCoro::Task<std::optional<QString>> {
        if (stateAlive.expired() || state->isDisposed())
            co_return l10n::tr(QStringLiteral("Не удалось отправить сообщение"));
        co_return co_await state->sending().sendUndoItem(std::move(queued));
    });
    afterLayout([this] { m_seams.scrollToEnd(); });
    return true;
}

void ChatPageComposer::onUndoFailure()
{
    UndoSendQueue *queue = m_state.undoSendQueue();
    if (!queue || m_disposed || !queue->lastFailure())
        return;
    const UndoSendFailure failure = *queue->lastFailure();
    // Another chat's failure waits for a screen of that chat.
    if (failure.item.chatId != chatId() || failure.item.accountId != m_state.currentUserId())
        return;
    queue->clearFailure();
    restoreFailedUndoText(failure.item);
    if (failure.error == l10n::tr(QStringLiteral("Требуется проверка безопасности")) &&
        m_state.sending().captchaChallenge()) {
        spawnDetached(m_seams.securityCheck());
        return;
    }
    showSnack({.text = failure.error});
}

void ChatPageComposer::restoreFailedUndoText(const UndoSendItem &item)
{
    if (m_disposed)
        return;
    if (m_editingMessage) {
        // The composer holds the edit: the failed text joins the chat's
        // draft, which comes back when the edit ends, instead of being lost.
        const QString draft = chat_drafts::of(m_state, chatId()).value_or(QString());
        const QString joined = draft.trimmed().isEmpty() ? item.text : item.text + QLatin1Char('\n') + draft;
        chat_drafts::set(m_state, chatId(), joined);
        m_draftBeforeEdit = joined;
        return;
    }
    const QString current = m_composer.text();
    const bool blank = current.trimmed().isEmpty();
    m_composer.setText(blank ? item.text : item.text + QLatin1Char('\n') + current);
    if (blank && !m_replyTo) {
        m_replyTo = item.reply;
        m_selfDestructSeconds = item.selfDestruct;
    }
    m_composerHasText = !m_composer.text().trimmed().isEmpty();
    rebuild();
}

} // namespace velmina
