/*
 * Runs the vault against real files with a fake protection and a fake clock, then the host's own
 * data protection, and last a helper process that is killed while it saves. In most of the vault
 * tests a file or folder is put at the vault's path, an operation is run through runTask or
 * started with track, and the files are then compared with what the operation returned. Waits
 * between retries pass when a test advances the fake clock, so the order of starting, advancing
 * and checking matters. Every test makes its own temporary folder, so no vault file is shared
 * between tests.
 */
#include "platform/data_protection.h"
#include "storage/startup_snapshot_storage.h"
#include "storage/windows_vault.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "utils/app_paths.h"
#include "utils/json.h"
#include "utils/storage_errors.h"
#include "vault_fakes.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

using namespace velmina;
using namespace velmina::testing;

namespace {

const QString kKey = QStringLiteral("k");

// The members depend on their order: dataDir is built from dir, and vault takes dataDir,
// protection and clock. Reversed destruction then ends the vault before the clock and the
// protection it was given.
class VaultTest : public ::testing::Test {
protected:
    TempDir dir;
    FakeClock clock;
    FakeDataProtection protection;
    QString dataDir = dir.file(QStringLiteral("data"));
    // Built before a test body plants its files. The tests can only pass if the vault loads at its
    // first operation and not on construction.
    WindowsVault vault{dataDir, protection, clock};

    QString path(const QString &suffix = {}) const { return vault.filePath() + suffix; }

    // Writes a file as the vault would, holding the given JSON text.
    void plant(const QString &suffix, const QByteArray &json)
    {
        // Takes the protected bytes without a check, so it must not be called while
        // protection.failProtect is set.
        writeFile(path(suffix), *protection.protect(json));
    }
    QByteArray plainOf(const QString &suffix = {})
    {
        // Content that cannot be unprotected becomes a marker text, so the comparison in the test
        // fails with a readable message instead of reading an empty optional.
        return protection.unprotect(readFile(path(suffix))).value_or(QByteArray("<unreadable>"));
    }
    QStringList damagedFiles() const
    {
        return QDir(dataDir).entryList({QStringLiteral("secure_storage.dat.damaged-*")}, QDir::Files);
    }
};

// Removing a key that is not there counts as no change, so even a delete on the first run must
// leave the disk alone. The protect count shows that no save was even prepared.
TEST_F(VaultTest, FirstRunReadsAbsentAndWritesNothingUntilAChange)
{
    EXPECT_EQ(runTask(vault.read(kKey)), std::nullopt);
    EXPECT_FALSE(runTask(vault.containsKey(kKey)));
    runTask(vault.remove(kKey));
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_EQ(protection.protectCalls, 0);

    runTask(vault.write(kKey, QStringLiteral("v")));
    // Compared byte by byte, so the JSON must be compact, with no spaces or line breaks.
    EXPECT_EQ(plainOf(), QByteArray(R"({"k":"v"})"));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral(".tmp"))));
}

// Each row gives the state of the three files before the first read. A row counts as damaged only
// if none of the files loads and the main file is there to be moved aside.
TEST_F(VaultTest, CandidatesAreTriedInOrderMainThenTmpThenBak)
{
    // Each good file holds its own name as the value, so the value read tells which candidate was
    // loaded.
    const QByteArray good[] = {R"({"k":"main"})", R"({"k":"tmp"})", R"({"k":"bak"})"};
    const QString suffixes[] = {QString(), QStringLiteral(".tmp"), QStringLiteral(".bak")};
    enum File { Missing, Good, Garbage, NotObject };
    struct Case {
        // In the order of the suffixes: main, .tmp, .bak. So {Garbage, Missing, Good} means an
        // unreadable main file, no .tmp and a good .bak, and "bak" is expected.
        File files[3];
        const char *expected; // nullptr: empty map
        bool damaged;
    } cases[] = {
        {{Good, Good, Good}, "main", false},
        {{Garbage, Good, Good}, "tmp", false},
        {{Garbage, Missing, Good}, "bak", false},
        {{NotObject, Garbage, Good}, "bak", false},
        {{Missing, Good, Good}, "tmp", false},
        {{Missing, Missing, Good}, "bak", false},
        {{Missing, Missing, Missing}, nullptr, false},
        {{Garbage, Garbage, NotObject}, nullptr, true},
        {{Missing, Garbage, Missing}, nullptr, false}, // damaged, but no vault file to move
    };
    int index = 0;
    for (const Case &c : cases) {
        // Puts the row's index into each failure message, since all rows share the same checks.
        SCOPED_TRACE(index++);
        TempDir caseDir;
        const QString folder = caseDir.file(QStringLiteral("data"));
        WindowsVault caseVault(folder, protection, clock);
        for (int i = 0; i < 3; ++i) {
            const QString file = caseVault.filePath() + suffixes[i];
            if (c.files[i] == Good)
                writeFile(file, *protection.protect(good[i]));
            else if (c.files[i] == Garbage)
                writeFile(file, QByteArray("random bytes \x01\x02", 15));
            else if (c.files[i] == NotObject)
                writeFile(file, *protection.protect(R"(["k","v"])"));
        }
        // Taken before the read, because the first read is what loads the files and may move the
        // main one.
        const QByteArray mainBefore = readFile(caseVault.filePath());
        const auto value = runTask(caseVault.read(kKey));
        EXPECT_EQ(value, c.expected ? std::optional<QString>(QString::fromUtf8(c.expected)) : std::nullopt);
        const QStringList damaged =
            QDir(folder).entryList({QStringLiteral("secure_storage.dat.damaged-*")}, QDir::Files);
        EXPECT_EQ(damaged.size(), c.damaged ? 1 : 0);
        // A damaged main file has been moved and a missing one has no bytes to compare, so both
        // are left out.
        if (!c.damaged && c.files[0] != Missing) {
            EXPECT_EQ(readFile(caseVault.filePath()), mainBefore); // a load never rewrites a candidate
        }
        // The .tmp and .bak files stay where they were after a load, whether they were used,
        // skipped or unreadable.
        for (int i = 1; i < 3; ++i)
            EXPECT_EQ(QFile::exists(caseVault.filePath() + suffixes[i]), c.files[i] != Missing);
    }
}

// The time in the new name comes from the vault's clock. The fake starts at 1'767'225'600'000'000
// microseconds, which is 1'767'225'600'000 ms, and 1234 ms later the name ends in 1767225601234.
TEST_F(VaultTest, UnreadableVaultIsMovedAsideWithTheTimeInMillis)
{
    writeFile(path(), "garbage");
    // A second candidate that unprotects but is no object, so nothing can stand in for the garbage
    // in the main file.
    plant(QStringLiteral(".tmp"), "[1]");
    clock.advance(1234ms);
    EXPECT_EQ(runTask(vault.read(kKey)), std::nullopt);
    const QString expected =
        QStringLiteral("secure_storage.dat.damaged-") + QString::number(1'767'225'600'000LL + 1234);
    EXPECT_EQ(damagedFiles(), QStringList{expected});
    // The damaged file is moved with its bytes unchanged, not deleted or written anew.
    EXPECT_EQ(readFile(QDir(dataDir).filePath(expected)), QByteArray("garbage"));
    EXPECT_FALSE(QFile::exists(path()));

    // The next change starts a new vault file; the map was emptied.
    runTask(vault.write(QStringLiteral("a"), QStringLiteral("1")));
    EXPECT_EQ(plainOf(), QByteArray(R"({"a":"1"})"));
}

// A write of the value already stored and a delete of an absent key must both end before anything
// is protected or written.
TEST_F(VaultTest, UnchangedWriteAndAbsentDeleteLeaveTheFileUntouched)
{
    runTask(vault.write(kKey, QStringLiteral("v")));
    const QByteArray bytes = readFile(path());
    const QDateTime modified = QFileInfo(path()).lastModified();
    const int calls = protection.protectCalls;
    // Clears any backup first. A save over an existing file makes one, so a .bak found at the end
    // would betray a save that left the main file looking the same.
    QFile::remove(path(QStringLiteral(".bak")));

    runTask(vault.write(kKey, QStringLiteral("v")));
    runTask(vault.remove(QStringLiteral("absent")));

    EXPECT_EQ(protection.protectCalls, calls);
    EXPECT_EQ(readFile(path()), bytes);
    EXPECT_EQ(QFileInfo(path()).lastModified(), modified);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral(".bak"))));
}

// Entries keep the order in which their keys first came. Writing b, a and b again gives b=3 before
// a=2, and the backup is one save behind with b=1.
TEST_F(VaultTest, KeysKeepTheirFirstPlaceAndTheOldFileBecomesTheBackup)
{
    runTask(vault.write(QStringLiteral("b"), QStringLiteral("1")));
    runTask(vault.write(QStringLiteral("a"), QStringLiteral("2")));
    runTask(vault.write(QStringLiteral("b"), QStringLiteral("3")));
    EXPECT_EQ(plainOf(), QByteArray(R"({"b":"3","a":"2"})"));
    EXPECT_EQ(plainOf(QStringLiteral(".bak")), QByteArray(R"({"b":"1","a":"2"})"));
    runTask(vault.remove(QStringLiteral("b")));
    EXPECT_EQ(plainOf(), QByteArray(R"({"a":"2"})"));
    const SecureEntries all = runTask(vault.readAll());
    EXPECT_EQ(all, (SecureEntries{{QStringLiteral("a"), QStringLiteral("2")}}));
}

// Only text members survive a load: the number, the object and the null are dropped. The file
// itself loses them at the next save, which writes the loaded map and not the old JSON.
TEST_F(VaultTest, MembersThatAreNotTextAreDroppedAndNotWrittenBack)
{
    plant({}, R"({"n":5,"s":"x","o":{"a":"b"},"z":null})");
    EXPECT_EQ(runTask(vault.read(QStringLiteral("n"))), std::nullopt);
    EXPECT_EQ(runTask(vault.read(QStringLiteral("s"))), QStringLiteral("x"));
    runTask(vault.write(QStringLiteral("t"), QStringLiteral("y")));
    EXPECT_EQ(plainOf(), QByteArray(R"({"s":"x","t":"y"})"));
}

// A failed save must take the new value back out of memory as well, or later reads would return
// something that was never stored.
TEST_F(VaultTest, FailedSaveKeepsTheOldValueAndTheQueueGoesOn)
{
    runTask(vault.write(kKey, QStringLiteral("old")));
    const QByteArray before = readFile(path());
    protection.failProtect = true;

    auto failed = track(vault.write(kKey, QStringLiteral("new")));
    auto after = track(vault.read(kKey)); // queued behind the failing write
    // Both are done without the clock being advanced, so a failed protection is reported at once
    // and not retried like a held file.
    ASSERT_TRUE(failed->done && after->done);
    EXPECT_EQ(errorText(failed->error), QStringLiteral("The protected storage is damaged"));
    EXPECT_EQ(after->value, std::optional<QString>(QStringLiteral("old")));
    EXPECT_EQ(readFile(path()), before);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral(".tmp"))));

    // The same vault must save again once protection works, which shows that the error did not
    // block the queue.
    protection.failProtect = false;
    runTask(vault.write(kKey, QStringLiteral("new")));
    EXPECT_EQ(runTask(vault.read(kKey)), QStringLiteral("new"));
}

TEST_F(VaultTest, OperationsRunOneAtATimeInTheOrderAsked)
{
    // The first save meets a held file and waits; everything asked meanwhile
    // waits behind it and then sees its result.
    runTask(vault.write(QStringLiteral("a"), QStringLiteral("1")));
    // The file has to go first, since a folder cannot be made at a path where a file stands. The
    // entry a=1 is not lost by this: the vault goes on from the map in memory, as the final check
    // shows.
    QFile::remove(path());
    QDir().mkpath(path() + QStringLiteral("/held"));

    auto first = track(vault.write(QStringLiteral("b"), QStringLiteral("2")));
    auto second = track(vault.write(QStringLiteral("c"), QStringLiteral("3")));
    auto read = track(vault.read(QStringLiteral("b")));
    // The second write and the read meet no obstacle of their own. They are pending only because
    // the first write still waits for its retry.
    EXPECT_FALSE(first->done || second->done || read->done);

    QDir(path()).removeRecursively();
    // One wait of 40 ms is enough for all three: the retry succeeds, and the two operations behind
    // it then run without a wait.
    clock.advance(40ms);
    ASSERT_TRUE(first->done && second->done && read->done);
    EXPECT_FALSE(first->error);
    EXPECT_EQ(read->value, std::optional<QString>(QStringLiteral("2")));
    EXPECT_EQ(plainOf(), QByteArray(R"({"a":"1","b":"2","c":"3"})"));
}

// The vault file held by another program (here: a folder in its place, which
// can be neither copied nor replaced): the copy and the move are tried six
// times, 40, 80, 160, 320 and 640 ms apart.
TEST_F(VaultTest, HeldFileIsRetriedWithBackOffThenFails)
{
    runTask(vault.write(kKey, QStringLiteral("old")));
    QFile::remove(path());
    QDir().mkpath(path() + QStringLiteral("/held"));

    auto write = track(vault.write(kKey, QStringLiteral("new")));
    const std::chrono::milliseconds waits[] = {40ms, 80ms, 160ms, 320ms, 640ms};
    // Stops 1 ms short of each wait and then completes it. In the last round this shows the write
    // still pending after 639 of the 640 ms, so it does not give up before the sixth try.
    for (auto wait : waits) {
        clock.advance(wait - 1ms);
        EXPECT_FALSE(write->done) << wait.count();
        clock.advance(1ms);
    }
    ASSERT_TRUE(write->done);
    // The waits add up to 40 + 80 + 160 + 320 + 640 = 1240 ms. The first try comes at 0 and the
    // sixth at 1240, with no further wait after it.
    EXPECT_EQ(clock.monotonic(), Duration(1240ms));
    ASSERT_TRUE(write->error);
    EXPECT_THROW(std::rethrow_exception(write->error), FileSystemError);
    // The folder still stands in the file's place, so this value comes from memory, where the
    // failed write was undone.
    EXPECT_EQ(runTask(vault.read(kKey)), QStringLiteral("old"));
}

TEST_F(VaultTest, HeldFileReleasedDuringTheRetriesSavesTheChange)
{
    runTask(vault.write(kKey, QStringLiteral("old")));
    QFile::remove(path());
    QDir().mkpath(path() + QStringLiteral("/held"));

    auto write = track(vault.write(kKey, QStringLiteral("new")));
    // One advance covers two waits: the retry at 40 ms sets the next timer for 120 ms, which is
    // still within the target. Three tries have failed by now.
    clock.advance(40ms + 80ms);
    EXPECT_FALSE(write->done);
    QDir(path()).removeRecursively();
    // Releasing the file does not wake the write. The fourth try comes when its wait ends, at 120
    // + 160 = 280 ms.
    clock.advance(160ms);
    ASSERT_TRUE(write->done);
    EXPECT_FALSE(write->error);
    EXPECT_EQ(plainOf(), QByteArray(R"({"k":"new"})"));
}

// A read must fail too and not report the key as absent, or a vault without a folder would look
// like an empty one.
TEST_F(VaultTest, WithoutADataFolderEveryOperationFails)
{
    WindowsVault homeless(QString(), protection, clock);
    EXPECT_THROW(runTask(homeless.read(kKey)), FileSystemError);
    EXPECT_THROW(runTask(homeless.write(kKey, QStringLiteral("v"))), FileSystemError);
}

// The three fronts share the vault's entries and its queue: what one writes or removes, the others
// see at once.
TEST_F(VaultTest, EveryFrontReachesTheSameMember)
{
    auto primary = StartupSnapshotStorage::primary(vault);
    auto backup = StartupSnapshotStorage::backup(vault);
    auto legacy = StartupSnapshotStorage::legacy(vault);

    // The read is started through another front before the write's result is looked at, and must
    // still see the written value.
    auto write = track(primary.write(kKey, QStringLiteral("v")));
    auto read = track(legacy.read(kKey));
    ASSERT_TRUE(write->done && read->done);
    EXPECT_EQ(read->value, std::optional<QString>(QStringLiteral("v")));
    EXPECT_EQ(runTask(backup.read(kKey)), QStringLiteral("v"));
    EXPECT_EQ(runTask(vault.read(kKey)), QStringLiteral("v"));

    runTask(backup.remove(kKey));
    EXPECT_EQ(runTask(primary.read(kKey)), std::nullopt);
    EXPECT_EQ(runTask(legacy.read(kKey)), std::nullopt);
}

// ---- The platform protection of this host ----

TEST(UserKeyDataProtection, RoundTripsAndRefusesChangedOrForeignData)
{
    TempDir dir;
    const AppPaths paths = AppPaths::under(dir.path());
    auto protection = createDataProtection(paths);
    const QByteArray secret = "secret value";

    // Unprotecting before any key exists must give no value, not an error.
    EXPECT_EQ(protection->unprotect(QByteArray(40, 'x')), std::nullopt); // no key yet
    const auto blob = protection->protect(secret);
    ASSERT_TRUE(blob);
    EXPECT_FALSE(blob->contains(secret));
    EXPECT_EQ(protection->unprotect(*blob), secret);
    EXPECT_NE(protection->protect(secret), blob); // a fresh nonce each time

    const QString keyFile = paths.dataFile(QStringLiteral("data_protection.key"));
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_TRUE(QFileInfo(keyFile).permissions() & QFileDevice::ReadOwner);
    EXPECT_FALSE(QFileInfo(keyFile).permissions() & others);
    EXPECT_EQ(QFileInfo(keyFile).size(), 32);

    QByteArray changed = *blob;
    // Flips the lowest bit of the last byte. A single changed bit must make the whole blob
    // unreadable rather than give back altered text.
    changed[changed.size() - 1] = static_cast<char>(changed.back() ^ 1);
    EXPECT_EQ(protection->unprotect(changed), std::nullopt);
    EXPECT_EQ(protection->unprotect(blob->left(27)), std::nullopt);

    // Another user's key (another data folder) cannot open it, nor can a
    // fresh instance over a replaced key file.
    TempDir other;
    auto foreign = createDataProtection(AppPaths::under(other.path()));
    // Makes the second folder's key. Without it the refusal below would only show that no key
    // exists, and there would be no key file to copy.
    ASSERT_TRUE(foreign->protect("x"));
    EXPECT_EQ(foreign->unprotect(*blob), std::nullopt);
    // QFile::copy does not overwrite, so the old key file has to be removed first.
    QFile::remove(keyFile);
    QFile::copy(AppPaths::under(other.path()).dataFile(QStringLiteral("data_protection.key")), keyFile);
    // Uses a new instance because the check is about the key on disk, and the earlier one has
    // already worked with the old key.
    EXPECT_EQ(createDataProtection(paths)->unprotect(*blob), std::nullopt);
}

TEST(UserKeyDataProtection, VaultUnderAForeignKeyReadsAsDamaged)
{
    TempDir dir;
    const AppPaths paths = AppPaths::under(dir.path());
    FakeClock clock;
    {
        auto protection = createDataProtection(paths);
        WindowsVault vault(paths.dataDir(), *protection, clock);
        runTask(vault.write(kKey, QStringLiteral("v")));
        // A second instance over the same folder must open what the first one protected, so the
        // key has to come from the file and not from memory.
        auto again = createDataProtection(paths);
        WindowsVault reopened(paths.dataDir(), *again, clock);
        EXPECT_EQ(runTask(reopened.read(kKey)), QStringLiteral("v"));
    }
    QFile::remove(paths.dataFile(QStringLiteral("data_protection.key")));
    auto fresh = createDataProtection(paths);
    // Protecting something creates the new key, so the vault below meets a wrong key and not an
    // absent one.
    ASSERT_TRUE(fresh->protect("makes a new key"));
    WindowsVault vault(paths.dataDir(), *fresh, clock);
    EXPECT_EQ(runTask(vault.read(kKey)), std::nullopt);
    EXPECT_EQ(QDir(paths.dataDir()).entryList({QStringLiteral("secure_storage.dat.damaged-*")}).size(), 1);
}

// ---- Crash safety, for real ----

// A helper process saves in a loop and is killed (SIGKILL) at random moments;
// each time the vault must read back the last completed save or the one in
// flight, never nothing and never a damaged file.
TEST(VaultCrashSafety, KillDuringSaveNeverLosesThePreviousContents)
{
    TempDir dir;
    const QString folder = dir.file(QStringLiteral("data"));
    auto *random = QRandomGenerator::global();
    qint64 lastSaved = 0;
    // All rounds use the same folder, so each saver starts from whatever the killed one before it
    // left behind.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        QProcess saver;
        saver.setProgram(QStringLiteral(VAULT_SAVER_PATH));
        saver.setArguments({folder});
        saver.start();
        ASSERT_TRUE(saver.waitForStarted());
        // The upper bound is excluded, so the kill comes after 1 to 11 reported saves.
        const int target = random->bounded(1, 12);
        QByteArray output;
        ASSERT_TRUE(processEventsUntil([&] {
            // Waits at most 10 ms for output, then returns so that the condition can be checked
            // again.
            saver.waitForReadyRead(10);
            output += saver.readAllStandardOutput();
            return output.count("saved ") >= target;
        }));
        saver.kill();
        ASSERT_TRUE(saver.waitForFinished());
        // Collects lines printed between the last read and the kill. Without them the reported
        // number could be too low and the comparison with the stored one would fail wrongly.
        output += saver.readAllStandardOutput();
        EXPECT_TRUE(saver.readAllStandardError().isEmpty());

        const QList<QByteArray> lines = output.trimmed().split('\n');
        // Skips the six characters of "saved ", so "saved 17" gives 17.
        const qint64 reported = lines.last().mid(6).toLongLong();
        // The count must go on from the stored value. A saver that found an empty vault and began
        // again would fall behind the previous round.
        ASSERT_GT(reported, lastSaved);

        FakeClock clock;
        auto protection = createDataProtection(AppPaths(folder, {}, {}));
        WindowsVault vault(folder, *protection, clock);
        const auto value = runTask(vault.read(QStringLiteral("counter")));
        ASSERT_TRUE(value);
        // The number stands before the first colon of the value, and the rest is ignored here.
        const qint64 stored = value->section(QLatin1Char(':'), 0, 0).toLongLong();
        // The kill can fall after a save reached the disk but before its line was printed. With 17
        // reported, 17 and 18 are both right; 16 would be a lost save.
        EXPECT_TRUE(stored == reported || stored == reported + 1) << stored << " vs " << reported;
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.damaged-*")}).isEmpty());
        // Keeps the stored number, not the reported one, so a save that was in flight also counts
        // as the floor for the next round.
        lastSaved = stored;
    }
}

} // namespace
