// Messages entering the one store: echoes replaced, duplicates silent,
// order kept, the chat preview and unread count, expiry and the cleared-time
// boundary.

#include "chats_test_support.h"

#include "state/messages/messages_state.h"
#include "state/session/session_state.h"
#include "storage/record_files.h"

namespace velmina::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Feeds hand-built message maps through storeMessage and reads the outcome from three places: the
// one list that mixes the messages of all chats, the preview and unread count on the chat records,
// and the version counters. The tests start from the two private chats that SetUp loads, and kAnna
// stands for the account's own user. Message times are offsets from the fixture's clock, and the
// tests on expiry and delayed saving advance that same clock instead of waiting.
class MessageStoreTest : public ChatsTest {
protected:
    void SetUp() override
    {
        // A failed ASSERT only leaves the function it stands in, so without this wrapper a broken
        // base SetUp would still go on to load().
        ASSERT_NO_FATAL_FAILURE(ChatsTest::SetUp());
        // Both chats have to be listed before a message arrives: the tests dereference chatById()
        // unchecked, and a message of an unlisted chat leaves the list alone.
        load(Json::array({privateChat(kChatB), privateChat(kChatG)}));
    }
    // A message `offset` seconds from now.
    Json soon(const QString &id, const QString &chatId, const QString &sender, qint64 offset, const char *content = "привет")
    {
        Json map = messageMap(id, chatId, sender, 0, content);
        // Writes over the map's own time with one counted from the test clock in microseconds: an
        // offset of 5 adds 5'000'000, and a negative offset lies in the past.
        map["createdAt"] = formatIsoDateTime(DateTimeUs::fromMicros(clock.nowMicros() + offset * 1'000'000)).toStdString();
        return map;
    }
    // Gives the ids in the store's own order across all chats, so comparing the list checks order
    // as well as presence.
    QStringList storedIds()
    {
        QStringList ids;
        for (const MessagePtr &m : messages())
            ids << m->id;
        return ids;
    }
};

TEST_F(MessageStoreTest, TheServersCopyReplacesTheEchoNamedByItsTemporaryIdInPlace)
{
    chats().storeMessage(message(soon(QStringLiteral("temp_1"), kChatB, kAnna, 0, "раз")));
    chats().storeMessage(message(soon(QStringLiteral("s2"), kChatB, kBoris, 1)));
    // The server's time is 5 s, later than s2 at 1 s. Placed by time, s1 would come second; the
    // expected order s1, s2 shows that it takes over the echo's slot.
    chats().storeMessage(message(soon(QStringLiteral("s1"), kChatB, kAnna, 5, "раз")),
                         {.replaceTempId = QStringLiteral("temp_1")});
    EXPECT_EQ(storedIds(), (QStringList{QStringLiteral("s1"), QStringLiteral("s2")}));
    const MessagePtr confirmed = messages().byId(QStringLiteral("s1"));
    // The echo's id lives on in both fields, although this test sets neither on the incoming map.
    EXPECT_EQ(confirmed->tempId, QStringLiteral("temp_1"));
    EXPECT_EQ(confirmed->clientMessageId, QStringLiteral("temp_1"));
}

TEST_F(MessageStoreTest, AnEchoWithoutIdentityIsMatchedOnlyWithinOneHundredTwentySeconds)
{
    struct Case {
        qint64 offset;
        bool replaces;
    };
    // The limit is exclusive and works in both directions: 119 s before or after the echo still
    // matches, 120 s does not.
    for (const Case c : {Case{119, true}, Case{-119, true}, Case{120, false}, Case{-120, false}}) {
        // Empties the store, so that what the previous case left cannot match or be counted.
        chats().replaceMessages({});
        chats().storeMessage(message(soon(QStringLiteral("temp_9"), kChatB, kAnna, 0, "текст")));
        // No replaceTempId is passed, so the match has to come from the messages' own data.
        chats().storeMessage(message(soon(QStringLiteral("srv"), kChatB, kAnna, c.offset, "текст")));
        EXPECT_EQ(messages().length(), c.replaces ? 1 : 2) << c.offset;
        // Length 1 alone could also mean that the incoming copy was dropped; the echo's id must be
        // gone exactly when a replacement is expected.
        EXPECT_EQ(messages().indexOf(QStringLiteral("temp_9")) < 0, c.replaces) << c.offset;
    }
    // Another text is another message.
    chats().replaceMessages({});
    chats().storeMessage(message(soon(QStringLiteral("temp_9"), kChatB, kAnna, 0, "текст")));
    // One second apart is well inside the window, so the text is what keeps these two separate.
    chats().storeMessage(message(soon(QStringLiteral("srv"), kChatB, kAnna, 1, "другой")));
    EXPECT_EQ(messages().length(), 2);
}

TEST_F(MessageStoreTest, TheSameMessageTwiceNotifiesOnce)
{
    const Json map = soon(QStringLiteral("s1"), kChatB, kBoris, 0);
    chats().storeMessage(message(map));
    const int before = notifications;
    const qint64 version = chats().messagesVersion();
    // countUnread keeps its default here, so it is the recognised duplicate, not the option, that
    // holds the unread count at 1 instead of 2.
    chats().storeMessage(message(map));
    EXPECT_EQ(notifications, before);
    EXPECT_EQ(chats().messagesVersion(), version);
    EXPECT_EQ(chats().chatById(kChatB)->unreadCount, 1);
}

TEST_F(MessageStoreTest, AnEditKeepsReadersAndNeverLowersViews)
{
    Json map = soon(QStringLiteral("s1"), kChatG, kBoris, 0);
    map["readBy"] = Json::array({"u1", "u2"});
    map["views"] = 7;
    chats().storeMessage(message(map));
    // The edit arrives knowing less than the store: no readers and 3 views against 7. The content
    // is taken from it, while u1 and u2 stay and the higher view count wins.
    map["readBy"] = Json::array();
    map["views"] = 3;
    map["content"] = "исправлено";
    // The id is already stored and this is an edit, so it is sent in without counting towards
    // unread.
    chats().storeMessage(message(map), {.countUnread = false});
    const MessagePtr stored = messages().byId(QStringLiteral("s1"));
    EXPECT_EQ(stored->content, QStringLiteral("исправлено"));
    EXPECT_EQ(stored->readBy->size(), 2u);
    EXPECT_EQ(stored->views, 7);
}

// The copy that arrives again is kept as it came when what is known of the
// message adds nothing to it; else a record with both is made.
TEST_F(MessageStoreTest, AMessageKnownWithNothingMoreIsKeptAsItArrived)
{
    const Json arrived = soon(QStringLiteral("s1"), kChatG, kBoris, 0);
    struct Case {
        const char *name;
        std::function<void(Json &known)> change;
        bool keptAsArrived;
    };
    // Each case gives the stored side at most one thing that the arriving copy lacks, so a failure
    // points at a single field.
    const Case cases[] = {
        {"the same", [](Json &) {}, true},
        {"read by someone", [](Json &known) { known["readBy"] = Json::array({"u1"}); }, false},
        {"more views", [](Json &known) { known["views"] = 4; }, false},
        {"read", [](Json &known) { known["isRead"] = true; }, false},
        {"its echo's id", [](Json &known) { known["clientMessageId"] = "temp_5"; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts again from the arrived map, so the changes of earlier cases do not add up.
        Json known = arrived;
        c.change(known);
        const MessagePtr incoming = message(arrived);
        const MessagePtr stored = message(known);
        const MessagePtr merged = ChatsState::mergeWithStored(incoming, *stored);
        // Compares the pointers, not the contents: true means the incoming record itself came back
        // and no new one was made.
        EXPECT_EQ(merged == incoming, c.keptAsArrived);
        // These hold for both outcomes: a record kept as it arrived already equals the stored one
        // in these fields, and a newly made one has taken them over.
        EXPECT_EQ(merged->readBy, stored->readBy);
        EXPECT_EQ(merged->views, stored->views);
        EXPECT_EQ(merged->isRead, stored->isRead);
        EXPECT_EQ(merged->clientMessageId, stored->clientMessageId);
    }
}

TEST_F(MessageStoreTest, InsertionKeepsTimeOrderAndArrivalOrderAmongEqualTimes)
{
    chats().storeMessage(message(soon(QStringLiteral("a"), kChatB, kBoris, 10)));
    chats().storeMessage(message(soon(QStringLiteral("b"), kChatG, kBoris, 30)));
    chats().storeMessage(message(soon(QStringLiteral("c"), kChatB, kBoris, 10)));
    chats().storeMessage(message(soon(QStringLiteral("d"), kChatG, kBoris, 5)));
    chats().storeMessage(message(soon(QStringLiteral("e"), kChatB, kBoris, 30)));
    // By time this is d 5, a 10, c 10, b 30, e 30. Among equals c goes behind a, and e behind b,
    // because they arrived later; the chat plays no part in the order.
    EXPECT_EQ(storedIds(), (QStringList{"d", "a", "c", "b", "e"}));
    // The older one is stored but does not become the preview.
    EXPECT_EQ(chats().chatById(kChatG)->lastMessage->id, u"b");
}

TEST_F(MessageStoreTest, UnreadCountsFollowTheOpenChatTheSenderAndTheReaders)
{
    // With kChatG open, a message from someone else counts as seen at once, so its unread count
    // stays 0.
    AppStateTestAccess::setOpenChat(*state, kChatG);
    chats().storeMessage(message(soon(QStringLiteral("g1"), kChatG, kBoris, 0)));
    EXPECT_EQ(chats().chatById(kChatG)->unreadCount, 0);

    chats().storeMessage(message(soon(QStringLiteral("b1"), kChatB, kBoris, 1)));
    chats().storeMessage(message(soon(QStringLiteral("b2"), kChatB, kAnna, 2)));
    Json read = soon(QStringLiteral("b3"), kChatB, kBoris, 3);
    // Readers come as objects with an "_id" here and as plain id strings in the tests above; both
    // forms have to be understood.
    read["readBy"] = Json::array({Json{{"_id", kAnna.toStdString()}}});
    chats().storeMessage(message(read));
    chats().storeMessage(message(soon(QStringLiteral("b4"), kChatB, kBoris, 4)), {.countUnread = false});
    // Only b1 counts: b2 is kAnna's own, b3 already names her among its readers, and b4 is stored
    // with countUnread off.
    EXPECT_EQ(chats().chatById(kChatB)->unreadCount, 1);
}

TEST_F(MessageStoreTest, ASelfDestructingMessageExpiresAndThePreviewFallsBack)
{
    chats().storeMessage(message(soon(QStringLiteral("s1"), kChatB, kBoris, 0)));
    Json brief = soon(QStringLiteral("s2"), kChatB, kBoris, 1);
    // The end is set 5 s from the clock's present time, not from the message's createdAt, which is
    // 1 s ahead.
    brief["destroyedAt"] = formatIsoDateTime(DateTimeUs::fromMicros(clock.nowMicros() + 5'000'000)).toStdString();
    chats().storeMessage(message(brief));
    EXPECT_EQ(chats().chatById(kChatB)->lastMessage->id, u"s2");
    EXPECT_TRUE(chats().hasExpiryTimer(QStringLiteral("s2")));
    // Lands exactly on destroyedAt, so the message must go at that moment and not just after it.
    clock.advance(seconds(5));
    EXPECT_EQ(storedIds(), (QStringList{"s1"}));
    EXPECT_EQ(chats().chatById(kChatB)->lastMessage->id, u"s1");

    // Already expired on arrival: it takes its echo with it.
    chats().storeMessage(message(soon(QStringLiteral("temp_5"), kChatB, kAnna, 0)));
    Json gone = soon(QStringLiteral("s3"), kChatB, kAnna, 0);
    gone["destroyed"] = true;
    // The message itself is not stored, yet replaceTempId must still be honoured, or temp_5 would
    // stay in the list.
    chats().storeMessage(message(gone), {.replaceTempId = QStringLiteral("temp_5")});
    EXPECT_EQ(storedIds(), (QStringList{"s1"}));
}

TEST_F(MessageStoreTest, AMessageAtTheClearedTimeIsDroppedAndOneMicrosecondLaterIsStored)
{
    const qint64 cleared = clock.nowMicros();
    // The boundary passes through ISO text, as the message times do, so the text must keep
    // microseconds for the next two cases to differ.
    chats().onChatCleared(kChatB, formatIsoDateTime(DateTimeUs::fromMicros(cleared)));
    for (const qint64 delta : {0, 1}) {
        Json map = messageMap(QStringLiteral("m") + QString::number(delta), kChatB, kBoris, 0);
        // soon() counts in whole seconds, too coarse here, so the time is written directly: m0
        // equals the boundary and is dropped, m1 lies 1 µs past it and stays.
        map["createdAt"] = formatIsoDateTime(DateTimeUs::fromMicros(cleared + delta)).toStdString();
        chats().storeMessage(message(map));
    }
    EXPECT_EQ(storedIds(), (QStringList{"m1"}));
}

TEST_F(MessageStoreTest, HiddenAndDeletingMessagesAreNotStoredAndADeletionForEveryoneHidesForGood)
{
    chats().hideMessageIds(kChatB, {QStringLiteral("h1")});
    chats().setDeleting(QStringLiteral("d1"), true);
    chats().storeMessage(message(soon(QStringLiteral("h1"), kChatB, kBoris, 0)));
    chats().storeMessage(message(soon(QStringLiteral("d1"), kChatB, kBoris, 0)));
    EXPECT_TRUE(storedIds().isEmpty());

    // x1 is stored normally first, so the deletion below has a record to take out as well as an id
    // to hide.
    chats().storeMessage(message(soon(QStringLiteral("x1"), kChatB, kBoris, 0)));
    Json deleted = soon(QStringLiteral("x1"), kChatB, kBoris, 0);
    deleted["deletedForEveryone"] = true;
    chats().storeMessage(message(deleted));
    EXPECT_TRUE(storedIds().isEmpty());
    EXPECT_TRUE(chats().hiddenIds(kChatB).contains(QStringLiteral("x1")));
    // x1 was the only message stored in kChatB, so no older one can become the preview and it ends
    // up null.
    EXPECT_FALSE(chats().chatById(kChatB)->lastMessage);
}

TEST_F(MessageStoreTest, AMessageOfAnUnlistedChatIsStoredWithoutTouchingTheList)
{
    const auto before = chats().chats();
    chats().storeMessage(message(soon(QStringLiteral("z1"), QStringLiteral("c-other"), kBoris, 0)));
    EXPECT_EQ(storedIds(), (QStringList{"z1"}));
    EXPECT_EQ(chats().chats(), before);
    // The id is passed with spaces around it, and the lookup must still find z1.
    EXPECT_TRUE(state->session().hasMessage(QStringLiteral("c-other"), QStringLiteral(" z1 ")));
}

TEST_F(MessageStoreTest, PerChatVersionsMoveOnlyForTheChatsTouched)
{
    chats().storeMessage(message(soon(QStringLiteral("s1"), kChatB, kBoris, 0)));
    const qint64 epoch = chats().messagesEpoch();
    const qint64 b = chats().chatMessagesVersion(kChatB);
    chats().storeMessage(message(soon(QStringLiteral("s2"), kChatG, kBoris, 0)));
    EXPECT_EQ(chats().chatMessagesVersion(kChatB), b);
    EXPECT_EQ(chats().messagesEpoch(), epoch);
    // With no chat named, no single chat's counter can carry the change, so the epoch moves for
    // all of them.
    chats().removeMessage(QStringLiteral("s1")); // a change naming no chat
    chats().commitMessagesVersion();
    EXPECT_EQ(chats().messagesEpoch(), epoch + 1);
    // kChatG's own counter reads 0 after the epoch step, so a reader has to compare the epoch
    // together with the chat's version.
    EXPECT_EQ(chats().chatMessagesVersion(kChatG), 0);
}

TEST_F(MessageStoreTest, ABurstIsSavedOnceTheChatListAfter300MsAndTheChatAfter500MsFromItsLastMessage)
{
    clock.advance(seconds(1)); // the list load's own save is behind us
    const QString key = QStringLiteral("cached_chats_v2_") + kAnna;
    // With the record gone, finding the key again proves that a new save was written.
    state->records()->remove(key);
    for (const char *id : {"s1", "s2", "s3"}) {
        chats().storeMessage(message(soon(QString::fromLatin1(id), kChatB, kBoris, 0)));
        // 250 ms is shorter than both delays, so each message must push both saves back. Counted
        // from s1, the list would be saved at 300 ms, in the middle of the burst.
        clock.advance(milliseconds(250));
    }
    // The last message came 250 ms ago.
    clock.advance(milliseconds(49));
    EXPECT_FALSE(state->records()->getString(key));
    clock.advance(milliseconds(1));
    ASSERT_TRUE(state->records()->getString(key));
    EXPECT_EQ(parseJson(state->records()->getString(key)->toUtf8())->at("chats")[0]["lastMessage"]["_id"], "s3");
    // The clock stands 300 ms after s3; 199 ms more makes 499, still pending, and the next one
    // reaches 500.
    clock.advance(milliseconds(199));
    EXPECT_TRUE(state->messages().warmSavePending(kChatB));
    clock.advance(milliseconds(1));
    EXPECT_FALSE(state->messages().warmSavePending(kChatB));
    EXPECT_FALSE(state->messages().warmSavePending(kChatG));
}

} // namespace
} // namespace velmina::testing
