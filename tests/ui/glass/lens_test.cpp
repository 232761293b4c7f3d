#include "theme/gaussian_blur.h"
#include "support/test_values.h"
#include "ui/glass/glass_mode.h"
#include "ui/glass/glass_share.h"
#include "ui/glass/liquid_lens.h"

#include <QtGui/QPainter>
#include <gtest/gtest.h>
#include <cmath>

using namespace velmina;

namespace {

QImage filled(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// A left-to-right ramp: each column its own grey, so a sideways read shows.
QImage ramp(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int v = x * 255 / (size.width() - 1);
            image.setPixel(x, y, qRgb(v, v, v));
        }
    return image;
}

using velmina::testing::luminance;

LensUniforms uniformsFor(QRectF rect, bool dark, bool beauty = true, CornerRadii radius = CornerRadii::all(18),
                         GlassShape shape = GlassShape::rectangle, double light = 0, QPointF pointer = {-0.65, -0.85})
{
    VelminaLiquidLensStyle style{beauty, dark, radius, shape};
    return style.applyTo(rect, pointer, QColor(255, 255, 255, 230), 1.0, light);
}

// ---- blur ------------------------------------------------------------------

TEST(GaussianBlur, KeepsAFlatColourAndSpreadsAnImpulseEvenly)
{
    const QImage flat = gaussianBlur(filled({40, 30}, QColor(90, 140, 200)), 6);
    for (QPoint p : {QPoint(0, 0), QPoint(39, 29), QPoint(20, 15)})
        EXPECT_EQ(flat.pixel(p), QColor(90, 140, 200).rgb());

    QImage dot = filled({41, 41}, Qt::black);
    dot.setPixel(20, 20, qRgb(255, 255, 255));
    const QImage spread = gaussianBlur(dot, 2.0);
    EXPECT_LT(qRed(spread.pixel(20, 20)), 255);
    EXPECT_GT(qRed(spread.pixel(22, 20)), 0);
    EXPECT_EQ(spread.pixel(18, 20), spread.pixel(22, 20));
    EXPECT_EQ(spread.pixel(20, 17), spread.pixel(23, 20));
    EXPECT_EQ(qRed(spread.pixel(35, 20)), 0);
}

TEST(GaussianBlur, MirroredEdgesKeepTheEdgeColourAndTheFastFormIsClose)
{
    // Half black, half white: a mirrored edge never fades to transparent.
    QImage halves = filled({64, 16}, Qt::black);
    QPainter(&halves).fillRect(32, 0, 32, 16, Qt::white);
    const QImage blurred = gaussianBlur(halves, 8);
    EXPECT_EQ(qAlpha(blurred.pixel(0, 0)), 255);
    EXPECT_LT(qRed(blurred.pixel(0, 8)), 20);
    EXPECT_GT(qRed(blurred.pixel(63, 8)), 235);

    const QImage fast = fastGaussianBlur(halves, 24);
    const QImage exact = gaussianBlur(halves, 24);
    ASSERT_EQ(fast.size(), halves.size());
    for (int x = 0; x < 64; x += 7)
        EXPECT_NEAR(qRed(fast.pixel(x, 8)), qRed(exact.pixel(x, 8)), 14) << x;
    EXPECT_EQ(gaussianBlur(halves, 0).pixel(31, 0), halves.pixel(31, 0));
}

// ---- lens ------------------------------------------------------------------

TEST(LiquidLens, AUniformGreyStaysGreyAndIsPulledTowardTheLabelLuminance)
{
    struct Case {
        int grey;
        bool dark;
    };
    for (const Case c : {Case{200, true}, Case{120, true}, Case{60, false}, Case{128, false}}) {
        const QImage backdrop = filled({200, 120}, QColor(c.grey, c.grey, c.grey));
        const LensUniforms u = uniformsFor(QRectF(20, 10, 160, 100), c.dark);
        const QRgb centre = LiquidLens::shadePixel(backdrop, u, 100, 60);
        EXPECT_NEAR(qRed(centre), qGreen(centre), 1);
        EXPECT_NEAR(qGreen(centre), qBlue(centre), 1);
        if (c.dark) {
            EXPECT_LE(luminance(centre), 0.34 + 0.005) << c.grey;
        } else {
            EXPECT_GE(luminance(centre), 0.59 - 0.005) << c.grey;
        }
    }
}

TEST(LiquidLens, OutsideIsTheBackdropInsideDiffersAndTheTopLeftRimIsBrighter)
{
    const QImage backdrop = filled({200, 120}, QColor(70, 90, 120));
    const LensUniforms u = uniformsFor(QRectF(20, 10, 160, 100), false);
    const QImage out = LiquidLens::shade(backdrop, u);
    // Outside the box, and in the corner's cut-away inside the box.
    for (QPoint p : {QPoint(5, 5), QPoint(190, 115), QPoint(20, 10), QPoint(179, 109)})
        EXPECT_EQ(out.pixel(p), backdrop.pixel(p)) << p.x() << "," << p.y();
    EXPECT_NE(out.pixel(100, 60), backdrop.pixel(100, 60));
    // The outermost pixels of the top-left and the bottom-right edges.
    EXPECT_GT(luminance(out.pixel(100, 10)), luminance(out.pixel(100, 109)) + 0.02);
    EXPECT_GT(luminance(out.pixel(20, 60)), luminance(out.pixel(179, 60)) + 0.02);
}

// The same lens over a flat grey of the ramp's value at x: everything but
// the bend is equal, so a difference shows where the bend reads from.
int bentMinusStraight(const QImage &ramp, const LensUniforms &u, int x, int y)
{
    const int v = qRed(ramp.pixel(x, y));
    const QImage flat = filled(ramp.size(), QColor(v, v, v));
    return qRed(LiquidLens::shadePixel(ramp, u, x, y)) - qRed(LiquidLens::shadePixel(flat, u, x, y));
}

TEST(LiquidLens, EdgesSampleFromFurtherInside)
{
    // On a left-to-right ramp a pixel near the left edge reads a brighter
    // column (further in), one near the right edge a darker one.
    const QImage backdrop = ramp({256, 64});
    const LensUniforms u = uniformsFor(QRectF(40, 0, 176, 64), true, false, CornerRadii::all(12));
    EXPECT_GT(bentMinusStraight(backdrop, u, 42, 32), 0);
    EXPECT_LT(bentMinusStraight(backdrop, u, 213, 32), 0);
    EXPECT_EQ(bentMinusStraight(backdrop, u, 128, 32), 0); // the middle is not bent
}

TEST(LiquidLens, ZeroRadiiBendOverABevelWideCrown)
{
    // With square corners the crown is 1.6 x bevel wide: a pixel most of a
    // bevel in from the edge still bends (a crown of half a pixel would not).
    QImage steep(100, 64, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 100; ++x)
            steep.setPixel(x, y, qRgb(std::min(255, 3 * x), std::min(255, 3 * x), std::min(255, 3 * x)));
    const LensUniforms u = uniformsFor(QRectF(4, 0, 96, 64), true, false, CornerRadii::all(0));
    const int x = 4 + int(0.8 * u.optics[0]);
    EXPECT_GT(bentMinusStraight(steep, u, x, 32), 0);
}

TEST(LiquidLens, ThePressGlowsAtTheContactPoint)
{
    const QImage backdrop = filled({200, 200}, QColor(40, 40, 40));
    const QRectF box(0, 0, 200, 200);
    const LensUniforms lit = uniformsFor(box, true, true, CornerRadii::all(18), GlassShape::rectangle, 1.0, {0.5, 0.5});
    const LensUniforms dim = uniformsFor(box, true, true, CornerRadii::all(18), GlassShape::rectangle, 0.0, {0.5, 0.5});
    // The contact is at (150, 150); far away (the middle of the left half) the
    // glow has faded.
    const int atContact = qRed(LiquidLens::shadePixel(backdrop, lit, 150, 150));
    EXPECT_GT(atContact, qRed(LiquidLens::shadePixel(backdrop, dim, 150, 150)) + 5);
    EXPECT_GT(atContact, qRed(LiquidLens::shadePixel(backdrop, lit, 60, 60)));
}

TEST(LiquidLens, OutputIsPremultiplied)
{
    const QImage backdrop = filled({120, 120}, QColor(250, 240, 230, 100));
    const QImage out = LiquidLens::shade(backdrop, uniformsFor(QRectF(0, 0, 120, 120), false));
    for (QPoint p : {QPoint(60, 60), QPoint(2, 60), QPoint(60, 2)}) {
        const QRgb c = out.pixel(p);
        EXPECT_NEAR(qAlpha(c), 100, 1);
        EXPECT_LE(qRed(c), qAlpha(c));
        EXPECT_LE(qGreen(c), qAlpha(c));
        EXPECT_LE(qBlue(c), qAlpha(c));
    }
    EXPECT_EQ(out.format(), QImage::Format_ARGB32_Premultiplied);
}

TEST(LiquidLens, ACircleIgnoresTheRadii)
{
    const QImage backdrop = filled({100, 100}, QColor(70, 90, 120));
    const LensUniforms u = uniformsFor(QRectF(0, 0, 100, 100), false, true, CornerRadii::all(0), GlassShape::circle);
    const QImage out = LiquidLens::shade(backdrop, u);
    EXPECT_EQ(out.pixel(3, 3), backdrop.pixel(3, 3)); // outside the circle, inside the box
    EXPECT_NE(out.pixel(50, 50), backdrop.pixel(50, 50));
}

TEST(LiquidLens, TheWholeImageIsShadedAsEachPixelAlone)
{
    // The image is shaded from row and column terms away from the corners,
    // four neighbours at a time, reusing a neighbour's glass where it reads
    // alike; every pixel must still be what it is on its own, sides, corners
    // and all, for uneven radii, square corners, a circle and a box off the
    // grid. On the gradient colour changes along both axes, so a bend either
    // way shows; on the flat backdrop neighbours read the same colour and
    // only their optics differ.
    QImage gradient({90, 70}, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 90; ++x)
            gradient.setPixel(x, y, qRgb(x * 255 / 89, y * 255 / 69, (x * 7 + y * 11) % 256));
    QImage flat = filled({90, 70}, QColor(70, 120, 200));
    for (QImage *backdrop : {&gradient, &flat})
        QPainter(backdrop).fillRect(30, 20, 25, 12, QColor(200, 40, 90, 160));
    struct Case {
        QRectF box;
        CornerRadii radius;
        GlassShape shape;
        bool beauty;
    };
    for (const Case &c : {Case{QRectF(0, 0, 90, 70), CornerRadii{18, 6, 0, 24}, GlassShape::rectangle, true},
                          Case{QRectF(5.5, 3.25, 70, 60), CornerRadii::all(0), GlassShape::rectangle, false},
                          Case{QRectF(-6, 4, 90, 58), CornerRadii::all(12), GlassShape::rectangle, true},
                          Case{QRectF(10, 5, 60, 60), CornerRadii::all(0), GlassShape::circle, false}}) {
        const LensUniforms u = uniformsFor(c.box, false, c.beauty, c.radius, c.shape, 0.4, {0.2, -0.5});
        for (const QImage *backdrop : {&gradient, &flat}) {
            const QImage out = LiquidLens::shade(*backdrop, u);
            int differing = 0;
            for (int y = 0; y < backdrop->height(); ++y)
                for (int x = 0; x < backdrop->width(); ++x)
                    differing += out.pixel(x, y) != LiquidLens::shadePixel(*backdrop, u, x, y);
            EXPECT_EQ(differing, 0) << c.box.x() << "," << c.box.y() << (backdrop == &flat ? " flat" : " gradient");
        }
    }
}

TEST(LensStyle, SizeFactorBevelCapAndUniforms)
{
    struct Case {
        double side;
        double factor;
    };
    for (const Case c : {Case{30, 0}, Case{44, 0}, Case{102, 0.5}, Case{160, 1}, Case{300, 1}})
        EXPECT_DOUBLE_EQ(lensSizeFactor({c.side, 400}), c.factor) << c.side;

    // 44 px and under: bevel 10 (beauty) or 6, capped at 0.24 x the shorter side.
    const VelminaLiquidLensStyle beauty{true, false, CornerRadii::all(18), GlassShape::rectangle};
    const VelminaLiquidLensStyle plain{false, true, CornerRadii::all(18), GlassShape::rectangle};
    EXPECT_FLOAT_EQ(beauty.applyTo({0, 0, 300, 44}, {}, Qt::white, 1, 0).optics[0], 10);
    EXPECT_FLOAT_EQ(beauty.applyTo({0, 0, 300, 30}, {}, Qt::white, 1, 0).optics[0], 30 * 0.24f);
    EXPECT_FLOAT_EQ(plain.applyTo({0, 0, 300, 44}, {}, Qt::white, 1, 0).optics[0], 6);
    EXPECT_FLOAT_EQ(beauty.applyTo({0, 0, 600, 600}, {}, Qt::white, 2, 0).optics[0], 15 * 2);
    EXPECT_FLOAT_EQ(beauty.applyTo({0, 0, 320, 320}, {}, Qt::white, 2, 0).optics[1], 15 * 1.5f * 2);

    // At pixel scale 2 radii double; radii that overflow a side shrink together.
    const LensUniforms u = beauty.applyTo({10, 20, 200, 100}, {0.25, -0.5}, QColor(255, 0, 0, 128), 2, 0.7);
    EXPECT_FLOAT_EQ(u.radii[0], 36);
    const VelminaLiquidLensStyle big{false, false, CornerRadii{40, 40, 40, 10}, GlassShape::rectangle};
    EXPECT_FLOAT_EQ(big.applyTo({0, 0, 100, 60}, {}, Qt::white, 1, 0).radii[0], 30);
    EXPECT_FLOAT_EQ(u.material[1], 1);
    EXPECT_FLOAT_EQ(u.interaction[2], 0.7f);
    EXPECT_EQ(u.tint, (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_NEAR(u.fallback[3], 128 / 255.0, 0.01);
    EXPECT_FLOAT_EQ(u.floats()[0], 10); // uOrigin.x is float 2
}

TEST(LensStyle, OnlyAnEvenScaleWithoutRotationGivesARectangle)
{
    const QRectF box(0, 0, 100, 40);
    double scale = 0;
    const auto plain = lensPhysicalRect(QTransform::fromTranslate(10, 5), box, 2.0, &scale);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, QRectF(20, 10, 200, 80));
    EXPECT_DOUBLE_EQ(scale, 1.0);
    EXPECT_TRUE(lensPhysicalRect(QTransform::fromScale(1.5, 1.5), box, 1.0));
    EXPECT_FALSE(lensPhysicalRect(QTransform().rotate(10), box, 1.0));
    EXPECT_FALSE(lensPhysicalRect(QTransform().shear(0.2, 0), box, 1.0));
    EXPECT_FALSE(lensPhysicalRect(QTransform::fromScale(1, 2), box, 1.0));
    EXPECT_FALSE(lensPhysicalRect(QTransform::fromScale(-1, -1), box, 1.0));
    EXPECT_FALSE(lensPhysicalRect(QTransform(1, 0, 0.001, 0, 1, 0, 0, 0, 1), box, 1.0));
}

// ---- group share -----------------------------------------------------------

TEST(GlassShare, IdsStartAtTwoToTheFortyAndOverlappingMembersCaptureAlone)
{
    GlassShare share;
    int header = 0, composer = 0, third = 0;
    const QRectF top(0, 0, 400, 60), bottom(0, 500, 400, 60), nearTop(0, 62, 400, 60);
    const auto first = share.requestId(1, &header, true, top, top.adjusted(-20, -20, 20, 20));
    ASSERT_TRUE(first);
    EXPECT_GE(*first, GlassShare::firstId);
    // Far apart: shares; overlapping the header once grown: captures alone.
    EXPECT_EQ(share.requestId(1, &composer, true, bottom, bottom.adjusted(-20, -20, 20, 20)), first);
    EXPECT_FALSE(share.requestId(1, &third, true, nearTop, nearTop.adjusted(-20, -20, 20, 20)));
    // A member asks once a frame; a layer that cannot share never gets it.
    EXPECT_FALSE(share.requestId(1, &header, true, top, top));
    // A new frame starts over with a new id.
    const auto next = share.requestId(2, &third, true, nearTop, nearTop);
    ASSERT_TRUE(next);
    EXPECT_GT(*next, *first);
    EXPECT_FALSE(share.requestId(3, &header, false, top, top));

    GlassShare other;
    EXPECT_GT(*other.requestId(1, &header, true, top, top), *next);
}

TEST(GlassShare, RegionsAreRecordedOnlyWhileAnIdIsHeld)
{
    GlassShare share;
    int member = 0;
    share.recordRegion(1, {0, 0, 10, 10});
    EXPECT_TRUE(share.regions().empty());
    ASSERT_TRUE(share.requestId(1, &member, true, {0, 100, 10, 10}, {0, 100, 10, 10}));
    share.recordRegion(1, {0, 0, 10, 10});
    EXPECT_EQ(share.regions().size(), 2u);
}

// ---- glass mode ------------------------------------------------------------

TEST(GlassMode, ResolvesFromThePreferenceTheDeviceAndThePerformanceSettings)
{
    using M = VelminaPerformanceMode;
    const DevicePerformanceInfo strong{.sdkInt = 33, .memoryClassMb = 512, .totalMemoryMb = 8192};
    const DevicePerformanceInfo weak{.sdkInt = 28, .memoryClassMb = 128, .totalMemoryMb = 2048};
    struct Case {
        LiquidGlassPreference pref;
        bool saver;
        std::optional<DevicePerformanceInfo> device;
        std::optional<M> chosen;
        M effective;
        RuntimePerformancePressure pressure;
        bool renderer;
        std::optional<M> expected;
    };
    const auto A = LiquidGlassPreference::automatic, On = LiquidGlassPreference::on, Off = LiquidGlassPreference::off;
    const auto N = RuntimePerformancePressure::normal, C = RuntimePerformancePressure::critical;
    const Case cases[] = {
        {Off, false, strong, {}, M::maximumBeauty, N, true, std::nullopt},
        {On, true, strong, {}, M::maximumBeauty, N, true, std::nullopt},
        {A, false, std::nullopt, {}, M::maximumBeauty, N, true, std::nullopt},
        {A, false, strong, {}, M::maximumBeauty, N, false, std::nullopt},
        {A, false, weak, {}, M::maximumBeauty, N, true, std::nullopt},
        {A, false, strong, {}, M::maximumBeauty, N, true, M::maximumBeauty},
        {On, false, weak, {}, M::maximumBeauty, N, false, M::maximumOptimization},
        {On, false, std::nullopt, M::maximumOptimization, M::maximumOptimization, N, true, M::maximumOptimization},
        {On, false, strong, {}, M::maximumBeauty, C, true, M::balanced},
        {On, false, strong, {}, M::balanced, N, true, M::balanced},
    };
    int i = 0;
    for (const Case &c : cases) {
        GlassModeInputs in{c.pref, c.saver, c.device, c.chosen, c.effective, c.pressure, c.renderer};
        EXPECT_EQ(resolveGlassMode(in), c.expected) << "case " << i;
        ++i;
    }
}

} // namespace
