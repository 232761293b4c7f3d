/*
 * Tests the delayed, encrypted message cache against real files in a temporary folder, with fake
 * time and a fake data protection. A typical test schedules a write, advances the clock past the
 * delay, and runs the event loop until the entry's file appears, because part of the write happens
 * on worker threads. Time has to be advanced before waiting, since the cache's timer follows the
 * fake clock. A second store over the same vault and folder finds the entry's file and plants,
 * cuts or replaces entries without the cache taking part.
 */
#include "models/message.h"
#include "storage/message_warm_cache.h"
#include "storage/secure_file_store.h"
#include "storage/windows_vault.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "utils/error_report.h"
#include "vault_fakes.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QSemaphore>
#include <QtCore/QThreadPool>
#include <algorithm>
#include <random>

#include <gtest/gtest.h>

using namespace velmina;
using namespace velmina::testing;

namespace {

const QString kUser = QStringLiteral("user-1");
const QString kChat = QStringLiteral("chat-1");

// An empty createdAt leaves the field out altogether, which is a different case from a date that
// is present but cannot be parsed.
Json message(const std::string &id, const std::string &createdAt)
{
    Json json = {{"_id", id}, {"id", id}, {"content", "text of " + id}};
    if (!createdAt.empty())
        json["createdAt"] = createdAt;
    return json;
}

// Minutes are counted from midnight: 139 gives hour 2 and minute 19, so
// "2026-01-01T02:19:00.000Z". Values must stay below 1440, because the hour does not carry over
// into the day.
std::string minuteStamp(int minute)
{
    return QStringLiteral("2026-01-01T%1:%2:00.000Z")
        .arg(minute / 60, 2, 10, QLatin1Char('0'))
        .arg(minute % 60, 2, 10, QLatin1Char('0'))
        .toStdString();
}

// A message without an id becomes an empty string instead of being skipped, so it still shows up
// in a comparison.
std::vector<std::string> idsOf(const MessageWarmCache::Messages &messages)
{
    std::vector<std::string> ids;
    for (const Json &m : messages)
        ids.push_back(m.value("id", ""));
    return ids;
}

class MessageWarmCacheTest : public ::testing::Test {
protected:
    // Members are built in this order, and the later initialisers use the earlier ones: the vault
    // needs dir, protection and clock, and the cache needs the vault.
    TempDir dir;
    FakeClock clock;
    FakeDataProtection protection;
    WindowsVault vault{dir.file(QStringLiteral("data")), protection, clock};
    QString cacheDir = dir.file(QStringLiteral("cache"));
    MessageWarmCache cache{vault, cacheDir, clock};
    SecureFileStore files{vault, cacheDir}; // the same files, seen from outside

    QString entryFile(const QString &chat = kChat)
    {
        // This must be the name the cache itself stores under, or writeDue would wait for a file
        // that never appears.
        return files.fileFor(kUser, QStringLiteral("message-cache-v2:") + chat);
    }
    // Fires the due write and waits for its worker steps to finish.
    void writeDue(Duration advance, const QString &chat = kChat)
    {
        clock.advance(advance);
        // The wait ends once the file exists, so it only shows the first write of a chat; with an
        // entry already on disk it would end at once.
        ASSERT_TRUE(processEventsUntil([&] { return QFile::exists(entryFile(chat)); }));
    }
    MessageWarmCache::Messages readBack(const QString &chat = kChat) { return runTask(cache.read(kUser, chat)); }
};

TEST_F(MessageWarmCacheTest, KeepsTheNewestHundredOldestFirst)
{
    MessageWarmCache::Messages messages;
    std::vector<std::string> dated;
    for (int i = 0; i < 140; ++i) {
        messages.push_back(message("m" + std::to_string(i), minuteStamp(i)));
        dated.push_back("m" + std::to_string(i));
    }
    // None of these ten may take one of the hundred places while there are enough dated messages.
    for (int i = 0; i < 5; ++i) {
        messages.push_back(message("undated" + std::to_string(i), ""));
        messages.push_back(message("bad" + std::to_string(i), "not a date"));
    }
    // The fixed seed repeats the same order on every run with one standard library, so a failure
    // can be reproduced.
    std::shuffle(messages.begin(), messages.end(), std::mt19937(7));

    cache.scheduleWrite(kUser, kChat, messages);
    writeDue(350ms);
    const auto stored = readBack();
    // Of m0 to m139 the last hundred are m40 to m139.
    EXPECT_EQ(idsOf(stored), std::vector<std::string>(dated.end() - 100, dated.end()));
    EXPECT_EQ(stored.front(), message("m40", minuteStamp(40))); // fields kept as given
}

// What the chat logic hands in: the stored JSON form of its messages. They
// come back as the same records, the newest 100, oldest first.
TEST_F(MessageWarmCacheTest, MessagesRoundTripThroughTheirJsonForm)
{
    const UserPtr sender = User::make({.id = QStringLiteral("u1"), .username = QStringLiteral("alice")});
    std::vector<MessagePtr> sent;
    MessageWarmCache::Messages given;
    // Counting down hands the messages in newest first, the reverse of the order expected back.
    for (int i = 119; i >= 0; --i) {
        // The step is one second plus one microsecond, so m119 lies 119,000,119 microseconds after
        // m0 and a time rounded to milliseconds would not compare equal. The Cyrillic content
        // checks text outside ASCII.
        sent.push_back(Message::make({.id = QStringLiteral("m%1").arg(i),
                                      .chatId = kChat,
                                      .sender = sender,
                                      .content = QStringLiteral("сообщение %1").arg(i),
                                      .createdAt = DateTimeUs::fromMicros(1'767'225'600'000'000 + i * 1'000'001LL)}));
        given.push_back(sent.back()->toJson());
    }
    cache.scheduleWrite(kUser, kChat, given);
    writeDue(350ms);

    const auto stored = readBack();
    // This has to stop the test on a mismatch: with more than 100 entries the unsigned index 99 -
    // i below would wrap around.
    ASSERT_EQ(stored.size(), 100u);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const MessagePtr back = Message::fromJson(stored[i], clock);
        ASSERT_TRUE(back);
        // sent[j] holds m(119 - j) and stored[i] should hold m(20 + i), so stored[0] is compared
        // with sent[99], which is m20.
        const MessagePtr &original = sent[99 - i]; // sent newest first: m119 … m20 are kept
        EXPECT_EQ(back->id, original->id);
        EXPECT_EQ(back->createdAt, original->createdAt);
        EXPECT_EQ(back->toJson(), original->toJson());
    }
}

TEST_F(MessageWarmCacheTest, UndatedMessagesComeFirst)
{
    // With its offset applied, "a" is 20:00 UTC on 31 December, and "b" is 00:02 UTC on the next
    // day.
    const auto prepared = MessageWarmCache::prepare(
        {message("b", minuteStamp(2)), message("x", ""), message("a", "2025-12-31T23:00:00+03:00"), message("y", "?")});
    const auto ids = idsOf(prepared);
    ASSERT_EQ(ids.size(), 4u);
    // Only the dated tail is compared; the order of "x" and "y" among themselves is left open.
    EXPECT_EQ(std::vector<std::string>(ids.begin() + 2, ids.end()), (std::vector<std::string>{"a", "b"}));
}

TEST_F(MessageWarmCacheTest, ABurstEndsInOneWriteOfTheLastState)
{
    cache.scheduleWrite(kUser, kChat, {message("first", minuteStamp(1))});
    clock.advance(100ms);
    cache.scheduleWrite(kUser, kChat, {message("second", minuteStamp(2))});
    clock.advance(200ms);
    cache.scheduleWrite(kUser, kChat, {message("third", minuteStamp(3))});
    // Each call replaces the timer of the one before. The last call comes at 300 ms, so the write
    // is due at 650 ms, not at 350 ms.
    EXPECT_EQ(clock.pendingTimers(), 1);

    clock.advance(349ms);
    EXPECT_EQ(cache.pendingWriteCount(), 1);
    EXPECT_FALSE(QFile::exists(entryFile()));
    writeDue(1ms);
    EXPECT_EQ(cache.pendingWriteCount(), 0);
    EXPECT_EQ(idsOf(readBack()), std::vector<std::string>{"third"});
}

TEST_F(MessageWarmCacheTest, ChatsAreWrittenApart)
{
    // The slash belongs to the chat id and must neither split the file path nor mix this entry
    // with that of "a".
    cache.scheduleWrite(kUser, QStringLiteral("a/b"), {message("1", minuteStamp(1))});
    cache.scheduleWrite(kUser, QStringLiteral("a"), {message("2", minuteStamp(2))});
    EXPECT_EQ(cache.pendingWriteCount(), 2);
    // Both writes were scheduled at the same fake time, so this one advance fires both, and the
    // next line only has to wait for the second file.
    writeDue(350ms, QStringLiteral("a/b"));
    ASSERT_TRUE(processEventsUntil([&] { return QFile::exists(entryFile(QStringLiteral("a"))); }));
    EXPECT_EQ(idsOf(readBack(QStringLiteral("a/b"))), std::vector<std::string>{"1"});
    EXPECT_EQ(idsOf(readBack(QStringLiteral("a"))), std::vector<std::string>{"2"});
}

TEST_F(MessageWarmCacheTest, NothingIsScheduledWithoutIdsOrAfterDispose)
{
    cache.scheduleWrite(QString(), kChat, {message("m", minuteStamp(1))});
    cache.scheduleWrite(kUser, QString(), {message("m", minuteStamp(1))});
    EXPECT_EQ(clock.pendingTimers(), 0);

    cache.scheduleWrite(kUser, kChat, {message("m", minuteStamp(1))});
    clock.advance(100ms);
    cache.dispose();
    EXPECT_EQ(clock.pendingTimers(), 0);
    cache.scheduleWrite(kUser, kChat, {message("m", minuteStamp(1))});
    EXPECT_EQ(clock.pendingTimers(), 0);
    // This goes well past the 350 ms delay, so a timer that survived dispose would have fired by
    // now.
    clock.advance(1s);
    EXPECT_FALSE(QFile::exists(entryFile()));
    EXPECT_TRUE(readBack().empty()); // reads still work when closed
}

TEST_F(MessageWarmCacheTest, AWriteOnItsWorkerWhenTheCacheGoesAwayTouchesNeitherTheVaultNorTheDisk)
{
    // The cache's owner takes the vault down with it: a write whose encoding
    // is still on a worker must not come back to either.
    // Every worker is held until the cache is gone, so the write is still
    // waiting for one then, however the threads are scheduled.
    QThreadPool &pool = *QThreadPool::globalInstance();
    QSemaphore held;
    // One blocking job per thread fills the pool, so the job of the write can only queue behind
    // them.
    const int workers = pool.maxThreadCount();
    for (int i = 0; i < workers; ++i)
        pool.start([&held] { held.acquire(); });
    auto doomed = std::make_unique<MessageWarmCache>(vault, cacheDir, clock);
    doomed->scheduleWrite(kUser, kChat, {message("m", minuteStamp(1))});
    clock.advance(1s); // the write starts and waits for its worker
    doomed.reset();
    // Each blocker takes one permit; with fewer, waitForDone would never return. Waiting also
    // keeps held alive until the last job that refers to it has ended.
    held.release(workers);
    pool.waitForDone();
    // A finished worker step would resume the write through this thread's event loop, so a late
    // continuation gets its chance to run before the checks.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    const QString keyName = SecureFileStore::keyName(kUser, QStringLiteral("message-cache-v2:") + kChat);
    EXPECT_FALSE(runTask(vault.read(keyName)).has_value());
    EXPECT_FALSE(QFile::exists(entryFile()));
}

TEST_F(MessageWarmCacheTest, UnreadableEntriesReadAsEmpty)
{
    const QString name = QStringLiteral("message-cache-v2:") + kChat;
    EXPECT_TRUE(readBack().empty()); // no entry

    // This entry decrypts correctly but holds an object instead of a list.
    runTask(files.write(kUser, name, R"({"not":"a list"})"));
    EXPECT_TRUE(readBack().empty());

    // Elements that are not objects are dropped one by one, and the rest of the list is kept.
    runTask(files.write(kUser, name, R"([1,"x",{"id":"kept"}])"));
    EXPECT_EQ(idsOf(readBack()), std::vector<std::string>{"kept"});

    QByteArray bytes = readFile(entryFile());
    // 31 bytes is one less than the smallest possible file: 4 of marker, 12 of nonce and 16 of
    // tag.
    writeFile(entryFile(), bytes.left(31));
    EXPECT_TRUE(readBack().empty());

    // The intact file is put back first, so the empty result can only come from the missing key.
    writeFile(entryFile(), bytes);
    runTask(vault.remove(SecureFileStore::keyName(kUser, name)));
    EXPECT_TRUE(readBack().empty());
}

TEST_F(MessageWarmCacheTest, AFailedWriteReachesTheUncaughtErrorHandler)
{
    std::vector<ErrorInfo> reported;
    setUncaughtErrorHandler([&](const ErrorInfo &info) { reported.push_back(info); });
    protection.failProtect = true; // the entry's key cannot be stored
    cache.scheduleWrite(kUser, kChat, {message("m", minuteStamp(1))});
    clock.advance(350ms);
    const bool seen = processEventsUntil([&] { return !reported.empty(); });
    // The handler refers to the local vector, so it is removed before the assertion below can
    // leave the test.
    setUncaughtErrorHandler(nullptr);
    ASSERT_TRUE(seen);
    EXPECT_EQ(reported.front().message, QStringLiteral("The protected storage is damaged"));
    EXPECT_FALSE(QFile::exists(entryFile()));
}

} // namespace
