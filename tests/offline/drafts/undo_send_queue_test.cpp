/*
 * Runs the undo-send queue on a fake clock, with send actions that write to a shared log instead
 * of sending. An item goes from add() through its window to the action, while a copy sits in the
 * preferences under a key made from the account. load() later hands what is still stored there to
 * a new action. Timers move only when a test advances the clock, so times can be compared exactly.
 * The last test leaves the fixture and uses a real helper process and a real file that outlives
 * it.
 */
#include "config/preferences.h"
#include "l10n/app_lang.h"
#include "offline/undo_send_queue.h"
#include "support/fake_clock.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

namespace velmina {
namespace {

using testing::FakeClock;
using testing::TempDir;

// makeItem puts this account in each item, and the restart tests load it. The helper process has
// to park under the same one, since the last test looks nowhere else.
const QString kQueueAccount = QStringLiteral("acc");

// What the send action was asked to send, and when.
struct SendLog {
    // Whole items, so that a test can check the text, parts and reply a stored item was rebuilt
    // with, not just its id.
    QList<UndoSendItem> started;
    // Runs parallel to `started`: entry n is the clock's reading when item n began.
    QList<Duration> startedAt;
    QStringList finished;

    // Ids in the order the sends began, duplicates kept, so a text sent twice makes the list
    // longer.
    QStringList startedIds() const
    {
        QStringList ids;
        for (const UndoSendItem &item : started)
            ids.append(item.id);
        return ids;
    }
};

// The parameters are taken by value because the coroutine frame lives on after the call that made
// it. The log is shared for the same reason, while the clock is a bare pointer and must outlive
// the send.
QCoro::Task<std::optional<QString>> recordSend(std::shared_ptr<SendLog> log, Clock *clock, Duration takes,
                                               std::optional<QString> answer, UndoSendItem item)
{
    // Logged before the first suspension, so an attempt counts as started even if it is answered
    // with an error or never ends.
    log->started.append(item);
    log->startedAt.append(clock->monotonic());
    // A send of zero length sets no timer and ends within the call. Tests that call load() and
    // check the outcome without moving the clock depend on this, since a second text of the same
    // chat waits for the first to end.
    if (takes > Duration::zero()) {
        auto waiting = clock->sleep(takes);
        co_await std::move(waiting);
    }
    log->finished.append(item.id);
    // No value means sent. A text is the reason for a failure, except kOtherAccount, which asks
    // the queue to keep the item for later.
    co_return answer;
}

// A send that takes `takes` on the clock and answers `answer`.
UndoSendAction recorder(std::shared_ptr<SendLog> log, Clock &clock, Duration takes = Duration::zero(),
                        std::optional<QString> answer = std::nullopt)
{
    // `clock = &clock` stores the address of the caller's clock, not of the parameter, so the
    // action stays usable after recorder() returns for as long as that clock lives.
    return [log, clock = &clock, takes, answer](UndoSendItem item) {
        return recordSend(log, clock, takes, answer, std::move(item));
    };
}

QCoro::Task<std::optional<QString>> throwingSend(UndoSendItem)
{
    throw std::runtime_error("socket closed");
    // Never reached, but the co_return is what makes this function a coroutine. The exception then
    // travels inside the task, as it would from a real send, and not out of the call itself.
    co_return std::nullopt;
}

// A plain text: one part equal to the whole text, no reply and no self-destruct time.
UndoSendItem makeItem(const QString &id, const QString &chat = QStringLiteral("c1"),
                      const QString &text = QStringLiteral("hello"))
{
    return {id, kQueueAccount, chat, text, {text}, std::nullopt, std::nullopt};
}

class UndoSendQueueTest : public ::testing::Test {
protected:
    void SetUp() override { prefs->load(); }
    // The language choice is static, so the English set by one test would otherwise carry over
    // into the next.
    void TearDown() override { AppLang::resetForTest(); }

    QString prefsPath() const { return dir.file(QStringLiteral("preferences.json")); }
    // The stored items of an account, as JSON; absent without a key.
    std::optional<Json> storedFor(const QString &account) const
    {
        const auto text = prefs->getString(UndoSendQueue::keyFor(account));
        return text ? parseJson(text->toUtf8()) : std::nullopt;
    }
    // Ends this run of the app and starts the next one over the same file.
    void restart()
    {
        // The queue goes first because it was built on the old preferences. The clock and the log
        // stay, so a text sent by both runs shows up twice in one list.
        queue.reset();
        prefs = std::make_unique<Preferences>(prefsPath());
        prefs->load();
        queue = std::make_unique<UndoSendQueue>(clock, *prefs);
    }

    // The order of these members matters: the preferences take their path from `dir`, and the
    // queue is built on the clock and the preferences. Destruction runs backwards, so the queue
    // goes before what it uses.
    TempDir dir;
    FakeClock clock;
    std::shared_ptr<SendLog> log = std::make_shared<SendLog>();
    std::unique_ptr<Preferences> prefs = std::make_unique<Preferences>(prefsPath());
    std::unique_ptr<UndoSendQueue> queue = std::make_unique<UndoSendQueue>(clock, *prefs);
};

TEST_F(UndoSendQueueTest, TheWindowIsFourSecondsOnTheClock)
{
    struct Case {
        Duration takenBackAt;
        bool takenBack;
    };
    // The two cases sit on either side of the limit. At 3.9 s the item can still be taken back; at
    // exactly 4 s the send has already begun and remove() returns nothing.
    for (const Case c : {Case{3900ms, true}, Case{4000ms, false}}) {
        SCOPED_TRACE(c.takenBackAt.count());
        log = std::make_shared<SendLog>();
        const QString id = QString::number(c.takenBackAt.count());
        QSignalSpy changes(queue.get(), &UndoSendQueue::changed);
        queue->add(makeItem(id), recorder(log, clock));
        EXPECT_EQ(queue->itemsFor(kQueueAccount, QStringLiteral("c1")).size(), 1);
        // The item is stored as soon as it is added, not when its window ends, which is what lets
        // a later run find it.
        EXPECT_TRUE(storedFor(kQueueAccount));
        clock.advance(c.takenBackAt);
        const std::optional<UndoSendItem> removed = queue->remove(id);
        EXPECT_EQ(removed.has_value(), c.takenBack);
        // Going well past the window shows that taking an item back cancels its send and does not
        // just delay it.
        clock.advance(10s);
        EXPECT_EQ(log->startedIds(), c.takenBack ? QStringList() : QStringList{id});
        EXPECT_TRUE(queue->itemsFor(kQueueAccount, QStringLiteral("c1")).isEmpty());
        EXPECT_FALSE(storedFor(kQueueAccount));
        EXPECT_EQ(changes.count(), 2); // added; then taken back or sent
    }
}

TEST_F(UndoSendQueueTest, SendsOfOneChatWaitForTheOneBefore)
{
    struct Case {
        Duration firstTakes;
        Duration secondStartsAt;
    };
    // The second window ends at 4.1 s: it waits for the first send, or for
    // 30 s at most.
    for (const Case c : {Case{10s, 14s}, Case{100s, 34100ms}}) {
        SCOPED_TRACE(c.firstTakes.count());
        // A new clock for each case starts at zero, so the logged times can be read as offsets
        // from the first add().
        FakeClock fresh;
        UndoSendQueue chained(fresh, *prefs);
        auto sends = std::make_shared<SendLog>();
        // Due at 4 s. If it takes 10 s, it ends at 14 s and `b` starts then. If it takes 100 s,
        // `b` gives up waiting 30 s after its own window ended: 4.1 + 30 = 34.1 s.
        chained.add(makeItem(QStringLiteral("a")), recorder(sends, fresh, c.firstTakes));
        fresh.advance(100ms);
        chained.add(makeItem(QStringLiteral("b")), recorder(sends, fresh, 1s));
        // Queued at the same moment as `b` but in another chat, so it starts at 4.1 s while `a` is
        // still running.
        chained.add(makeItem(QStringLiteral("other"), QStringLiteral("c2")), recorder(sends, fresh, 1s));
        fresh.advance(200s);
        EXPECT_EQ(sends->startedIds(), (QStringList{QStringLiteral("a"), QStringLiteral("other"), QStringLiteral("b")}));
        EXPECT_EQ(sends->startedAt, (QList<Duration>{4s, 4100ms, c.secondStartsAt}));
    }
}

TEST_F(UndoSendQueueTest, FailuresReachTheNotifier)
{
    // One expected text below comes from the app's own translations, so the language has to be
    // fixed.
    AppLang::setChoice(QStringLiteral("en"), nullptr);
    struct Case {
        const char *name;
        UndoSendAction action;
        std::optional<QString> expected;
    };
    // A refusal reaches the notifier word for word. The text of an exception ("socket closed")
    // does not: a general message takes its place.
    const Case cases[] = {
        {"sent", recorder(log, clock), std::nullopt},
        {"refused", recorder(log, clock, 1s, QStringLiteral("Slow mode")), QStringLiteral("Slow mode")},
        {"thrown", throwingSend, QStringLiteral("Couldn't send the message")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before the spy exists, so that dropping the previous case's failure is not
        // counted as a signal of this case.
        queue->clearFailure();
        QSignalSpy failures(queue.get(), &UndoSendQueue::failureChanged);
        queue->add(makeItem(QString::fromLatin1(c.name)), c.action);
        clock.advance(10s);
        ASSERT_EQ(queue->lastFailure().has_value(), c.expected.has_value());
        EXPECT_EQ(failures.count(), c.expected ? 1 : 0);
        if (c.expected) {
            EXPECT_EQ(queue->lastFailure()->error, *c.expected);
            EXPECT_EQ(queue->lastFailure()->item.id, QString::fromLatin1(c.name));
        }
        EXPECT_FALSE(storedFor(kQueueAccount)); // a failed item leaves the queue
    }
    queue->clearFailure();
    EXPECT_FALSE(queue->lastFailure());
}

TEST_F(UndoSendQueueTest, ATextWhoseWindowRanAtCloseIsSentOnceAtTheNextConnection)
{
    queue->add(makeItem(QStringLiteral("1")), recorder(log, clock));
    clock.advance(2s);
    restart();
    // A timer left behind by the destroyed queue would fire into the next run.
    EXPECT_EQ(clock.pendingTimers(), 0);

    const QString key = UndoSendQueue::keyFor(kQueueAccount);
    // Taken before load(), which empties the stored list; it is put back further down as the stale
    // copy.
    const std::optional<QString> storedCopy = prefs->getString(key);
    ASSERT_TRUE(storedCopy);
    queue->load(kQueueAccount, recorder(log, clock));
    EXPECT_EQ(log->startedIds(), QStringList{QStringLiteral("1")}); // at once, no new window
    queue->load(kQueueAccount, recorder(log, clock));
    // Even a stale copy of the list does not send it twice in one run.
    prefs->setString(key, *storedCopy);
    // The stored list names the text again, so only the queue's own memory of what it sent in this
    // run can hold it back.
    queue->load(kQueueAccount, recorder(log, clock));
    EXPECT_EQ(log->startedIds(), QStringList{QStringLiteral("1")});
    // Removed by hand, so that the last start begins with nothing stored.
    prefs->remove(key);
    restart();
    queue->load(kQueueAccount, recorder(log, clock));
    EXPECT_EQ(log->startedIds(), QStringList{QStringLiteral("1")});
}

TEST_F(UndoSendQueueTest, ATextDueWhileAnotherAccountIsSignedInWaitsForItsAccount)
{
    // kOtherAccount is not a failure: the notifier stays silent and the item remains in the stored
    // list.
    queue->add(makeItem(QStringLiteral("1")), recorder(log, clock, Duration::zero(), UndoSendQueue::kOtherAccount));
    clock.advance(4s);
    EXPECT_FALSE(queue->lastFailure());
    ASSERT_TRUE(storedFor(kQueueAccount));
    EXPECT_EQ((*storedFor(kQueueAccount))[0]["id"], "1");

    // The same run: the next connection of the account sends it.
    auto sends = std::make_shared<SendLog>();
    // A separate log, because the attempt that was turned away already stands in `log` as started.
    queue->load(kQueueAccount, recorder(sends, clock));
    queue->load(kQueueAccount, recorder(sends, clock));
    EXPECT_EQ(sends->startedIds(), QStringList{QStringLiteral("1")});
    EXPECT_FALSE(storedFor(kQueueAccount));

    // Parked again, then the app restarts before the account connects.
    queue->add(makeItem(QStringLiteral("2")), recorder(log, clock, Duration::zero(), UndoSendQueue::kOtherAccount));
    clock.advance(4s);
    // The restart drops whatever the queue held in memory, so the second text can only come from
    // the stored list.
    restart();
    queue->load(kQueueAccount, recorder(sends, clock));
    queue->load(kQueueAccount, recorder(sends, clock));
    EXPECT_EQ(sends->startedIds(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

TEST_F(UndoSendQueueTest, StoredItemsAreReadLeniently)
{
    // Three of the seven entries are sent. Those with no parts, an empty chat id or no object at
    // all are skipped, and the second "1" is a duplicate. Wrong types cost only the field: "4"
    // loses the part 5 but keeps "y", and "5" goes out without its reply and self-destruct time.
    const char *stored = R"([
        {"id":"1","chatId":"c1","text":null,"parts":["a","b"]},
        {"id":"2","chatId":"c1","parts":[]},
        {"id":"3","chatId":"","parts":["x"]},
        {"id":"4","chatId":"c2","text":"t","parts":[5,"y"],"replyId":"r9","selfDestruct":30},
        "junk",
        {"id":"5","chatId":"c1","parts":["z"],"replyId":7,"selfDestruct":"30"},
        {"id":"1","chatId":"c1","parts":["again"]}
    ])";
    prefs->setString(UndoSendQueue::keyFor(kQueueAccount), QString::fromUtf8(stored));
    queue->load(kQueueAccount, recorder(log, clock));
    ASSERT_EQ(log->startedIds(), (QStringList{QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("5")}));
    const UndoSendItem &rebuilt = log->started[0];
    // The stored text was null, so it is joined from the parts with a line break.
    EXPECT_EQ(rebuilt.text, QStringLiteral("a\nb"));
    // The stored form has no account; it comes from the argument of load().
    EXPECT_EQ(rebuilt.accountId, kQueueAccount);
    const UndoSendItem &full = log->started[1];
    EXPECT_EQ(full.parts, QStringList{QStringLiteral("y")});
    EXPECT_EQ(full.replyId(), QStringLiteral("r9"));
    EXPECT_EQ(full.selfDestruct, 30);
    const UndoSendItem &plain = log->started[2];
    EXPECT_EQ(plain.replyId(), std::nullopt);
    EXPECT_EQ(plain.selfDestruct, std::nullopt);
    EXPECT_FALSE(storedFor(kQueueAccount));
}

TEST_F(UndoSendQueueTest, AStoredValueThatIsNotAListIsRemoved)
{
    const QString key = UndoSendQueue::keyFor(kQueueAccount);
    // The proper form is a string holding a JSON list. These are a string holding an object, a
    // string that does not parse, a bare number, and an array stored directly and not as text.
    for (const Json &value : {Json("{}"), Json("not json"), Json(5), Json::array({1})}) {
        SCOPED_TRACE(value.dump());
        prefs->setValue(key, value);
        queue->load(kQueueAccount, recorder(log, clock));
        EXPECT_FALSE(prefs->contains(key));
    }
    EXPECT_TRUE(log->started.isEmpty());
}

TEST_F(UndoSendQueueTest, StoredFormAndDuplicates)
{
    const QString account = QStringLiteral("a b/c");
    // The account is percent-encoded within the key: the space becomes %20 and the slash %2F.
    EXPECT_EQ(UndoSendQueue::keyFor(account), QStringLiteral("undo_send_v1_a%20b%2Fc"));
    UndoSendItem item = makeItem(QStringLiteral("1"));
    item.accountId = account;
    item.reply = Json{{"id", "r1"}, {"text", "quoted"}};
    item.selfDestruct = 15;
    queue->add(item, recorder(log, clock));
    // Only the id of the reply is kept; its quoted text is not stored.
    EXPECT_EQ(storedFor(account), Json::parse(R"([{"id":"1","chatId":"c1","text":"hello","parts":["hello"],
                                                   "replyId":"r1","selfDestruct":15}])"));

    // contains() compares what would be sent, not the item's id. The reply counts as the same
    // whether its id stands under "id" or "_id".
    UndoSendItem same = item;
    same.id = QStringLiteral("2");
    same.reply = Json{{"_id", "r1"}};
    EXPECT_TRUE(queue->contains(same));
    UndoSendItem otherReply = same;
    otherReply.reply.reset();
    EXPECT_FALSE(queue->contains(otherReply));
    UndoSendItem otherChat = same;
    otherChat.chatId = QStringLiteral("c2");
    EXPECT_FALSE(queue->contains(otherChat));
}

// ---- Crash safety, for real ----

// A helper process parks texts in the preferences in a loop and is killed
// (SIGKILL) at random moments: just after one of its three writes per text,
// so mostly inside the next one. The next start sends every text it reported
// parked exactly once, at most the one it was busy with besides, and never
// anything twice.
TEST(UndoSendRestart, ParkedTextsAreSentExactlyOnceAfterAKill)
{
    // One directory for all rounds, so each start works on the file the rounds before it left.
    TempDir dir;
    auto *random = QRandomGenerator::global();
    QSet<QString> sentEver;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        // Each round gets its own range, 1,000,000 up, then 2,000,000 up, so an id seen in two
        // rounds means a text was sent again.
        const qint64 firstId = (round + 1) * 1'000'000LL;
        QProcess parker;
        parker.setProgram(QStringLiteral(UNDO_SEND_PARKER_PATH));
        parker.setArguments({dir.path(), QString::number(firstId)});
        parker.start();
        ASSERT_TRUE(parker.waitForStarted());
        // The upper bound is left out, so the helper is killed after 1 to 27 lines.
        const int target = random->bounded(1, 28);
        QByteArray output;
        ASSERT_TRUE(testing::processEventsUntil([&] {
            parker.waitForReadyRead(10);
            output += parker.readAllStandardOutput();
            return output.count('\n') >= target;
        }));
        parker.kill();
        ASSERT_TRUE(parker.waitForFinished());
        // Lines already in the pipe when the helper died still count. Missing one would make a
        // parked text look like an extra send below.
        output += parker.readAllStandardOutput();
        EXPECT_TRUE(parker.readAllStandardError().isEmpty());

        QStringList reported;
        for (const QByteArray &line : output.trimmed().split('\n')) {
            if (line.startsWith("parked "))
                reported.append(QString::fromLatin1(line.mid(7)));
        }
        // The helper numbers its texts in sequence, so after three reported from 1,000,000 the one
        // in progress is 1,000,003.
        const QString inFlight = QString::number(firstId + reported.size());

        Preferences prefs(QDir(dir.path()).filePath(QStringLiteral("preferences.json")));
        prefs.load();
        FakeClock clock;
        UndoSendQueue queue(clock, prefs);
        auto log = std::make_shared<SendLog>();
        queue.load(kQueueAccount, recorder(log, clock));
        queue.load(kQueueAccount, recorder(log, clock));
        const QStringList sent = log->startedIds();
        for (const QString &id : reported)
            EXPECT_EQ(sent.count(id), 1) << id.toStdString();
        // One more than reported is allowed only if it is the text in progress and comes last: it
        // was stored, but the helper died before saying so.
        EXPECT_TRUE(sent.size() == reported.size() || (sent.size() == reported.size() + 1 && sent.last() == inFlight))
            << sent.join(QLatin1Char(' ')).toStdString();
        for (const QString &id : sent) {
            EXPECT_FALSE(sentEver.contains(id)) << id.toStdString();
            sentEver.insert(id);
        }
        EXPECT_FALSE(prefs.contains(UndoSendQueue::keyFor(kQueueAccount)));
    }
}

} // namespace
} // namespace velmina
