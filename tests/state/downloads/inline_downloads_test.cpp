/*
 * Tests the saves started from a chat: the single progress row that stands for them, the history
 * entries they leave and the files that reach the downloads folder. Each save is started detached
 * and sets a shared flag when it ends, so a test can look at the row while the save is still
 * running. Server faults hold or fail chosen files to fix the order of events, and the fake clock
 * decides when a finished row goes away. Batches are awaited directly and judged by the count they
 * return.
 */
#include "downloads_test_support.h"

using namespace velmina;
using namespace velmina::testing;

namespace {

class InlineDownloadsTest : public DownloadsTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DownloadsTest::SetUp());
        signInAs(kAnna);
        slow = upload(QStringLiteral("slow.bin"), QByteArray(4096, 's'));
        quick = upload(QStringLiteral("quick.bin"), QByteArray(4096, 'q'));
    }
    GlobalDownloadManager &manager() { return downloads().manager(); }
    std::shared_ptr<bool> startInline(const QString &name, const QString &url)
    {
        // Set only when the save returns normally; an exception would leave it false and the
        // waiting test would fail.
        auto done = std::make_shared<bool>(false);
        // The lambda captures nothing and takes its data as parameters. Those are copied into the
        // coroutine's frame, while captures would be gone with the temporary lambda once the task
        // first suspends.
        spawnDetached([](QCoro::Task<> task, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await std::move(task);
            *flag = true;
        }(manager().startInline(name, url, DownloadOrigin{kServerChat, QStringLiteral("Борис")}), done));
        return done;
    }
    // Whether the save ended with StaleAnswer; none while it runs.
    std::shared_ptr<std::optional<bool>> startInlineNoted(const QString &name, const QString &url)
    {
        // Three states: empty while running, false after a normal end, true after StaleAnswer. A
        // plain bool could not tell a running save from a finished one.
        auto ended = std::make_shared<std::optional<bool>>();
        spawnDetached([](QCoro::Task<> task, std::shared_ptr<std::optional<bool>> into) -> QCoro::Task<> {
            try {
                co_await std::move(task);
                *into = false;
            } catch (const StaleAnswer &) {
                *into = true;
            }
        }(manager().startInline(name, url, DownloadOrigin{kServerChat, QStringLiteral("Борис")}), ended));
        return ended;
    }
    QString shownName() const
    {
        // An empty name stands for no row, so comparisons need no check of their own.
        const auto &shown = state->downloads().manager().inlineProgress();
        return shown ? shown->fileName : QString();
    }
    QString slow;
    QString quick;
};

} // namespace

TEST_F(InlineDownloadsTest, TheRowShowsTheFirstRunningSaveAndLeavesDoneRowsAfterTenSeconds)
{
    // Keeps slow.bin running until it is cancelled, which guarantees that quick.bin finishes
    // first.
    fault({{"route", "GET /uploads/slow.bin"}, {"stallMs", -1}});
    const auto slowDone = startInline(QStringLiteral("slow.bin"), slow);
    const auto quickDone = startInline(QStringLiteral("quick.bin"), quick);
    // No events are processed in between: the row has to be there as soon as the save is started.
    ASSERT_TRUE(manager().inlineProgress());
    EXPECT_EQ(shownName(), QStringLiteral("slow.bin"));
    // Counts the running saves behind the one shown, here quick.bin.
    EXPECT_EQ(manager().inlineProgress()->queued, 1);

    // The second finishes under the first, which still runs and stays shown.
    ASSERT_TRUE(processEventsUntil([&] { return *quickDone; }));
    EXPECT_EQ(shownName(), QStringLiteral("slow.bin"));
    EXPECT_FALSE(manager().inlineProgress()->done);

    // Cancelled: gone at once; the finished one is shown, done at 100 %.
    manager().inlineProgress()->cancel();
    // A cancelled save still ends normally, without an exception, or this flag would never be set.
    ASSERT_TRUE(processEventsUntil([&] { return *slowDone; }));
    ASSERT_TRUE(manager().inlineProgress());
    EXPECT_EQ(shownName(), QStringLiteral("quick.bin"));
    EXPECT_TRUE(manager().inlineProgress()->done);
    EXPECT_EQ(manager().inlineProgress()->progress, 100);
    // Nothing runs any more, so the finished row has no one waiting behind it.
    EXPECT_EQ(manager().inlineProgress()->queued, 0);
    ASSERT_TRUE(manager().inlineProgress()->savedPath);
    EXPECT_TRUE(QFileInfo::exists(*manager().inlineProgress()->savedPath));

    // The clock has not moved since the save finished, so the row's whole time is still ahead. It
    // must last to the final millisecond and vanish on it.
    clock.advance(GlobalDownloadManager::kDoneRowTime - std::chrono::milliseconds(1));
    EXPECT_TRUE(manager().inlineProgress());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(manager().inlineProgress());

    // The cancelled save is in the history as cancelled.
    const DownloadListPtr list = runTask(history().entriesFor(kAnna));
    // Newest first: quick.bin was started second and stands at 0, slow.bin at 1.
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[1]->name, QStringLiteral("slow.bin"));
    EXPECT_EQ((*list)[1]->error, QStringLiteral("Загрузка отменена"));
    EXPECT_EQ(savedFiles(), QStringList{QStringLiteral("quick.bin")});
}

TEST_F(InlineDownloadsTest, AnErrorRowStaysThreeSeconds)
{
    // A 403 is not tried again, so the save ends without any pause to pass on the clock.
    fault({{"route", "GET /uploads/quick.bin"}, {"status", 403}});
    const auto done = startInline(QStringLiteral("quick.bin"), quick);
    ASSERT_TRUE(processEventsUntil([&] { return *done; }));
    ASSERT_TRUE(manager().inlineProgress());
    EXPECT_EQ(manager().inlineProgress()->error, QStringLiteral("Нет доступа к этому файлу."));
    clock.advance(GlobalDownloadManager::kErrorRowTime - std::chrono::milliseconds(1));
    EXPECT_TRUE(manager().inlineProgress());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(manager().inlineProgress());
}

TEST_F(InlineDownloadsTest, ABatchSavesEachUrlOnceInTurn)
{
    // Four items, two saves: the second URL equals the first once its trailing blank is trimmed,
    // and the last is empty after trimming. The first name given for a URL wins, so the file is
    // q.bin and not again.bin.
    const int saved = runTask(manager().downloadBatch({{QStringLiteral("q.bin"), quick},
                                                       {QStringLiteral("again.bin"), quick + QStringLiteral(" ")},
                                                       {QStringLiteral("s.bin"), slow},
                                                       {QStringLiteral("none"), QStringLiteral("  ")}},
                                                      std::nullopt));
    EXPECT_EQ(saved, 2);
    EXPECT_EQ(savedFiles(), (QStringList{QStringLiteral("q.bin"), QStringLiteral("s.bin")}));
    const std::vector<Json> seen = fetches();
    // One request per distinct URL, in the order of the list.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0]["path"], "/uploads/quick.bin");
    EXPECT_EQ(seen[1]["path"], "/uploads/slow.bin");
}

// The file comes after a switch to Boris: the save and its entry are
// Anna's and finish for her, and Boris's chat row never shows her save.
// (A JSON route stands for the file: its answer can be held.)
TEST_F(InlineDownloadsTest, ASaveThatEndsAfterASwitchIsRecordedForItsAccountAndShowsNoRowInTheNext)
{
    // Signing in as Boris and then as Anna again leaves both accounts saved with Anna current, so
    // the later switch needs no new sign-in.
    signInAs(kBoris);
    signInAs(kAnna);
    ASSERT_EQ(state->session().savedAccounts().size(), 2u);
    const QString profile = QStringLiteral("/api/users/profile/6650a1f0c0ffee0000000003");
    const std::string route = (QStringLiteral("GET ") + profile).toStdString();
    fault({{"route", route}, {"afterRoute", true}, {"hold", true}});
    const auto ended = startInlineNoted(QStringLiteral("dmitry.json"), origin() + profile);
    // The switch must come while the answer is on its way, so the request has to have reached the
    // server first.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/users/profile/:id")) == 1; }));
    ASSERT_FALSE(ended->has_value());
    ASSERT_TRUE(manager().inlineProgress());

    // An empty result means the switch succeeded; only then is the held answer let go.
    ASSERT_EQ(runTask(state->session().switchAccount(kBoris)), std::nullopt);
    control.post(QStringLiteral("/__test/release"), Json{{"route", route}});
    ASSERT_TRUE(processEventsUntil([&] { return ended->has_value(); }));
    // The outer optional says the save has ended, the inner value that it ended with StaleAnswer,
    // even though the file was saved and recorded.
    EXPECT_TRUE(**ended);
    EXPECT_FALSE(manager().inlineProgress());

    EXPECT_EQ(savedFiles(), QStringList{QStringLiteral("dmitry.json")});
    const DownloadListPtr anna = runTask(history().entriesFor(kAnna));
    ASSERT_EQ(anna->size(), 1u);
    EXPECT_EQ(anna->front()->state, DownloadState::complete);
    ASSERT_TRUE(anna->front()->path);
    EXPECT_TRUE(QFileInfo::exists(*anna->front()->path));
    EXPECT_FALSE(history().isRunning(anna->front()));
    EXPECT_TRUE(runTask(history().entriesFor(kBoris))->empty());
}

// One's own album: its photos are files the app keeps, copied rather than
// fetched; the batch counts only what reached the folder.
TEST_F(InlineDownloadsTest, ABatchCopiesOwnPhotosAndCountsOnlyWhatWasSaved)
{
    // Placed in the app's temp directory, from which local files may be copied.
    const QString own = state->paths().tempDir() + QStringLiteral("/own.jpg");
    {
        QFile file(own);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("own photo");
    }
    // More faults than the batch could use up, so s.bin cannot succeed on a later attempt.
    fault({{"route", "GET /uploads/slow.bin"}, {"status", 404}, {"times", 9}});
    // The first is copied, the second has no source file and the third gets a 404. The failures
    // lower the count to 1 but do not come out of the batch as exceptions.
    const int saved = runTask(manager().downloadBatch(
        {{QStringLiteral("own.jpg"), QUrl::fromLocalFile(own).toString(), true},
         {QStringLiteral("gone.jpg"), QUrl::fromLocalFile(own + QStringLiteral(".gone")).toString(), true},
         {QStringLiteral("s.bin"), slow}},
        std::nullopt));
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(savedFiles(), QStringList{QStringLiteral("own.jpg")});
    QFile copy(state->paths().downloadsDir() + QStringLiteral("/own.jpg"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "own photo");
}
