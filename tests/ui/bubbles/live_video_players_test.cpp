#include "ui/bubbles/live_video_players.h"

#include "support/fake_clock.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// Every decoder the players open is one of these: counted while alive.
struct DecoderCount {
    int alive = 0;
    int most = 0;
    int opened = 0;
};

class CountingDecoder final : public VideoPlayer {
public:
    explicit CountingDecoder(DecoderCount &count) : m_count(count)
    {
        ++m_count.opened;
        m_count.most = std::max(m_count.most, ++m_count.alive);
    }
    ~CountingDecoder() override { --m_count.alive; }
    void setSource(const QString &) override
    {
        QTimer::singleShot(0, this, [this] {
            Q_EMIT durationChanged(2000);
            QImage frame(24, 24, QImage::Format_RGB32);
            frame.fill(Qt::green);
            Q_EMIT frameReady(frame);
        });
    }
    void play() override { setPlaying(true); }
    void pause() override { setPlaying(false); }
    void seek(qint64) override {}
    qint64 position() const override { return 0; }
    qint64 duration() const override { return 2000; }
    bool isPlaying() const override { return m_playing; }

private:
    void setPlaying(bool playing)
    {
        if (std::exchange(m_playing, playing) != playing)
            Q_EMIT playingChanged(playing);
    }
    DecoderCount &m_count;
    bool m_playing = false;
};

const QString kPlayableClip = QStringLiteral("data:video/mp4;base64,") + QByteArray("round clip").toBase64();
const QString kBrokenClip = QStringLiteral("data:video/mp4;base64");

class LivePlayersTest : public ::testing::Test {
protected:
    // What the players left to finish after they went ends here, while the
    // counts it writes to still exist.
    void TearDown() override
    {
        settle();
        clock.advance(10s);
        settle();
    }
    LiveVideoServices services()
    {
        return {.queue = queue,
                .leases = pool,
                .budget = budget,
                .sources = {.clock = clock,
                            .tempDir = dir.path(),
                            .makePlayer = [this] { return std::unique_ptr<VideoPlayer>(new CountingDecoder(decoders)); }},
                .saving = [this] { return saving; }};
    }
    std::unique_ptr<LiveVideoReactionChipState> chip(const QString &url = kPlayableClip)
    {
        return std::make_unique<LiveVideoReactionChipState>(services(), url);
    }
    void settle()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    // Moves the clock in small steps, letting the loop run between them.
    void advance(Duration total)
    {
        const Duration step = 10ms;
        for (Duration done{}; done < total; done += step) {
            clock.advance(std::min(step, total - done));
            settle();
        }
    }
    int playingChips(const std::vector<std::unique_ptr<LiveVideoReactionChipState>> &chips) const
    {
        return int(std::count_if(chips.begin(), chips.end(), [](const auto &c) { return c->isPlaying(); }));
    }

    TempDir dir;
    FakeClock clock;
    int limit = 2;
    bool saving = false;
    DecoderCount decoders;
    PassiveMediaWorkQueue queue{[] { return 2; }};
    PassiveVideoLeasePool pool{[this] { return limit; }};
    PassiveDecoderBudget budget{pool};
};

TEST_F(LivePlayersTest, WithALimitOfTwoFiveChipsPlayTwoAndAHiddenOneHandsOverAfterTheDelay)
{
    for (const auto &[saver, delay] : {std::pair{false, 180ms}, std::pair{true, 80ms}}) {
        SCOPED_TRACE(delay.count());
        saving = saver;
        std::vector<std::unique_ptr<LiveVideoReactionChipState>> chips;
        for (int i = 0; i < 5; ++i) {
            chips.push_back(chip());
            chips.back()->setVisibleFraction(1.0);
        }
        settle();
        EXPECT_EQ(playingChips(chips), 2);
        EXPECT_EQ(budget.waiters().size(), 3u);
        chips[0]->setVisibleFraction(0.0);
        advance(delay - 10ms);
        EXPECT_TRUE(chips[0]->hasPlayer()) << "still within the delay";
        EXPECT_FALSE(chips[2]->hasPlayer());
        advance(20ms);
        EXPECT_FALSE(chips[0]->hasPlayer());
        EXPECT_FALSE(chips[0]->holdsLease());
        EXPECT_TRUE(chips[2]->isPlaying()) << "the first waiting chip starts";
        EXPECT_LE(decoders.most, 2);
        chips.clear();
        settle();
        EXPECT_EQ(decoders.alive, 0);
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << "no temp file outlives its player";
        EXPECT_EQ(pool.length(), 0);
    }
}

TEST_F(LivePlayersTest, AChipBackSoonerKeepsItsPlayer)
{
    auto one = chip();
    one->setVisibleFraction(1.0);
    settle();
    ASSERT_TRUE(one->isPlaying());
    one->setVisibleFraction(0.0);
    EXPECT_FALSE(one->isPlaying()) << "hidden pauses at once";
    advance(100ms);
    one->setVisibleFraction(0.5);
    advance(300ms);
    EXPECT_TRUE(one->isPlaying());
    EXPECT_EQ(decoders.opened, 1) << "the video was not opened again";
}

TEST_F(LivePlayersTest, AFailedChipShowsItAndReturnsItsLease)
{
    limit = 1;
    auto broken = chip(kBrokenClip);
    auto next = chip();
    broken->setVisibleFraction(1.0);
    next->setVisibleFraction(1.0);
    settle();
    EXPECT_FALSE(next->hasPlayer()) << "waits for the one decoder";
    advance(5s); // five attempts, 700 ms apart
    EXPECT_TRUE(broken->failed());
    EXPECT_FALSE(broken->holdsLease());
    EXPECT_TRUE(next->isPlaying());
}

TEST_F(LivePlayersTest, AnAppInTheBackgroundReleasesEveryChip)
{
    std::vector<std::unique_ptr<LiveVideoReactionChipState>> chips;
    for (int i = 0; i < 2; ++i) {
        chips.push_back(chip());
        chips.back()->setVisibleFraction(1.0);
    }
    settle();
    ASSERT_EQ(playingChips(chips), 2);
    for (auto &c : chips)
        c->setAppResumed(false);
    settle();
    EXPECT_EQ(decoders.alive, 0);
    EXPECT_EQ(pool.length(), 0);
    for (auto &c : chips)
        c->setAppResumed(true);
    settle();
    EXPECT_EQ(playingChips(chips), 2);
}

TEST_F(LivePlayersTest, AVideoMessageIsReleasedThirtySecondsHiddenButNotWithItsViewerOpen)
{
    P2pVideoMessagePlayerState message(services(), kPlayableClip);
    message.setVisibleFraction(1.0);
    settle();
    ASSERT_TRUE(message.hasPlayer()) << "prepared in the background";
    EXPECT_FALSE(message.playing());
    EXPECT_EQ(message.circleSide(), 146);
    runTask(message.toggleInline());
    EXPECT_TRUE(message.playing());
    EXPECT_EQ(message.circleSide(), 164);
    runTask(message.toggleInline());
    message.setVisibleFraction(0.0);
    advance(29s);
    EXPECT_TRUE(message.hasPlayer());
    advance(2s);
    EXPECT_FALSE(message.hasPlayer());
    EXPECT_FALSE(message.holdsLease());

    message.setVisibleFraction(1.0);
    settle();
    ASSERT_TRUE(runTask(message.openViewer()));
    EXPECT_FALSE(message.playing()) << "the circle does not grow under the viewer";
    message.setVisibleFraction(0.0);
    advance(31s);
    EXPECT_TRUE(message.hasPlayer()) << "kept while the viewer shows it";
    message.viewerClosed();
}

TEST_F(LivePlayersTest, ATapTakesAnIdleChipsDecoderAndWithAllBusyShowsTheError)
{
    std::vector<std::unique_ptr<LiveVideoReactionChipState>> chips;
    for (int i = 0; i < 2; ++i) {
        chips.push_back(chip());
        chips.back()->setVisibleFraction(1.0);
    }
    settle();
    ASSERT_EQ(pool.length(), 2);
    P2pVideoMessagePlayerState message(services(), kPlayableClip);
    runTask(message.toggleInline());
    settle();
    EXPECT_TRUE(message.playing()) << "an idle chip gave its decoder up";
    EXPECT_EQ(playingChips(chips), 1);
    EXPECT_LE(decoders.most, 2);

    // Now both decoders are with videos that play: a third tap fails.
    P2pVideoMessagePlayerState second(services(), kPlayableClip);
    runTask(second.toggleInline());
    settle();
    ASSERT_TRUE(second.playing());
    P2pVideoMessagePlayerState third(services(), kPlayableClip);
    runTask(third.toggleInline());
    settle();
    EXPECT_TRUE(third.failed()) << "every owner is busy: the error icon";
    EXPECT_FALSE(third.hasPlayer());
    EXPECT_LE(decoders.most, 2);
}

TEST_F(LivePlayersTest, ADisposedChipDuringItsLoadLeavesNoPlayerFileOrLease)
{
    auto one = chip();
    one->setVisibleFraction(1.0);
    one.reset();
    settle();
    EXPECT_EQ(decoders.alive, 0);
    EXPECT_EQ(pool.length(), 0);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

} // namespace
} // namespace velmina::testing
