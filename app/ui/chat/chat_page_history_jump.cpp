// Bringing one message into view: loading it when the chat does not hold it,
// then scrolling after each layout until its row is centred, and flashing it.
// One jump runs at a time; its completer is its identity, so a late step of
// an ended jump changes nothing.

#include "ui/chat/chat_page_history.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/media/media_state.h"
#include "state/messages/messages_state.h"
#include "state/wait_guard.h"
#include "ui/chat/message_row_facts.h"
#include "ui/message_list/chat_viewport.h"
#include "utils/async.h"

#include <QtCore/QScopeGuard>
#include <algorithm>
#include <cmath>

namespace velmina {

void ChatPageHistory::completePendingJump(bool value)
{
    std::optional<JumpCompleter> pending = std::exchange(m_pendingJump, std::nullopt);
    if (pending)
        pending->complete(value);
}

QCoro::Task<bool> ChatPageHistory::bringMessageIntoView(QString messageId)
{
    if (m_disposed || messageId.isEmpty() || m_jumpInProgress)
        co_return false;
    const std::weak_ptr<bool> self = m_alive;
    const QString chatId = m_seams.chatId();
    const std::function<bool()> current = m_seams.noteCurrent();
    const JumpCompleter jump;
    m_pendingJump = jump;
    m_holdScrollPosition = true;
    m_jumpInProgress = true;

    // A message the chat does not hold is fetched with the page around it,
    // not by paging the whole history in between; the card shows meanwhile.
    bool loaded = m_state.chats().messageInChat(chatId, messageId) != nullptr;
    if (!loaded) {
        m_jumpLoading = true;
        changedNow();
        try {
            auto loading = m_state.messages().loadMessagesAround(chatId, messageId);
            co_await std::move(loading);
            loaded = true;
        } catch (const StaleAnswer &) {
            throw;
        } catch (const std::exception &) {
            loaded = false;
        }
    }
    if (self.expired())
        co_return false;
    if (m_jumpLoading) {
        m_jumpLoading = false;
        changedNow();
    }
    if (!m_pendingJump || !m_pendingJump->sameAs(jump))
        co_return false;
    const bool stillShown = !m_disposed && current();
    if (loaded && stillShown && m_state.chats().messageInChat(chatId, messageId)) {
        // No rebuild of its own: the rows look the same while the list
        // moves, and a page that just loaded is built by its notification.
        m_jumpTargetId = messageId;
        scheduleScrollToTarget();
        auto outcome = jump.future();
        co_return co_await std::move(outcome);
    }
    m_holdScrollPosition = false;
    m_jumpInProgress = false;
    completePendingJump(false);
    if (stillShown)
        m_seams.snack(l10n::tr(QStringLiteral("Сообщение удалено или больше недоступно")));
    co_return false;
}

QCoro::Task<> ChatPageHistory::jumpToBeginning()
{
    if (m_disposed || m_jumpingToBeginning)
        co_return;
    m_jumpingToBeginning = true;
    const std::weak_ptr<bool> self = m_alive;
    const auto done = qScopeGuard([self, this] {
        if (!self.expired())
            m_jumpingToBeginning = false;
    });
    const QString chatId = m_seams.chatId();
    const std::function<bool()> current = m_seams.noteCurrent();
    const bool notes = chatId == ChatsState::kLocalNotesId;
    std::optional<QString> first;
    if (!notes) {
        // The server's first message of the chat is its first on any day.
        auto asking = m_state.media().jumpToDate(chatId, QDate(1970, 1, 1));
        first = co_await std::move(asking);
        if (self.expired() || m_disposed || !current())
            co_return;
    }
    if (first && !first->isEmpty()) {
        auto bringing = bringMessageIntoView(*first);
        co_await std::move(bringing);
        co_return;
    }
    const auto messages = m_seams.messages();
    if (!messages->empty() && (notes || !m_state.messages().hasMoreHistory(chatId))) {
        const Message &oldest = *messages->front();
        auto bringing = bringMessageIntoView(oldest.id.isEmpty() ? stableMessageKey(oldest) : oldest.id);
        co_await std::move(bringing);
        co_return;
    }
    m_seams.snack(l10n::tr(QStringLiteral("Начало переписки сейчас недоступно")));
}

void ChatPageHistory::estimateFromItemIndex(const ItemPlace &place)
{
    // The list has no row for the target yet (its build is still to come):
    // place it by its share of the items, the oldest at the oldest end.
    if (!m_viewport.hasPosition())
        return;
    const auto count = static_cast<double>(place.count);
    const double extent = m_viewport.maxOffset() > 0 ? m_viewport.maxOffset() : count * kEstimatedItemExtent;
    const double fraction = count < 2 ? 0 : (count - place.index - 1) / (count - 1);
    m_viewport.jumpTo(std::clamp(fraction * extent, 0.0, m_viewport.maxOffset()));
}

void ChatPageHistory::scheduleScrollToTarget(int attempt)
{
    m_seams.afterLayout([this, attempt] {
        if (m_disposed || !m_jumpTargetId)
            return;
        const QString target = *m_jumpTargetId;
        const std::optional<ItemPlace> place = m_seams.itemPlace(target);
        const std::optional<QString> key = place ? place->rowKey : std::nullopt;
        const std::optional<RowPlacement> placement =
            key && m_viewport.hasPosition() ? m_viewport.placementOf(*key) : std::nullopt;
        if (placement && placement->measured) {
            spawnDetached(settleOnTarget(target, *key, placement->centredOffset));
            return;
        }
        // Not measured yet: the list knows where the row would stand with
        // the heights it has, so going there measures it and its neighbours;
        // the next attempt corrects by the measured heights.
        if (placement)
            m_viewport.jumpTo(placement->centredOffset);
        else if (place)
            estimateFromItemIndex(*place);
        if (attempt + 1 < kJumpAttempts) {
            scheduleScrollToTarget(attempt + 1);
            return;
        }
        giveUpOnTarget(target);
    });
}

QCoro::Task<> ChatPageHistory::settleOnTarget(QString target, QString key, double offset)
{
    const std::weak_ptr<bool> self = m_alive;
    m_viewport.animateTo(offset, kJumpScroll);
    auto scrolling = m_state.clock().sleep(kJumpScroll);
    co_await std::move(scrolling);
    if (self.expired() || m_disposed || m_jumpTargetId != target)
        co_return;
    // Rows measured on the way in may have moved the target: one more
    // layout, then it is put exactly in the middle.
    m_seams.afterLayout([this, target, key] {
        if (m_disposed || m_jumpTargetId != target)
            return;
        const std::optional<RowPlacement> placement = m_viewport.placementOf(key);
        if (!placement) {
            // The row went away while the list moved to it.
            m_jumpTargetId.reset();
            m_jumpInProgress = false;
            m_holdScrollPosition = false;
            completePendingJump(false);
            changedNow();
            return;
        }
        if (std::abs(m_viewport.offset() - placement->centredOffset) > kCentreTolerancePx)
            m_viewport.jumpTo(placement->centredOffset);
        m_jumpTargetId.reset();
        m_jumpInProgress = false;
        highlight(target, kJumpHighlight);
        completePendingJump(true);
    });
}

void ChatPageHistory::giveUpOnTarget(const QString &target)
{
    m_jumpTargetId.reset();
    m_jumpInProgress = false;
    m_holdScrollPosition = false;
    highlight(target, kMissedJumpHighlight);
    completePendingJump(false);
}

void ChatPageHistory::highlight(const QString &messageId, Duration shownFor)
{
    m_highlightedMessageId = messageId;
    m_highlightTimer = m_state.clock().singleShot(shownFor, [this, messageId] {
        if (m_highlightedMessageId != messageId)
            return;
        m_highlightedMessageId.reset();
        changedNow();
    });
    changedNow();
}

} // namespace velmina
