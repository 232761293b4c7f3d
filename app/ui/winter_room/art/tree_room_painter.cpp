/*
 * Paints the still part of the winter room and defines the layout that its parts share.
 * TreeRoomLayout turns a size into boxes for the window, the fireplace and the tree, and
 * TreeRoomColors turns the mood into a set of colours; paint makes both once and hands them to the
 * wall, window, floor and fireplace. The rug, the gifts and the nutcracker follow, and a shade
 * over the whole picture comes last. The order matters, since each part simply covers what was
 * drawn before it.
 */
#include "ui/winter_room/art/tree_room_painter.h"

#include "ui/winter/art/winter_art.h"
#include "ui/winter_room/art/tree_art_kit.h"
#include "ui/winter_room/art/tree_toy_painter.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmina {

namespace {

QColor alpha(QRgb value, double a) { return winterAlpha(value, a); }
QColor darker(QRgb c, double t) { return winterMixColors(treeRgb(c), Qt::black, t); }
QColor lighter(QRgb c, double t) { return winterMixColors(treeRgb(c), Qt::white, t); }

// The colour the room's edges are shaded towards. Its alpha carries the strength, from 0x1F in the
// morning through 0x52 in the evening to 0x70 at night. Evening leaves the switch for the final
// return, which also serves a value outside the enum.
QRgb moodShade(TreeMood mood)
{
    switch (mood) {
    case TreeMood::morning:
        return 0x1F3A2413;
    case TreeMood::night:
        return 0x7005060F;
    case TreeMood::evening:
        break;
    }
    return 0x520D0610;
}

// dx and dy are fractions of the tree box's width and height, counted from the middle of its lower
// edge. bw and bh are sizes that are still to be multiplied by the room's unit.
struct Gift {
    double dx, dy, bw, bh;
    QRgb paper, ribbon;
};
// A smaller number of gifts takes the first entries, so this order decides which appear first. dy
// does not decrease along the list, so gifts lying further forward are painted over those behind.
constexpr Gift kGifts[6] = {
    {-0.3, 0, 46, 34, 0xFFD8434E, 0xFFF2C14E},  {0.3, 0, 40, 40, 0xFF3F7FC4, 0xFFFFFFFF},
    {-0.16, 0.035, 30, 26, 0xFF3E9B63, 0xFFD8434E}, {0.17, 0.04, 34, 24, 0xFFE3B04B, 0xFF8A63C9},
    {-0.43, 0.045, 26, 26, 0xFF8A63C9, 0xFFF2C14E}, {0.44, 0.05, 28, 30, 0xFFEDE6DD, 0xFFD8434E},
};

// The box grows upwards from bottomCentre, with its shadow centred on that point. The ribbon is
// drawn after the lid so that it crosses it, and the bow's size follows the box: a width of 46
// gives a factor of about 0.39.
void paintGift(QPainter &p, const Gift &gift, QPointF bottomCentre, double k)
{
    const double bw = gift.bw * k, bh = gift.bh * k;
    const QRectF box(bottomCentre.x() - bw / 2, bottomCentre.y() - bh, bw, bh);
    treeFill(p, treeRgb(0x33000000));
    p.drawEllipse(QPointF(bottomCentre.x(), bottomCentre.y()), bw * 0.6, 3 * k);
    QLinearGradient paper(box.topLeft(), box.bottomRight());
    paper.setColorAt(0, lighter(gift.paper, 0.2));
    paper.setColorAt(1, darker(gift.paper, 0.2));
    treeFill(p, paper);
    p.drawRect(box);
    treeFill(p, darker(gift.paper, 0.15));
    // The lid stands out by 1.5 * k on either side and takes the top 22 percent of the box.
    p.drawRect(QRectF(box.left() - 1.5 * k, box.top(), bw + 3 * k, 0.22 * bh));
    treeFill(p, treeRgb(gift.ribbon));
    p.drawRect(QRectF(box.center().x() - 0.07 * bw, box.top(), 0.14 * bw, bh));
    drawBow(p, QPointF(box.center().x(), box.top()), treeRgb(gift.ribbon), bw / 118);
}

// The origin is between the feet and y is negative upwards; the hat ends at -120, so the figure is
// 126 * k high after the scale of 1.05. The parts overlap on purpose: the coat covers the tops of
// the legs, the beard covers the lower face, and the mouth has to come after the beard.
void paintNutcracker(QPainter &p, QPointF feet, double k)
{
    p.save();
    p.translate(feet);
    p.scale(1.05 * k, 1.05 * k);
    treeFill(p, treeRgb(0x33000000));
    p.drawEllipse(QPointF(0, 0), 22, 4);
    treeFill(p, treeRgb(0xFF2B2B33));
    p.drawRect(QRectF(-12, -40, 10, 40));
    p.drawRect(QRectF(2, -40, 10, 40));
    treeFill(p, treeRgb(0xFFD8434E));
    p.drawRoundedRect(QRectF(-15, -76, 30, 40), 4, 4);
    p.drawRoundedRect(QRectF(-22, -74, 7, 30), 3, 3);
    p.drawRoundedRect(QRectF(15, -74, 7, 30), 3, 3);
    treeFill(p, treeRgb(0xFFF2C14E));
    p.drawRect(QRectF(-15, -44, 30, 5));
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(-8, -70 + 8 * i, 16, 2));
    treeFill(p, treeRgb(0xFFF1C7A0));
    p.drawRoundedRect(QRectF(-11, -96, 22, 22), 5, 5);
    treeFill(p, Qt::white);
    p.drawRoundedRect(QRectF(-11, -84, 22, 10), 4, 4);
    treeFill(p, treeRgb(0xFF2B2B33));
    p.drawEllipse(QPointF(-4.5, -89), 1.6, 1.6);
    p.drawEllipse(QPointF(4.5, -89), 1.6, 1.6);
    p.drawRect(QRectF(-3, -83, 6, 2));
    treeFill(p, treeRgb(0xFF24406B));
    p.drawRect(QRectF(-12, -120, 24, 25));
    treeFill(p, treeRgb(0xFFF2C14E));
    p.drawRect(QRectF(-12, -100, 24, 3));
    p.drawEllipse(QPointF(0, -110), 3.5, 3.5);
    p.restore();
}

} // namespace

TreeRoomLayout::TreeRoomLayout(QSizeF s)
    : size(s)
    , floorY(0.8 * s.height())
{
    const double w = s.width(), h = s.height();
    // In a room of 400 by 800 the window is 108 wide and min(264, 168) = 168 high, so in a tall
    // room the width sets the limit.
    window = QRectF(0.06 * w, 0.09 * h, 0.27 * w, std::min(0.33 * h, 0.42 * w));
    const double f = std::min(0.24 * h, 0.4 * w);
    // The fireplace stands on the floor line and runs past the right edge, as 0.74 + 0.3 is 1.04
    // of the width. At 400 by 800 it begins at x = 296, y = 480 and measures 120 by 160.
    fireplace = QRectF(0.74 * w, floorY - f, 0.3 * w, f);
    // The smaller bound wins, so the tree fits both narrow and low rooms, and its box always ends
    // at 0.915 of the height. At 400 by 800 the side is 344 and the box runs from about y = 326 to
    // 732.
    const double side = std::min(0.86 * w, 0.7 * h);
    tree = QRectF((w - side) / 2, 0.915 * h - 1.18 * side, side, 1.18 * side);
}

// The opening within the fireplace's box, open down to the floor. The painted hole and the moving
// fire both take it from here, so a change moves them together. The left margin is wider than the
// right one.
QRectF firebox(const QRectF &f)
{
    return QRectF(QPointF(f.left() + 0.16 * f.width(), f.top() + 0.34 * f.height()),
                  QPointF(f.right() - 0.06 * f.width(), f.bottom()));
}

// The values are positional, so each list must keep the order of the struct's fields. They are all
// opaque; painters that need a translucent tone add the alpha themselves.
TreeRoomColors TreeRoomColors::of(TreeMood mood)
{
    switch (mood) {
    case TreeMood::morning:
        return {0xFFF4EADD, 0xFFE6D3BE, 0xFFC39A73, 0xFFBFE0F2, 0xFFF6E6D6, 0xFFFDF8F2, 0xFFB75A55};
    case TreeMood::night:
        return {0xFF1C1A2C, 0xFF2A2538, 0xFF38281F, 0xFF0B1630, 0xFF24406B, 0xFFB9AFA6, 0xFF5E2E3B};
    case TreeMood::evening:
        break;
    }
    return {0xFF4A3642, 0xFF6B4A49, 0xFF6A4632, 0xFF223A66, 0xFFB6788A, 0xFFEBDCCB, 0xFF8E3F45};
}

// The centre of the sun or the moon. It is a fraction of the window's box, so it moves and scales
// with the window.
QPointF roomSkyLight(const TreeRoomLayout &l)
{
    return QPointF(l.window.left() + 0.72 * l.window.width(), l.window.top() + 0.2 * l.window.height());
}

// The feet stand 0.3 of the way down the visible floor: at 400 by 800 that is x = 40, y = 688.
QPointF nutcrackerFeet(const TreeRoomLayout &l)
{
    return QPointF(0.1 * l.size.width(), l.floorY + 0.3 * (l.size.height() - l.floorY));
}

void TreeRoomPainter::paintWall(QPainter &p, const TreeRoomLayout &l, const TreeRoomColors &c) const
{
    const double w = l.size.width(), h = l.size.height(), y0 = l.floorY;
    QLinearGradient wall(0, 0, 0, y0);
    wall.setColorAt(0, treeRgb(c.wallTop));
    wall.setColorAt(1, treeRgb(c.wallBottom));
    treeFill(p, wall);
    p.drawRect(QRectF(0, 0, w, y0));
    // The trim colour is laid on at a low alpha, so the wall's gradient still shows through the
    // stripes and the panelling.
    treeFill(p, alpha(c.trim, 0.05));
    for (double x = 0; x < w; x += 44)
        p.drawRect(QRectF(x, 0, 22, y0));
    const double band = 0.075 * h;
    treeFill(p, alpha(c.trim, 0.1));
    p.drawRect(QRectF(0, y0 - band, w, band));
    treeFill(p, alpha(c.trim, 0.22));
    p.drawRect(QRectF(0, y0 - band - 3, w, 3));
    p.drawRect(QRectF(0, y0 - 5, w, 5));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(alpha(c.trim, 0.16), 1));
    for (double x = 7; x < w; x += 74)
        p.drawRect(QRectF(x, y0 - band + 6, 60, band - 16));

    // The garland along the top: four swags, twenty bulbs.
    const double sag = std::min(0.045 * h, 26.0);
    // The height of the wire at x, used to hang the bulbs on it. It equals the curves drawn below
    // because each control point lies midway between its ends, which makes x proportional to u. At
    // a height of 800 the sag is 26 and the lowest point is at 28.
    const auto wireY = [&](double x) {
        const double span = w / 4;
        const double u = treeFrac(x / span);
        return 2 + 4 * sag * u * (1 - u);
    };
    QPainterPath wire(QPointF(0, 2));
    // A quadratic curve only reaches half way to its control point, hence 2 * sag here for a drop
    // of sag.
    for (int s = 0; s < 4; ++s)
        wire.quadTo(QPointF((s + 0.5) * w / 4, 2 + 2 * sag), QPointF((s + 1) * w / 4, 2));
    p.setPen(winterPen(treeRgb(0x88251A14), 1.2));
    p.drawPath(wire);
    const bool glows = m_mood != TreeMood::morning;
    for (int i = 0; i < 20; ++i) {
        // Each swag gets five bulbs, at 0.1, 0.3, 0.5, 0.7 and 0.9 of its span, so none falls on a
        // joint.
        const double x = (i + 0.5) * w / 20;
        const QPointF bulb(x, wireY(x) + 5);
        if (glows) {
            treeFill(p, treeGlow(bulb, 13, 0x66FFD68A));
            p.drawEllipse(bulb, 13, 13);
        }
        treeFill(p, treeRgb(0xFFFFE6B0));
        p.drawEllipse(bulb, 2.4, 3.2);
    }
}

void TreeRoomPainter::paintWindow(QPainter &p, const TreeRoomLayout &l, const TreeRoomColors &c) const
{
    const QRectF r = l.window;
    QPainterPath glass;
    glass.addRoundedRect(r, 14, 14);
    QLinearGradient sky(0, r.top(), 0, r.bottom());
    sky.setColorAt(0, treeRgb(c.skyTop));
    sky.setColorAt(1, treeRgb(c.skyBottom));
    treeFill(p, sky);
    p.drawPath(glass);
    p.save();
    // The glow and the hills reach beyond the pane; the clip holds them within its rounded
    // corners.
    p.setClipPath(glass);
    const QPointF light = roomSkyLight(l);
    const double lr = 0.11 * r.width();
    if (m_mood == TreeMood::morning) {
        treeFill(p, treeGlow(light, 3 * lr, 0x66FFE7B0));
        p.drawEllipse(light, 3 * lr, 3 * lr);
        treeFill(p, treeRgb(0xFFFFE7B0));
        p.drawEllipse(light, lr, lr);
    } else {
        treeFill(p, treeGlow(light, 3 * lr, 0x66FFF3CF));
        p.drawEllipse(light, 3 * lr, 3 * lr);
        // The crescent is one disc with a shifted disc cut out of it. Cutting the path leaves the
        // sky's gradient and the glow visible in the gap, which painting over it in one colour
        // would not.
        QPainterPath moon;
        moon.addEllipse(light, lr, lr);
        QPainterPath bite;
        bite.addEllipse(light + QPointF(0.5 * lr, -0.35 * lr), lr, lr);
        treeFill(p, treeRgb(0xFFFDF3D4));
        p.drawPath(moon.subtracted(bite));
        // The stars use the brush left from the moon and stay in the upper half of the pane.
        for (int i = 0; i < 9; ++i)
            p.drawEllipse(QPointF(r.left() + treeFrac(0.618 * i + 0.1) * r.width(),
                                  r.top() + treeFrac(0.382 * i + 0.15) * 0.5 * r.height()),
                          0.9, 0.9);
    }
    const QColor snow = winterMixColors(Qt::white, treeRgb(c.skyTop), m_mood == TreeMood::night ? 0.55 : 0.25);
    // Makes a closed shape from a wavy top down to the window's lower edge. level and amplitude
    // are fractions of the window's height from its top: 0.72 and 0.03 put the far crest between
    // 0.69 and 0.75. The phase keeps the two ridges from running alike.
    const auto hills = [&](double level, double amplitude, double phase) {
        QPainterPath path(QPointF(r.left(), r.bottom()));
        for (int i = 0; i <= 24; ++i) {
            const double x = r.left() + r.width() * i / 24;
            path.lineTo(x, r.top() + r.height() * (level + amplitude * std::sin(i * 0.5 + phase)));
        }
        path.lineTo(r.right(), r.bottom());
        path.closeSubpath();
        return path;
    };
    treeFill(p, snow);
    p.drawPath(hills(0.72, 0.03, 0.3));
    const QColor fir = winterMixColors(treeRgb(0xFF2B5A4A), treeRgb(c.skyTop), 0.35);
    treeFill(p, fir);
    for (double fx : {0.22, 0.5, 0.8}) {
        const double x = r.left() + fx * r.width(), base = r.top() + 0.74 * r.height();
        const double s = 0.08 * r.height();
        for (int t = 0; t < 3; ++t)
            p.drawPolygon(QPolygonF({QPointF(x, base - s * (1.6 - 0.45 * t)), QPointF(x + s * (0.5 - 0.1 * t), base - s * 0.45 * t),
                                     QPointF(x - s * (0.5 - 0.1 * t), base - s * 0.45 * t)}));
    }
    // The near ridge is mixed halfway to white, so it stands out from the far one, and it is drawn
    // after the firs.
    treeFill(p, winterMixColors(snow, Qt::white, 0.5));
    p.drawPath(hills(0.84, 0.025, 1.7));
    // The clip has to go before the frame is drawn: half of its pen, the sill and the curtains lie
    // outside the glass.
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(treeRgb(c.trim), 5));
    p.drawRoundedRect(r, 14, 14);
    p.setPen(QPen(treeRgb(c.trim), 3));
    p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
    p.drawLine(QPointF(r.left(), r.top() + 0.42 * r.height()), QPointF(r.right(), r.top() + 0.42 * r.height()));
    treeFill(p, treeRgb(c.trim));
    p.drawRoundedRect(QRectF(r.left() - 10, r.bottom() - 2, r.width() + 20, 8), 3, 3);
    treeFill(p, Qt::white);
    p.drawRoundedRect(QRectF(r.left() - 8, r.bottom() - 5, r.width() + 16, 4), 2, 2);
    treeFill(p, alpha(c.fabric, 0.92));
    for (int side : {-1, 1}) {
        // side points away from the window, so subtracting a multiple of it moves inwards for both
        // curtains. Each one is widest at the top and curves back to its own edge at the bottom.
        const double edge = side < 0 ? r.left() - 6 : r.right() + 6;
        QPainterPath curtain(QPointF(edge, r.top() - 6));
        curtain.lineTo(edge - side * 0.3 * r.width(), r.top() - 6);
        curtain.quadTo(QPointF(edge - side * 0.05 * r.width(), r.center().y()), QPointF(edge, r.bottom()));
        curtain.closeSubpath();
        p.drawPath(curtain);
    }
    treeFill(p, darker(c.fabric, 0.25));
    p.drawRoundedRect(QRectF(r.left() - 14, r.top() - 10, r.width() + 28, 5), 2.5, 2.5);
}

void TreeRoomPainter::paintFireplace(QPainter &p, const TreeRoomLayout &l, const TreeRoomColors &c) const
{
    const QRectF f = l.fireplace;
    const double w = l.size.width();
    QPainterPath bricks;
    bricks.addRoundedRect(f, 10, 10);
    bricks.addRect(QRectF(f.left() + 10, f.top(), f.width() - 10, f.height()));
    bricks.addRect(QRectF(f.left(), f.top() + 10, f.width(), f.height() - 10));
    treeFill(p, winterMixColors(treeRgb(0xFF8B5B4A), treeRgb(c.wallTop), 0.25));
    p.drawPath(bricks.simplified());
    p.setPen(QPen(treeRgb(0x33000000), 1));
    // Courses are 13 high, and every other one shifts its joints by 14, half a brick. The loop
    // ends before a line would reach the bottom: a height of 160 gets 12 lines, and the remaining
    // 4 units stay without joints.
    for (int row = 0; f.top() + 13 * (row + 1) < f.bottom(); ++row) {
        const double y = f.top() + 13 * (row + 1);
        p.drawLine(QPointF(f.left(), y), QPointF(f.right(), y));
        for (double x = f.left() + (row % 2 ? 14 : 0); x < f.right(); x += 28)
            p.drawLine(QPointF(x, y - 13), QPointF(x, y));
    }
    const QRectF opening = firebox(f);
    QPainterPath hole(QPointF(opening.left(), opening.bottom()));
    hole.lineTo(opening.left(), opening.top() + 12);
    hole.quadTo(opening.topLeft(), QPointF(opening.left() + 12, opening.top()));
    hole.lineTo(opening.right() - 12, opening.top());
    hole.quadTo(opening.topRight(), QPointF(opening.right(), opening.top() + 12));
    hole.lineTo(opening.bottomRight());
    hole.closeSubpath();
    treeFill(p, treeRgb(0xFF1C1210));
    p.drawPath(hole);
    // The scale of everything on and around the shelf: 1 for a fireplace 120 wide, and no more
    // than 1.2, which is reached at 144.
    const double a = std::min(f.width() / 120, 1.2);
    const QRectF shelf(f.left() - 10, f.top() - 8 * a, f.width() + 20, 8 * a);
    treeFill(p, winterMixColors(treeRgb(c.trim), treeRgb(0xFF8A5A37), 0.55));
    p.drawRect(shelf);
    // The wreath over the shelf, kept inside the box.
    const QPointF wreath(std::min(f.center().x(), w - 40 * a), shelf.top() - 34 * a);
    for (int i = 0; i < 34; ++i) {
        const double angle = 2 * kTreePi * i / 34;
        treeFill(p, treeRgb(i % 2 ? 0xFF3F8566 : 0xFF2F6B52));
        p.save();
        p.translate(wreath + QPointF(std::cos(angle), std::sin(angle)) * 18 * a);
        // The extra 60 degrees slant each leaf against the ring instead of letting it point
        // straight out.
        p.rotate(angle * 180 / kTreePi + 60);
        p.drawEllipse(QPointF(0, 0), 6 * a, 3 * a);
        p.restore();
    }
    // The berries follow the leaves so that they lie on top, with every third one in gold.
    for (int i = 0; i < 9; ++i) {
        const double angle = 2 * kTreePi * i / 9 + 0.3;
        treeFill(p, treeRgb(i % 3 == 0 ? 0xFFF2C14E : 0xFFD8434E));
        p.drawEllipse(wreath + QPointF(std::cos(angle), std::sin(angle)) * 17 * a, 2.2 * a, 2.2 * a);
    }
    drawBow(p, wreath + QPointF(0, 18 * a), treeRgb(0xFFD8434E), 0.22 * a);
    const double candleXs[3] = {0.14, 0.26, 0.82};
    const double candleHs[3] = {22, 15, 18};
    for (int i = 0; i < 3; ++i) {
        const double x = f.left() + candleXs[i] * f.width();
        // A candle's height is measured up from the shelf, so its foot rests there whatever the
        // scale; flame and glow are centred 4 * a above its top.
        const double top = shelf.top() - candleHs[i] * a;
        treeFill(p, treeGlow(QPointF(x, top - 4 * a), 12 * a, 0x66FFD68A));
        p.drawEllipse(QPointF(x, top - 4 * a), 12 * a, 12 * a);
        treeFill(p, treeRgb(0xFFFFF6E6));
        p.drawRect(QRectF(x - 3 * a, top, 6 * a, candleHs[i] * a));
        treeFill(p, treeRgb(0xFFFF9B3D));
        p.drawEllipse(QPointF(x, top - 4 * a), 2 * a, 3.5 * a);
    }
    // The clock's case reaches 12 * a above and below this centre, which sets its foot on the
    // shelf.
    const QPointF clock(f.left() + 0.5 * f.width(), shelf.top() - 12 * a);
    treeFill(p, treeRgb(0xFF7A4E2E));
    p.drawRoundedRect(QRectF(clock.x() - 11 * a, clock.y() - 12 * a, 22 * a, 24 * a), 6 * a, 6 * a);
    treeFill(p, treeRgb(0xFFFFF6E6));
    p.drawEllipse(clock, 7 * a, 7 * a);
    for (int i = 0; i < 2; ++i) {
        const double x = f.left() + (0.3 + 0.3 * i) * f.width();
        treeFill(p, treeRgb(i == 0 ? 0xFFD8434E : 0xFF3E9B63));
        // The sock hangs from the shelf's lower edge with its toe to the left. The white cuff is
        // drawn afterwards to cover the top.
        QPainterPath sock(QPointF(x - 6 * a, shelf.bottom()));
        sock.lineTo(x + 6 * a, shelf.bottom());
        sock.lineTo(x + 6 * a, shelf.bottom() + 22 * a);
        sock.quadTo(QPointF(x + 6 * a, shelf.bottom() + 30 * a), QPointF(x - 6 * a, shelf.bottom() + 30 * a));
        sock.lineTo(x - 12 * a, shelf.bottom() + 30 * a);
        sock.quadTo(QPointF(x - 14 * a, shelf.bottom() + 24 * a), QPointF(x - 6 * a, shelf.bottom() + 22 * a));
        sock.closeSubpath();
        p.drawPath(sock);
        treeFill(p, Qt::white);
        p.drawRect(QRectF(x - 7 * a, shelf.bottom(), 14 * a, 6 * a));
    }
}

void TreeRoomPainter::paintFloor(QPainter &p, const TreeRoomLayout &l, const TreeRoomColors &c) const
{
    const double w = l.size.width(), h = l.size.height(), y0 = l.floorY;
    QLinearGradient floor(0, y0, 0, h);
    floor.setColorAt(0, treeRgb(c.floor));
    floor.setColorAt(1, darker(c.floor, 0.28));
    treeFill(p, floor);
    p.drawRect(QRectF(0, y0, w, h - y0));
    p.setPen(QPen(treeRgb(0x22000000), 1));
    for (int i = 0; i < 7; ++i) {
        const double top = w * (i + 1) / 8;
        // The seams spread by 1.8 from the middle towards the viewer. At a width of 400 the first
        // runs from x = 50 to -70, and the middle one stays upright at 200.
        p.drawLine(QPointF(top, y0), QPointF(w / 2 + (top - w / 2) * 1.8, h));
    }
}

void TreeRoomPainter::paint(QPainter &p, QSizeF size) const
{
    // An empty size would also lead to divisions by a zero width further on.
    if (size.isEmpty())
        return;
    const TreeRoomLayout l(size);
    const TreeRoomColors c = TreeRoomColors::of(m_mood);
    const double w = size.width(), h = size.height();
    const QRectF t = l.tree;
    const double k = l.unit();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintWall(p, l, c);
    paintWindow(p, l, c);
    paintFloor(p, l, c);
    if (m_fireplace)
        paintFireplace(p, l, c);

    const QPointF rugCentre(w / 2, t.bottom() + 2);
    // The rug is a little wider than the tree and at least 34 high, so it stays visible in a low
    // room.
    const double rugW = 1.02 * t.width(), rugH = std::max(0.085 * h, 34.0);
    treeFill(p, treeRgb(0x33000000));
    p.drawEllipse(rugCentre + QPointF(0, 4), rugW / 2, rugH / 2);
    treeFill(p, treeRgb(0x99F3DDBB));
    for (int i = 0; i < 46; ++i) {
        const double a = 2 * kTreePi * i / 46;
        p.drawEllipse(rugCentre + QPointF(std::cos(a) * (rugW / 2 + 2), std::sin(a) * (rugH / 2 + 2)), 1.5, 1.5);
    }
    QRadialGradient rug(rugCentre, rugW / 2);
    rug.setColorAt(0, lighter(c.fabric, 0.16));
    rug.setColorAt(0.6, treeRgb(c.fabric));
    rug.setColorAt(1, darker(c.fabric, 0.2));
    p.save();
    p.translate(rugCentre);
    // A round rug with a round gradient is squashed into an ellipse, so the shading follows the
    // rim. Moving to the centre before the scale and back after it keeps the centre in place. At
    // 400 by 800 the factor is 68 / 350.88, about 0.19.
    p.scale(1, rugH / rugW);
    treeFill(p, rug);
    p.translate(-rugCentre);
    p.drawEllipse(rugCentre, rugW / 2, rugW / 2);
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(treeRgb(0x66FFE9C9), 1));
    // The rings are drawn after the restore, because the squashed transform would thin their lines
    // unevenly.
    for (double s : {0.78, 0.5})
        p.drawEllipse(rugCentre, rugW / 2 * s, rugH / 2 * s);

    // The clamp keeps the index within kGifts for any stored count, negative ones included.
    for (int i = 0; i < std::clamp(m_gifts, 0, 6); ++i) {
        const Gift &gift = kGifts[i];
        paintGift(p, gift, QPointF(t.center().x() + gift.dx * t.width(), t.bottom() + gift.dy * t.height() + 4), k);
    }
    if (m_room.contains(QStringLiteral("nutcracker")))
        paintNutcracker(p, nutcrackerFeet(l), k);

    // The shade comes last so that it falls on everything in this layer. It is clear up to 0.48 of
    // its radius: at 400 by 800 the radius is 592, and the darkening starts about 284 from the
    // tree's centre.
    QRadialGradient vignette(t.center(), 0.74 * std::max(w, h));
    vignette.setColorAt(0.48, Qt::transparent);
    vignette.setColorAt(1, treeRgb(moodShade(m_mood)));
    treeFill(p, vignette);
    p.drawRect(QRectF(0, 0, w, h));
    p.restore();
}

} // namespace velmina
