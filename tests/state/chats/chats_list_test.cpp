// The chat list: single-flight loads with their back-off, removed and
// locally created chats across loads, the notes chat, hidden last messages
// and the cache.

#include "chats_test_support.h"

#include "config/preferences.h"
#include "state/messages/messages_state.h"
#include "storage/record_files.h"
#include "utils/worker.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QScopeGuard>
#include <QtCore/QSemaphore>
#include <QtCore/QThreadPool>
#include <algorithm>
#include <functional>

namespace velmina::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Raises `done` once the task has ended, and `stale` too when it ended as an
// answer its list had moved on from.
QCoro::Task<> markEnded(QCoro::Task<> task, bool &done, bool &stale)
{
    try {
        co_await std::move(task);
    } catch (const StaleAnswer &) {
        stale = true;
    }
    done = true;
}

class ChatsLoadTest : public ChatsTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        signIn(kAnna, tokensFor(kAnna));
    }
    int loads() { return requestsTo(QStringLiteral("GET /api/chats")); }
    void failNext(int times)
    {
        // A refusal the client does not retry by itself.
        control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/chats"}, {"status", 400}, {"times", times}});
    }
    void waitForLoads(int count) { ASSERT_TRUE(processEventsUntil([&] { return loads() >= count; })) << loads(); }
};

TEST_F(ChatsLoadTest, OverlappingCallsShareOneLoadAndALaterCallLoadsAgain)
{
    bool first = false;
    bool second = false;
    spawnDetached(markDone(chats().refreshChats(), first));
    spawnDetached(markDone(chats().refreshChats(), second));
    ASSERT_TRUE(processEventsUntil([&] { return first && second; }));
    EXPECT_EQ(loads(), 1);
    EXPECT_GT(chats().chats().size(), 1u);
    EXPECT_EQ(chats().chats().front()->id, ChatsState::kLocalNotesId);

    runTask(chats().refreshChats());
    EXPECT_EQ(loads(), 2);
}

TEST_F(ChatsLoadTest, ACallDuringALoadAskedBeforeALocalChangeLoadsAgainAfterIt)
{
    runTask(chats().refreshChats());
    const ChatPtr listed = chats().sortedChats()->front();
    bool first = false;
    bool second = false;
    spawnDetached(markDone(chats().refreshChats(), first));
    // Acknowledged by the server while the list is on its way.
    chats().replaceChat(listed->copyWith({.isMuted = !listed->isMuted}));
    spawnDetached(markDone(chats().refreshChats(), second));
    ASSERT_TRUE(processEventsUntil([&] { return first && second; }));
    EXPECT_EQ(loads(), 3);
}

TEST_F(ChatsTest, AListAskedForBeforeALocalChangeKeepsThatChatAsShown)
{
    const Json list = Json::array({privateChat(kChatB), privateChat(kChatG)});
    ChatsStateTestAccess::applyLoaded(chats(), list);
    const quint64 asked = ChatsStateTestAccess::localChanges(chats());
    ASSERT_TRUE(chats().replaceChat(chats().chatById(kChatB)->copyWith({.isMuted = true})));

    // The older answer leaves the changed chat alone; the other one is read.
    Json older = list;
    older[1]["name"] = "новое имя";
    ChatsStateTestAccess::applyAsked(chats(), older, asked);
    EXPECT_TRUE(chats().chatById(kChatB)->isMuted);
    EXPECT_EQ(chats().chatById(kChatG)->name, std::optional(QStringLiteral("новое имя")));

    // The same map again, or a newer answer, is read: the server's word wins.
    ChatsStateTestAccess::applyAsked(chats(), older, ChatsStateTestAccess::localChanges(chats()));
    EXPECT_FALSE(chats().chatById(kChatB)->isMuted);
}

const QString kFirst = QStringLiteral("6650a1f0c0ffee0000000a01");
const QString kSecond = QStringLiteral("6650a1f0c0ffee0000000a02");
const QString kThird = QStringLiteral("6650a1f0c0ffee0000000a03");

// Boris's chat as a list answer gives it: that last message, that count.
Json chatWithLast(const QString &lastId, qint64 unread)
{
    Json chat = privateChat(kChatB);
    chat["lastMessage"] = messageMap(lastId, kChatB, kBoris, 10);
    chat["unreadCount"] = unread;
    return chat;
}

// A list asked for before a message came in, the chat was read here and
// its pins changed over the socket answers from the server's state before
// them: those fields stay as shown, the rest is the answer's.
TEST_F(ChatsTest, AListAskedBeforeAnEventOrAReadKeepsWhatTheyChanged)
{
    Json older = Json::array({chatWithLast(kFirst, 1)});
    load(older);
    chats().storeMessage(message(messageMap(kFirst, kChatB, kBoris, 10)));
    const quint64 asked = ChatsStateTestAccess::localChanges(chats());

    chats().storeMessage(message(messageMap(kSecond, kChatB, kBoris, 20, "ещё")));
    state->messages().readChatToLatest(kChatB);
    chats().onPinnedMessagesUpdate(kChatB, Json::array({Json{{"messageId", kSecond.toStdString()}}}));
    older[0]["name"] = "новое имя";
    ChatsStateTestAccess::applyAsked(chats(), older, asked);

    const ChatPtr shown = chats().chatById(kChatB);
    ASSERT_TRUE(shown->lastMessage);
    EXPECT_EQ(shown->lastMessage->id, kSecond);
    EXPECT_EQ(shown->unreadCount, 0);
    ASSERT_TRUE(shown->pinnedMessages);
    EXPECT_EQ(shown->pinnedMessages->size(), 1u);
    EXPECT_EQ(shown->name, std::optional(QStringLiteral("новое имя")));
}

// A list asked for after a read here may still count what the server had
// not seen read yet: the read cursor sent from here covers it. A message
// after the cursor counts again.
TEST_F(ChatsTest, AReadChatStaysReadWhenTheServersCountCrossedTheRead)
{
    const Json answer = Json::array({chatWithLast(kSecond, 2)});
    load(answer);
    chats().storeMessage(message(messageMap(kSecond, kChatB, kBoris, 10)));
    state->messages().readChatToLatest(kChatB);
    ASSERT_EQ(chats().chatById(kChatB)->unreadCount, 0);

    load(answer);
    EXPECT_EQ(chats().chatById(kChatB)->unreadCount, 0);
    load(Json::array({chatWithLast(kFirst, 2)}));
    EXPECT_EQ(chats().chatById(kChatB)->unreadCount, 0) << "an older last message is read too";
    load(Json::array({chatWithLast(kThird, 1)}));
    EXPECT_EQ(chats().chatById(kChatB)->unreadCount, 1);
}

// The account's list is cleared while a load is under way: that load's
// answer belongs to the list that went and lands nowhere; a load asked for
// afterwards is one of its own.
TEST_F(ChatsLoadTest, ALoadAnsweredAfterTheListWasClearedLandsNowhere)
{
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/chats"}, {"afterRoute", true}, {"hold", true}});
    bool done = false;
    bool stale = false;
    spawnDetached(markEnded(chats().refreshChats(), done, stale));
    waitForLoads(1);
    chats().clearAccount(false);
    control.post(QStringLiteral("/__test/release"), Json{{"route", "GET /api/chats"}});
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_TRUE(stale); // the load ends as an answer its list moved on from
    EXPECT_TRUE(listedIds().isEmpty()) << listedIds().join(u' ').toStdString();
    EXPECT_FALSE(chats().lastLoadAt());
    EXPECT_FALSE(chats().retryPending());

    runTask(chats().refreshChats());
    EXPECT_EQ(loads(), 2);
    EXPECT_GT(chats().chats().size(), 1u);
}

// A chat that arrives while a list answer is on its way (an event, the
// support chat opened) is not in that answer, which was asked for before:
// it stays listed when the answer lands.
TEST_F(ChatsLoadTest, AChatThatArrivesWhileAnAnswerIsOnItsWayStaysListed)
{
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/chats"}, {"afterRoute", true}, {"hold", true}});
    bool done = false;
    bool stale = false;
    spawnDetached(markEnded(chats().refreshChats(), done, stale));
    waitForLoads(1);
    const QString arrived = QStringLiteral("6650a1f0c0ffee00000000f9");
    ASSERT_TRUE(chats().mergeChatMap(Json{{"_id", arrived.toStdString()}, {"type", "support"}, {"name", "Поддержка"}}));
    control.post(QStringLiteral("/__test/release"), Json{{"route", "GET /api/chats"}});
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_FALSE(stale);
    EXPECT_TRUE(chats().chatById(arrived)) << listedIds().join(u' ').toStdString();
}

// An answer's maps are read on a worker while the window stays free. What
// happens here meanwhile is what the answer lands in: a list cleared gets
// nothing of it, and a chat whose last message was hidden is read again
// rather than kept as the read found it.
TEST_F(ChatsLoadTest, WhatChangesWhileAnAnswerIsReadIsWhatItLandsIn)
{
    struct Case {
        const char *name;
        std::function<void(const ChatPtr &listed)> meanwhile;
        std::function<void(const ChatPtr &listed)> check;
        bool endsStale; // the load ends as an answer its list moved on from
    };
    const std::vector<Case> cases{
        {"the list is cleared", [this](const ChatPtr &) { chats().clearAccount(false); },
         [this](const ChatPtr &) {
             EXPECT_TRUE(listedIds().isEmpty()) << listedIds().join(u' ').toStdString();
             EXPECT_FALSE(chats().lastLoadAt());
         },
         true},
        {"the last message is hidden",
         [this](const ChatPtr &listed) { chats().hideMessageIds(listed->id, {listed->lastMessage->id}); },
         [this](const ChatPtr &listed) {
             const ChatPtr shown = chats().chatById(listed->id);
             ASSERT_TRUE(shown) << "the chat left the list";
             EXPECT_FALSE(shown->lastMessage && shown->lastMessage->id == listed->lastMessage->id);
         },
         false},
        {"an event changes its unread count", [this](const ChatPtr &listed) { chats().setUnreadCount(listed->id, 7); },
         [this](const ChatPtr &listed) {
             const ChatPtr shown = chats().chatById(listed->id);
             ASSERT_TRUE(shown) << "the chat left the list";
             EXPECT_EQ(shown->unreadCount, 7);
         },
         false},
    };
    // The pool's one thread is held, so the read waits until it is let go.
    QThreadPool &pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    const auto restore = qScopeGuard([&] { pool.setMaxThreadCount(threads); });
    runTask(chats().refreshChats());
    ASSERT_GT(chats().chats().size(), 1u);
    const QString chatId = chats().chats().back()->id;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        control.post(QStringLiteral("/__test/messages"),
                     Json{{"chatId", chatId.toStdString()}, {"senderId", kAnna.toStdString()}, {"count", 1}});
        runTask(chats().refreshChats());
        const ChatPtr listed = chats().chatById(chatId);
        ASSERT_TRUE(listed && listed->lastMessage);
        pool.setMaxThreadCount(1);
        QSemaphore held;
        pool.start([&held] { held.acquire(); });
        const quint64 reads = ChatsStateTestAccess::answerReads(chats());
        bool done = false;
        bool stale = false; // the cleared list's load ends so; the check says what landed
        spawnDetached(markEnded(chats().refreshChats(), done, stale));
        ASSERT_TRUE(processEventsUntil([&] { return ChatsStateTestAccess::answerReads(chats()) > reads; }));
        c.meanwhile(listed);
        held.release();
        ASSERT_TRUE(processEventsUntil([&] { return done; }));
        pool.setMaxThreadCount(threads);
        EXPECT_EQ(stale, c.endsStale);
        c.check(listed);
    }
}

TEST_F(ChatsLoadTest, FailuresRetryAfterTwoFourEightSecondsAndASuccessResetsTheDelay)
{
    failNext(3);
    runTask(chats().refreshChats());
    EXPECT_TRUE(chats().retryPending());
    for (const auto &[delay, expected] : {std::pair{seconds(2), 2}, std::pair{seconds(4), 3}, std::pair{seconds(8), 4}}) {
        clock.advance(delay - milliseconds(1));
        EXPECT_TRUE(chats().retryPending()) << "early at " << expected;
        clock.advance(milliseconds(1));
        waitForLoads(expected);
        ASSERT_TRUE(processEventsUntil([&] { return chats().retryPending() || chats().retryAttempt() == 0; }));
    }
    EXPECT_EQ(chats().retryAttempt(), 0);
    EXPECT_FALSE(chats().retryPending());

    // A failure while a retry waits schedules nothing more.
    failNext(2);
    runTask(chats().refreshChats());
    EXPECT_EQ(chats().retryAttempt(), 1);
    chats().scheduleChatSyncRetry();
    EXPECT_EQ(chats().retryAttempt(), 1);
    clock.advance(seconds(2));
    waitForLoads(6);
}

TEST_F(ChatsTest, RemovedChatsStayHiddenForTenMinutesUnlessARequestIsPending)
{
    chats().markRemoved(kChatB);
    load(Json::array({privateChat(kChatB), privateChat(kChatG)}));
    EXPECT_FALSE(listedIds().contains(kChatB));

    clock.advance(seconds(599));
    load(Json::array({privateChat(kChatB)}));
    EXPECT_FALSE(listedIds().contains(kChatB));
    clock.advance(seconds(2));
    load(Json::array({privateChat(kChatB)}));
    EXPECT_TRUE(listedIds().contains(kChatB));

    chats().markRemoved(kChatB);
    Json pending = privateChat(kChatB);
    pending["messageRequest"] = Json{{"status", "pending"}, {"requester", kBoris.toStdString()}};
    load(Json::array({pending}));
    EXPECT_TRUE(listedIds().contains(kChatB));
    EXPECT_FALSE(chats().isRecentlyRemovedChat(kChatB));
}

TEST_F(ChatsTest, ALocallyCreatedChatStaysBehindTheServersUntilTheServerKnowsIt)
{
    const Json local = privateChat(QStringLiteral("c-new"));
    chats().addLocallyCreated(Chat::fromJson(local, kAnna, clock));
    load(Json::array({privateChat(kChatB)}));
    EXPECT_EQ(listedIds(), (QStringList{ChatsState::kLocalNotesId, kChatB, QStringLiteral("c-new")}));

    load(Json::array({local, privateChat(kChatB)}));
    load(Json::array({privateChat(kChatB)}));
    EXPECT_EQ(listedIds(), (QStringList{ChatsState::kLocalNotesId, kChatB}));
}

TEST_F(ChatsTest, TheNotesChatIsFirstEvenWhenTheServerSendsOne)
{
    Json fake = privateChat(ChatsState::kLocalNotesId);
    fake["type"] = "group";
    load(Json::array({privateChat(kChatB), fake}));
    EXPECT_EQ(listedIds(), (QStringList{ChatsState::kLocalNotesId, kChatB}));
    EXPECT_EQ(chats().chats().front()->type, u"velmina_system");
}

// A long answer lands from its worker's read: the table of blocked chats
// and the notes chat's place come from what the worker found of each chat,
// and they are what a landing that looks at every chat makes.
TEST_F(ChatsTest, AnAnswerReadOnAWorkerListsItsBlocksAndTheNotesChatAsOneReadHere)
{
    const QString blocked = QStringLiteral("65b00000000000000000dd01");
    const QString open = QStringLiteral("65b00000000000000000dd02");
    const QString group = QStringLiteral("65b00000000000000000dd03");
    const auto answer = [&](bool blocks) {
        Json first = privateChat(blocked);
        first["blockedByMe"] = blocks;
        Json other = privateChat(group);
        other["type"] = "group";
        other["isBlocked"] = true; // a group's flag is not a block of a person
        return Json::array({first, privateChat(open), other});
    };
    struct Case {
        const char *name;
        bool notesInAnswer;
    };
    for (const Case &c : {Case{"the answer lacks the notes", false}, Case{"the answer names the notes", true}}) {
        SCOPED_TRACE(c.name);
        chats().clearAccount(false);
        chats().ensureLocalNotesChat();
        for (const bool blocks : {true, false}) {
            Json list = answer(blocks);
            if (c.notesInAnswer) {
                Json fake = privateChat(ChatsState::kLocalNotesId);
                fake["type"] = "group";
                list.push_back(fake);
            }
            ChatsStateTestAccess::ListRead read = ChatsStateTestAccess::readOnWorker(chats(), list);
            ChatsStateTestAccess::land(chats(), list, std::move(read));
            EXPECT_EQ(chats().isChatBlocked(blocked), blocks);
            EXPECT_FALSE(chats().isChatBlocked(open));
            EXPECT_FALSE(chats().isChatBlocked(group));
            EXPECT_EQ(listedIds(), (QStringList{ChatsState::kLocalNotesId, blocked, open, group}));
            EXPECT_EQ(chats().chats().front()->type, u"velmina_system");
        }
    }
}

TEST_F(ChatsTest, AChatWithOnlyTheUserIsNotListed)
{
    Json self = privateChat(QStringLiteral("c-self"));
    self["participants"] = Json::array({userMap(kAnna, "Анна")});
    load(Json::array({self, privateChat(kChatB)}));
    EXPECT_EQ(listedIds(), (QStringList{ChatsState::kLocalNotesId, kChatB}));
}

TEST_F(ChatsTest, AHiddenOrClearedLastMessageIsDroppedAndCountedOutOnce)
{
    struct Case {
        const char *name;
        QString sender;
        qint64 createdAt;
        bool hide;
        bool kept;
        qint64 unread;
    };
    chats().onChatCleared(kChatB, QString::fromStdString(at(100)));
    for (const Case &c : {Case{"hidden", kBoris, 500, true, false, 2}, Case{"hidden own", kAnna, 500, true, false, 3},
                          Case{"at the cleared time", kBoris, 100, false, false, 2},
                          Case{"after the cleared time", kBoris, 101, false, true, 3}}) {
        const QString id = QStringLiteral("m-") + QString::number(c.createdAt) + c.sender;
        if (c.hide)
            chats().hideMessageIds(kChatB, {id});
        Json chat = privateChat(kChatB);
        chat["lastMessage"] = messageMap(id, kChatB, c.sender, c.createdAt);
        chat["unreadCount"] = 3;
        load(Json::array({chat}));
        const ChatPtr listed = chats().chatById(kChatB);
        ASSERT_TRUE(listed) << c.name;
        EXPECT_EQ(static_cast<bool>(listed->lastMessage), c.kept) << c.name;
        EXPECT_EQ(listed->unreadCount, c.unread) << c.name;
    }
}

TEST_F(ChatsTest, TheCacheLeavesOutTheNotesAndIsReadBackFromARecordOrABareArray)
{
    load(Json::array({privateChat(kChatB), privateChat(kChatG)}));
    const QString key = QStringLiteral("cached_chats_v2_") + kAnna;
    EXPECT_FALSE(state->records()->getString(key));
    clock.advance(milliseconds(300));
    const std::optional<QString> text = state->records()->getString(key);
    ASSERT_TRUE(text);
    const Json record = *parseJson(text->toUtf8());
    ASSERT_EQ(record["chats"].size(), 2u);
    EXPECT_EQ(record["chats"][0]["_id"], kChatB.toStdString());
    EXPECT_TRUE(record.contains("savedAt"));

    for (const Json &stored : {record, record["chats"]}) {
        state->records()->setString(key, QString::fromStdString(stored.dump()));
        make(QStringLiteral("https://127.0.0.1:9"));
        signIn(kAnna, {tokenFor(kAnna), QStringLiteral("r")});
        const auto restored = [&] {
            QStringList ids = listedIds();
            ids.removeAll(ChatsState::kLocalNotesId); // the start-up may have put it first
            return ids;
        };
        // Read on a worker: the list shows it once read.
        EXPECT_TRUE(processEventsUntil([&] { return restored() == QStringList{kChatB, kChatG}; })) << restored().join(u',').toStdString();
        // A restore finds the list filled and leaves it alone.
        ChatsStateTestAccess::setChats(chats(), {});
        load(Json::array({privateChat(kChatG)}));
        chats().restoreCachedChats();
        EXPECT_EQ(listedIds(), (QStringList{ChatsState::kLocalNotesId, kChatG}));
    }
}

// The cache leaves out the records' null members, which a reader takes as
// absent, and keeps what the server sent as it was: a chat read back from it
// is the chat that was saved, to its last field.
TEST_F(ChatsTest, TheCacheLeavesOutEmptyMembersAndReadsEveryChatBackAsItWas)
{
    Json group{{"_id", kChatG.toStdString()},
               {"type", "group"},
               {"name", "Группа"},
               {"owner", userMap(kAnna, "Анна")},
               {"participants", Json::array({userMap(kAnna, "Анна"), userMap(kBoris)})},
               {"admins", Json::array({userMap(kAnna, "Анна")})},
               {"lastMessage", messageMap(QStringLiteral("m-last"), kChatG, kBoris, 30)},
               {"updatedAt", at(30)},
               {"unreadCount", 2},
               {"requireJoinApproval", false},
               {"slowMode", Json{{"seconds", 30}, {"until", nullptr}}},
               {"pinnedMessages", Json::array({Json{{"messageId", "m-pin"}, {"pinnedBy", nullptr}}})},
               {"messageRequest", Json{{"status", "accepted"}, {"note", nullptr}}}};
    load(Json::array({privateChat(kChatB), group}));
    std::vector<Json> saved;
    for (const ChatPtr &chat : chats().chats())
        if (chat->id != ChatsState::kLocalNotesId)
            saved.push_back(chat->toJson());
    const QString key = QStringLiteral("cached_chats_v2_") + kAnna;
    clock.advance(milliseconds(300));
    const std::optional<QString> text = state->records()->getString(key);
    ASSERT_TRUE(text);
    const Json record = *parseJson(text->toUtf8());
    const auto hasNull = [](const Json &object) {
        return object.is_object() &&
               std::any_of(object.begin(), object.end(), [](const Json &member) { return member.is_null(); });
    };
    for (const Json &chat : record["chats"]) {
        EXPECT_FALSE(hasNull(chat)) << chat.dump();
        EXPECT_FALSE(hasNull(chat["participants"][0])) << chat["participants"][0].dump();
        EXPECT_FALSE(hasNull(chat["administrativeStatus"]));
        if (chat.contains("lastMessage")) {
            EXPECT_FALSE(hasNull(chat["lastMessage"]));
            EXPECT_FALSE(hasNull(chat["lastMessage"]["sender"]));
        }
    }
    EXPECT_EQ(record["chats"][1]["messageRequest"], group["messageRequest"]);
    EXPECT_EQ(record["chats"][1]["slowMode"], group["slowMode"]);

    make(QStringLiteral("https://127.0.0.1:9"));
    signIn(kAnna, {tokenFor(kAnna), QStringLiteral("r")});
    const auto restored = [&] {
        std::vector<Json> list;
        for (const ChatPtr &chat : chats().chats())
            if (chat->id != ChatsState::kLocalNotesId)
                list.push_back(chat->toJson());
        return list;
    };
    ASSERT_TRUE(processEventsUntil([&] { return restored().size() == saved.size(); }));
    const std::vector<Json> read = restored();
    for (std::size_t i = 0; i < saved.size(); ++i)
        EXPECT_EQ(read[i], saved[i]) << read[i].dump() << "\n" << saved[i].dump();
}

// Older installs kept the cache in the preferences: the first start reads
// it there, moves it to its own file and drops it from the preferences; from
// then on the file is what is read.
TEST_F(ChatsTest, TheCacheAnOlderInstallKeptInThePreferencesMovesToItsFileOnce)
{
    const QString key = QStringLiteral("cached_chats_v2_") + kAnna;
    const auto recordOf = [](const QString &chatId) {
        return QString::fromStdString(Json{{"chats", Json::array({privateChat(chatId)})}}.dump());
    };
    const auto restoredIds = [&] {
        QStringList restored = listedIds();
        restored.removeAll(ChatsState::kLocalNotesId);
        return restored;
    };
    preferences.setString(key, recordOf(kChatB));
    make(QStringLiteral("https://127.0.0.1:9"));
    signIn(kAnna, {tokenFor(kAnna), QStringLiteral("r")});
    EXPECT_TRUE(processEventsUntil([&] { return restoredIds() == QStringList{kChatB}; })); // read on a worker
    EXPECT_FALSE(runTask(state->records()->flushed()));
    ASSERT_TRUE(processEventsUntil([&] { return !preferences.contains(key); }));
    EXPECT_TRUE(QFile::exists(state->records()->filePathOf(key)));

    preferences.setString(key, recordOf(kChatG)); // never read again
    make(QStringLiteral("https://127.0.0.1:9"));
    signIn(kAnna, {tokenFor(kAnna), QStringLiteral("r")});
    EXPECT_TRUE(processEventsUntil([&] { return !restoredIds().isEmpty(); }));
    EXPECT_EQ(restoredIds(), QStringList{kChatB});
}

// The cache's reads wait on a pool whose one thread is held until the test
// lets it go; the reads' answers come back through the loop in the order
// they were read.
class CachedListTest : public ChatsTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ChatsTest::SetUp());
        ChatsStateTestAccess::setCacheReadPool(chats(), &pool);
    }
    void TearDown() override
    {
        release();
        pool.waitForDone();
        if (state)
            ChatsStateTestAccess::setCacheReadPool(chats(), nullptr);
    }
    void hold()
    {
        pool.setMaxThreadCount(1);
        held = true;
        pool.start([this] { gate.acquire(); });
    }
    void release()
    {
        if (std::exchange(held, false))
            gate.release();
    }
    // Every read begun so far has come back and landed, or not.
    void drain() { runTask(runOnWorker<int>(pool, [] { return 0; })); }
    void cache(const QString &userId, const QStringList &chatIds)
    {
        Json list = Json::array();
        for (const QString &id : chatIds)
            list.push_back(privateChat(id, kBoris));
        state->records()->setString(QStringLiteral("cached_chats_v2_") + userId,
                                    QString::fromStdString(Json{{"chats", list}}.dump()));
    }
    QStringList cachedIds()
    {
        QStringList ids = listedIds();
        ids.removeAll(ChatsState::kLocalNotesId);
        return ids;
    }

    QThreadPool pool;
    QSemaphore gate;
    bool held = false;
};

TEST_F(CachedListTest, TheCacheIsReadOffTheWindowsThreadAndShownOnceRead)
{
    cache(kAnna, {kChatB, kChatG});
    hold();
    chats().restoreCachedChats();
    QCoreApplication::processEvents();
    // Nothing was read on this thread: the read waits for the pool's thread.
    EXPECT_EQ(cachedIds(), QStringList());
    release();
    drain();
    EXPECT_EQ(cachedIds(), (QStringList{kChatB, kChatG}));
}

// The list shown while the cache is read is not the account's whole list:
// a save asked meanwhile leaves the record as it was.
TEST_F(CachedListTest, ASaveWhileTheCacheIsReadKeepsTheCachedRecord)
{
    cache(kAnna, {kChatB, kChatG});
    const QString key = QStringLiteral("cached_chats_v2_") + kAnna;
    const std::optional<QString> before = state->records()->getString(key);
    hold();
    chats().restoreCachedChats();
    chats().saveChatsCache();
    EXPECT_EQ(state->records()->getString(key), before);
    release();
    drain();
    EXPECT_EQ(cachedIds(), (QStringList{kChatB, kChatG}));
}

// Once the server's list has replaced the cached one, nothing the list keeps
// holds a part of a replaced record: each piece of one left in use keeps
// the memory the whole cached list was read into from being given back.
TEST_F(CachedListTest, TheServersListLetsGoOfEveryPartOfTheCachedRecords)
{
    cache(kAnna, {kChatB, kChatG});
    hold();
    chats().restoreCachedChats();
    release();
    drain();
    ChatPtr cached = chats().chatById(kChatB); // looked up as the window does
    ASSERT_TRUE(cached);
    const std::weak_ptr<const Chat> record = cached;
    QString cachedId = cached->id;
    cached.reset();

    load(Json::array({privateChat(kChatG), privateChat(kChatB)}));

    EXPECT_TRUE(record.expired());
    EXPECT_TRUE(cachedId.isDetached()); // only this copy of its text is left
    // The lookups go on from the new list.
    const ChatPtr listed = chats().chatById(kChatB);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->id, kChatB);
    ASSERT_TRUE(chats().chatById(kChatG));
    EXPECT_EQ(chats().chatById(kChatG)->id, kChatG);
}

// A read of the cache lands only while nothing newer has: not in the next
// account, not over the server's list, not over a later read.
TEST_F(CachedListTest, AReadOvertakenByANewerListLandsNowhere)
{
    const QString kOther = QStringLiteral("6650a1f0c0ffee00000000a9");
    struct Case {
        const char *name;
        std::function<void()> meanwhile;
        QStringList shown;
    };
    const Case cases[] = {
        {"another account signed in", [&] { signIn(kOther, {tokenFor(kOther), QStringLiteral("r")}); }, {}},
        {"the server's list came", [&] { load(Json::array({privateChat(kChatG)})); }, {kChatG}},
        {"the cache read again",
         [&] {
             cache(kAnna, {kChatG});
             chats().restoreCachedChats();
         },
         {kChatG}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        cache(kAnna, {kChatB});
        hold();
        chats().restoreCachedChats();
        c.meanwhile();
        release();
        drain();
        EXPECT_EQ(cachedIds(), c.shown);
        // The next case's sign-in would read this record at once: it starts
        // from an empty one.
        cache(kAnna, {});
        TearDown();
    }
}

// A chat merged with the listed one is the server's record as read when the
// listed one adds nothing to it; what it adds makes a merged record.
TEST_F(ChatsTest, AMergeThatAddsNothingTakesTheServersRecordAsItIs)
{
    Json map = privateChat(kChatB);
    map["lastMessage"] = messageMap(QStringLiteral("m1"), kChatB, kBoris, 0);
    struct Case {
        const char *name;
        std::function<void(Json &known)> change;
        bool asServer;
    };
    const Case cases[] = {
        {"the same", [](Json &) {}, true},
        {"its pins known", [](Json &known) { known["pinnedMessages"] = Json::array({Json{{"messageId", "m0"}}}); }, false},
        {"its last message read", [](Json &known) { known["lastMessage"]["readBy"] = Json::array({"u1"}); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json knownMap = map;
        c.change(knownMap);
        const ChatPtr known = Chat::fromJson(knownMap, kAnna, clock);
        const ChatPtr server = Chat::fromJson(map, kAnna, clock);
        ASSERT_TRUE(known && server);
        const ChatMergeView::Merged merged = chats().mergeView().mergeWithListed(*known, *server);
        EXPECT_EQ(merged.asServer, c.asServer);
        if (c.asServer) {
            EXPECT_EQ(merged.chat.lastMessage, server->lastMessage);
            EXPECT_EQ(merged.chat.participants, server->participants);
        }
    }
}

// A long answer is merged on a worker with the list as it was when the
// answer came. That merge lands only where nothing it read has changed
// since: a chat replaced meanwhile, a message hidden or a read queued is
// merged again with what is shown now; the store's copy of a last message
// is laid over it where it lands.
TEST_F(ChatsTest, AMergeMadeOnAWorkerLandsOnlyWhereWhatItReadIsUnchanged)
{
    struct Case {
        const char *name;
        std::function<void(const QString &chatId, const Json &last)> before;    // before the answer is handed over
        std::function<void(const QString &chatId, const Json &last)> meanwhile; // while the worker merges
        std::function<void(const ChatPtr &landed, const ChatPtr &workers)> check;
    };
    const auto peerOf = [](const ChatPtr &chat) {
        const auto it = std::find_if(chat->participants.begin(), chat->participants.end(),
                                     [](const UserPtr &user) { return user->id == kBoris; });
        return it == chat->participants.end() ? nullptr : *it;
    };
    const auto nothing = [](const QString &, const Json &) {};
    const std::vector<Case> cases{
        {"nothing changes", nothing, nothing,
         [&](const ChatPtr &landed, const ChatPtr &workers) {
             EXPECT_EQ(landed, workers); // the worker's record, as it made it
             ASSERT_TRUE(peerOf(landed));
             EXPECT_TRUE(peerOf(landed)->avatar && peerOf(landed)->avatar->endsWith(u"/boris.png"));
         }},
        {"the store holds the last message as read",
         [this](const QString &, const Json &last) {
             Json read = last;
             read["readBy"] = Json::array({kAnna.toStdString()});
             chats().storeMessage(message(read), {.countUnread = false});
         },
         nothing,
         [](const ChatPtr &landed, const ChatPtr &) {
             ASSERT_TRUE(landed->lastMessage);
             EXPECT_TRUE(landed->lastMessage->isRead);
         }},
        {"the listed chat is replaced", nothing,
         [this, &peerOf](const QString &chatId, const Json &) {
             const ChatPtr listed = chats().chatById(chatId);
             std::vector<UserPtr> people = listed->participants;
             for (UserPtr &user : people)
                 if (user->id == kBoris)
                     user = user->copyWith({.avatar = QStringLiteral("/uploads/boris_new.png")});
             ASSERT_TRUE(chats().replaceChat(listed->copyWith({.participants = people})));
             ASSERT_TRUE(peerOf(chats().chatById(chatId))->avatar);
         },
         [&](const ChatPtr &landed, const ChatPtr &workers) {
             EXPECT_NE(landed, workers);
             ASSERT_TRUE(peerOf(landed));
             EXPECT_TRUE(peerOf(landed)->avatar && peerOf(landed)->avatar->endsWith(u"/boris_new.png"));
         }},
        {"its last message is hidden", nothing,
         [this](const QString &chatId, const Json &last) {
             chats().hideMessageIds(chatId, {QString::fromStdString(last["_id"].get<std::string>())});
         },
         [](const ChatPtr &landed, const ChatPtr &) { EXPECT_FALSE(landed->lastMessage); }},
        {"a read is queued up to its last message", nothing,
         [this](const QString &chatId, const Json &last) {
             state->messages().queuePendingRead(chatId, QString::fromStdString(last["_id"].get<std::string>()));
         },
         [](const ChatPtr &landed, const ChatPtr &workers) {
             ASSERT_TRUE(workers);
             EXPECT_EQ(workers->unreadCount, 2);
             EXPECT_EQ(landed->unreadCount, 0);
         }},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString chatId = QStringLiteral("65b0000000000000000000%1").arg(++n, 2, 10, QLatin1Char('0'));
        Json shown = privateChat(chatId);
        shown["participants"][1]["avatar"] = "/uploads/boris.png";
        shown["lastMessage"] = messageMap(QStringLiteral("65d00000000000000000%1a1").arg(n, 2, 10, QLatin1Char('0')), chatId, kBoris, 10);
        load(Json::array({shown}));
        Json answer = privateChat(chatId); // the peer without the picture the list knows
        const Json last = messageMap(QStringLiteral("65d00000000000000000%1b2").arg(n, 2, 10, QLatin1Char('0')), chatId, kBoris, 20);
        answer["lastMessage"] = last;
        answer["unreadCount"] = 2;
        const Json list = Json::array({answer});
        c.before(chatId, last);
        ChatsStateTestAccess::ListRead read = ChatsStateTestAccess::readOnWorker(chats(), list);
        const ChatPtr workers = ChatsStateTestAccess::mergedOnWorker(read, 0);
        ASSERT_TRUE(workers) << "the worker merged nothing";
        c.meanwhile(chatId, last);
        ChatsStateTestAccess::land(chats(), list, std::move(read));
        const ChatPtr landed = chats().chatById(chatId);
        ASSERT_TRUE(landed);
        c.check(landed, workers);
    }
}

// The worker that merges a long answer also makes the landing's tables (the
// places of the ids, the display order, what the next load reuses); the
// landing takes them only while they fit the list it made, whatever came
// meanwhile.
TEST_F(ChatsTest, AListLandedWithItsWorkersTablesIsFoundOrderedAndReusedAsOneMadeHere)
{
    const auto chatId = [](int i) { return QStringLiteral("65b00000000000000000aa%1").arg(i, 2, 10, QLatin1Char('0')); };
    const auto lastOf = [&](int i, qint64 at) {
        return messageMap(chatId(i) + QStringLiteral("m%1").arg(at), chatId(i), kBoris, at);
    };
    // Pinned, dated, undated and sorting alike, so that the order has ties.
    const auto answerAt = [&](qint64 shift) {
        Json list = Json::array();
        for (int i = 0; i < 6; ++i) {
            Json chat = privateChat(chatId(i));
            if (i != 4)
                chat["lastMessage"] = lastOf(i, i == 3 ? 30 + shift : 10 * i + shift);
            chat["isPinned"] = i == 5;
            if (i == 0)
                chat["pinnedMessages"] = Json::array(); // merged where it lands
            list.push_back(chat);
        }
        return list;
    };
    struct Case {
        const char *name;
        std::function<void(const Json &answer)> meanwhile;
        std::function<void()> check;
        int readAgain = -1; // a chat a message changed meanwhile: kept as shown, its next map read again
        bool takesTables = true;
    };
    const auto nothing = [](const Json &) {};
    const auto inOrder = [this] {
        std::vector<ChatPtr> ordered = chats().chats();
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const ChatPtr &a, const ChatPtr &b) { return ChatsState::comesBefore(*a, *b); });
        return ordered;
    };
    const std::vector<Case> cases{
        {"nothing comes", nothing, nullptr},
        {"the store holds a last message as read",
         [this](const Json &answer) {
             Json read = answer[1]["lastMessage"];
             read["readBy"] = Json::array({kAnna.toStdString()});
             chats().storeMessage(message(read), {.countUnread = false});
         },
         [&] {
             const ChatPtr chat = chats().chatById(chatId(1));
             ASSERT_TRUE(chat && chat->lastMessage);
             EXPECT_TRUE(chat->lastMessage->isRead);
         },
         1},
        {"a message arrives in a listed chat",
         [&](const Json &) { chats().storeMessage(message(lastOf(2, 500))); },
         [&] {
             const ChatPtr chat = chats().chatById(chatId(2));
             ASSERT_TRUE(chat && chat->lastMessage);
             EXPECT_EQ(chat->lastMessage->id, chatId(2) + QStringLiteral("m500")) << "the answer, older, replaced it";
             EXPECT_EQ(chats().sortedChats()->at(1)->id, chatId(2)) << "first after the pinned chat";
         },
         2},
        {"a chat is opened", [&](const Json &) { state->setOpenChatId(chatId(1)); }, nullptr},
        {"a chat comes that the answer lacks",
         [this](const Json &) {
             chats().addLocallyCreated(Chat::fromJson(privateChat(QStringLiteral("65b00000000000000000bb01")),
                                                      kAnna, clock));
         },
         [this] { EXPECT_TRUE(chats().chatById(QStringLiteral("65b00000000000000000bb01"))); }, -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        chats().clearAccount(false);
        state->setOpenChatId(std::nullopt);
        chats().ensureLocalNotesChat();
        load(answerAt(0));
        const Json answer = answerAt(100);
        const quint64 askedAt = ChatsStateTestAccess::localChanges(chats());
        ChatsStateTestAccess::ListRead read = ChatsStateTestAccess::readOnWorker(chats(), answer);
        ASSERT_TRUE(ChatsStateTestAccess::prepared(read));
        c.meanwhile(answer);
        ChatsStateTestAccess::landAsked(chats(), answer, std::move(read), askedAt);
        EXPECT_EQ(ChatsStateTestAccess::placesKnown(chats()) > 0, c.takesTables);
        if (c.check)
            c.check();

        const std::vector<ChatPtr> listed = chats().chats();
        for (std::size_t i = 0; i < listed.size(); ++i)
            EXPECT_EQ(chats().chatById(listed[i]->id), listed[i]) << "at " << i;
        EXPECT_EQ(*chats().sortedChats(), inOrder());

        // The same answer again, on a worker or here: every chat it lists is
        // kept as it is, and so is the notes chat.
        ChatsStateTestAccess::ListRead again = ChatsStateTestAccess::readOnWorker(chats(), answer);
        ChatsStateTestAccess::land(chats(), answer, std::move(again));
        for (const ChatPtr &chat : listed)
            if (chat->id.startsWith(u"65b00000000000000000aa") && (c.readAgain < 0 || chat->id != chatId(c.readAgain))) {
                EXPECT_EQ(chats().chatById(chat->id), chat) << qPrintable(chat->id);
            }
        EXPECT_EQ(chats().chatById(ChatsState::kLocalNotesId), listed.front());
        EXPECT_EQ(*chats().sortedChats(), inOrder());
    }
}

// The same answer again: the worker judges which shown chats stay as they
// are by the list, the store and the merge's inputs as it was handed them.
// The landing keeps those verdicts only while none of that moved; a change
// meanwhile has each chat looked at again here.
TEST_F(ChatsTest, TheSameAnswerAgainKeepsTheWorkersVerdictsOnlyWhileNothingTheyReadMoved)
{
    const auto chatId = [](int i) { return QStringLiteral("65b00000000000000000cc%1").arg(i, 2, 10, QLatin1Char('0')); };
    const auto lastOf = [&](int i) { return messageMap(chatId(i) + QStringLiteral("m1"), chatId(i), kBoris, 10 + i); };
    Json answer = Json::array();
    for (int i = 0; i < 3; ++i) {
        Json chat = privateChat(chatId(i));
        chat["lastMessage"] = lastOf(i);
        chat["unreadCount"] = 1;
        answer.push_back(chat);
    }
    struct Case {
        const char *name;
        std::function<void()> meanwhile;
        std::function<void(const ChatPtr &landed, const ChatPtr &before)> check; // of the middle chat
        bool othersKept = true;
        bool orderKept = false; // the display order is the very one held before
    };
    const std::vector<Case> cases{
        {"nothing moves", [] {}, [](const ChatPtr &landed, const ChatPtr &before) { EXPECT_EQ(landed, before); }, true,
         true},
        {"the store holds its last message as read",
         [&] {
             Json read = lastOf(1);
             read["readBy"] = Json::array({kAnna.toStdString()});
             chats().storeMessage(message(read), {.countUnread = false});
         },
         [](const ChatPtr &landed, const ChatPtr &) {
             ASSERT_TRUE(landed->lastMessage);
             EXPECT_TRUE(landed->lastMessage->isRead);
         }},
        // The store alone moves, the list as it was: the chat's cached
        // messages come back (opening it), its last message read among them.
        {"only the store takes its last message as read",
         [&] {
             Json read = lastOf(1);
             read["readBy"] = Json::array({kAnna.toStdString()});
             messages().addAll({message(read)});
         },
         [](const ChatPtr &landed, const ChatPtr &) {
             ASSERT_TRUE(landed->lastMessage);
             EXPECT_TRUE(landed->lastMessage->isRead);
         }},
        {"its last message is hidden", [&] { chats().hideMessageIds(chatId(1), {chatId(1) + QStringLiteral("m1")}); },
         [](const ChatPtr &landed, const ChatPtr &) { EXPECT_FALSE(landed->lastMessage); }, false},
        {"it is opened", [&] { state->setOpenChatId(chatId(1)); },
         [](const ChatPtr &landed, const ChatPtr &before) { EXPECT_NE(landed, before) << "kept as judged closed"; }},
        {"it is replaced",
         [&] {
             const ChatPtr listed = chats().chatById(chatId(1));
             ASSERT_TRUE(chats().replaceChat(listed->copyWith({.unreadCount = 7})));
         },
         [](const ChatPtr &landed, const ChatPtr &before) { EXPECT_NE(landed, before); }},
        {"another list lands",
         [&] {
             Json other = answer;
             other[1]["lastMessage"] = messageMap(chatId(1) + QStringLiteral("m2"), chatId(1), kBoris, 40);
             load(other);
         },
         [](const ChatPtr &landed, const ChatPtr &before) {
             EXPECT_NE(landed, before);
             EXPECT_TRUE(landed->lastMessage);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        chats().clearAccount(false);
        state->setOpenChatId(std::nullopt);
        load(answer);
        std::vector<ChatPtr> before;
        for (int i = 0; i < 3; ++i)
            before.push_back(chats().chatById(chatId(i)));
        // The order the window read of the list, as it does after each landing.
        const ChatsState::ChatList order = chats().sortedChats();
        ChatsStateTestAccess::ListRead read = ChatsStateTestAccess::readOnWorker(chats(), answer);
        for (std::size_t i = 0; i < 3; ++i)
            ASSERT_EQ(ChatsStateTestAccess::keptOnWorker(read, i), before[i]) << "the worker judged it kept, at " << i;
        c.meanwhile();
        ChatsStateTestAccess::land(chats(), answer, std::move(read));
        EXPECT_EQ(chats().sortedChats() == order, c.orderKept);
        if (!c.orderKept) {
            std::vector<ChatPtr> ordered = chats().chats();
            std::stable_sort(ordered.begin(), ordered.end(),
                             [](const ChatPtr &a, const ChatPtr &b) { return ChatsState::comesBefore(*a, *b); });
            EXPECT_EQ(*chats().sortedChats(), ordered);
        }
        const ChatPtr landed = chats().chatById(chatId(1));
        ASSERT_TRUE(landed);
        c.check(landed, before[1]);
        if (c.othersKept) {
            EXPECT_EQ(chats().chatById(chatId(0)), before[0]);
            EXPECT_EQ(chats().chatById(chatId(2)), before[2]);
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(chats().chats()[static_cast<std::size_t>(i) + 1]->id, chatId(i)) << "notes first, then the answer";
    }
}

TEST_F(ChatsTest, ALoadKeepsTheReadStateTheStoreHasSeen)
{
    Json last = messageMap(QStringLiteral("m1"), kChatB, kBoris, 10);
    load(Json::array({privateChat(kChatB)}));
    last["readBy"] = Json::array({kAnna.toStdString()});
    chats().storeMessage(message(last), {.countUnread = false});

    Json again = privateChat(kChatB);
    last.erase("readBy");
    again["lastMessage"] = last;
    again["unreadCount"] = 1;
    load(Json::array({again}));
    const ChatPtr chat = chats().chatById(kChatB);
    ASSERT_TRUE(chat->lastMessage);
    EXPECT_TRUE(chat->lastMessage->isRead);
    EXPECT_EQ(chat->lastMessage->readBy->size(), 1u);
}

TEST_F(ChatsTest, AChatSentAgainUnchangedKeepsItsObjectUntilSomethingItShowsChanges)
{
    struct Case {
        const char *name;
        std::function<void(const QString &chatId, Json &chat)> between; // nothing: sent again as it was
        std::function<void(const Chat &)> check;
    };
    const Case cases[] = {
        {"unchanged", nullptr, nullptr},
        {"the server's count moves", [](const QString &, Json &chat) { chat["unreadCount"] = 2; },
         [](const Chat &chat) { EXPECT_EQ(chat.unreadCount, 2); }},
        {"the last message is hidden", [this](const QString &chatId, Json &) { chats().hideMessageIds(chatId, {chatId + QStringLiteral("-m")}); },
         [](const Chat &chat) { EXPECT_FALSE(chat.lastMessage); }},
        {"its deletion is under way", [this](const QString &chatId, Json &) { chats().setDeleting(chatId + QStringLiteral("-m"), true); },
         [](const Chat &chat) { EXPECT_FALSE(chat.lastMessage); }},
        {"the store saw it read",
         [this](const QString &, Json &chat) {
             Json read = chat["lastMessage"];
             read["readBy"] = Json::array({kAnna.toStdString()});
             chats().storeMessage(message(read), {.countUnread = false});
         },
         [](const Chat &chat) {
             ASSERT_TRUE(chat.lastMessage);
             EXPECT_TRUE(chat.lastMessage->isRead);
         }},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString chatId = QStringLiteral("c-again-") + QString::number(n++);
        Json chat = privateChat(chatId);
        chat["lastMessage"] = messageMap(chatId + QStringLiteral("-m"), chatId, kBoris, 10);
        chat["unreadCount"] = 1;
        load(Json::array({chat}));
        const ChatPtr first = chats().chatById(chatId);
        ASSERT_TRUE(first) << c.name;
        if (c.between)
            c.between(chatId, chat);
        load(Json::array({chat}));
        const ChatPtr second = chats().chatById(chatId);
        ASSERT_TRUE(second) << c.name;
        if (!c.check) {
            EXPECT_EQ(second, first) << c.name;
            continue;
        }
        EXPECT_NE(second, first) << c.name;
        SCOPED_TRACE(c.name);
        c.check(*second);
    }
}

TEST_F(ChatsTest, ALongListSentAgainKeepsItsUnchangedChatsAndReadsTheChangedOne)
{
    // Long enough that its maps are read on several threads.
    Json list = Json::array();
    for (int i = 0; i < 1500; ++i)
        list.push_back(privateChat(QStringLiteral("c-long-") + QString::number(i)));
    load(list);
    const ChatPtr first = chats().chatById(QStringLiteral("c-long-0"));
    const ChatPtr last = chats().chatById(QStringLiteral("c-long-1499"));
    ASSERT_TRUE(first && last);

    list[1499]["unreadCount"] = 4;
    load(list);
    EXPECT_EQ(chats().chatById(QStringLiteral("c-long-0")), first);
    const ChatPtr changed = chats().chatById(QStringLiteral("c-long-1499"));
    ASSERT_TRUE(changed);
    EXPECT_NE(changed, last);
    EXPECT_EQ(changed->unreadCount, 4);
}

TEST_F(ChatsTest, ALongListWhereMostChatsChangedReadsEachChangedOneIntoItsPlace)
{
    // Read on several threads, each changed chat from its own map among
    // unchanged ones; the records of the list before are let go on a worker.
    Json list = Json::array();
    for (int i = 0; i < 1500; ++i)
        list.push_back(privateChat(QStringLiteral("c-all-") + QString::number(i)));
    load(list);
    std::vector<ChatPtr> before;
    for (int i = 0; i < 1500; ++i)
        before.push_back(chats().chatById(QStringLiteral("c-all-") + QString::number(i)));
    ASSERT_TRUE(std::ranges::all_of(before, [](const ChatPtr &chat) { return chat != nullptr; }));

    const auto changes = [](int i) { return i % 3 != 0; };
    for (int i = 0; i < 1500; ++i)
        if (changes(i))
            list[static_cast<std::size_t>(i)]["unreadCount"] = i % 7 + 1;
    list[700] = "not a chat"; // skipped, and the others keep their places
    load(list);
    for (int i = 0; i < 1500; ++i) {
        const ChatPtr chat = chats().chatById(QStringLiteral("c-all-") + QString::number(i));
        if (i == 700) {
            EXPECT_FALSE(chat);
            continue;
        }
        ASSERT_TRUE(chat) << i;
        if (!changes(i)) {
            EXPECT_EQ(chat, before[static_cast<std::size_t>(i)]) << i;
            continue;
        }
        EXPECT_NE(chat, before[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(chat->unreadCount, i % 7 + 1) << i;
    }
}

TEST_F(ChatsTest, ALongListMergedOnWorkersKeepsWhatEachChatKnewAndItsPins)
{
    // Every chat changes, so each is merged with the one shown on a worker;
    // those bringing pinned messages are merged afterwards, in order.
    constexpr int kCount = 1500;
    const auto id = [](int i) { return QStringLiteral("c-merge-") + QString::number(i); };
    const auto pin = [&](int i) {
        Json message = messageMap(QStringLiteral("aaaaaaaaaaaaaaaaaaaa%1").arg(i, 4, 10, QLatin1Char('0')), id(i),
                                  kBoris, 5, "закреп");
        return Json::array({Json{{"messageId", message}}});
    };
    Json list = Json::array();
    for (int i = 0; i < kCount; ++i) {
        Json chat = privateChat(id(i));
        chat["participants"][1]["lastSeen"] = at(100);
        if (i % 100 == 9)
            chat["pinnedMessages"] = pin(i); // known before, absent from the next answer
        list.push_back(std::move(chat));
    }
    load(list);
    for (int i = 0; i < kCount; ++i) {
        Json &chat = list[static_cast<std::size_t>(i)];
        chat["participants"][1].erase("lastSeen"); // a list answer without presence
        chat["unreadCount"] = i % 5 + 1;
        chat.erase("pinnedMessages");
        if (i % 100 == 42)
            chat["pinnedMessages"] = pin(i); // a stub answer carries its payload
    }
    load(list);
    for (int i = 0; i < kCount; ++i) {
        const ChatPtr chat = chats().chatById(id(i));
        ASSERT_TRUE(chat) << i;
        EXPECT_EQ(chat->unreadCount, i % 5 + 1) << i;
        const auto peer = std::ranges::find_if(chat->participants, [](const UserPtr &u) { return u->id == kBoris; });
        ASSERT_NE(peer, chat->participants.end()) << i;
        EXPECT_TRUE((*peer)->lastSeen) << "chat " << i << " forgot when its peer was last seen";
        const bool pinned = i % 100 == 9 || i % 100 == 42;
        ASSERT_EQ(chat->pinnedMessages.has_value(), pinned) << i;
        if (pinned) {
            ASSERT_EQ(chat->pinnedMessages->size(), 1u) << i;
            EXPECT_EQ((*chat->pinnedMessages)[0]["messageId"]["content"], "закреп") << i;
        }
    }
}

} // namespace
} // namespace velmina::testing
