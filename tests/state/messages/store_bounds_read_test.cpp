// The store's bounds (chats that may not leave memory stay) and reads:
// "mark_read" repeated while unconfirmed, the REST read as the fallback,
// pending reads that survive a restart and belong to their account.

#include "state/chats/chats_test_support.h"

#include "state/messages/messages_state.h"
#include "state/session/session_state.h"
#include "storage/message_warm_cache.h"
#include "storage/pending_upload_store.h"

namespace velmina::testing {
namespace {

using std::chrono::milliseconds;

// Runs `task`; `stale` once it ended as a late answer.
QCoro::Task<> markStale(QCoro::Task<> task, bool &stale)
{
    // Other exceptions pass through, and a task that ends normally leaves `stale` false, so a test
    // waiting for it fails instead of taking a normal end for a late answer. `stale` is a
    // reference and must outlive the task.
    try {
        co_await std::move(task);
    } catch (const StaleAnswer &) {
        stale = true;
    }
}


class StoreBoundsTest : public ChatsTest {
protected:
    MessagesState &area() { return state->messages(); }
    // Stores `count` messages by Boris, with times rising with the index. The ids carry the chat's
    // id so that chats do not collide: chat "c0" with no prefix gives "c0-0", "c0-1" and so on.
    void fill(const QString &chatId, int count, const char *prefix = "")
    {
        for (int i = 0; i < count; ++i)
            chats().storeMessage(message(messageMap(chatId + QStringLiteral("-%1%2").arg(QString::fromLatin1(prefix)).arg(i),
                                                    chatId, kBoris, i)));
    }
    bool inMemory(const QString &chatId) { return chats().hasMessagesOf(chatId); }
};

TEST_F(StoreBoundsTest, TheLeastRecentlyTouchedChatsLeaveButTheOpenLoadingAndEchoChatsStay)
{
    // Nine chats, touched in this order; the first three may not leave.
    for (int i = 0; i < 9; ++i)
        fill(QStringLiteral("c%1").arg(i), 2);
    // c0 was filled first, which would put it at the front of the line to leave; being open is
    // what keeps it.
    AppStateTestAccess::setOpenChat(*state, QStringLiteral("c0"));
    chats().storeMessage(message(messageMap(QStringLiteral("temp_9"), QStringLiteral("c1"), kAnna, 9)));
    chats().storeMessage(message(messageMap(QStringLiteral("temp_file_9"), QStringLiteral("c2"), kAnna, 9)));
    // Trimming waits for this delay after the messages are stored, so up to here the nine chats
    // are still in memory.
    clock.advance(MessagesState::kTrimDelay);

    for (const char *kept : {"c0", "c1", "c2"})
        EXPECT_TRUE(inMemory(QString::fromLatin1(kept))) << kept;
    int left = 0;
    for (int i = 0; i < 9; ++i)
        left += inMemory(QStringLiteral("c%1").arg(i)) ? 1 : 0;
    // Nine less the three that went: c0, c1 and c2 stay as exceptions, c6 to c8 as the most
    // recently touched.
    EXPECT_EQ(left, 6);
    // The oldest that could go went: c3 to c5 (c1 and c2 were touched last).
    for (const char *gone : {"c3", "c4", "c5"})
        EXPECT_FALSE(inMemory(QString::fromLatin1(gone))) << gone;
    // Eviction also resets the loaded mark; otherwise opening the chat again would take its
    // missing messages for a loaded history.
    EXPECT_FALSE(chats().historyLoaded(QStringLiteral("c3")));
    EXPECT_GE(state->warmCache().pendingWriteCount(), 3) << "evicted chats go to the warm cache";
}

TEST_F(StoreBoundsTest, OneBigChatThatIsNotOpenLeavesWhole)
{
    // A single chat is well within the number of chats that may stay, so here it is the number of
    // messages that makes it leave.
    fill(QStringLiteral("big"), 6001);
    clock.advance(MessagesState::kTrimDelay);
    EXPECT_FALSE(inMemory(QStringLiteral("big")));
    // The chat is not cut down to a size that fits: none of its messages remain.
    EXPECT_EQ(messages().length(), 0);
}

TEST_F(StoreBoundsTest, TheWarmCacheShowsACachedChatAtOnceAndNothingAfterAnAccountSwitch)
{
    Json cached = Json::array();
    for (int i = 0; i < 30; ++i)
        cached.push_back(messageMap(QStringLiteral("w%1").arg(i), kChatB, kBoris, i));
    state->warmCache().scheduleWrite(kAnna, kChatB, {cached.begin(), cached.end()});
    // The cache does not write when asked but after this delay on the test clock, so without the
    // advance there would be nothing to read.
    clock.advance(MessageWarmCache::kWriteDelay);
    // The write runs on a worker thread; wait until it has landed.
    bool landed = false;
    for (int i = 0; i < 200 && !landed; ++i) {
        // Counts as landed when the 30 entries can be read back. The predicate below is never
        // true, so each round spends its full wait on events before the next read.
        landed = runTask(state->warmCache().read(kAnna, kChatB)).size() == 30;
        if (!landed)
            processEventsUntil([] { return false; }, 20);
    }
    ASSERT_TRUE(landed);

    runTask(area().showWarmCachedMessages(kChatB, std::nullopt));
    EXPECT_EQ(messages().messagesOf(kChatB).size(), 30);
    EXPECT_FALSE(area().hasMoreHistory(kChatB)) << "30 cached messages are less than a page";

    // Another account takes over while the cache is read: the show ends as
    // stale and nothing is shown.
    chats().replaceMessages({});
    chats().setHistoryLoaded(kChatB, false);
    bool stale = false;
    spawnDetached(markStale(area().showWarmCachedMessages(kChatB, std::nullopt), stale));
    // Runs before control returns to the event loop, so the read started for Anna gets its answer
    // while Boris is signed in.
    signIn(kBoris, {tokenFor(kBoris), QStringLiteral("r")});
    ASSERT_TRUE(processEventsUntil([&] { return stale; }));
    EXPECT_EQ(messages().length(), 0);
}

// The ids in the chat's warm cache once they are `expected`; what they
// were when the writes did not land in time.
QStringList cachedIdsOnce(AppState &state, const QString &chatId, const QStringList &expected)
{
    QStringList ids;
    // The writes run on a worker thread.
    processEventsUntil([&] {
        // The predicate runs again and again, so each round starts from an empty list; the ids
        // would otherwise pile up and never match.
        ids.clear();
        for (const Json &entry : runTask(state.warmCache().read(kAnna, chatId)))
            ids << readText(entry, {"_id"});
        // A list comparison, so the order of the cached messages counts as well as their ids.
        return ids == expected;
    });
    // Returned in either case, so a failed expectation prints the ids found and not merely that
    // time ran out.
    return ids;
}

// What the user may no longer read leaves the warm cache too: a message
// that expired and a history the server closed to the user.
TEST_F(StoreBoundsTest, AnExpiredMessageAndAClosedHistoryLeaveTheWarmCache)
{
    // Two delays in a row: the first lets the state hand the chat to the cache, the second lets
    // the cache write it. The write's delay starts when the first has run out, hence two advances.
    const auto written = [&] {
        clock.advance(MessagesState::kWarmSaveDelay);
        clock.advance(MessageWarmCache::kWriteDelay);
    };
    Json expiring = messageMap(QStringLiteral("x1"), kChatB, kBoris, 0);
    // 5,000,000 µs is 5 s ahead on the test clock. The delays passed in written() have to stay
    // below that, or x1 would expire before it is first found in the cache.
    expiring["destroyedAt"] = formatIsoDateTime(DateTimeUs::fromMicros(clock.nowMicros() + 5'000'000)).toStdString();
    chats().storeMessage(message(expiring));
    chats().storeMessage(message(messageMap(QStringLiteral("x2"), kChatB, kBoris, 1)));
    written();
    ASSERT_EQ(cachedIdsOnce(*state, kChatB, {QStringLiteral("x1"), QStringLiteral("x2")}),
              (QStringList{QStringLiteral("x1"), QStringLiteral("x2")}));

    // Some time has already passed in written(), so another 5 s is certain to cross the expiry.
    clock.advance(std::chrono::seconds(5));
    ASSERT_FALSE(messages().byId(QStringLiteral("x1")));
    written();
    EXPECT_EQ(cachedIdsOnce(*state, kChatB, {QStringLiteral("x2")}), QStringList{QStringLiteral("x2")});

    // Empties the chat as a closed history does; the save that follows must replace the cached
    // copy with an empty one, not skip the chat for having no messages.
    chats().dropChatHistory(kChatB);
    written();
    EXPECT_EQ(cachedIdsOnce(*state, kChatB, {}), QStringList());
}

// A cached upload placeholder comes back only while its upload is on record.
TEST_F(StoreBoundsTest, ACachedUploadPlaceholderShowsWhileItsUploadIsOnRecord)
{
    const Json cached = Json::array({messageMap(QStringLiteral("w1"), kChatB, kBoris, 0),
                                     messageMap(QStringLiteral("temp_file_a"), kChatB, kAnna, 1),
                                     messageMap(QStringLiteral("temp_file_b"), kChatB, kAnna, 2)});
    state->warmCache().scheduleWrite(kAnna, kChatB, {cached.begin(), cached.end()});
    clock.advance(MessageWarmCache::kWriteDelay);
    ASSERT_EQ(cachedIdsOnce(*state, kChatB, {QStringLiteral("w1"), QStringLiteral("temp_file_a"), QStringLiteral("temp_file_b")})
                  .size(),
              3);
    runTask(state->pendingUploads().update(kAnna, Json{{"id", "temp_file_a"}, {"chatId", kChatB.toStdString()}}));
    // This upload is on record too, but under another chat. The id alone is not enough: the record
    // must name the chat being shown.
    runTask(state->pendingUploads().update(kAnna, Json{{"id", "temp_file_b"}, {"chatId", "another-chat"}}));

    runTask(area().showWarmCachedMessages(kChatB, std::nullopt));
    EXPECT_TRUE(messages().byId(QStringLiteral("w1")));
    EXPECT_TRUE(messages().byId(QStringLiteral("temp_file_a")));
    EXPECT_FALSE(messages().byId(QStringLiteral("temp_file_b")));
}

// Opens on a chat with three messages by Boris, loaded into the store. The load matters because a
// read is sent as a cursor, the id of the newest message held, kept in `lastId`.
class ReadTest : public ChatsTest {
protected:
    void SetUp() override
    {
        connectedOnSeededServer();
        const Json answer = control.post(QStringLiteral("/__test/messages"),
                                         Json{{"chatId", kServerChat.toStdString()},
                                              {"senderId", kBoris.toStdString()},
                                              {"count", 3}});
        lastId = readTextList(answer, {"ids"}).back();
        runTask(state->messages().loadChatHistory(kServerChat));
    }
    MessagesState &area() { return state->messages(); }
    int marks() { return eventsReceived("mark_read"); }
    int restReads() { return requestsTo(QStringLiteral("POST /api/chats/:id/read")); }
    QString lastId;
};

TEST_F(ReadTest, MarkReadRepeatsWhileUnconfirmedAndTheRecordSurvivesARestart)
{
    // Cuts off both ways a read can be confirmed: the socket event goes unanswered and the REST
    // read gets 503. They stay cut through the repeats, until the reset further down.
    control.post(QStringLiteral("/__test/socket/fault"), Json{{"event", "mark_read"}, {"times", -1}});
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "POST /api/chats/:id/read"}, {"status", 503}, {"times", -1}});
    // The padding is trimmed before the id is used, so the open chat, the read and its cursor go
    // by the plain id.
    area().setActiveChat(QStringLiteral("  ") + kServerChat + QStringLiteral(" "));
    EXPECT_EQ(state->openChatId(), kServerChat);
    // The counter drops to zero at once, without waiting for a confirmation that does not come
    // here.
    EXPECT_EQ(chats().chatById(kServerChat)->unreadCount, 0);
    ASSERT_TRUE(processEventsUntil([&] { return marks() == 1 && restReads() >= 1; }));
    clock.advance(MessagesState::kReadRepeatFirst);
    ASSERT_TRUE(processEventsUntil([&] { return marks() == 2; }));
    // Both delays count from the first send, so after the first has passed just the difference is
    // left to wait.
    clock.advance(MessagesState::kReadRepeatSecond - MessagesState::kReadRepeatFirst);
    ASSERT_TRUE(processEventsUntil([&] { return marks() == 3; }));
    const Json last = control.receivedEvents(QStringLiteral("mark_read")).back();
    EXPECT_EQ(readText(last["args"][0], {"lastMessageId"}), lastId);
    // Three sends without an answer leave the read queued, which is what the restart below depends
    // on.
    EXPECT_EQ(area().pendingReads().value(kServerChat), lastId);

    // The next run restores the read and sends it when the socket connects.
    control.post(QStringLiteral("/__test/reset"));
    // A new state over the same data: what it knows of the read can come from the record alone.
    make(TestServer::instance().origin());
    signInConnected(kAnna);
    state->session().onSocketConnect();
    ASSERT_TRUE(processEventsUntil([&] { return area().pendingReads().isEmpty(); }));
    // Either way of sending will do, since the socket and the REST read go out side by side and
    // whichever answers first confirms.
    EXPECT_GE(marks() + restReads(), 1);
}

TEST_F(ReadTest, TheRestReadConfirmsWhenTheSocketNeverAnswers)
{
    control.post(QStringLiteral("/__test/socket/fault"), Json{{"event", "mark_read"}, {"times", -1}});
    area().setActiveChat(kServerChat);
    ASSERT_TRUE(processEventsUntil([&] { return area().pendingReads().isEmpty(); }));
    EXPECT_EQ(restReads(), 1);
    // Goes past the first repeat time as well as the second; the wait after it gives a repeat sent
    // by mistake time to reach the server and be counted.
    clock.advance(MessagesState::kReadRepeatSecond);
    processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(marks(), 1) << "a confirmed read is not repeated";
}

TEST_F(ReadTest, AnAccountNeverSendsNorErasesAnotherAccountsPendingReads)
{
    control.post(QStringLiteral("/__test/socket/fault"), Json{{"event", "mark_read"}, {"times", -1}});
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "POST /api/chats/:id/read"}, {"status", 503}, {"times", -1}});
    area().markChatRead(kServerChat);
    ASSERT_TRUE(processEventsUntil([&] { return restReads() >= 1; }));

    signIn(kBoris, tokensFor(kBoris));
    // Taken once Boris is signed in, so Anna's own attempts are in the count already and a further
    // send would be one made under his account.
    const int before = restReads() + marks();
    area().flushPendingReadCursors();
    area().markChatRead(QStringLiteral("nothing-stored")); // Boris's own record is written
    processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(restReads() + marks(), before);
    EXPECT_TRUE(area().pendingReads().isEmpty());

    signIn(kAnna, tokensFor(kAnna));
    // Survives both Boris's flush and the writing of his record, because the reads are kept by
    // account within one record.
    EXPECT_EQ(area().pendingReads().value(kServerChat), lastId) << "Anna's read is still hers";
}

TEST_F(ReadTest, AnotherReadersReceiptMarksTheCoveredMessages)
{
    // The view count comes as text in a map keyed by message id, and the stored message has to
    // hold it as the number 17.
    control.emitTo(kAnna, QStringLiteral("messages_read_update"),
                   Json::array({Json{{"chatId", kServerChat.toStdString()}, {"userId", kBoris.toStdString()},
                                     {"readThroughMessageId", lastId.toStdString()}, {"viewsMap", {{lastId.toStdString(), "17"}}}}}));
    ASSERT_TRUE(processEventsUntil([&] {
        // The pointer is checked first because the predicate runs on each round of events and must
        // not depend on the message being there.
        const MessagePtr m = messages().byId(lastId);
        return m && m->views == 17;
    }));
}

} // namespace
} // namespace velmina::testing

namespace velmina::testing {
namespace {

class OpenChatTest : public ChatsTest {};

TEST_F(OpenChatTest, TheNotesChatOpensWithoutARoomAndABlankIdIsNoChat)
{
    MessagesState &area = state->messages();
    area.setActiveChat(ChatsState::kLocalNotesId);
    EXPECT_EQ(state->openChatId(), ChatsState::kLocalNotesId);
    // The notes chat is local, so opening it starts neither the periodic refresh nor a reconnect.
    EXPECT_FALSE(area.activeChatRefreshRunning());
    EXPECT_FALSE(state->session().socketReconnectDueMicros().has_value());

    // With the socket down a chat asks for a reconnect 250 ms out.
    area.setActiveChat(QStringLiteral(" c-boris "));
    EXPECT_EQ(state->openChatId(), kChatB);
    EXPECT_TRUE(area.activeChatRefreshRunning());
    ASSERT_TRUE(state->session().socketReconnectDueMicros().has_value());
    // An exact comparison works because the test clock has not moved since the chat was opened:
    // due time is now plus the delay.
    EXPECT_EQ(*state->session().socketReconnectDueMicros(),
              std::chrono::duration_cast<Duration>(clock.monotonic() + MessagesState::kJoinDelayWhenDown).count());

    // Closing names the chat it is meant for, so a late close for one chat leaves a different open
    // chat alone.
    area.clearActiveChat(QStringLiteral("another"));
    EXPECT_EQ(state->openChatId(), kChatB);
    // Trims to an empty id, which closes the open chat and ends its refresh instead of opening a
    // chat without a name.
    area.setActiveChat(QStringLiteral("  "));
    EXPECT_EQ(state->openChatId(), std::nullopt);
    EXPECT_FALSE(area.activeChatRefreshRunning());
}

TEST_F(OpenChatTest, ListenersHearEachOpenChatOnceAndItsEndAtAnAccountSwitch)
{
    makeOnServer();
    signIn(kAnna, tokensFor(kAnna));
    std::vector<std::optional<QString>> heard;
    // The connection ends with this object. It is declared after `heard` and so destroyed before
    // it, and the lambda cannot write to a list that is gone.
    const QObject listening; // the state outlives the test's locals
    QObject::connect(state.get(), &AppState::openChatNotifier, &listening,
                     [&](const std::optional<QString> &chatId) { heard.push_back(chatId); });
    MessagesState &area = state->messages();
    area.setActiveChat(kChatB);
    area.setActiveChat(QStringLiteral(" c-boris ")); // the same chat
    // The account switch closes the open chat by itself, with no clearActiveChat call, and
    // listeners get an empty value.
    signIn(kBoris, tokensFor(kBoris));
    // Exactly two entries: the second setActiveChat trims to the chat already open and is not
    // announced again.
    EXPECT_EQ(heard, (std::vector<std::optional<QString>>{kChatB, std::nullopt}));
}

TEST_F(OpenChatTest, ComposerInsertsReachTheChatScreenUntilTheStateIsDisposed)
{
    QStringList inserted;
    const QObject listening; // the state outlives the test's locals
    QObject::connect(state.get(), &AppState::composerInsertions, &listening,
                     [&](const QString &text) { inserted << text; });
    state->requestComposerInsert(QStringLiteral("/start"));
    state->dispose();
    // After dispose() the request is dropped, neither delivered nor kept for later, so the list
    // still holds the first text alone.
    state->requestComposerInsert(QStringLiteral("late"));
    EXPECT_EQ(inserted, QStringList{QStringLiteral("/start")});
}

} // namespace
} // namespace velmina::testing
