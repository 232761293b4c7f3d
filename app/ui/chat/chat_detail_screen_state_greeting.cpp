/*
 * Picks the greeting offered in an empty chat and sends the one the user chooses. A plain sticker
 * is handed to the panels part, while an animated emoji goes out as a text message from here. That
 * send's outcome is applied only if the screen still lives and its chat and account are still the
 * ones noted before the wait.
 */
#include "ui/chat/chat_detail_screen_state.h"

#include "state/activity/activity_state.h"
#include "state/app_state.h"
#include "state/sending/sending_state.h"

#include <QtCore/QRandomGenerator>

namespace velmina {

void ChatDetailScreenState::pickEmptyChatGreeting()
{
    QRandomGenerator &random = m_deps.random ? *m_deps.random : *QRandomGenerator::system();
    m_emptyChatGreeting = EmptyChatGreetingSuggestion::pick(random);
}

QCoro::Task<> ChatDetailScreenState::sendGreeting(EmptyChatGreetingSuggestion suggestion)
{
    if (m_disposed || m_state.isDisposed() || suggestion.sticker.trimmed().isEmpty())
        co_return;
    if (!suggestion.isAnimatedEmoji) {
        co_await m_panels.sendStickerFromPanel(suggestion.sticker);
        co_return;
    }
    const ComposerSendSnapshot snapshot = takeSendSnapshot();
    m_state.activity().emitChatActivity(snapshot.lease.chatId, false);
    // Tested before any member is touched on resuming, since the screen may be gone by then.
    const std::weak_ptr<bool> self = m_alive;
    QCoro::Task<std::optional<QString>> sending =
        m_state.sending().sendTextMessage(snapshot.lease.chatId, suggestion.sticker);
    const std::optional<QString> error = co_await std::move(sending);
    // A late answer belongs to the chat and the account it was sent from.
    if (self.expired() || !isSendTargetCurrent(snapshot))
        co_return;
    if (error) {
        showSnack({.text = *error});
        co_return;
    }
    afterLayout([this, snapshot] {
        if (isSendTargetCurrent(snapshot))
            m_history.scrollToBottom(true);
    });
}

} // namespace velmina
