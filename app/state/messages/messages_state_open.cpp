// The open chat: which chat's incoming messages are read rather than
// notified, which chat keeps its socket room joined (again on every tick of
// a timer whose period follows the performance mode) and which chat the
// store never drops. A chat that disappears is forgotten here with
// everything local about it.

#include "state/messages/messages_state.h"
#include "state/session/session_state.h"

#include "config/performance_settings.h"
#include "state/activity/activity_state.h"
#include "state/chats/chats_state.h"
#include "storage/indexed_message_store.h"

namespace velmina {

void MessagesState::setActiveChat(const std::optional<QString> &chatId)
{
    std::optional<QString> id;
    if (chatId && !chatId->trimmed().isEmpty())
        id = chatId->trimmed();
    if (id == state().openChatId())
        return;
    state().setOpenChatId(id);
    if (id)
        state().chats().touchChatMessages(*id);
    scheduleStoreTrim();
    m_activeChatRefreshTimer.reset();
    state().notifyListeners();
    if (!id || *id == ChatsState::kLocalNotesId)
        return;
    VelminaSocket *socket = state().socket();
    if (socket && state().session().isSocketConnected()) {
        state().session().joinChatRoom(*socket, *id);
        if (state().isChatOpen(*id))
            markReadIfOpen(*id);
    } else {
        state().session().scheduleSocketReconnect(kJoinDelayWhenDown);
    }
    scheduleActiveChatRefresh(*id);
}

void MessagesState::clearActiveChat(const QString &chatId)
{
    if (state().openChatId() == chatId.trimmed())
        setActiveChat(std::nullopt);
}

void MessagesState::scheduleActiveChatRefresh(const QString &chatId)
{
    m_activeChatRefreshTimer.reset();
    const PerformanceSettings *performance = state().performanceSettings();
    const Duration period = performance ? performance->refreshInterval() : Duration(std::chrono::seconds(12));
    // Stopped when the chat closes, which a switch or sign-out does first.
    m_activeChatRefreshTimer = clock().repeating(period, [this, chatId] {
        VelminaSocket *socket = state().socket();
        if (!socket || !state().session().isSocketConnected())
            state().session().scheduleSocketReconnect();
        else
            state().session().joinChatRoom(*socket, chatId);
        state().activity().refreshPeerPresence();
    });
}

QCoro::Task<> MessagesState::removeChatLocally(QString chatId)
{
    ChatsState &chats = state().chats();
    chats.removeChatFromList(chatId);
    state().messageStore().removeWhere([&](const MessagePtr &m) { return m->chatId == chatId; });
    forgetChat(chatId);
    m_historyLoading.remove(chatId);
    chats.forgetHiddenAndCleared(chatId);
    if (state().openChatId() == chatId)
        setActiveChat(std::nullopt);
    chats.bumpMessagesVersion();
    chats.saveChatsCache();
    state().notifyListeners();
    co_return;
}

} // namespace velmina
