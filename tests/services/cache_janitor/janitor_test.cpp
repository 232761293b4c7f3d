/*
 * Runs the media cache sweep on real files in a temp folder and checks what is deleted, what stays
 * and how many bytes are reported as freed. Limits are written to the preferences, files get a
 * size and an age measured on the fake clock, and a sweep then applies the age limit and the size
 * limit. Limits and the callback for files in use have to be set before the first sweep, because
 * the fixture builds one janitor and keeps it. The last test checks the rule for a single path by
 * itself.
 */
#include "config/preferences.h"
#include "services/media_cache_janitor.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "utils/app_paths.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace velmina {
namespace {
using namespace testing;

constexpr qint64 kMinute = 60'000;
constexpr qint64 kDay = MediaCacheJanitor::kDayMs;
constexpr qint64 kMiB = 1024 * 1024;

class JanitorTest : public ::testing::Test {
protected:
    // The temp folder, the paths and the preferences build on one another, so the order in which
    // the members are declared matters.
    JanitorTest()
        : paths(AppPaths::under(root.path()))
        , preferences(paths.preferencesFile())
    {
        preferences.load();
    }

    // The callback counts on the first call alone, when the janitor is built; later calls return
    // the same object and ignore it.
    MediaCacheJanitor &janitor(MediaCacheJanitor::InUse inUse = {})
    {
        if (!made)
            made = std::make_unique<MediaCacheJanitor>(paths, &preferences, clock, std::move(inUse));
        return *made;
    }

    // A file of that size (sparse: nothing is written) modified `ageMs` ago.
    QString cacheFile(const QString &folder, const QString &name, qint64 size, qint64 ageMs)
    {
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size));
        // The time is set after the resize, which would move it to the present, and before the
        // close, because Qt needs the file open for it.
        EXPECT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(clock.nowMillis() - ageMs),
                                     QFileDevice::FileModificationTime));
        file.close();
        return path;
    }
    QString temp(const QString &name, qint64 size, qint64 ageMs) { return cacheFile(paths.tempDir(), name, size, ageMs); }

    // Writes the stored keys directly, past the janitor's setters, so a test can also store values
    // that the setters would refuse.
    void limits(int days, qint64 bytes)
    {
        preferences.setInt(QStringLiteral("media_cache_keep_days_v1"), days);
        preferences.setInt(QStringLiteral("media_cache_max_bytes_v1"), bytes);
    }
    // Returns the number of bytes the sweep freed.
    qint64 sweep() { return runTask(janitor().ensureRunning()); }

    QTemporaryDir root;
    testing::FakeClock clock;
    AppPaths paths;
    Preferences preferences;
    std::unique_ptr<MediaCacheJanitor> made;
};

TEST_F(JanitorTest, BothLimitsOffDeletesNothingButNotesTheRun)
{
    // Zero switches a limit off, so even a file 400 days old stays.
    limits(0, 0);
    const QString old = temp(QStringLiteral("old.jpg"), 10 * kMiB, 400 * kDay);
    EXPECT_EQ(sweep(), 0);
    EXPECT_TRUE(QFileInfo::exists(old));
    EXPECT_EQ(preferences.getInt(QStringLiteral("media_cache_last_run_v1")), clock.nowMillis());
}

TEST_F(JanitorTest, AgeLimitKeepsExactlyTheLimitAndTakesOneMillisecondMore)
{
    limits(3, 0);
    const QString exact = temp(QStringLiteral("exact.jpg"), 1000, 3 * kDay);
    const QString older = temp(QStringLiteral("older.jpg"), 700, 3 * kDay + 1);
    const QString fresh = cacheFile(janitor().offlineMediaDir() + QStringLiteral("/chat"), QStringLiteral("fresh.mp4"),
                                    500, 59 * kMinute);
    // Just the 700 bytes of the older file are freed: the limit itself still counts as young
    // enough, one millisecond beyond it does not.
    EXPECT_EQ(sweep(), 700);
    EXPECT_TRUE(QFileInfo::exists(exact));
    EXPECT_FALSE(QFileInfo::exists(older));
    EXPECT_TRUE(QFileInfo::exists(fresh));
}

// The fetched pictures grow with every chat looked at: the same limits
// hold for them.
TEST_F(JanitorTest, TheFetchedPicturesAreKeptWithinTheLimitsToo)
{
    limits(3, 0);
    const QString old = cacheFile(paths.pictureCacheDir(), QStringLiteral("5e0f1a"), 900, 3 * kDay + 1);
    const QString recent = cacheFile(paths.pictureCacheDir(), QStringLiteral("77ab02"), 400, kDay);
    // The same three-day limit with one millisecond more: 900 bytes go, and the picture one day
    // old stays.
    EXPECT_EQ(sweep(), 900);
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(recent));
}

TEST_F(JanitorTest, AFileChangedWithinTheHourSurvivesBothPasses)
{
    limits(3, 1073741824);
    // One file of 1.5 GiB is over the 1 GiB limit by itself, but changed 59 minutes ago it is left
    // alone, and the total stays above the limit.
    const QString recent = temp(QStringLiteral("recent.mp4"), 1536 * kMiB, 59 * kMinute);
    EXPECT_EQ(sweep(), 0);
    EXPECT_TRUE(QFileInfo::exists(recent));
}

TEST_F(JanitorTest, SizePassDeletesOldestFirstDownToEightyFivePercent)
{
    limits(0, 1073741824);
    QStringList files;
    // The youngest file is two hours old, so none of them is spared for having changed within the
    // hour.
    for (int i = 0; i < 16; ++i) // 16 × 96 MiB = 1.5 GiB, older with i
        files << temp(QStringLiteral("f%1.bin").arg(i), 96 * kMiB, (2 + i) * 3'600'000LL);
    const qint64 freed = sweep();
    qint64 left = 0;
    for (const QString &file : files)
        if (QFileInfo::exists(file))
            left += QFileInfo(file).size();
    // 85 percent of 1,073,741,824 is 912,680,550 bytes, or 870.4 MiB. Ten files make 960 MiB,
    // still too much, and nine make 864 MiB, so the seven oldest are deleted.
    EXPECT_LE(left, 912'680'550);
    EXPECT_EQ(freed, 16 * 96 * kMiB - left);
    // The oldest went, the newest stayed.
    EXPECT_FALSE(QFileInfo::exists(files.back()));
    EXPECT_TRUE(QFileInfo::exists(files.front()));
    EXPECT_EQ(left, 9 * 96 * kMiB);
}

TEST_F(JanitorTest, ATotalEqualToTheLimitSkipsTheSizePass)
{
    limits(0, 1073741824);
    // Two files of 512 MiB make exactly 1 GiB. The size pass begins above the limit, not at it;
    // otherwise the older file would go to reach 85 percent.
    const QString a = temp(QStringLiteral("a.bin"), 536870912, 5 * kDay);
    const QString b = temp(QStringLiteral("b.bin"), 536870912, 6 * kDay);
    EXPECT_EQ(sweep(), 0);
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_TRUE(QFileInfo::exists(b));
}

TEST_F(JanitorTest, StoredValuesOutsideTheChoicesLeaveTheDefaults)
{
    const struct {
        qint64 days;
        qint64 bytes;
        int keptDays;
        qint64 keptBytes;
    } cases[] = {{14, 3000, 7, 2147483648LL}, {5, 0, 7, 0}, {30, 5368709120LL, 30, 5368709120LL}, {0, -1, 0, 2147483648LL}};
    // Days and bytes are judged separately: in the second row 5 days falls back to 7 while the 0
    // bytes beside it is kept. A negative size gives the default of 2 GiB.
    for (const auto &c : cases) {
        limits(static_cast<int>(c.days), c.bytes);
        // A new janitor for each row starts from the defaults, so nothing is carried over from the
        // row before.
        MediaCacheJanitor fresh(paths, &preferences, clock);
        fresh.loadSettings();
        EXPECT_EQ(fresh.keepDays(), c.keptDays) << c.days;
        EXPECT_EQ(fresh.maxBytes(), c.keptBytes) << c.bytes;
        EXPECT_TRUE(fresh.settingsLoaded());
    }
}

TEST_F(JanitorTest, TheSameChoiceChangesNothingAndTwoQuickChangesMakeOneSweep)
{
    int told = 0;
    QObject::connect(&janitor(), &MediaCacheJanitor::changed, [&] { ++told; });
    // Seven days and 2 GiB are already in force, and 14 days is not among the choices. None of the
    // three calls is announced, stored or followed by a sweep.
    janitor().setKeepDays(7);
    janitor().setMaxBytes(2147483648LL);
    janitor().setKeepDays(14);
    EXPECT_EQ(told, 0);
    EXPECT_EQ(janitor().runsStarted(), 0);
    EXPECT_FALSE(preferences.contains(QStringLiteral("media_cache_keep_days_v1")));

    temp(QStringLiteral("old.jpg"), 100, 40 * kDay);
    janitor().setKeepDays(3);
    janitor().setMaxBytes(1073741824);
    EXPECT_EQ(told, 2);
    // Each change is announced, but the second one comes before the event loop has turned and adds
    // no further run.
    EXPECT_EQ(janitor().runsStarted(), 1);
    EXPECT_EQ(preferences.getInt(QStringLiteral("media_cache_keep_days_v1")), 3);
    EXPECT_EQ(preferences.getInt(QStringLiteral("media_cache_max_bytes_v1")), 1073741824);
    // The setters return before the sweep is done, so the file, 40 days old against a limit of 3,
    // is waited for.
    EXPECT_TRUE(processEventsUntil([&] { return !QFileInfo::exists(paths.tempDir() + QStringLiteral("/old.jpg")); }));
}

TEST_F(JanitorTest, NeverDeletesWhatTheAppPointsAtOrWhatALinkReaches)
{
    limits(3, 0);
    const QString pending = temp(QStringLiteral("upload.jpg"), 100, 30 * kDay);
    // As old as the file in use, so it would be deleted if the sweep followed one of the links
    // below: one to its folder, one to the file itself.
    const QString outside = cacheFile(root.path() + QStringLiteral("/elsewhere"), QStringLiteral("mine.jpg"), 100, 30 * kDay);
    QDir(paths.tempDir()).mkpath(QStringLiteral("linked"));
    QFile::link(root.path() + QStringLiteral("/elsewhere"), paths.tempDir() + QStringLiteral("/linked/out"));
    QFile::link(outside, paths.tempDir() + QStringLiteral("/mine_link.jpg"));
    // Called for its effect: it builds the janitor with the callback before sweep() would build
    // one without it.
    janitor([pending]() -> QCoro::Task<QSet<QString>> { co_return QSet<QString>{pending}; });
    EXPECT_EQ(sweep(), 0);
    EXPECT_TRUE(QFileInfo::exists(pending));
    EXPECT_TRUE(QFileInfo::exists(outside));
}

TEST(CacheDeleteAllowed, OnlyPlainFilesInsideTheRoots)
{
    QTemporaryDir root;
    const QString cache = root.filePath(QStringLiteral("cache"));
    QDir().mkpath(cache + QStringLiteral("/sub"));
    // This folder's name starts with the root's name, so comparing paths as plain text would take
    // its files for the cache's own.
    QDir().mkpath(root.filePath(QStringLiteral("cache_other")));
    writeFile(cache + QStringLiteral("/sub/a.jpg"), "a");
    writeFile(root.filePath(QStringLiteral("cache_other/b.jpg")), "b");
    writeFile(root.filePath(QStringLiteral("vault.bin")), "v");
    QFile::link(root.filePath(QStringLiteral("vault.bin")), cache + QStringLiteral("/v.lnk"));
    EXPECT_TRUE(cacheDeleteAllowed(cache + QStringLiteral("/sub/a.jpg"), {cache}));
    EXPECT_FALSE(cacheDeleteAllowed(root.filePath(QStringLiteral("cache_other/b.jpg")), {cache}));
    // The path begins with the root but leads out of it: two steps up from sub is the folder that
    // holds the cache.
    EXPECT_FALSE(cacheDeleteAllowed(cache + QStringLiteral("/sub/../../vault.bin"), {cache}));
    // The link lies inside the root, its target does not. The folder below is inside too, but is
    // refused because it is no file.
    EXPECT_FALSE(cacheDeleteAllowed(cache + QStringLiteral("/v.lnk"), {cache}));
    EXPECT_FALSE(cacheDeleteAllowed(cache + QStringLiteral("/sub"), {cache}));
}

} // namespace
} // namespace velmina
