/*
 * Passes draft reads and writes on to the shared store under the current user's id. An empty user
 * id or a disposed state ends each call before the store is touched.
 */
#include "ui/chat/chat_draft_access.h"

#include "offline/chat_drafts.h"
#include "state/app_state.h"

namespace velmina::chat_drafts {

QCoro::Task<> load(AppState &state)
{
    const QString userId = state.currentUserId();
    if (userId.isEmpty() || state.isDisposed())
        co_return;
    auto loading = state.chatDrafts().load(userId);
    co_await std::move(loading);
}

std::optional<QString> of(AppState &state, const QString &chatId)
{
    const QString userId = state.currentUserId();
    if (userId.isEmpty() || chatId.isEmpty() || state.isDisposed())
        return std::nullopt;
    return state.chatDrafts().draft(userId, chatId);
}

void set(AppState &state, const QString &chatId, const QString &text, bool notify)
{
    const QString userId = state.currentUserId();
    if (userId.isEmpty() || chatId.isEmpty() || state.isDisposed())
        return;
    // The store is written even with notify false, because setDraft stands first in the condition.
    if (state.chatDrafts().setDraft(userId, chatId, text) && notify)
        state.notifyListeners();
}

} // namespace velmina::chat_drafts
