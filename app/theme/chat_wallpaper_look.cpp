/*
 * Derives the colours that go with a wallpaper: those of its pattern, a default look grown from an
 * accent colour, and the chat bubbles on top. Dark and light specs take separate paths in each of
 * these. Specs can also serve as hash keys, so equality and `qHash` must go on reading the same
 * fields in the same form.
 */
#include "theme/chat_wallpaper_look.h"

#include "theme/color_utils.h"

#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

// Compares the 8-bit ARGB values, the same form `qHash` feeds in; lists of unequal length differ.
bool sameColors(const QList<QColor> &a, const QList<QColor> &b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const QColor &x, const QColor &y) { return x.rgba() == y.rgba(); });
}

} // namespace

QString ChatWallpaperSpec::assetPath() const { return QStringLiteral("assets/wallpapers/") + artwork + QStringLiteral(".svg"); }

QList<QColor> ChatWallpaperSpec::patternColors() const
{
    if (isDark)
        return glowColors;
    QList<QColor> shaded;
    for (const QColor &c : glowColors)
        shaded.append(shadeColor(c, 0.26, 0.12));
    return shaded;
}

bool ChatWallpaperSpec::operator==(const ChatWallpaperSpec &other) const
{
    return artwork == other.artwork && isDark == other.isDark && patternOpacity == other.patternOpacity &&
        sameColors(glowColors, other.glowColors) && sameColors(baseColors, other.baseColors);
}

size_t qHash(const ChatWallpaperSpec &spec, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, spec.artwork);
    seed = combine(seed, spec.isDark);
    // Equal specs have equal opacities, and +0 and -0 compare equal.
    seed = combine(seed, spec.patternOpacity == 0 ? 0.0 : spec.patternOpacity);
    for (const QColor &c : spec.glowColors)
        seed = combine(seed, c.rgba());
    // The length keeps the two lists apart: glow {a, b} with base {c} would otherwise hash like
    // glow {a} with base {b, c}.
    seed = combine(seed, spec.glowColors.size());
    for (const QColor &c : spec.baseColors)
        seed = combine(seed, c.rgba());
    return seed;
}

QColor shadeColor(const QColor &color, double darken, double saturate)
{
    // A lightness of 0.85 with `darken` 0.26 becomes 0.59; the sums are passed on without a clamp
    // here.
    const HslColor hsl = toHsl(color);
    return fromHsl(hsl.hue, hsl.saturation + saturate, hsl.lightness - darken, hsl.alpha);
}

ChatWallpaperSpec defaultWallpaperSpec(const QColor &background, bool dark, const QString &artwork, const QColor &accent)
{
    const HslColor a = toHsl(accent);
    const double h = a.hue;
    // A grey accent is lifted to 0.45 and a vivid one capped: 0.5 gives 0.625, 0.8 gives 0.75.
    const double s = std::clamp(a.saturation * 1.25, 0.45, 0.75);
    ChatWallpaperSpec spec;
    spec.artwork = artwork;
    spec.isDark = dark;
    if (dark) {
        // The hue offsets are not wrapped here: an accent hue of 350 asks `fromHsl` for 380.
        spec.baseColors = {lerpColor(background, fromHsl(h, 0.5 * s, 0.16), 0.35),
                           lerpColor(background, fromHsl(h + 30, 0.5 * s, 0.2), 0.45)};
        spec.glowColors = {fromHsl(h, 0.9 * s, 0.66), fromHsl(h + 10, 0.8 * s, 0.7), fromHsl(h - 12, 0.8 * s, 0.64),
                           fromHsl(h + 20, 0.7 * s, 0.68)};
        spec.patternOpacity = 0.36;
    } else {
        // `background` plays no part in a light look, and `baseColors` stays empty.
        spec.glowColors = {fromHsl(h, s, 0.85), fromHsl(h + 10, 0.95 * s, 0.8), fromHsl(h - 12, 0.8 * s, 0.88),
                           fromHsl(h + 20, 0.85 * s, 0.83)};
        spec.patternOpacity = 0.4;
    }
    return spec;
}

ChatWallpaperBubbles ChatWallpaperBubbles::forTheme(const ChatWallpaperSpec &spec)
{
    const QColor white(Qt::white);
    const QColor glow0 = spec.glowColors.value(0), glow1 = spec.glowColors.value(1);
    if (!spec.isDark)
        return {white, lerpColor(glow1, white, 0.58), QColor::fromRgba(0xFF162434), shadeColor(glow1, 0.34, 0.18)};
    // Missing ends are filled in turn: the first from the glow, the second from the first.
    const QColor base0 = spec.baseColors.value(0, glow0), base1 = spec.baseColors.value(1, base0);
    // Integer steps: 0.34 - 17 × 0.02 lands on zero exactly, so the loop
    // never takes an eighteenth step through rounding.
    int steps = 17;
    // Starts with a 34 % share of glow and gives up 2 % at a time until white text reaches a
    // contrast of 4.6; passing at 15 steps means a 30 % share. At zero steps `base1` itself is
    // taken, whatever its contrast.
    QColor outgoing = lerpColor(base1, glow0, steps * 0.02);
    while (steps > 0 && contrastRatio(white, outgoing) < 4.6) {
        --steps;
        outgoing = lerpColor(base1, glow0, steps * 0.02);
    }
    return {lerpColor(base0, white, 0.07), outgoing, white, glow0};
}

} // namespace velmina
