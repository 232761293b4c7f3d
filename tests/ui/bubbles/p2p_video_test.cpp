/*
 * Checks how loadP2pVideo turns data, file and server urls into an open player, and how the card
 * of a running upload is worded and painted. The fixture hands the loader a fake clock, a temp
 * folder, a cache stub and players with scripted answers. load() pumps the event loop and steps
 * the clock over waiting timers, so long timeouts cost no real time. Tests fill answers and
 * cachedAlready before load(), then read opened, cacheAsks, timerWaits and alive. The upload card
 * tests need no fixture: they feed JSON records to pendingVideoUploadLook and check or paint the
 * result.
 */
#include "ui/bubbles/p2p_video.h"
#include "ui/bubbles/pending_video_card.h"

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "theme/velmina_colors.h"
#include "utils/async.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QLabel>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// Answers a source on the next turn: opens, fails or never answers.
class CountedPlayer final : public VideoPlayer {
public:
    enum class Answer { opens, fails, silent };
    CountedPlayer(Answer answer, int *alive, QStringList *sources) : m_answer(answer), m_alive(alive), m_sources(sources)
    {
        ++*m_alive;
    }
    ~CountedPlayer() override { --*m_alive; }
    void setSource(const QString &path) override
    {
        *m_sources << path;
        // The player is the timer's context object, so an answer still queued when the player is
        // destroyed is dropped instead of reaching a dead object.
        QTimer::singleShot(0, this, [this] {
            if (m_answer == Answer::opens)
                Q_EMIT durationChanged(1000);
            else if (m_answer == Answer::fails)
                Q_EMIT failed(QStringLiteral("bad"));
        });
    }
    void play() override {}
    void pause() override {}
    void seek(qint64) override {}
    qint64 position() const override { return 0; }
    qint64 duration() const override { return 1000; }
    bool isPlaying() const override { return false; }

private:
    Answer m_answer;
    // Both pointers are borrowed from the fixture, which therefore has to outlive the players it
    // makes.
    int *m_alive;
    QStringList *m_sources;
};

class P2pVideoTest : public ::testing::Test {
protected:
    P2pVideoSources sources()
    {
        return {.clock = clock,
                .tempDir = dir.path(),
                .makePlayer =
                    [this] {
                        // Answers are used up from the front, one per player; once the list is
                        // empty, further players open normally.
                        const auto answer = answers.empty() ? CountedPlayer::Answer::opens : answers.front();
                        if (!answers.empty())
                            answers.erase(answers.begin());
                        return std::unique_ptr<VideoPlayer>(new CountedPlayer(answer, &alive, &opened));
                    },
                .cacheFile = [this](QString url, bool download) -> QCoro::Task<std::optional<QString>> {
                    // Each ask is logged as the url plus "look" or "fetch". A look finds the file
                    // only with cachedAlready set, while a fetch succeeds in both cases.
                    cacheAsks << QStringLiteral("%1 %2").arg(url, download ? QStringLiteral("fetch") : QStringLiteral("look"));
                    if (download || cachedAlready)
                        co_return dir.file(QStringLiteral("cached.mp4"));
                    co_return std::nullopt;
                },
                .isOwnFile = [this](const QString &path) { return path.startsWith(dir.path()); }};
    }
    // Runs the load, moving the fake clock whenever only its timers are left.
    std::optional<P2pVideoResult> load(const QString &url, int attempts)
    {
        // The outer optional says whether the load has ended, the inner one whether it produced a
        // video. Shared ownership keeps the slot valid even if the loop below gives up first.
        auto outcome = std::make_shared<std::optional<std::optional<P2pVideoResult>>>();
        // The lambda captures nothing: its arguments are kept in the coroutine frame, while
        // captures would die with the temporary lambda at the first suspension.
        spawnDetached([](std::shared_ptr<std::optional<std::optional<P2pVideoResult>>> out,
                         QCoro::Task<std::optional<P2pVideoResult>> task) -> QCoro::Task<> {
            out->emplace(co_await std::move(task));
        }(outcome, loadP2pVideo(sources(), url, attempts)));
        // The limit of 200 turns makes a load that hangs fail the test instead of blocking it.
        for (int turn = 0; turn < 200 && !outcome->has_value(); ++turn) {
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            if (!outcome->has_value() && clock.pendingTimers() > 0) {
                timerWaits.push_back(nextWait());
                clock.advance(timerWaits.back());
            }
        }
        EXPECT_TRUE(outcome->has_value());
        // Moved out rather than copied, because the result owns its player through a unique
        // pointer.
        return outcome->has_value() ? std::move(**outcome) : std::nullopt;
    }
    // Probes the expected delays from short to long, so that timerWaits names the timeout that was
    // met; with no match it steps 1 s to keep the loop going.
    Duration nextWait() const
    {
        for (const Duration d : {Duration(700ms), Duration(8s), Duration(18s)})
            if (clock.hasTimerDueIn(d))
                return d;
        return 1s;
    }
    QStringList filesIn() const { return QDir(dir.path()).entryList(QDir::Files); }

    TempDir dir;
    FakeClock clock;
    std::vector<CountedPlayer::Answer> answers;
    QStringList opened;
    QStringList cacheAsks;
    std::vector<Duration> timerWaits;
    int alive = 0;
    bool cachedAlready = false;
};

TEST_F(P2pVideoTest, ADataUrlWithoutACommaFailsEveryAttemptAndLeavesNoFile)
{
    EXPECT_FALSE(load(QStringLiteral("data:video/mp4;base64"), 3));
    EXPECT_TRUE(filesIn().isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    // The pause falls between tries and not after the last one, so 3 attempts leave 2 waits.
    EXPECT_EQ(timerWaits, (std::vector<Duration>{700ms, 700ms})) << "three tries, 700 ms apart";
}

TEST_F(P2pVideoTest, ADataUrlPlaysFromItsOwnFileInTheTempFolder)
{
    const QByteArray payload("not really a video");
    std::optional<P2pVideoResult> result = load(QStringLiteral("data:video/mp4;base64,") + payload.toBase64(), 1);
    ASSERT_TRUE(result && result->tempPath);
    EXPECT_TRUE(QFileInfo(*result->tempPath).fileName().startsWith(QLatin1String("p2p_video_")));
    EXPECT_EQ(QFileInfo(*result->tempPath).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    // Comparing with the raw payload proves that the base64 text was decoded before it was
    // written.
    EXPECT_EQ(readFile(*result->tempPath), payload);
    // The player goes before its file, since a player that still holds the file open can block the
    // delete on Windows.
    result->player.reset();
    deleteP2pTempFile(result->tempPath);
    EXPECT_TRUE(filesIn().isEmpty()) << "no temp file outlives its player";
    EXPECT_EQ(alive, 0);
}

TEST_F(P2pVideoTest, AFailedOpenOfADataUrlDeletesItsFileEachTime)
{
    answers = {CountedPlayer::Answer::fails, CountedPlayer::Answer::fails};
    EXPECT_FALSE(load(QStringLiteral("data:video/mp4;base64,") + QByteArray("abc").toBase64(), 2));
    EXPECT_EQ(opened.size(), 2);
    EXPECT_TRUE(filesIn().isEmpty());
    EXPECT_EQ(alive, 0);
}

TEST_F(P2pVideoTest, AFileUrlOpensOnlyTheAppsOwnCopies)
{
    writeFile(dir.file(QStringLiteral("mine.mp4")), "x");
    EXPECT_TRUE(load(QUrl::fromLocalFile(dir.file(QStringLiteral("mine.mp4"))).toString(), 1));
    TempDir other;
    writeFile(other.file(QStringLiteral("theirs.mp4")), "x");
    EXPECT_FALSE(load(QUrl::fromLocalFile(other.file(QStringLiteral("theirs.mp4"))).toString(), 1));
    EXPECT_FALSE(load(QUrl::fromLocalFile(dir.file(QStringLiteral("missing.mp4"))).toString(), 1));
    // One open for three loads: the foreign file and the missing one were turned down before a
    // player got a source.
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(P2pVideoTest, AServerVideoThatDoesNotOpenIn8SecondsIsOpenedFromTheCacheWith18)
{
    cachedAlready = true;
    // Both answers belong to a single attempt: the first player stays silent for 8 s, then the
    // fetched copy is opened with a second player.
    answers = {CountedPlayer::Answer::silent, CountedPlayer::Answer::opens};
    std::optional<P2pVideoResult> result = load(QStringLiteral("/uploads/round.mp4"), 1);
    ASSERT_TRUE(result);
    EXPECT_EQ(cacheAsks, (QStringList{QStringLiteral("/uploads/round.mp4 look"), QStringLiteral("/uploads/round.mp4 fetch")}));
    ASSERT_FALSE(timerWaits.empty());
    EXPECT_EQ(timerWaits.front(), Duration(8s));
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(alive, 1) << "the first player is released";
    // Drops the surviving player so that the count of 0 at the end speaks for the second load
    // alone.
    result.reset();

    // Neither answers: the cached open had its 18 s.
    answers = {CountedPlayer::Answer::silent, CountedPlayer::Answer::silent};
    timerWaits.clear();
    EXPECT_FALSE(load(QStringLiteral("/uploads/round.mp4"), 1));
    EXPECT_EQ(timerWaits, (std::vector<Duration>{8s, 18s}));
    EXPECT_EQ(alive, 0);
}

TEST_F(P2pVideoTest, AServerVideoNotCachedYetIsFetchedFirst)
{
    std::optional<P2pVideoResult> result = load(QStringLiteral("/uploads/round.mp4"), 1);
    ASSERT_TRUE(result);
    EXPECT_EQ(cacheAsks, (QStringList{QStringLiteral("/uploads/round.mp4 look"), QStringLiteral("/uploads/round.mp4 fetch")}));
    // A cached file is not handed out as a temp file, so the caller has nothing to delete.
    EXPECT_FALSE(result->tempPath);
}

TEST(PendingVideoUploadLook, StatusProgressAndSize)
{
    const struct {
        const char *record;
        const char *label;
        bool indeterminate;
        // Text is parsed as a number and the share is capped, so "1.7" gives 100%; "half" does not
        // parse and leaves the percentage empty.
        const char *percent;
        // Sizes under 100 KB keep one decimal and larger ones none: 102399 / 1024 = 99.999 reads
        // 100.0, while 102400 reads 100. One byte below 1 MB still reads 1024 KB.
        const char *size;
    } cases[] = {
        {R"({"progress": 0.456, "sizeBytes": 102399})", "Загрузка…", false, "46%", "100.0 КБ"},
        {R"({"progress": "1.7", "sizeBytes": 1048575})", "Загрузка…", false, "100%", "1024 КБ"},
        {R"({"status": "processing", "progress": 0.5, "totalBytes": 1048576})", "Обработка…", true, "50%", "1.0 МБ"},
        {R"({"status": "preparing", "sizeBytes": "102400"})", "Подготовка…", true, "", "100 КБ"},
        {R"({"status": "assembling", "sizeBytes": 50000.9})", "Сборка видео…", true, "", "48.8 КБ"},
        {R"({"status": "failed", "progress": "half", "size": " 3 MB "})", "Ошибка загрузки", false, "", "3 MB"},
        {R"({})", "Загрузка…", false, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.record);
        const PendingVideoUploadLook look = pendingVideoUploadLook(Json::parse(c.record), false);
        EXPECT_EQ(look.label, QString::fromUtf8(c.label));
        EXPECT_EQ(look.indeterminate, c.indeterminate);
        EXPECT_EQ(look.percent, QString::fromUtf8(c.percent));
        EXPECT_EQ(look.sizeLine, QString::fromUtf8(c.size));
    }
    // The flag given to pendingVideoUploadLook decides whether the layout reserves a cancel area.
    EXPECT_TRUE(layoutPendingVideoUpload(pendingVideoUploadLook(Json::object(), false)).cancel.isEmpty());
    EXPECT_FALSE(layoutPendingVideoUpload(pendingVideoUploadLook(Json::object(), true)).cancel.isEmpty());
}

TEST(PendingVideoUploadLook, Screens)
{
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        QWidget root;
        (new MediaSettings(&root))->setReducedMotion(true);
        (new ThemeController(&root))->setThemeKey(theme);
        root.resize(400, 200);
        root.show();
        QCoreApplication::processEvents();
        // Twice the pixels at a ratio of 2, so the painting code below keeps working in 400 x 200
        // logical units.
        QImage shot(400 * 2, 200 * 2, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(2);
        shot.fill(VelminaColors::of(&root).bgBody);
        QPainter painter(&shot);
        QImage frame(96, 96, QImage::Format_RGB32);
        frame.fill(QColor(70, 120, 200));
        const PendingVideoUploadLook uploading =
            pendingVideoUploadLook(Json::parse(R"({"progress": 0.456, "sizeBytes": 102399})"), true);
        paintPendingVideoUpload(painter, layoutPendingVideoUpload(uploading), uploading, frame,
                                VelminaColors::of(&root), 0);
        painter.translate(200, 0);
        const PendingVideoUploadLook preparing = pendingVideoUploadLook(Json::parse(R"({"status": "preparing"})"), false);
        paintPendingVideoUpload(painter, layoutPendingVideoUpload(preparing), preparing, QImage(),
                                VelminaColors::of(&root), 300);
        // Painting has to end before the image is turned into a pixmap for the label.
        painter.end();
        auto *picture = new QLabel(&root);
        picture->setPixmap(QPixmap::fromImage(shot));
        picture->setGeometry(0, 0, 400, 200);
        picture->show();
        saveScreenshot(&root, QStringLiteral("pending_video_card_") + theme);
    }
}

} // namespace
} // namespace velmina::testing
