// The players of animated emoji on a fake clock: how often a message's
// emoji plays and when it plays again, when a reaction replays, what the
// host's switch and the motion gate leave on screen, the glyph formulas,
// the frame rate, and the app's animation files themselves.

#include "ui/widgets/animated_emoji.h"

#include "models/animated_emoji.h"
#include "services/lottie_animation.h"
#include "support/fake_clock.h"
#include "support/test_support.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <numbers>

// Q_INIT_RESOURCE declares a function outside namespaces, so Qt requires the macro to be used in a
// function at global scope; moved into velmina::testing it would fail to link. The files under
// :/velmina/ can be opened once it has run.
static void loadAppResources() { Q_INIT_RESOURCE(app); }

namespace velmina::testing {
namespace {

// The thumb and the heart have animation files, so rig.loaded() can wait for them. The pin is
// drawn by formula and has no file to wait for.
const QString kThumb = QStringLiteral("👍");
const QString kHeart = QStringLiteral("❤️");
const QString kPin = QStringLiteral("📌");

// Members are built in declaration order and destroyed in reverse, so clock must stay above
// ticker, which is constructed from it. services() hands out pointers into the rig; the tests
// declare the rig before their players so that the players are destroyed first.
struct Rig {
    Rig() { loadAppResources(); }
    FakeClock clock;
    AnimatedEmojiLibrary library;
    AnimatedEmojiTicker ticker{clock, [] { return 30; }};
    AnimatedEmojiServices services() { return {&library, &ticker}; }
    // The emoji's file read and parsed.
    void loaded(const QString &emoji)
    {
        // The optional is dereferenced unchecked, so the emoji passed in must have an animation
        // file.
        const QString asset = *animatedEmojiAssetFor(emoji);
        library.load(asset);
        // load() both starts the reading and reports how far it has got, so calling it again
        // serves as the poll. The reading needs the real event loop; the fake clock stands still
        // meanwhile.
        ASSERT_TRUE(processEventsUntil([&] { return library.load(asset) == AnimatedEmojiLibrary::Load::loaded; }));
    }
};

// One player is taken through the events that start a series: shown, scrolled back in, returned to
// the foreground. The steps build on each other, and before a restart is checked the previous
// series has either run out or been stopped, so a running series can't pass for a new one.
TEST(AnimatedEmojiMessagePlayer, PlaysThreeTimesAndRestsThenAgainWhenItComesBackIntoView)
{
    Rig rig;
    rig.loaded(kThumb); // its file lasts one second
    AnimatedEmojiMessage player(rig.services(), kThumb, 104, true);
    EXPECT_TRUE(player.isPlaying()) << "shown with its file loaded, it plays at once";
    EXPECT_TRUE(rig.ticker.running());
    // Three cycles of one second: 2500 ms is halfway through the third, hence progress 0.5, and
    // the next 600 ms reach 3100 ms, past the end at 3000.
    rig.clock.advance(2500ms);
    EXPECT_TRUE(player.isPlaying()) << "in its third cycle";
    EXPECT_NEAR(player.progress(), 0.5, 0.05);
    rig.clock.advance(600ms);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(player.played());
    EXPECT_DOUBLE_EQ(player.progress(), 1.0) << "it rests on the last frame";
    EXPECT_FALSE(rig.ticker.running()) << "nothing plays, nothing ticks";

    player.setVisibleFraction(0.5);
    EXPECT_FALSE(player.isPlaying()) << "still in view: no new series";
    // 0.01 already counts as out of view and 0.02 as in view, so these two calls are a departure
    // and a return. Dropping the first would leave the emoji in view throughout, and nothing would
    // restart.
    player.setVisibleFraction(0.01);
    player.setVisibleFraction(0.02);
    EXPECT_TRUE(player.isPlaying()) << "back over 1 % in view, it starts again";
    EXPECT_DOUBLE_EQ(player.progress(), 0.0);

    rig.clock.advance(400ms);
    player.setVisibleFraction(0.0);
    // The clock runs on for a second while the emoji is hidden, yet progress stays near the 0.4
    // reached after 400 ms: hidden time doesn't count.
    rig.clock.advance(1000ms);
    EXPECT_FALSE(player.isPlaying()) << "scrolled out it stops";
    EXPECT_NEAR(player.progress(), 0.4, 0.05) << "where it was";
    player.setVisibleFraction(1.0);
    EXPECT_DOUBLE_EQ(player.progress(), 0.0) << "scrolled back in it starts from the beginning";
    rig.clock.advance(3100ms);
    EXPECT_FALSE(player.isPlaying());

    // Visibility stays at 1.0 here, so the new series comes from the foreground change alone.
    player.setForeground(false);
    player.setForeground(true);
    EXPECT_TRUE(player.isPlaying()) << "back in the foreground it plays again";
    player.setAnimationsAllowed(false);
    EXPECT_FALSE(player.isPlaying()) << "a covered page mutes it";
}

// No rig.loaded() here: constructing the player has to be enough to get the file read. The fake
// clock isn't advanced either, so once the series has started it can't end before the check sees
// it.
TEST(AnimatedEmojiMessagePlayer, WaitsForItsFileThenPlays)
{
    Rig rig;
    AnimatedEmojiMessage player(rig.services(), kHeart, 104, true);
    EXPECT_FALSE(player.isPlaying()) << "no frame to show yet";
    ASSERT_TRUE(processEventsUntil([&] { return player.isPlaying(); })) << "the file loaded and it played";
}

TEST(AnimatedEmojiMessagePlayer, TheHostsSwitchShowsTheFirstFrameAndTheGateTheGlyph)
{
    Rig rig;
    rig.loaded(kThumb);
    // The last argument is the host's switch. Switched off, the player still draws from the
    // animation file, held at progress 0, while the motion gate below changes the kind of drawing
    // itself.
    AnimatedEmojiMessage off(rig.services(), kThumb, 104, false);
    EXPECT_FALSE(off.isPlaying());
    EXPECT_EQ(off.drawing(), EmojiPlayer::Drawing::lottie);
    EXPECT_DOUBLE_EQ(off.progress(), 0.0) << "the first frame";

    AnimatedEmojiMessage still(rig.services(), kThumb, 104, true);
    still.setMotionAllowed(false);
    EXPECT_FALSE(still.isPlaying());
    EXPECT_EQ(still.drawing(), EmojiPlayer::Drawing::still);
    // Both players share the rig's ticker, so this also shows that the switched-off one doesn't
    // keep it running.
    EXPECT_FALSE(rig.ticker.running());
    still.setMotionAllowed(true);
    EXPECT_TRUE(still.isPlaying()) << "motion allowed again, it plays";

    AnimatedEmojiMessage outside(rig.services(), QStringLiteral("🦄"), 104, true);
    EXPECT_EQ(outside.drawing(), EmojiPlayer::Drawing::procedural) << "an emoji outside the catalogue";
    // Asked for a moment inside the cycle, 0.3, the formula still gives full size and no shift, so
    // an emoji with neither a file nor a form of its own doesn't move.
    const ProceduralEmojiPose pose = proceduralEmojiPose(outside.emoji(), 0.3);
    EXPECT_EQ(pose.scale, 1.0);
    EXPECT_EQ(pose.dy, 0.0) << "stays still";
}

// Where the painted glyph's weight lies, in pixels of the image.
QPointF centroid(const QImage &image)
{
    // An average of the pixel positions weighted by alpha. With alpha 200 in row 10 and 100 in row
    // 40, y is (2000 + 4000) / 300 = 20. A blank image has no mass; it gives the null point
    // instead of a division by zero, and the pin test checks for that.
    double x = 0, y = 0, mass = 0;
    for (int row = 0; row < image.height(); ++row)
        for (int column = 0; column < image.width(); ++column) {
            const double a = qAlpha(image.pixel(column, row));
            x += a * column;
            y += a * row;
            mass += a;
        }
    return mass > 0 ? QPointF(x / mass, y / mass) : QPointF();
}

QImage painted(EmojiPlayer &player)
{
    // The glyph's square is the middle 100 px of 300, which leaves 100 px free on each side. A
    // pose that lifts or tilts the glyph isn't clipped, and clipping would move the centroid.
    QImage image(300, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    player.paint(painter, QRectF(100, 100, 100, 100));
    return image;
}

// The formula starts away from rest: at 0 the pin is up and tilted, at 1 it lies in place. A
// player that isn't allowed to play stays at 0, so it shows the raised pose, while one that has
// finished shows the resting pose.
TEST(AnimatedEmojiMessagePlayer, APinThatNeverPlayedRestsRaisedAndTilted)
{
    const ProceduralEmojiPose start = proceduralEmojiPose(kPin, 0);
    EXPECT_DOUBLE_EQ(start.dy, -0.28);
    EXPECT_DOUBLE_EQ(start.rotation, -0.2);

    Rig rig;
    AnimatedEmojiMessage never(rig.services(), kPin, 100, false);
    ASSERT_EQ(never.drawing(), EmojiPlayer::Drawing::procedural);
    AnimatedEmojiMessage rested(rig.services(), kPin, 100, true);
    // Long enough for the whole series; the assertion after it makes sure the picture taken is of
    // the resting pose.
    rig.clock.advance(3000ms);
    ASSERT_FALSE(rested.isPlaying());
    const QPointF raised = centroid(painted(never));
    const QPointF resting = centroid(painted(rested));
    ASSERT_FALSE(resting.isNull()) << "the glyph was drawn";
    // dy is a share of the glyph's size, so -0.28 of 100 px is 28 px up, and y grows downwards.
    // The tilt can shift the centroid a little as well, which the 4 px leave room for.
    EXPECT_NEAR(resting.y() - raised.y(), 28, 4) << "raised by 28 % of its 100 px";
}

TEST(ProceduralEmoji, EachFormMovesByItsFormulaAndRestsAtTheEnd)
{
    constexpr double pi = std::numbers::pi;
    // Expected poses at one moment of the cycle. The sun appears with and without its variation
    // selector, and both spellings must give the same pose.
    struct Case {
        const char16_t *emoji;
        double t;
        ProceduralEmojiPose pose;
    } cases[] = {
        {u"🩶", 0.25, {1.14, 0, 0, -0.04}},
        {u"☀️", 0.5, {1.16, pi, 0, 0}},
        {u"☀", 0.5, {1.16, pi, 0, 0}},
        {u"🌙", 0.25, {1, 0.12, 0, -0.12 * std::sin(pi / 4)}},
        {u"🎧", 1.0 / 6, {1.08, 0, 0, -0.12}},
        {u"📎", 0.25, {1, 0.22, 0.16 * std::sin(3 * pi / 4) * 0.75, 0}},
    };
    for (const Case &c : cases) {
        // The literals are zero-terminated UTF-16, which fromUtf16 reads up to the terminator,
        // surrogate pairs included.
        const QString emoji = QString::fromUtf16(c.emoji);
        const ProceduralEmojiPose pose = proceduralEmojiPose(emoji, c.t);
        EXPECT_NEAR(pose.scale, c.pose.scale, 1e-9) << emoji.toStdString();
        EXPECT_NEAR(pose.rotation, c.pose.rotation, 1e-9) << emoji.toStdString();
        EXPECT_NEAR(pose.dx, c.pose.dx, 1e-9) << emoji.toStdString();
        EXPECT_NEAR(pose.dy, c.pose.dy, 1e-9) << emoji.toStdString();
        const ProceduralEmojiPose end = proceduralEmojiPose(emoji, 1);
        EXPECT_NEAR(end.scale, 1, 1e-9) << emoji.toStdString() << " rests at the end";
        // A whole turn looks the same as none, so the rest pose may end on a multiple of 2 pi:
        // fmod takes 2 pi to 0.
        EXPECT_NEAR(std::fmod(end.rotation, 2 * pi), 0, 1e-9) << emoji.toStdString();
        EXPECT_NEAR(end.dx, 0, 1e-9) << emoji.toStdString();
        EXPECT_NEAR(end.dy, 0, 1e-9) << emoji.toStdString();
    }
}

// A reaction differs from a message's emoji: it starts at rest on its last frame, and a change of
// playToken sets it going.
TEST(AnimatedReactionPlayer, ReplaysTwiceOnANewTokenAndNeverOnTheSameOne)
{
    Rig rig;
    rig.loaded(kHeart); // one second
    AnimatedReactionEmoji::Inputs inputs{.emoji = kHeart, .playToken = QStringLiteral("1:0"), .size = 18};
    AnimatedReactionEmoji player(rig.services(), inputs);
    EXPECT_FALSE(player.isPlaying()) << "not autoplayed";
    EXPECT_DOUBLE_EQ(player.progress(), 1.0) << "it rests on the last frame";
    player.update(inputs);
    EXPECT_FALSE(player.isPlaying()) << "the same token, rebuilt";

    // Tokens are compared as whole strings. The second step differs from the first only behind the
    // colon, and that is enough for another replay.
    struct Step {
        const char *token;
        const char *why;
    } steps[] = {{"2:0", "a new count"}, {"2:1", "the same count, a new tap"}};
    for (const Step &step : steps) {
        inputs.playToken = QString::fromLatin1(step.token);
        player.update(inputs);
        EXPECT_TRUE(player.isPlaying()) << step.why;
        // Two cycles of one second: 1500 ms falls in the second, and 2100 ms is past the end at
        // 2000.
        rig.clock.advance(1500ms);
        EXPECT_TRUE(player.isPlaying()) << step.why << ": in its second cycle";
        rig.clock.advance(600ms);
        EXPECT_FALSE(player.isPlaying()) << step.why << ": twice, then it rests";
        // The request to replay is used up once the series has ended, so the update below with the
        // same token finds nothing left to start.
        EXPECT_FALSE(player.armed());
        player.update(inputs);
        EXPECT_FALSE(player.isPlaying()) << step.why << ": unchanged afterwards";
    }

    // The new token would start a replay if the player were enabled; disabled, it shows the still
    // drawing instead of the animation's last frame.
    inputs.enabled = false; // the compact row's
    inputs.playToken = QStringLiteral("3:1");
    player.update(inputs);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.drawing(), EmojiPlayer::Drawing::still);
}

TEST(AnimatedReactionPlayer, AFileLoadedAfterATokenChangePlaysOnlyWhenVisible)
{
    for (const bool visible : {true, false}) {
        // A fresh rig for each pass brings an empty library, so the file is unread again when the
        // token changes.
        Rig rig;
        AnimatedReactionEmoji::Inputs inputs{.emoji = kHeart, .playToken = QStringLiteral("1:0"), .size = 18};
        AnimatedReactionEmoji player(rig.services(), inputs);
        // The token changes before there is a frame to show. The request has to be kept until the
        // file arrives, as no further update() follows.
        inputs.playToken = QStringLiteral("2:0");
        player.update(inputs);
        player.setVisibleFraction(visible ? 0.5 : 0.0);
        EXPECT_FALSE(player.isPlaying()) << "no file yet";
        const QString asset = *animatedEmojiAssetFor(kHeart);
        ASSERT_TRUE(processEventsUntil([&] { return rig.library.load(asset) == AnimatedEmojiLibrary::Load::loaded; }));
        EXPECT_EQ(player.isPlaying(), visible) << (visible ? "visible: it plays" : "hidden: it waits");
        if (!visible) {
            EXPECT_DOUBLE_EQ(player.progress(), 1.0) << "on its last frame";
        }
    }
}

TEST(AnimatedReactionPlayer, TheBurstLoopsUntilItGoes)
{
    Rig rig;
    rig.loaded(kHeart);
    AnimatedReactionEmoji burst(rig.services(),
                                {.emoji = kHeart, .playToken = QStringLiteral("burst"), .autoplay = true, .loop = true,
                                 .size = 84});
    // Ten cycles of the one-second file, far beyond the two after which a replay without loop
    // comes to rest.
    rig.clock.advance(10s);
    EXPECT_TRUE(burst.isPlaying());
}

TEST(AnimatedEmojiFrameRate, FollowsBatteryPressureDeviceAndMode)
{
    using P = RuntimePerformancePressure;
    using M = VelminaPerformanceMode;
    // Fields a row leaves out keep their defaults. The upper rows set maximumBeauty together with
    // one limiting cause, which shows that the cause holds the rate down even in that mode; device
    // class 4 still gets 60 and class 5 drops to 30.
    struct Case {
        AnimatedEmojiRateInputs in;
        int fps;
    } cases[] = {
        {{.batterySaverActive = true, .mode = M::maximumBeauty}, 24},
        {{.pressure = P::critical, .mode = M::maximumBeauty}, 24},
        {{.performanceClass = 5, .mode = M::maximumBeauty}, 30},
        {{.pressure = P::elevated, .mode = M::maximumBeauty}, 30},
        {{.performanceClass = 4, .mode = M::maximumBeauty}, 60},
        {{.mode = M::balanced}, 45},
        {{.mode = M::maximumOptimization}, 30},
    };
    for (const Case &c : cases)
        EXPECT_EQ(animatedEmojiFrameRate(c.in), c.fps);
}

TEST(AnimatedEmojiLibrary, ShowsTheNewestReadyFrameWithinItsBudget)
{
    loadAppResources();
    const QSize pixels(64, 64);
    // 64 × 64 × 4 = 16384 bytes a frame. The budget below is 32868 bytes: two frames fit, a third
    // doesn't.
    const qint64 frameBytes = qint64(pixels.width()) * pixels.height() * 4;
    AnimatedEmojiLibrary library(frameBytes * 2 + 100);
    const QString asset = *animatedEmojiAssetFor(kThumb);
    library.load(asset);
    ASSERT_TRUE(processEventsUntil([&] { return library.load(asset) == AnimatedEmojiLibrary::Load::loaded; }));
    // frame() doesn't wait: it returns what is ready and leaves the rendering to finish later, so
    // the tests call it repeatedly while events are processed.
    EXPECT_TRUE(library.frame(asset, 0.0, pixels).isNull()) << "nothing rendered yet";
    ASSERT_TRUE(processEventsUntil([&] { return !library.frame(asset, 0.0, pixels).isNull(); }));
    for (const double at : {0.25, 0.5, 0.75, 1.0}) {
        // The first call for a new position returns the frame already at hand. A different
        // cacheKey tells that another image has taken its place, with no need to compare pixels.
        const QImage before = library.frame(asset, at, pixels);
        EXPECT_FALSE(before.isNull()) << "the newest ready frame stands in for " << at;
        ASSERT_TRUE(processEventsUntil([&] { return library.frame(asset, at, pixels).cacheKey() != before.cacheKey(); }));
        // With the first frame, five positions are asked for, 81920 bytes if they were all kept,
        // so older frames must have been dropped along the way.
        EXPECT_LE(library.cachedBytes(), frameBytes * 2 + 100);
    }
}

// A view built before its page stood in the window (no services then)
// takes the window's once it is shown there, and plays.
TEST(AnimatedEmojiViewServices, AViewMadeOutsideTheWindowTakesItsServicesWhenShownInIt)
{
    Rig rig;
    rig.loaded(kThumb);
    for (const bool reaction : {false, true}) {
        // The view gets the window as its parent below and is deleted with it at the end of the
        // pass, while the rig, declared outside the loop, still lives.
        QWidget window;
        attachAnimatedEmojiServices(&window, rig.services());
        AnimatedEmojiView *view =
            reaction ? new AnimatedEmojiView({}, AnimatedReactionEmoji::Inputs{.emoji = kThumb, .playToken = QStringLiteral("1"),
                                                                              .autoplay = true, .size = 18})
                     : new AnimatedEmojiView({}, kThumb, 46, true);
        EXPECT_FALSE(view->player().hasServices());
        view->setParent(&window);
        window.resize(100, 100);
        window.show();
        // Showing a window completes through events, so the view's state is checked after the
        // window has really been exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(view->player().hasServices()) << reaction;
        // Taking the services must not lose what the view was built with: emoji, size and the wish
        // to play.
        EXPECT_EQ(view->player().emoji(), kThumb);
        EXPECT_DOUBLE_EQ(view->player().size(), reaction ? 18 : 46);
        EXPECT_TRUE(view->player().isPlaying()) << reaction;
        rig.clock.advance(10s);
        EXPECT_FALSE(view->player().isPlaying()) << "and rests";
    }
}

TEST(AnimatedEmojiFiles, EveryKeyWithAFileLoadsWithOpaquePixels)
{
    loadAppResources();
    int files = 0;
    for (const QString &key : supportedAnimatedEmojis()) {
        const std::optional<QString> asset = animatedEmojiAssetFor(key);
        if (!asset)
            continue;
        // Keys drawn by formula have no asset and are skipped above. The count is of keys, not of
        // distinct files, and the total checked at the end has to change when a key gains or loses
        // its file.
        ++files;
        const std::unique_ptr<LottieAnimation> animation = LottieAnimation::fromFile(QStringLiteral(":/velmina/") + *asset);
        ASSERT_TRUE(animation) << asset->toStdString();
        EXPECT_GT(animation->frameCount(), 1) << asset->toStdString();
        const QImage frame = animation->renderFrame(0, QSize(64, 64));
        // Pixels of alpha 250 and up are counted, each comparison adding 0 or 1. Soft edges and
        // faint shapes don't count, so a file that parses but draws next to nothing fails.
        int opaque = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                opaque += qAlpha(frame.pixel(x, y)) >= 250;
        // The dotted face is mostly outline: about a hundred of 4096.
        EXPECT_GT(opaque, 60) << asset->toStdString() << " draws its glyph";
    }
    EXPECT_EQ(files, 62);
    // File names are the emoji's code points in hex, joined by underscores: U+1F44D is the thumb,
    // and U+2764 with U+FE0F the heart with its variation selector.
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/velmina/assets/animated_emoji/1f44d.json")));
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/velmina/assets/animated_emoji/2764_fe0f.json")));
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/velmina/assets/animated_emoji/LICENSE.txt")));
}

} // namespace
} // namespace velmina::testing
