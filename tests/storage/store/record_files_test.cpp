#include "config/preferences.h"
#include "storage/record_files.h"
#include "support/test_support.h"
#include "utils/file_write_queue.h"
#include "utils/json.h"
#include "utils/async.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

using namespace velmina;
using velmina::testing::processEventsUntil;
using velmina::testing::readFile;
using velmina::testing::runTask;
using velmina::testing::TempDir;
using velmina::testing::writeFile;

namespace {

const QString kChats = QStringLiteral("cached_chats_v2_u1");

// Holds the writer thread in its first file sync until let go, and counts
// the renames (one per file written).
class GatedLayer final : public FileLayer {
public:
    bool syncFile(QFile &file) override
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [&] { return m_open; });
        return FileLayer::syncFile(file);
    }
    bool rename(const QString &from, const QString &to) override
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_renames[to];
        }
        return FileLayer::rename(from, to);
    }
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_wake.notify_all();
    }
    int renamesOf(const QString &path)
    {
        std::lock_guard lock(m_mutex);
        return m_renames.value(path);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_open = false;
    QHash<QString, int> m_renames;
};

TEST(RecordFiles, TakeAnOlderPreferencesValueOverOnceAndThenReadTheirFile)
{
    TempDir dir;
    const QString prefsPath = dir.file(QStringLiteral("preferences.json"));
    writeFile(prefsPath, R"({"cached_chats_v2_u1": "{\"chats\": [1]}", "pending_read_chats_v2": {"u1": {"c": "t"}}, "theme_key": "blue"})");
    const QString folder = dir.file(QStringLiteral("records"));
    {
        Preferences preferences(prefsPath);
        preferences.load();
        RecordFiles records(folder, &preferences);
        EXPECT_EQ(records.getString(kChats), QStringLiteral(R"({"chats": [1]})"));
        // Kept as JSON by older builds: read back as its text.
        EXPECT_EQ(parseJson(*records.getBytes(QStringLiteral("pending_read_chats_v2"))),
                  Json({{"u1", {{"c", "t"}}}}));
        EXPECT_FALSE(records.getString(QStringLiteral("hidden_messages_by_chat_user_u1")));
        EXPECT_FALSE(runTask(records.flushed()));
        ASSERT_TRUE(processEventsUntil([&] { return !preferences.contains(kChats); }));
        EXPECT_FALSE(preferences.contains(QStringLiteral("pending_read_chats_v2")));
        EXPECT_EQ(readFile(records.filePathOf(kChats)), QByteArray(R"({"chats": [1]})"));
    }
    const Json left = *parseJson(readFile(prefsPath));
    EXPECT_EQ(left, Json({{"theme_key", "blue"}})); // the small preferences stay

    // An older build that wrote the value again is not read: the file is.
    writeFile(prefsPath, R"({"cached_chats_v2_u1": "stale"})");
    Preferences preferences(prefsPath);
    preferences.load();
    RecordFiles records(folder, &preferences);
    EXPECT_EQ(records.getString(kChats), QStringLiteral(R"({"chats": [1]})"));
    records.remove(kChats);
    EXPECT_FALSE(records.getString(kChats));
    EXPECT_FALSE(runTask(records.flushed()));
    EXPECT_FALSE(QFile::exists(records.filePathOf(kChats)));
}

// A reader reads the record wherever it is called: a file an earlier store
// wrote is read there, not when the reader is made, and a later get answers
// the same text without reading again; an older install's value and a
// pending save come through it too, and no record is none.
TEST(RecordFiles, AReaderMadeHereReadsTheRecordOnAnotherThread)
{
    TempDir dir;
    const QString folder = dir.file(QStringLiteral("records"));
    const QString prefsPath = dir.file(QStringLiteral("preferences.json"));
    writeFile(prefsPath, R"({"legacy_key": "from the preferences"})");
    Preferences preferences(prefsPath);
    preferences.load();
    {
        RecordFiles earlier(folder, nullptr);
        earlier.setString(kChats, QStringLiteral("on the disk"));
    }
    RecordFiles records(folder, &preferences);
    const RecordFiles::Reader fromDisk = records.readerOf(kChats);
    writeFile(records.filePathOf(kChats), "written after the reader was made");
    const RecordFiles::Reader fromPreferences = records.readerOf(QStringLiteral("legacy_key"));
    records.setLater(QStringLiteral("pending"), [] { return QByteArray("made by the reader"); });
    const RecordFiles::Reader pending = records.readerOf(QStringLiteral("pending"));
    const RecordFiles::Reader none = records.readerOf(QStringLiteral("no_such_record"));

    std::optional<QByteArray> read[4];
    std::thread worker([&] {
        read[0] = fromDisk();
        read[1] = fromPreferences();
        read[2] = pending();
        read[3] = none();
    });
    worker.join();
    EXPECT_EQ(read[0], QByteArray("written after the reader was made"));
    EXPECT_EQ(read[1], QByteArray("from the preferences"));
    EXPECT_EQ(read[2], QByteArray("made by the reader"));
    EXPECT_FALSE(read[3]);
    writeFile(records.filePathOf(kChats), "not read again");
    EXPECT_EQ(records.getBytes(kChats), read[0]);
    EXPECT_FALSE(runTask(records.flushed()));
}

// A record of a megabyte or more is not held in memory once its file holds
// it (nor after a start read it): a later read answers what the file holds.
// A set after the write answers from memory until its own write lands, and
// a short record stays in memory as before.
TEST(RecordFiles, ALongRecordIsReadFromItsFileOnceWritten)
{
    TempDir dir;
    const QString folder = dir.file(QStringLiteral("records"));
    const QByteArray longText(qsizetype(1) << 20, 'x');
    const QString shortKey = QStringLiteral("short");
    {
        RecordFiles records(folder, nullptr);
        records.setLater(kChats, [longText] { return longText; });
        records.setString(shortKey, QStringLiteral("kept"));
        EXPECT_EQ(records.getBytes(kChats), longText); // from memory while its write waits
        EXPECT_FALSE(runTask(records.flushed()));
        EXPECT_EQ(readFile(records.filePathOf(kChats)), longText);

        writeFile(records.filePathOf(kChats), "changed on the disk");
        writeFile(records.filePathOf(shortKey), "changed on the disk");
        EXPECT_EQ(records.getBytes(kChats), QByteArray("changed on the disk"));
        EXPECT_EQ(records.getString(shortKey), QStringLiteral("kept"));

        records.setString(kChats, QString::fromLatin1(longText + "y"));
        EXPECT_EQ(records.getBytes(kChats), longText + "y");
        EXPECT_FALSE(runTask(records.flushed()));
        EXPECT_EQ(readFile(records.filePathOf(kChats)), longText + "y");
    }
    // The next start's reader reads the long file without keeping it.
    RecordFiles records(folder, nullptr);
    const RecordFiles::Reader read = records.readerOf(kChats);
    EXPECT_EQ(read(), longText + "y");
    writeFile(records.filePathOf(kChats), "written by another start");
    EXPECT_EQ(read(), QByteArray("written by another start"));
    EXPECT_EQ(records.getBytes(kChats), QByteArray("written by another start"));
}

// A burst that finds the writer busy costs one more write, of the newest
// contents; a read in the meantime answers the newest value.
TEST(RecordFiles, ABurstOfSavesIsCoalescedAndTheNewestLands)
{
    TempDir dir;
    GatedLayer layer;
    FileWriteQueue writer(layer);
    Preferences preferences(dir.file(QStringLiteral("preferences.json")), nullptr, &writer);
    preferences.load();
    RecordFiles records(dir.file(QStringLiteral("records")), &preferences, nullptr, &writer);
    std::atomic<int> made = 0; // made by the writer's thread or by the reader
    for (int n = 1; n <= 50; ++n)
        records.setLater(kChats, [n, &made] {
            ++made;
            return QByteArray::number(n);
        });
    EXPECT_EQ(records.getString(kChats), QStringLiteral("50"));
    layer.open();
    EXPECT_FALSE(runTask(records.flushed()));
    EXPECT_EQ(readFile(records.filePathOf(kChats)), QByteArray("50"));
    EXPECT_LE(layer.renamesOf(records.filePathOf(kChats)), 2);
    EXPECT_LE(made, 2); // the superseded texts were never made
}

QStringList changeFilesIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.changes-*")}, QDir::Files, QDir::Name);
}

// The changes beside a record are read after it, in order, by the next
// start too, until a whole write takes them in and its callback removes
// their files; a line a crash cut short is no change, and nothing is
// appended after it.
TEST(RecordFiles, ChangesBesideARecordAreReadUntilAWholeWriteTakesThemIn)
{
    TempDir dir;
    const QString folder = dir.file(QStringLiteral("records"));
    const QString key = QStringLiteral("pending_read_chats_v2");
    using Lines = std::vector<QByteArray>;
    {
        RecordFiles records(folder, nullptr);
        records.setString(key, QStringLiteral("whole 1"));
        records.appendChange(key, "a");
        records.appendChange(key, "b");
        EXPECT_EQ(records.changesOf(key), (Lines{"a", "b"}));
        EXPECT_FALSE(runTask(records.flushed()));
    }
    ASSERT_EQ(changeFilesIn(folder).size(), 1);
    QFile cut(folder + QLatin1Char('/') + changeFilesIn(folder).front());
    ASSERT_TRUE(cut.open(QIODevice::Append));
    cut.write("cut sho");
    cut.close();
    {
        RecordFiles records(folder, nullptr);
        EXPECT_EQ(records.getString(key), QStringLiteral("whole 1"));
        EXPECT_EQ(records.changesOf(key), (Lines{"a", "b"}));
        records.appendChange(key, "c");
        EXPECT_FALSE(runTask(records.flushed()));
        EXPECT_EQ(changeFilesIn(folder).size(), 2);
        records.setString(key, QStringLiteral("whole 2"));
        EXPECT_TRUE(records.changesOf(key).empty());
        records.appendChange(key, "d");
        EXPECT_FALSE(runTask(records.flushed()));
        ASSERT_TRUE(processEventsUntil([&] { return changeFilesIn(folder).size() == 1; }));
    }
    RecordFiles records(folder, nullptr);
    EXPECT_EQ(records.getString(key), QStringLiteral("whole 2"));
    EXPECT_EQ(records.changesOf(key), (Lines{"d"}));
}

// Records the files the writer flushes to the disk, in the order it comes
// to them; holds the syncs of the files whose names start with one of
// `held` until each is let go.
class OrderLayer final : public FileLayer {
public:
    explicit OrderLayer(QStringList held)
        : m_held(std::move(held))
    {
    }
    bool syncFile(QFile &file) override
    {
        std::unique_lock lock(m_mutex);
        m_synced.push_back(QFileInfo(file.fileName()).fileName());
        m_wake.wait(lock, [&] {
            return std::none_of(m_held.cbegin(), m_held.cend(),
                                [&](const QString &held) { return file.fileName().startsWith(held); });
        });
        lock.unlock();
        return FileLayer::syncFile(file);
    }
    void open(const QString &held)
    {
        {
            std::lock_guard lock(m_mutex);
            m_held.removeAll(held);
        }
        m_wake.notify_all();
    }
    QStringList synced()
    {
        std::lock_guard lock(m_mutex);
        return m_synced;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    QStringList m_held;
    QStringList m_synced;
};

// The disk as a crash would leave it while a whole write is on its way
// holds the record before it and every change it takes in; once it landed,
// the record and only the changes made after it.
TEST(RecordFiles, ACrashBeforeAWholeWriteLandsLosesNoChange)
{
    TempDir dir;
    const QString folder = dir.file(QStringLiteral("records"));
    const QString key = QStringLiteral("pending_read_chats_v2");
    using Lines = std::vector<QByteArray>;
    const QString recordPath = RecordFiles(folder, nullptr).filePathOf(key);
    OrderLayer layer({recordPath});
    FileWriteQueue writer(layer);
    RecordFiles records(folder, nullptr, nullptr, &writer);
    records.appendChange(key, "a");
    records.appendChange(key, "b");
    records.setString(key, QStringLiteral("a b"));
    records.appendChange(key, "c");
    ASSERT_TRUE(processEventsUntil([&] { return layer.synced().contains(QFileInfo(recordPath).fileName() + ".tmp"); }));
    {
        RecordFiles start(folder, nullptr);
        EXPECT_FALSE(start.getString(key));
        EXPECT_EQ(start.changesOf(key), (Lines{"a", "b"}));
    }
    layer.open(recordPath);
    EXPECT_FALSE(runTask(records.flushed()));
    ASSERT_TRUE(processEventsUntil([&] { return changeFilesIn(folder).size() == 1; }));
    RecordFiles start(folder, nullptr);
    EXPECT_EQ(start.getString(key), QStringLiteral("a b"));
    EXPECT_EQ(start.changesOf(key), (Lines{"c"}));
}

// A whole write that takes in what a change file held lands after the
// changes queued before it, even in the place of an earlier write of its
// file still waiting; appends queued meanwhile join into one.
TEST(FileWriteQueue, AWriteBehindLandsAfterTheChangesQueuedBeforeIt)
{
    TempDir dir;
    OrderLayer layer({dir.file(QStringLiteral("first"))});
    FileWriteQueue writer(layer);
    writer.write(dir.file(QStringLiteral("first")), [] { return QByteArray("held"); });
    writer.write(dir.file(QStringLiteral("record")), [] { return QByteArray("whole 1"); });
    writer.append(dir.file(QStringLiteral("changes")), "a\n");
    writer.writeBehind(dir.file(QStringLiteral("record")), [] { return QByteArray("whole 2"); });
    writer.append(dir.file(QStringLiteral("changes")), "b\n");
    layer.open(dir.file(QStringLiteral("first")));
    writer.flush();
    EXPECT_EQ(layer.synced(), (QStringList{QStringLiteral("first.tmp"), QStringLiteral("changes"), QStringLiteral("record.tmp")}));
    EXPECT_EQ(readFile(dir.file(QStringLiteral("record"))), QByteArray("whole 2"));
    EXPECT_EQ(readFile(dir.file(QStringLiteral("changes"))), QByteArray("a\nb\n"));
}

// Files land in the order the writer reaches them: a flush ends only once
// every change asked for before it is on the disk, not once the newest is.
TEST(RecordFiles, AFlushWaitsForAnEarlierChangeThatLandsLast)
{
    TempDir dir;
    const QString folder = dir.file(QStringLiteral("records"));
    const QString first = dir.file(QStringLiteral("first"));
    const QString slow = RecordFiles(folder, nullptr).filePathOf(QStringLiteral("slow"));
    OrderLayer layer({first, slow});
    FileWriteQueue writer(layer);
    RecordFiles records(folder, nullptr, nullptr, &writer);
    writer.write(first, [] { return QByteArray("holds the writer"); });
    records.setString(QStringLiteral("quick"), QStringLiteral("q1"));
    records.setString(QStringLiteral("slow"), QStringLiteral("s"));
    records.setString(QStringLiteral("quick"), QStringLiteral("q2")); // in the place of q1, before the slow one
    bool flushed = false;
    spawnDetached([](RecordFiles &files, bool &done) -> QCoro::Task<> {
        co_await files.flushed();
        done = true;
    }(records, flushed));
    layer.open(first);
    // Once the writer is at the slow record, the quick one's callback is
    // the loop's.
    ASSERT_TRUE(processEventsUntil([&] { return layer.synced().size() == 3; }));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(readFile(records.filePathOf(QStringLiteral("quick"))), QByteArray("q2"));
    EXPECT_FALSE(flushed) << "the slow record is not on the disk yet";
    layer.open(slow);
    EXPECT_TRUE(processEventsUntil([&] { return flushed; }));
}

TEST(Preferences, TheChangesOfOneTurnAreOneWriteAndAReadSeesThemAtOnce)
{
    TempDir dir;
    GatedLayer layer;
    layer.open();
    FileWriteQueue writer(layer);
    const QString path = dir.file(QStringLiteral("preferences.json"));
    Preferences preferences(path, nullptr, &writer);
    preferences.load();
    for (int n = 0; n < 100; ++n) {
        preferences.setInt(QStringLiteral("k"), n);
        EXPECT_EQ(preferences.getInt(QStringLiteral("k")), n);
    }
    preferences.setString(QStringLiteral("other"), QStringLiteral("v"));
    preferences.remove(QStringLiteral("other"));
    EXPECT_FALSE(QFile::exists(path)); // nothing written inside the turn
    EXPECT_FALSE(runTask(preferences.flushed()));
    EXPECT_EQ(layer.renamesOf(path), 1);
    EXPECT_EQ(*parseJson(readFile(path)), Json({{"k", 99}}));
    // A second store of the file reads what the first set, written or not.
    preferences.setInt(QStringLiteral("k"), 100);
    Preferences again(path, nullptr, &writer);
    again.load();
    EXPECT_EQ(again.getInt(QStringLiteral("k")), 100);
}

TEST(Preferences, AFailedWriteIsReportedToEveryLaterFlushAlike)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("preferences.json"));
    Preferences preferences(path);
    preferences.load();
    // A folder where the file goes: the write fails.
    QDir().mkpath(path);
    preferences.setString(QStringLiteral("k"), QStringLiteral("v"));
    const std::optional<QString> first = runTask(preferences.flushed());
    ASSERT_TRUE(first && !first->isEmpty());
    EXPECT_EQ(runTask(preferences.flushed()), first);
    EXPECT_EQ(runTask(preferences.flushed()), first) << "asking again does not use the report up";
    QDir(path).removeRecursively();
}

// The records and the preferences survive the process being killed at any
// instant during a burst of saves: each file is whole, holds the last burst
// the writer reported as written or a later one, and the preferences hold
// every value set before the one read back, in the order they were set.
TEST(RecordFilesCrash, AKillDuringABurstLeavesTheLastAcknowledgedOrALaterWholeRecord)
{
    std::mt19937 random(11);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        TempDir dir;
        QProcess writer;
        qint64 acknowledged = 0;
        QByteArray pending;
        const auto readLines = [&] {
            pending += writer.readAllStandardOutput();
            for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1))
                acknowledged = pending.left(end).toLongLong();
        };
        QObject::connect(&writer, &QProcess::readyReadStandardOutput, readLines);
        writer.start(QStringLiteral(VELMINA_RECORDS_WRITER), {dir.path()});
        ASSERT_TRUE(writer.waitForStarted());
        // The kill lands somewhere in the bursts after the target's.
        const qint64 target = 4 * qint64(1 + random() % 8);
        ASSERT_TRUE(processEventsUntil([&] { return acknowledged >= target; }, 60000)) << acknowledged;
        writer.kill(); // SIGKILL
        ASSERT_TRUE(writer.waitForFinished());
        readLines();
        EXPECT_TRUE(writer.readAllStandardError().isEmpty());

        Preferences preferences(dir.file(QStringLiteral("preferences.json")));
        preferences.load();
        const std::optional<qint64> last = preferences.getInt(QStringLiteral("last"));
        ASSERT_TRUE(last);
        EXPECT_GE(*last, acknowledged);
        for (qint64 n = 1; n <= *last; ++n)
            ASSERT_EQ(preferences.getInt(QStringLiteral("p%1").arg(n)), n) << "of " << *last;

        RecordFiles records(dir.file(QStringLiteral("records")), nullptr);
        const std::optional<QByteArray> text = records.getBytes(kChats);
        ASSERT_TRUE(text);
        const std::optional<Json> record = parseJson(*text);
        ASSERT_TRUE(record && record->is_object()) << "a torn record";
        EXPECT_GE(record->value("n", qint64(0)), acknowledged);

        // The changed record as its last whole write and the changes since
        // make it: every change up to one at or after the acknowledged, none
        // replayed over a later one.
        Json changed = parseJson(records.getBytes(QStringLiteral("changed_record")).value_or("{}")).value_or(Json());
        ASSERT_TRUE(changed.is_object()) << "a torn record";
        for (const QByteArray &line : records.changesOf(QStringLiteral("changed_record"))) {
            const std::optional<Json> change = parseJson(line);
            ASSERT_TRUE(change && change->is_object()) << line.toStdString();
            changed[change->value("k", std::string())] = (*change)["v"];
            changed["n"] = (*change)["v"];
        }
        const qint64 through = changed.value("n", qint64(0));
        EXPECT_GE(through, acknowledged);
        for (qint64 n = std::max<qint64>(1, through - 6); n <= through; ++n)
            EXPECT_EQ(changed.value("c" + std::to_string(n % 7), qint64(0)), n) << "through " << through;
    }
}

} // namespace

// The process's end stops the writer first: what was queued is on the disk
// then, and what comes later is written at once by its caller, waiters told
// all the same.
TEST(FileWriteQueueStop, QueuedWritesLandAndLaterOnesAreWrittenByTheirCaller)
{
    TempDir dir;
    FileWriteQueue writer;
    const QString before = dir.file(QStringLiteral("before.json"));
    const QString after = dir.file(QStringLiteral("after.json"));
    writer.write(before, [] { return QByteArray("queued"); });
    writer.stop();
    EXPECT_EQ(readFile(before), QByteArray("queued"));

    std::optional<std::optional<QString>> told;
    std::thread::id wroteOn;
    writer.write(after, [&] {
        wroteOn = std::this_thread::get_id();
        return QByteArray("late");
    }, nullptr, [&](const std::optional<QString> &error) { told = error; });
    EXPECT_EQ(wroteOn, std::this_thread::get_id());
    EXPECT_EQ(readFile(after), QByteArray("late"));
    EXPECT_TRUE(processEventsUntil([&] { return told.has_value(); }));
    EXPECT_EQ(*told, std::nullopt);
    writer.stop(); // a second stop is harmless
}
