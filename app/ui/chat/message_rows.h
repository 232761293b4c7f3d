#pragma once

// The chat page's rows derived from its list items: one pure step from the
// visible messages and what the page read of the state to the rows newest
// first, each with the look its revision is worked out from and what the
// bubble renderer draws. No widgets: the page hands in what it read.

#include "ui/bubbles/bubble_row.h"
#include "ui/chat/message_list_items.h"
#include "ui/chat/message_row_facts.h"
#include "ui/chat/row_revisions.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmina {

struct MessageRowUpload {
    std::shared_ptr<const Json> entry;
    bool pausable = false;
};

struct MessageRowsInputs {
    MessageRowContext context;
    RowLookShared shared;
    QString chatId;
    QString chatType;
    // The service's origin, for the senders' avatar addresses.
    QString origin;
    bool blocked = false;
    // Text may be selected inside the message `textSelectMessageId` names.
    bool inlineSelection = false;
    bool fragmentReplies = false;
    std::optional<QString> textSelectMessageId;
    // The translations shown under messages, by message id: the content
    // that was translated and its translation. A message edited since
    // shows none.
    QHash<QString, std::pair<QString, QString>> translations;
    // The list's preview of a message without text of its own.
    std::function<QString(const Message &)> listPreview;
    // The forward strip and reply quote of a message, from the state.
    std::function<BubbleHeads(const Message &)> headsOf;
    // The sentence, picture and preview of a service or call message.
    std::function<BubbleServiceText(const Message &)> serviceOf;
    // The names and avatars of a group message's first viewers, from the
    // state (none: the maps' own).
    std::function<std::vector<ViewerFace>(const Message &)> viewersOf;
    // A group message's reactions' first reactors by emoji, from the state.
    std::function<QHash<QString, std::vector<ViewerFace>>(const Message &)> reactorsOf;
    // An own message's upload entry and whether it can pause (none: no
    // uploads).
    std::function<MessageRowUpload(const QString &messageId)> uploadOf;
    // In the assistant's chat: the limit card's details of a message that
    // is a limit notice (none: its ordinary bubble).
    std::function<std::optional<AiLimitDetails>(const Message &)> aiLimitOf;
    // A voice message's transcript of this run (none: nothing shown).
    std::function<std::optional<QString>(const QString &messageId)> transcriptOf;
};

struct MessageRow {
    QString key;
    RowLook look;
    BubbleRow bubble;
};

// The rows newest first: days, messages and albums, and the unread divider
// above the oldest unread message. `serials` numbers the records.
std::vector<MessageRow> deriveMessageRows(const std::vector<MessageListItem> &items, const MessageRowsInputs &in,
                                          RecordSerials &serials);

// The rows of the last build, kept so that the next one derives only what
// changed: with the same items and the same inputs but for the marks of
// single messages (highlight, jump target, selection, text selection), only
// the rows of the messages whose marks changed are derived again. A jump's
// flash thus costs two rows, not the whole history. A full build may derive
// only a window of its rows and name the others by key: those are derived
// later (`deriveAt`) with the inputs of the last build.
class MessageRowDeriver {
public:
    static constexpr std::size_t kNoItem = std::size_t(-1);
    // Rows [first, last) newest first; by default every row.
    struct Window {
        std::size_t first = 0;
        std::size_t last = kNoItem;
    };
    struct Update {
        // Every row's key, newest first, and the rows derived (those of the
        // window), each at its place among them; else only the rows
        // derived again, each at its place among the last full build's rows.
        bool full = false;
        std::vector<QString> keys;
        std::vector<MessageRow> rows;
        std::vector<std::size_t> positions;
    };
    Update derive(std::shared_ptr<const std::vector<MessageListItem>> items, const MessageRowsInputs &in,
                  RecordSerials &serials, Window window);
    Update derive(std::shared_ptr<const std::vector<MessageListItem>> items, const MessageRowsInputs &in,
                  RecordSerials &serials)
    {
        return derive(std::move(items), in, serials, Window{0, kNoItem});
    }
    // The rows at these places of the last full build, derived with the
    // inputs of the last build.
    std::vector<MessageRow> deriveAt(const std::vector<std::size_t> &positions, RecordSerials &serials);
    // The place of the row that shows a message (or a picture of its album).
    std::optional<std::size_t> rowOf(const QString &messageId);
    // The message of the row at a place; none for a day or the divider.
    const Message *messageAt(std::size_t position) const;
    // The next build derives every row.
    void reset();
    // The next build derives these messages' rows again too (what their
    // marks do not follow, such as an upload entry).
    void rederive(const QStringList &ids) { m_stale.unite(QSet<QString>(ids.cbegin(), ids.cend())); }

private:
    MessageRow rowAt(std::size_t position, const QDate &today, RecordSerials &serials) const;
    void indexIds();

    std::shared_ptr<const std::vector<MessageListItem>> m_items;
    std::optional<MessageRowsInputs> m_inputs;
    std::vector<std::size_t> m_itemOfRow; // per row of the full build; kNoItem for a divider
    // A message (or album picture) to its row, made when first asked.
    QHash<QString, std::size_t> m_rowById;
    bool m_idsIndexed = false;
    QSet<QString> m_stale;
};

} // namespace velmina
