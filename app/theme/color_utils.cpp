/*
 * Converts colours between 8-bit channels, hex text and HSL, mixes them, and shifts their
 * lightness until a luminance or contrast target is met. The functions share no state. The
 * adjusting ones work on the private Hsl value: Hsl::of takes a colour apart, step moves only the
 * lightness and toColor rounds back to 8-bit channels. Both search loops measure that rounded
 * candidate, so the colour they return is the one that passed the test.
 */
#include "theme/color_utils.h"

#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

// Undoes the sRGB transfer curve for one 0..255 channel, since luminance is a weighted sum of
// linear light. Values up to 10 (10 / 255 = 0.0392) take the straight segment, values from 11 on
// the power curve.
double linearChannel(int value)
{
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Hue in degrees, saturation and lightness in 0..1; alpha kept aside.
struct Hsl {
    double hue = 0;
    double saturation = 0;
    double lightness = 0;
    int alpha = 255;

    static Hsl of(const QColor &color)
    {
        const double r = color.red() / 255.0, g = color.green() / 255.0, b = color.blue() / 255.0;
        const double max = std::max({r, g, b}), min = std::min({r, g, b});
        const double delta = max - min;
        Hsl hsl;
        hsl.alpha = color.alpha();
        if (delta > 0) {
            // The largest channel picks the 120 degree sector, centred on red at 0, green at 120
            // and blue at 240; the difference of the other two moves the hue up to 60 degrees
            // either way.
            if (max == r)
                hsl.hue = 60 * std::fmod((g - b) / delta, 6.0);
            else if (max == g)
                hsl.hue = 60 * ((b - r) / delta + 2);
            else
                hsl.hue = 60 * ((r - g) / delta + 4);
            // fmod keeps the sign of its dividend, so a red with more blue than green comes out
            // negative: (255, 0, 128) gives -30.1, wrapped to 329.9.
            if (hsl.hue < 0)
                hsl.hue += 360;
        }
        hsl.lightness = (max + min) / 2;
        // Greys (black and white included) have no saturation; the formula
        // would divide zero by zero for them.
        const double spread = 1.0 - std::abs(2 * hsl.lightness - 1);
        hsl.saturation = delta <= 0 || spread <= 0 ? 0.0 : std::clamp(delta / spread, 0.0, 1.0);
        return hsl;
    }

    // Chroma is the distance between the largest and smallest channel, secondary the middle one,
    // and match lifts all three to the wanted lightness. Hue 30, saturation 1, lightness 0.5 gives
    // chroma 1, secondary 0.5 and match 0, so (255, 128, 0).
    QColor toColor() const
    {
        const double chroma = (1 - std::abs(2 * lightness - 1)) * saturation;
        const double secondary = chroma * (1 - std::abs(std::fmod(hue / 60, 2.0) - 1));
        const double match = lightness - chroma / 2;
        double r = 0, g = 0, b = 0;
        if (hue < 60) {
            r = chroma; g = secondary;
        } else if (hue < 120) {
            r = secondary; g = chroma;
        } else if (hue < 180) {
            g = chroma; b = secondary;
        } else if (hue < 240) {
            g = secondary; b = chroma;
        } else if (hue < 300) {
            r = secondary; b = chroma;
        } else {
            r = chroma; b = secondary;
        }
        auto channel = [match](double v) { return std::clamp(static_cast<int>(std::lround((v + match) * 255)), 0, 255); };
        return QColor(channel(r), channel(g), channel(b), alpha);
    }

    // Stops at 0 and 1, so further steps at either end leave the colour as it is.
    void step(double by) { lightness = std::clamp(lightness + by, 0.0, 1.0); }
};

// The lowest contrast against the list. The start value lies far above the highest possible ratio
// of 21; an empty list would return it and pass any test, which is why ensureContrast handles that
// case first.
double worstContrast(const QColor &color, const std::vector<QColor> &backgrounds)
{
    double worst = 1e9;
    for (const QColor &bg : backgrounds)
        worst = std::min(worst, contrastRatio(color, bg));
    return worst;
}

} // namespace

HslColor toHsl(const QColor &color)
{
    const Hsl hsl = Hsl::of(color);
    return {hsl.hue, hsl.saturation, hsl.lightness, hsl.alpha};
}

QColor fromHsl(double hue, double saturation, double lightness, int alpha)
{
    Hsl hsl;
    // The second fmod is for negative hues: -30 becomes 330, and 390 becomes 30. The result stays
    // below 360, as toColor's sectors expect.
    hsl.hue = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0);
    hsl.saturation = std::clamp(saturation, 0.0, 1.0);
    hsl.lightness = std::clamp(lightness, 0.0, 1.0);
    hsl.alpha = alpha;
    return hsl.toColor();
}

double relativeLuminance(const QColor &color)
{
    return 0.2126 * linearChannel(color.red()) + 0.7152 * linearChannel(color.green())
        + 0.0722 * linearChannel(color.blue());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // The 0.05 keeps the divisor above zero for black. The ratio runs from 1 to 21 and does not
    // depend on the argument order.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableTextOn(const QColor &background)
{
    const QColor white(Qt::white), black(Qt::black);
    return contrastRatio(white, background) >= contrastRatio(black, background) ? white : black;
}

std::optional<QColor> colorFromHex(const QString &text)
{
    QString hex = text.trimmed();
    if (hex.startsWith(QLatin1Char('#')))
        hex.remove(0, 1);
    // Just one leading # has been removed, so a second one counts as a character here and fails
    // the digit test below.
    if (hex.size() != 6)
        return std::nullopt;
    // toUInt would also take a sign or "0x"; only plain digits are a colour.
    const bool digitsOnly = std::all_of(hex.cbegin(), hex.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
    });
    if (!digitsOnly)
        return std::nullopt;
    const uint rgb = hex.toUInt(nullptr, 16);
    return QColor::fromRgb(0xFF000000u | rgb);
}

QString colorToHex(const QColor &color)
{
    // The zero padding keeps leading zeros: pure blue is ff as a number and becomes #0000FF.
    return QStringLiteral("#%1").arg(color.rgb() & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

QColor withOpacity(const QColor &color, double opacity)
{
    QColor c = color;
    c.setAlpha(std::clamp(static_cast<int>(std::lround(opacity * 255)), 0, 255));
    return c;
}

QColor alphaBlend(const QColor &foreground, const QColor &background)
{
    const int alpha = foreground.alpha();
    // Besides being a shortcut, this keeps outAlpha below from being zero when both colours are
    // fully transparent.
    if (alpha == 0)
        return background;
    const int inverse = 255 - alpha;
    int backAlpha = background.alpha();
    if (backAlpha == 255) {
        // Adding 127 before the integer division rounds to the nearest value instead of down.
        auto mix = [&](int f, int b) { return (alpha * f + inverse * b + 127) / 255; };
        return QColor(mix(foreground.red(), background.red()), mix(foreground.green(), background.green()),
                      mix(foreground.blue(), background.blue()));
    }
    // The background counts only as far as the foreground lets it through: 128 over 128 leaves
    // (128 * 127 + 127) / 255 = 64, for a total alpha of 192. The channels are then averaged by
    // these two alphas, because QColor's channels are not premultiplied.
    backAlpha = (backAlpha * inverse + 127) / 255;
    const int outAlpha = alpha + backAlpha;
    auto mix = [&](int f, int b) { return (f * alpha + b * backAlpha + outAlpha / 2) / outAlpha; };
    return QColor(mix(foreground.red(), background.red()), mix(foreground.green(), background.green()),
                  mix(foreground.blue(), background.blue()), outAlpha);
}

QColor lerpColor(const QColor &from, const QColor &to, double t)
{
    // t is not limited: a value outside 0..1 extrapolates, and only the resulting channel is
    // clamped.
    auto mix = [t](int a, int b) { return std::clamp(static_cast<int>(std::lround(a + (b - a) * t)), 0, 255); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()),
                  mix(from.alpha(), to.alpha()));
}

QColor clampSurfaceTone(const QColor &color, bool darkBase)
{
    Hsl hsl = Hsl::of(color);
    // The first try is the unmoved colour; the 100 steps after it span the whole lightness range.
    // White on a dark base stops at lightness 0.38, which is (97, 97, 97) with a luminance just
    // under 0.12.
    for (int i = 0; i < 101; ++i) {
        const QColor candidate = hsl.toColor();
        const double lum = relativeLuminance(candidate);
        if (darkBase ? lum <= 0.12 : lum >= 0.55)
            return candidate;
        hsl.step(darkBase ? -0.01 : 0.01);
    }
    return darkBase ? QColor(Qt::black) : QColor(Qt::white);
}

QColor ensureContrast(const QColor &color, const std::vector<QColor> &backgrounds)
{
    if (backgrounds.empty())
        return color;
    const bool darker = relativeLuminance(backgrounds.front()) >= 0.4;
    Hsl hsl = Hsl::of(color);
    // Grey (128, 128, 128) on white starts at a contrast of about 3.9 and darkens for four steps
    // to (118, 118, 118), which reaches 4.54.
    for (int i = 0; i < 101; ++i) {
        const QColor candidate = hsl.toColor();
        if (worstContrast(candidate, backgrounds) >= 4.5)
            return candidate;
        hsl.step(darker ? -0.01 : 0.01);
    }
    const QColor white(Qt::white), black(Qt::black);
    // The chosen direction can run out before 4.5 is reached. Over a background of luminance 0.3
    // the colour gets lighter, but even white gives only 1.05 / 0.35 = 3; black gives 0.35 / 0.05
    // = 7 and is returned.
    return worstContrast(white, backgrounds) >= worstContrast(black, backgrounds) ? white : black;
}

} // namespace velmina
