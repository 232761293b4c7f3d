// The facts of one row of the message list: the space under it, its
// neighbours, when it counts as unseen or may play its entrance, and the
// marks of selection, highlight, jump and the unread divider.

#include "ui/chat/message_row_facts.h"
#include "row_test_values.h"

#include <QtCore/QDateTime>
#include <gtest/gtest.h>

namespace velmina {
namespace row_facts_test {

using row_values::kNoon;
using row_values::kSecond;
using row_values::kMe;

// Cases fill this by position, so the order of the fields matters: {"a", 0, kMe, "system"} is id,
// seconds after kNoon, sender, type. What a case leaves out makes a text message from the peer
// "b".
struct Given {
    QString id;
    qint64 seconds = 0;
    QString sender = QStringLiteral("b");
    QString type = QStringLiteral("text");
};

// Times are in microseconds, so the seconds are scaled by kSecond before they are added to kNoon.
MessagePtr make(const Given &g)
{
    return Message::make({.id = g.id,
                          .chatId = QStringLiteral("c"),
                          .sender = User::make({.id = g.sender, .username = g.sender}),
                          .content = QStringLiteral("text"),
                          .type = g.type,
                          .createdAt = DateTimeUs::fromMicros(kNoon + g.seconds * kSecond)});
}

// Messages are given oldest first. The built list opens with a day separator, so the first message
// has index 1 and not 0.
std::vector<MessageListItem> itemsOf(std::initializer_list<Given> given)
{
    std::vector<MessagePtr> messages;
    for (const Given &g : given)
        messages.push_back(make(g));
    return buildListItems(messages);
}

// The facts of the first message item (the older of a pair).
MessageRowFacts firstRow(const std::vector<MessageListItem> &items, const MessageRowContext &context)
{
    // Skips the day separator at the head of the list. A list that holds no message gives default
    // facts.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].holdsMessage())
            return messageRowFacts(items, i, context);
    return {};
}

TEST(MessageRowFacts, TheSpaceUnderARowFollowsItsNewerNeighbour)
{
    struct Case {
        const char *name;
        Given older;
        std::optional<Given> newer;
        bool channel;
        int gap;
    };
    const QString peer = QStringLiteral("b");
    // The same sender gets 2 at 180 seconds and 3 at 360, on either side of the five minute limit.
    // A change of sides gives 7, a system row or call record on either side of the gap 6, and no
    // newer neighbour 4. In a channel the other sender's message gets 3, the gap of an ungrouped
    // pair, in place of 7.
    const Case cases[] = {
        {"own, three minutes apart", {"a", 0, kMe}, Given{"b", 180, kMe}, false, 2},
        {"own, six minutes apart", {"a", 0, kMe}, Given{"b", 360, kMe}, false, 3},
        {"own, then the peer's", {"a", 0, kMe}, Given{"b", 60, peer}, false, 7},
        {"then a system row", {"a", 0, kMe}, Given{"b", 60, kMe, "system"}, false, 6},
        {"a call record, then text", {"a", 0, peer, "call_log"}, Given{"b", 60, peer}, false, 6},
        {"the newest message", {"a", 0, kMe}, std::nullopt, false, 4},
        {"a channel never changes sides", {"a", 0, kMe}, Given{"b", 60, peer}, true, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto items = c.newer ? itemsOf({c.older, *c.newer}) : itemsOf({c.older});
        const MessageRowFacts facts = firstRow(items, {.userId = kMe, .channel = c.channel});
        EXPECT_EQ(facts.bottomGap, c.gap);
    }
}

TEST(MessageRowFacts, NeighboursAreGroupedWithinFiveMinutesOfOneSenderOnOneDay)
{
    // The gaps are 299 and 300 seconds. The first is grouped and the second isn't, so the limit of
    // five minutes is exclusive.
    const auto items = itemsOf({{"a", 0}, {"b", 299}, {"c", 299 + 300}});
    const MessageRowContext context{.userId = kMe};
    // Index 2 is "b", after the day separator and "a". The check of the id below stops the test if
    // the list is laid out otherwise.
    const MessageRowFacts middle = messageRowFacts(items, 2, context);
    ASSERT_EQ(middle.messageId, QStringLiteral("b"));
    EXPECT_TRUE(middle.groupedWithOlder);
    EXPECT_FALSE(middle.groupedWithNewer) << "five whole minutes apart";
    // Sender and day are judged apart from the time between the messages, so this holds although
    // the two aren't grouped.
    EXPECT_TRUE(middle.sameSenderDayAsNewer);

    // The next day is another day even one minute later.
    const qint64 midnight =
        (QDateTime(QDate(2026, 1, 2), QTime(0, 0)).toMSecsSinceEpoch() * 1000 - kNoon) / kSecond; // local
    // The pair is 60 seconds apart and from one sender, so only the change of the local day can
    // separate it.
    const auto overnight = itemsOf({{"a", midnight - 30}, {"b", midnight + 30}});
    const MessageRowFacts late = firstRow(overnight, context);
    EXPECT_FALSE(late.sameSenderDayAsNewer);
    EXPECT_FALSE(late.groupedWithNewer);
}

TEST(MessageRowFacts, APeersMessageIsUnseenForFifteenSecondsOrWhileItWasUnreadAtOpening)
{
    struct Case {
        qint64 age;
        QString sender;
        bool readByMe;
        bool unreadAtOpening;
        bool unseen;
    };
    // Ages of 14 and 16 seconds lie on either side of the limit. Being unread at opening keeps the
    // 16 second message unseen, while an own message or one already read is seen even at 14.
    const Case cases[] = {
        {14, QStringLiteral("b"), false, false, true},
        {16, QStringLiteral("b"), false, false, false},
        {16, QStringLiteral("b"), false, true, true},
        {14, kMe, false, false, false},
        {14, QStringLiteral("b"), true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.age << ' ' << c.sender.toStdString() << ' ' << c.readByMe);
        // The fields are copied out, changed, and made into a new message for the item.
        Message fields = *make({"m", 0, c.sender});
        if (c.readByMe)
            fields.readBy = Json::array({Json{{"_id", "me"}}});
        // The item is made by hand, without a day separator, so the message has index 0.
        const std::vector<MessageListItem> items{{.kind = MessageListItem::Kind::Message, .message = Message::make(fields)}};
        MessageRowContext context{.userId = kMe, .nowMicros = kNoon + c.age * kSecond};
        if (c.unreadAtOpening)
            context.initialUnreadIds.insert(QStringLiteral("m"));
        EXPECT_EQ(messageRowFacts(items, 0, context).unseen, c.unseen);
    }
}

TEST(MessageRowFacts, AnAlbumIsMarkedThroughAnyOfItsPicturesAndSelectedOnlyWhole)
{
    std::vector<MessagePtr> pictures;
    for (int i = 0; i < 3; ++i)
        pictures.push_back(make({QStringLiteral("p%1").arg(i), i, QStringLiteral("b"), QStringLiteral("image")}));
    // The item's own message is the first picture, p0. The checks below name p1 and p2, so they
    // pass only if the whole album is searched.
    const std::vector<MessageListItem> items{
        {.kind = MessageListItem::Kind::Album, .message = pictures[0], .album = pictures}};

    const MessageRowFacts jump = messageRowFacts(items, 0, {.jumpTargetId = QStringLiteral("p2")});
    EXPECT_TRUE(jump.jumpAnchor);
    EXPECT_EQ(jump.itemIds, (QStringList{"p0", "p1", "p2"}));

    // Two of three chosen pictures don't select the row, and the third does. Leaving the selection
    // mode clears the mark even though the ids are still in the set.
    MessageRowContext selecting{.selectionMode = true, .selectedIds = {"p0", "p1"}};
    EXPECT_FALSE(messageRowFacts(items, 0, selecting).selected);
    selecting.selectedIds.insert(QStringLiteral("p2"));
    EXPECT_TRUE(messageRowFacts(items, 0, selecting).selected);
    selecting.selectionMode = false;
    EXPECT_FALSE(messageRowFacts(items, 0, selecting).selected);

    const MessageRowFacts marked =
        messageRowFacts(items, 0, {.firstUnreadId = QStringLiteral("p1"), .highlightedMessageId = QStringLiteral("p2")});
    EXPECT_TRUE(marked.unreadDividerAbove);
    EXPECT_TRUE(marked.highlighted);
}

TEST(MessageRowFacts, ASystemRowIsNeverSelected)
{
    // The id is chosen and the selection mode is on, so only the type keeps the row unselected.
    // The spaces and the capital also test how the type is read.
    const auto items = itemsOf({{"s", 0, QStringLiteral("b"), QStringLiteral(" System ")}});
    const MessageRowFacts facts = firstRow(items, {.selectionMode = true, .selectedIds = {"s"}});
    EXPECT_TRUE(facts.systemRow);
    EXPECT_FALSE(facts.selected);
    // The type is read trimmed and in any case; nothing else is a system row.
    for (const auto &[type, system] : {std::pair{"CALL_LOG", true}, std::pair{"call_log\n", true},
                                       std::pair{"systems", false}, std::pair{"text", false}, std::pair{"", false}})
        EXPECT_EQ(isSystemOrCallLogMessage(*make({"m", 0, QStringLiteral("b"), QString::fromLatin1(type)})), system)
            << type;
}

TEST(MessageRowFacts, TheKeyStaysWithTheEchoThroughTheServersCopy)
{
    Message echo = *make({"temp_1"});
    echo.tempId = QStringLiteral("temp_1");
    // Only the id changes when the server confirms the message. The key must come from tempId,
    // because a key taken from the id would turn the echo into a different row.
    Message confirmed = echo;
    confirmed.id = QStringLiteral("server-id");
    EXPECT_EQ(stableMessageKey(echo), stableMessageKey(confirmed));
    // The client's id takes precedence over tempId, which is still set here. A message with
    // neither falls back to its id, as "plain" shows.
    confirmed.clientMessageId = QStringLiteral("client-1");
    EXPECT_EQ(stableMessageKey(confirmed), QStringLiteral("client-1"));
    EXPECT_EQ(stableMessageKey(*make({"plain"})), QStringLiteral("plain"));
}

TEST(MessageRowFacts, AnEntranceIsForNewMessagesAndRecentOnesOnceTheOpeningSettled)
{
    struct Case {
        qint64 madeBeforeOpening; // seconds
        qint64 sinceOpening;      // milliseconds
        bool plays;
    };
    // The two rows at 100 seconds differ only in the time since opening: 500 ms is too early and
    // 1000 ms is enough. At 130 seconds the message is too old even then, and one made after the
    // opening needs no wait.
    const Case cases[] = {
        {-1, 0, true},    // made after the opening
        {100, 500, false}, // too soon after the opening
        {100, 1000, true},
        {130, 1000, false},
    };
    // The opening is at second 1000, so the messages are made at seconds 1001, 900 and 870, all
    // after kNoon.
    const qint64 opened = kNoon + 1000 * kSecond;
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.madeBeforeOpening << " s, " << c.sinceOpening << " ms");
        const MessagePtr message = make({"m", 1000 - c.madeBeforeOpening});
        // sinceOpening is in milliseconds and the clock in microseconds, hence the factor of 1000.
        EXPECT_EQ(entranceTimeQualifies(*message, opened, opened + c.sinceOpening * 1000), c.plays);
    }
}

} // namespace row_facts_test
} // namespace velmina
