// The winter drawings' geometry: garland swags and bulbs, avatar garlands and
// their shared recordings, the wallpaper's cells, the snow caps and the
// line snowflake.

#include "ui/winter/art/winter_art.h"
#include "support/test_support.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace velmina;

namespace {

// Six arms, each with two branches: the upward arm's branch tips lie at
// (±2.6, −8) for a radius of 10, and the turn carries them round the centre.
TEST(WinterSnowflake, ArmsAndBranchTipsFollowTheRadiusAndTheTurn)
{
    const auto ink = [](double turn) {
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        // drawSnowflake is given only a centre, a radius and a turn, so the colour and width of
        // the ink come from the pen, which must be set before the call.
        p.setPen(QPen(Qt::black, 1.2, Qt::SolidLine, Qt::RoundCap));
        drawSnowflake(p, QPointF(20, 20), 10, turn);
        return image;
    };
    const auto inked = [](const QImage &image, QPointF at) {
        // Flooring picks the pixel that contains the point, where rounding could land on its
        // neighbour. Any alpha above zero counts, so a partly covered pixel passes as ink.
        return qAlpha(image.pixel(int(std::floor(at.x())), int(std::floor(at.y())))) > 0;
    };
    const QImage still = ink(0);
    for (int arm = 0; arm < 6; ++arm) {
        SCOPED_TRACE(arm);
        // The arms stand 60 degrees apart. Since y grows downwards, a positive angle turns
        // clockwise: for arm 1 the probe (0, −9.6) lands at about (28.3, 15.2).
        const double a = arm * std::numbers::pi / 3;
        const auto turned = [a](QPointF p) {
            return QPointF(20 + p.x() * std::cos(a) - p.y() * std::sin(a), 20 + p.x() * std::sin(a) + p.y() * std::cos(a));
        };
        // The probes stop a little short of the ends, 9.6 of 10 along the arm and (±2.5, −7.9)
        // beside the tips at (±2.6, −8), so that they fall on the stroke and not on its rim.
        EXPECT_TRUE(inked(still, turned({0, -9.6}))) << "the arm reaches the radius";
        EXPECT_TRUE(inked(still, turned({-2.5, -7.9})));
        EXPECT_TRUE(inked(still, turned({2.5, -7.9})));
        // The round cap adds half the pen, 0.6, so ink may reach 10.6 from the centre; 12 stays
        // clear of that.
        EXPECT_FALSE(inked(still, turned({0, -12}))) << "and no further";
    }
    // The point is (2.5, −4.5) from the centre, about 29 degrees off the upward arm and so nearly
    // midway to the next one.
    EXPECT_FALSE(inked(still, {22.5, 15.5})) << "between two arms";
    const QImage half = ink(std::numbers::pi / 6);
    EXPECT_FALSE(inked(half, {20.3, 10.6})) << "a turn of 30 degrees moves the upward arm away";
    EXPECT_TRUE(inked(half, {20 + 9.6 * std::sin(std::numbers::pi / 6), 20 - 9.6 * std::cos(std::numbers::pi / 6)}));
}

TEST(WinterSnowflake, TheFlakeIconFollowsTheShorterSideOfItsBox)
{
    const FlakeIconShape wide = flakeIconShape({24, 16});
    EXPECT_EQ(wide.centre, QPointF(12, 8));
    // Both values scale with the shorter side, here 16: 0.47 × 16 = 7.52 for the radius and 0.085
    // × 16 = 1.36 for the stroke.
    EXPECT_NEAR(wide.radius, 7.52, 1e-9);
    EXPECT_NEAR(wide.stroke, 1.36, 1e-9);
    EXPECT_NEAR(flakeIconShape({16, 40}).radius, 7.52, 1e-9) << "a tall box too";
    // At 48 × 32 the upward arm (2.72 wide) covers the pixel above the centre.
    QImage image(48, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintFlakeIcon(p, image.size(), QColor(0x2F6690));
    p.end();
    // The arm spans x from 22.64 to 25.36, so pixel 23 is covered completely and the colour can be
    // compared exactly, with no blended edge.
    EXPECT_EQ(image.pixel(23, 8), 0xFF2F6690u) << "the upward arm in the colour";
    // The radius is 15.04 here, so even a full radius to the left plus half the stroke ends at x =
    // 7.6.
    EXPECT_EQ(qAlpha(image.pixel(2, 16)), 0) << "nothing beyond the radius";
}

TEST(WinterGarland, HeaderStripSwagsSagAndBulbs)
{
    const HeaderGarlandShape wide = headerGarlandShape({300, 26});
    EXPECT_EQ(wide.spans, 3);
    EXPECT_DOUBLE_EQ(wide.span, 100);
    EXPECT_DOUBLE_EQ(wide.sag, 14);
    // An assertion that stops the test, because the lines below index into the bulbs.
    ASSERT_EQ(wide.bulbs.size(), 14u);
    // The 14 bulbs share the width evenly and sit in the middle of their shares: 300 / 14 = 21.43,
    // so the first is at 10.714 and the second one share further.
    EXPECT_NEAR(wide.bulbs[0].x(), 10.714, 0.001);
    EXPECT_NEAR(wide.bulbs[1].x(), 32.143, 0.001);
    // Hooks 1.5 below the top, the middle of a span 14 lower.
    EXPECT_DOUBLE_EQ(wide.wireY(100), 1.5);
    EXPECT_DOUBLE_EQ(wide.wireY(50), 15.5);

    const HeaderGarlandShape narrow = headerGarlandShape({40, 22});
    EXPECT_EQ(narrow.spans, 1);
    // At the wide strip's spacing of 21.43 fewer than two bulbs would fit into 40, yet the narrow
    // strip carries three.
    EXPECT_EQ(narrow.bulbs.size(), 3u);
}

TEST(WinterGarland, GlowByMotion)
{
    EXPECT_NEAR(garlandGlow(WinterGarlandMotion::twinkle, 0, 14, 0), 0.71, 1e-12);
    // Bulb 5 at 3.3 is away from the start in both index and time, so a steady glow that took on a
    // phase from either would leave 1.
    EXPECT_DOUBLE_EQ(garlandGlow(WinterGarlandMotion::steady, 5, 14, 3.3), 1);
    // A wave of 14 bulbs moves 2π/7 a bulb: bulb 7 is back in phase with bulb 0.
    for (double t : {0.0, 0.4, 1.7})
        EXPECT_NEAR(garlandGlow(WinterGarlandMotion::wave, 7, 14, t), garlandGlow(WinterGarlandMotion::wave, 0, 14, t),
                    1e-9);
    EXPECT_GE(garlandGlow(WinterGarlandMotion::wave, 3, 14, 0.9), 0.3);
}

TEST(WinterGarland, AvatarBulbsBySize)
{
    struct Case {
        double width;
        int count;
        double radius;
    };
    // The radii follow width / 22 between two limits: 56 gives 2.545 and 36 gives 1.636, while 100
    // would give 4.545 and is held at 3.8, and 30 would give 1.36 and is raised to 1.5.
    for (const Case &c : {Case{56, 7, 2.545}, Case{36, 5, 1.636}, Case{100, 9, 3.8}, Case{30, 5, 1.5}}) {
        SCOPED_TRACE(c.width);
        const AvatarGarlandBulbs bulbs = avatarGarlandBulbs(c.width);
        EXPECT_EQ(bulbs.count, c.count);
        EXPECT_NEAR(bulbs.radius, c.radius, 0.001);
    }
}

TEST(WinterGarland, AvatarRecordingsAreSharedAndTheFiftiethLookEmptiesTheCache)
{
    QImage canvas(120, 120, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    // The cache is shared beyond this painter, so the first checks count from what it already
    // holds. They need this look to be new and the count to be below 49, or storing it would empty
    // the cache.
    const int before = avatarGarlandCacheSize();
    paintAvatarGarland(painter, {56, 56}, WinterGarlandPalette::festive, 28, false);
    paintAvatarGarland(painter, {56, 56}, WinterGarlandPalette::festive, 28, false);
    EXPECT_EQ(avatarGarlandCacheSize(), before + 1) << "equal looks record once";
    paintAvatarGarland(painter, {0, 56}, WinterGarlandPalette::festive, 0, false);
    EXPECT_EQ(avatarGarlandCacheSize(), before + 1) << "an empty size records nothing";
    // Fill the cache to 49 looks; the 50th empties it before it is stored.
    for (int size = 30; avatarGarlandCacheSize() < 49; ++size)
        paintAvatarGarland(painter, {double(size), double(size)}, WinterGarlandPalette::frost, size / 2.0, true);
    // Each pass uses a new size and so adds one look; the loop relies on that to end, and it ends
    // on exactly 49.
    EXPECT_EQ(avatarGarlandCacheSize(), 49);
    paintAvatarGarland(painter, {200, 200}, WinterGarlandPalette::candy, 100, true);
    EXPECT_EQ(avatarGarlandCacheSize(), 1);
    painter.end();
    // The looks are all painted at the origin of one canvas, so this pixel, at the middle of the
    // 56 wide garland, may carry ink from several of them.
    EXPECT_NE(canvas.pixel(28, 2), 0u) << "the garland lies along the avatar's top";
}

TEST(WinterWallpaper, CellsReachPastTheEdges)
{
    const WallpaperCells cells = wallpaperCells({220, 230});
    EXPECT_EQ(cells.rows, 4);
    EXPECT_EQ(cells.columns, 4);
}

TEST(WinterSnowCap, LengthInsetDripsAndTheNarrowBox)
{
    EXPECT_FALSE(snowCapShape({55, 40}, 0, 16).has_value());
    const auto cap = snowCapShape({200, 40}, 0, 16);
    ASSERT_TRUE(cap.has_value());
    // The inset is 0.42 × 16 = 6.72 on each side, which leaves 200 − 13.44 = 186.56. The length is
    // a share of that rest, 0.46 of it for the value 0.
    EXPECT_NEAR(cap->inset, 6.72, 1e-9);
    EXPECT_NEAR(cap->length, 85.82, 0.005);
    EXPECT_EQ(cap->drips, 3);
    const auto longest = snowCapShape({200, 40}, 1023, 16);
    // The share is 0.76 for 1023, about 141.8, which is still under the limit of 150 and so is not
    // cut.
    EXPECT_NEAR(longest->length, 0.76 * (200 - 2 * 6.72), 1e-9);
    EXPECT_EQ(longest->drips, 3);
    // The expected drips fit 3 plus the remainder of the second argument by three: 0 and 1023
    // leave nothing and give 3, while 5 leaves 2 and gives 5.
    EXPECT_EQ(snowCapShape({200, 40}, 5, 16)->drips, 5);
    // Never longer than 150.
    EXPECT_DOUBLE_EQ(snowCapShape({400, 40}, 3, 16)->length, 150);
}

TEST(WinterSnowCap, MirroredCapIsTheMirrorImageToTheRastersEdge)
{
    auto draw = [](bool mirror) {
        QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // Moving the box down by 10 leaves room in the image for snow that stands above its top
        // edge.
        painter.translate(0, 10);
        paintSnowCap(painter, {200, 30}, 77, false, mirror, 16);
        return image;
    };
    // The rasteriser's edges are not symmetric to the last bit: the same
    // shape, mirrored, differs at most by a faint step on its rim.
    const QImage plain = draw(false);
    // The box is as wide as the image, so flipping the whole picture flips the cap about the box's
    // own middle.
    const QImage mirrored = draw(true), expected = plain.mirrored(true, false);
    EXPECT_LE(velmina::testing::largestColourStep(mirrored, expected), 24);
    // Not a mirror of a symmetric picture: the left and right ends differ.
    EXPECT_NE(plain.pixel(30, 8), plain.pixel(169, 8));
    // Row 8 lies two pixels above the box's top, which the translation puts at row 10. Columns 30
    // and 169 are mirror partners in a width of 200.
    EXPECT_NE(plain.pixel(30, 8), 0u) << "the cap lies on the top edge at the left";
}

TEST(WinterHat, StylesFillTheirBoxAndStretchWithIt)
{
    for (WinterHat hat : winterChoices<WinterHat>()) {
        SCOPED_TRACE(winterName(hat).toStdString());
        QImage box(68, 28, QImage::Format_ARGB32_Premultiplied);
        box.fill(Qt::transparent);
        QPainter painter(&box);
        paintWinterHat(painter, {68, 28}, hat);
        painter.end();
        // The brim's centre, stretched twice as wide, is painted.
        EXPECT_GT(qAlpha(box.pixel(34, 23)), 0);
    }
}

TEST(WinterScene, StarsMoonCottagesAndSparklesByTheSize)
{
    const WinterSceneLayout scene = winterSceneLayout({400, 300});
    // The lengths are fractions of 300: 0.058 for the moon, four moon radii for the halo and 0.031
    // for the cottage unit. The moon's centre lies at 0.8 of the width and 0.13 of the height.
    EXPECT_NEAR(scene.moonRadius, 17.4, 1e-9);
    EXPECT_NEAR(scene.haloRadius, 69.6, 1e-9);
    EXPECT_NEAR(scene.cottageUnit, 9.3, 1e-9);
    EXPECT_EQ(scene.moon, QPointF(320, 39));
    ASSERT_EQ(scene.stars.size(), 90u);
    ASSERT_EQ(scene.sparkles.size(), 40u);
    EXPECT_NEAR(scene.stars[0].centre.x(), 0.07 * 400, 1e-9);
    EXPECT_DOUBLE_EQ(scene.stars[0].centre.y(), 0);
    EXPECT_DOUBLE_EQ(scene.stars[0].radius, 0.5);
    EXPECT_DOUBLE_EQ(scene.stars[0].alpha, 0.18);
    // With the default ground the stars stay above 65.4 % of the height,
    // the sparkles between 89 % and 98 %.
    for (const WinterSceneDot &star : scene.stars)
        EXPECT_LT(star.centre.y(), 0.654 * 300);
    for (const WinterSceneDot &sparkle : scene.sparkles) {
        // The band runs from 267 to 294 with both ends allowed; the small margin absorbs rounding
        // for a sparkle exactly on an end.
        EXPECT_GE(sparkle.centre.y(), 0.89 * 300 - 1e-9);
        EXPECT_LE(sparkle.centre.y(), 0.98 * 300 + 1e-9);
    }
}

TEST(WinterScene, PaintsANightSkyOverASnowfield)
{
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintWinterScene(painter, {400, 300});
    painter.end();
    // QColor::fromRgb ignores the alpha of the pixel, so opacity needs its own check below. Row
    // 297 lies under the lowest sparkle centre the layout allows, 294.
    const QColor top = QColor::fromRgb(image.pixel(20, 2)), field = QColor::fromRgb(image.pixel(200, 297));
    EXPECT_EQ(qAlpha(image.pixel(5, 150)), 255) << "the sky fills the area";
    EXPECT_LT(top.lightness(), 60) << "the sky is dark at the top";
    EXPECT_GT(field.lightness(), 170) << "the snowfield is light";
    const QColor moon = QColor::fromRgb(image.pixel(320, 39));
    EXPECT_GT(moon.lightness(), 200) << "the moon";
}

} // namespace
