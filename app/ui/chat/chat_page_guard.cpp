/*
 * Notes the chat, account and state's token before a wait, to compare afterwards.
 */
#include "ui/chat/chat_page_guard.h"

#include "state/app_state.h"

namespace velmina {

ChatPageGuard ChatPageGuard::note(AppState &state, const QString &chatId)
{
    return {chatId, state.currentUserId(), state.aliveToken()};
}

bool ChatPageGuard::sameStateAndUser(AppState &state) const
{
    // The token goes first: `state` may already be destroyed.
    return !stateAlive.expired() && !state.isDisposed() && state.currentUserId() == userId;
}

} // namespace velmina
