#pragma once

// One patterned chat wallpaper as a value, and the bubble colours that go
// with it.

#include <QtCore/QHashFunctions>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>

namespace velmina {

struct ChatWallpaperSpec {
    // The pattern picture's name (see assetPath).
    QString artwork;
    // A dark wallpaper: a two-colour base, faint glows, a dark chat theme.
    bool isDark = false;
    // Four colours, in the order of the painter's glow places.
    QList<QColor> glowColors;
    // Dark: the diagonal base from the top left to the bottom right; light: empty.
    QList<QColor> baseColors;
    double patternOpacity = 0.4;

    // The pattern picture in the app's resources.
    QString assetPath() const;
    // The strokes' colours: the glows of a dark wallpaper; a light one's
    // glows darkened by 0.26 and saturated by 0.12.
    QList<QColor> patternColors() const;

    // Colours compare by their ARGB value; a NaN opacity is never equal.
    bool operator==(const ChatWallpaperSpec &other) const;
};

size_t qHash(const ChatWallpaperSpec &spec, size_t seed = 0) noexcept;

// Lightness lowered by `darken`, saturation raised by `saturate`, both
// clamped to 0..1; hue and alpha kept.
QColor shadeColor(const QColor &color, double darken, double saturate);

// The app's own patterned look, built from the theme's background and
// accent colours.
ChatWallpaperSpec defaultWallpaperSpec(const QColor &background, bool dark, const QString &artwork, const QColor &accent);

struct ChatWallpaperBubbles {
    QColor incoming;
    QColor outgoing;
    QColor outgoingText;
    QColor accent;

    // A dark wallpaper's own bubble is moved from its glow toward its second
    // base colour until white text on it reaches a contrast of 4.6.
    static ChatWallpaperBubbles forTheme(const ChatWallpaperSpec &spec);
};

} // namespace velmina
