/*
 * Checks glass at two levels: the numbers a surface plans (blur, fill, edge, lens) and the pixels
 * that reach the window. The fixture builds a hidden window with its scopes, and a test then
 * changes a scope and asks a surface under it for a new plan. Pixel tests put a known colour or
 * the moving stripes behind the glass and sample points inside and outside its shape. Timed
 * behaviour, such as the light, the motion loop and the rest after scrolling, is driven by a fake
 * clock that tests advance by hand.
 */
#include "support/fake_clock.h"
#include "support/test_values.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/glass/ambient_background.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/glass/glass_backdrop.h"
#include "ui/glass/glass_scope.h"
#include "ui/glass/glass_surface.h"
#include "ui/glass/liquid_glass_preview.h"
#include "ui/glass/motion_loop.h"

#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::FakeClock;
using M = VelminaPerformanceMode;
using namespace std::chrono_literals;

namespace {

using velmina::testing::luminance;

// A flat colour that glass can read through.
class Flat : public QWidget {
public:
    explicit Flat(QColor colour, QWidget *parent) : QWidget(parent), m_colour(colour)
    {
        // Registering here means a test only has to parent and size a Flat for the glass above it
        // to find the colour.
        GlassBackdrop::addSource(this);
    }

    void setColour(QColor colour)
    {
        m_colour = colour;
        // QWidget cannot notice a changed member, so the repaint has to be requested; otherwise a
        // visible window keeps the old colour until something else repaints it.
        update();
    }

protected:
    // The temporary painter lives until the end of the statement, so painting is finished before
    // the handler returns, as QWidget requires.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

// A window with the app's scopes: media settings, theme, glass scope (on a
// fake clock and performance settings) and the backdrop registry.
class Glass : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With this attribute show() still lays out the children and marks them visible, but no
        // window appears on the desktop.
        root.setAttribute(Qt::WA_DontShowOnScreen);
        media = new MediaSettings(&root);
        theme = new ThemeController(&root);
        theme->setThemeKey(QStringLiteral("light"));
        // Completes the theme change at once, so a test does not read colours from halfway through
        // it.
        theme->finishAnimation();
        scope = new VelminaGlassScope(&root, &clock, &performance);
        // The first value is the performance mode and the second the frost. No frost means clear
        // glass, which is the state the lens tests start from; no mode, used further down, means
        // glass is off.
        scope->set(M::maximumBeauty, std::nullopt);
        backdrop = new GlassBackdrop(&root);
        root.resize(480, 320);
    }

    // The geometry is in the parent's coordinates, which matters for nested surfaces. Ownership
    // goes to the parent. The surface is not shown here: one added before root.show() appears
    // together with root, while one added to an already visible root needs its own show().
    VelminaGlassSurface *surfaceAt(QRect geometry, GlassSurfaceOptions options = {}, QWidget *parent = nullptr)
    {
        auto *surface = new VelminaGlassSurface(options, parent ? parent : &root);
        surface->setGeometry(geometry);
        return surface;
    }

    void setDark(bool dark)
    {
        theme->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        theme->finishAnimation();
    }

    // The order of these members matters. They are destroyed from the bottom up, so root and its
    // children go first, among them the scope that was given pointers to the clock and the
    // performance settings.
    FakeClock clock;
    PerformanceSettings performance;
    QWidget root;
    MediaSettings *media = nullptr;
    ThemeController *theme = nullptr;
    VelminaGlassScope *scope = nullptr;
    GlassBackdrop *backdrop = nullptr;
};

// ---- chrome style and plans -------------------------------------------------

TEST(ChromeStyle, TheTableByModeAndBrightness)
{
    struct Case {
        M mode;
        bool dark;
        double sigma, width;
        // Expected alpha of the edge stops, in gradient order. The number of entries is itself
        // checked: the optimization row has two stops where the others have three.
        std::vector<double> alphas;
    };
    const Case cases[] = {
        {M::maximumBeauty, true, 18, 0.6, {0.11, 0.055, 0.028}},
        {M::maximumBeauty, false, 18, 0.6, {0.24, 0.12, 0.071}},
        {M::balanced, true, 12, 0.5, {0.095, 0.045, 0.024}},
        {M::maximumOptimization, false, 0, 0.45, {0.17, 0.055}},
    };
    for (const Case &c : cases) {
        // The base colour carries alpha 40, about 0.16. A result that kept it, or multiplied it by
        // the expected 0.9 to get 0.14, would fail below.
        const VelminaChromeStyle s = VelminaChromeStyle::compute(QColor(10, 20, 30, 40), c.mode, true, c.dark);
        EXPECT_DOUBLE_EQ(s.blurSigma, c.sigma);
        EXPECT_DOUBLE_EQ(s.borderWidth, c.width);
        EXPECT_NEAR(s.color.alphaF(), 0.9, 0.004); // the base colour's own alpha never matters
        // This is an assertion because the loop indexes the gradient by the table's count; a
        // shorter gradient has to end the test before that.
        ASSERT_EQ(s.edgeGradient.size(), int(c.alphas.size()));
        for (size_t i = 0; i < c.alphas.size(); ++i) {
            // The tolerance is about one step of an 8-bit alpha, 1/255 = 0.0039. For example 0.071
            // * 255 = 18.1 rounds to 18, which reads back as 0.0706 and still passes.
            EXPECT_NEAR(s.edgeGradient[int(i)].second.alphaF(), c.alphas[i], 0.004);
            EXPECT_EQ(s.edgeGradient[int(i)].second.rgb(), edgeLightColor(c.dark).rgb());
        }
        // The last stop has to sit at the very end, so the light edge is defined over the whole
        // length of the gradient.
        EXPECT_DOUBLE_EQ(s.edgeGradient.back().first, 1.0);
    }
    // The mode is still the richest one; the false after it switches glass off and wins over the
    // mode, leaving an opaque colour without blur, edge or border.
    const VelminaChromeStyle off = VelminaChromeStyle::compute(QColor(10, 20, 30, 40), M::maximumBeauty, false, true);
    EXPECT_EQ(off.color.alpha(), 255);
    EXPECT_FALSE(off.hasBlur());
    EXPECT_TRUE(off.edgeGradient.isEmpty());
    EXPECT_EQ(off.borderWidth, 0);
}

TEST_F(Glass, CapturesHalveWhileAListUnderTheGlassScrollsAndReturnWhenItRests)
{
    auto *list = new QScrollArea(&root);
    auto *content = new QWidget;
    // The content must be taller than the 300 pixel view. If it fitted, the scroll bar would clamp
    // 200 and 260 to 0 and nothing would move.
    content->resize(400, 2000);
    list->setWidget(content);
    list->resize(400, 300);
    GlassBackdrop::addSource(list);
    root.show();
    EXPECT_DOUBLE_EQ(backdrop->captureScale(2.0), 2.0);

    list->verticalScrollBar()->setValue(200);
    EXPECT_TRUE(backdrop->scrolling());
    // Half of the requested 2.0. The scale is lowered only while scrolling() holds, so the test
    // reads both together before and after the rest.
    EXPECT_DOUBLE_EQ(backdrop->captureScale(2.0), 1.0);
    clock.advance(GlassBackdrop::kScrollRest - 10ms);
    list->verticalScrollBar()->setValue(260); // still moving: the rest starts again
    // This is two rests less 20 ms after the first scroll, but one rest less 10 ms after the
    // second. Scrolling must still be on, and the next 10 ms complete the rest counted from the
    // second move.
    clock.advance(GlassBackdrop::kScrollRest - 10ms);
    EXPECT_TRUE(backdrop->scrolling());
    clock.advance(10ms);
    EXPECT_FALSE(backdrop->scrolling());
    EXPECT_DOUBLE_EQ(backdrop->captureScale(2.0), 2.0);
}

TEST_F(Glass, HighContrastTurnsGlassIntoAnOpaqueFill)
{
    // The fixture's mode and lack of frost would give clear glass here, so the opaque result below
    // comes from the contrast setting alone.
    media->setHighContrast(true);
    VelminaGlassSurface *plain = surfaceAt({0, 0, 100, 50});
    GlassSurfaceOptions bordered;
    // A width without a colour is enough to ask for a border: this surface gets a solid one under
    // high contrast, while the plain surface gets none.
    bordered.borderWidth = 1.5;
    VelminaGlassSurface *withBorder = surfaceAt({0, 60, 100, 50}, bordered);
    const GlassPlan p = plain->plan();
    EXPECT_EQ(p.fillTop.alpha(), 255);
    EXPECT_TRUE(p.edge.isEmpty());
    EXPECT_FALSE(p.lensOn);
    EXPECT_EQ(p.backdropBlur, 0);
    // solidBorder is an optional colour, so this checks that there is none, not that it is some
    // particular colour.
    EXPECT_FALSE(p.solidBorder);
    EXPECT_TRUE(withBorder->plan().solidBorder);
    // The style read through the scopes agrees.
    EXPECT_FALSE(VelminaChromeStyle::resolve(plain).hasBlur());
}

TEST_F(Glass, TheAccentColourNeverGetsTheLensNorTheFrostedLook)
{
    GlassSurfaceOptions accent;
    // The accent is read through root, so it is the accent of the theme the surface itself lives
    // under.
    accent.color = VelminaColors::of(&root).accent;
    VelminaGlassSurface *surface = surfaceAt({0, 0, 100, 50}, accent);
    EXPECT_FALSE(surface->plan().lensCapable);
    // Without the lens the surface falls back to the plain blur of its mode: 18 for maximum beauty
    // here, and 12 for balanced below.
    EXPECT_DOUBLE_EQ(surface->plan().backdropBlur, 18);
    // A frost is given, which would make an ordinary surface frosted. The accent surface stays
    // clear and follows only the change of mode.
    scope->set(M::balanced, 0.6);
    EXPECT_FALSE(surface->plan().frosted);
    EXPECT_DOUBLE_EQ(surface->plan().backdropBlur, 12);
    // A circle never gets the plain blur.
    accent.shape = GlassShape::circle;
    surface->setOptions(accent);
    // The colour rules out the lens and the shape rules out the blur, so an accent circle is left
    // with no backdrop blur in its plan.
    EXPECT_EQ(surface->plan().backdropBlur, 0);
}

TEST_F(Glass, FrostedAlphaAndBlurFollowTheFrost)
{
    struct Case {
        double frost;
        bool dark, thick;
        double alpha, sigma;
    };
    // The blur follows 14 + 30 * frost: 0 gives 14, 0.6 gives 14 + 18 = 32 and 1 gives 44. The
    // light fill gains 0.06 of alpha between frost 0 and 0.6, and the thick material adds 0.08 to
    // the dark fill at full frost.
    const Case cases[] = {
        {0.6, false, false, 0.64, 32}, {0.0, false, false, 0.58, 14}, {1.0, true, false, 0.72, 44},
        {1.0, true, true, 0.80, 44},
    };
    for (const Case &c : cases) {
        setDark(c.dark);
        scope->set(M::maximumBeauty, c.frost);
        GlassSurfaceOptions options;
        options.thickMaterial = c.thick;
        VelminaGlassSurface *surface = surfaceAt({0, 0, 100, 50}, options);
        const GlassPlan p = surface->plan();
        EXPECT_TRUE(p.frosted);
        EXPECT_FALSE(p.lensOn);
        EXPECT_NEAR(p.fillBottom.alphaF(), c.alpha, 0.004) << c.frost;
        EXPECT_DOUBLE_EQ(p.backdropBlur, c.sigma);
        // No border width was asked for, yet a frosted surface still has an edge at least this
        // wide.
        EXPECT_GE(p.width, 0.8);
        // Deleting it takes it off root, so the surface of the next row does not lie on top of
        // this one.
        delete surface;
    }
    // Frosted while glass is off: the clear path (opaque fill).
    scope->set(std::nullopt, 0.6);
    EXPECT_FALSE(surfaceAt({0, 0, 100, 50})->plan().frosted);
}

TEST_F(Glass, NestedSurfacesAddNeitherBlurNorLens)
{
    VelminaGlassSurface *outer = surfaceAt({0, 0, 300, 200});
    VelminaGlassSurface *inner = surfaceAt({20, 20, 100, 60}, {}, outer);
    // The outer surface must really have the lens; otherwise the inner one lacking it would say
    // nothing about nesting.
    ASSERT_TRUE(outer->plan().lensOn);
    const GlassPlan p = inner->plan();
    EXPECT_TRUE(p.inside);
    EXPECT_FALSE(p.lensOn);
    EXPECT_EQ(p.backdropBlur, 0);

    scope->set(M::balanced, 0.6); // frosted: the inner one fills at 0.34 and does not blur
    const GlassPlan frosted = inner->plan();
    EXPECT_TRUE(frosted.inside);
    EXPECT_EQ(frosted.backdropBlur, 0);
    EXPECT_NEAR(frosted.fillBottom.alphaF(), 0.34, 0.004);

    // Frost is still on at this point. The lens is ruled out first, and the next call then removes
    // the frost, so the plans below are those of clear glass with the plain blur.
    scope->setLensSupported(false); // the plain blur in place of the lens, still only once
    scope->set(M::balanced, std::nullopt);
    EXPECT_DOUBLE_EQ(outer->plan().backdropBlur, 12);
    EXPECT_EQ(inner->plan().backdropBlur, 0);
}

TEST_F(Glass, BorderColourGivesASolidBorderClearAndTheLightEdgeFrosted)
{
    GlassSurfaceOptions options;
    options.borderColor = QColor(Qt::red);
    // Deliberately below the frosted minimum: the same surface reports a width of 0.8 once frost
    // is switched on, where it has the two-stop light edge in place of the red border.
    options.borderWidth = 0.5;
    VelminaGlassSurface *surface = surfaceAt({0, 0, 100, 50}, options);
    EXPECT_EQ(surface->plan().solidBorder, QColor(Qt::red));
    EXPECT_TRUE(surface->plan().edge.isEmpty());
    scope->set(M::maximumBeauty, 0.6);
    const GlassPlan frosted = surface->plan();
    EXPECT_FALSE(frosted.solidBorder);
    ASSERT_EQ(frosted.edge.size(), 2);
    EXPECT_NEAR(frosted.edge.front().second.alphaF(), 0.55, 0.004);
    EXPECT_DOUBLE_EQ(frosted.width, 0.8);
}

// ---- pixels ----------------------------------------------------------------

TEST_F(Glass, TheLensReadsTheBackdropOnlyInsideItsShape)
{
    new Flat(QColor(60, 110, 170), &root);
    root.findChild<Flat *>()->setGeometry(root.rect());
    GlassSurfaceOptions options;
    options.color = QColor(Qt::white);
    options.borderRadius = CornerRadii::all(24);
    // Covers x from 100 to 339 and y from 80 to 219. The sample points below are chosen from these
    // numbers and have to move with them.
    VelminaGlassSurface *surface = surfaceAt({100, 80, 240, 140}, options);
    root.show();
    const QImage shot(velmina::testing::saveScreenshot(&root, QStringLiteral("glass_lens_flat")));
    ASSERT_FALSE(shot.isNull());
    // Exact comparison works outside the glass because the backdrop is one flat opaque colour.
    const QRgb backdropColour = QColor(60, 110, 170).rgb();
    EXPECT_EQ(shot.pixel(10, 10), backdropColour);
    // The corner's circle has its centre at (124, 104) and radius 24. This pixel is 23 away on
    // both axes, about 32.5 in all, so it is inside the widget's rectangle but outside the rounded
    // shape.
    EXPECT_EQ(shot.pixel(101, 81), backdropColour); // the rounded corner's cut-away
    EXPECT_NE(shot.pixel(220, 150), backdropColour);
    // The rim faces the light at the top left.
    EXPECT_GT(luminance(shot.pixel(220, 81)), luminance(shot.pixel(220, 218)));
    // The same comparison across the width: one pixel in from the left edge against one pixel in
    // from the right, both at mid-height and away from the rounded corners.
    EXPECT_GT(luminance(shot.pixel(101, 150)), luminance(shot.pixel(338, 150)));
    EXPECT_TRUE(surface->plan().lensOn);
}

// The shaded lens is drawn again while what lies under it stays the same,
// and shaded anew once it changed: a repaint never shows a stale backdrop.
TEST_F(Glass, TheLensFollowsItsBackdropAcrossRepaints)
{
    auto *flat = new Flat(QColor(60, 110, 170), &root);
    flat->setGeometry(root.rect());
    GlassSurfaceOptions options;
    options.color = QColor(Qt::white);
    VelminaGlassSurface *surface = surfaceAt({100, 80, 240, 140}, options);
    root.show();
    ASSERT_TRUE(surface->plan().lensOn);
    const QImage first = root.grab().toImage();
    const QImage again = root.grab().toImage();
    // The whole images are compared, so drawing the kept result must match the first shading in
    // each pixel.
    EXPECT_EQ(again, first);

    flat->setColour(QColor(200, 40, 40));
    const QImage changed = root.grab().toImage();
    const QColor before(first.pixel(220, 150));
    const QColor after(changed.pixel(220, 150));
    // The lens tints what it reads, so the test checks directions and not exact values: the
    // backdrop's red goes up from 60 to 200 and its blue down from 170 to 40.
    EXPECT_GT(after.red(), before.red()) << "the lens still shows the old backdrop";
    EXPECT_LT(after.blue(), before.blue());
}

TEST_F(Glass, GlassInsideACaptureShowsItsPlainFill)
{
    // A glass bubble inside the backdrop source: while the bar above captures
    // the source, the bubble paints its fill and does not capture again.
    auto *source = new Flat(QColor(200, 60, 60), &root);
    // The source fills the window and the bubble is its child, so capturing the source also paints
    // the bubble. The bar added below is a child of root and is no part of the source.
    source->setGeometry(root.rect());
    GlassSurfaceOptions bubbleOptions;
    bubbleOptions.color = QColor(20, 200, 20);
    VelminaGlassSurface *bubble = surfaceAt({0, 0, 200, 100}, bubbleOptions, source);
    Q_UNUSED(bubble);
    surfaceAt({0, 0, 480, 60});
    root.show();
    // At scale 1.0 and with the origin at 0, a pixel of the capture has the same coordinates as in
    // the window.
    const QImage capture = backdrop->capture(nullptr, QRectF(0, 0, 480, 120), 1.0);
    // This point is right of the bubble, which ends at x = 200, and below the bar, which ends at y
    // = 60, so the bare source has to show.
    EXPECT_EQ(capture.pixel(300, 110), QColor(200, 60, 60).rgb());
    const QColor inBubble = capture.pixelColor(100, 50);
    // The source is far more red than green. Had the bubble shown the backdrop through a lens, the
    // red would have weighed in; its own fill is clearly green.
    EXPECT_GT(inBubble.green(), inBubble.red()); // the bubble's fill, not a lens of it
    // The capturing state has to end with the call, since it is what tells glass inside the source
    // to paint its plain fill.
    EXPECT_FALSE(backdrop->capturing());
}

TEST_F(Glass, MembersOfAGroupShareOneCapture)
{
    auto *source = new Flat(QColor(60, 110, 170), &root);
    source->setGeometry(root.rect());
    auto *page = new QWidget(&root);
    page->setGeometry(root.rect());
    // The group sits on the page, and both hosts and their surfaces are descendants of that page,
    // which is what brings the two members together.
    auto *group = new VelminaGlassGroup(page);
    auto *headerHost = new QWidget(page);
    headerHost->setGeometry(0, 0, 480, 60);
    new VelminaGlassGroupMember(headerHost);
    auto *composerHost = new QWidget(page);
    // The second member touches the bottom edge, 190 pixels below the first. One capture has to
    // serve both although they are far apart.
    composerHost->setGeometry(0, 250, 480, 70);
    new VelminaGlassGroupMember(composerHost);
    surfaceAt({0, 0, 480, 60}, {}, headerHost);
    surfaceAt({0, 0, 480, 70}, {}, composerHost);
    root.show();
    // Taken for its side effect: it makes both surfaces paint, so the capture count below has
    // something to count.
    velmina::testing::saveScreenshot(&root, QStringLiteral("glass_group"));
    EXPECT_EQ(group->captureCount(), 1);
    EXPECT_TRUE(group->share().id());
}

// ---- the light -------------------------------------------------------------

TEST(LensLightTest, PressesLightOnlyAnEnabledInteractiveLens)
{
    FakeClock clock;
    LensLight light(&clock);
    // The arguments are the pointer's id, its position and the size of the lens, from which the
    // light works out where it leans.
    light.press(1, {10, 10}, {100, 100});
    EXPECT_EQ(light.target(), 0); // not interactive
    light.setInteractive(true);
    light.setEnabled(false);
    light.press(1, {10, 10}, {100, 100});
    EXPECT_EQ(light.target(), 0);
    // A refused press must not move the light either, so the alignment is still the resting one
    // after two of them.
    EXPECT_EQ(light.alignment(), LensLight::restingAlignment);
    light.setEnabled(true);
    light.release(7); // pressed elsewhere: nothing
    EXPECT_FALSE(light.isAnimating());
}

TEST(LensLightTest, TwoPointersRiseIn90MsAndFallIn200Ms)
{
    FakeClock clock;
    LensLight light(&clock);
    light.setInteractive(true);
    // Positions map to -1..1 on each axis as 2 * position / size - 1, so this press leans to (0.5,
    // -0.5) and the next one, at the bottom left corner, to (-1, 1).
    light.press(1, {75, 25}, {100, 100});
    light.press(2, {0, 100}, {100, 100});
    EXPECT_EQ(light.alignment(), QPointF(-1, 1));
    // Pointer 1 is outside the lens: 2 * 150 / 100 - 1 = 2 is clamped to 1. It also takes the
    // light over from pointer 2, since the latest event decides the lean.
    light.move(1, {150, 50}, {100, 100});
    EXPECT_EQ(light.alignment(), QPointF(1, 0));
    clock.advance(48ms);
    EXPECT_GT(light.value(), 0.5);
    EXPECT_LT(light.value(), 1.0);
    // 96 ms in all, just past the 90 ms rise, so the light is full and the animation has stopped
    // by itself.
    clock.advance(48ms);
    EXPECT_EQ(light.value(), 1.0);
    EXPECT_FALSE(light.isAnimating());

    light.release(1);
    EXPECT_EQ(light.target(), 1.0); // the second finger still holds it
    light.release(2);
    // Just under half of the 200 ms fall; the 112 ms that follow bring it to 208 and therefore to
    // zero.
    clock.advance(96ms);
    EXPECT_GT(light.value(), 0.0);
    clock.advance(112ms);
    EXPECT_EQ(light.value(), 0.0);
    EXPECT_EQ(light.alignment(), QPointF(1, 0)); // leans toward the last touch

    light.setEmphasized(true);
    clock.advance(100ms);
    // Emphasis without a press has a level of its own, 0.3, between resting and fully pressed.
    EXPECT_DOUBLE_EQ(light.value(), 0.3);
}

TEST(LensLightTest, JumpsUnderReducedMotionOrWithoutAnimations)
{
    FakeClock clock;
    LensLight light(&clock);
    light.setInteractive(true);
    light.setMotionAllowed(false);
    light.press(1, {1, 1}, {10, 10});
    // The clock has not moved since the press, so the full value can only come from a jump.
    EXPECT_EQ(light.value(), 1.0);
    EXPECT_FALSE(light.isAnimating());
    light.setEmphasized(true);
    light.release(1);
    // The release falls to the emphasized level and not to zero, again without any time passing.
    EXPECT_DOUBLE_EQ(light.value(), 0.3);

    light.setMotionAllowed(true);
    // Motion and animations are separate switches. Motion is allowed again here, so the jump that
    // follows is due to the second switch alone.
    light.setAnimationsEnabled(false);
    light.setEmphasized(false);
    EXPECT_EQ(light.value(), 0.0);
    // Going hidden mid-animation lands on the target at once.
    light.setAnimationsEnabled(true);
    light.press(1, {1, 1}, {10, 10});
    EXPECT_TRUE(light.isAnimating());
    // Stopping in the middle must end at the target and not freeze the light where it was: no time
    // has passed since the press, yet the value is 1.
    light.setMotionAllowed(false);
    EXPECT_EQ(light.value(), 1.0);
    EXPECT_FALSE(light.isAnimating());
}

// ---- motion loop -----------------------------------------------------------

TEST(MotionLoopTest, RestsAtZeroWhenMotionIsNotWantedAndResumes)
{
    FakeClock clock;
    PerformanceSettings performance;
    performance.setMode(M::balanced);
    QWidget root;
    root.setAttribute(Qt::WA_DontShowOnScreen);
    auto *media = new MediaSettings(&root);
    auto *host = new QWidget(&root);
    // Declared after root, so the loop is destroyed before its host, which root owns.
    MotionLoop loop(host, clock, &performance, 1000ms);
    EXPECT_FALSE(loop.isRunning()); // not shown yet
    root.show();
    // Lets the events that follow show() be handled, after which the loop can see that its host is
    // visible.
    QCoreApplication::processEvents();
    ASSERT_TRUE(loop.isRunning());
    clock.advance(400ms);
    // 400 ms of a 1000 ms period. The tolerance of 0.02 allows for 20 ms, so the value may lag by
    // a frame.
    EXPECT_NEAR(loop.value(), 0.4, 0.02);

    performance.setBatterySaverEnabled(true);
    performance.applyBatteryStatus(15, false); // low and not charging
    EXPECT_FALSE(loop.isRunning());
    // A stopped loop returns to 0 and does not hold the 0.4 it had reached, so still pictures look
    // the same whenever motion ends.
    EXPECT_EQ(loop.value(), 0.0);
    performance.applyBatteryStatus(15, true); // charging
    EXPECT_TRUE(loop.isRunning());

    performance.setMode(M::maximumOptimization);
    EXPECT_EQ(loop.value(), 0.0);
    // The mode is put back before reduced motion is set, so each check has a single reason for the
    // loop to stand still.
    performance.setMode(M::balanced);
    media->setReducedMotion(true);
    EXPECT_FALSE(loop.isRunning());
    media->setReducedMotion(false);
    clock.advance(1250ms);
    EXPECT_NEAR(loop.value(), 0.25, 0.02); // repeats

    loop.setReverse(true); // restarts from where it is (0.25)
    clock.advance(1250ms);
    // From 0.25 it takes 750 ms to reach 1, and the 500 ms left bring it back down to 0.5.
    EXPECT_NEAR(loop.value(), 0.5, 0.02); // up to 1 and on its way back
    loop.setPeriod(2000ms);
    clock.advance(500ms);
    // Changing the period also restarts from the current value, and upwards: 0.5 + 500 / 2000 =
    // 0.75. Had it kept falling it would read 0.25.
    EXPECT_NEAR(loop.value(), 0.75, 0.02);

    host->hide();
    QCoreApplication::processEvents();
    EXPECT_FALSE(loop.isRunning());
    EXPECT_EQ(loop.value(), 0.0);
}

// ---- unfold, ambient, stripes ----------------------------------------------

TEST(Unfold, ClipScaleAndCurves)
{
    const QSizeF box(200, 100);
    // At 0 the clip has no height but is already 55% wide: 110 of 200, placed against the right
    // edge, so it begins at 90.
    EXPECT_EQ(unfoldClip(box, 0, 1), QRectF(90, 0, 110, 0));
    EXPECT_EQ(unfoldClip(box, 0, 0), QRectF(90, 0, 110, 0)); // centred unfolds from the right
    // The width grows from 55% to 100%: 0.55 + 0.45 * 0.5 = 0.775, or 155 of 200. The height is
    // simply half of 100, and -1 holds the clip to the left.
    EXPECT_EQ(unfoldClip(box, 0.5, -1), QRectF(0, 0, 155, 50));
    // Fully open means no clip at all, not a clip as large as the box, so nothing drawn beyond the
    // box is cut off.
    EXPECT_FALSE(unfoldClip(box, 1, -1));
    EXPECT_DOUBLE_EQ(unfoldScale(0), 0.9);
    EXPECT_NEAR(unfoldCurve(0.5, true), 0.125, 1e-9);        // closing: ease-in cubic
    EXPECT_NEAR(unfoldCurve(0.5, false), 1 - 1.0 / 32, 1e-9); // opening: ease-out quint
}

TEST(Ambient, BlobsKeepColourAroundTheAccent)
{
    // The grey and the white have no saturation of their own, so they show that the blobs are
    // lifted to a minimum of 0.45 and do not turn grey.
    for (const QColor accent : {QColor(128, 128, 128), QColor(40, 120, 255), QColor(255, 255, 255)}) {
        for (bool dark : {true, false}) {
            const auto blobs = ambientBlobColors(accent, dark);
            for (const QColor &blob : blobs) {
                EXPECT_GE(blob.toHsl().hslSaturationF(), 0.45 - 0.01);
                EXPECT_NEAR(blob.toHsl().lightnessF(), dark ? 0.54 : 0.74, 0.01);
            }
            EXPECT_NEAR(blobs[1].alphaF(), dark ? 0.13 : 0.11, 0.005);
        }
    }
    const auto blue = ambientBlobColors(QColor::fromHsl(200, 200, 128), false);
    // The blobs are the accent's hue turned by fixed steps: 200 - 32 = 168 for the first and 200 +
    // 58 = 258 for the last one checked. One degree is allowed for rounding on the way through
    // RGB.
    EXPECT_NEAR(blue[0].toHsl().hslHue(), 168, 1);
    EXPECT_NEAR(blue[4].toHsl().hslHue(), 258, 1);
}

QImage stripes(double offset)
{
    QImage image(300, 60, QImage::Format_ARGB32_Premultiplied);
    // Black is the background on purpose: wherever the stripes fail to cover the image, the gap
    // test finds pure black.
    image.fill(Qt::black);
    QPainter painter(&image);
    paintMovingStripes(painter, image.size(), offset);
    return image;
}

TEST(Stripes, RepeatEvery128PixelsEitherWayWithoutGaps)
{
    EXPECT_EQ(stripes(0), stripes(128));
    // Offsets are equal when they differ by a multiple of 128: -50 + 128 = 78, and -300 + 3 * 128
    // = 84 on the next line.
    EXPECT_EQ(stripes(-50), stripes(78));
    EXPECT_EQ(stripes(-300), stripes(84));
    // A far negative and fractional offset, equal to 23.5 after eight periods, where rounding
    // could open a gap at the image's start or end.
    const QImage left = stripes(-1000.5);
    for (int x = 0; x < 300; x += 3)
        for (int y : {0, 30, 59})
            EXPECT_NE(left.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
    // Guards the equalities above, which would also hold if the offset were ignored.
    EXPECT_NE(stripes(0), stripes(10));
}

// ---- preview ---------------------------------------------------------------

TEST_F(Glass, DraggingThePreviewMovesTheStripesAndPressingLightsTheTile)
{
    root.resize(420, 200);
    auto *layout = new QVBoxLayout(&root);
    auto *preview = new LiquidGlassPreview;
    layout->addWidget(preview);
    layout->addStretch(1);
    root.show();
    QCoreApplication::processEvents();
    // Under reduced motion the light jumps, so it can be read at 1 right after the press and at 0
    // right after the release without advancing a clock.
    media->setReducedMotion(true);

    QWidget *stage = preview->stage();
    // The tile's centre in the stage's coordinates. The press uses the same point in the tile's
    // own coordinates, so the moves sent to the stage continue from where the press landed.
    const QPoint onTile = preview->tile()->geometry().center();
    // The press lands on the tile and reaches the stage, which drags.
    QTest::mousePress(preview->tile(), Qt::LeftButton, {}, preview->tile()->rect().center());
    EXPECT_EQ(preview->tile()->light().value(), 1.0);
    QTest::mouseMove(stage, onTile + QPoint(-40, 3));
    QTest::mouseMove(stage, onTile + QPoint(-70, 0));
    QTest::mouseRelease(stage, Qt::LeftButton, {}, onTile + QPoint(-70, 0));
    // The offset is the whole horizontal distance from the press, -70, not the sum of both
    // positions; the 3 pixels of vertical drift play no part.
    EXPECT_DOUBLE_EQ(preview->offset(), -70);
    EXPECT_EQ(preview->tile()->light().value(), 0.0);
}

// ---- screens ---------------------------------------------------------------

// The app bar over stripes, the preview and a menu unfolding, for people to
// look at; the pixels checked are the bar's edges.
TEST_F(Glass, Screens)
{
    struct Look {
        const char *name;
        std::optional<M> mode;
        std::optional<double> frost;
    };
    const Look looks[] = {{"beauty", M::maximumBeauty, std::nullopt},
                          {"balanced", M::balanced, std::nullopt},
                          {"optimization", M::maximumOptimization, std::nullopt},
                          {"off", std::nullopt, std::nullopt},
                          {"frosted", M::maximumBeauty, 0.6}};
    for (bool dark : {false, true}) {
        for (const Look &look : looks) {
            for (int width : {360, 900}) {
                // A separate window with its own scopes for each combination, not the fixture's
                // root, so nothing carries over from one look to the next. Two themes, five looks
                // and two widths give 20 pictures.
                QWidget window;
                window.setAttribute(Qt::WA_DontShowOnScreen);
                auto *media = new MediaSettings(&window);
                // Keeps the stripes at offset 0, which the comparison image painted below relies
                // on.
                media->setReducedMotion(true);
                auto *theme = new ThemeController(&window);
                theme->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
                theme->finishAnimation();
                auto *glass = new VelminaGlassScope(&window, &clock, &performance);
                glass->set(look.mode, look.frost);
                new GlassBackdrop(&window);
                auto *stripesBehind = new MovingBackdrop(&window);
                stripesBehind->setGeometry(0, 0, width, 140);
                auto *back = new QLabel(QStringLiteral("‹"));
                GlassAppBar *bar = GlassAppBar::withTitle(QStringLiteral("Оформление"), {}, back, false, &window);
                bar->setGeometry(0, 0, width, GlassAppBar::toolbarHeight);
                auto *preview = new LiquidGlassPreview(&window);
                preview->setGeometry(16, 160, width - 32, 170);
                window.resize(width, 340);
                window.show();
                QCoreApplication::processEvents();
                // The first arg() call fills the look and the theme together; the second then
                // fills the width in the place that is left.
                const QString name = QStringLiteral("glass_bar_%1_%2_%3")
                                         .arg(QString::fromLatin1(look.name), dark ? QStringLiteral("dark")
                                                                                   : QStringLiteral("light"))
                                         .arg(width);
                const QImage shot(velmina::testing::saveScreenshot(&window, name));
                ASSERT_FALSE(shot.isNull());
                // Below the bar the stripes show as they are.
                QImage plain(width, 140, QImage::Format_ARGB32_Premultiplied);
                plain.fill(Qt::transparent);
                {
                    // The inner block ends the painter before the image is read. The antialiasing
                    // hint is part of the match: without it, pixels on the edges of the stripes
                    // could differ from the widget's.
                    QPainter p(&plain);
                    p.setRenderHint(QPainter::Antialiasing);
                    paintMovingStripes(p, plain.size(), 0);
                }
                EXPECT_EQ(shot.pixel(width / 2, 100), plain.pixel(width / 2, 100)) << name.toStdString();
                if (look.mode && *look.mode != M::maximumOptimization) {
                    // Row 28 lies inside the bar, where the glass has to change the stripes. The
                    // optimization and off looks are left out, so nothing is claimed about their
                    // bars.
                    EXPECT_NE(shot.pixel(width / 2, 28), plain.pixel(width / 2, 28)) << name.toStdString();
                }
            }
        }
    }
}

TEST_F(Glass, AmbientAndUnfoldScreens)
{
    for (bool dark : {false, true}) {
        setDark(dark);
        auto *ambient = new VelminaAmbientBackground(&root);
        ambient->setGeometry(root.rect());
        // On the second pass root is already visible, and Qt leaves a child added to a visible
        // parent hidden until it is shown.
        ambient->show();
        root.show();
        velmina::testing::saveScreenshot(&root, dark ? QStringLiteral("glass_ambient_dark")
                                                     : QStringLiteral("glass_ambient_light"));
        EXPECT_EQ(ambient->paintsRendered(), 1);
        ambient->update();
        velmina::testing::saveScreenshot(ambient, QStringLiteral("glass_ambient_again"));
        // The second screenshot paints the widget again, but the count stays at 1 because the
        // blobs are drawn from the picture kept from the first time.
        EXPECT_EQ(ambient->paintsRendered(), 1); // static: painted once for a size and colours
        delete ambient;
    }

    setDark(false);
    auto *source = new MovingBackdrop(&root);
    source->setGeometry(root.rect());
    source->show();
    for (double value : {0.0, 0.5, 1.0}) {
        GlassSurfaceOptions options;
        options.borderRadius = CornerRadii::all(20);
        VelminaGlassSurface *menu = surfaceAt({200, 40, 240, 200}, options);
        auto *column = new QVBoxLayout(menu);
        for (const char *item : {"Ответить", "Копировать", "Переслать", "Удалить"})
            column->addWidget(new QLabel(QString::fromUtf8(item)));
        auto *unfold = new GlassUnfold(QPointF(1, -1));
        // The widget takes ownership of the effect, so deleting the menu at the end of the pass
        // deletes the effect and the labels too.
        menu->setGraphicsEffect(unfold);
        unfold->setValue(value, false);
        menu->show();
        root.show();
        QCoreApplication::processEvents();
        const QImage shot(velmina::testing::saveScreenshot(
            &root, QStringLiteral("glass_unfold_%1").arg(int(value * 10))));
        const QImage plain = [&] {
            QImage image(root.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            paintMovingStripes(p, image.size(), 0);
            return image;
        }();
        // Nothing shows at 0; the whole menu at 1.
        if (value != 0.5) {
            // Whether the pixel differs from the bare stripes must match whether the menu is fully
            // open. The point is near the bottom left, opposite the corner the menu unfolds from,
            // yet inside the rounded shape: it is about 7 from the corner circle's centre, with a
            // radius of 20. The value 0.5 only produces a picture.
            EXPECT_EQ(shot.pixel(215, 225) != plain.pixel(215, 225), value == 1.0) << value;
        }
        delete menu;
    }
}

} // namespace
