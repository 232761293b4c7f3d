#include "ui/chat/message_rows.h"

#include "ui/chat/message_row_actions.h"
#include "config/media_urls.h"

namespace velmina {

namespace {

// A row's key stays with its message from the echo to the server's copy.
QString keyOf(const MessageListItem &item)
{
    if (item.kind == MessageListItem::Kind::Date)
        return QStringLiteral("date:") + item.date.toString(Qt::ISODate);
    return stableMessageKey(*item.message);
}

} // namespace

std::vector<MessageRow> deriveMessageRows(const std::vector<MessageListItem> &items, const MessageRowsInputs &in,
                                          RecordSerials &serials)
{
    std::vector<MessageRow> rows;
    rows.reserve(items.size());
    const bool selectionMode = in.context.selectionMode;
    for (std::size_t n = items.size(); n-- > 0;) {
        const MessageListItem &item = items[n];
        if (item.holdsMessage() && !item.message)
            continue;
        if (item.kind == MessageListItem::Kind::Date) {
            rows.push_back({keyOf(item), {.shared = in.shared}, {.isDate = true, .date = item.date}});
            continue;
        }
        const Message &message = *item.message;
        const MessageRowFacts facts = messageRowFacts(items, n, in.context);
        BubbleRow row;
        row.inputs.message = item.message;
        row.inputs.album = item.album;
        row.bottomGap = facts.bottomGap;
        row.selected = facts.selected;
        row.highlighted = facts.highlighted;
        RowLook look{.shared = in.shared,
                     .record = serials.serialOf(item.message),
                     .groupedWithOlder = facts.groupedWithOlder,
                     .groupedWithNewer = facts.groupedWithNewer,
                     .sameSenderDayAsOlder = facts.sameSenderDayAsOlder,
                     .sameSenderDayAsNewer = facts.sameSenderDayAsNewer,
                     .bottomGap = facts.bottomGap,
                     .selected = facts.selected,
                     .highlighted = facts.highlighted};
        for (const MessagePtr &picture : item.album)
            look.album.push_back(serials.serialOf(picture));
        row.inputs.isMine = facts.isMine;
        row.inputs.senderName = message.sender ? message.sender->nameOrCompany() : QString();
        row.inputs.chatId = in.chatId;
        row.inputs.chatType = in.chatType;
        row.inputs.selectionMode = selectionMode;
        row.inputs.opensComments = !selectionMode && offersComments(message, in.chatType);
        row.inputs.groupedWithPrevious = facts.groupedWithOlder;
        row.inputs.groupedWithNext = facts.groupedWithNewer;
        row.inputs.sameSenderDayWithPrevious = facts.sameSenderDayAsOlder;
        row.inputs.sameSenderDayWithNext = facts.sameSenderDayAsNewer;
        row.inputs.isAssistantChat = in.chatType == QLatin1String("velmina_ai");
        row.inputs.mediaActionsEnabled = !in.blocked;
        row.inputs.textSelecting = in.inlineSelection && in.textSelectMessageId == facts.messageId;
        row.inputs.repliesWithFragment = row.inputs.textSelecting && in.fragmentReplies;
        // Only a message without text of its own shows its preview.
        if ((!message.content || message.content->isEmpty()) && in.listPreview)
            row.inputs.listPreview = in.listPreview(message);
        if (message.sender)
            row.inputs.senderAvatarUrl = absoluteMediaUrl(in.origin, message.sender->effectiveAvatarUrl());
        look.textSelecting = row.inputs.textSelecting;
        look.repliesWithFragment = row.inputs.repliesWithFragment;
        // Made in place: a row is large, and a 10,000-message history
        // derives one per message.
        rows.emplace_back(keyOf(item), std::move(look), std::move(row));
        // The list runs newest first: the divider stands above the first
        // unread message, so it comes after it.
        if (facts.unreadDividerAbove)
            rows.push_back({QStringLiteral("unread-divider"), {.shared = in.shared}, {.isUnreadDivider = true}});
    }
    return rows;
}

} // namespace velmina
