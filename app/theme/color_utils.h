#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <optional>
#include <vector>

namespace velmina {

// Relative luminance as WCAG 2 defines it (0 for black, 1 for white).
double relativeLuminance(const QColor &color);

// (Lmax + 0.05) / (Lmin + 0.05) of the two colours.
double contrastRatio(const QColor &a, const QColor &b);

// White or black, whichever contrasts more with the colour; white on a tie.
QColor readableTextOn(const QColor &background);

// "#RRGGBB" or "RRGGBB" with blanks around; six digits only, alpha 0xFF.
std::optional<QColor> colorFromHex(const QString &text);

// "#" and six upper-case digits of red, green and blue; alpha is dropped.
QString colorToHex(const QColor &color);

// The colour with its alpha replaced by the opacity (0..1).
QColor withOpacity(const QColor &color, double opacity);

// The foreground drawn over the background, by the foreground's alpha.
QColor alphaBlend(const QColor &foreground, const QColor &background);

// Hue in degrees (0..360), saturation and lightness in 0..1.
struct HslColor {
    double hue = 0;
    double saturation = 0;
    double lightness = 0;
    int alpha = 255;
};
HslColor toHsl(const QColor &color);
// The hue is wrapped into 0..360, saturation and lightness clamped to 0..1.
QColor fromHsl(double hue, double saturation, double lightness, int alpha = 255);

// Every channel (alpha too) moved from `from` toward `to` by t.
QColor lerpColor(const QColor &from, const QColor &to, double t);

// Surfaces: lightness moved in 0.01 steps until the luminance reaches 0.55
// (light base) or falls to 0.12 (dark base); white or black after 101 tries.
QColor clampSurfaceTone(const QColor &color, bool darkBase);

// Text-like colours: lightness moved in 0.01 steps until the contrast with
// every background is at least 4.5. The first background decides whether
// the colour gets darker (luminance >= 0.4) or lighter.
QColor ensureContrast(const QColor &color, const std::vector<QColor> &backgrounds);

} // namespace velmina
