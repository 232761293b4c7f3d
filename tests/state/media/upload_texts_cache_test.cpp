// The size, speed and time-left texts, the throttle of the progress tick,
// the folder tests and safe names, and the trim of the sent media cache.

#include "media_test_support.h"

#include "api/upload_support.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>

namespace velmina::testing {
namespace {

using std::chrono::milliseconds;

// Each loop streams its input into the failure message, so a failed row can be told from the
// others.
TEST(UploadTexts, SizesSpeedsAndTimesLeftReadAsTheTablesSay)
{
    // Sizes divide by 1024 and use a dot: 1536 / 1024 gives 1.5, and 5'242'880 is 5 * 1024 * 1024.
    // Below 1024 the bytes are shown whole.
    const std::pair<qint64, const char *> sizes[] = {
        {512, "512 Б"}, {1536, "1.5 КБ"}, {5'242'880, "5.0 МБ"}, {1'073'741'824, "1.0 ГБ"}};
    for (const auto &[bytes, text] : sizes)
        EXPECT_EQ(fileSizeText(bytes), QString::fromUtf8(text)) << bytes;
    // Speeds use a comma, and 150 drops its decimal. 1500 / 1024 is about 1.46, yet the text says
    // 2, so rounding that quotient to the nearest whole number would fail here. Half a byte per
    // second and NAN give an empty text.
    const std::pair<double, const char *> speeds[] = {
        {2'621'440, "2,5 МБ/с"}, {157'286'400, "150 МБ/с"}, {1500, "2 КБ/с"}, {0.5, ""}, {NAN, ""}};
    for (const auto &[speed, text] : speeds)
        EXPECT_EQ(uploadSpeedText(speed), QString::fromUtf8(text)) << speed;
    // These rows round up: 42 s reads as 45, 61 s as 2 minutes, and 3700 s (one hour and 100 s) as
    // 1 hour 2 minutes. Zero, negative and infinite times give an empty text, so a caller must
    // cope with having nothing to show.
    const std::pair<double, const char *> times[] = {{7, "осталось несколько секунд"}, {42, "осталось 45 с"},
                                                     {61, "осталось 2 мин"}, {3700, "осталось 1 ч 2 мин"},
                                                     {0, ""}, {-3, ""}, {INFINITY, ""}};
    for (const auto &[seconds, text] : times)
        EXPECT_EQ(uploadEtaText(seconds), QString::fromUtf8(text)) << seconds;
}

TEST(UploadTexts, TheSpeedMeterKeepsEightSecondsAndStartsAgainOnASmallerCount)
{
    FakeClock clock;
    UploadSpeed speed(clock);
    speed.add(0);
    clock.advance(milliseconds(300));
    speed.add(300'000);
    // 300'000 bytes in 0.3 s would already divide to a million per second, but so short a span is
    // not trusted and reads as 0.
    EXPECT_EQ(speed.bytesPerSecond(), 0); // under 0.4 s
    clock.advance(milliseconds(700));
    speed.add(1'000'000);
    // The counts are running totals, not increments: 1'000'000 - 0 bytes over 300 + 700 ms.
    // Summing the calls would give 1'300'000.
    EXPECT_DOUBLE_EQ(speed.bytesPerSecond(), 1'000'000.0);
    speed.add(10); // a new transfer
    EXPECT_EQ(speed.bytesPerSecond(), 0);
}

class UploadTicks : public MediaTest {
protected:
    // MediaTest::SetUp is not called, so nothing is posted to the upload switch. The signal is
    // connected last because media() reaches through state.
    void SetUp() override
    {
        make(QStringLiteral("https://127.0.0.1:9"));
        signIn(kAnna, {tokenFor(kAnna), QStringLiteral("r")});
        QObject::connect(&media(), &MediaSendState::uploadTicks, [this] { ++ticks; });
    }
    void progress(double value, bool force = false)
    {
        media().setUploadProgress(id, Json{{"status", "uploading"}, {"progress", value}}, force);
    }
    const QString id = QStringLiteral("temp_file_x");
    int ticks = 0;
};

TEST_F(UploadTicks, MovingUploadsTickAtMostEvery180MsAndStatusChangesAtOnce)
{
    // The first report for an id has no earlier status to compare with, so it ticks without any
    // wait.
    media().setUploadProgress(id, Json{{"status", "preparing"}, {"progress", 0.0}});
    EXPECT_EQ(ticks, 1);
    progress(0.1); // a new status
    EXPECT_EQ(ticks, 2);
    clock.advance(milliseconds(100));
    progress(0.2); // too soon
    EXPECT_EQ(ticks, 2);
    clock.advance(milliseconds(100));
    // 200 ms have passed since the last tick, so only the step of 0.005 holds this back. Measured
    // from 0.2, which was stored but not told, the distance would be 0.095.
    progress(0.105); // time enough, but under one point from the last value told (0.1)
    EXPECT_EQ(ticks, 2);
    // The clock has not moved since the call before: the two withheld values did not restart the
    // 180 ms wait.
    progress(0.3);
    EXPECT_EQ(ticks, 3);
    clock.advance(milliseconds(10));
    progress(0.999); // the end is shown at once
    EXPECT_EQ(ticks, 4);
    clock.advance(milliseconds(10));
    progress(0.9995, true);
    EXPECT_EQ(ticks, 5);
    // Every value is kept, told or not.
    EXPECT_DOUBLE_EQ(readNumber(*media().uploadProgressOf(id), {"progress"}).value(), 0.9995);
    // Clearing must reach both kinds of listener, the tick signal and the general notification,
    // and must remove the entry itself.
    const int notificationsBefore = notifications;
    media().clearUploadProgress(id);
    EXPECT_EQ(ticks, 6);
    EXPECT_GT(notifications, notificationsBefore);
    EXPECT_FALSE(media().uploadProgressOf(id));
}

TEST_F(UploadTicks, TheTaskbarShowsActivityWhileAnyUploadRunsAndTheCountNeverGoesNegative)
{
    std::vector<TaskbarProgress> shown;
    media().setTaskbarProgressHook([&](TaskbarProgress p) { shown.push_back(p); });
    media().uploadStarted();
    media().uploadStarted();
    media().uploadFinished();
    media().uploadFinished();
    media().uploadFinished();
    EXPECT_EQ(media().activeUploadCount(), 0);
    // The count runs 1, 2, 1, 0, 0. The hook hears of the first start and of each finish that
    // leaves zero, including the surplus one; the steps between 1 and 2 are silent.
    EXPECT_EQ(shown, (std::vector<TaskbarProgress>{TaskbarProgress::indeterminate, TaskbarProgress::none,
                                                   TaskbarProgress::none}));
}

TEST_F(UploadTicks, OnlyTheAppsOwnFoldersCountAsPendingUploadsOrSentMedia)
{
    const QString own = media().pendingUploadsDir() + QStringLiteral("/temp_file_1_2_a.jpg");
    EXPECT_TRUE(media().isPendingUploadPath(own));
    // A user's own folder of the same name is not ours.
    EXPECT_FALSE(media().isPendingUploadPath(userFiles.path() + QStringLiteral("/pending_uploads/a.jpg")));
    EXPECT_FALSE(media().isSentMediaCachePath(userFiles.path() + QStringLiteral("/sent_media_cache/a.jpg")));
    EXPECT_TRUE(media().isSentMediaCachePath(media().sentMediaCacheDir() + QStringLiteral("/m_1_a.jpg")));
    // As plain text this path begins with the pending folder, so a prefix comparison that did not
    // resolve the ".." would accept a file outside it.
    EXPECT_FALSE(media().isPendingUploadPath(media().pendingUploadsDir() + QStringLiteral("/../a.jpg")));

    // The space and the opening bracket each become an underscore, hence two in a row.
    EXPECT_EQ(MediaSendState::safeUploadFileName(QStringLiteral("report (1).pdf"), QStringLiteral("x")),
              QStringLiteral("report__1_.pdf"));
    EXPECT_EQ(MediaSendState::safeUploadFileName(QStringLiteral("  "), QStringLiteral("src.bin")), QStringLiteral("src.bin"));
    // A blank name falls back to the second argument, but ".." becomes the fixed name "file", even
    // though a fallback was given.
    EXPECT_EQ(MediaSendState::safeUploadFileName(QStringLiteral(".."), QStringLiteral("src.bin")), QStringLiteral("file"));
    // Unlike the brackets, Cyrillic letters and spaces survive here.
    EXPECT_EQ(MediaSendState::localNotesFileStem(QStringLiteral("Отчёт (финал).docx")), QStringLiteral("Отчёт _финал_.docx"));
    EXPECT_EQ(MediaSendState::localNotesFileStem(QStringLiteral("   ")), QStringLiteral("file"));
}

TEST_F(UploadTicks, AFileOfTheUsersSameNamedFolderIsCopiedNotMovedIntoTheCache)
{
    // The folder has to exist first, since opening a file for writing does not create its parents.
    QDir(userFiles.path()).mkpath(QStringLiteral("pending_uploads"));
    const QString mine = makeFile(QStringLiteral("pending_uploads/mine.txt"), 10, 'm');
    const QString kept = runTask(media().copyToSentMediaCache(mine, QStringLiteral("mine.txt"), QStringLiteral("id1")));
    EXPECT_TRUE(media().isSentMediaCachePath(kept));
    EXPECT_TRUE(QFileInfo::exists(mine));
    // A file already in the cache stays where it is.
    EXPECT_EQ(runTask(media().copyToSentMediaCache(kept, QStringLiteral("mine.txt"), QStringLiteral("id1"))), kept);
    // Waits for trims still running on the cache folder before the fixture is torn down.
    media().waitForCacheTrims();
}

TEST(SentMediaCache, TheTrimDropsFilesOverFourteenDaysAndThenTheOldestOver512MiB)
{
    TempDir folder;
    // Microseconds: the helper below divides by 1000 to get back to the milliseconds that
    // QDateTime takes.
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch() * 1000;
    const auto file = [&](const QString &name, qint64 mebibytes, double daysOld) {
        const QString path = folder.path() + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.resize(mebibytes * 1024 * 1024); // sparse
        // The time is set after the resize, because changing the size would itself renew the
        // modification time.
        f.setFileTime(QDateTime::fromMSecsSinceEpoch(now / 1000 - static_cast<qint64>(daysOld * 86'400'000)),
                      QFileDevice::FileModificationTime);
        return path;
    };
    const QString ancient = file(QStringLiteral("ancient"), 1, 15);
    // 600 MiB younger than 14 days: the two oldest go (150 + 100 > 88).
    const QString oldest = file(QStringLiteral("oldest"), 150, 10);
    const QString older = file(QStringLiteral("older"), 100, 9);
    const QString middle = file(QStringLiteral("middle"), 200, 5);
    const QString newest = file(QStringLiteral("newest"), 150, 1);
    // The fifteen-day-old file goes by age alone. The rest add up to 150 + 100 + 200 + 150 = 600
    // MiB, 88 over the limit; dropping the 150 of "oldest" leaves 450, so the trim stops before
    // "older".
    MediaSendState::sentMediaCacheWorker(folder.path(), now);
    EXPECT_FALSE(QFileInfo::exists(ancient));
    EXPECT_FALSE(QFileInfo::exists(oldest));
    EXPECT_TRUE(QFileInfo::exists(older));
    EXPECT_TRUE(QFileInfo::exists(middle));
    EXPECT_TRUE(QFileInfo::exists(newest));
    // Within the limit nothing else goes.
    MediaSendState::sentMediaCacheWorker(folder.path(), now);
    EXPECT_TRUE(QFileInfo::exists(older));
}

} // namespace
} // namespace velmina::testing
