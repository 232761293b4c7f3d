// The panels under the composer: the bot's reply keyboard (shown, hidden,
// its buttons' texts sent), the sticker panel with the sticker it sends,
// and the height such a panel may take.

#include "ui/chat/chat_page_panels.h"

#include "models/message_markup.h"
#include "state/activity/activity_state.h"
#include "state/app_state.h"
#include "state/sending/sending_state.h"

#include <algorithm>

namespace velmina {

ChatPagePanels::ChatPagePanels(AppState &state, Seams seams, QObject *parent)
    : QObject(parent), m_state(state), m_seams(std::move(seams))
{
}

void ChatPagePanels::changedNow()
{
    if (!m_disposed)
        Q_EMIT changed();
}

bool ChatPagePanels::closeAll()
{
    if (m_disposed || !anyOpen())
        return false;
    m_stickerPanelOpen = false;
    m_botKeyboardOpen = false;
    changedNow();
    if (!m_state.isDisposed())
        m_state.activity().emitChatActivity(m_seams.chatId(), false);
    return true;
}

void ChatPagePanels::dispose()
{
    m_disposed = true;
    m_alive.reset();
}

double ChatPagePanels::panelMaxHeight(const PanelRoom &room, double wantedHeight)
{
    const double composer =
        room.measuredComposerHeight > 0 ? room.measuredComposerHeight : room.composerEstimate + room.bottomSafeInset;
    const double available =
        std::max(0.0, room.screenHeight - std::max(0.0, room.keyboardInset) - room.headerHeight - composer - 62);
    return std::max(0.0, std::min(available, wantedHeight + room.bottomSafeInset));
}

void ChatPagePanels::toggleStickerPanel()
{
    if (m_disposed)
        return;
    if (m_stickerPanelOpen) {
        closeStickerPanel(true);
        return;
    }
    openStickerPanel();
    if (m_state.isDisposed())
        return;
    m_state.activity().emitChatActivity(m_seams.chatId(), true, QStringLiteral("choosing_sticker"));
    // The activity ends whether or not the panel is still open by then.
    m_stickerActivityTimer = m_state.clock().singleShot(kChoosingStickerFor, [this] {
        if (!m_disposed && !m_state.isDisposed())
            m_state.activity().emitChatActivity(m_seams.chatId(), false);
    });
}

void ChatPagePanels::openStickerPanel()
{
    if (m_disposed || m_stickerPanelOpen)
        return;
    // "Typing" must not outlive the switch to choosing a sticker.
    m_seams.stopTyping();
    m_seams.focusComposer(false);
    m_stickerPanelOpen = true;
    m_botKeyboardOpen = false;
    changedNow();
}

void ChatPagePanels::closeStickerPanel(bool requestKeyboard)
{
    if (m_disposed)
        return;
    if (m_stickerPanelOpen) {
        m_stickerPanelOpen = false;
        changedNow();
        if (!m_state.isDisposed())
            m_state.activity().emitChatActivity(m_seams.chatId(), false);
    }
    if (requestKeyboard)
        m_seams.afterLayout([this] { m_seams.focusComposer(true); });
}

QCoro::Task<> ChatPagePanels::sendStickerFromPanel(QString sticker)
{
    if (m_disposed || m_state.isDisposed() || sticker.trimmed().isEmpty())
        co_return;
    const ComposerSendSnapshot snapshot = m_seams.sendSnapshot();
    const QString replyId = replyTargetId(snapshot.replyTo);
    m_state.activity().emitChatActivity(snapshot.lease.chatId, false);
    const std::weak_ptr<bool> self = m_alive;
    QCoro::Task<std::optional<QString>> sending = m_state.sending().sendSticker(
        snapshot.lease.chatId, sticker, replyId.isEmpty() ? std::nullopt : std::optional<QString>(replyId));
    const std::optional<QString> error = co_await std::move(sending);
    if (self.expired() || !m_seams.sendTargetCurrent(snapshot))
        co_return;
    if (error) {
        m_seams.snack(*error);
        co_return;
    }
    // A reply the user changed meanwhile is theirs to keep.
    m_seams.replySent(snapshot.replyTo);
    m_seams.afterLayout([this, snapshot] {
        if (m_seams.sendTargetCurrent(snapshot))
            m_seams.scrollToEnd();
    });
}

void ChatPagePanels::toggleBotReplyKeyboard()
{
    if (m_disposed)
        return;
    if (m_botKeyboardOpen) {
        m_botKeyboardOpen = false;
        changedNow();
        m_seams.afterLayout([this] { m_seams.focusComposer(true); });
        return;
    }
    // The field lets go first, or its focus would close the panel again.
    m_seams.focusComposer(false);
    m_botKeyboardOpen = true;
    m_stickerPanelOpen = false;
    changedNow();
    if (!m_state.isDisposed())
        m_state.activity().emitChatActivity(m_seams.chatId(), false);
}

void ChatPagePanels::setBotKeyboardShown(bool shown)
{
    if (m_disposed || shown == m_botKeyboardOpen)
        return;
    if (shown) {
        toggleBotReplyKeyboard();
        return;
    }
    m_botKeyboardOpen = false;
    changedNow();
}

QCoro::Task<> ChatPagePanels::sendBotKeyboardText(QString text)
{
    if (m_disposed || m_state.isDisposed())
        co_return;
    const QString normalized = MessageMarkup::normalizeText(text).trimmed();
    if (normalized.isEmpty())
        co_return;
    if (!m_seams.mayWrite())
        co_return;
    // The button's text goes alone: no reply, no undo window, no schedule
    // or timer, and the composer keeps what it holds.
    const ComposerSendSnapshot snapshot = m_seams.sendSnapshot();
    const std::weak_ptr<bool> self = m_alive;
    QCoro::Task<std::optional<QString>> sending = m_state.sending().sendTextMessage(snapshot.lease.chatId, normalized);
    const std::optional<QString> error = co_await std::move(sending);
    if (self.expired() || !m_seams.sendTargetCurrent(snapshot))
        co_return;
    if (error) {
        m_seams.snack(*error);
        co_return;
    }
    m_seams.scrollToEnd();
}

} // namespace velmina
