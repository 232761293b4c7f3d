/*
 * Draws the tree's toys as vector art in a 100 by 100 square with y pointing down, and replays
 * that art at whatever size is asked for. TreeToyPainter::paint looks up the toy's id in a
 * per-thread cache of QPicture recordings; on a miss it records paintToyArt once, then scales the
 * recording into the target size. paintToyArt picks the drawing by id: first the ball colours,
 * then a table of drawing functions, then the house when nothing matches. The drawings layer
 * shapes from back to front, so the order of their calls is part of the picture. The two toy lists
 * pair the same ids with display names, so an id must be spelled alike in the lists and in the
 * lookup tables.
 */
#include "ui/winter_room/art/tree_toy_painter.h"

#include "ui/winter/art/winter_art.h"
#include "ui/winter_room/art/tree_art_kit.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPicture>
#include <QtGui/QRadialGradient>
#include <cmath>
#include <map>
#include <numbers>

namespace velmina {

namespace {

// Ids found here are drawn by drawBall with the mapped colour, so a further ball needs an entry
// here and one in a toy list, but no drawing function. The map is built on first use and only read
// afterwards, which lets several threads share it.
const std::map<QString, QRgb> &ballColors()
{
    static const std::map<QString, QRgb> colors{
        {QStringLiteral("ball_red"), 0xFFD8434E},   {QStringLiteral("ball_gold"), 0xFFE3B04B},
        {QStringLiteral("ball_blue"), 0xFF3F7FC4},  {QStringLiteral("ball_green"), 0xFF3E9B63},
        {QStringLiteral("ball_violet"), 0xFF8A63C9}, {QStringLiteral("ball_pearl"), 0xFFEDE6DD},
    };
    return colors;
}

// Returns the calling thread's own cache, so no lock is needed, but a toy is recorded once on each
// thread that paints it. Nothing here evicts entries: the map grows by one for each distinct id
// painted, known or not.
std::map<QString, QPicture> &recorded()
{
    // Per thread: the postcard is drawn on a worker while the room paints.
    static thread_local std::map<QString, QPicture> pictures;
    return pictures;
}

// The hanger goes first so the ball overlaps its cap: the cap spans y 13.5 to 22.5 and the ball
// starts at 56 - 37 = 19, which hides the joint.
void drawBall(QPainter &p, QColor c)
{
    drawHanger(p, {50, 15});
    const QPointF centre(50, 56);
    // The gradient's centre sits up and left of the ball's, which puts the light there. The far
    // rim lies about 55 units from it, past the radius of 52, so the lower right edge keeps the
    // darkest stop.
    QRadialGradient shade(QPointF(38, 42), 52);
    shade.setColorAt(0, winterMixColors(c, Qt::white, 0.55));
    shade.setColorAt(0.5, c);
    shade.setColorAt(1, winterMixColors(c, Qt::black, 0.38));
    treeFill(p, shade);
    p.drawEllipse(centre, 37, 37);
    // The bands run from x 10 to 90 while the ball covers only 13 to 87, so they are clipped to
    // the sphere. The save lets the restore below drop that clip again before the highlight.
    p.save();
    QPainterPath sphere;
    sphere.addEllipse(centre, 37, 37);
    p.setClipPath(sphere);
    p.setPen(winterPen(winterAlpha(0xFFFFFFFF, 0.5), 4));
    p.setBrush(Qt::NoBrush);
    for (double y : {60.0, 78.0}) {
        QPainterPath band(QPointF(10, y));
        band.quadTo(50, y + 9, 90, y);
        p.drawPath(band);
    }
    treeFill(p, winterAlpha(0xFFFFFFFF, 0.7));
    // Five dots in a gentle wave between the two bands: x is 26, 38, 50, 62, 74 and y is 70.5,
    // 73.5, 70.5, 67.5, 70.5.
    for (int i = 0; i < 5; ++i)
        p.drawEllipse(QPointF(26 + 12 * i, 69 + 3 * std::sin(i * kTreePi / 2) + 1.5), 2.6, 2.6);
    p.restore();
    treeFill(p, winterAlpha(0xFFFFFFFF, 0.62));
    p.save();
    // Moving the origin to the highlight's centre before rotating tilts the ellipse in place;
    // rotating first would swing it around the square's corner.
    p.translate(35, 38);
    p.rotate(-30);
    p.drawEllipse(QPointF(0, 0), 7.5, 5);
    p.restore();
}

// The clapper is painted before the body, so the bell's lower edge at y 78 hides the top 2 units
// of the circle that starts at 76. The rim line and the bow then go over the body.
void drawBell(QPainter &p)
{
    drawHanger(p, {50, 12});
    QPainterPath bell(QPointF(40, 24));
    bell.cubicTo(28, 28, 30, 58, 16, 78);
    bell.lineTo(84, 78);
    bell.cubicTo(70, 58, 72, 28, 60, 24);
    bell.closeSubpath();
    QLinearGradient gold(20, 20, 80, 80);
    gold.setColorAt(0, treeRgb(0xFFFFE29A));
    gold.setColorAt(0.5, treeRgb(0xFFE9B23F));
    gold.setColorAt(1, treeRgb(0xFFB67F1E));
    treeFill(p, treeRgb(0xFFB98522));
    p.drawEllipse(QPointF(50, 84), 8, 8);
    treeFill(p, gold);
    p.drawPath(bell);
    p.setPen(winterPen(treeRgb(0xFFFFF0C4), 3));
    p.drawLine(QPointF(18, 77), QPointF(82, 77));
    treeFill(p, treeRgb(0xFFD8434E));
    drawBow(p, {50, 26}, treeRgb(0xFFD8434E), 0.34);
}

// The cane is one open path stroked twice, 19 wide in grey and then 16 wide in white, which leaves
// a rim of 1.5 on both sides. The brush must be off, or drawPath would also fill the area inside
// the hook.
void drawCane(QPainter &p)
{
    QPainterPath cane(QPointF(42, 92));
    cane.lineTo(42, 34);
    cane.cubicTo(42, 8, 76, 8, 76, 32);
    cane.lineTo(76, 40);
    p.setBrush(Qt::NoBrush);
    p.setPen(strokePaint(treeRgb(0xFFE6DDD8), 19));
    p.drawPath(cane);
    p.setPen(strokePaint(Qt::white, 16));
    p.drawPath(cane);
    QPen stripe(treeRgb(0xFFD8434E), 7, Qt::SolidLine, Qt::FlatCap);
    p.setPen(stripe);
    const double length = cane.length();
    // Stripes are placed by distance along the path, 18 apart, so they keep their spacing around
    // the hook. The bound keeps the last one more than 4 units from the end.
    for (double s = 6; s < length - 4; s += 18) {
        const QPointF at = cane.pointAtPercent(cane.percentAtLength(s));
        // Qt measures path angles counter-clockwise, while y grows downwards here, hence the
        // minus. On the straight leg the angle is 90, so along is (0, -1), across is (1, 0) and
        // slant is (7, -4). The first stripe, at (42, 86), therefore runs from (35, 90) to (49,
        // 82).
        const double angle = -cane.angleAtPercent(cane.percentAtLength(s)) * kTreePi / 180;
        const QPointF along(std::cos(angle), std::sin(angle));
        const QPointF across(-along.y(), along.x());
        const QPointF slant = across * 7 + along * 4;
        p.drawLine(at - slant, at + slant);
    }
}

// Arms, trunk and legs are bare lines given their bulk by a thick pen. The whole figure is laid
// down in the dark colour first and then in the light one, so the outline surrounds the joined
// shape with no seams between limbs. Strokes of 22 and 16 leave a rim of 3, which matches the
// head's radii of 17.5 and 14.5; change these together.
void drawGinger(QPainter &p)
{
    QPainterPath body;
    body.moveTo(22, 46);
    body.lineTo(78, 46);
    body.moveTo(50, 40);
    body.lineTo(50, 66);
    body.moveTo(50, 64);
    body.lineTo(34, 88);
    body.moveTo(50, 64);
    body.lineTo(66, 88);
    p.setBrush(Qt::NoBrush);
    p.setPen(strokePaint(treeRgb(0xFF8F5629), 22));
    p.drawPath(body);
    treeFill(p, treeRgb(0xFF8F5629));
    p.drawEllipse(QPointF(50, 24), 17.5, 17.5);
    p.setPen(strokePaint(treeRgb(0xFFB9763F), 16));
    p.setBrush(Qt::NoBrush);
    p.drawPath(body);
    treeFill(p, treeRgb(0xFFB9763F));
    p.drawEllipse(QPointF(50, 24), 14.5, 14.5);
    p.setPen(strokePaint(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    for (double x : {25.0, 75.0})
        p.drawLine(QPointF(x, 41), QPointF(x, 51));
    p.drawLine(QPointF(30, 83), QPointF(38, 89));
    p.drawLine(QPointF(62, 89), QPointF(70, 83));
    QPainterPath smile(QPointF(43, 29));
    smile.quadTo(50, 35, 57, 29);
    p.drawPath(smile);
    treeFill(p, treeRgb(0xFF4A2A14));
    p.drawEllipse(QPointF(44, 21), 2.4, 2.4);
    p.drawEllipse(QPointF(56, 21), 2.4, 2.4);
    treeFill(p, treeRgb(0xFFD8434E));
    p.drawEllipse(QPointF(50, 50), 3.4, 3.4);
    treeFill(p, treeRgb(0xFF3E9B63));
    p.drawEllipse(QPointF(50, 60), 3.4, 3.4);
}

// The outline starts at the notch and its halves mirror each other about x = 50, so a point at x
// on one side needs its partner at 100 - x on the other. For example, 12 on the left answers to 88
// on the right.
void drawHeart(QPainter &p)
{
    drawHanger(p, {50, 14});
    QPainterPath heart(QPointF(50, 36));
    heart.cubicTo(40, 18, 10, 24, 12, 48);
    heart.cubicTo(14, 66, 40, 78, 50, 90);
    heart.cubicTo(60, 78, 86, 66, 88, 48);
    heart.cubicTo(90, 24, 60, 18, 50, 36);
    QRadialGradient red(QPointF(34, 38), 58);
    red.setColorAt(0, treeRgb(0xFFFF9AA8));
    red.setColorAt(0.55, treeRgb(0xFFE04A62));
    red.setColorAt(1, treeRgb(0xFFA32940));
    treeFill(p, red);
    p.drawPath(heart);
    treeFill(p, winterAlpha(0xFFFFFFFF, 0.6));
    p.drawEllipse(QPointF(30, 40), 6, 4);
}

void drawFlake(QPainter &p)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(strokePaint(treeRgb(0xFFD5ECFA), 6));
    drawSnowflake(p, {50, 52}, 40);
    p.setPen(strokePaint(Qt::white, 3));
    drawSnowflake(p, {50, 52}, 40);
}

void drawLantern(QPainter &p)
{
    QRadialGradient glow(QPointF(50, 58), 46);
    // Both stops share one colour and differ only in the alpha byte, and the gradient's radius
    // equals the circle's, so the glow is meant to fade out exactly at the circle's edge.
    glow.setColorAt(0, treeRgb(0x99FFD98A));
    glow.setColorAt(1, treeRgb(0x00FFD98A));
    treeFill(p, glow);
    p.drawEllipse(QPointF(50, 58), 46, 46);
    const QColor iron = treeRgb(0xFF4B4038);
    p.setBrush(Qt::NoBrush);
    p.setPen(strokePaint(iron, 3));
    QPainterPath handle(QPointF(40, 24));
    handle.quadTo(50, 2, 60, 24);
    p.drawPath(handle);
    QRadialGradient glass(QPointF(50, 58), 22);
    glass.setColorAt(0, treeRgb(0xFFFFF3C9));
    glass.setColorAt(1, treeRgb(0xFFF3B44C));
    treeFill(p, glass);
    p.drawRect(QRectF(34, 36, 32, 42));
    treeFill(p, iron);
    QPainterPath roof(QPointF(28, 38));
    roof.lineTo(50, 18);
    roof.lineTo(72, 38);
    roof.closeSubpath();
    p.drawPath(roof);
    p.drawRoundedRect(QRectF(30, 78, 40, 8), 2, 2);
    // The bars come after the glass and the roof, otherwise the glass would cover them.
    p.setPen(strokePaint(iron, 3));
    for (double x : {36.0, 50.0, 64.0})
        p.drawLine(QPointF(x, 38), QPointF(x, 78));
}

// The cuff is painted after the hand and reaches down to y 32, 2 units past the hand's top edge at
// 30, so no gap shows between them.
void drawMitten(QPainter &p)
{
    QPainterPath mitten(QPointF(28, 30));
    mitten.lineTo(28, 74);
    mitten.cubicTo(28, 94, 70, 94, 70, 74);
    mitten.lineTo(70, 64);
    mitten.cubicTo(84, 62, 86, 44, 76, 40);
    mitten.cubicTo(72, 38, 70, 42, 70, 46);
    mitten.lineTo(70, 30);
    mitten.closeSubpath();
    treeFill(p, treeRgb(0xFF3F7FC4));
    p.drawPath(mitten);
    treeFill(p, Qt::white);
    p.drawRoundedRect(QRectF(24, 14, 50, 18), 8, 8);
    p.setBrush(Qt::NoBrush);
    p.setPen(strokePaint(Qt::white, 3));
    drawSnowflake(p, {48, 62}, 14);
}

void drawIcicle(QPainter &p)
{
    drawHanger(p, {50, 12});
    QPainterPath ice(QPointF(36, 22));
    ice.lineTo(64, 22);
    ice.cubicTo(60, 50, 54, 76, 50, 96);
    ice.cubicTo(46, 76, 40, 50, 36, 22);
    QLinearGradient cold(36, 22, 64, 96);
    cold.setColorAt(0, treeRgb(0xFFF2FBFF));
    cold.setColorAt(0.5, treeRgb(0xFFA9D6F0));
    cold.setColorAt(1, treeRgb(0xFF7FB6DC));
    treeFill(p, cold);
    p.drawPath(ice);
    p.setBrush(Qt::NoBrush);
    p.setPen(strokePaint(winterAlpha(0xFFFFFFFF, 0.7), 2.5));
    p.drawLine(QPointF(43, 28), QPointF(48, 66));
}

// Scales are laid in rows 12 apart, from y 26 to 86. An ellipse is 19 high, so a lower row
// overlaps the one above it. The hanger goes first and the top row covers the lower edge of its
// cap.
void drawCone(QPainter &p)
{
    drawHanger(p, {50, 10});
    static constexpr int kRows[6] = {3, 3, 4, 3, 4, 2};
    // Half the distance between the first and last scale centres of a row, not counting the
    // ellipse's own half-width of 12.
    static constexpr double kHalf[6] = {16, 22, 26, 24, 20, 10};
    const QRgb shades[3] = {0xFF6B4426, 0xFF825733, 0xFF9A6A40};
    for (int row = 0; row < 6; ++row) {
        const double y = 26 + row * 12;
        for (int s = 0; s < kRows[row]; ++s) {
            // Spreads the scales evenly across the row. Row 2 has 4 scales and a half-width of 26,
            // which gives x of 24, 41.3, 58.7 and 76. A row of one is centred instead, since the
            // divisor would be zero.
            const double x = kRows[row] == 1 ? 50 : 50 - kHalf[row] + 2 * kHalf[row] * s / (kRows[row] - 1);
            // Adding the row to the index shifts the shades by one per row, so neighbours within a
            // row differ and equal shades do not line up by index.
            treeFill(p, treeRgb(shades[(row + s) % 3]));
            p.drawEllipse(QPointF(x, y), 12, 9.5);
        }
    }
    treeFill(p, winterAlpha(0xFFFFFFFF, 0.8));
    for (QPointF at : {QPointF(40, 22), QPointF(58, 34), QPointF(34, 50), QPointF(62, 62)})
        p.drawEllipse(at, 3, 2);
}

// The glow is the backmost layer. The holder follows the wax and starts at y 82, 2 units above the
// wax's end, which hides the candle's foot.
void drawCandle(QPainter &p)
{
    QRadialGradient glow(QPointF(50, 22), 30);
    glow.setColorAt(0, treeRgb(0xB3FFDE8A));
    glow.setColorAt(1, treeRgb(0x00FFDE8A));
    treeFill(p, glow);
    p.drawEllipse(QPointF(50, 22), 30, 30);
    QLinearGradient wax(38, 0, 62, 0);
    wax.setColorAt(0, treeRgb(0xFFFFF6E6));
    wax.setColorAt(1, treeRgb(0xFFE8D3B4));
    treeFill(p, wax);
    p.drawRoundedRect(QRectF(38, 34, 24, 50), 3, 3);
    treeFill(p, treeRgb(0xFFD9B45A));
    p.drawRoundedRect(QRectF(26, 82, 48, 10), 4, 4);
    QPainterPath flame(QPointF(50, 6));
    flame.cubicTo(60, 18, 58, 30, 50, 32);
    flame.cubicTo(42, 30, 40, 18, 50, 6);
    treeFill(p, treeRgb(0xFFFF9B3D));
    p.drawPath(flame);
    treeFill(p, treeRgb(0xFFFFE9A0));
    p.drawEllipse(QPointF(50, 25), 3.5, 5.5);
}

void drawDrum(QPainter &p)
{
    drawHanger(p, {50, 12});
    treeFill(p, treeRgb(0xFFD8434E));
    p.drawRect(QRectF(18, 32, 64, 50));
    p.drawEllipse(QRectF(18, 72, 64, 20));
    p.setBrush(Qt::NoBrush);
    p.setPen(strokePaint(treeRgb(0xFFF2D58A), 2.5));
    QPainterPath zig(QPointF(20, 36));
    // Eight segments take the cord from x 20 to 80 in steps of 7.5, with odd points at the bottom
    // (y 80) and even ones at the top (y 36). The rim drawn afterwards covers the top points, so
    // it has to stay after the cord.
    for (int i = 1; i <= 8; ++i)
        zig.lineTo(20 + 7.5 * i, i % 2 ? 80 : 36);
    p.drawPath(zig);
    treeFill(p, treeRgb(0xFFD9B45A));
    p.drawEllipse(QRectF(16, 22, 68, 22));
    treeFill(p, treeRgb(0xFFFFF8EC));
    p.drawEllipse(QRectF(20, 24, 60, 18));
}

void drawSkate(QPainter &p)
{
    QPainterPath boot(QPointF(30, 16));
    boot.lineTo(56, 16);
    boot.lineTo(58, 50);
    boot.cubicTo(78, 54, 88, 60, 88, 70);
    boot.lineTo(24, 70);
    boot.closeSubpath();
    treeFill(p, Qt::white);
    p.drawPath(boot);
    treeFill(p, treeRgb(0xFF8A63C9));
    p.drawRoundedRect(QRectF(28, 12, 30, 10), 4, 4);
    p.setPen(strokePaint(treeRgb(0xFF8A63C9), 2.5));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(40, 30 + 8 * i), QPointF(56, 30 + 8 * i));
    treeFill(p, treeRgb(0xFFCBDCE8));
    p.drawRoundedRect(QRectF(22, 68, 68, 6), 3, 3);
    p.setPen(strokePaint(treeRgb(0xFF9FB4C4), 3));
    p.drawLine(QPointF(34, 74), QPointF(34, 84));
    p.drawLine(QPointF(76, 74), QPointF(76, 84));
    // The brush still holds the sole's fill here; without clearing it the open path of the blade
    // would be filled as well as stroked.
    p.setBrush(Qt::NoBrush);
    QPainterPath blade(QPointF(18, 86));
    blade.lineTo(84, 86);
    blade.quadTo(94, 86, 92, 76);
    p.drawPath(blade);
}

void drawSnowman(QPainter &p)
{
    // Shades one ball of snow. The gradient's centre is shifted up and left by a third of the
    // radius, and its own radius of 1.4 r means the darkest tone is reached only at the lower
    // right rim.
    const auto snow = [&](QPointF c, double r) {
        QRadialGradient g(c - QPointF(r / 3, r / 3), r * 1.4);
        g.setColorAt(0, Qt::white);
        g.setColorAt(0.6, treeRgb(0xFFDCE9F2));
        g.setColorAt(1, treeRgb(0xFFB4CCDD));
        treeFill(p, g);
        p.drawEllipse(c, r, r);
    };
    // The lower ball comes first: it begins at y 47 and the head ends at 54, so the head overlaps
    // it by 7. The hat, scarf and face all need to follow the head.
    snow({50, 72}, 25);
    snow({50, 36}, 18);
    treeFill(p, treeRgb(0xFF2B2B33));
    p.drawRect(QRectF(38, 4, 24, 16));
    p.drawRect(QRectF(32, 18, 36, 4));
    treeFill(p, treeRgb(0xFFD8434E));
    p.drawRect(QRectF(38, 14, 24, 4));
    p.drawRoundedRect(QRectF(32, 48, 36, 7), 3, 3);
    p.drawRoundedRect(QRectF(56, 50, 7, 18), 3, 3);
    treeFill(p, treeRgb(0xFF2B2B33));
    p.drawEllipse(QPointF(44, 32), 2.2, 2.2);
    p.drawEllipse(QPointF(56, 32), 2.2, 2.2);
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(50, 64 + 9 * i), 2.4, 2.4);
    QPainterPath nose(QPointF(50, 36));
    nose.lineTo(64, 39);
    nose.lineTo(50, 40);
    nose.closeSubpath();
    treeFill(p, treeRgb(0xFFF08A36));
    p.drawPath(nose);
}

// The hat's band comes after the hat because it covers the hat's lower edge at y 30. The pupils
// likewise follow the white eye circles they sit on.
void drawPenguin(QPainter &p)
{
    treeFill(p, treeRgb(0xFF2E3B4E));
    p.drawEllipse(QRectF(24, 26, 52, 66));
    p.drawEllipse(QRectF(14, 46, 16, 34));
    p.drawEllipse(QRectF(70, 46, 16, 34));
    treeFill(p, Qt::white);
    p.drawEllipse(QRectF(34, 48, 32, 42));
    p.drawEllipse(QPointF(42, 40), 6, 6);
    p.drawEllipse(QPointF(58, 40), 6, 6);
    treeFill(p, treeRgb(0xFF2E3B4E));
    p.drawEllipse(QPointF(43, 41), 2.2, 2.2);
    p.drawEllipse(QPointF(57, 41), 2.2, 2.2);
    treeFill(p, treeRgb(0xFFF2A33C));
    QPainterPath beak(QPointF(44, 47));
    beak.lineTo(56, 47);
    beak.lineTo(50, 55);
    beak.closeSubpath();
    p.drawPath(beak);
    p.drawEllipse(QRectF(30, 88, 16, 7));
    p.drawEllipse(QRectF(54, 88, 16, 7));
    treeFill(p, treeRgb(0xFFD8434E));
    QPainterPath hat(QPointF(30, 30));
    hat.quadTo(50, 0, 72, 10);
    hat.lineTo(70, 30);
    hat.closeSubpath();
    p.drawPath(hat);
    treeFill(p, Qt::white);
    p.drawRoundedRect(QRectF(28, 26, 44, 8), 4, 4);
    p.drawEllipse(QPointF(72, 10), 5, 5);
}

void drawDeer(QPainter &p)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(strokePaint(treeRgb(0xFF6B4426), 4));
    // The sign mirrors the antler about x = 50: the main beam ends at x 20 for -1 and at x 80 for
    // 1. The moveTo calls start separate strokes within one path, so the two prongs are not joined
    // to each other.
    for (int side : {-1, 1}) {
        QPainterPath antler(QPointF(50 + side * 12, 30));
        antler.quadTo(50 + side * 26, 20, 50 + side * 30, 4);
        antler.moveTo(50 + side * 22, 22);
        antler.lineTo(50 + side * 36, 18);
        antler.moveTo(50 + side * 27, 14);
        antler.lineTo(50 + side * 20, 6);
        p.drawPath(antler);
    }
    // The ears are painted before the head, which then covers their inner ends.
    treeFill(p, treeRgb(0xFF9A6A40));
    p.drawEllipse(QRectF(14, 32, 20, 12));
    p.drawEllipse(QRectF(66, 32, 20, 12));
    QLinearGradient head(0, 26, 0, 90);
    head.setColorAt(0, treeRgb(0xFFC99265));
    head.setColorAt(1, treeRgb(0xFFA06B3F));
    treeFill(p, head);
    p.drawEllipse(QRectF(28, 26, 44, 64));
    treeFill(p, treeRgb(0xFFEBD2B5));
    p.drawEllipse(QRectF(34, 62, 32, 26));
    treeFill(p, treeRgb(0xFFD8434E));
    p.drawEllipse(QPointF(50, 66), 7, 6);
    treeFill(p, Qt::white);
    p.drawEllipse(QPointF(47.5, 64), 2, 1.5);
    treeFill(p, treeRgb(0xFF2B1A0D));
    p.drawEllipse(QPointF(41, 48), 3, 3);
    p.drawEllipse(QPointF(59, 48), 3, 3);
}

// The parcels and their ribbons go first and reach down to y 50, while the sleigh's side starts at
// 44. The side hides their lower 6 units, which makes them look as if they stand inside.
void drawSleigh(QPainter &p)
{
    treeFill(p, treeRgb(0xFF3E9B63));
    p.drawRect(QRectF(20, 26, 24, 24));
    treeFill(p, treeRgb(0xFFE3B04B));
    p.drawRect(QRectF(40, 32, 20, 18));
    treeFill(p, Qt::white);
    p.drawRect(QRectF(30, 26, 4, 24));
    p.drawRect(QRectF(48, 32, 4, 18));
    QPainterPath body(QPointF(12, 44));
    body.lineTo(70, 44);
    body.cubicTo(80, 44, 78, 26, 88, 26);
    body.cubicTo(96, 26, 94, 40, 88, 44);
    body.lineTo(84, 70);
    body.lineTo(18, 70);
    body.closeSubpath();
    QLinearGradient red(0, 26, 0, 70);
    red.setColorAt(0, treeRgb(0xFFE85C62));
    red.setColorAt(1, treeRgb(0xFFA92C37));
    treeFill(p, red);
    p.drawPath(body);
    p.setBrush(Qt::NoBrush);
    p.setPen(strokePaint(treeRgb(0xFFD9B45A), 4));
    p.drawLine(QPointF(28, 70), QPointF(28, 82));
    p.drawLine(QPointF(72, 70), QPointF(72, 82));
    QPainterPath runner(QPointF(8, 82));
    runner.lineTo(84, 82);
    runner.quadTo(96, 82, 94, 72);
    p.drawPath(runner);
}

// The stand is painted before the glass, which reaches y 82 and so sinks 6 units into the stand's
// top at 76.
void drawGlobe(QPainter &p)
{
    treeFill(p, treeRgb(0xFF8A5A34));
    QPainterPath stand(QPointF(24, 96));
    stand.lineTo(30, 76);
    stand.lineTo(70, 76);
    stand.lineTo(76, 96);
    stand.closeSubpath();
    p.drawPath(stand);
    treeFill(p, treeRgb(0xFFD9B45A));
    p.drawRect(QRectF(28, 82, 44, 5));
    const QPointF c(50, 46);
    QRadialGradient glass(QPointF(40, 34), 48);
    glass.setColorAt(0, treeRgb(0xFFF4FBFF));
    glass.setColorAt(0.6, treeRgb(0xFFBFE0F4));
    glass.setColorAt(1, treeRgb(0xFF7FB0D4));
    treeFill(p, glass);
    p.drawEllipse(c, 36, 36);
    p.save();
    QPainterPath sphere;
    sphere.addEllipse(c, 36, 36);
    // The snow drift spans x 8 to 92 and reaches y 102, well outside the glass, and is cut to its
    // round shape by this clip. The restore after the flakes ends the clip.
    p.setClipPath(sphere);
    treeFill(p, Qt::white);
    p.drawEllipse(QRectF(8, 62, 84, 40));
    treeFill(p, treeRgb(0xFF2F7A58));
    // The tiers widen downwards: half-widths are 10, 14 and 18, with tips at y 24, 36 and 48 and
    // bases at 40, 52 and 64. Neighbouring tiers overlap by 4, so the tree has no gaps.
    for (int tier = 0; tier < 3; ++tier) {
        QPainterPath fir(QPointF(50, 24 + tier * 12));
        fir.lineTo(50 + 10 + 4 * tier, 40 + tier * 12);
        fir.lineTo(50 - 10 - 4 * tier, 40 + tier * 12);
        fir.closeSubpath();
        p.drawPath(fir);
    }
    treeFill(p, Qt::white);
    for (int j = 0; j < 14; ++j)
        p.drawEllipse(QPointF(18 + 64 * treeFrac(0.618 * j), 14 + 54 * treeFrac(0.755 * j)), 1.8, 1.8);
    p.restore();
    treeFill(p, winterAlpha(0xFFFFFFFF, 0.6));
    p.drawEllipse(QPointF(34, 28), 7, 4.5);
}

// Besides the toy with the id "house", this is what paintToyArt draws for an id it does not know.
void drawHouse(QPainter &p)
{
    treeFill(p, treeRgb(0xFFB9763F));
    p.drawRect(QRectF(24, 46, 52, 44));
    QPainterPath roof(QPointF(14, 50));
    roof.lineTo(50, 16);
    roof.lineTo(86, 50);
    roof.closeSubpath();
    treeFill(p, treeRgb(0xFFD8434E));
    p.drawPath(roof);
    p.setBrush(Qt::NoBrush);
    p.setPen(strokePaint(Qt::white, 4));
    p.drawLine(QPointF(14, 50), QPointF(50, 16));
    p.drawLine(QPointF(50, 16), QPointF(86, 50));
    treeFill(p, treeRgb(0xFFFFE08A));
    p.drawRect(QRectF(32, 56, 14, 14));
    treeFill(p, treeRgb(0xFF6B3F1F));
    p.drawRect(QRectF(54, 62, 14, 28));
}

} // namespace

// An id added here also needs an entry in ballColors or in paintToyArt's table, or it will be
// drawn as a house. "house" itself is in neither and relies on that. The list is a static, so the
// reference stays valid between calls.
const QList<TreeToyArt> &treeFreeToys()
{
    static const QList<TreeToyArt> toys{
        {QStringLiteral("ball_red"), QStringLiteral("Красный шар")},
        {QStringLiteral("ball_gold"), QStringLiteral("Золотой шар")},
        {QStringLiteral("ball_blue"), QStringLiteral("Синий шар")},
        {QStringLiteral("ball_green"), QStringLiteral("Зелёный шар")},
        {QStringLiteral("ball_violet"), QStringLiteral("Сиреневый шар")},
        {QStringLiteral("ball_pearl"), QStringLiteral("Жемчужный шар")},
        {QStringLiteral("bell"), QStringLiteral("Колокольчик")},
        {QStringLiteral("star"), QStringLiteral("Звезда")},
        {QStringLiteral("cane"), QStringLiteral("Леденец")},
        {QStringLiteral("ginger"), QStringLiteral("Пряничный человечек")},
        {QStringLiteral("bow"), QStringLiteral("Бант")},
        {QStringLiteral("heart"), QStringLiteral("Сердце")},
        {QStringLiteral("flake"), QStringLiteral("Снежинка")},
        {QStringLiteral("lantern"), QStringLiteral("Фонарик")},
        {QStringLiteral("mitten"), QStringLiteral("Варежка")},
        {QStringLiteral("icicle"), QStringLiteral("Сосулька")},
        {QStringLiteral("cone"), QStringLiteral("Шишка")},
        {QStringLiteral("house"), QStringLiteral("Домик")},
    };
    return toys;
}

const QList<TreeToyArt> &treeRewardToys()
{
    static const QList<TreeToyArt> toys{
        {QStringLiteral("candle"), QStringLiteral("Свеча")},     {QStringLiteral("drum"), QStringLiteral("Барабан")},
        {QStringLiteral("skate"), QStringLiteral("Конёк")},      {QStringLiteral("snowman"), QStringLiteral("Снеговик")},
        {QStringLiteral("penguin"), QStringLiteral("Пингвин")},  {QStringLiteral("deer"), QStringLiteral("Олень")},
        {QStringLiteral("sleigh"), QStringLiteral("Сани")},      {QStringLiteral("globe"), QStringLiteral("Снежный шар")},
    };
    return toys;
}

// Searches the free toys first and then the rewards, and returns the first match. An unknown id
// gives an empty name, although paintToyArt still draws a house for it.
QString treeToyName(const QString &art)
{
    for (const auto *table : {&treeFreeToys(), &treeRewardToys()})
        for (const TreeToyArt &toy : *table)
            if (toy.art == art)
                return toy.name;
    return {};
}

QPen strokePaint(QColor color, double width) { return winterPen(color, width); }

// `at` is where the ring rests on the cap: the ring is centred 5 above it with a radius of 5, and
// the cap is centred 3 below. For (50, 15) the ring spans y 5 to 15 and the cap 13.5 to 22.5. Pen
// and brush are left changed, so a caller sets its own afterwards.
void drawHanger(QPainter &p, QPointF at)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(strokePaint(treeRgb(0xFFD9B45A), 2.4));
    p.drawEllipse(at - QPointF(0, 5), 5, 5);
    treeFill(p, treeRgb(0xFFE2C06A));
    p.drawRoundedRect(QRectF(at.x() - 8, at.y() + 3 - 4.5, 16, 9), 3, 3);
}

// The bow is drawn around its knot at the origin and then moved and scaled, so `centre` is the
// knot and not the middle of the outline. The tails hang 48 units below it: at scale 0.92 that is
// about 44, at 0.34 about 16. The painter's state is saved and restored, unlike in drawHanger and
// drawStar.
void drawBow(QPainter &p, QPointF centre, QColor color, double scale)
{
    const QColor dark = winterMixColors(color, Qt::black, 0.28);
    p.save();
    p.translate(centre);
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    // The sign mirrors one half into the other. Within a half the order is tail, loop, fold, so
    // the loop covers the top of the tail and the translucent fold darkens the loop.
    for (int side : {-1, 1}) {
        QPainterPath tail(QPointF(0, 0));
        tail.lineTo(side * 14, 48);
        tail.lineTo(side * 22, 40);
        tail.lineTo(side * 30, 46);
        tail.lineTo(side * 8, 0);
        tail.closeSubpath();
        p.setBrush(dark);
        p.drawPath(tail);
        QPainterPath loop(QPointF(0, 0));
        loop.cubicTo(side * 20, -34, side * 52, -30, side * 48, -6);
        loop.cubicTo(side * 46, 12, side * 18, 10, 0, 0);
        p.setBrush(color);
        p.drawPath(loop);
        QPainterPath fold(QPointF(side * 4, 0));
        fold.cubicTo(side * 18, -18, side * 34, -18, side * 38, -8);
        fold.cubicTo(side * 26, -8, side * 14, -4, side * 4, 0);
        QColor shadow = dark;
        shadow.setAlphaF(0.55F);
        p.setBrush(shadow);
        p.drawPath(fold);
    }
    // The knot comes last because it hides the point where the tails and loops meet.
    p.setBrush(winterMixColors(color, Qt::white, 0.2));
    p.drawEllipse(QPointF(0, 0), 9, 11);
    p.restore();
}

// Each arm is two triangles sharing the line from the centre to the tip, one light and one dark,
// which gives the folded look. `r` reaches the tips and the notches lie at 0.44 r. The pen and
// brush stay changed on return.
void drawStar(QPainter &p, QPointF c, QColor color, QColor shade, double r)
{
    const QColor light = winterMixColors(color, Qt::white, 0.35);
    const QColor dark = winterMixColors(color, shade, 0.6);
    p.setPen(Qt::NoPen);
    const auto at = [&](double angle, double radius) {
        return c + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    };
    for (int i = 0; i < 5; ++i) {
        // Subtracting a quarter turn points the first tip straight up, since y grows downwards.
        // With centre (50, 54) and r 40 that tip is at (50, 14). The notches lie a fifth of pi to
        // either side, halfway to the next tip, so neighbouring arms share them.
        const double a = 2 * kTreePi * i / 5 - kTreePi / 2;
        const QPointF tip = at(a, r);
        p.setBrush(light);
        p.drawPolygon(QPolygonF({c, at(a - kTreePi / 5, 0.44 * r), tip}));
        p.setBrush(dark);
        p.drawPolygon(QPolygonF({c, tip, at(a + kTreePi / 5, 0.44 * r)}));
    }
}

// Draws in the 100 by 100 square without saving the painter's state, so hints, pen and brush are
// left changed. TreeToyPainter::paint avoids passing that on by giving it a recorder of its own.
void paintToyArt(QPainter &p, const QString &art)
{
    p.setRenderHint(QPainter::Antialiasing);
    if (const auto ball = ballColors().find(art); ball != ballColors().end())
        return drawBall(p, treeRgb(ball->second));
    using Drawing = void (*)(QPainter &);
    // Entries are plain function pointers. The star and the bow need extra arguments, so they are
    // wrapped in lambdas, which must stay without captures to convert to this type.
    static const std::map<QString, Drawing> drawings{
        {QStringLiteral("bell"), drawBell},
        {QStringLiteral("star"),
         [](QPainter &q) { drawStar(q, {50, 54}, treeRgb(0xFFF2C14E), treeRgb(0xFFD99A1F), 40); }},
        {QStringLiteral("cane"), drawCane},
        {QStringLiteral("ginger"), drawGinger},
        {QStringLiteral("bow"), [](QPainter &q) { drawBow(q, {50, 42}, treeRgb(0xFFD8434E), 0.92); }},
        {QStringLiteral("heart"), drawHeart},
        {QStringLiteral("flake"), drawFlake},
        {QStringLiteral("lantern"), drawLantern},
        {QStringLiteral("mitten"), drawMitten},
        {QStringLiteral("icicle"), drawIcicle},
        {QStringLiteral("cone"), drawCone},
        {QStringLiteral("candle"), drawCandle},
        {QStringLiteral("drum"), drawDrum},
        {QStringLiteral("skate"), drawSkate},
        {QStringLiteral("snowman"), drawSnowman},
        {QStringLiteral("penguin"), drawPenguin},
        {QStringLiteral("deer"), drawDeer},
        {QStringLiteral("sleigh"), drawSleigh},
        {QStringLiteral("globe"), drawGlobe},
    };
    // A miss falls back to the house instead of leaving the toy blank.
    const auto drawing = drawings.find(art);
    (drawing == drawings.end() ? drawHouse : drawing->second)(p);
}

// An empty or negative size draws nothing and records nothing. Width and height scale separately,
// so a target that is not square stretches the toy: 50 by 100 gives factors of 0.5 and 1.
void TreeToyPainter::paint(QPainter &painter, QSizeF size) const
{
    if (size.width() <= 0 || size.height() <= 0)
        return;
    auto &pictures = recorded();
    auto found = pictures.find(m_art);
    if (found == pictures.end()) {
        // The recording holds drawing commands rather than pixels, so one entry per id serves any
        // size and scaling up does not blur it.
        QPicture picture;
        QPainter recorder(&picture);
        paintToyArt(recorder, m_art);
        // The recorder must be finished before the picture is moved into the map: ending it
        // completes the recording, and the recorder still points at the local picture until then.
        recorder.end();
        found = pictures.emplace(m_art, std::move(picture)).first;
    }
    painter.save();
    painter.scale(size.width() / 100, size.height() / 100);
    painter.drawPicture(0, 0, found->second);
    painter.restore();
}

// Counts the distinct ids recorded on the calling thread, not the paint calls. Painting one toy
// again at another size leaves it unchanged, and recordings made on other threads are not
// included.
int treeToyRecordings() { return static_cast<int>(recorded().size()); }

} // namespace velmina
