#pragma once

// The winter look's drawings: pure functions of their inputs, their size
// and, for what moves, a time in seconds from the winter clock. Coordinates
// are logical pixels.

#include "state/winter/winter_theme_preferences.h"

#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtGui/QColor>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>
#include <optional>
#include <vector>

class QPainter;
class QPicture;

namespace velmina {

// The colour's RGB at the alpha (0..1); a mix of two colours channel by
// channel, t = 0 giving a; a pen with round caps and joins.
QColor winterAlpha(QRgb rgb, double alpha);
QColor winterMixColors(const QColor &a, const QColor &b, double t);
QPen winterPen(const QColor &color, double width);

// One six-armed line snowflake stroked with the painter's pen.
void drawSnowflake(QPainter &painter, QPointF centre, double radius, double turn = 0);

// The snowflake icon of the winter games' flakes, unturned in the middle of
// its box: its size follows the box's shorter side.
struct FlakeIconShape {
    QPointF centre;
    double radius = 0;
    double stroke = 0;
};
FlakeIconShape flakeIconShape(QSizeF size);
void paintFlakeIcon(QPainter &painter, QSizeF size, QColor color);

// How lit (0..1) bulb `index` of `count` is at `time` seconds.
double garlandGlow(WinterGarlandMotion motion, int index, int count, double time);
// One bulb: a halo when lit enough, the glass body and its highlight.
void drawGarlandBulb(QPainter &painter, QPointF centre, QColor color, double radius, double glow);

// Where a header garland of a size hangs: swags between hooks along the top.
struct HeaderGarlandShape {
    int spans = 1;
    double span = 0;
    double sag = 0;
    std::vector<QPointF> bulbs;
    double wireY(double x) const;
};
HeaderGarlandShape headerGarlandShape(QSizeF size);
// Without a time every bulb is fully lit, whatever the motion.
void paintHeaderGarland(QPainter &painter, QSizeF size, WinterGarlandPalette palette, WinterGarlandMotion motion,
                        bool dark, std::optional<double> time);
// Its two parts: the wire, which never changes with the time (a strip that
// blinks keeps it drawn), and the bulbs over it.
void paintHeaderGarlandWire(QPainter &painter, QSizeF size, bool dark);
void paintHeaderGarlandBulbs(QPainter &painter, QSizeF size, WinterGarlandPalette palette, WinterGarlandMotion motion,
                             std::optional<double> time);

// Bulbs around an avatar of a width: how many and how big.
struct AvatarGarlandBulbs {
    int count;
    double radius;
};
AvatarGarlandBulbs avatarGarlandBulbs(double width);
// The garland over the top of an avatar's outline (radius half the size: a
// circle), replayed from a recording kept per look and size: a list repaints
// the same look in every row. At most 49 recordings are kept; the 50th look
// empties the cache first.
void paintAvatarGarland(QPainter &painter, QSizeF size, WinterGarlandPalette palette, double radius, bool dark);
int avatarGarlandCacheSize();

// A hat in its 34 × 28 design box scaled to the size; the box's (17, 23.4)
// is the brim's centre, where a title anchors it.
void paintWinterHat(QPainter &painter, QSizeF size, WinterHat hat);
inline constexpr double kHatBoxWidth = 34, kHatBoxHeight = 28, kHatAnchorX = 17, kHatAnchorY = 23.4;

// The chat pattern in the tint at a low opacity, 92 px cells.
struct WallpaperCells {
    int rows;
    int columns;
};
WallpaperCells wallpaperCells(QSizeF size);
void paintWinterWallpaper(QPainter &painter, QSizeF size, WinterWallpaper kind, QColor tint, bool dark);

// A lump of snow on a rounded box's top edge, at its left corner (right
// when mirrored); none on a box narrower than 56 px.
struct SnowCapShape {
    double inset = 0;
    double length = 0;
    int drips = 0;
    QPainterPath outline;
};
std::optional<SnowCapShape> snowCapShape(QSizeF size, int seed, double radius);
void paintSnowCap(QPainter &painter, QSizeF size, int seed, bool dark, bool mirror, double radius);

// Two soft drifts across the bottom in the colour's hue.
void paintSnowDrift(QPainter &painter, QSizeF size, QColor color);

// The night landscape under the winter games: sky and aurora, stars and the
// moon, hills with firs and cottages, the snowfield and its sparkles; the
// land begins at `ground` of the height. Deterministic, so a caller records
// it once per size.
struct WinterSceneDot {
    QPointF centre;
    double radius;
    double alpha;
};
struct WinterSceneLayout {
    QPointF moon;
    double moonRadius = 0;
    double haloRadius = 0;
    double cottageUnit = 0; // a cottage of scale 1: its wall is 2 × 1.2 of it
    std::vector<WinterSceneDot> stars;
    std::vector<WinterSceneDot> sparkles;
};
WinterSceneLayout winterSceneLayout(QSizeF size, double ground = 0.76);
void paintWinterScene(QPainter &painter, QSizeF size, double ground = 0.76);

} // namespace velmina
