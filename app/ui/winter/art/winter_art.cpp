/*
 * Draws the winter decorations of the interface with vector calls on a QPainter: light garlands
 * for headers and avatars, hats, tiled wallpapers, snow on edges and a full night scene. Shape
 * functions turn a size into plain geometry, and the paint functions compute it afresh and draw it
 * from back to front. Scatter comes from index arithmetic instead of a random source, so the same
 * arguments give the same picture. The avatar garland alone keeps state between calls, a
 * per-thread map of recorded pictures. Several small helpers leave pen and brush changed, so the
 * larger paint functions wrap them in save and restore.
 */
#include "ui/winter/art/winter_art.h"

#include "theme/gaussian_blur.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPicture>
#include <QtGui/QRadialGradient>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <tuple>

namespace velmina {

namespace {

constexpr double kWinterPi = std::numbers::pi;

// Replaces whatever alpha the colour had and does not clamp, so callers must pass 0 to 1;
// winterAlpha is the variant that clamps.
QColor winterTint(QColor tint, double alpha)
{
    tint.setAlphaF(static_cast<float>(alpha));
    return tint;
}

// Leaves the painter without a pen and with this brush set. Code that strokes or fills something
// else afterwards has to set its own again.
void winterDisc(QPainter &painter, QPointF centre, double radius, const QBrush &brush)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawEllipse(centre, radius, radius);
}

} // namespace

// Takes only red, green and blue from rgb, because QColor::fromRgb ignores the alpha byte; opacity
// comes from the second argument, held to 0 to 1.
QColor winterAlpha(QRgb rgb, double alpha)
{
    QColor color = QColor::fromRgb(rgb);
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

// Interpolates each channel on its own, alpha included: t = 0 gives a and t = 1 gives b. t is not
// clamped, so it has to stay in that range for the result to be a valid colour.
QColor winterMixColors(const QColor &a, const QColor &b, double t)
{
    auto lerp = [t](float x, float y) { return static_cast<float>(x + (y - x) * t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                            lerp(a.alphaF(), b.alphaF()));
}

QPen winterPen(const QColor &color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void drawSnowflake(QPainter &painter, QPointF centre, double r, double turn)
{
    painter.save();
    painter.translate(centre);
    // The turn comes in radians, while QPainter::rotate expects degrees.
    painter.rotate(turn * 180 / kWinterPi);
    for (int arm = 0; arm < 6; ++arm) {
        painter.drawLine(QPointF(0, 0), QPointF(0, -r));
        painter.drawLine(QPointF(0, -0.55 * r), QPointF(-0.26 * r, -0.8 * r));
        painter.drawLine(QPointF(0, -0.55 * r), QPointF(0.26 * r, -0.8 * r));
        painter.rotate(60);
    }
    painter.restore();
}

// Everything scales with the shorter side, so the flake stays round in an oblong box. A size of 20
// by 30 gives centre (10, 15), radius 9.4 and stroke 1.7.
FlakeIconShape flakeIconShape(QSizeF size)
{
    const double k = std::min(size.width(), size.height());
    return {.centre = QPointF(size.width() / 2, size.height() / 2), .radius = 0.47 * k, .stroke = 0.085 * k};
}

void paintFlakeIcon(QPainter &painter, QSizeF size, QColor color)
{
    const FlakeIconShape shape = flakeIconShape(size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, shape.stroke, Qt::SolidLine, Qt::RoundCap));
    drawSnowflake(painter, shape.centre, shape.radius);
    painter.restore();
}

// Brightness of bulb i of n at time t, at most 1. Only the wave uses n.
double garlandGlow(WinterGarlandMotion motion, int i, int n, double t)
{
    switch (motion) {
    case WinterGarlandMotion::steady:
        return 1;
    case WinterGarlandMotion::twinkle:
        // Swings between 0.42 and 1. The remainder of i by 3 picks one of three speeds, 1.5, 1.95
        // or 2.4 radians per unit of t, and the 2.4 * i phase keeps neighbours from blinking
        // together.
        return 0.42 + 0.58 * (0.5 + 0.5 * std::sin(t * (1.5 + 0.45 * (i % 3)) + 2.4 * i));
    case WinterGarlandMotion::wave: {
        // The crest travels towards higher i and repeats every n / 2 bulbs, but never in fewer
        // than 4, so short strings still show a gradual wave. With n = 20 the bulbs 10 apart glow
        // alike. Squaring s below narrows the bright part, and the result runs from 0.3 to 1.
        const double s = 0.5 + 0.5 * std::sin(2.6 * t - 2 * kWinterPi * i / std::max(n / 2.0, 4.0));
        return 0.3 + 0.7 * s * s;
    }
    }
    // Reached only by a value that matches no enumerator. Leaving out a default case lets
    // compilers warn when a new motion is not handled above.
    return 1;
}

// Layers a halo, the bulb and a highlight around c. The glow g is expected in 0 to 1; r scales all
// three parts.
void drawGarlandBulb(QPainter &painter, QPointF c, QColor k, double r, double g)
{
    painter.setPen(Qt::NoPen);
    if (g > 0.5)
        winterDisc(painter, c, 2.1 * r, winterTint(k, 0.26 * g));
    // Has to follow the halo, since winterDisc replaces the brush. An unlit bulb keeps 35 percent
    // of its own colour over grey, so the palette can still be told apart at g = 0; at g = 1 the
    // colour is pure.
    painter.setBrush(winterMixColors(QColor::fromRgb(0xFF5B5A63), k, 0.35 + 0.65 * g));
    // drawEllipse takes radii, hence the halving: the bulb is 1.75 r wide and 2.3 r high.
    painter.drawEllipse(c, 1.75 * r / 2, 2.3 * r / 2);
    winterDisc(painter, c + QPointF(-0.28 * r, -0.4 * r), 0.3 * r, winterAlpha(0xFFFFFFFF, 0.55 * g));
}

// Hangs a parabola in each span. u is the position within the span, and 4u(1 - u) is 0 at its ends
// and 1 in the middle, so y runs from 1.5 to 1.5 + sag. With span 100 and sag 20, x = 125 gives u
// = 0.25 and y = 16.5. The span must not be zero.
double HeaderGarlandShape::wireY(double x) const
{
    const double u = x / span - std::floor(x / span);
    return 1.5 + 4 * sag * u * (1 - u);
}

// Rounds the width to whole spans of about 108 and bulbs about 21 apart, with at least 1 span and
// 3 bulbs. A width of 400 gives 4 spans of 100 and 19 bulbs.
HeaderGarlandShape headerGarlandShape(QSizeF size)
{
    const double w = size.width(), h = size.height();
    HeaderGarlandShape shape;
    shape.spans = std::max(static_cast<int>(std::round(w / 108)), 1);
    shape.span = w / shape.spans;
    // Taking 12 off the height leaves room for what hangs below the wire. At height 32 the lowest
    // wire point is 21.5, a bulb centre there is at 25.1, and the 5.25 halo of a 2.5 bulb ends at
    // 30.35.
    shape.sag = std::max(h - 12, 2.0);
    const int n = std::max(static_cast<int>(std::round(w / 21)), 3);
    for (int i = 0; i < n; ++i) {
        // The half step centres each bulb in its own equal slot, which leaves the same margin at
        // both ends. wireY already needs span and sag here, so they are set before this loop.
        const double x = (i + 0.5) * w / n;
        shape.bulbs.emplace_back(x, shape.wireY(x) + 3.6);
    }
    return shape;
}

void paintHeaderGarlandWire(QPainter &painter, QSizeF size, bool dark)
{
    // A zero width would make the span zero, and wireY divides by it.
    if (size.width() <= 0 || size.height() <= 0)
        return;
    const HeaderGarlandShape shape = headerGarlandShape(size);
    QPolygonF wire;
    for (double x = 0; x < size.width(); x += 3)
        wire << QPointF(x, shape.wireY(x));
    // The loop stops short of the right edge, so the end point is added explicitly. Rounding may
    // put u near 0 or near 1 there, and both give the same height.
    wire << QPointF(size.width(), shape.wireY(size.width()));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(winterPen(winterAlpha(dark ? 0xFF7A9B8B : 0xFF4F7A67, 0.75), 1.2));
    painter.drawPolyline(wire);
    painter.restore();
}

// Builds its shape from size alone, so it must get the same size as paintHeaderGarlandWire for the
// bulbs to hang on that wire. Without a time every bulb is fully lit and motion has no effect.
void paintHeaderGarlandBulbs(QPainter &painter, QSizeF size, WinterGarlandPalette palette, WinterGarlandMotion motion,
                             std::optional<double> time)
{
    if (size.width() <= 0 || size.height() <= 0)
        return;
    const HeaderGarlandShape shape = headerGarlandShape(size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<QRgb> colors = winterBulbColors(palette);
    const int n = static_cast<int>(shape.bulbs.size());
    for (int i = 0; i < n; ++i) {
        const double glow = time ? garlandGlow(motion, i, n, *time) : 1.0;
        // Colours repeat along the string; the remainder needs a palette of at least one colour.
        drawGarlandBulb(painter, shape.bulbs[i], QColor::fromRgb(colors[i % colors.size()]), 2.5, glow);
    }
    painter.restore();
}

void paintHeaderGarland(QPainter &painter, QSizeF size, WinterGarlandPalette palette, WinterGarlandMotion motion,
                        bool dark, std::optional<double> time)
{
    paintHeaderGarlandWire(painter, size, dark);
    paintHeaderGarlandBulbs(painter, size, palette, motion, time);
}

// Chooses 5, 7 or 9 bulbs by width and a radius of w / 22 held to 1.5 to 3.8. A width of 66 gives
// 7 bulbs of radius 3. The count must stay above 1, because recordAvatarGarland divides by count -
// 1.
AvatarGarlandBulbs avatarGarlandBulbs(double w)
{
    return {w < 40 ? 5 : (w < 72 ? 7 : 9), std::clamp(w / 22, 1.5, 3.8)};
}

namespace {

// Builds a track up the left side, across the top and down the right side, one unit inside the
// edge, then lays the wire and the bulbs along it by distance. Drawing nothing is a valid result
// for a size of 2 or less in either direction.
void recordAvatarGarland(QPainter &painter, QSizeF size, WinterGarlandPalette palette, double radius, bool dark)
{
    const double w = size.width();
    const double W = w - 2, H = size.height() - 2;
    if (W <= 0 || H <= 0)
        return;
    const double a = std::min(radius, std::min(W, H) / 2);
    // f is how far down the sides the garland reaches: at least 0.36 of the inner height, further
    // for larger corners, but no more than 0.46. A 60 by 60 avatar with radius 10 has H = 58 and a
    // = 10, so f = 20.88 and a straight piece is added below each corner.
    const double f = std::min(0.46 * H, std::max(a, 0.36 * H));
    QPainterPath track(QPointF(1, f + 1));
    if (a < f)
        track.lineTo(1, a + 1);
    track.arcTo(QRectF(1, 1, 2 * a, 2 * a), 180, -90);
    track.lineTo(W + 1 - a, 1);
    track.arcTo(QRectF(W + 1 - 2 * a, 1, 2 * a, 2 * a), 90, -90);
    if (a < f)
        track.lineTo(W + 1, f + 1);
    const double length = track.length();
    // The point at a distance along the track, moved along the normal that
    // points into the avatar.
    auto inward = [&track, length](double d, double by) {
        // Path percentages are not linear in length where there are curves, so the distance is
        // converted first; dividing by the length would space the bulbs unevenly round the
        // corners.
        const double percent = track.percentAtLength(d);
        const double angle = track.angleAtPercent(percent) * kWinterPi / 180;
        // Qt measures the angle counter-clockwise while y grows downwards, hence the minus on the
        // sine. The track runs clockwise, so turning the tangent to (-y, x) points inwards: along
        // the top (1, 0) becomes (0, 1), which is down.
        const QPointF tangent(std::cos(angle), -std::sin(angle));
        return track.pointAtPercent(percent) + QPointF(-tangent.y(), tangent.x()) * by;
    };
    const AvatarGarlandBulbs bulbs = avatarGarlandBulbs(w);
    const double r = bulbs.radius;
    QPolygonF wire;
    // Samples 37 points from 3 to 97 percent of the track. The absolute sine makes one shallow arc
    // per bulb, with the wire between 0.35 r and 0.85 r inside the track.
    for (int j = 0; j <= 36; ++j)
        wire << inward((0.03 + 0.94 * j / 36) * length, (0.35 + 0.5 * std::abs(std::sin(kWinterPi * bulbs.count * j / 36))) * r);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(winterPen(QColor::fromRgb(dark ? 0xFF5E7A6C : 0xFF3F6B57), std::clamp(w / 48, 0.8, 1.8)));
    painter.drawPolyline(wire);
    const QList<QRgb> colors = winterBulbColors(palette);
    // Spreads the bulbs evenly from 6 to 94 percent, so the wire shows a little beyond the first
    // and last. Five bulbs sit at 6, 28, 50, 72 and 94 percent.
    for (int i = 0; i < bulbs.count; ++i)
        drawGarlandBulb(painter, inward((0.06 + 0.88 * i / (bulbs.count - 1)) * length, 0.9 * r),
                        QColor::fromRgb(colors[i % colors.size()]), r, 1);
}

using AvatarGarlandKey = std::tuple<int, double, bool, double, double>;

// Per thread (the postcard is drawn on a worker): every avatar of a look
// shares its recording.
std::map<AvatarGarlandKey, std::unique_ptr<QPicture>> &avatarGarlandCache()
{
    static thread_local std::map<AvatarGarlandKey, std::unique_ptr<QPicture>> cache;
    return cache;
}

} // namespace

// Records the garland the first time a look is asked for and replays the recording afterwards,
// which skips the path measuring.
void paintAvatarGarland(QPainter &painter, QSizeF size, WinterGarlandPalette palette, double radius, bool dark)
{
    if (size.width() <= 0 || size.height() <= 0)
        return;
    auto &cache = avatarGarlandCache();
    const AvatarGarlandKey key{static_cast<int>(palette), radius, dark, size.width(), size.height()};
    auto found = cache.find(key);
    if (found == cache.end()) {
        // Bounds the map by emptying it instead of evicting single entries. It can reach 49
        // recordings; the next miss clears them and starts again with one.
        if (cache.size() > 48)
            cache.clear();
        auto picture = std::make_unique<QPicture>();
        QPainter recorder(picture.get());
        recordAvatarGarland(recorder, size, palette, radius, dark);
        // The recording is complete only once its painter has ended, so this comes before the
        // picture is stored and played.
        recorder.end();
        found = cache.emplace(key, std::move(picture)).first;
    }
    painter.drawPicture(QPointF(0, 0), *found->second);
}

// Counts the recordings of the calling thread only, since each thread has its own map.
int avatarGarlandCacheSize() { return static_cast<int>(avatarGarlandCache().size()); }

// ---- hats -------------------------------------------------------------------

namespace {

// Runs from the lower left up to the peak, over to the drooping tip at (31.6, 14.6) and back along
// its underside. The pompom and the bell of the hats below are placed by that tip, so they have to
// move with it.
QPainterPath winterPointedHat()
{
    QPainterPath cone(QPointF(4.6, 22));
    cone.cubicTo(6, 14, 10.5, 4.5, 18, 2.4);
    cone.cubicTo(24.5, 1.2, 29.8, 6.5, 31.6, 14.6);
    cone.cubicTo(29.6, 11.6, 26.6, 9.6, 24, 10.4);
    cone.cubicTo(25.8, 14, 27.6, 18, 29.4, 22);
    cone.closeSubpath();
    return cone;
}

// A disc with nine bumps, one every 40 degrees, reaching 1.04 x from the centre. The pieces are
// united because a QPainterPath fills odd-even by default, and ellipses merely added to one path
// would leave holes where they overlap.
QPainterPath winterPompomShape(QPointF c, double x)
{
    QPainterPath shape;
    shape.addEllipse(c, 0.86 * x, 0.86 * x);
    for (int k = 0; k < 9; ++k) {
        const double angle = k * 40 * kWinterPi / 180;
        QPainterPath bump;
        bump.addEllipse(c + QPointF(std::cos(angle), std::sin(angle)) * 0.7 * x, 0.34 * x, 0.34 * x);
        shape = shape.united(bump);
    }
    return shape;
}

// Fluffy white: a grey outline under a fill that leaves only its rim.
void winterFillFur(QPainter &painter, const QPainterPath &shape, const QBrush &fill)
{
    // The 1.6 pen straddles the outline and the fill then covers its inner half, so 0.8 remains as
    // the rim. This works only with an opaque fill drawn second. The painter is left without a
    // pen.
    painter.setPen(winterPen(QColor::fromRgba(0x8C9FB2C4), 1.6));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(shape);
}

void winterPompom(QPainter &painter, QPointF c, double x)
{
    // The bright centre is moved to the upper left. From there the far rim is about 0.57 x + 1.04
    // x away, so a radius of 1.6 x brings the darkest colour right to the lower right edge.
    QRadialGradient fill(c - QPointF(0.4 * x, 0.4 * x), 1.6 * x);
    fill.setColorAt(0, Qt::white);
    fill.setColorAt(0.5, QColor::fromRgb(0xFFF3F7FA));
    fill.setColorAt(1, QColor::fromRgb(0xFFC7D4DF));
    winterFillFur(painter, winterPompomShape(c, x), fill);
}

// Shared cone of the santa and elf hats, shaded from light at the upper left to darkest at the
// lower right.
void paintWinterPointedHat(QPainter &painter, QRgb light, QRgb middle, QRgb darkest)
{
    const QPainterPath cone = winterPointedHat();
    QLinearGradient body(4, 2, 30, 22);
    body.setColorAt(0, QColor::fromRgb(light));
    body.setColorAt(0.48, QColor::fromRgb(middle));
    body.setColorAt(1, QColor::fromRgb(darkest));
    painter.setPen(Qt::NoPen);
    painter.setBrush(body);
    painter.drawPath(cone);
    painter.save();
    // Keeps the fold shadow and the light streak inside the cone. The surrounding save and restore
    // are needed to lift the clip, or the trimmings drawn later would be cut off too.
    painter.setClipPath(cone);
    painter.setBrush(winterAlpha(darkest, 0.5));
    painter.drawEllipse(QPointF(25.5, 12.4), 4.2, 3.2);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(winterPen(QColor::fromRgba(0x59FFFFFF), 1.1));
    QPainterPath flank(QPointF(7.2, 20));
    flank.cubicTo(8.4, 14, 11.4, 7.6, 16.4, 4.6);
    painter.drawPath(flank);
    painter.restore();
}

// Drawn after the cone, the brim hides its straight lower edge.
void paintWinterSanta(QPainter &painter)
{
    paintWinterPointedHat(painter, 0xFFF0636A, 0xFFD93A45, 0xFFA3202F);
    winterPompom(painter, QPointF(31.6, 14.6), 3.9);
    QPainterPath brim;
    brim.addRoundedRect(QRectF(kHatAnchorX - 14.3, kHatAnchorY - 3.2, 28.6, 6.4), 3.2, 3.2);
    for (int k = 0; k < 7; ++k) {
        QPainterPath bulge;
        // The bulges are 4 apart and 4.4 wide, so neighbours overlap into one wavy top edge. They
        // rise to 4.6 above the anchor line, which is where the fur gradient starts.
        bulge.addEllipse(QPointF(kHatAnchorX - 12 + 4 * k, kHatAnchorY - 3.0), 2.2, 1.6);
        brim = brim.united(bulge);
    }
    QLinearGradient fur(0, kHatAnchorY - 4.6, 0, kHatAnchorY + 3.2);
    fur.setColorAt(0, Qt::white);
    fur.setColorAt(1, QColor::fromRgb(0xFFD9E3EC));
    winterFillFur(painter, brim, fur);
}

void paintWinterElf(QPainter &painter)
{
    paintWinterPointedHat(painter, 0xFF74C98F, 0xFF3C9B62, 0xFF246B44);
    QPainterPath collar(QPointF(3.4, kHatAnchorY - 3.4));
    collar.lineTo(30.6, kHatAnchorY - 3.4);
    const double tooth = 27.2 / 5;
    // Walks the lower edge from right to left, adding a point and then the notch to its left. Each
    // tooth is 5.44 wide: k = 4 puts the point at x = 27.88 and the notch at 25.16, and k = 0 ends
    // at x = 3.4, below the start.
    for (int k = 4; k >= 0; --k) {
        collar.lineTo(3.4 + tooth * (k + 0.5), kHatAnchorY + 3.6);
        collar.lineTo(3.4 + tooth * k, kHatAnchorY - 0.4);
    }
    collar.closeSubpath();
    QLinearGradient red(0, kHatAnchorY - 3.4, 0, kHatAnchorY + 3.6);
    red.setColorAt(0, QColor::fromRgb(0xFFEA5D5F));
    red.setColorAt(1, QColor::fromRgb(0xFFC23540));
    painter.setPen(Qt::NoPen);
    painter.setBrush(red);
    painter.drawPath(collar);
    const QPointF bell(31.6, 15.4);
    winterDisc(painter, bell, 2.6, QColor::fromRgb(0xFFF4C04C));
    winterDisc(painter, bell + QPointF(-0.9, -0.9), 0.9, QColor::fromRgb(0xFFFFE6A6));
    painter.setPen(winterPen(QColor::fromRgb(0xFF9A6B17), 0.8));
    painter.drawLine(bell + QPointF(0, 0.6), bell + QPointF(0, 2.1));
}

// Paints the dome with its ribs and stripe, then the pompom, and last the cuff over the dome's
// lower edge.
void paintWinterKnit(QPainter &painter)
{
    QPainterPath dome(QPointF(4, kHatAnchorY));
    dome.cubicTo(4, 11, 10, 5, 17, 5);
    dome.cubicTo(24, 5, 30, 11, 30, kHatAnchorY);
    dome.closeSubpath();
    QLinearGradient body(5, 5, 29, 23);
    body.setColorAt(0, QColor::fromRgb(0xFF7FAEDD));
    body.setColorAt(0.48, QColor::fromRgb(0xFF4A7CB6));
    body.setColorAt(1, QColor::fromRgb(0xFF315A8C));
    painter.setPen(Qt::NoPen);
    painter.setBrush(body);
    painter.drawPath(dome);
    painter.save();
    // The ribs fan out from the crown, and the stripe is drawn wider than the dome; the clip trims
    // both to the curved sides.
    painter.setClipPath(dome);
    painter.setPen(winterPen(QColor::fromRgba(0x47FFFFFF), 0.9));
    for (double x : {7.0, 12.0, 17.0, 22.0, 27.0})
        painter.drawLine(QPointF(17, 5), QPointF(x, kHatAnchorY));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(0xE6FFFFFF));
    painter.drawRect(QRectF(3, 12.6, 28, 2.8));
    painter.restore();
    winterPompom(painter, QPointF(17, 4.6), 4.1);
    const QRectF cuff(kHatAnchorX - 14, kHatAnchorY - 3.3, 28, 6.6);
    QLinearGradient blue(0, cuff.top(), 0, cuff.bottom());
    blue.setColorAt(0, QColor::fromRgb(0xFF9CC3EA));
    blue.setColorAt(1, QColor::fromRgb(0xFF6D9BCF));
    // No pen is set here because winterPompom has just left the painter without one. If that call
    // moves, the cuff would be outlined with whichever pen is current.
    painter.setBrush(blue);
    painter.drawRoundedRect(cuff, 3.3, 3.3);
    painter.setPen(winterPen(QColor::fromRgba(0x66FFFFFF), 0.9));
    // Gives seven ribs, from 2.5 to 23.5 in from the left; the next would be at 27, past the limit
    // of 26.5.
    for (double x = cuff.left() + 2.5; x < cuff.right() - 1.5; x += 3.5)
        painter.drawLine(QPointF(x, cuff.top() + 1.4), QPointF(x, cuff.bottom() - 1.4));
}

// Both antlers go into one path that is stroked twice, wide and dark, then narrow and light, which
// leaves a dark edge 0.8 wide on each side.
void paintWinterAntlers(QPainter &painter)
{
    QPainterPath antlers;
    for (int side : {1, -1}) {
        // Mirrors x within the hat box for the second antler, so only one set of coordinates has
        // to be maintained.
        auto at = [side](double x, double y) { return QPointF(side > 0 ? x : kHatBoxWidth - x, y); };
        antlers.moveTo(at(11.5, 21.5));
        antlers.cubicTo(at(9.4, 15), at(6.6, 9.6), at(5.6, 2.8));
        antlers.moveTo(at(7.6, 11.6));
        antlers.cubicTo(at(4.8, 10.6), at(3.2, 8.8), at(2.4, 6.4));
        antlers.moveTo(at(6.2, 7.4));
        antlers.cubicTo(at(8.4, 5.8), at(9.6, 4.2), at(10.2, 2.2));
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(winterPen(QColor::fromRgb(0xFF6B4423), 3.8));
    painter.drawPath(antlers);
    painter.setPen(winterPen(QColor::fromRgb(0xFFB9824F), 2.2));
    painter.drawPath(antlers);
    QPainterPath band(QPointF(4, 25));
    // A quadratic curve passes halfway between its control point and the middle of its ends, so a
    // control height of 2 * kHatAnchorY - 25 makes the middle of the band sit exactly at
    // kHatAnchorY. The brush is still off from the antlers, so the open curve is not filled.
    band.quadTo(kHatAnchorX, 2 * kHatAnchorY - 25, 30, 25);
    painter.setPen(winterPen(QColor::fromRgb(0xFFD93A45), 4));
    painter.drawPath(band);
    winterDisc(painter, QPointF(17, 23.6), 2.7, QColor::fromRgb(0xFFF4C04C));
    winterDisc(painter, QPointF(16.1, 22.7), 0.9, QColor::fromRgb(0xFFFFE9B4));
}

} // namespace

// The hats are drawn in fixed box units and scaled here to the requested size. Width and height
// scale separately, so a size with other proportions than the box stretches the hat.
void paintWinterHat(QPainter &painter, QSizeF size, WinterHat hat)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size.width() / kHatBoxWidth, size.height() / kHatBoxHeight);
    switch (hat) {
    case WinterHat::santa:
        paintWinterSanta(painter);
        break;
    case WinterHat::elf:
        paintWinterElf(painter);
        break;
    case WinterHat::knit:
        paintWinterKnit(painter);
        break;
    case WinterHat::antlers:
        paintWinterAntlers(painter);
        break;
    }
    painter.restore();
}

// ---- wallpapers ---------------------------------------------------------------

WallpaperCells wallpaperCells(QSizeF size)
{
    // Finds the smallest n with 92 n at least extent + 92, one cell more than is needed to cover
    // the extent. 200 gives 4 cells (368 against 292), and 184 gives 3.
    auto count = [](double extent) {
        int n = 0;
        while (92.0 * n < extent + 92)
            ++n;
        return n;
    };
    return {count(size.height()), count(size.width())};
}

namespace {

// The tiers end at 0.4, 0.67 and 0.94 of the height, with half widths of 0.17, 0.255 and 0.34. For
// a height of 50 these half widths are 8.5, 12.75 and 17. The trunk starts at the same 0.94 as the
// last tier, so the two must change together.
void paintWinterPine(QPainter &painter, double x, double base, double height, const QColor &color)
{
    const double tip = base - height;
    QPainterPath fir(QPointF(x, tip));
    // Three tiers down the right side, then back up the left.
    QList<QPointF> right;
    for (int i = 0; i < 3; ++i) {
        const double half = (0.17 + 0.085 * i) * height, y = tip + (0.4 + 0.27 * i) * height;
        right << QPointF(x + half, y);
        // Steps in to half the tier's width before the next, wider one; the last tier goes
        // straight to the trunk.
        if (i < 2)
            right << QPointF(x + half * 0.5, y);
    }
    for (const QPointF &p : right)
        fir.lineTo(p);
    const double trunk = 0.045 * height;
    fir.lineTo(x + trunk, tip + 0.94 * height);
    fir.lineTo(x + trunk, base);
    fir.lineTo(x - trunk, base);
    fir.lineTo(x - trunk, tip + 0.94 * height);
    // Reverses the right side and reflects it about x, which closes the outline in order and keeps
    // the tree symmetrical.
    for (auto p = right.rbegin(); p != right.rend(); ++p)
        fir.lineTo(2 * x - p->x(), p->y());
    fir.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(fir);
}

void paintWinterSkyline(QPainter &painter, QSizeF size, WinterWallpaper kind, QColor tint, bool dark)
{
    const double w = size.width(), h = size.height();
    auto farLine = [w, h](double x) { return 0.8 * h - 0.022 * h * std::sin(5 * x / w + 0.6) - 0.03 * h * x / w; };
    auto nearLine = [w, h](double x) { return 0.86 * h + 0.014 * h * std::sin(6.4 * x / w); };
    // Turns a line function into a filled area by joining 25 samples to the two lower corners.
    auto ground = [w, h](auto line) {
        QPolygonF polygon;
        polygon << QPointF(0, h);
        for (int i = 0; i <= 24; ++i)
            polygon << QPointF(i * w / 24, line(i * w / 24));
        polygon << QPointF(w, h);
        return polygon;
    };
    painter.setPen(Qt::NoPen);
    painter.setBrush(winterTint(tint, 0.07));
    painter.drawPolygon(ground(farLine));
    if (kind == WinterWallpaper::village) {
        const std::pair<double, double> houses[] = {{0.12, 1.0}, {0.27, 0.78}, {0.58, 0.9}, {0.74, 1.1}, {0.9, 0.74}};
        for (const auto &[fraction, scale] : houses) {
            // Houses have fixed sizes, 30 units times their scale, while their places follow the
            // width. The base lies 8 below the far line, so the walls stay grounded where the hill
            // slopes.
            const double x = w * fraction, s = 30 * scale, b = farLine(x) + 8;
            painter.setBrush(winterTint(tint, 0.15));
            painter.drawRect(QRectF(QPointF(x - 0.5 * s, b - 0.6 * s), QPointF(x + 0.5 * s, b + 0.02 * s)));
            painter.drawPolygon(QPolygonF{QPointF(x - 0.64 * s, b - 0.58 * s), QPointF(x, b - 1.15 * s),
                                          QPointF(x + 0.64 * s, b - 0.58 * s)});
            painter.setBrush(dark ? winterAlpha(0xFFFFD98A, 0.5) : winterAlpha(0xFFE7A93D, 0.42));
            painter.drawRoundedRect(QRectF(x - 0.13 * s, b - 0.42 * s, 0.26 * s, 0.26 * s), 2, 2);
        }
    }
    const std::pair<double, double> pines[] = {{0.04, 34}, {0.36, 46}, {0.44, 30}, {0.66, 38}, {0.97, 52}};
    // The feet reach 4 below the near line, and the near hill drawn afterwards passes over them
    // with its faint tint.
    for (const auto &[fraction, height] : pines)
        paintWinterPine(painter, w * fraction, nearLine(w * fraction) + 4, height, winterTint(tint, 0.16));
    painter.setPen(Qt::NoPen);
    painter.setBrush(winterTint(tint, 0.08));
    painter.drawPolygon(ground(nearLine));
}

} // namespace

// Scatters one motif per 92 unit cell, then adds a skyline for night and village.
void paintWinterWallpaper(QPainter &painter, QSizeF size, WinterWallpaper kind, QColor tint, bool dark)
{
    // Besides saving work, this keeps the skyline from dividing by a zero width.
    if (size.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPen line = winterPen(winterTint(tint, dark ? 0.13 : 0.15), 1.1);
    const QColor dot = winterTint(tint, dark ? 0.13 : 0.14);
    const WallpaperCells cells = wallpaperCells(size);
    for (int r = 0; r < cells.rows; ++r) {
        for (int c = 0; c < cells.columns; ++c) {
            // A number per cell that stands in for randomness, so motifs do not jump between
            // repaints. Row 1, column 2 gives l = 65, hence offsets of 18 and 2 and a motif at
            // (260, 112). Odd rows also start 44 further right, like bricks.
            const int l = 31 * r + 17 * c;
            const QPointF at(92 * c + (r % 2 == 0 ? 14 : 58) + (7 * l) % 23, 92 * r + 18 + (11 * l) % 31);
            switch (kind) {
            case WinterWallpaper::snowflakes:
            case WinterWallpaper::village:
                // In each row one cell in three holds a flake, with radius 7 to 11; the others get
                // dots of radius 1.8 or 2.4.
                if (l % 3 != 0) {
                    winterDisc(painter, at, 1.2 + 0.6 * (l % 3), dot);
                } else {
                    painter.setPen(line);
                    drawSnowflake(painter, at, 7 + l % 5, 0.3 * l);
                }
                break;
            case WinterWallpaper::pine:
                // l is odd exactly when r + c is odd, so twigs and dots alternate like a
                // chessboard.
                if (l % 2 != 0) {
                    winterDisc(painter, at, 1.6, dot);
                    break;
                }
                painter.save();
                painter.translate(at);
                painter.rotate(0.7 * l * 180 / kWinterPi);
                painter.setPen(line);
                painter.drawLine(QPointF(-15, 0), QPointF(15, 0));
                // Draws seven pairs of needles, from -13 to 12.8 along the twig, both of a pair
                // leaning the same way.
                for (double a = -13; a <= 13; a += 4.3) {
                    painter.drawLine(QPointF(a, 0), QPointF(a + 5, -6));
                    painter.drawLine(QPointF(a, 0), QPointF(a + 5, 6));
                }
                winterDisc(painter, QPointF(-16, 0), 2.4, dot);
                painter.restore();
                break;
            case WinterWallpaper::night:
                if (l % 4 != 0) {
                    winterDisc(painter, at, 0.9 + 0.4 * (l % 3), dot);
                } else {
                    QPolygonF star;
                    // Alternates points at radius 6 and 1.6, an eighth of a turn apart, which
                    // gives a slim star with four tips.
                    for (int j = 0; j < 4; ++j) {
                        const double tipAngle = j * kWinterPi / 2, innerAngle = tipAngle + kWinterPi / 4;
                        star << at + QPointF(std::cos(tipAngle), std::sin(tipAngle)) * 6
                             << at + QPointF(std::cos(innerAngle), std::sin(innerAngle)) * 1.6;
                    }
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(dot);
                    painter.drawPolygon(star);
                }
                break;
            }
        }
    }
    if (kind == WinterWallpaper::night || kind == WinterWallpaper::village)
        paintWinterSkyline(painter, size, kind, tint, dark);
    painter.restore();
}

// ---- snow caps and drifts ---------------------------------------------------------

std::optional<SnowCapShape> snowCapShape(QSizeF size, int seed, double radius)
{
    const double w = size.width(), h = size.height();
    if (w < 56)
        return std::nullopt;
    SnowCapShape cap;
    cap.inset = std::min(0.42 * radius, 8.0);
    // The two low bits of the seed choose 46, 56, 66 or 76 percent of the usable width, up to 150.
    // A width of 200 with radius 10 and seed 2 gives an inset of 4.2 and a length of about 126.5.
    cap.length = std::min((0.46 + 0.1 * (seed & 3)) * (w - 2 * cap.inset), 150.0);
    cap.drips = seed % 3 + 3;
    const double q = std::min(radius, h / 2);
    // Depth of the rounded left corner below the top at x, so the snow follows the curve. With q =
    // 10, x = 4 gives 10 - sqrt(64) = 2. The max stops rounding from handing sqrt a negative
    // number.
    auto edge = [q](double x) { return x < q ? q - std::sqrt(std::max(q * q - (q - x) * (q - x), 0.0)) : 0.0; };
    QPolygonF outline;
    for (int i = 0; i <= 26; ++i) {
        const double o = i / 26.0, x = cap.inset + cap.length * o;
        if (i == 0) {
            outline << QPointF(x, edge(x) + 0.6);
            continue;
        }
        // Envelope that rises quickly at the left and falls to nothing at the right. The min keeps
        // the angle within half a turn: beyond it the sine is negative, and a negative base with a
        // fractional power gives NaN.
        const double v = std::pow(std::sin(kWinterPi * std::min(0.08 + 0.92 * o, 1.0)), 0.62);
        // Two waves shifted by the seed add up to a value within 0 to 1, so the top stands 2.2 to
        // 5.8 above the edge before the envelope is applied.
        const double n = 0.5 + 0.28 * std::sin(10.2 * o + seed) + 0.22 * std::sin(23.4 * o + 1.3 * seed);
        outline << QPointF(x, edge(x) - (2.2 + 3.6 * n) * v);
    }
    for (int i = 26; i >= 0; --i) {
        const double o = i / 26.0, x = cap.inset + cap.length * o;
        // Only the positive half-waves hang down, so a drips value of 5 yields three drips; cubing
        // makes them narrow with flat gaps between.
        const double d = std::pow(std::max(std::sin(kWinterPi * cap.drips * o), 0.0), 3);
        const double m =
            0.5 + 0.28 * std::sin(1.7 * (4 * o + 2) + seed) + 0.22 * std::sin(3.9 * (4 * o + 2) + 1.3 * seed);
        // The clamp keeps a sliver of thickness at both ends, where the sine would otherwise reach
        // zero.
        outline << QPointF(x, edge(x) + 0.8 + (1.1 + 4.6 * d * m) * std::sin(kWinterPi * std::clamp(o, 0.02, 0.98)));
    }
    cap.outline.addPolygon(outline);
    cap.outline.closeSubpath();
    return cap;
}

void paintSnowCap(QPainter &painter, QSizeF size, int seed, bool dark, bool mirror, double radius)
{
    const std::optional<SnowCapShape> cap = snowCapShape(size, seed, radius);
    if (!cap)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (mirror) {
        // The translation and the flip together map x to width - x, placing the cap at the right
        // corner without a second outline.
        painter.translate(size.width(), 0);
        painter.scale(-1, 1);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(winterAlpha(0xFF3D6A86, dark ? 0.3 : 0.18));
    // The shadow is the same outline 1.1 lower, drawn first so that only its lower fringe shows.
    painter.drawPath(cap->outline.translated(0, 1.1));
    const QRectF bounds = cap->outline.boundingRect();
    QLinearGradient snow(bounds.center().x(), bounds.top(), bounds.center().x(), bounds.bottom());
    snow.setColorAt(0, Qt::white);
    snow.setColorAt(1, QColor::fromRgb(dark ? 0xFFC4DDEC : 0xFFDDEDF7));
    painter.setBrush(snow);
    painter.drawPath(cap->outline);
    if (!dark) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(winterAlpha(0xFF9FC0D4, 0.55), 0.6));
        painter.drawPath(cap->outline);
    }
    painter.restore();
}

// Overlays two translucent waves, around 0.38 and 0.66 of the height, the nearer one stronger. The
// phase follows the sample index, so a wider drift has longer waves, not more of them.
void paintSnowDrift(QPainter &painter, QSizeF size, QColor color)
{
    const double w = size.width(), h = size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 2; ++i) {
        QPolygonF drift;
        drift << QPointF(0, h);
        for (int j = 0; j <= 30; ++j)
            drift << QPointF(w * j / 30, (0.38 + 0.28 * i) * h + 0.16 * h * std::sin(0.5 * j + 2.1 * i));
        drift << QPointF(w, h);
        painter.setBrush(winterTint(color, 0.08 + 0.06 * i));
        painter.drawPolygon(drift);
    }
    painter.restore();
}

// ---- the night scene -------------------------------------------------------

namespace {

// Fractional part. Multiples of a step such as 0.618 passed through it spread over 0 to 1 without
// clumping, which places stars, sparkles and distant firs.
double sceneFrac(double v) { return v - std::floor(v); }

// The band of hills from a level line, filled with the brush.
QPolygonF sceneHill(QSizeF size, double level, double amplitude, double phase)
{
    const double w = size.width(), h = size.height();
    QPolygonF hill;
    hill << QPointF(0, h);
    for (int i = 0; i <= 30; ++i)
        hill << QPointF(w * i / 30.0, (level + amplitude * std::sin(0.3 * i + phase)) * h);
    hill << QPointF(w, h);
    return hill;
}

// Height of the curve sceneHill draws, at any x: its sample i lies at x = w * i / 30, where 9 * x
// / w equals 0.3 * i. Both formulas and the arguments of paired calls must stay equal, or trees
// and cottages leave the ground.
double sceneHillLine(QSizeF size, double x, double level, double amplitude, double phase)
{
    return (level + amplitude * std::sin(9 * x / size.width() + phase)) * size.height();
}

// A fir of three tiers, top first; with snow, a lighter cap on the upper
// right of each tier.
void sceneFir(QPainter &painter, QPointF base, double H, const QColor &color, std::optional<QColor> snow = {})
{
    const double top = base.y() - H;
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        const double t = top + 0.24 * H * i, foot = t + 0.42 * H - 0.04 * H * (i == 2 ? 1 : 0);
        const double half = (0.13 + 0.075 * i) * H;
        QPainterPath tier(QPointF(base.x(), t));
        tier.quadTo(QPointF(base.x() + 0.35 * half, t + 0.3 * (foot - t)), QPointF(base.x() + half, foot));
        tier.quadTo(QPointF(base.x(), foot + 0.06 * H), QPointF(base.x() - half, foot));
        tier.quadTo(QPointF(base.x() - 0.35 * half, t + 0.3 * (foot - t)), QPointF(base.x(), t));
        painter.setBrush(color);
        painter.drawPath(tier);
        if (snow) {
            QPainterPath cap(QPointF(base.x(), t));
            cap.quadTo(QPointF(base.x() + 0.3 * half, t + 0.25 * (foot - t)), QPointF(base.x() + 0.8 * half, t + 0.72 * (foot - t)));
            cap.quadTo(QPointF(base.x() + 0.3 * half, t + 0.5 * (foot - t)), QPointF(base.x(), t + 0.42 * (foot - t)));
            cap.closeSubpath();
            painter.setBrush(*snow);
            painter.drawPath(cap);
        }
    }
}

void sceneCottage(QPainter &painter, double x, double hillY, double s, QRgb roof)
{
    painter.setPen(Qt::NoPen);
    // The walls are 1.2 s high but start only 0.8 s above the hill line, so 0.4 s goes below it
    // and no gap opens on a slope.
    const double wallTop = hillY - 0.8 * s;
    // Centred on the window and drawn before the walls, so the light shows around the house. It
    // fades to zero alpha at the disc's edge, which hides that edge.
    QRadialGradient glow(QPointF(x, wallTop + 0.6 * s), 1.7 * s);
    glow.setColorAt(0, QColor::fromRgba(0x8CFFC766));
    glow.setColorAt(1, QColor::fromRgba(0x00FFC766));
    painter.setBrush(glow);
    painter.drawEllipse(QPointF(x, wallTop + 0.6 * s), 1.7 * s, 1.7 * s);
    painter.setBrush(QColor::fromRgb(0xFF4A3B3A));
    painter.drawRect(QRectF(x - s, wallTop, 2 * s, 1.2 * s));
    QPolygonF roofShape{QPointF(x - 1.3 * s, wallTop + 0.05 * s), QPointF(x, wallTop - 0.95 * s),
                        QPointF(x + 1.3 * s, wallTop + 0.05 * s)};
    painter.setBrush(QColor::fromRgb(roof));
    painter.drawPolygon(roofShape);
    // Snow along both slopes.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(winterPen(QColor::fromRgb(0xFFF2F7FC), 0.22 * s));
    // A polyline stays open, so the snow follows the two slopes and not the eaves.
    painter.drawPolyline(roofShape);
    painter.setPen(Qt::NoPen);
    const QRectF window(x - 0.36 * s, wallTop + 0.3 * s, 0.72 * s, 0.6 * s);
    painter.setBrush(QColor::fromRgb(0xFFFFD98A));
    painter.drawRect(window);
    painter.setPen(QPen(QColor::fromRgb(0xFF6B4A2C), std::max(0.08 * s, 0.6)));
    painter.drawLine(QPointF(x, window.top()), QPointF(x, window.bottom()));
    painter.setPen(Qt::NoPen);
}

// The aurora's three curtains, drawn sharp into an image of a size.
QImage sceneAuroraSharp(QSizeF size, double scale)
{
    const double w = size.width(), h = size.height();
    // At least one pixel each way keeps the image valid for painting even at tiny sizes.
    QImage image(std::max(1, static_cast<int>(std::ceil(w * scale))), std::max(1, static_cast<int>(std::ceil(h * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and the curtains are translucent, so it must be cleared
    // first.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Lets the ribbons below use scene units whatever the resolution of the image.
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    struct Ribbon {
        double level, amplitude;
        QRgb color;
    };
    for (const Ribbon r : {Ribbon{0.2, 0.07, 0xFF4FE3B0}, Ribbon{0.3, -0.06, 0xFF5FA8FF}, Ribbon{0.15, 0.05, 0xFFB07CFF}}) {
        QPolygonF ribbon;
        // The ribbons run from -0.1 to 1.1 of the width so that their ends fall outside the image.
        // The lower edge is laid left to right and the upper edge back again, about 0.13 of the
        // height above it.
        ribbon << QPointF(-0.1 * w, r.level * h);
        for (int j = 0; j <= 24; ++j)
            ribbon << QPointF((1.2 * j / 24 - 0.1) * w, (r.level + r.amplitude * std::sin(5.0 * j / 24 + 20 * r.level)) * h);
        for (int j = 24; j >= 0; --j)
            ribbon << QPointF((1.2 * j / 24 - 0.1) * w,
                              (r.level - 0.13 + 0.7 * r.amplitude * std::sin(4.2 * j / 24 + 14 * r.level)) * h);
        // Each curtain is brightest at its lower edge and fades out upwards.
        QLinearGradient curtain(0, (r.level - 0.14) * h, 0, (r.level + 0.05) * h);
        curtain.setColorAt(0, winterAlpha(r.color, 0));
        curtain.setColorAt(1, winterAlpha(r.color, 0.24));
        p.setBrush(curtain);
        p.drawPolygon(ribbon);
    }
    return image;
}

} // namespace

// Fixes the places of the moon, stars and sparkles, and the cottage size, for a scene whose
// horizon lies at the fraction g of the height.
WinterSceneLayout winterSceneLayout(QSizeF size, double g)
{
    const double w = size.width(), h = size.height();
    WinterSceneLayout layout;
    layout.moon = QPointF(0.8 * w, 0.13 * h);
    layout.moonRadius = 0.058 * std::min(w, h);
    layout.haloRadius = 4 * layout.moonRadius;
    layout.cottageUnit = 0.05 * std::min(w, 0.62 * h);
    layout.stars.reserve(90);
    // Stars end at 0.86 g. For g = 0.6 that is 0.516 of the height, just above the highest point
    // of the far hills at 0.528.
    for (int i = 0; i < 90; ++i)
        layout.stars.push_back({QPointF(sceneFrac(0.618 * i + 0.07) * w, sceneFrac(0.7548 * i) * 0.86 * g * h),
                                0.5 + 1.1 * sceneFrac(0.41 * i), 0.18 + 0.6 * sceneFrac(0.33 * i)});
    layout.sparkles.reserve(40);
    // Sparkles lie between g + 0.13 and 0.98 of the height. The snow field's edge dips no lower
    // than g + 0.118, so they all land on snow as long as g is below 0.85.
    for (int j = 0; j < 40; ++j)
        layout.sparkles.push_back({QPointF(sceneFrac(0.618 * j) * w, (g + 0.13 + sceneFrac(0.43 * j) * (0.85 - g)) * h), 0.7,
                                   0.25 + 0.6 * sceneFrac(0.57 * j)});
    return layout;
}

// The order of drawing is the depth: sky, aurora, stars, moon, far hills, cottages and trees, then
// the near field.
void paintWinterScene(QPainter &painter, QSizeF size, double g)
{
    const double w = size.width(), h = size.height();
    if (w <= 0 || h <= 0)
        return;
    const WinterSceneLayout layout = winterSceneLayout(size, g);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor::fromRgb(0xFF0A1430));
    sky.setColorAt(0.42, QColor::fromRgb(0xFF17305E));
    sky.setColorAt(0.74, QColor::fromRgb(0xFF3A5E93));
    sky.setColorAt(1, QColor::fromRgb(0xFF7F8FBE));
    painter.fillRect(QRectF(0, 0, w, h), sky);

    // The aurora is soft: blurred at half size, where the blur costs a
    // quarter and keeps all the detail a blur this wide leaves.
    const double sigma = std::max(0.03 * h, 8.0);
    constexpr double kAuroraScale = 0.5;
    // The blur works in pixels of the smaller image, so sigma shrinks with it: a height of 800
    // gives 24 in the scene and 12 here. Drawing into the full rectangle enlarges the result
    // again.
    painter.drawImage(QRectF(0, 0, w, h), gaussianBlur(sceneAuroraSharp(size, kAuroraScale), sigma * kAuroraScale));

    for (const WinterSceneDot &star : layout.stars)
        winterDisc(painter, star.centre, star.radius, winterAlpha(0xFFFFFFFF, star.alpha));

    const QPointF moon = layout.moon;
    const double m = layout.moonRadius;
    QRadialGradient halo(moon, layout.haloRadius);
    halo.setColorAt(0, QColor::fromRgba(0x66FFF3D6));
    halo.setColorAt(1, QColor::fromRgba(0x00FFF3D6));
    winterDisc(painter, moon, layout.haloRadius, halo);
    QRadialGradient face(moon - QPointF(0.3 * m, 0.3 * m), 1.6 * m);
    face.setColorAt(0, QColor::fromRgb(0xFFFFFDF2));
    face.setColorAt(1, QColor::fromRgb(0xFFE9D9AE));
    winterDisc(painter, moon, m, face);
    struct Crater {
        double dx, dy, k;
    };
    // Crater offsets and radii are fractions of the moon's radius, so they scale with it and stay
    // inside its disc.
    for (const Crater c : {Crater{0.3, -0.25, 0.2}, Crater{-0.2, 0.3, 0.14}, Crater{0.1, 0.45, 0.1}})
        winterDisc(painter, moon + QPointF(c.dx * m, c.dy * m), c.k * m, QColor::fromRgba(0x2E9C8A5E));

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgb(0xFF2B4A7C));
    painter.drawPolygon(sceneHill(size, g - 0.05, 0.022, 0.6));
    for (int i = 0; i < 26; ++i) {
        const double u = sceneFrac(0.618 * i + 0.31);
        const double x = u * w;
        // The level, amplitude and phase repeat those of the hill above. The added 0.012 h offsets
        // the space under a fir: the tallest here are just under 0.085 h, and 0.14 of that is
        // about 0.0119 h.
        sceneFir(painter, QPointF(x, sceneHillLine(size, x, g - 0.05, 0.022, 0.6) + 0.012 * h),
                 (0.05 + 0.035 * sceneFrac(0.37 * i)) * h, QColor::fromRgb(0xFF1C3765));
    }
    QLinearGradient middle(0, (g - 0.01) * h, 0, (g + 0.14) * h);
    middle.setColorAt(0, QColor::fromRgb(0xFF7F9CCB));
    middle.setColorAt(1, QColor::fromRgb(0xFF4F71A8));
    painter.setPen(Qt::NoPen);
    painter.setBrush(middle);
    painter.drawPolygon(sceneHill(size, g + 0.02, 0.02, 2.4));
    struct Cottage {
        double fraction, scale;
        QRgb roof;
    };
    for (const Cottage c : {Cottage{0.14, 1.0, 0xFF8C4A4A}, Cottage{0.27, 0.78, 0xFF6E5A8C},
                            Cottage{0.64, 0.86, 0xFF5F7A52}, Cottage{0.9, 0.7, 0xFF8C4A4A}}) {
        const double x = c.fraction * w;
        sceneCottage(painter, x, sceneHillLine(size, x, g + 0.02, 0.02, 2.4), layout.cottageUnit * c.scale, c.roof);
    }
    struct Fir {
        double fraction, scale;
    };
    // These come after the cottages, so a tree that overlaps a house stands in front of it. The
    // base is sunk by 0.02 h, enough for the largest at 0.102 h, whose lowest corners end about
    // 0.014 h above it.
    for (const Fir f : {Fir{0.04, 1.15}, Fir{0.4, 0.8}, Fir{0.48, 1.05}, Fir{0.76, 1.2}, Fir{0.83, 0.85}, Fir{0.98, 1.1}}) {
        const double x = f.fraction * w;
        sceneFir(painter, QPointF(x, sceneHillLine(size, x, g + 0.02, 0.02, 2.4) + 0.02 * h), 0.085 * h * f.scale,
                 QColor::fromRgb(0xFF28507A), QColor::fromRgba(0xCCEAF3FB));
    }
    // The gradient starts at g + 0.08, just above the field's highest crest at g + 0.082, so the
    // crests get almost the lightest snow colour.
    QLinearGradient field(0, (g + 0.08) * h, 0, h);
    field.setColorAt(0, QColor::fromRgb(0xFFF4F9FE));
    field.setColorAt(1, QColor::fromRgb(0xFFB7CBE4));
    painter.setPen(Qt::NoPen);
    painter.setBrush(field);
    painter.drawPolygon(sceneHill(size, g + 0.1, 0.018, 4.4));
    for (const WinterSceneDot &sparkle : layout.sparkles)
        winterDisc(painter, sparkle.centre, sparkle.radius, winterAlpha(0xFFFFFFFF, sparkle.alpha));
    painter.restore();
}

} // namespace velmina
