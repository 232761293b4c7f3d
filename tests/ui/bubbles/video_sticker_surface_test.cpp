// Video stickers under the decoder budget: waiting stickers get leases in
// the order they asked, a sticker back on screen within the hidden delay
// keeps its player, limited stickers rest on their poster after their
// window, autoplay off shows only a poster already cached, a re-signed
// address keeps the player, and no other file than the app's own is read.

#include "ui/bubbles/video_sticker_surface.h"

#include "channel/arguments.h"
#include "channel/method_channel.h"
#include "channel/queued_messenger.h"
#include "platform/app_lifecycle.h"
#include "platform/messenger_pump.h"
#include "services/video_poster.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/bubbles/empty_chat_greeting.h"
#include "ui/bubbles/message_records.h"
#include "ui/message_list/message_list_view.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// A clip's length by the file it opens; every play paints a new frame.
struct Decoders {
    // Looked up by the name of the file that is opened, which for a server's clip is the cache's
    // name, such as "cache-LoopCat1.mp4".
    QHash<QString, qint64> lengths; // by file name; absent: 1000 ms
    int alive = 0;
    // The highest value `alive` has reached. It does not fall, so one check at the end of a test
    // covers every moment before it.
    int most = 0;
    // Counts openings and does not fall either, which shows a player that was closed and opened
    // again.
    int opened = 0;
};

// Reports to a shared Decoders, which must outlive it. It announces a length or a failure after
// setSource and gives one frame for each play(); it does not report an end, so what stops a
// sticker in these tests is its surface.
class FakeClipPlayer final : public VideoPlayer {
public:
    explicit FakeClipPlayer(Decoders &decoders) : m_decoders(decoders)
    {
        ++m_decoders.opened;
        // The new player is counted before the maximum is taken, so the peak includes it.
        m_decoders.most = std::max(m_decoders.most, ++m_decoders.alive);
    }
    ~FakeClipPlayer() override { --m_decoders.alive; }
    // A length below zero: the file does not open.
    void setSource(const QString &path) override
    {
        // Read when the file is opened: a test that changes the length affects the next opening
        // and not a running player.
        m_length = m_decoders.lengths.value(QFileInfo(path).fileName(), 1000);
        // Answered on a later turn, so the surface spends some time starting, and not at all if
        // the player is destroyed in between.
        QTimer::singleShot(0, this, [this] {
            if (m_length < 0)
                Q_EMIT failed(QStringLiteral("broken clip"));
            else
                Q_EMIT durationChanged(m_length);
        });
    }
    void play() override
    {
        m_playing = true;
        QImage frame(32, 32, QImage::Format_RGB32);
        // Each play moves the hue by 40 degrees: 40, 80 and so on, back to 0 at the ninth. The
        // count belongs to the player, so a new one begins at 40 again.
        frame.fill(QColor::fromHsv((++m_frames * 40) % 360, 200, 200));
        Q_EMIT frameReady(frame);
    }
    void pause() override { m_playing = false; }
    void seek(qint64) override {}
    qint64 position() const override { return 0; }
    qint64 duration() const override { return m_length; }
    bool isPlaying() const override { return m_playing; }

private:
    Decoders &m_decoders;
    qint64 m_length = 0;
    bool m_playing = false;
    int m_frames = 0;
};

// The host's frame grabber: a small PNG for every grab.
struct PosterHost {
    // Declared first because the pump and both channels are built on it. `app` and `host` are the
    // two ends of one channel: what the poster service calls on `app` is answered by the handler
    // on `host`.
    channel::QueuedMessenger messenger;
    MessengerPump pump{messenger};
    channel::MethodChannel host{messenger.host(), "velmina/video"};
    channel::MethodChannel app{messenger.app(), "velmina/video"};
    int grabs = 0;
    PosterHost()
    {
        // The method's name and arguments are not looked at, so any call on this channel counts as
        // a grab and succeeds.
        host.setMethodCallHandler([this](const channel::MethodCall &, std::unique_ptr<channel::MethodResult> result) {
            ++grabs;
            QImage image(16, 16, QImage::Format_RGB32);
            image.fill(Qt::blue);
            // The buffer writes the encoded PNG straight into this array, and the width and height
            // in the reply are those of the image made above.
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            result->success(channel::EncodableMap{
                {"bytes", channel::EncodableBytes(png.begin(), png.end())}, {"width", 16}, {"height", 16}});
        });
    }
};

// A path on the server, not on the disk: it begins with a single slash and reaches the player
// through cacheFile().
const QString kLoopCatClip = QStringLiteral("/public/stickers/LoopCat1.mp4");

// Builds sticker surfaces on real queue, pool, budget and poster objects, with a fake clock, fake
// players and a fake host below them. Tests steer through `limit`, `saving` and `paused` and read
// the results from `decoders`, `downloads` and `host.grabs`.
class VideoStickerSurfaceTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The surfaces go while the services they use still exist; the event loop then runs so
        // that starts cut short can finish.
        surfaces.clear();
        settle();
    }
    VideoStickerServices services()
    {
        // The callbacks read the fixture's fields when they are called, so a test can change
        // `saving` or `paused` after a surface was made. `paused` counts only for a surface that
        // follows the setting. A file is the app's own when it lies under the temp folder.
        return {.live = {.queue = queue,
                         .leases = pool,
                         .budget = budget,
                         .sources = {.clock = clock,
                                     .tempDir = dir.path(),
                                     .makePlayer = [this] { return std::unique_ptr<VideoPlayer>(new FakeClipPlayer(decoders)); },
                                     .cacheFile = [this](QString url, bool download) { return cacheFile(url, download); },
                                     .isOwnFile = [this](const QString &path) { return path.startsWith(dir.path()); }},
                         .saving = [this] { return saving; }},
                .posters = posters,
                .autoplayPaused = [this](bool follows) { return follows && paused; },
                .autoplayNever = [] { return false; },
                .lifecycle = &lifecycle};
    }
    // The playback cache: a file per address without its signature, made
    // when a download is asked for.
    QCoro::Task<std::optional<QString>> cacheFile(QString url, bool download)
    {
        // Taking the path alone drops the query, so "s.mp4?e=100&s=aaa" and "s.mp4?e=200&s=bbb"
        // both become "cache-s.mp4".
        const QString name = QUrl(url).path().section(u'/', -1);
        const QString path = dir.file(QStringLiteral("cache-") + name);
        if (!QFile::exists(path)) {
            // Without leave to download, a clip not yet cached gives nothing, and no file or entry
            // in `downloads` is made.
            if (!download)
                co_return std::nullopt;
            // Recorded only when a file is really created; a second request for the same clip
            // finds the file and leaves the list alone.
            downloads.append(url);
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write("clip");
        }
        co_return path;
    }
    // The reference stays good while more surfaces are added, because the vector holds pointers
    // and the surfaces themselves do not move. It ends with `surfaces.clear()`.
    VideoStickerSurface &surface(const QString &url = kLoopCatClip, bool limited = false, bool follows = false)
    {
        surfaces.push_back(std::make_unique<VideoStickerSurface>(
            services(), VideoStickerSurface::Options{url, QSizeF(140, 140), limited, follows}));
        return *surfaces.back();
    }
    void settle()
    {
        for (int i = 0; i < 30; ++i)
            QCoreApplication::processEvents();
    }
    // Moves in steps of 10 ms and runs the loop after each, so work begun by one timer can set its
    // own timer at the right time; one big jump would run past it. The last step is the remainder:
    // 25 ms goes as 10, 10 and 5.
    void advance(Duration total)
    {
        for (Duration done{}; done < total; done += 10ms) {
            clock.advance(std::min<Duration>(10ms, total - done));
            settle();
        }
    }

    TempDir dir;
    FakeClock clock;
    // Read by the pool through a callback, so a test may lower it in its body although the pool
    // already exists.
    int limit = 2;
    bool saving = false;
    bool paused = false;
    Decoders decoders;
    QStringList downloads;
    PosterHost host;
    // Uses the app end of `host`, and so comes after it.
    VideoPoster posters{clock, &host.app};
    ManualAppLifecycle lifecycle;
    // Wider than the pool's usual two leases, so in these tests it is the leases that make
    // stickers wait.
    PassiveMediaWorkQueue queue{[] { return 4; }};
    PassiveVideoLeasePool pool{[this] { return limit; }};
    PassiveDecoderBudget budget{pool};
    // Declared last and so destroyed first, before anything the surfaces were given.
    std::vector<std::unique_ptr<VideoStickerSurface>> surfaces;
};

TEST_F(VideoStickerSurfaceTest, WaitingStickersShowTheirPosterAndGetLeasesInTheOrderTheyAsked)
{
    std::vector<VideoStickerSurface *> shown;
    for (int i = 1; i <= 4; ++i) {
        shown.push_back(&surface(QStringLiteral("/public/stickers/LoopCat%1.mp4").arg(i)));
        // Becoming visible is what asks for a lease, so this loop also sets the order of the
        // queue: 1 and 2 play, 3 and 4 wait.
        shown.back()->setVisibleFraction(1.0);
    }
    settle();
    EXPECT_TRUE(shown[0]->isPlaying());
    EXPECT_TRUE(shown[1]->isPlaying());
    EXPECT_FALSE(shown[2]->hasPlayer());
    EXPECT_FALSE(shown[2]->poster().isNull()) << "a waiting sticker shows its first frame";
    EXPECT_FALSE(shown[3]->poster().isNull());
    // Waiters are known by the address of their surface, and the list is in the order of asking.
    ASSERT_EQ(budget.waiters(), (std::vector<const void *>{shown[2], shown[3]}));

    shown[1]->setVisibleFraction(0.0);
    // Just past the 420 ms for which a hidden sticker keeps its player. Its lease is free after
    // that, and one waiter moves up.
    advance(430ms);
    EXPECT_FALSE(shown[1]->hasPlayer());
    EXPECT_TRUE(shown[2]->isPlaying()) << "the first to ask goes first";
    EXPECT_FALSE(shown[3]->hasPlayer());
    shown[0]->setVisibleFraction(0.0);
    advance(430ms);
    EXPECT_TRUE(shown[3]->isPlaying());
    // Holds for the whole test, the two handovers included: an old player is gone before the next
    // is made.
    EXPECT_LE(decoders.most, 2) << "never more decoders than the pool allows";
}

TEST_F(VideoStickerSurfaceTest, BackOnScreenWithinTheHiddenDelayKeepsItsPlayer)
{
    for (const auto &[saver, delay] : {std::pair{false, 420ms}, std::pair{true, 120ms}}) {
        SCOPED_TRACE(delay.count());
        // Data saving shortens the delay from 420 ms to 120 ms; each round runs the same steps
        // against its own delay.
        saving = saver;
        VideoStickerSurface &one = surface();
        one.setVisibleFraction(1.0);
        settle();
        ASSERT_TRUE(one.isPlaying());
        const VideoPlayer *player = one.player();
        // Kept beside the pointer because a new player could be given the old one's address; the
        // count of openings cannot be fooled that way.
        const int opened = decoders.opened;

        one.setVisibleFraction(0.05); // 5 %: not visible
        EXPECT_FALSE(one.isPlaying()) << "hidden pauses at once";
        // 20 ms before the player would be dropped: at 400 ms, or at 100 ms when saving.
        advance(delay - 20ms);
        one.setVisibleFraction(0.5);
        settle();
        EXPECT_EQ(one.player(), player);
        EXPECT_TRUE(one.isPlaying());
        EXPECT_EQ(decoders.opened, opened) << "not opened again";

        one.setVisibleFraction(0.0);
        // The delay starts anew with this second hiding, so the time spent hidden before does not
        // count.
        advance(delay + 20ms);
        EXPECT_FALSE(one.hasPlayer());
        EXPECT_FALSE(one.holdsLease());
        EXPECT_EQ(pool.length(), 0);
        // The next round opens its own sticker with the whole pool free.
        surfaces.clear();
        settle();
    }
}

TEST_F(VideoStickerSurfaceTest, ALimitedStickerPlaysThreeLoopsWithinItsWindowThenRestsOnItsPoster)
{
    struct Case {
        qint64 length;
        Duration window;
    };
    // Three loops, held between 3 s and 9 s: 3 x 1200 = 3600 stays, 3 x 5000 = 15000 is cut to
    // 9000 and 3 x 400 = 1200 is raised to 3000. A length of 0 is unknown and gets 6 s.
    for (const Case c : {Case{1200, 3600ms}, Case{5000, 9000ms}, Case{0, 6000ms}, Case{400, 3000ms}}) {
        SCOPED_TRACE(c.length);
        decoders.lengths[QStringLiteral("cache-LoopCat1.mp4")] = c.length;
        VideoStickerSurface &one = surface(kLoopCatClip, true);
                one.setVisibleFraction(1.0);
        settle();
        ASSERT_TRUE(one.isPlaying());
        // The two looks lie 20 ms before and 20 ms after the end of the window, which leaves room
        // for the 10 ms steps of the clock.
        advance(c.window - 20ms);

        EXPECT_TRUE(one.isPlaying()) << "still within its window";
        advance(40ms);
        EXPECT_TRUE(one.ended());
        EXPECT_FALSE(one.hasPlayer());
        EXPECT_FALSE(one.holdsLease());
        EXPECT_FALSE(one.poster().isNull()) << "it rests on its poster";
        advance(10s);
        EXPECT_FALSE(one.hasPlayer()) << "an ended sticker stays on its poster";
        // Hiding and showing again, with no time between, is enough to clear the ended state; the
        // hidden delay need not pass.
        one.setVisibleFraction(0.0);
        one.setVisibleFraction(1.0);
        settle();
        EXPECT_TRUE(one.isPlaying()) << "seen again, it plays again";
        surfaces.clear();
        settle();
    }
    // A negative length is treated like an unknown one.
    EXPECT_EQ(VideoStickerSurface::playWindow(-5), 6s);
}

TEST_F(VideoStickerSurfaceTest, AutoplayOffShowsOnlyAPosterAlreadyCachedUntilItIsOnAgain)
{
    paused = true; // "wifi" on a metered network
    {
        // The block closes the file, so its bytes are written before a surface asks for it. The
        // name is the one cacheFile() makes for LoopCat2.
        QFile cached(dir.file(QStringLiteral("cache-LoopCat2.mp4")));
        ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
        cached.write("clip");
    }
    VideoStickerSurface &fetched = surface(QStringLiteral("/public/stickers/LoopCat2.mp4"), true, true);
    VideoStickerSurface &missing = surface(QStringLiteral("/public/stickers/LoopCat3.mp4"), true, true);
    // Does not follow the setting, so it plays, and by doing so holds one of the two leases.
    VideoStickerSurface &picker = surface(QStringLiteral("/public/stickers/LoopCat1.mp4"), true, false);
    for (VideoStickerSurface *s : {&fetched, &missing, &picker})
        s->setVisibleFraction(1.0);
    settle();
    EXPECT_FALSE(fetched.hasPlayer());
    EXPECT_FALSE(fetched.poster().isNull()) << "the cached file's poster";
    EXPECT_FALSE(missing.hasPlayer());
    EXPECT_TRUE(missing.poster().isNull()) << "nothing fetched for a poster";
    EXPECT_FALSE(downloads.contains(QStringLiteral("/public/stickers/LoopCat3.mp4")));
    EXPECT_TRUE(picker.isPlaying()) << "a surface that does not follow the setting plays";

    paused = false; // "always"
    // Changing the flag tells nobody; each surface looks at the setting again when it is told to.
    fetched.autoplaySettingChanged();
    missing.autoplaySettingChanged();
    settle();
    EXPECT_TRUE(fetched.isPlaying());
    // The picker and the first sticker may hold both leases by now, so the third one either plays
    // or stands in the queue. Both mean that it has left its poster-only state.
    EXPECT_TRUE(missing.isPlaying() || budget.waiters().size() == 1u);
}

TEST_F(VideoStickerSurfaceTest, AReSignedAddressKeepsItsPlayerAndPosterAndAnotherStickerStartsOver)
{
    // The query is the part that changes when an address is signed again; the path names the
    // sticker.
    VideoStickerSurface &one = surface(QStringLiteral("https://api.velmina.test/uploads/s.mp4?e=100&s=aaa"));
    one.setVisibleFraction(1.0);
    settle();
    ASSERT_TRUE(one.isPlaying());
    const VideoPlayer *player = one.player();
    const QImage poster = one.poster();
    ASSERT_FALSE(poster.isNull());
    one.setUrl(QStringLiteral("https://api.velmina.test/uploads/s.mp4?e=200&s=bbb"));
    settle();
    EXPECT_EQ(one.player(), player);
    // QImage compares pixels, so this alone would not show a second capture of the same picture;
    // the count of grabs below does.
    EXPECT_EQ(one.poster(), poster);
    EXPECT_EQ(host.grabs, 1) << "one capture for both addresses";

    one.setUrl(QStringLiteral("https://api.velmina.test/uploads/t.mp4?e=200&s=bbb"));
    // Asked before the loop runs: the old sticker's player is dropped within setUrl(), so its
    // frames cannot appear under the new address.
    EXPECT_NE(one.player(), player);
    settle();
    EXPECT_TRUE(one.isPlaying()) << "the new sticker plays";
}

TEST_F(VideoStickerSurfaceTest, OnlyTheAppsOwnFilesAreReadAndAServerPathIsTheServers)
{
    // Lies in the temp folder, the one place that isOwnFile accepts.
    QFile own(dir.file(QStringLiteral("own.mp4")));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("clip");
    own.close();
    struct Case {
        QString url;
        bool plays;
    };
    // The app's file is given as an address and as a plain path. A local file from elsewhere and
    // three spellings of a network share must not play. The server's clip has a single leading
    // slash like a local path, yet has to go to the cache.
    for (const Case &c : {Case{QUrl::fromLocalFile(own.fileName()).toString(), true}, Case{own.fileName(), true},
                          Case{QStringLiteral("file:///etc/hostname"), false},
                          Case{QStringLiteral("file://server/share/clip.mp4"), false},
                          Case{QStringLiteral("\\\\server\\share\\clip.mp4"), false},
                          Case{QStringLiteral("//server/share/clip.mp4"), false}, Case{kLoopCatClip, true}}) {
        SCOPED_TRACE(c.url.toStdString());
        downloads.clear();
        VideoStickerSurface &one = surface(c.url);
        one.setVisibleFraction(1.0);
        settle();
        EXPECT_EQ(one.isPlaying(), c.plays);
        // The server's clip stands in the list once, so its file is not cached yet and the
        // download is recorded; a second entry would find the file and record nothing.
        EXPECT_EQ(!downloads.isEmpty(), c.url == kLoopCatClip) << "only the server's path goes to the cache";
        surfaces.clear();
        settle();
    }
}

TEST_F(VideoStickerSurfaceTest, TheHoldPausesThenStopsAndTheAppInTheBackgroundStopsEveryOne)
{
    VideoStickerSurface &one = surface(kLoopCatClip, true);
    one.setVisibleFraction(1.0);
    settle();
    ASSERT_TRUE(one.isPlaying());
    // The player and lease go within the call, with no 420 ms of grace: a hold of this kind frees
    // the decoder at once.
    one.setTicker(false, true);
    EXPECT_FALSE(one.hasPlayer());
    EXPECT_EQ(pool.length(), 0);
    one.setTicker(true);
    settle();
    EXPECT_TRUE(one.isPlaying());

    // The clip lasts 1000 ms, so its window is 3 x 1000 = 3000 ms and five seconds are well past
    // it.
    advance(5s); // past its window: ended
    ASSERT_TRUE(one.ended());
    lifecycle.set(LifecycleState::hidden);
    settle();
    EXPECT_FALSE(one.hasPlayer());
    // The surface's visibility has not changed, so it is the return of the app itself that clears
    // the ended state.
    lifecycle.set(LifecycleState::resumed);
    settle();
    EXPECT_TRUE(one.isPlaying()) << "back in front, the ended one plays again";
}

TEST_F(VideoStickerSurfaceTest, AFailedStartIsTriedAgainLaterAndLaterUntilOneSucceeds)
{
    // A negative length makes the fake player report a failure.
    decoders.lengths[QStringLiteral("cache-LoopCat1.mp4")] = -1;
    VideoStickerSurface &one = surface();
    one.setVisibleFraction(1.0);
    settle();
    ASSERT_EQ(decoders.opened, 1);
    EXPECT_FALSE(one.holdsLease()) << "a failed start gives its lease back";
    int opened = 1;
    // Shifts every look off the exact moment. The first retry is due at 700 ms: the test looks at
    // 20 + 660 = 680 and again at 720. The second is due at 2100, with looks at 2080 and 2120.
    advance(20ms); // each look below is 20 ms before or after an attempt
    // The wait doubles twice, then goes to 5 s and to 9 s, where it stays.
    for (const Duration delay : {700ms, 1400ms, 2800ms, 5000ms, 9000ms, 9000ms}) {
        SCOPED_TRACE(delay.count());
        advance(delay - 40ms);
        EXPECT_EQ(decoders.opened, opened) << "not yet";
        advance(40ms);
        EXPECT_EQ(decoders.opened, ++opened);
    }
    decoders.lengths[QStringLiteral("cache-LoopCat1.mp4")] = 1000;
    // The last failed attempt was 20 ms ago, so nine more seconds bring the next one, which now
    // finds a clip that opens.
    advance(9s);
    EXPECT_TRUE(one.isPlaying());
    EXPECT_EQ(one.retryCount(), 0) << "a success starts the count again";
}

TEST_F(VideoStickerSurfaceTest, AStickerWhoseDecoderATappedVideoTookWaitsAndPlaysOnceItIsFree)
{
    limit = 1;
    VideoStickerSurface &one = surface();
    one.setVisibleFraction(1.0);
    settle();
    ASSERT_TRUE(one.isPlaying());
    // Its address serves as the identity of the video that asks; the value is not used.
    int message = 0;
    // The pool is full, so this request is met only because the playing sticker gives up its
    // lease.
    PassiveVideoLeasePtr taken = runTask(pool.acquire(&message, true, {}, [] { return true; }));
    ASSERT_TRUE(taken && taken->isHeld()) << "the idle sticker gave its decoder up";
    settle();
    EXPECT_FALSE(one.hasPlayer());
    // The sticker puts itself back in the queue; nothing here asks for it again.
    EXPECT_EQ(budget.waiters(), std::vector<const void *>{&one}) << "it waits for the next free decoder";
    taken->release();
    settle();
    EXPECT_TRUE(one.isPlaying());
    // The sticker's first player was gone before its second was made, so there was never more than
    // one.
    EXPECT_LE(decoders.most, 1);
}

TEST_F(VideoStickerSurfaceTest, AStickerGoneDuringItsStartLeavesNoPlayerOrLease)
{
    VideoStickerSurface &one = surface();
    one.setVisibleFraction(1.0);
    // The loop has not run since the sticker was shown, so its start is still under way. Without
    // this check the test could pass by destroying a finished one.
    ASSERT_TRUE(one.starting());
    surfaces.clear();
    // The steps that were waiting now come back and find no surface; whatever they had taken by
    // then must be given up.
    settle();
    EXPECT_EQ(decoders.alive, 0);
    EXPECT_EQ(pool.length(), 0);
    EXPECT_TRUE(budget.waiters().empty());
}

TEST_F(VideoStickerSurfaceTest, AChatStickerPlaysWhileItsRowIsShownAndTheActionsHoldStopsIt)
{
    // Declared ahead of the root and the renderer, so it outlives both users of its surfaces.
    VideoStickerSurfaces chatStickers(services());
    QWidget root;
    auto *box = new QVBoxLayout(&root);
    box->setContentsMargins(0, 0, 0, 0);
    auto *list = new MessageListView(&root);
    box->addWidget(list);
    BubbleRowRenderer renderer;
    const ThemedBubbleLook look = themedBubbleLook(&root);
    BubbleEnvironment env;
    env.colors = look.colors;
    env.currentUserId = QStringLiteral("me");
    renderer.setEnvironment(env, look.font);
    renderer.setVideoStickers(&chatStickers);
    // The renderer is no widget and cannot repaint itself, so a new frame or poster reaches the
    // screen through this connection. With the list as context it ends when the list does.
    QObject::connect(&chatStickers, &VideoStickerSurfaces::changed, list, [list] { list->viewport()->update(); });
    const Json sticker{{"_id", "s1"},
                       {"type", "sticker"},
                       {"fileUrl", kLoopCatClip.toStdString()},
                       {"sender", {{"_id", "u2"}}},
                       {"createdAt", "2026-03-01T10:16:00.000Z"}};
    std::vector<BubbleRow> rows;
    rows.push_back({false, {}, BubbleInputs{.message = record(sticker), .chatType = QStringLiteral("private")}});
    renderer.setRows(std::move(rows));
    list->setRenderer(&renderer);
    // The row's key is the message's id, and it is also the key under which find() knows the
    // surface.
    list->setRows({{QStringLiteral("s1"), 1}});
    root.resize(400, 400);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    list->layoutNow();
    // Looks the surface up on each call and allows for null, since it need not exist before the
    // row has been shown.
    const auto playing = [&] {
        const VideoStickerSurface *surface = chatStickers.find(QStringLiteral("s1"));
        return surface && surface->isPlaying();
    };
    ASSERT_TRUE(processEventsUntil(playing)) << "the shown sticker does not play";
    EXPECT_EQ(chatStickers.find(QStringLiteral("s1"))->url(), kLoopCatClip);

    // Checked with no loop run in between: a hold stops the player at once, while the hidden list
    // further down lets its sticker go after the usual delay.
    renderer.setMediaHeld(true); // the action popup opened over the list
    EXPECT_FALSE(chatStickers.find(QStringLiteral("s1"))->hasPlayer());
    EXPECT_EQ(pool.length(), 0);
    renderer.setMediaHeld(false);
    ASSERT_TRUE(processEventsUntil(playing)) << "the hold ended and the sticker stands still";

    root.hide();
    // Makes the list work out what is visible now, and with the window hidden that is nothing; the
    // 430 ms then outlast the hidden delay.
    list->layoutNow();
    advance(430ms);
    EXPECT_FALSE(chatStickers.find(QStringLiteral("s1"))->hasPlayer()) << "a hidden list lets its sticker go";
}

TEST_F(VideoStickerSurfaceTest, TheGreetingsVideoStickerPlaysWithoutEndWhileTheCardIsShown)
{
    EmptyPrivateChatGreeting card(EmptyChatGreetingSuggestion{kLoopCatClip, false, true}, {}, nullptr);
    // The card is built without services and gets them here, so the surface is expected after this
    // call. Until it is shown nothing has been loaded and the placeholder stands in.
    card.setVideoStickerServices(services());
    ASSERT_NE(card.videoSurface(), nullptr);
    EXPECT_EQ(card.stickerLook(), EmptyPrivateChatGreeting::StickerLook::placeholder);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    settle();
    ASSERT_TRUE(card.videoSurface()->isPlaying());
    EXPECT_EQ(card.stickerLook(), EmptyPrivateChatGreeting::StickerLook::picture);
    // Longer than any play window, since those end at 9 s at most, so a limited sticker would be
    // on its poster by now.
    advance(12s);
    EXPECT_TRUE(card.videoSurface()->isPlaying()) << "the greeting has no play window";
    card.hide();
    advance(430ms);
    EXPECT_FALSE(card.videoSurface()->hasPlayer());
}

} // namespace
} // namespace velmina::testing
