#include "config/preferences.h"
#include "services/media_cache_janitor.h"
#include "services/storage_statistics.h"
#include "support/test_support.h"
#include "utils/app_paths.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace velmina {
namespace {
using namespace testing;

TEST(StorageSize, Formats)
{
    const std::pair<qint64, const char *> cases[] = {{0, "0 B"},         {-5, "0 B"},        {1000, "1000 B"},
                                                     {1536, "1.5 KB"},   {15360, "15 KB"},   {1024, "1.0 KB"},
                                                     {1073741824LL * 2, "2.0 GB"}, {1099511627776LL * 2048, "2048 TB"}};
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(formatStorageSize(bytes), QString::fromUtf8(text)) << bytes;
}

TEST(CacheKind, FolderWordsComeBeforeExtensions)
{
    const std::pair<const char *, const char *> cases[] = {
        {"/t/voice_notes/clip.mp4", "Голосовые"},   {"/t/circle/a.jpg", "Видеокружки"},
        {"/t/video_note_cache/x.mp4", "Видеокружки"}, {"/t/a.HEIC", "Фото"},
        {"/t/a.mkv", "Видео"},                      {"/t/a.opus", "Голосовые"},
        {"/t/a.pdf", "Файлы"},                      {"/t/a.tgs", "Стикеры и прочее"},
        {"/c/media_images/3f9a0c", "Фото"},
    };
    for (const auto &[path, kind] : cases)
        EXPECT_EQ(cacheKindOf(QString::fromUtf8(path)), QString::fromUtf8(kind)) << path;
}

class StorageTest : public ::testing::Test {
protected:
    StorageTest()
        : paths(QDir(root.path()).filePath(QStringLiteral("data")), {}, root.filePath(QStringLiteral("docs")))
        , preferences(paths.preferencesFile())
        , janitor(paths, &preferences, clock)
    {
        preferences.load();
    }
    static QString put(const QString &path, qint64 size)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size));
        return path;
    }
    MemoryCacheStats scan(QSet<QString> inUse = {})
    {
        return runTask(loadStorageStatistics(storageScanRequest(paths, janitor.cacheRoots(), std::move(inUse))));
    }
    qint64 kindBytes(const MemoryCacheStats &stats, const char *kind)
    {
        for (const auto &[label, bytes] : stats.bytesByKind)
            if (label == QString::fromUtf8(kind))
                return bytes;
        return -1;
    }

    QTemporaryDir root;
    AppPaths paths;
    Preferences preferences;
    SystemClock clock;
    MediaCacheJanitor janitor;
};

TEST_F(StorageTest, CountsEachFileOnceAndOfflineMediaAsCleanable)
{
    put(paths.tempDir() + QStringLiteral("/velmina_downloads/voice_1.mp4"), 3000);
    put(paths.dataDir() + QStringLiteral("/offline_media/chat/p.jpg"), 5000);
    put(paths.dataDir() + QStringLiteral("/vault.bin"), 200);
    put(root.filePath(QStringLiteral("docs/Velmina/report.pdf")), 700);
    put(root.filePath(QStringLiteral("docs/private/diary.txt")), 9000); // the user's own
    const MemoryCacheStats stats = scan();
    EXPECT_EQ(stats.totalBytes, 3000 + 5000 + 200 + 700);
    EXPECT_EQ(stats.cleanableBytes, 3000 + 5000);
    EXPECT_EQ(stats.fileCount(), 4);
    EXPECT_EQ(kindBytes(stats, "Голосовые"), 3000);
    EXPECT_EQ(kindBytes(stats, "Видео"), 0);
    EXPECT_EQ(kindBytes(stats, "Фото"), 5000);
    ASSERT_EQ(stats.folders.size(), 3u);
    EXPECT_EQ(stats.folders[0].bucket, StorageBucket::temporary);
    EXPECT_EQ(stats.folders[1].bytes, 5200);
    for (const CacheFileInfo &file : stats.largestFiles) {
        EXPECT_NE(file.name, QStringLiteral("diary.txt"));
        // Only the cache folders' files are offered for deletion.
        EXPECT_EQ(file.deletable, file.name == QStringLiteral("voice_1.mp4") || file.name == QStringLiteral("p.jpg"))
            << file.name.toStdString();
    }
}

TEST_F(StorageTest, LargestFilesAreTwelveLargestFirst)
{
    for (int i = 1; i <= 20; ++i)
        put(paths.tempDir() + QStringLiteral("/f%1.bin").arg(i), i * 100);
    const MemoryCacheStats stats = scan();
    ASSERT_EQ(stats.largestFiles.size(), 12u);
    EXPECT_EQ(stats.largestFiles.front().size, 2000);
    EXPECT_EQ(stats.largestFiles.back().size, 900);
}

TEST_F(StorageTest, ClearingEmptiesTheCachesKeepsWhatIsUsedAndNeverLeavesThem)
{
    const QString a = put(paths.tempDir() + QStringLiteral("/sub/a.jpg"), 10);
    const QString used = put(paths.tempDir() + QStringLiteral("/upload_1.jpg"), 10);
    const QString offline = put(paths.dataDir() + QStringLiteral("/offline_media/x/m.mp4"), 10);
    const QString vault = put(paths.dataDir() + QStringLiteral("/vault.bin"), 10);
    const QString mine = put(root.filePath(QStringLiteral("docs/mine.txt")), 10);
    QFile::link(root.filePath(QStringLiteral("docs")), paths.tempDir() + QStringLiteral("/docs_link"));
    preferences.setString(QStringLiteral("velmina_native_media_cache_index_v1"),
                          QString::fromUtf8(R"({"1":{"messageId":"m","chatId":"c","remoteUrl":"u","localPath":")") +
                              vault + QStringLiteral(R"("},"2":{"messageId":"m","chatId":"c","remoteUrl":"u","localPath":")") +
                              mine + QStringLiteral(R"("}})"));
    const QStringList index = takeNativeMediaIndexPaths(&preferences);
    EXPECT_EQ(index.size(), 2);
    EXPECT_FALSE(preferences.contains(QStringLiteral("velmina_native_media_cache_index_v1")));
    EXPECT_TRUE(runTask(clearAppCache(janitor.cacheRoots(), index, {used})));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(offline));
    EXPECT_TRUE(QFileInfo::exists(used));
    EXPECT_TRUE(QFileInfo::exists(vault));
    EXPECT_TRUE(QFileInfo::exists(mine));
    EXPECT_FALSE(QFileInfo(paths.tempDir() + QStringLiteral("/docs_link")).isSymLink());
    EXPECT_EQ(scan({used}).cleanableBytes, 10);
}

// The fetched pictures live in the system's cache folder, apart from the
// data: the page counts them as photos that a clear may take, and the clear
// empties them.
TEST(PictureCacheStorage, IsCountedAsPhotosAndEmptiedByTheClear)
{
    QTemporaryDir root;
    const AppPaths paths(root.filePath(QStringLiteral("data")), {}, root.filePath(QStringLiteral("docs")), {},
                         root.filePath(QStringLiteral("cache")));
    Preferences preferences(paths.preferencesFile());
    SystemClock clock;
    MediaCacheJanitor janitor(paths, &preferences, clock);
    const QString picture = paths.pictureCacheDir() + QStringLiteral("/9b1d3c");
    QDir().mkpath(paths.pictureCacheDir());
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(4000));
    file.close();
    const auto scan = [&] {
        return runTask(loadStorageStatistics(storageScanRequest(paths, janitor.cacheRoots(), {})));
    };
    const MemoryCacheStats stats = scan();
    EXPECT_EQ(stats.totalBytes, 4000);
    EXPECT_EQ(stats.cleanableBytes, 4000);
    for (const auto &[kind, bytes] : stats.bytesByKind)
        EXPECT_EQ(bytes, kind == QStringLiteral("Фото") ? 4000 : 0) << kind.toStdString();
    ASSERT_FALSE(stats.largestFiles.empty());
    EXPECT_TRUE(stats.largestFiles.front().deletable);
    EXPECT_TRUE(runTask(clearAppCache(janitor.cacheRoots(), {}, {})));
    EXPECT_FALSE(QFileInfo::exists(picture));
    EXPECT_EQ(scan().totalBytes, 0);
}

TEST_F(StorageTest, OneHeavyFileGoesOnlyFromACacheFolder)
{
    const QString cached = put(paths.tempDir() + QStringLiteral("/big.mp4"), 10);
    const QString vault = put(paths.dataDir() + QStringLiteral("/vault.bin"), 10);
    EXPECT_FALSE(runTask(deleteCacheFile(vault, janitor.cacheRoots(), {})));
    EXPECT_FALSE(runTask(deleteCacheFile(cached, janitor.cacheRoots(), {cached})));
    EXPECT_TRUE(runTask(deleteCacheFile(cached, janitor.cacheRoots(), {})));
    EXPECT_TRUE(QFileInfo::exists(vault));
    EXPECT_FALSE(QFileInfo::exists(cached));
}

} // namespace
} // namespace velmina
