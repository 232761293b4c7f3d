#pragma once

// The messages area of the shared state: what the user sees of one chat's
// history and how it stays current and bounded.
//
// Split by concern: messages_state_history.cpp (history pages, their merge
// with the store, paging and the status line), messages_state_cache.cpp
// (the warm cache of recent chats and the store's bounds),
// messages_state_open.cpp (the open chat and its socket room) and
// messages_state_read.cpp (reads sent to the server, receipts of others),
// messages_state_reactions.cpp (the user's reaction on a message),
// messages_state_targeted.cpp (one message brought into the store).

#include "models/message.h"
#include "models/user.h"
#include "state/messages/pending_reads_text.h"
#include "state/state_area.h"
#include "utils/clock.h"
#include "utils/debounced_timer.h"
#include "utils/sharded_hash.h"
#include "utils/shared_task.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace velmina {

class MessagesState final : public StateArea {
public:
    static constexpr int kPageSize = 50;
    static constexpr Duration kFreshFor = std::chrono::seconds(20);
    static constexpr Duration kWarmShowLimit = std::chrono::seconds(2);
    static constexpr Duration kWarmSaveDelay = std::chrono::milliseconds(500);
    static constexpr Duration kTrimDelay = std::chrono::milliseconds(250);
    static constexpr int kWarmCacheMessages = 100;
    static constexpr int kMaxChatsInMemory = 6;
    static constexpr int kMaxMessagesInMemory = 6000;
    static constexpr Duration kReadRepeatFirst = std::chrono::milliseconds(450);
    static constexpr Duration kReadRepeatSecond = std::chrono::milliseconds(1400);
    static constexpr Duration kJoinDelayWhenDown = std::chrono::milliseconds(250);
    static inline const QString kPendingReadsKey = QStringLiteral("pending_read_chats_v2");
    static inline const QString kOlderPendingReadsKey = QStringLiteral("pending_read_chats");

    explicit MessagesState(AppState &state);
    ~MessagesState() override;

    // ---- history (messages_state_history.cpp)
    struct Page {
        std::vector<MessagePtr> messages; // filtered and normalised, server order
        int rawCount = 0;                 // entries of the answer before filtering
        std::optional<QString> oldestId;
    };
    // A pending step of the chat screen that must end before cached
    // messages are shown.
    using Pending = std::optional<SharedTask<bool>>;
    QCoro::Task<std::optional<Page>> loadMessagesPage(QString chatId, std::optional<QString> aroundId,
                                                      std::optional<QString> beforeId);
    // The page merged with the store; the answer's raw count, none on failure.
    QCoro::Task<std::optional<int>> mergeRemoteHistoryPage(QString chatId, std::optional<QString> aroundId,
                                                           std::optional<QString> beforeId);
    QCoro::Task<std::optional<int>> loadMessagesAround(QString chatId, std::optional<QString> aroundId = std::nullopt,
                                                       std::optional<QString> beforeId = std::nullopt);
    QCoro::Task<> loadChatHistory(QString chatId, bool force = false, Pending showHistoryAfter = std::nullopt);
    QCoro::Task<> loadOlderMessages(QString chatId);
    QCoro::Task<> syncChatMessages(QString chatId, std::optional<QString> aroundId = std::nullopt);
    QCoro::Task<> refreshOpenChat();
    bool isHistoryFetching(const QString &chatId) const { return m_historyLoading.contains(chatId); }
    bool hasLoadedHistory(const QString &chatId) const;
    std::optional<QString> historyStatusOf(const QString &chatId) const;
    bool hasMoreHistory(const QString &chatId) const { return m_hasMoreHistory.value(chatId, true); }
    bool isLoadingOlderMessages(const QString &chatId) const { return m_loadingOlder.contains(chatId); }
    std::optional<QString> connectionStatusLine(const QString &chatId) const;
    std::optional<QString> historyCursor(const QString &chatId) const;
    // A cleared history: its last server merge no longer counts.
    void forgetHistorySync(const QString &chatId) { m_historySyncedAt.remove(chatId); }

    // ---- warm cache and store bounds (messages_state_cache.cpp)
    std::optional<QString> accountCacheScope() const;
    void scheduleWarmCacheSave(const QString &chatId);
    void scheduleStoreTrim();
    void trimMessageStore();
    QCoro::Task<> showWarmCachedMessages(QString chatId, Pending showHistoryAfter);
    bool warmSavePending(const QString &chatId) const { return m_warmCacheTimers.contains(chatId); }

    // ---- the open chat (messages_state_open.cpp)
    void setActiveChat(const std::optional<QString> &chatId);
    void clearActiveChat(const QString &chatId);
    void scheduleActiveChatRefresh(const QString &chatId);
    QCoro::Task<> removeChatLocally(QString chatId);
    bool activeChatRefreshRunning() const { return static_cast<bool>(m_activeChatRefreshTimer); }

    // ---- read state (messages_state_read.cpp)
    void markReadIfOpen(const QString &chatId);
    void markChatRead(const QString &chatId);
    void readChatToLatest(const QString &chatId);
    std::optional<QString> latestServerMessageId(const QString &chatId) const;
    void queuePendingRead(const QString &chatId, const QString &cursor);
    void confirmReadCursor(const QString &chatId, const QString &cursor);
    void dropPendingRead(const QString &chatId);
    void emitReadMark(const QString &chatId, const QString &cursor);
    QCoro::Task<> sendReadCursor(QString chatId, QString cursor);
    void flushPendingReadCursors();
    void restorePendingReadChats();
    void savePendingReadChats();
    // One read queued (a cursor) or dropped (none), beside the record.
    void savePendingReadChange(const QString &chatId, const std::optional<QString> &cursor);
    void applyMessagesReadUpdate(const QString &chatId, const QString &readerId, const std::optional<Json> &viewsMap,
                                 const std::optional<Json> &viewer, const std::optional<QString> &readThrough);
    bool canShowChatMessages(const QString &chatId) const;
    const ShardedHash<QString, QString> &pendingReads() const { return m_pendingReadCursors; }
    // The cursors sent, by chat.
    const QHash<QString, QString> &readCursors() const { return m_readCursors; }
    std::optional<QString> readCursor(const QString &chatId) const;

    // ---- reactions (messages_state_reactions.cpp)
    // One wanted change of the own reaction on one message; `applyTo` shows
    // a message as it looks with it (the same object given twice: the same
    // copy back).
    struct PendingReaction {
        UserPtr user;
        QString chatId;
        qint64 generation = 0;
        std::optional<QString> desiredEmoji; // none: no reaction
        qint64 revision = 0;
        // The worker's run: all taps on the record share its result.
        std::optional<SharedTask<std::optional<QString>>> completion;
        MessagePtr lastInput;
        MessagePtr lastOutput;
        MessagePtr applyTo(const MessagePtr &message);
    };
    // None, or the text to show; arrives when the server holds the final wish.
    QCoro::Task<std::optional<QString>> toggleReaction(QString messageId, QString emoji);
    QCoro::Task<> toggleReactionAsync(QString messageId, QString emoji);
    std::optional<QString> ownReactionOf(const QString &messageId) const;
    // The message with the user's pending reaction, when there is one.
    MessagePtr withPendingReaction(const MessagePtr &message) const;
    QCoro::Task<std::optional<QString>> sendReaction(QString messageId, QString emoji);
    // The server's reactions of a stored message; absent video reactions
    // keep the stored ones.
    void onReactionUpdate(const QString &messageId, const Json &reactions, const std::optional<Json> &videoReactions);
    static std::optional<QString> reactionEmojiOf(const std::optional<Json> &reactions, const QString &userId);
    bool hasPendingReaction(const QString &messageId) const { return m_pendingReactions.contains(messageId); }

    // ---- targeted loading (messages_state_targeted.cpp)
    // True when the message is in the store at the end: older pages (at
    // most 10), then the page around it.
    QCoro::Task<bool> ensureMessageLoaded(QString chatId, QString messageId);
    // A message a push announced: its page fetched unless it is stored.
    QCoro::Task<> syncSingleMessage(QString chatId, QString messageId, qint64 generation);

    // Everything of the signed-in account, on a switch or a sign-out.
    void clearAccount();
    void dispose();

private:
    bool chatNeedsRefresh(const QString &chatId) const;
    bool historyReadable(const QString &chatId) const;
    bool isPendingUploadMessage(const Message &message) const;
    // Hands the chat's newest messages to the warm cache (the 500 ms save).
    void saveWarmCache(const QString &chatId);
    void forgetChat(const QString &chatId);
    QCoro::Task<> runChatHistory(QString chatId, Pending showHistoryAfter, WaitGuard noted);

    // reactions
    bool isCurrent(const QString &messageId, const std::shared_ptr<PendingReaction> &pending) const;
    QCoro::Task<std::optional<QString>> applyReaction(QString messageId, std::shared_ptr<PendingReaction> pending);
    std::map<QString, std::shared_ptr<PendingReaction>> m_pendingReactions;

    // history
    QSet<QString> m_historyLoading;
    QHash<QString, QString> m_historyErrors;
    QSet<QString> m_loadingOlder;
    QHash<QString, bool> m_hasMoreHistory;
    QHash<QString, QString> m_historyCursor;
    QHash<QString, std::int64_t> m_historySyncedAt;

    // warm cache and trim
    struct WarmSave {
        WarmSave(Clock &clock, std::function<void()> save) : timer(clock, kWarmSaveDelay, std::move(save)) {}
        QString scope; // the account the latest change was made under
        DebouncedTimer timer;
    };
    std::unordered_map<QString, WarmSave> m_warmCacheTimers;
    Timer m_storeTrimTimer;

    // open chat
    Timer m_activeChatRefreshTimer;

    // read state: the account the pending reads belong to, the reads the
    // server has not confirmed, and the newest cursor sent in this run
    QString m_pendingReadsAccount;
    ShardedHash<QString, QString> m_pendingReadCursors; // "" when none is known
    // The other accounts' pending reads, read once per account change.
    std::shared_ptr<const Json> m_pendingReadsOthers = std::make_shared<const Json>(Json::object());
    // The record's text as last made, shard by shard (on the writer's thread).
    std::shared_ptr<PendingReadsText> m_pendingReadsText = std::make_shared<PendingReadsText>();
    QHash<QString, QString> m_readCursors;
    std::map<qint64, Timer> m_readRepeats;
    qint64 m_readRepeatSeq = 0;
};

} // namespace velmina
