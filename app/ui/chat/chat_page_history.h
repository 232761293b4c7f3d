#pragma once

// The chat page's history, a part of its own: the first load of the chat's
// messages (with the retries of an empty one and the messages unread at
// opening), where the list stands (the newest end and the arrivals counted
// below it, paging near the oldest end, the position remembered per chat,
// the offset kept steady when reactions change) and the jumps (a message
// brought into view and flashed, the chat's beginning, a day). The page
// composes it and lends it what only the page knows through its seams; the
// part holds no field of the page and the page none of it.
//
// Split by concern: chat_page_history_loading.cpp, _scroll.cpp, _jump.cpp
// and _dates.cpp.

#include "models/message.h"
#include "utils/clock.h"
#include "utils/completion.h"
#include "utils/shared_task.h"

#include <QtCore/QDate>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

class AppState;
class ChatScrollMemory;
class ChatViewport;

class ChatPageHistory : public QObject {
    Q_OBJECT
public:
    static constexpr double kAtBottomPx = 140;
    static constexpr double kPageNearPx = 80;
    static constexpr Duration kEmptyHistoryStep = std::chrono::milliseconds(1200);
    static constexpr Duration kBottomFollowUp = std::chrono::milliseconds(70);
    static constexpr Duration kBottomAnimation = std::chrono::milliseconds(220);
    static constexpr int kRestoreAttempts = 8;
    static constexpr int kJumpAttempts = 40;
    static constexpr Duration kJumpScroll = std::chrono::milliseconds(260);
    static constexpr Duration kJumpHighlight = std::chrono::milliseconds(2400);
    static constexpr Duration kMissedJumpHighlight = std::chrono::milliseconds(3200);
    static constexpr double kEstimatedItemExtent = 85;
    static constexpr double kCentreTolerancePx = 0.5;

    // Where a message stands among the list's items: its index (oldest
    // first) of `count`, and the key of its row (none when the item is no
    // message's).
    struct ItemPlace {
        int index = 0;
        int count = 0;
        std::optional<QString> rowKey;
    };
    struct Deps {
        ChatViewport &viewport;
        ChatScrollMemory &scrollMemory;
    };
    struct Seams {
        // The chat the page shows.
        std::function<QString()> chatId;
        // A check noted now: true while the page still shows the same chat
        // to the same signed-in account.
        std::function<std::function<bool()>()> noteCurrent;
        // The chat's messages as the page shows them, oldest first.
        std::function<std::shared_ptr<const std::vector<MessagePtr>>()> messages;
        // What the page's last build showed (none before the first).
        std::function<std::shared_ptr<const std::vector<MessagePtr>>()> lastShown;
        // The message's place among the items of the last build; none when
        // it has no item there.
        std::function<std::optional<ItemPlace>(const QString &messageId)> itemPlace;
        // A step after the list's next layout, dropped when the page goes.
        std::function<void(std::function<void()> step)> afterLayout;
        // A notice over the page.
        std::function<void(const QString &text)> snack;
    };

    ChatPageHistory(AppState &state, Deps deps, Seams seams, QObject *parent = nullptr);

    // ---- the first load (chat_page_history_loading.cpp)
    // The chat's unread count before it became the open one (which reads
    // it), for the first load's unread marks.
    void noteUnreadAtAttach(qint64 unread) { m_unreadAtAttach = unread; }
    std::optional<qint64> takeUnreadAtAttach() { return std::exchange(m_unreadAtAttach, std::nullopt); }
    // The history, shown after `showHistoryAfter` when given; an empty one
    // of a chat listed with a last message is loaded again. False when it
    // failed or the page moved on meanwhile.
    QCoro::Task<bool> loadHistory(std::optional<SharedTask<bool>> showHistoryAfter, bool listedWithMessage);
    // Reloads a history that arrived empty although the chat was listed with
    // a last message: after 1.2, 2.4 and 3.6 s, while it stays empty.
    QCoro::Task<> retryEmptyHistory(QString chatId, bool listedWithMessage);
    // The newest `unreadAtOpening` messages of others are marked unread, the
    // oldest of them first unread.
    void markInitialUnread(qint64 unreadAtOpening);
    // Where the loaded history opens: on the opener's message, else on the
    // first unread when three or more were, else at the newest end.
    QCoro::Task<> openAtFirstPosition(qint64 unreadAtOpening, QString initialMessageId);
    void finishInitialLoad();
    bool initialLoading() const { return m_initialLoading; }
    const QSet<QString> &initialUnreadIds() const { return m_initialUnreadIds; }
    const std::optional<QString> &firstUnreadId() const { return m_firstUnreadId; }

    // ---- where the list stands (chat_page_history_scroll.cpp)
    void onScroll();
    void scrollToBottom(bool animated = true);
    void scheduleScrollToBottom(int attempt = 0);
    void rememberScrollPosition(const QString &chatId);
    void restoreScrollPosition(int attempt = 0);
    void keepOffsetOnReactionChange(quint64 signature);
    // The user started dragging the list: a pending offset restore is off.
    void noteUserDragStarted() { ++m_offsetRestoreToken; }
    // Messages that arrived below while the user reads older ones, counted
    // after the next layout unless the list is back at its end by then.
    void countArrivalsBelow(int count);
    // After the next layout: no count below while the list stands at its end.
    void clearArrivalsAtBottom();
    bool isAtBottom() const { return m_isAtBottom; }
    int newMessagesBelow() const { return m_newMessagesBelow; }

    // ---- jumps (chat_page_history_jump.cpp)
    // Brings a message into view (loading it when needed); false when it is
    // not available, another jump runs, the chat changed meanwhile or the
    // list never reached it.
    QCoro::Task<bool> bringMessageIntoView(QString messageId);
    // The chat's first message: the server's word, else the oldest held
    // when nothing older exists; a notice when neither is known.
    QCoro::Task<> jumpToBeginning();
    bool jumpInProgress() const { return m_jumpInProgress; }
    // The message is being loaded before the list can go to it.
    bool jumpLoading() const { return m_jumpLoading; }
    bool holdScrollPosition() const { return m_holdScrollPosition; }
    const std::optional<QString> &jumpTargetId() const { return m_jumpTargetId; }
    // The message whose bubble flashes after a jump.
    const std::optional<QString> &highlightedMessageId() const { return m_highlightedMessageId; }

    // ---- days (chat_page_history_dates.cpp)
    // A day picked in the dates sheet: its first message the chat holds
    // (echoes included), else the server's message of that day.
    QCoro::Task<> jumpToDay(QDate day);
    // A day picked on the date scrubber: the first of the shown messages of
    // that day that is not an echo; nothing, and no request, without one.
    QCoro::Task<> pickScrubberDay(QDate day, std::shared_ptr<const std::vector<MessagePtr>> shown);
    // The days the server's calendar has messages on (empty when it could
    // not say); none when the chat or the account changed meanwhile.
    QCoro::Task<std::optional<QSet<QString>>> calendarDays();
    // The server's first message of the day, empty when it has none or the
    // request failed; none when the chat or the account changed meanwhile.
    QCoro::Task<std::optional<QString>> messageOfDate(QDate day);

    // The page shows another chat (it calls this on every switch, while it
    // still holds the left chat's last build): a running jump ends unreached,
    // the left chat's position is remembered and the new one starts afresh.
    void leaveChat(const QString &leftChatId);
    // The page goes: its position is remembered, a running jump ends
    // unreached, and nothing of this part is told afterwards.
    void dispose();

Q_SIGNALS:
    // What the page shows of the history changed: the page rebuilds.
    void changed();

private:
    // A jump's outcome, awaited by whoever started it.
    class JumpCompleter {
    public:
        void complete(bool value) { m_done->complete(value); }
        QCoro::Task<bool> future() const { return m_done->wait(); }
        bool sameAs(const JumpCompleter &other) const { return m_done == other.m_done; }

    private:
        std::shared_ptr<Completion<bool>> m_done = std::make_shared<Completion<bool>>();
    };

    void changedNow();
    QCoro::Task<> scrollToBottomLater(int attempt);
    void completePendingJump(bool value);
    // One attempt after each layout: centre the target's row once the list
    // has measured it, else move to where it would stand; 40 attempts.
    void scheduleScrollToTarget(int attempt = 0);
    void estimateFromItemIndex(const ItemPlace &place);
    QCoro::Task<> settleOnTarget(QString target, QString key, double offset);
    void giveUpOnTarget(const QString &target);
    void highlight(const QString &messageId, Duration shownFor);

    AppState &m_state;
    ChatViewport &m_viewport;
    ChatScrollMemory &m_scrollMemory;
    Seams m_seams;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_disposed = false;

    bool m_initialLoading = true;
    std::optional<qint64> m_unreadAtAttach;
    QSet<QString> m_initialUnreadIds;
    std::optional<QString> m_firstUnreadId;

    bool m_isAtBottom = true;
    int m_newMessagesBelow = 0;
    double m_lastScrollOffset = 0;
    bool m_holdScrollPosition = false;
    std::optional<quint64> m_reactionsSignature;
    int m_offsetRestoreToken = 0;

    std::optional<JumpCompleter> m_pendingJump;
    std::optional<QString> m_jumpTargetId;
    bool m_jumpInProgress = false;
    bool m_jumpLoading = false;
    bool m_jumpingToBeginning = false;
    std::optional<QString> m_highlightedMessageId;
    Timer m_highlightTimer;
};

} // namespace velmina
