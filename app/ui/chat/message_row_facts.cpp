/*
 * Works out, from the items around a message and the page's context, what the chat shows about
 * that message's row, and judges by time whether a message may enter with an animation. The row
 * facts come from looking outward to the nearest message on either side, comparing sender, day and
 * time with it, and turning that into grouping flags and the gap below. All functions depend on
 * their arguments alone, so they can be called in whatever order. The smaller helpers for key,
 * ids, side and kind are shared with the code that builds rows, which keeps the two in agreement.
 */
#include "ui/chat/message_row_facts.h"

#include "utils/json.h"

#include <cstdlib>

namespace velmina {

namespace {

// These windows are in microseconds, the unit of the message times they are compared with: five
// minutes is 300,000,000.
constexpr qint64 kSecond = 1'000'000;
constexpr qint64 kGroupWindow = 5 * 60 * kSecond;
constexpr qint64 kUnseenWindow = 15 * kSecond;
constexpr qint64 kEntranceSettle = 900'000;
constexpr qint64 kEntranceLookBack = 120 * kSecond;

// The nearest message item from `from` in steps of `step`, and whether a
// day row lies between: the items carry a day row wherever the local day
// changes, so no time zone is consulted per row (each conversion to local
// time asks the system for its zone file).
struct Near {
    // Stays null when no message lies in that direction; `sameDay` means nothing then.
    const MessageListItem *item = nullptr;
    bool sameDay = true;
};

Near messageNear(const std::vector<MessageListItem> &items, std::size_t from, int step)
{
    Near near;
    // The index is signed so that stepping back from 0 gives -1 and ends the loop; an unsigned one
    // would wrap round.
    for (auto i = static_cast<long>(from) + step; i >= 0 && i < static_cast<long>(items.size()); i += step) {
        const MessageListItem &other = items[static_cast<std::size_t>(i)];
        // A day row only clears the flag and the search goes on behind it. An item of another kind
        // without a message is passed over.
        if (other.kind == MessageListItem::Kind::Date)
            near.sameDay = false;
        else if (other.message) {
            near.item = &other;
            return near;
        }
    }
    return near;
}

struct Neighbourhood {
    bool sameSenderDay = false;
    bool grouped = false;
};

// Within one local day, "grouped" is the same day of the month less than
// five whole minutes apart; across days it cannot hold.
Neighbourhood neighbourhood(const Message &a, const Message &b, bool sameDay)
{
    const QString sender = messageSenderId(a);
    // An empty sender matches nobody, so two messages of unknown origin are not joined into one
    // group.
    if (!sameDay || isSystemOrCallLogMessage(a) || isSystemOrCallLogMessage(b) || sender.isEmpty() ||
        sender != messageSenderId(b))
        return {};
    // The distance is absolute, so a neighbour stamped out of order still groups. A gap of 299 s
    // groups; one of exactly 300 s keeps only the same sender and day.
    return {true, std::llabs(a.createdAt.micros - b.createdAt.micros) < kGroupWindow};
}

bool readByUser(const Message &message, const QString &userId)
{
    // Readers come either as plain id strings or as objects with an `_id`; entries of another
    // shape are skipped.
    if (!message.readBy || !message.readBy->is_array())
        return false;
    const std::string id = userId.toStdString();
    for (const Json &reader : *message.readBy) {
        if (reader.is_string() && reader.get_ref<const std::string &>() == id)
            return true;
        if (const Json *readerId = reader.is_object() ? field(reader, "_id") : nullptr;
            readerId && readerId->is_string() && readerId->get_ref<const std::string &>() == id)
            return true;
    }
    return false;
}

} // namespace

bool isSystemOrCallLogMessage(const Message &message)
{
    // Asked several times per row of every build: compared in place.
    const QStringView type = QStringView(message.type).trimmed();
    // "system" has 6 letters and "call_log" has 8, so other lengths are turned away before the
    // slower comparisons without case.
    if (type.size() != 6 && type.size() != 8)
        return false;
    return type.compare(QLatin1String("system"), Qt::CaseInsensitive) == 0 ||
           type.compare(QLatin1String("call_log"), Qt::CaseInsensitive) == 0;
}

BubbleSide messageBubbleSide(const Message &message, const QString &userId, bool channel)
{
    if (channel)
        return BubbleSide::leading;
    const QString sender = messageSenderId(message);
    // Without the check for empty, a message with no sender would land on the user's side while
    // the user id is still empty.
    return !sender.isEmpty() && sender == userId ? BubbleSide::trailing : BubbleSide::leading;
}

QString stableMessageKey(const Message &message)
{
    const QString client = message.clientMessageId ? *message.clientMessageId : message.tempId.value_or(QString());
    return client.isEmpty() ? message.id : client;
}

MessageRowFacts messageRowFacts(const std::vector<MessageListItem> &items, std::size_t index,
                                const MessageRowContext &context)
{
    MessageRowFacts facts;
    const MessageListItem &item = items[index];
    // A day row keeps the defaults, among them a gap of 4; so does the newest message, which has
    // no newer neighbour to set the gap.
    if (!item.holdsMessage() || !item.message)
        return facts;
    const Message &message = *item.message;
    facts.messageId = message.id;
    facts.stableKey = stableMessageKey(message);
    facts.itemIds = messageItemIds(message, item.album);
    const QString sender = messageSenderId(message);
    facts.isMine = !context.userId.isEmpty() && sender == context.userId;
    facts.systemRow = isSystemOrCallLogMessage(message);

    const Near older = messageNear(items, index, -1);
    const Near newer = messageNear(items, index, +1);
    if (older.item) {
        const Neighbourhood near = neighbourhood(message, *older.item->message, older.sameDay);
        facts.sameSenderDayAsOlder = near.sameSenderDay;
        facts.groupedWithOlder = near.grouped;
    }
    if (newer.item) {
        const Message &next = *newer.item->message;
        const Neighbourhood near = neighbourhood(message, next, newer.sameDay);
        facts.sameSenderDayAsNewer = near.sameSenderDay;
        facts.groupedWithNewer = near.grouped;
        // The first match wins: 6 beside a system row, 7 where the bubble changes sides, then 2
        // within a group and 3 between groups on one side.
        if (facts.systemRow || isSystemOrCallLogMessage(next))
            facts.bottomGap = 6;
        else if (messageBubbleSide(message, context.userId, context.channel) !=
                 messageBubbleSide(next, context.userId, context.channel))
            facts.bottomGap = 7;
        else
            facts.bottomGap = near.grouped ? 2 : 3;
    }

    // The initial unread ids count by themselves, even for an old message. The other branch needs
    // all three: someone else's message, not yet read by the user, and within 15 s of now either
    // way, so a sender's clock running slightly ahead does no harm.
    facts.unseen = (!facts.isMine && !readByUser(message, context.userId) &&
                    std::llabs(context.nowMicros - message.createdAt.micros) < kUnseenWindow) ||
                   context.initialUnreadIds.contains(message.id);
    facts.highlighted = context.highlightedMessageId && facts.itemIds.contains(*context.highlightedMessageId);
    // `all_of` holds for an empty list, hence the check before it. An album of three is selected
    // only when all three ids are chosen.
    facts.selected = !facts.systemRow && context.selectionMode && !facts.itemIds.isEmpty() &&
                     std::all_of(facts.itemIds.cbegin(), facts.itemIds.cend(),
                                 [&](const QString &id) { return context.selectedIds.contains(id); });
    if (context.jumpTargetId && !context.jumpTargetId->isEmpty()) {
        facts.jumpAnchor = *context.jumpTargetId == message.id;
        for (const MessagePtr &picture : item.album)
            facts.jumpAnchor = facts.jumpAnchor || (picture && picture->id == *context.jumpTargetId);
    }
    facts.unreadDividerAbove = context.firstUnreadId && facts.itemIds.contains(*context.firstUnreadId);
    return facts;
}

QStringList messageItemIds(const Message &message, const std::vector<MessagePtr> &album)
{
    QStringList ids;
    if (!message.id.isEmpty())
        ids << message.id;
    // Starts at 1 because the first picture is the message itself, whose id is already in the
    // list.
    for (std::size_t i = 1; i < album.size(); ++i)
        if (album[i] && !album[i]->id.isEmpty())
            ids << album[i]->id;
    return ids;
}

bool entranceTimeQualifies(const Message &message, qint64 openedAtMicros, qint64 nowMicros)
{
    const qint64 made = message.createdAt.micros;
    if (made >= openedAtMicros)
        return true;
    // A message made 60 s before the opening does not enter when seen 0.5 s after it, but does
    // when seen 1 s after it. One made 120 s before does not qualify at either time.
    return nowMicros - openedAtMicros > kEntranceSettle && openedAtMicros - made < kEntranceLookBack;
}

bool entranceMayQualify(const Message &message, qint64 openedAtMicros)
{
    // For a message made after the opening the difference is negative, so it passes too.
    return openedAtMicros - message.createdAt.micros < kEntranceLookBack;
}

} // namespace velmina
