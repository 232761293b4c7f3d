#include "ui/chat/message_rows.h"

#include "ui/chat/chat_days.h"
#include "ui/chat/message_row_actions.h"
#include "config/media_urls.h"

#include <QtCore/QDateTime>
#include <algorithm>
#include <utility>

namespace velmina {

namespace {

// A row's key stays with its message from the echo to the server's copy.
QString keyOf(const MessageListItem &item)
{
    if (item.kind == MessageListItem::Kind::Date)
        return QStringLiteral("date:") + item.date.toString(Qt::ISODate);
    return stableMessageKey(*item.message);
}

QDate todayOf(const MessageRowsInputs &in)
{
    // Days are the local calendar's, as the items' days are.
    return QDateTime::fromMSecsSinceEpoch(in.context.nowMicros / 1000).date();
}

// The rows of item `n` (none for a message item without its message):
// its own, then the unread divider when it stands above it. The message
// row's facts go to `factsOut` when asked.
void appendItemRows(const std::vector<MessageListItem> &items, std::size_t n, const MessageRowsInputs &in,
                    const QDate &today, RecordSerials &serials, std::vector<MessageRow> &rows,
                    MessageRowFacts *factsOut = nullptr)
{
    const MessageListItem &item = items[n];
    if (item.holdsMessage() && !item.message)
        return;
    if (item.kind == MessageListItem::Kind::Date) {
        const QString label = chatDayLabel(item.date, today);
        rows.push_back({keyOf(item), {.shared = in.shared, .dateLabel = label},
                        {.isDate = true, .date = item.date, .dateLabel = label}});
        return;
    }
    const bool selectionMode = in.context.selectionMode;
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
    if (in.headsOf) {
        row.inputs.heads = in.headsOf(message);
        look.heads = row.inputs.heads;
    }
    if (in.serviceOf) {
        const QString &type = message.type;
        if (type == u"system" || type == u"call_log" || type == u"call" || message.callLog || message.callSessionId
            || message.content.value_or(QString()).trimmed().startsWith(u"sys_"))
            row.inputs.service = in.serviceOf(message);
    }
    if (in.viewersOf && in.chatType == QLatin1String("group") && message.readPreviewUsers
        && message.readPreviewUsers->is_array() && !message.readPreviewUsers->empty()) {
        row.inputs.viewers = in.viewersOf(message);
        look.viewers = row.inputs.viewers;
    }
    if (in.reactorsOf && in.chatType == QLatin1String("group") && message.reactions && message.reactions->is_array() &&
        !message.reactions->empty()) {
        row.inputs.reactors = in.reactorsOf(message);
        look.reactors = row.inputs.reactors;
    }
    if (in.aiLimitOf && !facts.isMine && row.inputs.isAssistantChat)
        row.inputs.aiLimit = in.aiLimitOf(message);
    if (in.transcriptOf && (message.type == u"voice" || message.type == u"p2p_audio")) {
        row.inputs.voiceTranscript = in.transcriptOf(message.id);
        look.transcript = row.inputs.voiceTranscript;
    }
    if (message.sender)
        row.inputs.senderAvatarUrl = absoluteMediaUrl(in.origin, message.sender->effectiveAvatarUrl());
    if (facts.isMine && in.uploadOf) {
        MessageRowUpload upload = in.uploadOf(message.id);
        row.inputs.uploadEntry = upload.entry;
        row.inputs.uploadPausable = upload.pausable;
        look.upload = std::move(upload.entry);
        look.uploadPausable = upload.pausable;
    }
    if (const auto translated = in.translations.constFind(message.id);
        translated != in.translations.cend() && message.content && translated->first == *message.content)
        row.inputs.translation = translated->second;
    look.translation = row.inputs.translation;
    look.textSelecting = row.inputs.textSelecting;
    look.repliesWithFragment = row.inputs.repliesWithFragment;
    // Made in place: a row is large, and a 10,000-message history
    // derives one per message.
    rows.emplace_back(keyOf(item), std::move(look), std::move(row));
    // The list runs newest first: the divider stands above the first
    // unread message, so it comes after it.
    if (facts.unreadDividerAbove)
        rows.push_back({QStringLiteral("unread-divider"), {.shared = in.shared}, {.isUnreadDivider = true}});
    if (factsOut)
        *factsOut = facts;
}

// Everything but the marks of single messages is the same.
bool sameRowBase(const MessageRowsInputs &a, const MessageRowsInputs &b)
{
    const MessageRowContext &x = a.context;
    const MessageRowContext &y = b.context;
    return x.userId == y.userId && x.channel == y.channel && todayOf(a) == todayOf(b) &&
           x.initialUnreadIds == y.initialUnreadIds && x.firstUnreadId == y.firstUnreadId &&
           x.selectionMode == y.selectionMode && a.shared == b.shared && a.chatId == b.chatId &&
           a.chatType == b.chatType && a.origin == b.origin && a.blocked == b.blocked &&
           a.inlineSelection == b.inlineSelection && a.fragmentReplies == b.fragmentReplies;
}

// The ids whose marks differ between two builds.
QSet<QString> changedMarks(const MessageRowsInputs &a, const MessageRowsInputs &b)
{
    QSet<QString> ids;
    const auto either = [&](const std::optional<QString> &was, const std::optional<QString> &now) {
        if (was == now)
            return;
        if (was)
            ids.insert(*was);
        if (now)
            ids.insert(*now);
    };
    either(a.context.highlightedMessageId, b.context.highlightedMessageId);
    either(a.context.jumpTargetId, b.context.jumpTargetId);
    either(a.textSelectMessageId, b.textSelectMessageId);
    if (a.translations != b.translations) {
        for (auto it = a.translations.cbegin(); it != a.translations.cend(); ++it)
            if (b.translations.value(it.key()) != it.value())
                ids.insert(it.key());
        for (auto it = b.translations.cbegin(); it != b.translations.cend(); ++it)
            if (!a.translations.contains(it.key()))
                ids.insert(it.key());
    }
    if (a.context.selectedIds != b.context.selectedIds) {
        for (const QString &id : a.context.selectedIds)
            if (!b.context.selectedIds.contains(id))
                ids.insert(id);
        for (const QString &id : b.context.selectedIds)
            if (!a.context.selectedIds.contains(id))
                ids.insert(id);
    }
    return ids;
}

} // namespace

std::vector<MessageRow> deriveMessageRows(const std::vector<MessageListItem> &items, const MessageRowsInputs &in,
                                          RecordSerials &serials)
{
    std::vector<MessageRow> rows;
    rows.reserve(items.size());
    const QDate today = todayOf(in);
    for (std::size_t n = items.size(); n-- > 0;)
        appendItemRows(items, n, in, today, serials, rows);
    return rows;
}

MessageRowDeriver::Update MessageRowDeriver::derive(std::shared_ptr<const std::vector<MessageListItem>> items,
                                                    const MessageRowsInputs &in, RecordSerials &serials)
{
    Update update;
    const QDate today = todayOf(in);
    if (items && items == m_items && m_inputs && sameRowBase(*m_inputs, in)) {
        std::vector<std::size_t> positions;
        QSet<QString> ids = changedMarks(*m_inputs, in);
        ids.unite(std::exchange(m_stale, {}));
        for (const QString &id : ids)
            if (const auto found = m_rowById.constFind(id); found != m_rowById.cend())
                positions.push_back(*found);
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        for (const std::size_t position : positions) {
            std::vector<MessageRow> derived;
            appendItemRows(*items, m_itemOfRow[position], in, today, serials, derived);
            update.rows.push_back(std::move(derived.front()));
            update.positions.push_back(position);
        }
        m_inputs = in;
        return update;
    }
    update.full = true;
    m_stale.clear();
    m_items = items;
    m_inputs = in;
    m_itemOfRow.clear();
    m_rowById.clear();
    if (!items)
        return update;
    update.rows.reserve(items->size());
    m_itemOfRow.reserve(items->size());
    m_rowById.reserve(static_cast<qsizetype>(items->size()));
    for (std::size_t n = items->size(); n-- > 0;) {
        const std::size_t first = update.rows.size();
        MessageRowFacts facts;
        appendItemRows(*items, n, in, today, serials, update.rows, &facts);
        if (update.rows.size() == first)
            continue;
        // The item's own row first, then its divider, which no mark changes.
        m_itemOfRow.push_back(n);
        for (const QString &id : facts.itemIds)
            m_rowById.insert(id, first);
        if (update.rows.size() > first + 1)
            m_itemOfRow.push_back(kNoItem);
    }
    return update;
}

void MessageRowDeriver::reset()
{
    m_items.reset();
    m_inputs.reset();
    m_stale.clear();
    m_itemOfRow.clear();
    m_rowById.clear();
}

} // namespace velmina
