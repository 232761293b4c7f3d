// The story video player over a scripted player: a bad address, a decoder
// error and "Повторить", a download that did not come, holding and resuming, the ratio's bounds, and one
// player only after a quick change of address.

#include "platform/video_player.h"
#include "support/qt_warnings.h"
#include "support/test_support.h"
#include "ui/stories/story_video_player.h"

#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Decodes nothing: a test makes it speak, by calling open() or by emitting failed() from outside.
// The constructor and destructor move a counter held by the fixture, so a test can tell how many
// players live without touching a pointer that may be stale.
class ScriptedPlayer final : public VideoPlayer {
public:
    explicit ScriptedPlayer(int &alive) : m_alive(alive) { ++m_alive; }
    ~ScriptedPlayer() override { --m_alive; }
    void setSource(const QString &path) override { source = path; }
    void play() override { setPlaying(true); }
    void pause() override { setPlaying(false); }
    void seek(qint64 ms) override { seekedTo = ms; }
    qint64 position() const override { return seekedTo; }
    qint64 duration() const override { return 2000; }
    bool isPlaying() const override { return playing; }

    // Reports what a decoder would on opening, the length and then a first frame. The frame's
    // pixels are left unset; the tests use its size, from which the widget's aspect follows.
    void open(QSize frame)
    {
        Q_EMIT durationChanged(2000);
        Q_EMIT frameReady(QImage(frame, QImage::Format_RGB32));
    }
    // The flag is stored before the signal goes out, so a slot that asks isPlaying() reads the new
    // state.
    void setPlaying(bool on)
    {
        playing = on;
        Q_EMIT playingChanged(on);
    }

    QString source;
    bool playing = false;
    qint64 seekedTo = 0;

private:
    int &m_alive;
};

class StoryVideoPlayerTest : public ::testing::Test {
protected:
    StoryVideoPlayer::Deps deps()
    {
        return {.makePlayer =
                    [this] {
                        // The raw pointer is noted before ownership moves to the caller. The list
                        // therefore owns nothing and keeps the addresses of players already
                        // deleted.
                        auto player = std::make_unique<ScriptedPlayer>(alive);
                        made.push_back(player.get());
                        return std::unique_ptr<VideoPlayer>(std::move(player));
                    },
                .fetch = [this](QString url) -> QCoro::Task<std::optional<QString>> {
                    // Noted before the failure check, so a download that fails still counts as an
                    // attempt.
                    fetched.push_back(url);
                    if (downloadFails)
                        co_return std::nullopt;
                    // The path carries the number of the fetch: the third address gives
                    // "/cache/3.mp4", which shows whose file reached a player.
                    co_return QStringLiteral("/cache/") + QString::number(fetched.size()) + QStringLiteral(".mp4");
                }};
    }
    // The newest player made, which need not be alive any more.
    ScriptedPlayer *last() { return made.empty() ? nullptr : made.back(); }
    // A let-go player goes on the next turn: within its own test, which
    // holds its count.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    int alive = 0;
    std::vector<ScriptedPlayer *> made;
    QStringList fetched;
    bool downloadFails = false;
};

TEST_F(StoryVideoPlayerTest, ARelativeOrEmptyAddressIsRefusedWithRetry)
{
    for (const QString &url : {QStringLiteral("/uploads/v.mp4"), QString()}) {
        StoryVideoPlayer player(deps(), url, true);
        player.resize(300, 500);
        EXPECT_EQ(player.error(), QStringLiteral("Неверный URL видео")) << url.toStdString();
        EXPECT_FALSE(player.retryButton()->isHidden());
        EXPECT_TRUE(fetched.isEmpty());
    }
}

TEST_F(StoryVideoPlayerTest, ADecoderErrorShowsItsTextAndRetryLoadsAgain)
{
    StoryVideoPlayer player(deps(), QStringLiteral("https://api.test/uploads/v.mp4"), true);
    player.resize(300, 500);
    ASSERT_TRUE(processEventsUntil([&] { return last() != nullptr; }));
    // 1000 by 100 is a ratio of 10, above the upper bound.
    last()->open(QSize(1000, 100));
    EXPECT_FALSE(player.loading());
    EXPECT_TRUE(last()->playing);
    EXPECT_EQ(player.aspect(), 5.0) << "10:1 is shown at 5";
    // The widget handles this while the player's own emit is still on the stack, so deleting the
    // player there would destroy the object that is emitting.
    Q_EMIT last()->failed(QStringLiteral("decoder"));
    EXPECT_EQ(player.error(), QStringLiteral("Ошибка воспроизведения видео"));
    EXPECT_EQ(alive, 1) << "not inside its own signal";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(alive, 0) << "the failed player is released on the next turn";
    QTest::mouseClick(player.retryButton(), Qt::LeftButton);
    // Waits on the count, since last() would still give the deleted first player and end the wait
    // at once.
    ASSERT_TRUE(processEventsUntil([&] { return made.size() == 2; }));
    // The second player exists but open() has not been called on it, so no frame has come.
    EXPECT_TRUE(player.loading());
    EXPECT_EQ(fetched.size(), 2);
}

// A file that did not download: the person reads that it did not load and
// may try again, and the log says why each attempt failed.
TEST_F(StoryVideoPlayerTest, ADownloadThatDidNotComeIsToldAndLoggedEachTime)
{
    downloadFails = true;
    // Stands before the player is built, so that the first attempt's warning is collected too.
    const QtWarnings warnings;
    StoryVideoPlayer player(deps(), QStringLiteral("https://api.test/uploads/v.mp4"), true);
    player.resize(300, 500);
    ASSERT_TRUE(processEventsUntil([&] { return player.error().has_value(); }));
    EXPECT_EQ(player.error(), QStringLiteral("Ошибка загрузки видео"));
    EXPECT_FALSE(player.retryButton()->isHidden());
    EXPECT_TRUE(made.empty()) << "no player for a file that is not there";
    EXPECT_EQ(warnings.lines().filter(QStringLiteral("story video failed")).size(), 1) << warnings.lines().join(u'\n').toStdString();
    QTest::mouseClick(player.retryButton(), Qt::LeftButton);
    // Both conditions are needed: the address is noted before the download's outcome is known, and
    // an error alone could be the first attempt's.
    ASSERT_TRUE(processEventsUntil([&] { return fetched.size() == 2 && player.error().has_value(); }));
    EXPECT_EQ(warnings.lines().filter(QStringLiteral("story video failed")).size(), 2) << "the second attempt's failure";
}

TEST_F(StoryVideoPlayerTest, HoldingPausesAndTheResumeButtonPlays)
{
    StoryVideoPlayer player(deps(), QStringLiteral("https://api.test/uploads/v.mp4"), true);
    player.resize(300, 500);
    ASSERT_TRUE(processEventsUntil([&] { return last() != nullptr; }));
    // 100 by 1000 is a ratio of 0.1, below the lower bound, and is shown at 0.3.
    last()->open(QSize(100, 1000));
    EXPECT_EQ(player.aspect(), 0.3);
    player.setPlaying(false);
    EXPECT_FALSE(last()->playing);
    EXPECT_FALSE(player.resumeButton()->isHidden());
    QTest::mouseClick(player.resumeButton(), Qt::LeftButton);
    EXPECT_TRUE(last()->playing);
    EXPECT_TRUE(player.resumeButton()->isHidden());
}

TEST_F(StoryVideoPlayerTest, AQuickChangeOfAddressLeavesOnePlayer)
{
    StoryVideoPlayer player(deps(), QStringLiteral("https://api.test/uploads/a.mp4"), false);
    player.setUrl(QStringLiteral("https://api.test/uploads/b.mp4"));
    player.setUrl(QStringLiteral("https://api.test/uploads/c.mp4"));
    ASSERT_TRUE(processEventsUntil([&] { return fetched.size() == 3 && !made.empty(); }));
    // A few more turns let a late result of the first two addresses do its harm. Without them a
    // surplus player could appear after the count was taken.
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents();
    // Players that were let go wait for a deferred delete; they must be gone before the living are
    // counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(last()->source, QStringLiteral("/cache/3.mp4"));
}

} // namespace
} // namespace velmina::testing
