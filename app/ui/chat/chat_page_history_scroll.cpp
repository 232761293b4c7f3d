// Where the list stands: paging near the oldest end, the newest end and its
// counter, the position remembered per chat and the offset kept steady when
// reactions change.

#include "ui/chat/chat_page_history.h"

#include "state/app_state.h"
#include "state/messages/messages_state.h"
#include "ui/chat/message_list_items.h"
#include "ui/message_list/chat_viewport.h"
#include "utils/async.h"
#include "utils/chat_scroll_memory.h"

#include <algorithm>
#include <cmath>

namespace velmina {

ChatPageHistory::ChatPageHistory(AppState &state, Deps deps, Seams seams, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_viewport(deps.viewport)
    , m_scrollMemory(deps.scrollMemory)
    , m_seams(std::move(seams))
{
}

// Silent after dispose, which lets late callbacks call it without a check of their own.
void ChatPageHistory::changedNow()
{
    if (!m_disposed)
        Q_EMIT changed();
}

// Offsets grow towards older messages: 0 is the newest end and maxOffset the oldest loaded row.
void ChatPageHistory::onScroll()
{
    if (m_disposed || !m_viewport.hasPosition())
        return;
    const double offset = m_viewport.offset();
    m_lastScrollOffset = offset;
    const double max = m_viewport.maxOffset();
    if (max > 0 && offset >= max - kPageNearPx) {
        // A jump moves the list by itself, and passing the oldest end then must not start paging.
        // The return also leaves the bottom state below untouched.
        if (m_jumpInProgress)
            return;
        MessagesState &messages = m_state.messages();
        const QString chatId = m_seams.chatId();
        // Scroll events keep coming while the list stays near the end, so a load already running
        // has to block another.
        if (!messages.isHistoryFetching(chatId) && !messages.isLoadingOlderMessages(chatId) &&
            messages.hasMoreHistory(chatId))
            spawnDetached(messages.loadOlderMessages(chatId));
    }
    const bool atBottom = offset < kAtBottomPx;
    // Reaching the bottom outside a jump gives up the held position, so new scrolls to the bottom
    // work again. During a jump the hold belongs to the jump, even if its path crosses the bottom.
    if (atBottom && m_holdScrollPosition && !m_jumpInProgress)
        m_holdScrollPosition = false;
    if (atBottom != m_isAtBottom) {
        m_isAtBottom = atBottom;
        if (atBottom)
            m_newMessagesBelow = 0;
        changedNow();
    } else if (atBottom && m_newMessagesBelow > 0) {
        m_newMessagesBelow = 0;
        changedNow();
    }
}

// Drops the hold before looking at the viewport, so the request counts even when the list has no
// position yet.
void ChatPageHistory::scrollToBottom(bool animated)
{
    m_holdScrollPosition = false;
    if (m_disposed || !m_viewport.hasPosition())
        return;
    if (animated && m_viewport.offset() > 2)
        m_viewport.animateTo(0, kBottomAnimation);
    else
        m_viewport.jumpTo(0);
    // Set at once, not when the animation arrives, so messages coming in meanwhile are not counted
    // as below.
    if (!m_isAtBottom) {
        m_isAtBottom = true;
        m_newMessagesBelow = 0;
        changedNow();
    }
}

// Makes up to three passes, as rows may still change height after the first: attempt 0 jumps,
// attempts 1 and 2 animate, each kBottomFollowUp after the one before. A hold taken in between, by
// a jump or a restored position, ends the chain.
void ChatPageHistory::scheduleScrollToBottom(int attempt)
{
    if (m_holdScrollPosition)
        return;
    m_seams.afterLayout([this, attempt] {
        if (m_disposed || m_holdScrollPosition)
            return;
        scrollToBottom(attempt > 0);
        if (attempt < 2)
            spawnDetached(scrollToBottomLater(attempt + 1));
    });
}

QCoro::Task<> ChatPageHistory::scrollToBottomLater(int attempt)
{
    const std::weak_ptr<bool> self = m_alive;
    auto waiting = m_state.clock().sleep(kBottomFollowUp);
    co_await std::move(waiting);
    if (self.expired() || m_disposed || m_holdScrollPosition)
        co_return;
    scheduleScrollToBottom(attempt);
}

void ChatPageHistory::countArrivalsBelow(int count)
{
    // Waits for the layout so that the bottom state is judged with the new rows in place.
    m_seams.afterLayout([this, count] {
        if (m_disposed || m_isAtBottom)
            return;
        m_newMessagesBelow += count;
        changedNow();
    });
}

void ChatPageHistory::clearArrivalsAtBottom()
{
    m_seams.afterLayout([this] {
        if (!m_disposed && m_isAtBottom && m_newMessagesBelow > 0) {
            m_newMessagesBelow = 0;
            changedNow();
        }
    });
}

void ChatPageHistory::rememberScrollPosition(const QString &chatId)
{
    // A list without a position falls back on the offset of the last scroll event.
    const double offset = m_viewport.hasPosition() ? m_viewport.offset() : m_lastScrollOffset;
    const auto shown = m_seams.lastShown();
    // The offset is measured from the newest end, so it is stored together with the newest message
    // it was measured from; restoreScrollPosition asks with the newest id of its own moment.
    const std::optional<QString> newest = shown ? newestMessageId(*shown) : std::nullopt;
    m_scrollMemory.remember(chatId, newest, offset);
}

// Tries again after further layouts while the list has no position or is still shorter than the
// remembered offset, up to kRestoreAttempts. A jump or a hold that begins meanwhile stops it.
void ChatPageHistory::restoreScrollPosition(int attempt)
{
    const auto shown = m_seams.lastShown();
    if (m_disposed || m_jumpInProgress || m_holdScrollPosition || !shown)
        return;
    const std::optional<QString> newest = newestMessageId(*shown);
    if (!newest)
        return;
    const std::optional<double> offset = m_scrollMemory.recall(m_seams.chatId(), *newest);
    if (!offset)
        return;
    if (m_viewport.hasPosition() && *offset <= m_viewport.maxOffset()) {
        // The user moved first: their position wins.
        if (m_viewport.offset() > 2 || m_viewport.userScrolling())
            return;
        m_viewport.jumpTo(*offset);
        // Keeps a scroll to the bottom that is already scheduled from undoing the restored place.
        m_holdScrollPosition = true;
        return;
    }
    if (attempt < kRestoreAttempts)
        m_seams.afterLayout([this, attempt] { restoreScrollPosition(attempt + 1); });
}

// The first signature of a chat is only noted, as there is nothing to compare it with. Within 2 px
// of the newest end the list is left to follow that end.
void ChatPageHistory::keepOffsetOnReactionChange(quint64 signature)
{
    const std::optional<quint64> before = std::exchange(m_reactionsSignature, signature);
    if (!before || *before == signature)
        return;
    if (!m_viewport.hasPosition() || m_jumpInProgress || m_viewport.offset() <= 2 || m_viewport.userScrolling())
        return;
    const double noted = m_viewport.offset();
    // A newer change or leaving the chat raises the token, so of several pending corrections just
    // the latest one acts.
    const int token = ++m_offsetRestoreToken;
    m_seams.afterLayout([this, noted, token] {
        if (m_disposed || token != m_offsetRestoreToken || m_jumpInProgress || m_viewport.userScrolling())
            return;
        // The list may have become shorter: an offset of 900 noted before a layout that leaves a
        // maximum of 850 becomes 850.
        const double target = std::clamp(noted, 0.0, std::max(0.0, m_viewport.maxOffset()));
        if (std::abs(m_viewport.offset() - target) > 0.5)
            m_viewport.jumpTo(target);
    });
}

void ChatPageHistory::leaveChat(const QString &leftChatId)
{
    // Releases whoever awaits the jump with false. With the completer gone, a jump still loading
    // its message no longer recognises itself and stops before it scrolls.
    completePendingJump(false);
    m_jumpTargetId.reset();
    m_jumpInProgress = false;
    m_jumpLoading = false;
    m_highlightedMessageId.reset();
    m_highlightTimer.reset();
    m_holdScrollPosition = false;
    m_unreadAtAttach.reset();
    // Has to come before m_lastScrollOffset is cleared, which may be the offset it stores.
    rememberScrollPosition(leftChatId);
    m_lastScrollOffset = 0;
    m_reactionsSignature.reset();
    ++m_offsetRestoreToken;
}

void ChatPageHistory::dispose()
{
    if (m_disposed)
        return;
    // The order matters: the jump is answered and the position stored while the page still counts
    // as live. After that the flag stops layout callbacks, and resetting m_alive expires the weak
    // pointers that suspended coroutines test.
    completePendingJump(false);
    rememberScrollPosition(m_seams.chatId());
    m_disposed = true;
    m_alive.reset();
    m_highlightTimer.reset();
}

} // namespace velmina
