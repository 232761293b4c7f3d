#include "downloads_test_support.h"

using namespace velmina;
using namespace velmina::testing;

namespace {

class InlineDownloadsTest : public DownloadsTest {
protected:
    void SetUp() override
    {
        DownloadsTest::SetUp();
        signInAs(kAnna);
        slow = upload(QStringLiteral("slow.bin"), QByteArray(4096, 's'));
        quick = upload(QStringLiteral("quick.bin"), QByteArray(4096, 'q'));
    }
    GlobalDownloadManager &manager() { return downloads().manager(); }
    std::shared_ptr<bool> startInline(const QString &name, const QString &url)
    {
        auto done = std::make_shared<bool>(false);
        spawnDetached([](QCoro::Task<> task, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await std::move(task);
            *flag = true;
        }(manager().startInline(name, url, DownloadOrigin{kServerChat, QStringLiteral("Борис")}), done));
        return done;
    }
    QString shownName() const
    {
        const auto &shown = state->downloads().manager().inlineProgress();
        return shown ? shown->fileName : QString();
    }
    QString slow;
    QString quick;
};

} // namespace

TEST_F(InlineDownloadsTest, TheRowShowsTheFirstRunningSaveAndLeavesDoneRowsAfterTenSeconds)
{
    fault({{"route", "GET /uploads/slow.bin"}, {"stallMs", -1}});
    const auto slowDone = startInline(QStringLiteral("slow.bin"), slow);
    const auto quickDone = startInline(QStringLiteral("quick.bin"), quick);
    ASSERT_TRUE(manager().inlineProgress());
    EXPECT_EQ(shownName(), QStringLiteral("slow.bin"));
    EXPECT_EQ(manager().inlineProgress()->queued, 1);

    // The second finishes under the first, which still runs and stays shown.
    ASSERT_TRUE(processEventsUntil([&] { return *quickDone; }));
    EXPECT_EQ(shownName(), QStringLiteral("slow.bin"));
    EXPECT_FALSE(manager().inlineProgress()->done);

    // Cancelled: gone at once; the finished one is shown, done at 100 %.
    manager().inlineProgress()->cancel();
    ASSERT_TRUE(processEventsUntil([&] { return *slowDone; }));
    ASSERT_TRUE(manager().inlineProgress());
    EXPECT_EQ(shownName(), QStringLiteral("quick.bin"));
    EXPECT_TRUE(manager().inlineProgress()->done);
    EXPECT_EQ(manager().inlineProgress()->progress, 100);
    EXPECT_EQ(manager().inlineProgress()->queued, 0);
    ASSERT_TRUE(manager().inlineProgress()->savedPath);
    EXPECT_TRUE(QFileInfo::exists(*manager().inlineProgress()->savedPath));

    clock.advance(GlobalDownloadManager::kDoneRowTime - std::chrono::milliseconds(1));
    EXPECT_TRUE(manager().inlineProgress());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(manager().inlineProgress());

    // The cancelled save is in the history as cancelled.
    const DownloadListPtr list = runTask(history().entriesFor(kAnna));
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[1]->name, QStringLiteral("slow.bin"));
    EXPECT_EQ((*list)[1]->error, QStringLiteral("Загрузка отменена"));
    EXPECT_EQ(savedFiles(), QStringList{QStringLiteral("quick.bin")});
}

TEST_F(InlineDownloadsTest, AnErrorRowStaysThreeSeconds)
{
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
    bool done = false;
    spawnDetached(markDone(manager().downloadBatch({{QStringLiteral("q.bin"), quick},
                                                    {QStringLiteral("again.bin"), quick + QStringLiteral(" ")},
                                                    {QStringLiteral("s.bin"), slow},
                                                    {QStringLiteral("none"), QStringLiteral("  ")}},
                                                   std::nullopt),
                           done));
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_EQ(savedFiles(), (QStringList{QStringLiteral("q.bin"), QStringLiteral("s.bin")}));
    const std::vector<Json> seen = fetches();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0]["path"], "/uploads/quick.bin");
    EXPECT_EQ(seen[1]["path"], "/uploads/slow.bin");
}
