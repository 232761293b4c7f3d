// The burst of a new reaction: where it stands in its window, its mood and
// particles, one burst a window, and its end on the clock.

#include "ui/bubbles/reaction_burst.h"

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/theme_controller.h"
#include "ui/layout/overlay_host.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// The centre follows the point but keeps 76 px from the sides, 120 from the top and 90 from the
// bottom. The square is 400 wide, 460 when expanded, and no wider than 1.25 times the window.
TEST(ReactionBurst, ItStaysOnScreenAndFliesBackToWhereItStarted)
{
    struct Case {
        QSizeF overlay;
        QPointF point;
        bool expanded;
        QPointF centre;
        double side;
        const char *why;
    };
    // Traced: in 1000 × 700 the far corner gives 1000 − 76 = 924 and 700 − 90 = 610. A window 100
    // wide cannot keep 76 on both sides, so x falls to the middle, 50; its height leaves no valid
    // range either, and the upper bound of 120 wins.
    for (const Case &c : {
             Case{{1000, 700}, {0, 0}, false, {76, 120}, 400, "a corner: 76 in from the side, 120 down"},
             Case{{1000, 700}, {1000, 700}, false, {924, 610}, 400, "the far corner: 76 in, 90 above the bottom"},
             Case{{1000, 700}, {500, 350}, true, {500, 350}, 460, "inside, where it started; larger expanded"},
             Case{{300, 700}, {150, 300}, false, {150, 300}, 375, "300 wide: 1.25 × 300"},
             Case{{100, 100}, {10, 10}, false, {50, 120}, 125, "a tiny window: the middle, 120 down"},
         }) {
        const auto placed = placeReactionBurst(c.overlay, c.point, c.expanded);
        // The result is optional and is dereferenced below, so a missing placement must stop here.
        ASSERT_TRUE(placed) << c.why;
        EXPECT_EQ(placed->square.center(), c.centre) << c.why;
        EXPECT_DOUBLE_EQ(placed->square.width(), c.side) << c.why;
        // The offset leads from the centre back to the starting point: for the first case (0, 0) −
        // (76, 120) = (−76, −120). Without it the burst would return to its moved centre.
        EXPECT_EQ(placed->offset, c.point - c.centre) << c.why;
    }
    // NaN compares false with everything, so no limit could bring it back into the window; no
    // placement is given instead.
    EXPECT_FALSE(placeReactionBurst({1000, 700}, {qQNaN(), 10}, false)) << "a point that is not finite";
}

// The second flag of makeBurstParticles is the lite one, and it changes how many particles there
// are, group by group.
TEST(ReactionBurst, EmojisTakeTheirMoodAndTheLiteBurstHalvesEveryGroup)
{
    // This literal is the heart followed by a variation selector; the next check uses the bare
    // code point, and both must reach the same mood.
    EXPECT_EQ(reactionMoodOf(QStringLiteral("❤️")), ReactionMood::love);
    EXPECT_EQ(reactionMoodOf(QString(QChar(0x2764))), ReactionMood::love) << "the heart without its variant";
    EXPECT_EQ(reactionMoodOf(QStringLiteral("🔥")), ReactionMood::fire);
    EXPECT_EQ(reactionMoodOf(QStringLiteral("☀️")), ReactionMood::nature);
    EXPECT_EQ(reactionMoodOf(QStringLiteral("👍")), ReactionMood::joy);

    const auto count = [](const std::vector<BurstParticle> &particles) { return particles.size(); };
    const BurstGroups full = burstGroups(false), lite = burstGroups(true);
    // Halving is exact because every full count is even: 34, 10, 14 and 18 become 17, 5, 7 and 9.
    EXPECT_EQ((std::vector<int>{full.spray, full.copies, full.risers, full.twinkles}), (std::vector<int>{34, 10, 14, 18}));
    EXPECT_EQ((std::vector<int>{lite.spray, lite.copies, lite.risers, lite.twinkles}), (std::vector<int>{17, 5, 7, 9}));
    // The total is the sum of the groups: 34 + 10 + 14 + 18 = 76, and half of that, 38, for the
    // lite burst.
    EXPECT_EQ(count(makeBurstParticles(ReactionMood::love, false, false)), 76u);
    EXPECT_EQ(count(makeBurstParticles(ReactionMood::love, false, true)), 38u);

    // Equal seeds give equal bursts; another size or mood another one.
    const auto angles = [](const std::vector<BurstParticle> &particles) {
        // Angle, speed and delay are added into one number for each particle, a cheap fingerprint.
        // Exact comparison of doubles works because an equal seed repeats the same arithmetic.
        std::vector<double> out;
        for (const BurstParticle &p : particles)
            out.push_back(p.angle + p.speed + p.delay);
        return out;
    };
    EXPECT_EQ(angles(makeBurstParticles(ReactionMood::fire, true, false)),
              angles(makeBurstParticles(ReactionMood::fire, true, false)));
    // Only the expanded flag differs here, and only the mood in the next check, so each is shown
    // to change the particles by itself.
    EXPECT_NE(angles(makeBurstParticles(ReactionMood::fire, true, false)),
              angles(makeBurstParticles(ReactionMood::fire, false, false)));
    EXPECT_NE(angles(makeBurstParticles(ReactionMood::fire, false, false)),
              angles(makeBurstParticles(ReactionMood::calm, false, false)));
    // Fire's spray (the first 34) rises; every other mood's falls.
    const std::vector<BurstParticle> fire = makeBurstParticles(ReactionMood::fire, false, false);
    const std::vector<BurstParticle> love = makeBurstParticles(ReactionMood::love, false, false);
    // The spray comes first in the vector, so indexes 0 to 33 are that group. Y grows downward:
    // −26 pulls up, 55 or more pulls down.
    for (int i = 0; i < 34; ++i) {
        EXPECT_EQ(fire[std::size_t(i)].gravity, -26) << i;
        EXPECT_GE(love[std::size_t(i)].gravity, 55) << i;
    }
}

// A shown 1000 × 700 window with a theme and an overlay host. The clock is declared first and so
// outlives the window and whatever in it still uses the clock.
class ReactionBurstWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::make_unique<QWidget>();
        // The theme controller and the overlay host are children of the root, which deletes them;
        // neither may be deleted by hand.
        auto *themes = new ThemeController(root.get());
        themes->setThemeKey(QStringLiteral("light"));
        overlays = new OverlayHost(root.get(), clock);
        root->resize(1000, 700);
        root->show();
        // The resize and the show are delivered before a test maps points to global coordinates.
        QCoreApplication::processEvents();
    }
    FakeClock clock;
    std::unique_ptr<QWidget> root;
    // Not owned here: the root deletes it.
    OverlayHost *overlays = nullptr;
};

TEST_F(ReactionBurstWindowTest, ANewBurstReplacesTheOldAndEndsItselfAfterThreeSeconds)
{
    // The last argument allows motion. With it false nothing is created, and the caller must be
    // ready for a null result.
    EXPECT_EQ(ReactionBurst::show(root.get(), QStringLiteral("🔥"), root->mapToGlobal(QPoint(500, 350)), false, clock,
                                  false, false),
              nullptr)
        << "no motion, no burst";
    // A guarded pointer, because the burst may be deleted by its successor or by its own end; a
    // plain pointer would dangle.
    QPointer<ReactionBurst> first =
        ReactionBurst::show(root.get(), QStringLiteral("🔥"), root->mapToGlobal(QPoint(0, 0)), false, clock, false, true);
    ASSERT_TRUE(first);
    // The window's corner gives the centre (76, 120); half of 400 off each puts the top left at
    // (−124, −80), so part of the square lies outside the window.
    EXPECT_EQ(first->geometry(), QRect(76 - 200, 120 - 200, 400, 400));
    EXPECT_TRUE(first->testAttribute(Qt::WA_TransparentForMouseEvents)) << "it takes no input";
    // Sprites are 56 px square: 280 is five to a row, and the height must be a whole number of
    // rows.
    EXPECT_EQ(first->atlas().width(), 280);
    EXPECT_EQ(first->atlas().height() % 56, 0);
    clock.advance(std::chrono::milliseconds(600));
    // repaint() draws at once, where update() would wait for the event loop, so the count read
    // next belongs to the 600 ms frame.
    first->repaint();
    EXPECT_GT(first->drawnLastFrame(), 20) << "the spray is out";
    saveScreenshot(root.get(), QStringLiteral("reaction_burst_fire_600ms_1000_light"));

    QPointer<ReactionBurst> second = ReactionBurst::show(root.get(), QStringLiteral("❤️"),
                                                         root->mapToGlobal(QPoint(500, 350)), false, clock, true, true);
    ASSERT_TRUE(second);
    EXPECT_FALSE(first) << "the first is removed at once";
    EXPECT_EQ(ReactionBurst::current(root.get()), second.data());
    clock.advance(std::chrono::milliseconds(1200));
    second->repaint();
    saveScreenshot(root.get(), QStringLiteral("reaction_burst_love_lite_1200ms_1000_light"));
    // With the 1200 ms already gone, a full length more is well past the end.
    clock.advance(ReactionBurst::kLength);
    // Events are run until the guarded pointer clears, since the removal may need the event loop
    // to finish.
    EXPECT_TRUE(processEventsUntil([&] { return !second; })) << "it removes itself at its end";
    EXPECT_EQ(ReactionBurst::current(root.get()), nullptr);
}

// The default quick reaction is a red heart, in the middle and on its
// flying copies alike: a text font's outline heart is black.
TEST_F(ReactionBurstWindowTest, TheHeartBurstsRed)
{
    // Counts the strongly red pixels of an area. The conversion to ARGB32 gives colours not
    // multiplied by their alpha, so the limits mean the same on half-clear edges.
    const auto redPixels = [](const QImage &image, QRect area) {
        int red = 0;
        const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = QColor::fromRgba(plain.pixel(x, y));
                // The condition adds 0 or 1. Nearly opaque pixels with high red and low green and
                // blue count; black fails on red and white on green.
                red += c.alpha() > 200 && c.red() > 180 && c.green() < 90 && c.blue() < 110;
            }
        return red;
    };
    for (const bool expanded : {false, true}) {
        QPointer<ReactionBurst> burst = ReactionBurst::show(root.get(), QStringLiteral("❤️"),
                                                            root->mapToGlobal(QPoint(500, 350)), expanded, clock,
                                                            false, true);
        ASSERT_TRUE(burst);
        const QImage &centre = burst->centre();
        // The middle half each way: of 100 × 100 this is 50 × 50 starting at 25. A quarter of it,
        // 625 pixels, would have to be red.
        const QRect middle(centre.width() / 4, centre.height() / 4, centre.width() / 2, centre.height() / 2);
        EXPECT_GT(redPixels(centre, middle), middle.width() * middle.height() / 4) << "expanded " << expanded;
        // The first cell of the atlas: more than 300 of its 56 × 56 = 3136 pixels must be red,
        // which a thin or black outline would not give.
        EXPECT_GT(redPixels(burst->atlas(), QRect(0, 0, 56, 56)), 300) << "the copies' sprite, expanded " << expanded;
        // Ends this burst before the next size is shown. The references to its images are dead
        // from here on.
        delete burst.data();
    }
}

} // namespace
} // namespace velmina::testing
