#pragma once

// The chat page's rows derived from its list items: one pure step from the
// visible messages and what the page read of the state to the rows newest
// first, each with the look its revision is worked out from and what the
// bubble renderer draws. No widgets: the page hands in what it read.

#include "ui/bubbles/bubble_row.h"
#include "ui/chat/message_list_items.h"
#include "ui/chat/message_row_facts.h"
#include "ui/chat/row_revisions.h"

#include <functional>
#include <optional>
#include <vector>

namespace velmina {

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
    // The list's preview of a message without text of its own.
    std::function<QString(const Message &)> listPreview;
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

} // namespace velmina
