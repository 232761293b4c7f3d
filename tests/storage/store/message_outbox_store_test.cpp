/*
 * Tests a store that keeps the messages still to be sent in one JSON file per account. Its
 * operations are coroutine tasks that take their place in a per-file queue when they are called;
 * runTask drives a task to its end. The fixture gives each test its own folder, and the tests
 * compare what load() returns with what lies on disk. Writes go through a ".pending" side file
 * next to the real one, which the failure tests block or leave behind. The last test kills a
 * separate writer process in the middle of its work and reads the file it left.
 */
#include "qt_printers.h"
#include "support/test_values.h"
#include "storage/message_outbox_store.h"
#include "outbox_writer_ops.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPromise>
#include <gtest/gtest.h>

#include <qcoro/qcorofuture.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <new>
#include <random>

using namespace velmina;
using velmina::testing::runTask;

namespace {

using velmina::testing::q;
using velmina::testing::j;

// The store accepts a record only if its accountId is that of the queue and its tempId is not
// empty; the other two fields are plain content.
Json record(const QString &account, const QString &tempId, const char *content = "hi")
{
    Json r = Json::object();
    r["accountId"] = toStd(account);
    r["tempId"] = toStd(tempId);
    r["chatId"] = "c1";
    r["content"] = content;
    return r;
}

QStringList tempIdsOf(const std::vector<Json> &records)
{
    QStringList ids;
    // textForm turns a numeric id into text as well, so a stored 7 shows up as "7".
    for (const Json &r : records)
        ids << textForm(r["tempId"]);
    return ids;
}

// The failure's text, or "" when the task succeeded.
template <typename T>
std::string failureOf(QCoro::Task<T> task)
{
    // The task's result is dropped. Only the text of a std::exception is kept, so a test can
    // compare the message directly.
    try {
        runTask(std::move(task));
    } catch (const std::exception &error) {
        return error.what();
    }
    return {};
}

class Outbox : public ::testing::Test {
protected:
    std::vector<Json> load(const QString &account = q("a1")) { return runTask(store.load(account)); }
    QString file(const QString &account = q("a1")) const { return store.fileFor(account); }

    // Must stay declared before the store: the store's paths are built from it, and members are
    // destroyed in reverse order, so the folder outlives the store.
    velmina::testing::TempDir tmp;
    MessageOutboxStore store{AppPaths::under(tmp.path())};
};

TEST_F(Outbox, NothingSentReadsEmptyAndCreatesNoFile)
{
    EXPECT_TRUE(load().empty());
    // Reading must not leave a file behind for an account that has sent nothing.
    EXPECT_FALSE(QFileInfo::exists(file()));
    EXPECT_EQ(QFileInfo(store.folder()).absolutePath(), QDir(tmp.path()).filePath(q("data")));
}

TEST_F(Outbox, AnOlderInstallsFileInDocumentsIsTakenInOnceAndDeleted)
{
    const QString legacyFolder = QDir(tmp.path()).filePath(q("documents/message_outbox"));
    // The old file carries the same encoded name as the new one, only in another folder.
    const QString legacy = QDir(legacyFolder).filePath(QFileInfo(file()).fileName());
    const auto leave = [&](const std::vector<Json> &records) {
        ASSERT_TRUE(QDir().mkpath(legacyFolder));
        Json queue{{"version", 1}, {"accountId", "a1"}, {"items", Json(records)}};
        // The file object closes at the end of the lambda, so all bytes are on disk before the
        // next load() looks.
        QFile out(legacy);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray::fromStdString(queue.dump()));
    };

    leave({record(q("a1"), q("temp_1")), record(q("a1"), q("temp_2"))});
    EXPECT_EQ(tempIdsOf(load()), (QStringList{q("temp_1"), q("temp_2")}));
    EXPECT_FALSE(QFileInfo::exists(legacy));
    EXPECT_TRUE(QFileInfo::exists(file()));
    // The old file is gone by now, so these records can only come from the new one.
    EXPECT_EQ(tempIdsOf(load()), (QStringList{q("temp_1"), q("temp_2")})) << "read once";

    // Both places hold records: the newer file's copy of a send wins.
    leave({record(q("a1"), q("temp_2"), "old"), record(q("a1"), q("temp_3"))});
    // At this point the new file holds temp_1 and temp_2, and the old one another temp_2 and
    // temp_3. The merged queue has temp_2 once, with the newer "hi" and not "old", and temp_3
    // ahead of the temp_4 added here.
    runTask(store.upsert(q("a1"), record(q("a1"), q("temp_4"))));
    const std::vector<Json> merged = load();
    EXPECT_EQ(tempIdsOf(merged), (QStringList{q("temp_1"), q("temp_2"), q("temp_3"), q("temp_4")}));
    EXPECT_EQ(merged[1]["content"], "hi");
    EXPECT_FALSE(QFileInfo::exists(legacy));

    // An old file that cannot be read stays where it is and costs nothing.
    ASSERT_TRUE(QDir().mkpath(legacyFolder));
    QFile broken(legacy);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{not json");
    // Closed by hand because the object lives to the end of the test; otherwise the text could
    // still sit in its buffer when load() runs.
    broken.close();
    EXPECT_EQ(load().size(), 4u);
    EXPECT_TRUE(QFileInfo::exists(legacy));
}

TEST_F(Outbox, FileNamesAreEncodedAccountIds)
{
    struct Case {
        const char *account;
        const char *name;
    } cases[] = {
        {"abc", "YWJj.json"},
        {"abcd", "YWJjZA==.json"},
        {"abcde", "YWJjZGU=.json"},
        {"../../evil", "Li4vLi4vZXZpbA==.json"},
        {"a\\b:c", "YVxiOmM=.json"},
        {"юзер?>", "0Y7Qt9C10YA_Pg==.json"},
    };
    for (const auto &c : cases) {
        const QFileInfo info(store.fileFor(q(c.account)));
        EXPECT_EQ(info.fileName(), q(c.name)) << c.account;
        EXPECT_EQ(info.absolutePath(), store.folder()) << c.account;
    }
    // The file reaches the disk under that name, inside the folder.
    runTask(store.upsert(q("../../evil"), record(q("../../evil"), q("temp_1"))));
    // The listing has exactly one entry, so no side file stays behind after a finished write
    // either.
    EXPECT_EQ(QDir(store.folder()).entryList(QDir::Files), QStringList({q("Li4vLi4vZXZpbA==.json")}));
}

TEST_F(Outbox, EmptyAccountIsRefusedBeforeItsTurn)
{
    EXPECT_THROW(store.fileFor(QString()), std::invalid_argument);
    // The record has no owner either, yet the error names accountId: the account is checked before
    // the record. The folder is not even created.
    EXPECT_EQ(failureOf(store.upsert(QString(), record(QString(), q("temp_1")))), "accountId");
    EXPECT_EQ(failureOf(store.remove(QString(), [](const Json &) { return true; })), "accountId");
    EXPECT_EQ(failureOf(store.load(QString())), "accountId");
    EXPECT_FALSE(QFileInfo::exists(store.folder()));
}

TEST_F(Outbox, ConcurrentUpsertsAllLandInStartOrder)
{
    // Calling the method is what takes the turn, not running the task. So the third may be run
    // first and still lands behind the other two, and the load, called last, sees all three.
    auto first = store.upsert(q("a1"), record(q("a1"), q("temp_1")));
    auto second = store.upsert(q("a1"), record(q("a1"), q("temp_2")));
    auto third = store.upsert(q("a1"), record(q("a1"), q("temp_3")));
    auto loaded = store.load(q("a1"));
    runTask(std::move(third));
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(tempIdsOf(runTask(std::move(loaded))), QStringList({q("temp_1"), q("temp_2"), q("temp_3")}));

    const Json onDisk = *parseJson(velmina::testing::readFile(file()));
    EXPECT_EQ(onDisk["version"], 1);
    EXPECT_EQ(onDisk["accountId"], "a1");
    EXPECT_EQ(onDisk["items"][0], record(q("a1"), q("temp_1")));
    // The side file has to be gone once the queue is written.
    EXPECT_FALSE(QFileInfo::exists(file() + q(".pending")));
}

TEST_F(Outbox, UpsertOfTheSameSendKeepsOneRecordAtTheEnd)
{
    // The second upsert of temp_1 takes its content to the end of the queue: temp_1, temp_2
    // becomes temp_2, temp_1. Only createdAt survives from the first version.
    Json early = record(q("a1"), q("temp_1"), "draft");
    early["createdAt"] = "2026-01-01T10:00:00";
    runTask(store.upsert(q("a1"), early));
    runTask(store.upsert(q("a1"), record(q("a1"), q("temp_2"))));
    Json again = record(q("a1"), q("temp_1"), "final");
    again["createdAt"] = "2026-01-01T10:05:00";
    runTask(store.upsert(q("a1"), again));

    const std::vector<Json> records = load();
    EXPECT_EQ(tempIdsOf(records), QStringList({q("temp_2"), q("temp_1")}));
    EXPECT_EQ(records[1]["content"], "final");
    EXPECT_EQ(records[1]["createdAt"], "2026-01-01T10:00:00"); // first written then
}

TEST_F(Outbox, RecordWithoutOwnerOrIdIsRefusedAndTheFileKept)
{
    runTask(store.upsert(q("a1"), record(q("a1"), q("temp_1"))));
    const QByteArray before = velmina::testing::readFile(file());
    Json noTempId = record(q("a1"), q("x"));
    noTempId.erase("tempId");
    // Another account's record, an empty id and a missing id are refused alike, and the file stays
    // the same byte for byte.
    for (const Json &bad : {record(q("a2"), q("temp_2")), record(q("a1"), QString()), noTempId}) {
        EXPECT_EQ(failureOf(store.upsert(q("a1"), bad)), "Outgoing message owner or id is missing") << bad.dump();
        EXPECT_EQ(velmina::testing::readFile(file()), before);
    }
}

TEST_F(Outbox, AnotherAccountsFileIsRefused)
{
    // A foreign owner, no owner, items that are no array, a top level that is no object, text that
    // is no JSON and a byte that is not UTF-8 all refuse the whole file. Even an upsert must not
    // overwrite it.
    const char *files[] = {
        R"({"version": 1, "accountId": "a2", "items": []})",
        R"({"version": 1, "items": []})",
        R"({"version": 1, "accountId": "a1", "items": {}})",
        R"([{"accountId": "a1"}])",
        "not json",
        "{\"accountId\": \"a1\", \"items\": [\"\xff\"]}",
    };
    for (const char *content : files) {
        velmina::testing::writeFile(file(), content);
        EXPECT_EQ(failureOf(store.load(q("a1"))), "Invalid outgoing message queue") << content;
        EXPECT_EQ(failureOf(store.upsert(q("a1"), record(q("a1"), q("temp_1")))), "Invalid outgoing message queue");
        EXPECT_EQ(failureOf(store.remove(q("a1"), [](const Json &) { return true; })), "Invalid outgoing message queue");
        EXPECT_EQ(velmina::testing::readFile(file()), QByteArray(content));
    }
}

TEST_F(Outbox, UnusableItemsAreDroppedAndGoneAfterTheNextWrite)
{
    // Here the queue itself is sound, so unusable items are dropped one by one instead of refusing
    // the file. The numeric tempId 7 counts as usable, while an empty or missing one does not.
    velmina::testing::writeFile(file(), R"({"version": 1, "accountId": "a1", "items": [
        {"accountId": "a1", "tempId": "temp_1"}, 5, "x", {"accountId": "a2", "tempId": "temp_2"},
        {"accountId": "a1"}, {"accountId": "a1", "tempId": ""}, {"accountId": "a1", "tempId": 7}]})");
    EXPECT_EQ(tempIdsOf(load()), QStringList({q("temp_1"), q("7")}));

    // A removal that matches nothing still writes the file.
    runTask(store.remove(q("a1"), [](const Json &) { return false; }));
    // The dropped items are gone from disk too, and the kept id is still the number 7, not its
    // text.
    EXPECT_EQ((*parseJson(velmina::testing::readFile(file())))["items"],
              j(R"([{"accountId": "a1", "tempId": "temp_1"}, {"accountId": "a1", "tempId": 7}])"));

    runTask(store.remove(q("a1"), [](const Json &r) { return r["tempId"] == "temp_1"; }));
    EXPECT_EQ(tempIdsOf(load()), QStringList({q("7")}));
    runTask(store.remove(q("a1"), [](const Json &) { return true; }));
    EXPECT_TRUE(load().empty());
    EXPECT_TRUE(QFileInfo::exists(file())); // stays, with no items

    // This account never had a file; since a removal always writes, it gets one with no items.
    runTask(store.remove(q("a3"), [](const Json &) { return true; }));
    EXPECT_TRUE(QFileInfo::exists(file(q("a3"))));
}

TEST_F(Outbox, AFailureInTheQueueDoesNotStopTheNext)
{
    auto first = store.upsert(q("a1"), record(q("a1"), q("temp_1")));
    // Its record belongs to another account, so this task fails between two good ones. The third
    // is run first and must not inherit that failure.
    auto failing = store.upsert(q("a1"), record(q("a9"), q("temp_2")));
    auto third = store.upsert(q("a1"), record(q("a1"), q("temp_3")));
    EXPECT_EQ(failureOf(std::move(third)), "");
    EXPECT_EQ(failureOf(std::move(failing)), "Outgoing message owner or id is missing");
    EXPECT_EQ(failureOf(std::move(first)), "");
    EXPECT_EQ(tempIdsOf(load()), QStringList({q("temp_1"), q("temp_3")}));
}

TEST_F(Outbox, AFailedWriteKeepsTheOldFileAndReleasesTheTurn)
{
    runTask(store.upsert(q("a1"), record(q("a1"), q("temp_1"))));
    const QByteArray before = velmina::testing::readFile(file());
    // A folder where the side file should go: the write cannot even start.
    ASSERT_TRUE(QDir().mkpath(file() + q(".pending")));

    auto failing = store.upsert(q("a1"), record(q("a1"), q("temp_2")));
    // Queued behind the write that fails. It completes only if the failure gives the turn back,
    // and it must read the old content.
    auto queued = store.load(q("a1"));
    const std::string error = failureOf(std::move(failing));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    EXPECT_EQ(tempIdsOf(runTask(std::move(queued))), QStringList({q("temp_1")}));
    EXPECT_EQ(velmina::testing::readFile(file()), before);

    // With the obstacle gone the same upsert works, so the failure left nothing behind in the
    // store.
    ASSERT_TRUE(QDir(file() + q(".pending")).removeRecursively());
    runTask(store.upsert(q("a1"), record(q("a1"), q("temp_2"))));
    EXPECT_EQ(tempIdsOf(load()), QStringList({q("temp_1"), q("temp_2")}));
}

TEST_F(Outbox, OneOperationPerFileAtATimeAndFilesIndependent)
{
    // Holds the first operation open until the test says so, which makes the waiting of the others
    // observable.
    QPromise<void> gate;
    gate.start();
    QStringList events;
    auto held = store.runExclusive(q("a1"), [&](QString path) -> QCoro::Task<> {
        events << q("held:") + QFileInfo(path).fileName();
        co_await gate.future();
        events << q("released");
    });
    auto waiting = store.upsert(q("a1"), record(q("a1"), q("temp_1")));
    // The turn belongs to the file and not to the store object, so this load waits behind tasks
    // started through the first store.
    MessageOutboxStore second{AppPaths::under(tmp.path())}; // another store, the same file
    auto alsoWaiting = second.load(q("a1"));

    // Another account's file is not held up.
    runTask(store.upsert(q("a2"), record(q("a2"), q("temp_9"))));
    // The upsert for a2 has finished while a1's operation is still held, and a1's file does not
    // exist yet: the queued upsert has not written.
    EXPECT_EQ(events, QStringList({q("held:YTE=.json")}));
    EXPECT_FALSE(QFileInfo::exists(file()));

    gate.finish();
    runTask(std::move(held));
    EXPECT_EQ(events.last(), q("released"));
    runTask(std::move(waiting));
    // Seeing temp_1 shows that this load ran after the upsert queued before it.
    EXPECT_EQ(tempIdsOf(runTask(std::move(alsoWaiting))), QStringList({q("temp_1")}));
}

TEST_F(Outbox, AnOperationWaitingItsTurnCompletesAfterItsStoreIsGone)
{
    // The app's store goes with its session while sends still wait for the
    // disk; what they do then may read nothing of it. Its bytes are
    // scribbled over so that a read of them shows at once.
    QPromise<void> gate;
    gate.start();
    // The fixture's own store holds the turn, so the operation started by the other store below is
    // still waiting when that store goes.
    auto held = store.runExclusive(q("a1"), [&](QString) -> QCoro::Task<> { co_await gate.future(); });
    // Raw storage with the right alignment lets the store be built and destroyed by hand, and its
    // bytes overwritten afterwards.
    alignas(MessageOutboxStore) std::byte bytes[sizeof(MessageOutboxStore)];
    auto *gone = new (bytes) MessageOutboxStore(AppPaths::under(tmp.path()));
    auto waiting = gone->upsert(q("a1"), record(q("a1"), q("temp_1")));
    gone->~MessageOutboxStore();
    std::memset(bytes, 0xA5, sizeof bytes);

    gate.finish();
    runTask(std::move(held));
    runTask(std::move(waiting));
    EXPECT_EQ(tempIdsOf(load()), QStringList({q("temp_1")}));
}

// The writer tool, started by a plain fork. QProcess starts its child
// sharing this process's memory until the program runs; under the thread
// checker that child runs the checker's hooks on this thread's state, which
// then misses the locks this thread takes after it and reads every later
// hand-over to a worker as a race.
class ForkedWriter {
public:
    ForkedWriter(const QString &program, const QStringList &arguments)
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        // The argument list is built before the fork, because a child forked from a threaded
        // process may not allocate. It takes its pointers only once the words no longer grow.
        std::vector<QByteArray> words{program.toLocal8Bit()};
        for (const QString &argument : arguments)
            words.push_back(argument.toLocal8Bit());
        std::vector<char *> argv;
        for (QByteArray &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        m_pid = ::fork();
        // The child makes the pipe its standard output and becomes the program. execv returns only
        // on failure, and then _exit ends the child without running this process's exit handlers.
        if (m_pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        m_out = out[0];
        ::fcntl(m_out, F_SETFL, ::fcntl(m_out, F_GETFL) | O_NONBLOCK);
    }
    ~ForkedWriter()
    {
        kill();
        if (m_out >= 0)
            ::close(m_out);
    }
    // A copy would close the same descriptor and kill the same process a second time.
    ForkedWriter(const ForkedWriter &) = delete;
    ForkedWriter &operator=(const ForkedWriter &) = delete;

    // True once the fork has worked. A program that could not be run shows only by printing
    // nothing.
    bool started() const { return m_pid > 0 && m_out >= 0; }
    // What the writer printed since the last call, without waiting.
    QByteArray readAvailable()
    {
        QByteArray read;
        char chunk[4096];
        // The descriptor does not block, so the loop ends when nothing is waiting as well as at
        // the end of the output.
        for (ssize_t n; m_out >= 0 && (n = ::read(m_out, chunk, sizeof chunk)) > 0;)
            read.append(chunk, n);
        return read;
    }
    // SIGKILL, then waits for the end.
    void kill()
    {
        // Needed beyond the failed start: kill() with -1 would signal every process this one may
        // signal. Resetting m_pid below also makes a second call, such as the destructor's, do
        // nothing.
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        // After the wait the writer is surely gone and no longer touches the file.
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
};

// A send recorded in the outbox survives the process being killed at any
// instant: the writer is killed while it runs the next operation, and the
// file then holds the state after the last completed operation or after the
// one that was running, never anything broken.
TEST(OutboxCrash, KilledWriterLeavesTheLastCompletedOrTheRunningState)
{
    std::mt19937 random(7);
    const QString account = q("acct-1");
    for (int round = 0; round < 12; ++round) {
        velmina::testing::TempDir tmp;
        int completed = 0;
        QByteArray pending;
        const auto take = [&](const QByteArray &read) {
            pending += read;
            // Takes whole lines only and keeps the rest for the next read: "11\n1" gives 11 and
            // leaves "1", and a following "2\n" then gives 12. The last number seen is the count
            // of completed operations.
            for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1))
                completed = pending.left(end).toInt();
        };
        ForkedWriter writer(q(VELMINA_OUTBOX_WRITER), {tmp.path(), account});
        ASSERT_TRUE(writer.started());
        // From 0 to 39, so the kill may also come before the writer has completed anything.
        const int target = int(random() % 40);
        ASSERT_TRUE(velmina::testing::processEventsUntil(
            [&] {
                take(writer.readAvailable());
                return completed >= target;
            },
            60000))
            << "round " << round << ": " << completed << " of " << target;
        writer.kill();
        // What was printed between the last read and the kill is still in the pipe. Without this
        // read the count could be too low and a right state on disk would look wrong.
        take(writer.readAvailable());

        MessageOutboxStore store{AppPaths::under(tmp.path())};
        const QStringList onDisk = tempIdsOf(runTask(store.load(account)));
        const QStringList last = outbox_writer::stateAfter(completed);
        // The kill can fall after an operation reached the disk but before its number was printed,
        // so the state one step further on is right too.
        const QStringList running = outbox_writer::stateAfter(completed + 1);
        EXPECT_TRUE(onDisk == last || onDisk == running)
            << "round " << round << " after " << completed << " operations: "
            << onDisk.join(u',').toStdString();

        // A side file left by the kill does not stand in the way.
        runTask(store.upsert(account, record(account, q("temp_after"))));
        EXPECT_EQ(tempIdsOf(runTask(store.load(account))).last(), q("temp_after"));
    }
}

} // namespace
