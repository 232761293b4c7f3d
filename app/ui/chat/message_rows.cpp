/*
 * Builds the rows of the message list, newest first, from items held oldest first. This happens
 * either in one go for all items or through a deriver that remembers the last items and inputs.
 * Given the same items and the same base inputs, the deriver builds again only the rows whose
 * marks changed; otherwise it names every row and builds those in the requested window. Both ways
 * share the same code for a single row, which fills the row's inputs and, beside them, its look.
 * Positions count rows, not items: the unread divider takes a position of its own, without an item
 * behind it.
 */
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
    // The message is dereferenced unchecked, so callers must first have passed the item through
    // `shows`.
    return stableMessageKey(*item.message);
}

// The context's time is in microseconds and Qt wants milliseconds, hence the division by 1000.
QDate todayOf(const MessageRowsInputs &in)
{
    // Days are the local calendar's, as the items' days are.
    return QDateTime::fromMSecsSinceEpoch(in.context.nowMicros / 1000).date();
}

// Whether an item shows in the list at all: a message item needs its message.
bool shows(const MessageListItem &item) { return !item.holdsMessage() || item.message; }

// Whether the unread divider stands above the item: its message, or a
// picture of its album, is the first unread.
bool dividerAbove(const MessageListItem &item, const MessageRowsInputs &in)
{
    const std::optional<QString> &first = in.context.firstUnreadId;
    if (!first || !item.holdsMessage() || !item.message)
        return false;
    // An unsent message may have an empty id; the check keeps it from matching an empty first
    // unread id.
    if (!item.message->id.isEmpty() && item.message->id == *first)
        return true;
    // Skips the first picture, which is the message itself. The minimum with the size keeps the
    // start within an empty album.
    return std::any_of(item.album.begin() + std::min<std::ptrdiff_t>(1, std::ssize(item.album)), item.album.end(),
                       [&](const MessagePtr &picture) { return picture && !picture->id.isEmpty() && picture->id == *first; });
}

MessageRow dividerRow(const MessageRowsInputs &in)
{
    // The key must stay equal to the one `derive` lists for the divider, or the names and the
    // built rows would disagree.
    return {QStringLiteral("unread-divider"), {.shared = in.shared}, {.isUnreadDivider = true}};
}

// The own row of item `n`, which shows (the unread divider above it is a
// row of its own).
MessageRow itemRow(const std::vector<MessageListItem> &items, std::size_t n, const MessageRowsInputs &in,
                   const QDate &today, RecordSerials &serials)
{
    const MessageListItem &item = items[n];
    if (item.kind == MessageListItem::Kind::Date) {
        const QString label = chatDayLabel(item.date, today);
        return {keyOf(item), {.shared = in.shared, .dateLabel = label},
                {.isDate = true, .date = item.date, .dateLabel = label}};
    }
    const bool selectionMode = in.context.selectionMode;
    const Message &message = *item.message;
    // The neighbours are looked up once here; the row and its look both take their flags from this
    // result, so they cannot differ.
    const MessageRowFacts facts = messageRowFacts(items, n, in.context);
    BubbleRow row;
    row.inputs.message = item.message;
    row.inputs.album = item.album;
    row.bottomGap = facts.bottomGap;
    row.selected = facts.selected;
    row.highlighted = facts.highlighted;
    // The look holds serials in place of the message and its pictures, in the album's order.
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
    // While messages are being chosen, a row does not open its comments.
    row.inputs.opensComments = !selectionMode && offersComments(message, in.chatType);
    row.inputs.groupedWithPrevious = facts.groupedWithOlder;
    row.inputs.groupedWithNext = facts.groupedWithNewer;
    row.inputs.sameSenderDayWithPrevious = facts.sameSenderDayAsOlder;
    row.inputs.sameSenderDayWithNext = facts.sameSenderDayAsNewer;
    row.inputs.isAssistantChat = in.chatType == QLatin1String("velmina_ai");
    row.inputs.mediaActionsEnabled = !in.blocked;
    // Compared with the message's own id only, so the id of a later album picture does not start
    // text selection on the row.
    row.inputs.textSelecting = in.inlineSelection && in.textSelectMessageId == facts.messageId;
    row.inputs.repliesWithFragment = row.inputs.textSelecting && in.fragmentReplies;
    // Only a message without text of its own shows its preview.
    if ((!message.content || message.content->isEmpty()) && in.listPreview)
        row.inputs.listPreview = in.listPreview(message);
    // The callbacks are optional: where one is not set, the row keeps its default for that field.
    if (in.headsOf) {
        row.inputs.heads = in.headsOf(message);
        look.heads = row.inputs.heads;
    }
    if (in.serviceOf) {
        // Wider than `isSystemOrCallLogMessage`: call data on the message or a text that begins
        // with "sys_" is enough, so a row can get service content without counting as a system
        // row.
        const QString &type = message.type;
        if (type == u"system" || type == u"call_log" || type == u"call" || message.callLog || message.callSessionId
            || message.content.value_or(QString()).trimmed().startsWith(u"sys_"))
            row.inputs.service = in.serviceOf(message);
    }
    // The viewers are asked for only in groups and only when the message has some, which spares
    // the call for the other rows. The reactors below follow the same rule.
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
    // Only the assistant's own replies are asked about the limit, not what the user wrote to it.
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
        // The entry is moved only now because the row took its copy above; the other way round the
        // row would be left with a moved-from value.
        look.upload = std::move(upload.entry);
        look.uploadPausable = upload.pausable;
    }
    // A translation is stored with the text it was made from and is shown only while that text is
    // still the content. Once "Hello" is edited to "Hello all", the old translation no longer
    // appears.
    if (const auto translated = in.translations.constFind(message.id);
        translated != in.translations.cend() && message.content && translated->first == *message.content)
        row.inputs.translation = translated->second;
    look.translation = row.inputs.translation;
    look.textSelecting = row.inputs.textSelecting;
    look.repliesWithFragment = row.inputs.repliesWithFragment;
    return {keyOf(item), std::move(look), std::move(row)};
}

// Everything but the marks of single messages is the same.
bool sameRowBase(const MessageRowsInputs &a, const MessageRowsInputs &b)
{
    // A difference here touches rows in general and leads to a full pass. Of the time only the
    // local day counts, since the day labels depend on it. The highlight, jump target, text
    // selection, translations and chosen ids are left out on purpose: `changedMarks` turns them
    // into single rows. A new input that shapes rows belongs in one of the two, or a change to it
    // alone goes unnoticed.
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
    // Both the old and the new id are taken: when the highlight goes from one message to another,
    // the first row must lose it and the second must gain it.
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
    // The first loop finds translations that changed or went away, the second those that are new.
    // From {a: x, b: y} to {b: z, c: w} the first gives a and b, the second c.
    if (a.translations != b.translations) {
        for (auto it = a.translations.cbegin(); it != a.translations.cend(); ++it)
            if (b.translations.value(it.key()) != it.value())
                ids.insert(it.key());
        for (auto it = b.translations.cbegin(); it != b.translations.cend(); ++it)
            if (!a.translations.contains(it.key()))
                ids.insert(it.key());
    }
    // Takes the ids in just one of the two sets: going from {1, 2} to {2, 3} touches 1 and 3 and
    // leaves row 2 alone.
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
    // Taken once, so that all day labels of one build are measured from the same day.
    const QDate today = todayOf(in);
    // The test comes before the decrement, so the unsigned counter visits 2, 1, 0 for three items
    // and does not run at all for none.
    for (std::size_t n = items.size(); n-- > 0;) {
        if (!shows(items[n]))
            continue;
        // With items A, B, C and B the first unread, the rows come out as C, B, divider, A.
        rows.push_back(itemRow(items, n, in, today, serials));
        // The list runs newest first: the divider stands above the first
        // unread message, so it comes after it.
        if (dividerAbove(items[n], in))
            rows.push_back(dividerRow(in));
    }
    return rows;
}

MessageRow MessageRowDeriver::rowAt(std::size_t position, const QDate &today, RecordSerials &serials) const
{
    // The position must lie within `m_itemOfRow`, and the items and inputs must be set; `deriveAt`
    // checks both before it calls.
    const std::size_t item = m_itemOfRow[position];
    if (item == kNoItem)
        return dividerRow(*m_inputs);
    return itemRow(*m_items, item, *m_inputs, today, serials);
}

void MessageRowDeriver::indexIds()
{
    // The index is built at most once per full pass and only when an id is looked up, so passes
    // that need no lookup do not pay for it.
    if (m_idsIndexed)
        return;
    m_idsIndexed = true;
    m_rowById.reserve(static_cast<qsizetype>(m_itemOfRow.size()));
    for (std::size_t position = 0; position < m_itemOfRow.size(); ++position) {
        const std::size_t item = m_itemOfRow[position];
        if (item == kNoItem || !(*m_items)[item].message)
            continue;
        const MessageListItem &shown = (*m_items)[item];
        // Each picture's id leads to the one row of its album. Should an id occur twice, the later
        // insert wins, which is the older item.
        for (const QString &id : messageItemIds(*shown.message, shown.album))
            m_rowById.insert(id, position);
    }
}

MessageRowDeriver::Update MessageRowDeriver::derive(std::shared_ptr<const std::vector<MessageListItem>> items,
                                                    const MessageRowsInputs &in, RecordSerials &serials,
                                                    Window window)
{
    Update update;
    // The lists are compared by pointer, not by content: a new list takes the full pass even when
    // its items are equal, and a list handed in here must not be changed in place afterwards.
    if (items && items == m_items && m_inputs && sameRowBase(*m_inputs, in)) {
        std::vector<std::size_t> positions;
        QSet<QString> ids = changedMarks(*m_inputs, in);
        // The stale ids are taken and emptied in one step, so each is served once. They join the
        // changed marks, and ids without a row here are dropped below.
        ids.unite(std::exchange(m_stale, {}));
        if (!ids.isEmpty())
            indexIds();
        for (const QString &id : ids)
            if (const auto found = m_rowById.constFind(id); found != m_rowById.cend())
                positions.push_back(*found);
        // Several ids of one album give the same position, so 7, 3, 7 becomes 3, 7 and each row is
        // built once.
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        // Must stand between the two: `changedMarks` above needs the old inputs, and `deriveAt`
        // below reads the new ones from the member.
        m_inputs = in;
        update.rows = deriveAt(positions, serials);
        update.positions = std::move(positions);
        return update;
    }
    update.full = true;
    // All that was known of the old rows goes, the id index included, since its positions would
    // point at the wrong rows.
    m_stale.clear();
    m_items = items;
    m_inputs = in;
    m_itemOfRow.clear();
    m_rowById.clear();
    m_idsIndexed = false;
    // Without items the update is full and has no keys, which describes an empty list.
    if (!items)
        return update;
    // Every row is named; only those of the window are derived.
    update.keys.reserve(items->size());
    m_itemOfRow.reserve(items->size());
    for (std::size_t n = items->size(); n-- > 0;) {
        const MessageListItem &item = (*items)[n];
        if (!shows(item))
            continue;
        m_itemOfRow.push_back(n);
        update.keys.push_back(keyOf(item));
        if (dividerAbove(item, in)) {
            // The divider is entered in both lists, so that a position means the same row in
            // `update.keys` and in `m_itemOfRow`.
            m_itemOfRow.push_back(kNoItem);
            update.keys.push_back(QStringLiteral("unread-divider"));
        }
    }
    // The window is cut to the rows there are: 5 to 20 over 12 rows builds 5 to 11, and a window
    // that starts past the end builds none.
    const std::size_t last = std::min(window.last, m_itemOfRow.size());
    for (std::size_t position = std::min(window.first, last); position < last; ++position)
        update.positions.push_back(position);
    update.rows = deriveAt(update.positions, serials);
    return update;
}

std::vector<MessageRow> MessageRowDeriver::deriveAt(const std::vector<std::size_t> &positions, RecordSerials &serials)
{
    std::vector<MessageRow> rows;
    if (!m_items || !m_inputs)
        return rows;
    rows.reserve(positions.size());
    const QDate today = todayOf(*m_inputs);
    // Positions past the end are skipped, so the result can be shorter than the list asked for.
    for (const std::size_t position : positions)
        if (position < m_itemOfRow.size())
            rows.push_back(rowAt(position, today, serials));
    return rows;
}

std::optional<std::size_t> MessageRowDeriver::rowOf(const QString &messageId)
{
    if (!m_items || messageId.isEmpty())
        return std::nullopt;
    // The first lookup after a full pass builds the index, which is why this method is not const.
    indexIds();
    const auto found = m_rowById.constFind(messageId);
    return found == m_rowById.cend() ? std::nullopt : std::optional(*found);
}

const Message *MessageRowDeriver::messageAt(std::size_t position) const
{
    // Gives null for the divider, for a day row and for a position past the end. The pointer is
    // borrowed from the held items, so it should not be kept beyond the next `derive` or `reset`.
    if (!m_items || position >= m_itemOfRow.size() || m_itemOfRow[position] == kNoItem)
        return nullptr;
    const MessageListItem &item = (*m_items)[m_itemOfRow[position]];
    return item.holdsMessage() ? item.message.get() : nullptr;
}

void MessageRowDeriver::reset()
{
    // With no items held, the next `derive` cannot match them and makes a full pass.
    m_items.reset();
    m_inputs.reset();
    m_stale.clear();
    m_itemOfRow.clear();
    m_rowById.clear();
    m_idsIndexed = false;
}

} // namespace velmina
