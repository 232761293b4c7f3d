// Messages the socket reports: every payload shape reaches the store, the
// preview and the unread count; a message of an unknown chat reloads the
// list; deletions hide every identity of a message, mask what quotes it and
// lower the unread count once.

#include "chats_test_support.h"

namespace velmina::testing {
namespace {


// Checks how messages and deletions change the chat state, along two routes. The tests on this
// fixture have `control` emit socket events to Anna's session, so they wait in processEventsUntil
// until the effect shows. The tests on DeletionTest load a short list and call the handlers of
// `chats()` directly, so they check right after the call. Both routes end in the same places: the
// message store, the listed chat's last message and unread count, and the ids kept as hidden.
class IncomingOverSocketTest : public ChatsTest {
protected:
    void SetUp() override
    {
        connectedOnSeededServer();
    }
};

TEST_F(IncomingOverSocketTest, EveryPayloadShapeLandsInTheStoreThePreviewAndTheUnreadCount)
{
    const std::string chat = kServerChat.toStdString();
    // Names no chat on purpose: each case adds the chat id in the place it tests. The content
    // equals the id.
    const auto body = [&](const char *id) {
        return Json{{"sender", kBoris.toStdString()}, {"content", id}, {"type", "text"}, {"_id", id}};
    };
    // Takes the map by value, so the erase touches only this copy.
    const auto without = [](Json map, const char *key) {
        map.erase(key);
        return map;
    };
    Json chatObject = body("aaaaaaaaaaaaaaaaaaaaaa05");
    chatObject["chat"] = Json{{"_id", chat}};
    Json idElsewhere = without(body("aaaaaaaaaaaaaaaaaaaaaa06"), "_id");
    idElsewhere["messageId"] = "aaaaaaaaaaaaaaaaaaaaaa06";
    idElsewhere["chat_id"] = chat;
    // The ids differ in their last digits, 01 to 06, so no case can pass on a message that an
    // earlier one stored. The fourth case keeps both the message id and the chat id beside "data",
    // not inside it.
    const struct {
        const char *event;
        Json payload;
        const char *id;
    } cases[] = {
        {"receive_message", [&] { Json m = body("aaaaaaaaaaaaaaaaaaaaaa01"); m["chatId"] = chat; return m; }(),
         "aaaaaaaaaaaaaaaaaaaaaa01"},
        {"message", Json{{"message", body("aaaaaaaaaaaaaaaaaaaaaa02")}, {"chatId", chat}}, "aaaaaaaaaaaaaaaaaaaaaa02"},
        {"receive_message", Json{{"data", {{"message", body("aaaaaaaaaaaaaaaaaaaaaa03")}, {"chatId", chat}}}},
         "aaaaaaaaaaaaaaaaaaaaaa03"},
        {"receive_message", Json{{"data", without(body("aaaaaaaaaaaaaaaaaaaaaa04"), "_id")},
                                 {"messageId", "aaaaaaaaaaaaaaaaaaaaaa04"}, {"chat_id", chat}},
         "aaaaaaaaaaaaaaaaaaaaaa04"},
        {"receive_message", chatObject, "aaaaaaaaaaaaaaaaaaaaaa05"},
        {"message", idElsewhere, "aaaaaaaaaaaaaaaaaaaaaa06"},
    };
    // The cases share one session and nothing is reset between them, so the count climbs from 1 to
    // 6. A payload counted twice, or not at all, fails at its own case.
    int expectedUnread = 0;
    for (const auto &c : cases) {
        ASSERT_EQ(control.emitTo(kAnna, QString::fromLatin1(c.event), Json::array({c.payload})), 1);
        const QString id = QString::fromLatin1(c.id);
        // The event arrives through the event loop; looking in the store straight after the emit
        // would be too early.
        ASSERT_TRUE(processEventsUntil([&] { return messages().byId(id) != nullptr; })) << c.id;
        ++expectedUnread;
        // Looked up anew for each case: listed chats are immutable records that a change replaces,
        // so a pointer kept from before would still show the old count.
        const ChatPtr listed = chats().chatById(kServerChat);
        EXPECT_EQ(messages().byId(id)->chatId, kServerChat) << c.id;
        EXPECT_EQ(listed->lastMessage->id, id) << c.id;
        EXPECT_EQ(listed->unreadCount, expectedUnread) << c.id;
    }
}

TEST_F(IncomingOverSocketTest, AMessageOfAnUnknownChatIsStoredAndReloadsTheList)
{
    // Taken before the emit, because the list may already have been requested while connecting;
    // only a further request proves the reload.
    const int before = requestsTo(QStringLiteral("GET /api/chats"));
    const Json message{{"_id", "bbbbbbbbbbbbbbbbbbbbbb01"}, {"chatId", "unknown-chat"}, {"sender", kBoris.toStdString()},
                       {"content", "новый чат"}};
    control.emitTo(kAnna, QStringLiteral("receive_message"), Json::array({message}));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/chats")) > before; }));
    EXPECT_NE(messages().byId(QStringLiteral("bbbbbbbbbbbbbbbbbbbbbb01")), nullptr);
}

TEST_F(IncomingOverSocketTest, AnEditNeverCountsAsUnreadAndAnEditDeletedForEveryoneDeletes)
{
    Json message{{"_id", "cccccccccccccccccccccc01"}, {"chatId", kServerChat.toStdString()},
                 {"sender", kBoris.toStdString()}, {"content", "раз"}};
    // The store does not hold this message yet, so the edit itself adds it. That is the case where
    // it could be mistaken for a new message and counted.
    control.emitTo(kAnna, QStringLiteral("message_edited"), Json::array({Json{{"message", message}}}));
    ASSERT_TRUE(processEventsUntil([&] { return messages().byId(QStringLiteral("cccccccccccccccccccccc01")) != nullptr; }));
    EXPECT_EQ(chats().chatById(kServerChat)->unreadCount, 0);

    message["deletedForEveryone"] = true;
    control.emitTo(kAnna, QStringLiteral("message_edited"), Json::array({Json{{"message", message}}}));
    // The wait above saw the message in the store, so a null here can only mean that it was
    // removed.
    ASSERT_TRUE(processEventsUntil([&] { return messages().byId(QStringLiteral("cccccccccccccccccccccc01")) == nullptr; }));
    EXPECT_TRUE(chats().isHiddenId(kServerChat, QStringLiteral("cccccccccccccccccccccc01")));
}

class DeletionTest : public ChatsTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp only returns from that function; without this check
        // the lines below would run on a half-made state.
        ASSERT_NO_FATAL_FAILURE(ChatsTest::SetUp());
        Json group = privateChat(kChatG);
        group["type"] = "group";
        load(Json::array({privateChat(kChatB), group}));
    }
};

TEST_F(DeletionTest, TheSameMessageInTheStoreAndAsThePreviewLowersTheUnreadCountOnce)
{
    // Boris is not the signed-in user, so both messages count as unread. m2 is the later one and
    // becomes the preview.
    chats().storeMessage(message(messageMap(QStringLiteral("m1"), kChatB, kBoris, 1)));
    chats().storeMessage(message(messageMap(QStringLiteral("m2"), kChatB, kBoris, 2)));
    ASSERT_EQ(chats().chatById(kChatB)->unreadCount, 2);
    const int before = notifications;
    // With an empty chat id the chat has to be found from the message. m2 is both in the store and
    // the preview, yet the count goes from 2 to 1, not to 0, and the preview falls back to m1.
    chats().onMessageDeleted(QString(), QStringLiteral("m2"));
    EXPECT_EQ(chats().chatById(kChatB)->unreadCount, 1);
    EXPECT_EQ(chats().chatById(kChatB)->lastMessage->id, QStringLiteral("m1"));
    EXPECT_GT(notifications, before);
    // Read and own messages never lower it; it never goes below 0.
    Json own = messageMap(QStringLiteral("m3"), kChatB, kAnna, 3);
    chats().storeMessage(message(own));
    chats().onMessageDeleted(kChatB, QStringLiteral("m3"));
    EXPECT_EQ(chats().chatById(kChatB)->unreadCount, 1);
    chats().onMessageDeleted(kChatB, QStringLiteral("m1"));
    // The first call takes the count from 1 to 0; the repeat finds the message already deleted and
    // must leave it at 0.
    chats().onMessageDeleted(kChatB, QStringLiteral("m1"));
    EXPECT_EQ(chats().chatById(kChatB)->unreadCount, 0);
}

TEST_F(DeletionTest, ADeletionThatMatchesNothingAndNamesNoChatChangesNothing)
{
    chats().storeMessage(message(messageMap(QStringLiteral("m1"), kChatB, kBoris, 1)));
    // Both values are read after the store call, which may move them itself.
    const int before = notifications;
    const qint64 version = chats().messagesVersion();
    chats().onMessageDeleted(QString(), QStringLiteral("nothing"));
    EXPECT_EQ(notifications, before);
    EXPECT_EQ(chats().messagesVersion(), version);
}

TEST_F(DeletionTest, DeletingByAnEchosTemporaryIdRemovesTheEchoAndHidesAllItsIds)
{
    Json echo = messageMap(QStringLiteral("temp_5"), kChatB, kAnna, 1);
    echo["clientMessageId"] = "client-5";
    chats().storeMessage(message(echo));
    // The store knows the echo as temp_5, while the deletion names its client id, so the match has
    // to go through clientMessageId.
    chats().onMessageDeleted(kChatB, QStringLiteral("client-5"));
    EXPECT_EQ(messages().byId(QStringLiteral("temp_5")), nullptr);
    for (const char *id : {"temp_5", "client-5"})
        EXPECT_TRUE(chats().isHiddenId(kChatB, QString::fromLatin1(id))) << id;
}

TEST_F(DeletionTest, RepliesAndPinNoticesNamingTheDeletedMessageAreMaskedAndItsPinGoes)
{
    // The quoted message was never in the store: the chat named it.
    Json reply = messageMap(QStringLiteral("r1"), kChatG, kBoris, 5, "ответ");
    reply["replyTo"] = Json{{"_id", "gone"}, {"content", "секрет"}};
    Json notice = messageMap(QStringLiteral("n1"), kChatG, kBoris, 6, "sys_msg_pinned");
    notice["type"] = "system";
    notice["systemMeta"] = Json{{"targetMessageId", "gone"}, {"targetType", "text"}, {"targetText", "секрет"}};
    Json other = messageMap(QStringLiteral("r2"), kChatG, kBoris, 7, "другой");
    // The counterpart to "gone": this id is missing from the store too, but nobody deleted it.
    // Masking must follow the deletion, not mere absence.
    other["replyTo"] = "absent-only";
    for (const Json &map : {reply, notice, other})
        chats().storeMessage(message(map));
    // Pins the message about to be deleted and one that stays, so the check below can tell
    // dropping one pin from clearing the list.
    chats().onPinnedMessagesUpdate(kChatG, Json::array({Json{{"messageId", "gone"}}, Json{{"messageId", "r2"}}}));

    chats().onMessageDeleted(kChatG, QStringLiteral("gone"));

    const MessagePtr masked = messages().byId(QStringLiteral("r1"));
    EXPECT_EQ(readText(*masked->replyTo, {"content"}), QStringLiteral("Сообщение удалено"));
    // Only the quote is masked; the reply's own text stays.
    EXPECT_EQ(masked->content, QStringLiteral("ответ"));
    const Json meta = *messages().byId(QStringLiteral("n1"))->systemMeta;
    EXPECT_EQ(readText(meta, {"targetType"}), QStringLiteral("deleted"));
    // The key has to go altogether: changing the type alone would leave the deleted text in the
    // notice.
    EXPECT_FALSE(meta.contains("targetText"));
    // A message only absent from the store is quoted as it was.
    EXPECT_EQ(*messages().byId(QStringLiteral("r2"))->replyTo, Json("absent-only"));
    const Json pinned = *chats().chatById(kChatG)->pinnedMessages;
    ASSERT_EQ(pinned.size(), 1u);
    EXPECT_EQ(ChatsState::pinnedMessageIdOf(pinned[0]), QStringLiteral("r2"));
    EXPECT_TRUE(messages().byId(QStringLiteral("r2"))->isPinned);
    // A masked notice comes back as the same map.
    EXPECT_EQ(chats().pinTargetOf(kChatG, QStringLiteral("sys_msg_pinned"), meta), meta);
}

TEST_F(DeletionTest, AnEmptyPinnedListLeavesNoPinnedMessage)
{
    chats().storeMessage(message(messageMap(QStringLiteral("p1"), kChatG, kBoris, 1)));
    // Here messageId is an object with its own _id, where the test above gave a plain string; both
    // forms must lead to the message.
    chats().onPinnedMessagesUpdate(kChatG, Json::array({Json{{"messageId", Json{{"_id", "p1"}}}}}));
    EXPECT_TRUE(messages().byId(QStringLiteral("p1"))->isPinned);
    chats().onPinnedMessagesUpdate(kChatG, Json::array());
    EXPECT_FALSE(messages().byId(QStringLiteral("p1"))->isPinned);
    // The list is present but empty, which differs from a chat whose pins are unknown, where
    // pinnedMessages holds no value.
    EXPECT_TRUE(chats().chatById(kChatG)->pinnedMessages->empty());
}

} // namespace
} // namespace velmina::testing
