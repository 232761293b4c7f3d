/*
 * Holds the colour arithmetic, the base palettes, the roles worked out from them and the text
 * scale to exact values. The roles build on the rest: VelminaColors takes one from its explicit
 * web palette, else from the base palette whose page colour equals its own, else from its own
 * colours through the blending and contrast functions. Most colours are compared as packed ARGB,
 * so a change of rounding by a single step shows up. The tests share no changing state: those that
 * alter a VelminaColors work on a copy of the fallback set.
 */
#include "theme/color_utils.h"
#include "support/test_values.h"
#include "theme/media_settings.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_web_palette.h"

#include <gtest/gtest.h>

using namespace velmina;

namespace {

using velmina::testing::argb;

// readableTextOn takes whichever of white and black has the higher contrast. On 757575 white wins
// by 4.61 to 4.56; one step lighter, on 767676, it is about 4.54 to 4.62 and black wins.
TEST(Contrast, GreyAtTheBoundaryPicksWhiteThenBlack)
{
    EXPECT_NEAR(contrastRatio(Qt::white, argb(0xFF757575)), 4.61, 0.01);
    EXPECT_NEAR(contrastRatio(Qt::black, argb(0xFF757575)), 4.56, 0.01);
    EXPECT_EQ(readableTextOn(argb(0xFF757575)).rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(readableTextOn(argb(0xFF767676)).rgba(), 0xFF000000u);
    // The largest ratio there is: (1 + 0.05) / (0 + 0.05) = 21.
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
    // The lighter colour is divided by the darker whatever the order of the arguments, so callers
    // need not sort them.
    EXPECT_DOUBLE_EQ(contrastRatio(argb(0xFF355B7B), argb(0xFFFBFCFE)), contrastRatio(argb(0xFFFBFCFE), argb(0xFF355B7B)));
}

// Space around the text and one leading # are dropped; what is left must be six hex digits.
// "+1B2C3" and "0x1B2C" are six characters long and Qt's own number parsing would take them as
// hex, so each character has to be checked.
TEST(ColorFromHex, AcceptsSixDigitsOnly)
{
    struct Case {
        const char *text;
        std::optional<QRgb> expected;
    };
    const Case cases[] = {
        {"#A1B2C3", 0xFFA1B2C3}, {"  #a1b2c3\t", 0xFFA1B2C3}, {"a1B2c3", 0xFFA1B2C3}, {"#000000", 0xFF000000},
        {"#A1B2C3FF", std::nullopt}, {"#A1B2C", std::nullopt}, {"##A1B2C3", std::nullopt}, {"", std::nullopt},
        {"#GGGGGG", std::nullopt}, {"+1B2C3", std::nullopt}, {"0x1B2C", std::nullopt}, {"# A1B2C3", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto color = colorFromHex(QString::fromLatin1(c.text));
        // Stops at the first case that disagrees, since the comparison below reads both values.
        ASSERT_EQ(color.has_value(), c.expected.has_value()) << c.text;
        if (color) {
            EXPECT_EQ(color->rgba(), *c.expected) << c.text;
        }
    }
}

// The alpha 0x10 is dropped and the green 0x01 keeps its zero. Going to text and back therefore
// returns the same colour only for an opaque one.
TEST(ColorToHex, UpperCaseZeroPaddedWithoutAlpha)
{
    EXPECT_EQ(colorToHex(QColor(0x80, 0x01, 0x0A, 0x10)), QStringLiteral("#80010A"));
    EXPECT_EQ(colorToHex(argb(0xFF000000)), QStringLiteral("#000000"));
    EXPECT_EQ(colorFromHex(colorToHex(argb(0xFF355B7B)))->rgba(), 0xFF355B7Bu);
}

// Black at 40 % leaves 0.6 of the white: 255 * 0.6 = 153, which is 0x99.
TEST(ColorMixing, CompositesAndInterpolatesPerChannel)
{
    // 40 % black over white.
    EXPECT_EQ(alphaBlend(withOpacity(Qt::black, 0.4), Qt::white).rgba(), 0xFF999999u);
    EXPECT_EQ(alphaBlend(Qt::transparent, argb(0xFF123456)).rgba(), 0xFF123456u);
    // Alpha is mixed like the other channels, without premultiplying: halfway from 0 to 255 is
    // 127.5, which rounds up to 0x80 in all four.
    EXPECT_EQ(lerpColor(argb(0x00000000), argb(0xFFFFFFFF), 0.5).rgba(), 0x80808080u);
    EXPECT_EQ(lerpColor(argb(0xFF102030), argb(0xFF304050), 0.0).rgba(), 0xFF102030u);
    EXPECT_EQ(lerpColor(argb(0xFF102030), argb(0xFF304050), 1.0).rgba(), 0xFF304050u);
}

// An id that is not matched exactly, such as "DARK" or "system", gives the light palette instead
// of an error. "system" must therefore be turned into a real theme before the look-up.
TEST(BasePalettes, ForThemeIsExactAndCaseSensitive)
{
    EXPECT_EQ(VelminaWebPalette::forTheme(QStringLiteral("neon")).background.rgba(), 0xFF1B1E21u);
    EXPECT_EQ(VelminaWebPalette::forTheme(QStringLiteral("sunset")).accent.rgba(), 0xFFBBC7D7u);
    EXPECT_EQ(VelminaWebPalette::forTheme(QStringLiteral("DARK")).background.rgba(), 0xFFFBFCFEu);
    EXPECT_EQ(VelminaWebPalette::forTheme(QStringLiteral("system")).background.rgba(), 0xFFFBFCFEu);
    // Compared by address: each base palette is a single object, and matching() points at it. It
    // goes by the exact page colour, and one that belongs to no base gives null.
    EXPECT_EQ(VelminaWebPalette::matching(argb(0xFF242A2B)), &VelminaWebPalette::forest());
    EXPECT_EQ(VelminaWebPalette::matching(argb(0xFFF5F6F5)), nullptr);
    // Only light is light.
    for (const char *id : kBasePaletteIds) {
        // The luminance leaves a wide gap between light, near 0.97, and the others, below 0.03. A
        // new base in between would fail here.
        const double lum = relativeLuminance(VelminaWebPalette::forTheme(QString::fromLatin1(id)).background);
        if (QLatin1String(id) == QLatin1String("light"))
            EXPECT_NEAR(lum, 0.97, 0.01);
        else
            EXPECT_LT(lum, 0.03) << id;
    }
    // A base may leave a role unset; VelminaColors then has to supply it, as the tests below show
    // for success.
    EXPECT_FALSE(VelminaWebPalette::light().success.has_value());
    EXPECT_EQ(VelminaWebPalette::light().scrim.rgba(), 0x3D161E26u);
}

// With no web palette and no base for its page colour, the set answers from its own colours.
// Danger and success come out the same here, so this set does not tell them apart by colour.
TEST(VelminaColorsTest, FallbackSetReadsEveryRoleFromItsOwnColours)
{
    const VelminaColors &c = VelminaColors::fallback();
    EXPECT_FALSE(c.web().has_value());
    EXPECT_EQ(c.raised().rgba(), 0xFFE9EDECu);
    EXPECT_EQ(c.sidebar().rgba(), 0xFFE6E9E7u);
    EXPECT_EQ(c.input().rgba(), 0xFFE9EDECu);
    EXPECT_EQ(c.mutedText().rgba(), 0xFF5D6770u);
    EXPECT_EQ(c.danger().rgba(), 0xFF5263D6u);
    EXPECT_EQ(c.success().rgba(), 0xFF5263D6u);
    EXPECT_EQ(c.onPrimary().rgba(), readableTextOn(c.accent).rgba());
    // Black at 40 %: 255 * 0.4 = 102.
    EXPECT_EQ(c.scrim().rgba(), qRgba(0, 0, 0, 102));
    EXPECT_EQ(c.subtle().rgba(), alphaBlend(withOpacity(c.accent, 0.12), c.surface).rgba());
    EXPECT_EQ(c.incomingText().rgba(), readableTextOn(c.msgIn).rgba());
}

// Changing the page colour alone switches the roles to the base that has this background. The
// match is made when a role is read, so no other call is needed after the change.
TEST(VelminaColorsTest, FindsItsBaseByPageColourWhenItHasNoWebPalette)
{
    VelminaColors c = VelminaColors::fallback();
    c.bgBody = argb(0xFF232425);
    EXPECT_EQ(c.danger().rgba(), 0xFFFFA39Cu);
    EXPECT_EQ(c.raised().rgba(), 0xFF363A3Eu);
    EXPECT_EQ(c.scrim().rgba(), 0x940C1218u);
    // The base lacks success and onPrimary: those still fall back.
    EXPECT_EQ(c.success().rgba(), c.accent.rgba());
    EXPECT_EQ(c.onPrimary().rgba(), readableTextOn(c.accent).rgba());
    // An explicit web palette wins over the page colour.
    c.webPalette = VelminaWebPalette::light();
    // bgBody still matches the other base here; the danger colour comes from light all the same.
    EXPECT_EQ(c.danger().rgba(), 0xFFB93A32u);
}

// Fields left out of the argument keep their old value: msgIn is not named, and so is not cleared.
// The web palette is carried along, so the roles of the copy still come from it.
TEST(VelminaColorsTest, CopyWithChangesOnlyTheBubbleColours)
{
    VelminaColors c = VelminaColors::fallback();
    c.webPalette = VelminaWebPalette::dark();
    const VelminaColors d = c.copyWith({.msgOut = argb(0xFF112233), .textMsgOut = argb(0xFFFFFFFF)});
    EXPECT_EQ(d.msgOut.rgba(), 0xFF112233u);
    EXPECT_EQ(d.msgIn.rgba(), c.msgIn.rgba());
    EXPECT_EQ(d.accent.rgba(), c.accent.rgba());
    EXPECT_TRUE(d.webPalette == c.webPalette);
}

TEST(VelminaColorsTest, LerpMixesColoursAndSwitchesPaletteHalfway)
{
    VelminaColors a = VelminaColors::fallback();
    a.webPalette = VelminaWebPalette::light();
    a.accent = argb(0xFF000000);
    VelminaColors b = VelminaColors::fallback();
    b.webPalette = VelminaWebPalette::dark();
    b.accent = argb(0xFFFFFFFF);
    EXPECT_TRUE(*a.lerp(b, 0.49).webPalette == VelminaWebPalette::light());
    EXPECT_TRUE(*a.lerp(b, 0.5).webPalette == VelminaWebPalette::dark());
    EXPECT_EQ(a.lerp(b, 0.5).accent.rgba(), 0xFF808080u);
    EXPECT_EQ(a.lerp(b, 1.0).accent.rgba(), 0xFFFFFFFFu);
}

TEST(TextScalerTest, MultipliesAndClamps)
{
    struct Case {
        double system, app, zoom, factor;
    };
    const Case cases[] = {{1, 1, 1, 1}, {1.25, 1.2, 1, 1.5}, {2, 2, 1, 2.4}, {0.5, 1, 1, 0.7}, {1, 0.9, 0.8, 0.72}};
    for (const Case &c : cases) {
        const TextScaler s{c.system, c.app, c.zoom};
        EXPECT_NEAR(s.factor(), c.factor, 1e-9);
        EXPECT_NEAR(s.scale(20), 20 * c.factor, 1e-9);
    }
}

} // namespace
