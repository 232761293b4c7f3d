#pragma once

// The chat page's rows as its list and bubbles get them. A build derives
// only the rows around those the list laid out last and names the others by
// key; a row further away is derived the first time the list needs it (to
// measure, paint or hit-test it, or a message's actions ask for it), with
// the inputs of the last build. Opening a chat of 10,000 messages thus
// derives what opening a short one does, and a row far from the view costs
// nothing until it comes near.

#include "ui/chat/message_rows.h"
#include "ui/chat/row_revisions.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <memory>
#include <optional>
#include <vector>

namespace velmina {

class BubbleRowRenderer;
class MessageListView;

class ChatPageRows {
public:
    // Rows derived at a build on either side of those the list laid out
    // last: arrivals and an older page shift the rows by a few, and the
    // rows the next frames show are then derived already.
    static constexpr std::size_t kAroundView = 100;
    // Rows derived at once when the list asks for one not derived yet: one
    // screenful and more, in the direction it scrolls.
    static constexpr int kSupplied = 32;

    ChatPageRows(MessageListView &list, BubbleRowRenderer &renderer);
    ~ChatPageRows();
    ChatPageRows(const ChatPageRows &) = delete;
    ChatPageRows &operator=(const ChatPageRows &) = delete;

    // One build of the list from its items and what the page read, the
    // messages in `hidden` kept out (they wait for their deletion's undo).
    // False when only some rows' marks changed and those rows alone were
    // derived again and replaced.
    bool build(std::shared_ptr<const std::vector<MessageListItem>> items, const MessageRowsInputs &in,
               const QSet<QString> &hidden);
    // No list to show: no rows.
    void clear();
    // The next build derives every row again.
    void reset() { m_deriver.reset(); }
    // The next build derives these messages' rows again too.
    void rederive(const QStringList &ids) { m_deriver.rederive(ids); }
    // Builds that derived rows (those of a change of marks included).
    int derivations() const { return m_derivations; }
    // The keys of the rows whose messages may still play their entrance
    // (made less than its look-back before the opening, or after it); the
    // others never enter, so only these need to be settled.
    std::vector<QString> keysThatMayEnter(qint64 openedAtMicros) const;
    // How many rows are derived now (the others wait for the list).
    int derivedRows() const;

private:
    struct Supplied {
        int first = 0;
        std::vector<quint64> revisions;
    };
    // Derives the rows not derived yet around list row `index`.
    Supplied supply(int index);
    std::optional<int> rowOfMessage(const QString &messageId);

    MessageListView &m_list;
    BubbleRowRenderer &m_renderer;
    MessageRowDeriver m_deriver;
    RecordSerials m_serials;
    RowRevisions m_revisions;
    QSet<QString> m_hidden;
    // The list's index of each row of the last full build (-1: kept out),
    // and back; whether each list row is derived.
    std::vector<int> m_listIndexOfRow;
    std::vector<std::size_t> m_rowOfListIndex;
    std::vector<bool> m_derived;
    int m_derivations = 0;
};

} // namespace velmina
