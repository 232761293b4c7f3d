#pragma once

// Every message the signed-in account has loaded, across all chats, in one
// list, with indexes by message id, by chat, by temporary id ("temp_…") and
// by client identity (clientMessageId / tempId).
//
// It is on the road of every incoming and every sent message, so the two
// common changes keep the indexes exact in O(1): an append, and a
// replacement in place (a local echo replaced by the server's message, an
// edited message). Changes that move positions (insertion in the middle,
// removal, sort, bulk replacement) only mark the indexes stale; the next
// lookup rebuilds them in one pass, however many such changes came before.
//
// Every index holds list positions, never message pointers: positions stay
// valid exactly as long as nothing moves, which is what the stale mark
// tracks, and a replacement in place is then seen by every index at once.
// A chat's messages are read through its positions, so a rebuild touches no
// message's reference count.
//
// Used on the UI event loop only.

#include "models/message.h"
#include "storage/position_table.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

namespace velmina {

// The texts under which a message is also known before and after the server
// confirms it: its client message id and its temporary id, trimmed, empty
// ones dropped, the second left out when it equals the first.
QStringList identityStringsOf(const Message &message);

// Some of the store's messages, read-only, in order: a chat's list as it was
// when the view was taken. The view shares the positions with the store, so
// reading it stays defined after any change: after appends it still shows
// what it showed (the store's list of positions may have moved, the view
// follows it); after a change that moves positions (a removal, a sort, a
// rebuild) it may show other messages or null ones, so a caller takes views
// afresh after a change and copies the messages it keeps.
class MessageView {
public:
    using Positions = std::vector<qsizetype>;

    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = MessagePtr;
        using difference_type = std::ptrdiff_t;
        using pointer = const MessagePtr *;
        using reference = const MessagePtr &;

        iterator() = default;
        iterator(const MessageView *view, qsizetype at) : m_view(view), m_at(at) {}
        reference operator*() const { return (*m_view)[m_at]; }
        pointer operator->() const { return &**this; }
        iterator &operator++()
        {
            ++m_at;
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            ++m_at;
            return before;
        }
        friend bool operator==(const iterator &a, const iterator &b) { return a.m_at == b.m_at; }

    private:
        const MessageView *m_view = nullptr;
        qsizetype m_at = 0;
    };

    MessageView() = default;
    MessageView(const std::vector<MessagePtr> &list, std::shared_ptr<const Positions> positions)
        : m_list(&list)
        , m_positions(std::move(positions))
        , m_size(m_positions ? static_cast<qsizetype>(m_positions->size()) : 0)
    {
    }

    qsizetype size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // A slot whose position no longer exists in the store reads as null.
    const MessagePtr &operator[](qsizetype index) const
    {
        static const MessagePtr none;
        if (index < 0 || static_cast<std::size_t>(index) >= m_positions->size())
            return none;
        const qsizetype position = (*m_positions)[static_cast<std::size_t>(index)];
        if (position < 0 || static_cast<std::size_t>(position) >= m_list->size())
            return none;
        return (*m_list)[static_cast<std::size_t>(position)];
    }
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, m_size}; }

private:
    const std::vector<MessagePtr> *m_list = nullptr;
    std::shared_ptr<const Positions> m_positions;
    qsizetype m_size = 0;
};

class IndexedMessageStore {
public:
    // ---- the list ----------------------------------------------------------
    qsizetype length() const { return static_cast<qsizetype>(m_list.size()); }
    bool isEmpty() const { return m_list.empty(); }
    // Shortens the list; the same length does nothing; a longer one throws
    // std::logic_error("Cannot grow with null messages").
    void setLength(qsizetype length);
    // Throws std::out_of_range for a position outside the list.
    const MessagePtr &operator[](qsizetype index) const;
    // Replaces the message at a position (std::out_of_range outside the
    // list, and nothing changes).
    void set(qsizetype index, MessagePtr message);
    void add(MessagePtr message);
    void addAll(std::vector<MessagePtr> messages);
    // A position equal to the length is an add.
    void insert(qsizetype index, MessagePtr message);
    MessagePtr removeAt(qsizetype index);
    void removeWhere(const std::function<bool(const MessagePtr &)> &test);
    // Always marks the indexes stale, even when the order stays.
    void sort(const std::function<bool(const MessagePtr &, const MessagePtr &)> &less);
    void clear();

    std::vector<MessagePtr>::const_iterator begin() const { return m_list.begin(); }
    std::vector<MessagePtr>::const_iterator end() const { return m_list.end(); }

    // ---- the indexes -------------------------------------------------------
    // The whole content replaced by these messages.
    void replaceAll(std::vector<MessagePtr> messages);
    // Rebuilds the indexes when they are stale.
    void ensureIndex() const;
    bool indexStale() const { return m_stale; }

    // Grows whenever a message of the chat may have changed (a removal or a
    // sort counts for the chats whose messages it removed or moved, a cut, a
    // replacement or a clear for every chat), so that work derived from a
    // chat's messages can tell it is still current without comparing them.
    quint64 chatStamp(const QString &chatId) const { return std::max(m_wholeChangedAt, m_chatChangedAt.value(chatId)); }
    // The stamps as they are now, for a worker to read while the store goes
    // on: the copy shares the table's data, so taking one costs a handle.
    struct ChatStamps {
        QHash<QString, quint64> chats;
        quint64 whole = 0;
        quint64 of(const QString &chatId) const { return std::max(whole, chats.value(chatId)); }
    };
    ChatStamps chatStamps() const { return {m_chatChangedAt, m_wholeChangedAt}; }
    // No stamp moved since the copy was taken.
    bool stampsAre(const ChatStamps &stamps) const
    {
        return stamps.whole == m_wholeChangedAt && stamps.chats.isSharedWith(m_chatChangedAt);
    }

    // The chat's messages in list order; empty when it has none.
    MessageView messagesOf(const QString &chatId) const;
    // The chat's messages whose id begins with "temp_": in list order, except
    // that an echo replaced in place by another echo moves to the end.
    MessageView tempMessagesOf(const QString &chatId) const;
    // Chats with at least one message, in the order their first one was indexed.
    QStringList chatIds() const;
    // Position of the first message with that id; -1 when none.
    qsizetype indexOf(const QString &messageId) const;
    MessagePtr byId(const QString &messageId) const;
    // The lowest position of a message of the chat whose id, client message
    // id or temporary id is one of `ids`; -1 when none.
    qsizetype lowestIndexOf(const QString &chatId, const QStringList &ids) const;

private:
    // A chat's temporary messages. An echo leaves this list when the server
    // confirms it, from anywhere in it: its slot is emptied in O(1) and the
    // list is compacted when it is read or mostly empty.
    // Position lists are shared with the views taken of them.
    using Positions = MessageView::Positions;

    struct TempList {
        std::shared_ptr<Positions> positions = std::make_shared<Positions>(); // -1: removed
        PositionTable slotOf; // a message's position -> its slot in `positions`
        qsizetype holes = 0;

        void append(qsizetype position);
        void remove(qsizetype position);
        std::shared_ptr<const Positions> compacted();
        void compact();
    };

    struct ChatIndex {
        QString chatId;
        std::shared_ptr<Positions> positions = std::make_shared<Positions>(); // the chat's messages, in list order
        TempList temps;
    };

    void indexOne(qsizetype position) const;
    qsizetype firstPositionOf(std::size_t hash, const QString &messageId) const;
    bool replaceInIndexes(qsizetype position, const Message &old, const Message &replacement);
    ChatIndex &chatIndexFor(const QString &chatId) const;
    ChatIndex *findChat(const QString &chatId) const;
    void resetIndexes() const;
    void noteChanged(const Message &message) { m_chatChangedAt.insert(message.chatId, ++m_changes); }
    void noteAllChanged() { m_wholeChangedAt = ++m_changes; }

    std::vector<MessagePtr> m_list;
    quint64 m_changes = 0;
    quint64 m_wholeChangedAt = 0;
    QHash<QString, quint64> m_chatChangedAt;

    // The indexes are a cache of the list: lookups rebuild them.
    mutable bool m_stale = false;
    mutable PositionTable m_idIndex;       // first position of each id
    mutable PositionTable m_identityIndex; // one entry per identity of each message
    mutable QSet<QString> m_duplicateIds;
    mutable std::vector<ChatIndex> m_chats;      // in the order first indexed
    mutable QHash<QString, qsizetype> m_chatSlot; // chat id -> slot in m_chats
};

} // namespace velmina
