#pragma once

// What making a chat the server sent ready for the list, and merging it
// with the listed one, reads of the account's state: the user, the messages
// hidden on this device and those being deleted, the cleared histories, the
// read cursors and the open chat. The list's state reads its own tables
// through a view of them; a long answer is merged on a worker through a view
// of a copy of them (ChatMergeSnapshot), whose result lands only while every
// table is still the one it copied.
//
// What the merge reads of the message store is not here: the store is the
// loop's alone, so its copy of a merged last message is laid over it where
// the result lands.

#include "models/chat.h"
#include "utils/sharded_hash.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

namespace velmina {

// The ids of a chat's messages hidden on this device, in the order hidden.
struct HiddenMessageSet {
    QStringList order;
    QSet<QString> ids;
};

class ChatMergeView {
public:
    struct Tables {
        QString userId;
        const QHash<QString, HiddenMessageSet> *hidden = nullptr;
        const QSet<QString> *deleting = nullptr;
        const QHash<QString, DateTimeUs> *clearedAt = nullptr;
        const QHash<QString, QString> *readCursors = nullptr;
        const ShardedHash<QString, QString> *pendingReads = nullptr; // "" when none is known
        std::optional<QString> openChatId; // only while the window shows
    };
    explicit ChatMergeView(Tables tables) : m_t(std::move(tables)) {}
    const Tables &tables() const { return m_t; }

    using HiddenTable = QHash<QString, HiddenMessageSet>;
    using ClearedTable = QHash<QString, DateTimeUs>;
    // Single questions of one table, for the state's own callers, which
    // ask them of every message.
    static bool isHiddenId(const HiddenTable &hidden, const QString &chatId, const QString &id);
    static bool isHidden(const HiddenTable &hidden, const QString &chatId, const Message &message);
    // Before or at the chat's cleared time.
    static bool isCleared(const ClearedTable &cleared, const QString &chatId, const DateTimeUs &createdAt);
    static bool countsAsUnread(const QString &userId, const Message &message);

    const QString &userId() const { return m_t.userId; }
    bool isHiddenId(const QString &chatId, const QString &id) const { return isHiddenId(*m_t.hidden, chatId, id); }
    bool isHidden(const QString &chatId, const Message &message) const { return isHidden(*m_t.hidden, chatId, message); }
    bool isDeleting(const Message &message) const;
    bool isCleared(const QString &chatId, const DateTimeUs &createdAt) const
    {
        return isCleared(*m_t.clearedAt, chatId, createdAt);
    }
    bool countsAsUnread(const Message &message) const { return countsAsUnread(m_t.userId, message); }
    std::optional<QString> readCursor(const QString &chatId) const;
    bool isChatOpen(const QString &chatId) const { return m_t.openChatId && !chatId.isEmpty() && *m_t.openChatId == chatId; }

    // The chat without a last message it may not show (a thread's comment,
    // one hidden, deleted or cleared), counted out of its unread count once.
    ChatPtr withVisibleLastMessage(const ChatPtr &chat) const;
    // No unread count for a chat whose last message the clearing covers.
    ChatPtr zeroUnreadWhenCleared(const ChatPtr &chat) const;
    // No unread count where a read sent from here covers the last message.
    ChatPtr reconcileUnreadCount(const ChatPtr &chat) const;

    // A server's chat merged with the listed one: its participants with
    // what the list knew of them, its last message merged with the listed
    // copy, the listed pins. `lookUpStored`: the store's copy of the last
    // message, if it holds one, goes over it (ChatsState does that).
    struct Merged {
        Chat chat;
        bool lookUpStored = false;
        bool asServer = false; // nothing known was added: the server's record will do
    };
    Merged mergeWithListed(const Chat &known, const Chat &server) const;
    // The last message a merge keeps: the server's unless excluded, merged
    // with the known copy; with `preserveMissing`, the known one where the
    // server's is missing or excluded.
    struct LastMessage {
        MessagePtr message;
        bool lookUpStored = false;
    };
    LastMessage mergedLastMessage(const Chat &known, const Chat &merged, bool preserveMissing) const;
    std::vector<UserPtr> mergeParticipants(const Chat &known, const Chat &merged) const;

private:
    Tables m_t;
};

// A copy of the tables a merge reads, for a worker: the copies share the
// tables' data, so taking one costs their handles.
class ChatMergeSnapshot {
public:
    // `mergeInputs` counts the changes of the hidden, deleting and cleared
    // tables (and the pins', which the worker does not merge).
    ChatMergeSnapshot(const ChatMergeView::Tables &live, quint64 mergeInputs);
    ChatMergeView view() const;
    // Every table is still the one copied: what the worker made of them
    // holds now.
    bool stillCurrent(const ChatMergeView::Tables &live, quint64 mergeInputs) const;
    quint64 mergeInputs() const { return m_mergeInputs; }

private:
    QString m_userId;
    QHash<QString, HiddenMessageSet> m_hidden;
    QSet<QString> m_deleting;
    QHash<QString, DateTimeUs> m_clearedAt;
    QHash<QString, QString> m_readCursors;
    ShardedHash<QString, QString> m_pendingReads;
    std::optional<QString> m_openChatId;
    quint64 m_mergeInputs = 0;
};

} // namespace velmina
