// The panels under the composer: the bot's reply keyboard (shown, hidden,
// its buttons' texts sent) and the height such a panel may take.

#include "ui/chat/chat_detail_screen_state.h"

#include "models/message_markup.h"
#include "state/activity/activity_state.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/sending/sending_state.h"

#include <algorithm>

namespace velmina {

// With a screen of 800, a keyboard of 300, a header of 56 and a measured composer of 60, 322
// remains after the fixed 62. A wanted height of 280 plus an inset of 34 fits as 314; a wanted 300
// would make 334 and is cut to 322.
double ChatDetailScreenState::panelMaxHeight(const PanelRoom &room, double wantedHeight)
{
    // Until the composer has been measured its estimate stands in, with the bottom inset added; a
    // measured height is taken as it is.
    const double composer =
        room.measuredComposerHeight > 0 ? room.measuredComposerHeight : room.composerEstimate + room.bottomSafeInset;
    const double available =
        std::max(0.0, room.screenHeight - std::max(0.0, room.keyboardInset) - room.headerHeight - composer - 62);
    // The outer bound keeps a negative wanted height from giving a negative panel.
    return std::max(0.0, std::min(available, wantedHeight + room.bottomSafeInset));
}

void ChatDetailScreenState::toggleStickerPanel()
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
    m_state.activity().emitChatActivity(m_params.chatId, true, QStringLiteral("choosing_sticker"));
    // The activity ends whether or not the panel is still open by then.
    m_stickerActivityTimer = m_state.clock().singleShot(kChoosingStickerFor, [this] {
        if (!m_disposed && !m_state.isDisposed())
            m_state.activity().emitChatActivity(m_params.chatId, false);
    });
}

void ChatDetailScreenState::openStickerPanel()
{
    if (m_disposed || m_stickerPanelOpen)
        return;
    // "Typing" must not outlive the switch to choosing a sticker.
    flushTypingStop();
    // Focus is released before the flag is set, the same order as for the bot's keyboard.
    Q_EMIT composerFocusRequested(false);
    m_stickerPanelOpen = true;
    m_botKeyboardOpen = false;
    rebuild();
}

// Closing is harmless when the panel is already shut: no activity is sent, but a requested
// keyboard still comes.
void ChatDetailScreenState::closeStickerPanel(bool requestKeyboard)
{
    if (m_disposed)
        return;
    if (m_stickerPanelOpen) {
        m_stickerPanelOpen = false;
        rebuild();
        if (!m_state.isDisposed())
            m_state.activity().emitChatActivity(m_params.chatId, false);
    }
    // Focus waits for the next layout, by when the closed panel can have given up its room.
    if (requestKeyboard)
        afterLayout([this] { Q_EMIT composerFocusRequested(true); });
}

QCoro::Task<> ChatDetailScreenState::sendStickerFromPanel(QString sticker)
{
    if (m_disposed || m_state.isDisposed() || sticker.trimmed().isEmpty())
        co_return;
    const ComposerSendSnapshot snapshot = takeSendSnapshot();
    // An empty id means no reply and is passed on as no value, not as an empty string.
    const QString replyId = replyIdOf(snapshot.replyTo);
    m_state.activity().emitChatActivity(snapshot.lease.chatId, false);
    const std::weak_ptr<bool> self = m_alive;
    QCoro::Task<std::optional<QString>> sending = m_state.sending().sendSticker(
        snapshot.lease.chatId, sticker, replyId.isEmpty() ? std::nullopt : std::optional<QString>(replyId));
    const std::optional<QString> error = co_await std::move(sending);
    if (self.expired() || !isSendTargetCurrent(snapshot))
        co_return;
    if (error) {
        showSnack({.text = *error});
        co_return;
    }
    // A reply the user changed meanwhile is theirs to keep.
    if (snapshot.replyTo && m_replyTo == snapshot.replyTo) {
        m_replyTo.reset();
        rebuild();
    }
    // The chat can change between the answer and the layout, so the target is checked a second
    // time.
    afterLayout([this, snapshot] {
        if (isSendTargetCurrent(snapshot))
            scrollToBottom(true);
    });
}

void ChatDetailScreenState::toggleBotReplyKeyboard()
{
    if (m_disposed)
        return;
    if (m_botKeyboardOpen) {
        m_botKeyboardOpen = false;
        rebuild();
        afterLayout([this] { Q_EMIT composerFocusRequested(true); });
        return;
    }
    // The field lets go first, or its focus would close the panel again.
    Q_EMIT composerFocusRequested(false);
    m_botKeyboardOpen = true;
    // The two panels exclude each other; opening either one clears the other's flag.
    m_stickerPanelOpen = false;
    rebuild();
    if (!m_state.isDisposed())
        m_state.activity().emitChatActivity(m_params.chatId, false);
}

// An unchanged value returns early, so the toggle below can only open. Hiding here does not ask
// for focus, whereas hiding through the toggle does.
void ChatDetailScreenState::setBotKeyboardShown(bool shown)
{
    if (m_disposed || shown == m_botKeyboardOpen)
        return;
    if (shown) {
        toggleBotReplyKeyboard();
        return;
    }
    m_botKeyboardOpen = false;
    rebuild();
}

QCoro::Task<> ChatDetailScreenState::sendBotKeyboardText(QString text)
{
    if (m_disposed || m_state.isDisposed())
        co_return;
    // Trimming follows the normalizing, so a text that comes down to blanks is caught by the next
    // test and nothing is sent.
    const QString normalized = MessageMarkup::normalizeText(text).trimmed();
    if (normalized.isEmpty())
        co_return;
    const ChatPtr chat = currentChat();
    const bool notes = m_params.chatId == QLatin1String("local_notes");
    if (!notes && !(chat && m_state.chats().canSendToChat(chat.get())))
        co_return;
    // The button's text goes alone: no reply, no undo window, no schedule
    // or timer, and the composer keeps what it holds.
    const ComposerSendSnapshot snapshot = takeSendSnapshot();
    // The snapshot tells whether the chat is still the right one, but checking it needs a living
    // screen, so this is tested first.
    const std::weak_ptr<bool> self = m_alive;
    QCoro::Task<std::optional<QString>> sending = m_state.sending().sendTextMessage(snapshot.lease.chatId, normalized);
    const std::optional<QString> error = co_await std::move(sending);
    if (self.expired() || !isSendTargetCurrent(snapshot))
        co_return;
    if (error) {
        showSnack({.text = *error});
        co_return;
    }
    scrollToBottom(true);
}

} // namespace velmina
