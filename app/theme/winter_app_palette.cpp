/*
 * Holds the winter colour sets as constants and builds an ordinary app palette from each, mixing
 * further roles out of the listed colours. The enum value serves as index into both the table and
 * the built list, so their order has to follow WinterPalette. paletteInUse then decides whether
 * such a palette or the person's own applies.
 */
#include "theme/winter_app_palette.h"

#include "l10n/tr.h"

#include <algorithm>
#include <array>
#include <vector>

namespace velmina {

namespace {

struct WinterColors {
    // Becomes the palette's id, whereas the displayed name is the same for every row.
    const char *id;
    QRgb accent;
    QRgb darkAccent;
    std::array<QRgb, 4> light; // background, surface, incoming, outgoing
    std::array<QRgb, 4> dark;
};

// Rows are found by position, without a range check: a new WinterPalette value needs its row at
// the matching place.
constexpr WinterColors kWinterColors[] = {
    {"winter", 0x36685F, 0x9DD8C4, {0xF4F8F7, 0xE8F0EE, 0xF0F6F5, 0xDBEDE5}, {0x141F24, 0x202F33, 0x223238, 0x28453F}},
    {"winter_ice", 0x2F6690, 0x9CCBF0, {0xF3F8FC, 0xE5EFF7, 0xEEF5FA, 0xD6E8F6}, {0x111C26, 0x1C2B38, 0x1E2F3D, 0x224560}},
    {"winter_berry", 0x9B3B4B, 0xF3AEB6, {0xFBF6F5, 0xF4E9E7, 0xF8F0EE, 0xF3DAD9}, {0x221619, 0x312125, 0x35252A, 0x55303A}},
    {"winter_cocoa", 0x7C5238, 0xE5BF9B, {0xFAF6F1, 0xF1E8DE, 0xF6EFE7, 0xEBDCCB}, {0x1F1915, 0x2D2520, 0x322A24, 0x4A382B}},
    {"winter_violet", 0x5B4B9A, 0xC0B4F5, {0xF7F6FC, 0xECEAF6, 0xF2F0FA, 0xE0DBF4}, {0x17152A, 0x23203A, 0x272442, 0x3A3366}},
};

// The table leaves out alpha; 0x36685F comes out as the opaque 0xFF36685F.
QColor opaqueRgb(QRgb rgb) { return QColor::fromRgb(rgb | 0xFF000000u); }

// Channel by channel, kept fractional so the theme builder rounds once.
QColor winterMix(const QColor &a, const QColor &b, double t)
{
    // t runs from 0 (all a) to 1 (all b). A channel of 0x20 moved 0.05 towards white becomes about
    // 43.15 of 255.
    auto lerp = [t](float x, float y) { return std::clamp(x + (y - x) * static_cast<float>(t), 0.0f, 1.0f); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                            lerp(a.alphaF(), b.alphaF()));
}

AppColorPalette buildWinterPalette(const WinterColors &c)
{
    const QColor white = Qt::white;
    const QColor background = opaqueRgb(c.light[0]), surface = opaqueRgb(c.light[1]);
    const QColor darkBackground = opaqueRgb(c.dark[0]), darkSurface = opaqueRgb(c.dark[1]);
    AppColorPalette::Fields f;
    f.id = QString::fromLatin1(c.id);
    f.name = l10n::tr(QStringLiteral("Зимняя"));
    f.accent = opaqueRgb(c.accent);
    f.background = background;
    f.surface = surface;
    f.incoming = opaqueRgb(c.light[2]);
    f.outgoing = opaqueRgb(c.light[3]);
    f.darkBackground = darkBackground;
    f.darkSurface = darkSurface;
    f.darkIncoming = opaqueRgb(c.dark[2]);
    f.darkOutgoing = opaqueRgb(c.dark[3]);
    // The border reads f.accent, so the accent must be filled in before this list.
    f.lightExtra = {
        {PaletteRole::raised, winterMix(background, white, 0.55)},
        {PaletteRole::sidebar, winterMix(background, surface, 0.55)},
        {PaletteRole::input, winterMix(surface, background, 0.2)},
        {PaletteRole::border, winterMix(surface, f.accent, 0.12)},
        {PaletteRole::danger, opaqueRgb(0xAD4842)},
    };
    // f.accent holds the light accent, so the dark one goes in here. Raised, input and border are
    // mixed towards white to stand out from the dark surface.
    f.darkExtra = {
        {PaletteRole::accent, opaqueRgb(c.darkAccent)},
        {PaletteRole::raised, winterMix(darkSurface, white, 0.05)},
        {PaletteRole::sidebar, winterMix(darkBackground, darkSurface, 0.4)},
        {PaletteRole::input, winterMix(darkSurface, white, 0.02)},
        {PaletteRole::border, winterMix(darkSurface, white, 0.1)},
        {PaletteRole::danger, opaqueRgb(0xFFA9A1)},
    };
    return AppColorPalette(std::move(f));
}

} // namespace

const AppColorPalette &winterAppPalette(WinterPalette palette)
{
    // Built once, so that every read hands the theme the same palette (and
    // its resolution cache); the name takes the language of the first read.
    static const std::vector<AppColorPalette> palettes = [] {
        std::vector<AppColorPalette> all;
        for (const WinterColors &c : kWinterColors)
            all.push_back(buildWinterPalette(c));
        return all;
    }();
    // The vector doesn't change after it is built, so the reference stays valid until the program
    // ends.
    return palettes[static_cast<size_t>(palette)];
}

QColor winterPaletteSample(WinterPalette palette, bool dark)
{
    // Reads the table directly, so showing samples neither builds the palettes nor settles the
    // language of their names.
    const WinterColors &c = kWinterColors[static_cast<int>(palette)];
    return opaqueRgb(dark ? c.dark[0] : c.light[0]);
}

AppColorPalette paletteInUse(const WinterThemePreferences *winter, const AppColorPalette &own)
{
    // winter may be null, which gives the person's own palette. The result is a copy either way.
    if (winter && winter->active() && winter->option(WinterSwitch::colors))
        return winterAppPalette(winter->paletteStyle());
    return own;
}

} // namespace velmina
