// The first load of a chat's history: the empty-history retries, the
// messages unread at opening and the first position.

#include "ui/chat/chat_page_history.h"

#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/messages/messages_state.h"
#include "utils/async.h"

namespace velmina {
namespace {

// False when the message has no sender or the account id is empty, so markInitialUnread treats a
// message of unknown sender as somebody else's.
bool sentBy(const Message &message, const QString &userId)
{
    return message.sender && !userId.isEmpty() && message.sender->id == userId;
}

} // namespace

// loadHistory calls this after a failed load as well as a good one, so an error also ends the
// loading state. A second call finds the flag down and notifies nobody.
void ChatPageHistory::finishInitialLoad()
{
    if (!m_initialLoading)
        return;
    m_initialLoading = false;
    changedNow();
}

QCoro::Task<bool> ChatPageHistory::loadHistory(std::optional<SharedTask<bool>> showHistoryAfter,
                                               bool listedWithMessage)
{
    if (m_disposed)
        co_return false;
    const std::weak_ptr<bool> self = m_alive;
    const QString chatId = m_seams.chatId();
    const std::function<bool()> current = m_seams.noteCurrent();
    bool failed = false;
    try {
        auto loading = m_state.messages().loadChatHistory(chatId, false, std::move(showHistoryAfter));
        co_await std::move(loading);
    } catch (const std::exception &) {
        // The error is only noted here, because the steps below have to run either way; the caller
        // learns of it from the false result.
        failed = true;
    }
    // The page may be gone by now, so the weak pointer is tested first: the other two checks
    // already read members.
    if (self.expired() || m_disposed || !current())
        co_return false;
    // Detached, since the retries sleep between loads and the first load has to finish without
    // them.
    if (!failed && !m_state.messages().historyStatusOf(chatId))
        spawnDetached(retryEmptyHistory(chatId, listedWithMessage));
    finishInitialLoad();
    co_return !failed;
}

// Loads again while the chat shows nothing although the chat list had a message for it. The local
// notes chat is never retried.
QCoro::Task<> ChatPageHistory::retryEmptyHistory(QString chatId, bool listedWithMessage)
{
    const std::weak_ptr<bool> self = m_alive;
    const std::function<bool()> current = m_seams.noteCurrent();
    const auto stillEmpty = [&] {
        return !self.expired() && !m_disposed && m_seams.chatId() == chatId && current() && m_seams.messages()->empty();
    };
    if (!listedWithMessage || chatId == ChatsState::kLocalNotesId)
        co_return;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!stillEmpty() || !m_state.messages().canShowChatMessages(chatId))
            co_return;
        // The pause grows with the attempt: one, two, then three steps of kEmptyHistoryStep, so
        // three fruitless rounds wait six steps besides the loads themselves.
        auto waiting = m_state.clock().sleep(kEmptyHistoryStep * (attempt + 1));
        co_await std::move(waiting);
        if (!stillEmpty())
            co_return;
        auto loading = m_state.messages().loadChatHistory(chatId, true);
        co_await std::move(loading);
    }
}

// A message asked for by id wins over the unread ones, and those win over the newest end. With one
// or two unread messages the list simply opens at the bottom.
QCoro::Task<> ChatPageHistory::openAtFirstPosition(qint64 unreadAtOpening, QString initialMessageId)
{
    if (m_disposed)
        co_return;
    const QString initial = initialMessageId.trimmed();
    if (!initial.isEmpty()) {
        auto bringing = bringMessageIntoView(initial);
        co_await std::move(bringing);
    } else if (!m_holdScrollPosition && m_firstUnreadId && unreadAtOpening >= 3) {
        // This jump skips bringMessageIntoView because the target comes from the messages already
        // held. It has no completer, so nobody awaits its outcome, but the flags still keep other
        // jumps and the scroll to the bottom away until it settles.
        m_holdScrollPosition = true;
        m_jumpInProgress = true;
        m_jumpTargetId = m_firstUnreadId;
        changedNow();
        scheduleScrollToTarget();
    } else if (!m_holdScrollPosition) {
        scheduleScrollToBottom();
    }
}

// Walks from the newest message back and overwrites m_firstUnreadId at each hit, so it ends on the
// oldest one counted. With 2 unread and A, B from others, C own, D from others, it takes D, skips
// C, takes B and stops there. openAtFirstPosition reads the result, so this has to run before it.
void ChatPageHistory::markInitialUnread(qint64 unreadAtOpening)
{
    const QString userId = m_state.currentUserId();
    if (unreadAtOpening <= 0 || userId.isEmpty())
        return;
    const auto messages = m_seams.messages();
    for (auto it = messages->rbegin(); it != messages->rend() && unreadAtOpening > 0; ++it) {
        const Message &message = **it;
        if (sentBy(message, userId) || message.id.isEmpty())
            continue;
        m_initialUnreadIds.insert(message.id);
        m_firstUnreadId = message.id;
        --unreadAtOpening;
    }
}

} // namespace velmina
