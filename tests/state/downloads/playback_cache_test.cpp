/*
 * Runs the playback cache of the download service against the test server and checks its answers,
 * the files in its folder and the number of fetches. The fixture signs Anna in and uploads one
 * clip; cached() then runs a request to its end, either fetching a missing copy or only looking
 * one up. Because accounts, folder and fetch log are shared within a test, later steps rely on the
 * copies that earlier ones left. The last test stands apart and checks how a token is turned into
 * an account scope.
 */
#include "downloads_test_support.h"

#include "config/media_urls.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>

using namespace velmina;
using namespace velmina::testing;

namespace {

// The length 12 is given because the bytes begin with zeros, where a plain C string would end. The
// literal is split after \x18 since the f that follows is a hex digit and would join the escape.
// Repeated, it makes 12000 bytes.
const QByteArray kVideo = QByteArray("\x00\x00\x00\x18" "ftypmp42", 12).repeated(1000);

class PlaybackCacheTest : public DownloadsTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DownloadsTest::SetUp());
        signInAs(kAnna);
        url = upload(QStringLiteral("clip.mp4"), kVideo);
    }
    std::optional<QString> cached(const QString &from, bool downloadIfMissing = true)
    {
        return runTask(service().videoNoteCacheFile(from, downloadIfMissing));
    }
    QStringList cacheFiles() const { return QDir(service().playbackCacheDir()).entryList(QDir::Files, QDir::Name); }
    FileDownloadService &service() const { return state->downloads().service(); }
    QString url;
};

} // namespace

TEST_F(PlaybackCacheTest, ManyCallersShareOneDownload)
{
    std::vector<std::optional<QString>> results(3);
    int done = 0;
    // The lambda captures nothing: a coroutine's parameters live in its frame, but captures would
    // go with the temporary lambda at the end of the statement. The references stay valid because
    // the vector is never resized.
    for (auto &result : results)
        spawnDetached([](QCoro::Task<std::optional<QString>> task, std::optional<QString> &into, int &count) -> QCoro::Task<> {
            into = co_await std::move(task);
            ++count;
        }(service().videoNoteCacheFile(url), result, done));
    ASSERT_TRUE(processEventsUntil([&] { return done == 3; }));
    ASSERT_TRUE(results[0]);
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[2], results[0]);
    EXPECT_EQ(readAll(*results[0]), kVideo);
    EXPECT_EQ(fetches().size(), 1u);
    // A re-signed link of the same file is the same copy, not fetched again.
    EXPECT_EQ(cached(url + QStringLiteral("?e=99&s=other")), results[0]);
    EXPECT_EQ(fetches().size(), 1u);
    EXPECT_EQ(cacheFiles().size(), 1);
}

TEST_F(PlaybackCacheTest, KeepsOnlyVideoExtensions)
{
    upload(QStringLiteral("Clip.MOV"), kVideo);
    upload(QStringLiteral("clip.mkv"), kVideo);
    upload(QStringLiteral("clip"), kVideo);
    EXPECT_TRUE(cached(origin() + QStringLiteral("/uploads/Clip.MOV"))->endsWith(u".mov"));
    EXPECT_TRUE(cached(origin() + QStringLiteral("/uploads/clip.mkv"))->endsWith(u".mp4"));
    EXPECT_TRUE(cached(origin() + QStringLiteral("/uploads/clip"))->endsWith(u".mp4"));
    // Not http(s): nothing.
    EXPECT_FALSE(cached(QStringLiteral("file:///tmp/x.mp4")));
}

TEST_F(PlaybackCacheTest, AFileIsGivenOnlyToItsAccount)
{
    const std::optional<QString> forAnna = cached(url);
    ASSERT_TRUE(forAnna);
    signInAs(kBoris);
    // With downloadIfMissing false this is a pure lookup: Anna's copy is still on disk, yet Boris
    // gets nothing. Back as Anna, the same path returns without a second fetch.
    EXPECT_FALSE(cached(url, false));
    signInAs(kAnna);
    EXPECT_EQ(cached(url, false), forAnna);
    EXPECT_EQ(fetches().size(), 1u);
    // Signed out: protected media have no copy.
    runTask(state->session().forceSignOut());
    EXPECT_FALSE(cached(url, false));
}

TEST_F(PlaybackCacheTest, AnEmptyAnswerLeavesNothing)
{
    shape({{"name", "clip.mp4"}, {"emptyBody", true}});
    EXPECT_FALSE(cached(url));
    EXPECT_TRUE(QDir(service().playbackCacheDir()).entryList(QDir::Files).isEmpty());
}

TEST_F(PlaybackCacheTest, PrunesPastSixtyFourFilesOrTheByteLimit)
{
    const QString folder = service().playbackCacheDir();
    QDir().mkpath(folder);
    const QDateTime old = QDateTime::fromMSecsSinceEpoch(clock.nowMillis()).addDays(-1);
    const auto make = [&](const QString &name, qint64 size, int minutesOld) {
        QFile file(folder + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        file.resize(size);
        // The time is set after the resize, which would itself touch it, and while the file is
        // still open, as setFileTime needs.
        file.setFileTime(old.addSecs(-60 * minutesOld), QFileDevice::FileModificationTime);
    };
    for (int i = 0; i < 64; ++i)
        make(QStringLiteral("old_%1.mp4").arg(i, 2, 10, QLatin1Char('0')), 10, i);
    // Older than all 64, so it would go first if part files were pruned. It isn't counted either,
    // or old_62 would have to go as well.
    make(QStringLiteral("running.mp4.part"), 10, 100);
    ASSERT_TRUE(cached(url));
    // The new copy is the newest; the oldest of the 64 made the 65th.
    ASSERT_TRUE(processEventsUntil([&] { return !QFileInfo::exists(folder + QStringLiteral("/old_63.mp4")); }));
    EXPECT_EQ(cacheFiles().size(), 65); // 64 and the part file
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/old_62.mp4")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/running.mp4.part")));

    // A file that takes the running total past 192 MiB goes, with all older.
    make(QStringLiteral("big.mp4"), FileDownloadService::kPlaybackCacheBytes, -30);
    upload(QStringLiteral("next.mp4"), kVideo);
    ASSERT_TRUE(cached(origin() + QStringLiteral("/uploads/next.mp4")));
    ASSERT_TRUE(processEventsUntil([&] { return !QFileInfo::exists(folder + QStringLiteral("/big.mp4")); }));
    ASSERT_TRUE(processEventsUntil([&] { return cacheFiles().size() == 3; }));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/running.mp4.part")));
}

TEST(AccountScopeForToken, NamesTheAccountOnlyForAPlainId)
{
    const auto token = [](const char *payload) {
        return QStringLiteral("h.") + QString::fromLatin1(QByteArray(payload).toBase64(QByteArray::Base64UrlEncoding |
                                                                                         QByteArray::OmitTrailingEquals)) +
               QStringLiteral(".s");
    };
    EXPECT_EQ(accountScopeForToken(token(R"({"sub":"u_1"})")), QStringLiteral("account:u_1"));
    // A null id is passed over, and sub is taken before userId.
    EXPECT_EQ(accountScopeForToken(token(R"({"id":null,"sub":"u2","userId":"u3"})")), QStringLiteral("account:u2"));
    EXPECT_TRUE(accountScopeForToken(token(R"({"id":"a/b"})")).startsWith(u"opaque:"));
    EXPECT_TRUE(accountScopeForToken(QStringLiteral("a.b")).startsWith(u"opaque:"));
    // The prefix "opaque:" has 7 characters, and 64 more follow it.
    EXPECT_EQ(accountScopeForToken(QStringLiteral("a.b")).size(), 7 + 64);
}
