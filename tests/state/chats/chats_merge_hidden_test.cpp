// Server records merged into known ones, pinned entries, chat updates and
// history clears; the hidden and cleared records kept per account.

#include "chats_test_support.h"

#include "config/preferences.h"
#include "storage/record_files.h"
#include "utils/atomic_file.h"

namespace velmina::testing {
namespace {

// The update's participants list is read by the kind of chat already known. In a private chat a
// list that names one user is taken as partial and the known peer stays; in a group the sent list
// replaces the old one.
TEST_F(ChatsTest, AChatUpdateNamingOnlyTheUserKeepsThePrivatePeerButNotAGroupsMembers)
{
    Json group{{"_id", kChatG.toStdString()}, {"type", "group"},
               {"participants", Json::array({userMap(kAnna), userMap(kBoris)})}};
    load(Json::array({privateChat(kChatB), group}));
    // Both chats get the same one-user list without a type, so the different counts below, 2 and
    // 1, come from the record each chat already has.
    for (const QString &id : {kChatB, kChatG})
        chats().onChatUpdatedRealtime(Json{{"_id", id.toStdString()}, {"participants", Json::array({userMap(kAnna)})}});
    EXPECT_EQ(chats().chatById(kChatB)->participants.size(), 2u);
    EXPECT_EQ(chats().chatById(kChatG)->participants.size(), 1u);

    // A message request the user sent keeps the server's list as it is.
    chats().onChatUpdatedRealtime(Json{{"_id", kChatB.toStdString()},
                                       {"participants", Json::array({userMap(kAnna)})},
                                       {"messageRequest", {{"status", "pending"}, {"requester", kAnna.toStdString()}}}});
    // The request is pending and its requester is the signed-in user, so the peer is not put back
    // and the count drops from 2 to 1.
    EXPECT_EQ(chats().chatById(kChatB)->participants.size(), 1u);
}

// A field missing from an update means "unchanged", not "empty", and a chat marked removed cannot
// come back through an update or a merge.
TEST_F(ChatsTest, AChatUpdateKeepsWhatItDoesNotCarryAndIgnoresRemovedChats)
{
    Json chat = privateChat(kChatB);
    chat["lastMessage"] = messageMap(QStringLiteral("m1"), kChatB, kBoris, 10);
    chat["pinnedMessages"] = Json::array({Json{{"messageId", "m1"}}});
    load(Json::array({chat}));
    // Carries nothing but the id and the new name. If missing fields were read as empty, the last
    // message and the pinned entry checked below would be lost.
    chats().onChatUpdatedRealtime(Json{{"_id", kChatB.toStdString()}, {"name", "Новое имя"}});
    const ChatPtr updated = chats().chatById(kChatB);
    EXPECT_EQ(updated->name, QStringLiteral("Новое имя"));
    ASSERT_TRUE(updated->lastMessage);
    EXPECT_EQ(updated->lastMessage->id, u"m1");
    EXPECT_EQ(updated->pinnedMessages->size(), 1u);

    Json group{{"_id", kChatG.toStdString()}, {"type", "group"}, {"participants", Json::array({userMap(kAnna), userMap(kBoris)})}};
    chats().onChatUpdatedRealtime(group);
    // The exception to keeping what is not carried: this update has no participants list either,
    // yet isMember false empties the two known members.
    chats().onChatUpdatedRealtime(Json{{"_id", kChatG.toStdString()}, {"isMember", false}});
    EXPECT_TRUE(chats().chatById(kChatG)->participants.empty());

    // This chat was not loaded, so the mark itself is what keeps it out of both entry paths. The
    // unmarked c-y, merged from the same kind of map, is the counterpart that gets in.
    chats().markRemoved(QStringLiteral("c-x"));
    chats().onChatUpdatedRealtime(privateChat(QStringLiteral("c-x")));
    EXPECT_FALSE(chats().chatById(QStringLiteral("c-x")));
    EXPECT_FALSE(chats().mergeChatMap(privateChat(QStringLiteral("c-x"))));
    EXPECT_TRUE(chats().mergeChatMap(privateChat(QStringLiteral("c-y"))));
    EXPECT_EQ(chats().chats().front()->id, u"c-y"); // a new chat goes to the top
}

// Hiding the newer last message, m2, leaves two outcomes, and the flag picks one: true gives the
// known chat's m1, false gives no message at all.
TEST_F(ChatsTest, AHiddenLastMessageFallsBackToTheKnownOneOnlyWhenAsked)
{
    // Neither this chat nor the fresh one is loaded into the state; the resolver works from the
    // two records passed to it and the hidden ids.
    const ChatPtr known = Chat::fromJson(
        [&] {
            Json chat = privateChat(kChatB);
            chat["lastMessage"] = messageMap(QStringLiteral("m1"), kChatB, kBoris, 10);
            return chat;
        }(),
        kAnna, clock);
    Json merged = privateChat(kChatB);
    merged["lastMessage"] = messageMap(QStringLiteral("m2"), kChatB, kBoris, 20);
    const ChatPtr fresh = Chat::fromJson(merged, kAnna, clock);
    // Hidden after both records were parsed, so the fresh chat still carries m2 as its last
    // message and the resolver has to check the hidden set itself.
    chats().hideMessageIds(kChatB, {QStringLiteral("m2")});
    EXPECT_EQ(chats().resolveMergedLastMessage(*known, *fresh, true)->id, u"m1");
    EXPECT_FALSE(chats().resolveMergedLastMessage(*known, *fresh, false));
}

TEST_F(ChatsTest, PinnedEntriesAreCompletedFromTheStoreThenFromTheirCacheAndHiddenOnesGo)
{
    load(Json::array({privateChat(kChatB)}));
    chats().storeMessage(Message::fromJson(messageMap(QStringLiteral("m1"), kChatB, kBoris, 10, "важное"), clock));
    // The entries carry bare ids. Only m1 has a stored message, so the two show a completed entry
    // next to one that cannot be completed.
    const Json entries = Json::array({Json{{"messageId", "m1"}}, Json{{"messageId", "m2"}}});
    Json hydrated = chats().hydratePinnedMessages(kChatB, entries, Json::array());
    EXPECT_EQ(hydrated[0]["messageId"]["content"], "важное");
    // An entry whose message is not known keeps its plain string id. A reader of the result must
    // accept both forms under messageId: a string or a whole message map.
    EXPECT_EQ(hydrated[1]["messageId"], "m2");

    chats().replaceMessages({}); // evicted from the store
    hydrated = chats().hydratePinnedMessages(kChatB, entries, Json::array());
    // The store is empty now, so the text has to come from what was kept for the pinned entry
    // earlier.
    EXPECT_EQ(hydrated[0]["messageId"]["content"], "важное");

    chats().hideMessageIds(kChatB, {QStringLiteral("m1")});
    hydrated = chats().hydratePinnedMessages(kChatB, entries, Json::array());
    // Hiding wins over the kept copy, and the entry is dropped rather than cut back to its id.
    // That moves m2 from place 1 to place 0, so the size is asserted before the entry is read.
    ASSERT_EQ(hydrated.size(), 1u);
    EXPECT_EQ(ChatsState::pinnedMessageIdOf(hydrated[0]), u"m2");
}

// The bound is inclusive: a message created exactly at the cleared time goes too. Of m10 and m20,
// clearing at 10 leaves m20, and clearing at 20 leaves nothing.
TEST_F(ChatsTest, AClearedTimeClearsOnlyWhenLater)
{
    load(Json::array({privateChat(kChatB)}));
    for (const qint64 s : {10, 20})
        chats().storeMessage(Message::fromJson(messageMap(QStringLiteral("m") + QString::number(s), kChatB, kBoris, s), clock));
    chats().applyHistoryClearedAt(kChatB, Json{{"historyClearedAt", at(10)}});
    EXPECT_EQ(messages().messagesOf(kChatB).size(), 1);
    EXPECT_EQ(chats().chatById(kChatB)->lastMessage->id, u"m20");
    const int before = notifications;
    // The same time under the other field name. Both fields are measured against one kept time,
    // and 10 is not later than 10, so listeners are not notified.
    chats().applyHistoryClearedAt(kChatB, Json{{"historyClearedForEveryoneAt", at(10)}});
    EXPECT_EQ(notifications, before);
    chats().applyHistoryClearedAt(kChatB, Json{{"historyClearedForEveryoneAt", at(20)}});
    EXPECT_EQ(messages().messagesOf(kChatB).size(), 0);
    // With the last message cleared, the chat itself stays listed and its preview becomes empty.
    EXPECT_FALSE(chats().chatById(kChatB)->lastMessage);
}

TEST_F(ChatsTest, HiddenSetsAndClearedTimesSurviveARestartOfTheAccount)
{
    // The ids are given out of alphabetical order, so the comparison after the restart also shows
    // that the order of hiding is kept.
    chats().hideMessageIds(kChatB, {QStringLiteral("b"), QStringLiteral("a")});
    // Hiding is followed by an explicit save here, while the cleared time below is expected back
    // without a separate save call.
    chats().saveHiddenMessages();
    chats().onChatCleared(kChatG, QString::fromStdString(at(5)));
    make(QStringLiteral("https://127.0.0.1:9"));
    signIn(kAnna, {tokenFor(kAnna), QStringLiteral("r")});
    EXPECT_EQ(chats().hiddenIds(kChatB), (QStringList{"b", "a"}));
    EXPECT_EQ(chats().clearedHistoryAt(kChatG)->micros, parseIsoDateTime(QString::fromStdString(at(5)))->micros);
}

// The record as it was written before it was made chat by chat: one tree of
// the table, in the table's order, dumped whole. Stored records are read
// back by that form.
QByteArray hiddenRecordAsOneTree(const QHash<QString, HiddenMessageSet> &hidden)
{
    // Starts as an object because a default Json would dump as null, while an empty table has to
    // give {}. The id lists start as arrays for the same reason: an empty set gives [].
    Json record = Json::object();
    // QHash promises no particular order, so the expected text must be made from the state's own
    // table. A table filled again from the same sets could be walked differently.
    for (auto it = hidden.constBegin(); it != hidden.constEnd(); ++it) {
        Json ids = Json::array();
        for (const QString &id : it->order)
            ids.push_back(id.toStdString());
        appendNewField(record, it.key().toStdString(), std::move(ids));
    }
    return QByteArray::fromStdString(dumpJson(record));
}

// The saved record is byte for byte the one tree's dump, and the next start
// of the account reads every set back in its order; a second save before
// the first reached the disk leaves the newer text.
TEST_F(ChatsTest, TheHiddenRecordKeepsItsBytesAndReadsBack)
{
    using Sets = std::vector<std::pair<QString, QStringList>>;
    // A literal text is given where at most one chat is hidden and just one order is possible. For
    // several chats it is left empty, which skips the literal check and leaves the comparison with
    // the tree.
    const struct {
        const char *name;
        Sets sets;
        QByteArray expected; // when the order of the table does not matter
    } cases[] = {
        {"nothing hidden", {}, "{}"},
        {"one chat, ids needing escapes",
         {{QStringLiteral("c-\"q\\"), {QStringLiteral("a\nb"), QStringLiteral("ё"), QString(QChar(1))}}},
         "{\"c-\\\"q\\\\\":[\"a\\nb\",\"ё\",\"\\u0001\"]}"},
        {"several chats",
         {{kChatB, {QStringLiteral("m2"), QStringLiteral("m1")}},
          {kChatG, {QStringLiteral("temp_1")}},
          {QStringLiteral("c-\t/\u00e9"), {QStringLiteral("\"x\""), QStringLiteral("\\")}},
          {QStringLiteral("c-only-empty"), {QString()}}, // a set with nothing in it stays as []
          {QStringLiteral("c-many"), {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}}},
         {}},
    };
    // Each case signs in as a new user, hidden-user-1 and so on, so the sets of an earlier case
    // cannot show up in its record.
    int account = 0;
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        const QString user = QStringLiteral("hidden-user-%1").arg(++account);
        make(QStringLiteral("https://127.0.0.1:9"));
        signIn(user, {tokenFor(user), QStringLiteral("r")});
        for (const auto &[chatId, ids] : entry.sets)
            chats().hideMessageIds(chatId, ids);
        chats().saveHiddenMessages();
        const QString path =
            state->records()->filePathOf(QStringLiteral("hidden_messages_by_chat_user_") + user);
        // The record reaches the disk after the save call returns, so the file is read once the
        // pending writes are done.
        ASSERT_FALSE(runTask(state->records()->flushed()));
        const QByteArray saved = readWholeFile(path).value_or("(no file)");
        EXPECT_EQ(saved, hiddenRecordAsOneTree(ChatsStateTestAccess::hidden(chats())));
        if (!entry.expected.isEmpty()) {
            EXPECT_EQ(saved, entry.expected);
        }

        // With no sets, front() and back() would be undefined. With a single set both name the
        // same chat, which then gains both ids.
        if (!entry.sets.empty()) {
            // Saved twice more, the second before the first is on the disk:
            // the newer text is the one left.
            chats().hideMessageIds(entry.sets.front().first, {QStringLiteral("later")});
            chats().saveHiddenMessages();
            chats().hideMessageIds(entry.sets.back().first, {QStringLiteral("latest")});
            chats().saveHiddenMessages();
            ASSERT_FALSE(runTask(state->records()->flushed()));
            EXPECT_EQ(readWholeFile(path).value_or("(no file)"),
                      hiddenRecordAsOneTree(ChatsStateTestAccess::hidden(chats())));
        }

        // A copy, not the reference the accessor returns, because the table is needed after the
        // state is made anew.
        const QHash<QString, HiddenMessageSet> before = ChatsStateTestAccess::hidden(chats());
        make(QStringLiteral("https://127.0.0.1:9"));
        signIn(user, {tokenFor(user), QStringLiteral("r")});
        // The loop walks the earlier keys and would miss an added chat. It would also miss a lost
        // empty set, since an unknown chat gives an empty list as well.
        EXPECT_EQ(ChatsStateTestAccess::hidden(chats()).size(), before.size());
        for (auto it = before.constBegin(); it != before.constEnd(); ++it)
            EXPECT_EQ(chats().hiddenIds(it.key()), it->order) << it.key().toStdString();
    }
}

TEST_F(ChatsTest, TheFirstAccountAdoptsTheUnscopedRecordsAndNoOtherDoes)
{
    // Damaged values are dropped one by one: null and the empty string leave x and y in c1, and
    // c2, which is not a list, gives no ids without spooling c1.
    preferences.setString(QStringLiteral("hidden_messages_by_chat"),
                          QStringLiteral(R"({"c1": ["x", null, "", "y"], "c2": "not a list"})"));
    preferences.setString(QStringLiteral("cleared_history_at"),
                          QString::fromStdString(Json{{"c1", at(1)}, {"c2", "вчера"}}.dump()));
    // SetUp signed the user in before these records were written, so both restores are run again
    // by hand.
    chats().restoreHiddenMessages();
    chats().restoreClearedHistory();
    EXPECT_EQ(chats().hiddenIds(QStringLiteral("c1")), (QStringList{"x", "y"}));
    EXPECT_TRUE(chats().hiddenIds(QStringLiteral("c2")).isEmpty());
    EXPECT_TRUE(chats().clearedHistoryAt(QStringLiteral("c1")));
    EXPECT_FALSE(chats().clearedHistoryAt(QStringLiteral("c2")));
    // The adopting account is noted under its own key, which is how a later account can be told
    // apart from the first.
    EXPECT_EQ(preferences.getString(QStringLiteral("hidden_messages_by_chat_migration_owner_v1")), kAnna);

    make(QStringLiteral("https://127.0.0.1:9"));
    signIn(kBoris, {tokenFor(kBoris), QStringLiteral("r")});
    EXPECT_TRUE(chats().hiddenIds(QStringLiteral("c1")).isEmpty());
    EXPECT_FALSE(chats().clearedHistoryAt(QStringLiteral("c1")));
    // The unscoped record is still there after the adoption, so the second account's empty sets
    // are not due to a missing source.
    EXPECT_TRUE(preferences.getString(QStringLiteral("hidden_messages_by_chat")));
}

// A message is hidden by its id or by one of its identity strings: the copy
// the server sends of a send cancelled here stays out of the store and the
// preview.
TEST_F(ChatsTest, AMessageHiddenByItsTemporaryIdStaysOut)
{
    load(Json::array({privateChat(kChatB)}));
    chats().hideMessageIds(kChatB, {QStringLiteral("temp_9")});
    Json copy = messageMap(QStringLiteral("6650a1f0c0ffee0000000b01"), kChatB, kAnna, 10, "отменённое");
    // The copy has a server id that was not hidden; this field is its one link to the hidden
    // temp_9.
    copy["clientMessageId"] = "temp_9";
    chats().storeMessage(message(copy));
    EXPECT_FALSE(messages().byId(QStringLiteral("6650a1f0c0ffee0000000b01")));
    EXPECT_FALSE(chats().chatById(kChatB)->lastMessage);

    // Stored before it was hidden: the preview leaves it out all the same.
    Json earlier = messageMap(QStringLiteral("6650a1f0c0ffee0000000b02"), kChatB, kAnna, 20, "тоже");
    earlier["tempId"] = "temp_8";
    chats().storeMessage(message(earlier));
    chats().hideMessageIds(kChatB, {QStringLiteral("temp_8")});
    // The message went into the store while still visible, so this lookup has to apply the hidden
    // set itself, here matching by tempId.
    EXPECT_FALSE(chats().latestVisibleMessage(kChatB));
}

} // namespace
} // namespace velmina::testing
