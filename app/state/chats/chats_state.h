#pragma once

// The chats and messages area of the shared state: the chat list (loading,
// merging, its cache and its ordered view), the operations that put
// messages into the one message store, and the per-account records of
// hidden messages and cleared histories that filter every reader.
//
// Split by concern: chats_state_list.cpp (the list, its loads and cache),
// chats_state_order.cpp (display order and the badge),
// chats_state_predicates.cpp (questions and texts about a chat),
// chats_state_store.cpp (the message store operations),
// chats_state_merge.cpp (server records merged into known ones, pinned
// entries, the chat-updated and history-cleared events),
// chats_state_hidden.cpp (hidden messages and cleared histories),
// chats_state_events.cpp (chat-wide events: deleted for everyone, blocks,
// polls, checklists, threads).
//
// Records are shared and immutable: a chat or message that did not change
// keeps its object, so "unchanged" is a pointer comparison for every reader.

#include "models/chat.h"
#include "state/chats/chat_merge_view.h"
#include "state/chat_states/chat_states.h"
#include "state/state_area.h"
#include "storage/indexed_message_store.h"
#include "utils/clock.h"
#include "utils/debounced_timer.h"
#include "utils/json_items.h"
#include "utils/shared_task.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QThreadPool;

namespace velmina {

class ChatsState final : public StateArea {
public:
    static constexpr Duration kCacheSaveDelay = std::chrono::milliseconds(300);
    static constexpr Duration kRemovedChatHold = std::chrono::seconds(600);
    static constexpr qint64 kEchoWindowSeconds = 120;
    static inline const QString kLocalNotesId = QStringLiteral("local_notes");

    explicit ChatsState(AppState &state);
    ~ChatsState() override;

    // ---- the chat list (chats_state_list.cpp)
    // In load order: the server's chats, then those created here; the notes
    // chat first once ensureLocalNotesChat ran.
    const std::vector<ChatPtr> &chats() const { return m_chats; }
    // Single-flight load of the list; failures retry after 2, 4, 8, 15, 30 s.
    QCoro::Task<> refreshChats();
    QCoro::Task<> reloadChatList() { return refreshChats(); }
    void scheduleChatSyncRetry();
    // A load of the list is under way.
    bool loadRunning() const { return m_refreshFuture.has_value(); }
    // The connectivity came back: no pending retry, attempts from 0.
    void resetRetry();
    int retryAttempt() const { return m_retryAttempt; }
    bool retryPending() const { return static_cast<bool>(m_retryTimer); }
    // End of the last successful load (wall clock, microseconds).
    std::optional<std::int64_t> lastLoadAt() const { return m_lastLoadAt; }
    void forgetLastLoad() { m_lastLoadAt.reset(); }
    std::optional<QString> chatsCacheKey() const;
    void scheduleChatsCacheSave();
    void saveChatsCache();
    // Starts reading the account's cached list off the loop, unless the list
    // holds more than the notes; the cached chats land once read, while no
    // newer list (the server's, another read of the cache) has.
    void restoreCachedChats();
    ChatPtr chatById(const QString &id) const;
    ChatPtr mergeChatMap(const Json &map);
    static std::optional<Json> chatFromResponse(const Json &value);
    void refreshChatPreview(const QString &chatId);
    MessagePtr latestVisibleMessage(const QString &chatId) const;
    void ensureLocalNotesChat() { placeLocalNotesFirst(0); }
    // Single fields of a listed chat; nothing when the chat is not listed.
    void setUnreadCount(const QString &chatId, qint64 count);
    void setLastMessage(const QString &chatId, MessagePtr message);
    void clearMarkedUnread(const QString &chatId);
    // The chat leaves the list (deleted here or for everyone).
    void removeChatFromList(const QString &chatId);
    // A listed chat replaced by its changed copy (same id); false when the
    // chat is not listed.
    bool replaceChat(const ChatPtr &chat);
    // The chat at the top of the list, in place of every entry with its id.
    void putChatFirst(const ChatPtr &chat);
    void setLocalNotesLastMessage(MessagePtr message) { m_localNotesLastMessage = std::move(message); }
    ChatPtr withVisibleLastMessage(const ChatPtr &chat) const;
    // Contact names and aliases applied to the users of the list and the
    // store; none: every user.
    void applyContactInfo(const std::optional<QSet<QString>> &changedIds = std::nullopt);
    // Chats removed here (deleted, deleted for everyone): a load does not
    // bring them back for 600 s.
    void markRemoved(const QString &chatId);
    void unmarkRemoved(const QString &chatId) { m_recentlyRemoved.remove(chatId); }
    // A private chat created here that the server list may lack for a while.
    void addLocallyCreated(const ChatPtr &chat);
    bool isChatBlocked(const QString &chatId) const { return m_chatBlocked.value(chatId, false); }
    // The state goes: no retry, no expiry. A pending cache write still runs.
    void dispose();
    // Everything of the signed-in account, on a switch or a sign-out; with
    // `deleteCache` the account's cached list goes too.
    void clearAccount(bool deleteCache);

    // ---- order and badge (chats_state_order.cpp)
    using ChatList = std::shared_ptr<const std::vector<ChatPtr>>;
    // The same object while the list holds the same chats at the same places.
    ChatList sortedChats();
    int unreadChatsCount() const;
    static bool comesBefore(const Chat &a, const Chat &b);
    // What comesBefore compares is the same for both.
    static bool sortsAlike(const Chat &a, const Chat &b);
    // A listed chat replaced by `copy` that differs from it only in presence:
    // the sorted view keeps its order for it.
    void replacePresenceOnly(const ChatPtr &replaced, const ChatPtr &copy);
    // The chat as it was before copies that changed only presence; the chat
    // itself without such a base (none for none).
    ChatPtr presenceOnlyBaseOf(const ChatPtr &chat) const;
    // The account's own chat states (archived, marked unread) as the chat
    // states area holds them.
    bool isArchived(const QString &chatId) const;
    bool isMarkedUnread(const QString &chatId) const;

    // ---- predicates and texts (chats_state_predicates.cpp)
    bool isChatMember(const Chat *chat) const;
    bool isChatMember(const Json &chat) const;
    bool isPrivateChatBlocked(const Chat *chat) const;
    bool isPrivateChatBlocked(const Json &chat) const;
    bool isBlockedInChatJson(const Json &chat) const;
    bool isPeerRestricted(const Chat *chat) const;
    bool isPeerRestricted(const Json &chat) const;
    bool canSendToChat(const Chat *chat) const;
    bool isChatOwnerOrAdmin(const Chat *chat) const;
    // A channel the signed-in user owns or administers.
    bool isChannelAdmin(const Chat *chat) const { return chat && chat->type == u"channel" && isChatOwnerOrAdmin(chat); }
    bool isChatBanned(const Chat *chat) const;
    bool isChatUnderBan(const Chat *chat) const { return isChatBanned(chat); }
    static bool canSeeChatMembers(const Json &chat, const QString &userId);
    bool isRecentlyRemovedChat(const QString &chatId) const { return m_recentlyRemoved.contains(chatId); }
    std::optional<QString> privateChatPeerId(const Chat *chat) const;
    std::optional<QString> privateChatPeerId(const Json &chat) const;
    QString chatTitle(const Chat *chat) const;
    QString chatTitle(const Json &chat) const;
    QString chatHeaderInfo(const Chat *chat) const;
    QString lastSeenText(const std::optional<DateTimeUs> &lastSeen) const;
    QString blockedComposerText(const Chat *chat) const;
    QString blockedComposerText(const Json &chat) const;
    std::optional<QString> chatAvatarUrl(const Chat *chat) const;
    // A user's picture as an absolute address: none for a blocked user;
    // else the contact's, the signed-in user's own, or the fallback.
    std::optional<QString> userAvatarUrl(const QString &userId, const std::optional<QString> &fallback) const;
    QString userDisplayName(const QString &userId, const QString &fallback) const;
    QString userNameFromMap(const Json &value) const;
    UserPtr contactUserById(const QString &id) const;
    UserPtr userWithContactInfo(const UserPtr &user) const;
    // The contact list as the contacts tab shows it: with phone-book names,
    // the users known from the imported phone book first, server contacts
    // in their place or after them; each with its contact name. The same
    // list object until the contacts or the phone-book names change.
    const std::vector<UserPtr> &contactBookUsers() const;

    // ---- the message store (chats_state_store.cpp)
    struct StoreOptions {
        bool countUnread = true;
        std::optional<QString> replaceTempId{};
    };
    void storeMessage(const MessagePtr &message, StoreOptions options);
    void storeMessage(const MessagePtr &message) { storeMessage(message, {}); }
    MessagePtr normalizeMessage(const MessagePtr &message) const;
    static bool isSameMessage(const Message &a, const Message &b);
    static MessagePtr mergeWithStored(const MessagePtr &incoming, const Message &stored);
    static std::optional<Json> mergeReadBy(const std::optional<Json> &a, const std::optional<Json> &b);
    static std::optional<Json> mergeReadPreviewUsers(const std::optional<Json> &a, const std::optional<Json> &b);
    bool countsAsUnread(const Message &message) const;
    void scheduleMessageExpiry(const Message &message);
    void cancelMessageExpiry(const QString &messageId) { m_expiryTimers.erase(messageId); }
    void removeMessage(const QString &messageId);
    void dropChatHistory(const QString &chatId);
    // A banned chat: its messages go, and the listed chat is marked banned
    // with no unread count and no pins (reason and end kept when none given).
    void markChatBanned(const QString &chatId, const std::optional<QString> &reason,
                        const std::optional<DateTimeUs> &until);
    void replaceMessages(std::vector<MessagePtr> messages);
    void bumpMessagesVersion(const QSet<QString> &chatIds);
    void bumpMessagesVersion() { ++m_messagesVersion; }
    void commitMessagesVersion();
    void touchChatMessages(const QString &chatId);
    MessagePtr messageInChat(const QString &chatId, const QString &messageId) const;
    bool isEmptyChannelText(const Message &message) const;
    bool hasMessagesOf(const QString &chatId) const;
    // The store's history flag (set by every stored message and page merge);
    // dropped when the chat leaves memory.
    void setHistoryLoaded(const QString &chatId, bool loaded);
    bool isDeleting(const QString &messageId) const { return m_deletingMessageIds.contains(messageId); }
    qsizetype deletingCount() const { return m_deletingMessageIds.size(); }
    // A chat whose history the server closed to this user (members only).
    void forgetChatRevision(const QString &chatId) { m_chatRevisions.remove(chatId); }

    // ---- incoming, edited and deleted messages (chats_state_incoming.cpp)
    void applyIncomingMessage(const MessagePtr &message);
    void onMessageUpdated(const MessagePtr &message);
    // A deletion for everyone or for this user: every copy and identity of
    // the message hidden for good, gone from the store, the preview and the
    // pinned list, the unread count lowered once. An empty chat id: unknown.
    void onMessageDeleted(const QString &chatId, const QString &messageId);
    // Masks what the chat's messages say about deleted ids; notifies nobody.
    void applyDeletedMessages(const QString &chatId, const QSet<QString> &ids);
    MessagePtr markMessageDeleted(const MessagePtr &message) const;
    Json pinTargetOf(const QString &chatId, const QString &content, const Json &meta) const;
    // "chat_pinned_update": an echo of this client's own pin or unpin whose
    // newer answer is already applied changes nothing.
    void onPinnedMessagesUpdate(const QString &chatId, const Json &entries);
    // The pinned list in the answer of this client's own pin or unpin; its
    // echo over the socket follows.
    void applyPinnedAnswer(const QString &chatId, const Json &entries);
    // The answer of a history page or a block event.
    void setChatBlocked(const QString &chatId, bool blockedByMe, bool blockedByPeer);
    qint64 messagesVersion() const { return m_messagesVersion; }
    qint64 messagesEpoch() const { return m_messagesEpoch; }
    qint64 chatMessagesVersion(const QString &chatId) const { return m_chatMessagesVersions.value(chatId, 0); }
    bool historyLoaded(const QString &chatId) const { return m_historyLoaded.contains(chatId); }
    bool isClosedHistory(const QString &chatId) const { return m_closedHistoryChats.contains(chatId); }
    qint64 chatRevision(const QString &chatId) const { return m_chatRevisions.value(chatId, 0); }
    bool hasExpiryTimer(const QString &messageId) const { return m_expiryTimers.contains(messageId); }
    // Messages whose deletion is under way; they count as hidden meanwhile.
    void setDeleting(const QString &messageId, bool deleting);

    // ---- merging and pinned entries (chats_state_merge.cpp)
    MessagePtr resolveMergedLastMessage(const Chat &known, const Chat &merged,
                                        bool preserveMissingLastMessage = false) const;
    std::vector<UserPtr> mergeParticipants(const Chat &known, const Chat &merged) const;
    static UserPtr mergeParticipant(const UserPtr &server, const UserPtr &known);
    // The store's copy of a chat's last message merged over it, if the store
    // holds one.
    MessagePtr withStoredCopy(const MessagePtr &last, const QString &chatId) const;
    // What a merge reads of this state, as it is now.
    ChatMergeView mergeView() const;
    ChatPtr reconcileUnreadCount(const ChatPtr &chat) const;
    Json hydratePinnedMessages(const QString &chatId, const Json &entries, const Json &previousEntries);
    void refreshPinnedMessages(const QString &chatId);
    void cachePinnedPayload(const QString &chatId, const Json &entry);
    void clearPinnedPayloads(const QString &chatId);
    static QString pinnedMessageIdOf(const Json &entry);
    static bool payloadHasContent(const Json *payload);
    void applyHistoryClearedAt(const QString &chatId, const Json &payload);
    void applyHistoryClearedAt(const QString &chatId, const DateTimeUs &at);
    // The cleared time a chat's map carries; reads nothing else.
    static std::optional<DateTimeUs> historyClearedAtOf(const Json &payload);
    void onChatUpdatedRealtime(const Json &payload);
    void onChatCleared(const QString &chatId, const std::optional<QString> &clearedAt = std::nullopt);

    // ---- chat-wide and thread events (chats_state_events.cpp)
    void onChatDeletedEveryone(const QString &chatId);
    // `blockedBy` empty: neither flag changes, the blocked state is worked out again.
    void onChatBlockUpdate(const QString &chatId, const QString &blockedBy, bool blocked);
    void onChecklistUpdate(const Json &payload);
    void applyChecklistUpdate(const QString &messageId, const Json &checklist);
    void onPollVoteUpdate(const Json &payload);
    void applyPollUpdate(const QString &messageId, const Json &poll);
    // The root's comment count and previews follow; the event goes on to
    // AppState::threadEvent once, whether or not the root is stored.
    void onThreadRealtimeEvent(const Json &event);

    // ---- hidden messages and cleared histories (chats_state_hidden.cpp)
    bool isHidden(const QString &chatId, const Message &message) const;
    bool isHiddenId(const QString &chatId, const QString &id) const;
    // Before or at the chat's cleared time.
    bool isCleared(const QString &chatId, const DateTimeUs &createdAt) const;
    std::optional<DateTimeUs> clearedHistoryAt(const QString &chatId) const;
    void hideMessageIds(const QString &chatId, const QStringList &ids);
    QStringList hiddenIds(const QString &chatId) const;
    void saveHiddenMessages();
    // A chat gone for good: its hidden set and cleared time go too.
    void forgetHiddenAndCleared(const QString &chatId);
    void saveClearedHistory();
    void restoreHiddenMessages();
    void restoreClearedHistory();
    std::optional<QString> readAccountScopedValue(const QString &base) const;

private:
    friend class ChatsStateTestAccess;
    friend class AppStateTestAccess;

    QCoro::Task<bool> loadChats();
    void onChatSyncRetry();
    // The change counts of the list and of the chat states when a list was
    // asked for; none for a list that is as new as every change.
    struct ListAsked {
        quint64 chats = 0;
        quint64 states = 0;
    };
    // What reading an answer's maps gives, which needs nothing of this state:
    // the digest and id of each map, and the maps that were not shown as they
    // are, read into records. A long answer is read on a worker while the
    // window stays free; the merge then runs here.
    using ListKeys = std::vector<std::pair<QString, quint64>>;
    using LastAnswer = std::pair<quint64, ListKeys>; // the list's digest, each map's id and digest
    // The list as shown and what a merge reads, when an answer was handed
    // to a worker: the worker merges the chats it reads with these.
    struct PreparedLanding;
    struct ListSnapshot {
        ChatMergeSnapshot inputs;
        // Shared with the list as last sorted when it is the listed one: a
        // copy of ten thousand handles was most of what taking this cost.
        std::shared_ptr<const std::vector<ChatPtr>> chats;
        IndexedMessageStore::ChatStamps storeStamps;
        // The list's loads and clears when it was taken: while neither moved,
        // the table of what the last load showed is the one the worker read.
        quint64 listLoads = 0;
        quint64 listClears = 0;
    };
    struct ListRead {
        std::shared_ptr<const LastAnswer> answer;
        std::vector<ChatPtr> chats; // by place; null where not read or unreadable
        std::vector<char> read;     // by place: the map was read
        std::vector<std::pair<std::size_t, DateTimeUs>> clearedAt; // by place, where a map says
        ChatStates::ServerRead states;
        // With a snapshot, by place where a map was read: the chat made
        // ready for the list (null: not listed), where the snapshot listed
        // it (-1: nowhere), the chat merged with that one (null: merged
        // where it lands, as its pins fill the state's cache), and whether
        // the store's copy of its last message goes over it there. All of it
        // lands only while the snapshot's inputs are still the state's.
        std::shared_ptr<const ListSnapshot> merge;
        std::vector<ChatPtr> ready;
        std::vector<qsizetype> listedAt;
        std::vector<ChatPtr> merged;
        std::vector<char> lookUpStored;
        // By place, for the chat made ready: what the landing's table of
        // blocked chats takes of it (kBlockUnknown where none was made).
        std::vector<char> blockOfReady;
        // A map of the answer, or a chat made of one, has the notes chat's id.
        bool namesNotes = true;
        // By place, for a map shown as it is: the chat shown for it, where
        // the worker found it still what a merge would make of it by the
        // snapshot (listed where the last load put it, the store's stamp, the
        // merge's inputs and the open chat as they were); null where it was
        // not. The landing takes these whole while nothing they read moved.
        std::vector<ChatPtr> kept;
        // The landing's tables made ready beside the merge; none where the
        // worker could not tell what the list would hold.
        std::shared_ptr<PreparedLanding> prepared;
    };
    // What a listed chat means for the table of blocked chats: nothing (not
    // a private chat), out of it, or in it.
    static constexpr char kBlockUnknown = -1, kBlockNone = 0, kBlockOut = 1, kBlockIn = 2;
    static char blockOf(const Chat &chat);
    // The notes chat first, once, where the list's places from `lookFrom` on
    // (and the first) are all that may hold one.
    void placeLocalNotesFirst(std::size_t lookFrom);
    struct LoadedChat;
    // `shown` is taken by value and let go of before the read ends, so that
    // the list's own table is not shared (and copied) when it is changed.
    static ListRead readChatList(const JsonItems &list, QHash<QString, LoadedChat> shown,
                                 std::shared_ptr<const LastAnswer> last, const std::optional<QString> &userId,
                                 const Clock &clock, std::shared_ptr<const ListSnapshot> merge = nullptr);
    static void mergeOnWorker(const JsonItems &list, const QHash<QString, LoadedChat> &shown, ListRead &read);
    static std::shared_ptr<PreparedLanding> prepareLanding(const QHash<QString, LoadedChat> &shown, const ListRead &read);
    // The prepared tables taken for the list now landed, when it holds the
    // chats they were made for at the same places; false: nothing taken.
    // `sameTable`: the state's table of the last load is the one the worker read.
    bool adoptPreparedLanding(PreparedLanding &prepared, const ListSnapshot &snapshot, const QSet<QString> &keptLocal,
                              bool sameTable);
    std::shared_ptr<const ListSnapshot> listSnapshot() const;
    QCoro::Task<ListRead> readOnWorker(std::shared_ptr<const JsonItems> list) const;
    // Answers handed to a worker to read.
    quint64 m_answerReads = 0;
    // The cached list, read and parsed on a worker; what needs this state
    // (the hidden messages, the contacts) is applied here once it lands.
    static std::vector<ChatPtr> readCachedChats(const std::optional<QByteArray> &text,
                                                const std::optional<QString> &userId, const Clock &clock);
    QCoro::Task<std::vector<ChatPtr>> readCacheOnWorker(std::function<std::optional<QByteArray>()> read) const;
    QCoro::Task<> landCachedChats(std::function<std::optional<QByteArray>()> read);
    void applyCachedChats(std::vector<ChatPtr> restored);
    // Reads of the cache begun, and server lists applied: a read lands only
    // while it is the newest and no server list came since it began.
    quint64 m_cacheReads = 0;
    quint64 m_listLoads = 0;
    // A read of the cache is under way and nothing newer has landed.
    bool m_cacheReadOpen = false;
    // Where the cache is read; none: the shared pool.
    QThreadPool *m_cacheReadPool = nullptr;
    void applyLoadedChats(const JsonItems &list, std::optional<ListAsked> asked = std::nullopt);
    void applyLoadedChats(const JsonItems &list, std::optional<ListAsked> asked, ListRead read);
    // Both counts together: grows with every change either sees.
    quint64 changeCount() const;
    ChatPtr parseChat(const Json &map) const;
    QSet<QString> identitiesOf(const Message &message) const;
    bool suppressed(const QString &chatId, const Message &message) const;
    qsizetype findEcho(const Message &message) const;
    void replaceListedChat(qsizetype index, ChatPtr chat);
    qsizetype indexOfChat(const QString &chatId) const;
    // The coarse half of a version bump; the caller raises the named chats.
    void raiseMessagesVersion();
    std::optional<Json> cachedPinnedPayload(const QString &chatId, const QString &messageId) const;
    IndexedMessageStore &store() const;

    // the list
    std::vector<ChatPtr> m_chats;
    // Where each listed chat sat when last looked up. The list is edited in
    // many places, so the index is trusted only where it still names the
    // chat, and rebuilt on a miss.
    mutable QHash<QString, qsizetype> m_chatPositions;
    std::optional<SharedTask<bool>> m_refreshFuture;
    // Changes made here to listed chats that the server had acknowledged
    // (a pin, a mute, a join), counted, with the count of each chat's last
    // one. A list asked for before such a change was answered from the
    // server's state before it: that chat keeps what is shown, and a refresh
    // asked for while that list is on its way asks again once it is in.
    quint64 m_localChanges = 0;
    QHash<QString, quint64> m_localChangeAt;
    // The same count for the fields a list answer carries as a snapshot
    // (last message, unread count, pinned list) changed by an event or a
    // step of this client: an answer asked for before it keeps them as shown.
    QHash<QString, quint64> m_snapshotChangeAt;
    // Pinned lists of this client's own pin answers whose socket echo has
    // not come yet, oldest first, with the time each was applied.
    struct PinnedEcho {
        Json entries;
        std::int64_t at = 0;
    };
    QHash<QString, std::vector<PinnedEcho>> m_pinnedEchoes;
    void applyPinnedList(const QString &chatId, const Json &entries);
    quint64 m_runningAskedAt = 0;
    // Counts the account's lists cleared: a load begun before a clearing
    // answers for a list that is gone.
    quint64 m_listClears = 0;
    Timer m_retryTimer;
    int m_retryAttempt = 0;
    DebouncedTimer m_cacheSave;
    std::optional<std::int64_t> m_lastLoadAt;
    QHash<QString, std::int64_t> m_recentlyRemoved;
    // What contactBookUsers was built from, and its answer.
    struct ContactBookUsersCache {
        std::vector<UserPtr> contacts;
        QHash<QString, QString> names;
        std::vector<Json> entries;
        std::vector<UserPtr> users;
    };
    mutable std::optional<ContactBookUsersCache> m_contactBookUsers;
    std::vector<std::pair<QString, ChatPtr>> m_locallyCreated;
    QHash<QString, bool> m_chatBlocked;
    MessagePtr m_localNotesLastMessage;

    // What the last list load showed for each listed chat. A reconnect on a
    // large account sends the same thousands of chats again; a chat whose
    // map, messages and hidden state are as they were keeps its object
    // without being read and merged again.
    // The last list answer's digest with each map's id and digest.
    std::shared_ptr<const LastAnswer> m_lastAnswer;
    struct LoadedChat {
        quint64 digest = 0;
        ChatPtr shown;
        std::size_t index = 0; // in the list
        quint64 storeStamp = 0;
        quint64 mergeInputs = 0;
        bool open = false;
    };
    QHash<QString, LoadedChat> m_loadedChats;
    // A table of the answer's ids with their maps' digests, each entry empty
    // until it is filled with the chat the list shows for it.
    static QHash<QString, LoadedChat> loadedChatsOf(const ListKeys &keys);
    static void fillLoadedChat(LoadedChat &entry, ChatPtr shown, std::size_t index, quint64 storeStamp,
                               quint64 mergeInputs, bool open);
    // The notes chat as last made: a landing lists it again rather than an
    // equal copy, so that a list of the same chats is the same list.
    std::weak_ptr<const Chat> m_madeNotes;
    // What landing a long answer needs of the list it makes, made on the
    // worker that merged it: the list as it would land (the notes first,
    // as the snapshot had them), its display order, each id's first place
    // and what the next load reads of each chat. The landing takes what
    // still fits the list it made and works out the rest.
    // A list in display order, and for each of its chats its place in the
    // list it was made of: a refresh that keeps the order takes the chats
    // at those places again, with no sort and no table of what it replaced.
    struct SortedOrder {
        ChatList sorted;
        std::vector<std::uint32_t> places;
    };
    static SortedOrder sortedOrderOf(const std::vector<ChatPtr> &list);
    struct PreparedLanding {
        // The snapshot's own list when every map was shown as it is and
        // kept (`asListed`): then no order or table is made, as the state's
        // hold while nothing moved.
        bool asListed = false;
        std::shared_ptr<const std::vector<ChatPtr>> list;
        SortedOrder order;
        QHash<QString, qsizetype> positions;
        QHash<QString, LoadedChat> loaded;
    };
    // Grows when a hidden, deleting, cleared or pinned record changes: any of
    // them can change what a merge makes of the same map.
    quint64 m_mergeInputs = 0;
    // The last load's entry for a chat, when it still names the chat at
    // its place in the list.
    const LoadedChat *listedLoadedChat(const QString &id) const;
    ChatPtr reusableLoadedChat(const LoadedChat *listed, const QString &id, quint64 digest) const;

    // the ordered view
    // The list in load order that m_sorted was made of; never changed in
    // place, so that a snapshot of an unchanged list shares it.
    std::shared_ptr<const std::vector<ChatPtr>> m_sortedKey;
    ChatList m_sorted;
    // For each chat of m_sorted, its place in m_sortedKey.
    std::vector<std::uint32_t> m_sortedPlaces;
    // copy -> the first chat of its chain of presence-only copies; entries
    // go once their copy is gone.
    struct PresenceBase {
        std::weak_ptr<const Chat> copy;
        ChatPtr base;
    };
    std::unordered_map<const Chat *, PresenceBase> m_presenceOnlyBase;
    const Chat *presenceBaseOf(const ChatPtr &chat) const;

    // the message store's companions
    std::map<QString, Timer> m_expiryTimers;
    QSet<QString> m_deletingMessageIds;
    QSet<QString> m_historyLoaded;
    QSet<QString> m_closedHistoryChats;
    QHash<QString, qint64> m_chatRevisions;
    qint64 m_revisionCounter = 0;
    qint64 m_messagesVersion = 0;
    qint64 m_committedMessagesVersion = 0;
    qint64 m_messagesEpoch = 0;
    QHash<QString, qint64> m_chatMessagesVersions;

    // pinned payloads by "chatId:messageId"
    QHash<QString, Json> m_pinnedPayloads;

    // hidden sets (in insertion order) and cleared times
    QHash<QString, HiddenMessageSet> m_hidden;
    QHash<QString, DateTimeUs> m_clearedAt;
};

} // namespace velmina
