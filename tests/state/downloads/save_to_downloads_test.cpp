/*
 * Saves an uploaded file through the download service and compares three results: the files on
 * disk, the entry in the account's history and the errors handed to the callback. startSave() sets
 * a save going and returns at once with a shared record, which collectSave() fills when the task
 * ends; save() also waits for that end. Tests that need two saves together, or a sign-out in the
 * middle, use startSave() and turn the event loop themselves. The last test swaps in a recording
 * opener to see which paths get as far as being opened.
 */
#include "downloads_test_support.h"

#include "platform/file_opener.h"

#include <QtCore/QFileInfo>

using namespace velmina;
using namespace velmina::testing;

namespace {

const QByteArray kPdf = QByteArray("%PDF-1.4 ").repeated(2000);

// Notes each path and reports success, so nothing is really opened. It keeps a reference because
// the opener itself is handed over to the downloads state; the list must outlive its use.
class RecordingOpener final : public FileOpener {
public:
    explicit RecordingOpener(QStringList &opened) : m_opened(opened) {}
    bool open(const QString &path) override
    {
        m_opened << path;
        return true;
    }

private:
    QStringList &m_opened;
};

class SaveToDownloadsTest : public DownloadsTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DownloadsTest::SetUp());
        signInAs(kAnna);
        url = upload(QStringLiteral("doc.pdf"), kPdf);
    }
    struct Save {
        // Set last in collectSave(), so once it is true the path and the stale flag are final.
        bool done = false;
        std::optional<QString> path;
        QStringList errors;
        // It ended with StaleAnswer: its session had moved on.
        bool stale = false;
    };
    std::shared_ptr<Save> startSave(const QString &name, std::optional<DownloadOrigin> origin = std::nullopt)
    {
        // Shared by the error callback, the collecting coroutine and the test, so it stays alive
        // until the last of them lets go.
        auto save = std::make_shared<Save>();
        auto onError = [save](QString text) { save->errors << text; };
        spawnDetached(collectSave(service().downloadWithHistory(url, name, nullptr, onError, {}, origin), save));
        return save;
    }
    // Static, with the task and the record taken by value, so the coroutine's frame owns all it
    // needs. Only StaleAnswer is caught; after another exception done would stay false.
    static QCoro::Task<> collectSave(QCoro::Task<std::optional<QString>> task, std::shared_ptr<Save> save)
    {
        try {
            save->path = co_await std::move(task);
        } catch (const StaleAnswer &) {
            save->stale = true;
        }
        save->done = true;
    }
    std::shared_ptr<Save> save(const QString &name, std::optional<DownloadOrigin> origin = std::nullopt)
    {
        auto running = startSave(name, std::move(origin));
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(processEventsUntil([&] { return running->done; }, 20000));
        return running;
    }
    DownloadListPtr entries() { return runTask(history().entriesFor(kAnna)); }
    QString url;
};

} // namespace

TEST_F(SaveToDownloadsTest, SavesUnderAFreeNameAndRecordsIt)
{
    const QString folder = state->paths().downloadsDir();
    QDir().mkpath(folder);
    // With photo.jpg and photo_1.jpg taken, the next free name is photo_2.jpg. The name comes from
    // the caller, not from the link, which ends in doc.pdf.
    for (const char *taken : {"photo.jpg", "photo_1.jpg"}) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(taken));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const DownloadOrigin chat{kServerChat, QStringLiteral("Борис")};
    const auto saved = save(QStringLiteral("photo.jpg"), chat);
    ASSERT_TRUE(saved->path) << saved->errors.join(u';').toStdString();
    EXPECT_EQ(QFileInfo(*saved->path).fileName(), QStringLiteral("photo_2.jpg"));
    EXPECT_EQ(readAll(*saved->path), kPdf);
    ASSERT_EQ(entries()->size(), 1u);
    const DownloadEntryPtr entry = entries()->front();
    EXPECT_EQ(entry->state, DownloadState::complete);
    EXPECT_EQ(entry->path, saved->path);
    EXPECT_EQ(entry->chat, chat);
    EXPECT_EQ(entry->savedId, history().downloadSavedId(url));
    EXPECT_EQ(entry->received, kPdf.size());
    EXPECT_FALSE(history().isRunning(entry));
}

TEST_F(SaveToDownloadsTest, TwoSavesOfOneNameAtOnceMakeTwoFiles)
{
    const auto first = startSave(QStringLiteral("doc.pdf"));
    // The event loop isn't turned between the two starts, so the second name has to be chosen
    // while the first save is unfinished. Which of them gets doc.pdf is left open; only the pair
    // of names is checked.
    const auto second = startSave(QStringLiteral("doc.pdf"));
    ASSERT_TRUE(processEventsUntil([&] { return first->done && second->done; }, 20000));
    ASSERT_TRUE(first->path && second->path);
    EXPECT_NE(*first->path, *second->path);
    EXPECT_EQ(savedFiles(), (QStringList{QStringLiteral("doc.pdf"), QStringLiteral("doc_1.pdf")}));
    EXPECT_EQ(readAll(*first->path), kPdf);
    EXPECT_EQ(readAll(*second->path), kPdf);
}

TEST_F(SaveToDownloadsTest, AFailedSaveLeavesNoFileAndAFailedEntry)
{
    shape({{"name", "doc.pdf"}, {"emptyBody", true}});
    const auto empty = save(QStringLiteral("doc.pdf"));
    EXPECT_FALSE(empty->path);
    EXPECT_EQ(empty->errors, QStringList{QStringLiteral("Ошибка сохранения: Сервер вернул пустой файл")});
    EXPECT_TRUE(savedFiles().isEmpty());
    ASSERT_EQ(entries()->size(), 1u);
    EXPECT_EQ(entries()->front()->state, DownloadState::failed);
    // The history keeps the very text the callback received. The 404 below has a text of its own,
    // without the prefix for a failed save.
    EXPECT_EQ(entries()->front()->error, empty->errors.front());

    fault({{"route", "GET /uploads/doc.pdf"}, {"status", 404}});
    const auto missing = save(QStringLiteral("doc.pdf"));
    EXPECT_EQ(missing->errors, QStringList{QStringLiteral("Файл больше недоступен на сервере.")});
    EXPECT_TRUE(savedFiles().isEmpty());
    EXPECT_EQ(entries()->front()->error, QStringLiteral("Файл больше недоступен на сервере."));
}

TEST_F(SaveToDownloadsTest, ASignOutWhileTheEntryIsAddedEndsTheSave)
{
    // The history's first read is the save's first wait; the sign-out
    // takes the session at once.
    const auto running = startSave(QStringLiteral("doc.pdf"));
    spawnDetached(state->session().forceSignOut());
    ASSERT_TRUE(processEventsUntil([&] { return running->done; }));
    EXPECT_TRUE(running->stale);
    EXPECT_FALSE(running->path);
    // The callback stays silent, yet the entry doesn't remain running: the history marks it failed
    // with its own text. Entries are read by account id, so they can be checked after the
    // sign-out.
    EXPECT_TRUE(running->errors.isEmpty());
    EXPECT_TRUE(savedFiles().isEmpty());
    EXPECT_TRUE(fetches().empty());
    ASSERT_EQ(entries()->size(), 1u);
    EXPECT_EQ(entries()->front()->state, DownloadState::failed);
    EXPECT_EQ(entries()->front()->error, QStringLiteral("Загрузка прервана"));
}

TEST_F(SaveToDownloadsTest, OpensOnlyWhatLiesInDownloads)
{
    QStringList opened;
    downloads().setFileOpener(std::make_unique<RecordingOpener>(opened));
    const auto saved = save(QStringLiteral("doc.pdf"));
    ASSERT_TRUE(saved->path);
    EXPECT_TRUE(downloads().openDownloadedFile(*saved->path));
    EXPECT_FALSE(downloads().openDownloadedFile(QString()));
    EXPECT_FALSE(downloads().openDownloadedFile(state->paths().preferencesFile()));
    // This path begins with the downloads folder but resolves outside it, so comparing the
    // beginnings of the paths alone would let it through.
    EXPECT_FALSE(downloads().openDownloadedFile(state->paths().downloadsDir() + QStringLiteral("/../data/preferences.json")));
    EXPECT_TRUE(downloads().openSavedDownload(saved->path));
    EXPECT_TRUE(downloads().openSavedDownload(std::nullopt));
    const QString folder = QFileInfo(state->paths().downloadsDir()).canonicalFilePath();
    // Three records for six calls: the refused paths never reach the opener, and
    // openSavedDownload() opens the folder with or without a path. The opener is given canonical
    // paths.
    EXPECT_EQ(opened, (QStringList{QFileInfo(*saved->path).canonicalFilePath(), folder, folder}));
}
