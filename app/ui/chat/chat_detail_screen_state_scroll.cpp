// Where the list stands: paging near the oldest end, the newest end and its
// counter, the position remembered per chat and the offset kept steady when
// reactions change.

#include "ui/chat/chat_detail_screen_state.h"

#include "state/app_state.h"
#include "state/messages/messages_state.h"
#include "ui/message_list/chat_viewport.h"
#include "utils/async.h"
#include "utils/chat_scroll_memory.h"

#include <algorithm>
#include <cmath>

namespace velmina {

// Offset 0 is the newest end and maxOffset() the oldest, so paging looks for a large offset and
// the bottom check for a small one.
void ChatDetailScreenState::onScroll()
{
    if (m_disposed || !m_viewport.hasPosition())
        return;
    const double offset = m_viewport.offset();
    m_lastScrollOffset = offset;
    const double max = m_viewport.maxOffset();
    if (max > 0 && offset >= max - kPageNearPx) {
        // A jump passing near the oldest end leaves the handler here: no page is loaded and the
        // bottom state stays as it was.
        if (m_jumpInProgress)
            return;
        MessagesState &messages = m_state.messages();
        const QString &chatId = m_params.chatId;
        if (!messages.isHistoryFetching(chatId) && !messages.isLoadingOlderMessages(chatId) &&
            messages.hasMoreHistory(chatId))
            spawnDetached(messages.loadOlderMessages(chatId));
    }
    const bool atBottom = offset < kAtBottomPx;
    if (atBottom && m_holdScrollPosition && !m_jumpInProgress)
        m_holdScrollPosition = false;
    if (atBottom != m_isAtBottom) {
        m_isAtBottom = atBottom;
        if (atBottom)
            m_newMessagesBelow = 0;
        rebuild();
    } else if (atBottom && m_newMessagesBelow > 0) {
        m_newMessagesBelow = 0;
        rebuild();
    }
}

void ChatDetailScreenState::scrollToBottom(bool animated)
{
    // The hold is released before the checks, so a call made without a position still lets later
    // scheduled scrolls through.
    m_holdScrollPosition = false;
    if (m_disposed || !m_viewport.hasPosition())
        return;
    if (animated && m_viewport.offset() > 2)
        m_viewport.animateTo(0, kBottomAnimation);
    else
        m_viewport.jumpTo(0);
    if (!m_isAtBottom) {
        m_isAtBottom = true;
        m_newMessagesBelow = 0;
        rebuild();
    }
}

void ChatDetailScreenState::scheduleScrollToBottom(int attempt)
{
    if (m_holdScrollPosition)
        return;
    // Started at 0, the chain jumps, then animates at attempts 1 and 2 and stops. A hold taken in
    // between ends it.
    afterLayout([this, attempt] {
        if (m_disposed || m_holdScrollPosition)
            return;
        scrollToBottom(attempt > 0);
        if (attempt < 2)
            spawnDetached(scrollToBottomLater(attempt + 1));
    });
}

QCoro::Task<> ChatDetailScreenState::scrollToBottomLater(int attempt)
{
    const std::weak_ptr<bool> self = m_alive;
    auto waiting = m_state.clock().sleep(kBottomFollowUp);
    co_await std::move(waiting);
    // The expired() test stands first because the page may be gone after the sleep, and the other
    // two operands read its members.
    if (self.expired() || m_disposed || m_holdScrollPosition)
        co_return;
    scheduleScrollToBottom(attempt);
}

void ChatDetailScreenState::rememberScrollPosition(const QString &chatId)
{
    // Without a position the last offset seen by onScroll stands in.
    const double offset = m_viewport.hasPosition() ? m_viewport.offset() : m_lastScrollOffset;
    const std::optional<QString> newest = m_lastMessages ? newestMessageId(*m_lastMessages) : std::nullopt;
    m_deps.scrollMemory.remember(chatId, newest, offset);
}

void ChatDetailScreenState::restoreScrollPosition(int attempt)
{
    if (m_disposed || m_jumpInProgress || m_holdScrollPosition || !m_lastMessages)
        return;
    const std::optional<QString> newest = newestMessageId(*m_lastMessages);
    if (!newest)
        return;
    const std::optional<double> offset = m_deps.scrollMemory.recall(m_params.chatId, *newest);
    if (!offset)
        return;
    // An offset beyond the current maximum means the list is not laid out far enough yet, so the
    // restore is tried again after the next layout, up to kRestoreAttempts.
    if (m_viewport.hasPosition() && *offset <= m_viewport.maxOffset()) {
        // The user moved first: their position wins.
        if (m_viewport.offset() > 2 || m_viewport.userScrolling())
            return;
        m_viewport.jumpTo(*offset);
        // The hold keeps scheduleScrollToBottom, including follow-ups already waiting, from
        // undoing the restored position.
        m_holdScrollPosition = true;
        return;
    }
    if (attempt < kRestoreAttempts)
        afterLayout([this, attempt] { restoreScrollPosition(attempt + 1); });
}

void ChatDetailScreenState::keepOffsetOnReactionChange(quint64 signature)
{
    // The new signature is stored before any return, so the first call just records it and a
    // change skipped below is not handled again later.
    const std::optional<quint64> before = std::exchange(m_reactionsSignature, signature);
    if (!before || *before == signature)
        return;
    if (!m_viewport.hasPosition() || m_jumpInProgress || m_viewport.offset() <= 2 || m_viewport.userScrolling())
        return;
    const double noted = m_viewport.offset();
    // Each change takes a new token, so of several callbacks waiting for layout just the latest
    // may move the list.
    const int token = ++m_offsetRestoreToken;
    afterLayout([this, noted, token] {
        if (m_disposed || token != m_offsetRestoreToken || m_jumpInProgress || m_viewport.userScrolling())
            return;
        // If the content shrank, the noted offset is cut to the new end: 900 with a maximum of 850
        // becomes 850.
        const double target = std::clamp(noted, 0.0, std::max(0.0, m_viewport.maxOffset()));
        if (std::abs(m_viewport.offset() - target) > 0.5)
            m_viewport.jumpTo(target);
    });
}

} // namespace velmina
