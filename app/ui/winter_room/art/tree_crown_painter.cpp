/*
 * Paints a decorated tree's body and its topper from fractions of the given size, with y growing
 * downwards. The body goes from back to front: trunk, tub, then seven tiers from the lowest up,
 * each clipped to its outline while needles, tips, shading and snow are added, and the topper
 * last. The topper code works from one centre and one unit length, which lets TreeTopperPainter
 * reuse it alone by choosing a virtual tree whose topper falls in the middle of its box. Random
 * draws come from one generator shared by all tiers, so their order is part of the picture.
 */
#include "ui/winter_room/art/tree_crown_painter.h"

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

struct BranchColors {
    QRgb dark, mid, light;
    double snow; // white's alpha on the tiers; 0 for none
};

BranchColors branchColors(TreeBranches branches)
{
    switch (branches) {
    case TreeBranches::snowy:
        return {0xFF143A33, 0xFF2A6353, 0xFF5FA387, 0.86};
    case TreeBranches::blue:
        return {0xFF123347, 0xFF26607F, 0xFF6BA9C4, 0};
    case TreeBranches::silver:
        return {0xFF49565F, 0xFF8596A1, 0xFFD2DEE5, 0.4};
    // Green leaves the switch for the return below, which also gives the function a result for a
    // value outside the cases.
    case TreeBranches::green:
        break;
    }
    return {0xFF12382E, 0xFF24604B, 0xFF4E9A72, 0};
}

QPainterPath tierOutline(double w, double h, double b, double t, double hw, int n)
{
    QPainterPath path(QPointF(0.5 * w, t * h));
    path.quadTo(QPointF((0.5 + 0.42 * hw) * w, (b - 0.075) * h), QPointF((0.5 + hw) * w, b * h));
    for (int j = 0; j < n; ++j) {
        const double x0 = 0.5 + hw - 2 * hw * j / n;
        const double x1 = 0.5 + hw - 2 * hw * (j + 1) / n;
        path.quadTo(QPointF((x0 + x1) / 2 * w, (b + 0.052 + 0.018 * std::sin((j + 0.5) * kTreePi / n)) * h),
                    QPointF(x1 * w, (b + 0.022 * std::sin((j + 1) * kTreePi / n)) * h));
    }
    path.quadTo(QPointF((0.5 - 0.42 * hw) * w, (b - 0.075) * h), QPointF(0.5 * w, t * h));
    path.closeSubpath();
    return path;
}

// Leaves its brush and an empty pen set on the painter, so callers that draw outlines afterwards
// must set both again.
void disc(QPainter &p, QPointF c, double r, const QBrush &brush)
{
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawEllipse(c, r, r);
}

void paintAngel(QPainter &p, QPointF c, double u)
{
    p.setPen(Qt::NoPen);
    p.setBrush(treeRgb(0xE6FFFFFF));
    // The side factor mirrors the same curve, so both wings stay symmetrical about c.
    for (int side : {-1, 1}) {
        QPainterPath wing(c + QPointF(0, 0.1 * u));
        wing.quadTo(c + QPointF(side * 1.3 * u, -0.9 * u), c + QPointF(side * 1.2 * u, 0.1 * u));
        wing.quadTo(c + QPointF(side * 0.9 * u, 0.7 * u), c + QPointF(0, 0.5 * u));
        p.drawPath(wing);
    }
    QPainterPath robe(c + QPointF(0, -0.4 * u));
    robe.lineTo(c + QPointF(0.6 * u, 1.1 * u));
    robe.quadTo(c + QPointF(0, 1.25 * u), c + QPointF(-0.6 * u, 1.1 * u));
    robe.closeSubpath();
    p.setBrush(treeRgb(0xFFF1E3C4));
    p.drawPath(robe);
    disc(p, c + QPointF(0, -0.6 * u), 0.3 * u, treeRgb(0xFFF3CDA7));
    // The disc for the head left a fill behind; without clearing it the halo would be a filled
    // ellipse.
    p.setBrush(Qt::NoBrush);
    p.setPen(strokePaint(treeRgb(0xFFF2C14E), 0.09 * u));
    p.drawEllipse(c + QPointF(0, -1.02 * u), 0.28 * u, 0.1 * u);
}

void paintComet(QPainter &p, QPointF c, double u)
{
    disc(p, c, 2.6 * u, treeGlow(c, 2.6 * u, 0x8896C8FF));
    for (int i = 0; i < 3; ++i) {
        const double length = (2.5 - 0.5 * i) * u;
        // The tails fan out around 45 degrees, which points down and to the right here, 0.32
        // radians apart, with lengths of 2.5, 2 and 1.5 units.
        const double a = kTreePi / 4 + (i - 1) * 0.32;
        const QPointF end = c + QPointF(std::cos(a), std::sin(a)) * length;
        const QPointF side = QPointF(-std::sin(a), std::cos(a)) * (0.28 * u);
        QPainterPath tail(c + side);
        tail.lineTo(end);
        tail.lineTo(c - side);
        tail.closeSubpath();
        QLinearGradient fade(c, end);
        fade.setColorAt(0, treeRgb(0xFFBFE0FF));
        // The end colour keeps the same RGB with zero alpha, so the tail fades without shifting
        // its hue.
        fade.setColorAt(1, treeRgb(0x00BFE0FF));
        p.setPen(Qt::NoPen);
        p.setBrush(fade);
        p.drawPath(tail);
    }
    // Drawn last so that the star covers the blunt roots of the tails.
    drawStar(p, c, treeRgb(0xFFDCEEFF), treeRgb(0xFF6FA8E8), 0.95 * u);
}

void paintCrownTopper(QPainter &p, QPointF c, double u)
{
    const double left = c.x() - 1.15 * u, right = c.x() + 1.15 * u;
    const double top = c.y() - 0.6 * u, bottom = c.y() + 1.1 * u;
    QPainterPath crown(QPointF(left, bottom));
    crown.lineTo(left, top);
    crown.lineTo(c.x() - 0.55 * u, c.y() + 0.3 * u);
    // The middle point stands 0.2 units above the outer two, and the blue disc below repeats that
    // offset to sit on it.
    crown.lineTo(c.x(), top - 0.2 * u);
    crown.lineTo(c.x() + 0.55 * u, c.y() + 0.3 * u);
    crown.lineTo(right, top);
    crown.lineTo(right, bottom);
    crown.closeSubpath();
    QLinearGradient gold(0, top, 0, bottom);
    gold.setColorAt(0, treeRgb(0xFFFFE29A));
    gold.setColorAt(1, treeRgb(0xFFD99A1F));
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    p.drawPath(crown);
    p.setBrush(treeRgb(0xFFB67F1E));
    p.drawRect(QRectF(left, bottom - 0.3 * u, right - left, 0.3 * u));
    disc(p, QPointF(left, top), 0.18 * u, treeRgb(0xFFD8434E));
    disc(p, QPointF(right, top), 0.18 * u, treeRgb(0xFFD8434E));
    disc(p, QPointF(c.x(), top - 0.2 * u), 0.2 * u, treeRgb(0xFF4C8DFF));
}

} // namespace

// Half the crown's width at height y, both as fractions of the size. At 0.235 it gives 0.135 *
// 0.52 + 0.045 = 0.1152; the lowest tier at 0.883 gives about 0.452, just under the cap of 0.46.
// Above 0.1 there is no crown.
double crownHalfWidth(double y)
{
    if (y < 0.1)
        return 0;
    return std::clamp((y - 0.1) * 0.52 + 0.045, 0.0, 0.46);
}

void TreeCrownPainter::paint(QPainter &p, QSizeF size) const
{
    const double w = size.width(), h = size.height();
    if (w <= 0 || h <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QLinearGradient trunk(0.46 * w, 0, 0.54 * w, 0);
    trunk.setColorAt(0, treeRgb(0xFF6A452C));
    trunk.setColorAt(0.5, treeRgb(0xFF8D6142));
    trunk.setColorAt(1, treeRgb(0xFF54361F));
    p.setBrush(trunk);
    // The trunk reaches beyond its visible part at both ends; the tub and the lowest tier, painted
    // later, cover them.
    p.drawRect(QRectF(QPointF(0.462 * w, 0.86 * h), QPointF(0.538 * w, 0.96 * h)));
    QPainterPath tub(QPointF(0.365 * w, 0.915 * h));
    tub.lineTo(0.635 * w, 0.915 * h);
    tub.lineTo(0.605 * w, 0.995 * h);
    tub.quadTo(0.5 * w, 1.01 * h, 0.395 * w, 0.995 * h);
    tub.closeSubpath();
    QLinearGradient wood(0.36 * w, 0, 0.64 * w, 0);
    wood.setColorAt(0, treeRgb(0xFF9B6B3F));
    wood.setColorAt(0.45, treeRgb(0xFFC99B63));
    wood.setColorAt(1, treeRgb(0xFF855832));
    p.setBrush(wood);
    p.drawPath(tub);
    p.setPen(strokePaint(treeRgb(0x66522F14), 1.2));
    for (double y : {0.936, 0.957, 0.978})
        p.drawLine(QPointF(0.37 * w, y * h), QPointF(0.63 * w, y * h));

    const BranchColors colors = branchColors(m_branches);
    const QColor dark = treeRgb(colors.dark), mid = treeRgb(colors.mid), light = treeRgb(colors.light);
    // Built anew with the same seed for each paint, so the needles don't jump between repaints.
    CrownRandom random(7);
    // Lowest tier first, so each higher one overlaps the tip of the one below: tier 6 spans 0.687
    // to 0.883 and tier 5 ends at 0.775.
    for (int k = 6; k >= 0; --k) {
        const double b = 0.235 + 0.108 * k, t = 0.075 + 0.102 * k;
        const double hw = crownHalfWidth(b);
        const int n = k + 5;
        const QPainterPath outline = tierOutline(w, h, b, t, hw, n);
        p.setPen(Qt::NoPen);
        p.setBrush(treeRgb(0x33000000));
        // The shadow is the same outline moved down by 0.012 of the height; the body painted over
        // it leaves just a rim on the tier below.
        p.drawPath(outline.translated(0, 0.012 * h));
        QRadialGradient body(QPointF(0.4 * w, (t + 0.02) * h), (hw + 0.28) * w);
        body.setColorAt(0, winterMixColors(mid, light, 0.45));
        body.setColorAt(0.5, mid);
        body.setColorAt(1, dark);
        p.setBrush(body);
        p.drawPath(outline);
        p.save();
        // The clip keeps needles, shading and snow inside the scallops. It belongs to the inner
        // save, so the restore at the end of the tier lifts it before the next one.
        p.setClipPath(outline);
        const int needles = 26 * k + 46;
        for (int i = 0; i < needles; ++i) {
            // The draws are separate statements to fix their order. Adding, removing or swapping
            // one changes each needle and tip that follows, in the higher tiers too.
            const double r1 = random.next(), r2 = random.next(), r3 = random.next(), r4 = random.next();
            const double r5 = random.next();
            const bool lightNeedle = random.coin();
            const double r6 = random.next();
            // The square root moves needles towards the wide lower part: a draw of 0.25 lands
            // halfway down instead of a quarter. The range runs 0.05 past b to fill the scallops,
            // hence the clamp on depth below.
            const double y = t + (b + 0.05 - t) * std::sqrt(r1);
            const double depth = std::clamp((y - t) / (b - t), 0.0, 1.0);
            const double x = 0.5 + hw * depth * (2 * r2 - 1);
            // Needles lean away from the middle, more so further out: at x = 0.7 the lean is 0.44,
            // varied by up to 0.25 either way.
            const double lean = (x - 0.5) * 2.2 + (r3 - 0.5) * 0.5;
            const double length = (0.013 + 0.013 * r4) * h;
            QColor ink = lightNeedle ? light : dark;
            ink.setAlphaF(float(0.22 + 0.3 * r6));
            QPen pen(ink, 1 + 0.7 * r5);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            p.drawLine(QPointF(x * w, y * h), QPointF(x * w + lean * length, y * h + length));
        }
        const int m = 7 * k + 16;
        for (int j = 0; j < m; ++j) {
            const double a = (j + 0.5) / m;
            const double r1 = random.next(), r2 = random.next();
            // The tips follow the same kind of sine sag as the lower edge, deepest in the middle.
            const double c = b + 0.012 + 0.03 * std::sin(a * kTreePi) - 0.006 * r1;
            QColor ink = light;
            ink.setAlphaF(float(0.3 + 0.35 * r2));
            QPen pen(ink, 1.3);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            const double x = 0.5 - hw + 2 * hw * a;
            p.drawLine(QPointF(x * w, (c - 0.012) * h), QPointF((x + (a - 0.5) * 0.02) * w, (c + 0.006) * h));
        }
        QLinearGradient side((0.5 - hw) * w, 0, (0.5 + hw) * w, 0);
        side.setColorAt(0, treeRgb(0x14FFE9B8));
        side.setColorAt(0.5, Qt::transparent);
        side.setColorAt(1, treeRgb(0x3D000000));
        p.setPen(Qt::NoPen);
        p.setBrush(side);
        // The rectangle ends at b + 0.08, below the deepest scallop control point at b + 0.07, so
        // the shading reaches the whole edge and the clip trims the rest.
        p.drawRect(QRectF(QPointF((0.5 - hw) * w, t * h), QPointF((0.5 + hw) * w, (b + 0.08) * h)));
        if (colors.snow > 0) {
            p.setBrush(winterAlpha(0xFFFFFFFF, colors.snow));
            // One patch of snow for each scallop, centred on it. Its half width of 0.75 * hw / n
            // covers three quarters of the scallop's width of 2 * hw / n.
            for (int j = 0; j < n; ++j)
                p.drawEllipse(QPointF((0.5 - hw + 2 * hw * (j + 0.5) / n) * w,
                                      (b - 0.012 + 0.018 * std::sin((j + 0.5) * kTreePi / n)) * h),
                              0.75 * hw * w / n, 0.01 * h);
        }
        p.restore();
    }
    paintTopper(p, size);
    p.restore();
}

// The unit comes from the width and the centre's height from the height, so a 300 × 400 tree has u
// = 18.6 and c = (150, 24.8). TreeTopperPainter::placement repeats the factors 0.5 and 0.062, and
// both must change together.
void TreeCrownPainter::paintTopper(QPainter &p, QSizeF size) const
{
    const double w = size.width();
    const double u = 0.062 * w;
    const QPointF c(0.5 * w, 0.062 * size.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    switch (m_topper) {
    case TreeTopper::star:
        disc(p, c, 2.4 * u, treeGlow(c, 2.4 * u, 0x88FFE08A));
        drawStar(p, c, treeRgb(0xFFF6C956), treeRgb(0xFFDC9C20), u);
        break;
    case TreeTopper::snowflake:
        disc(p, c, 2.2 * u, treeGlow(c, 2.2 * u, 0x77CFEFFF));
        // The glow's brush is still set at this point and has to go before the flake is stroked.
        p.setBrush(Qt::NoBrush);
        p.setPen(strokePaint(Qt::white, 0.16 * u));
        drawSnowflake(p, c, 1.05 * u);
        break;
    case TreeTopper::angel:
        paintAngel(p, c, u);
        break;
    case TreeTopper::bow:
        drawBow(p, c + QPointF(0, 0.3 * u), treeRgb(0xFFD8434E), u / 38);
        break;
    case TreeTopper::comet:
        paintComet(p, c, u);
        break;
    case TreeTopper::crown:
        paintCrownTopper(p, c, u);
        break;
    case TreeTopper::none:
        break;
    }
    p.restore();
}

// Finds the square tree whose topper centre lies in the middle of the box. A 40 × 60 box gives a =
// 200 and an offset of (-80, 17.6); the centre at (100, 12.4) in that tree then lands on (20, 30).
TreeTopperPainter::Placement TreeTopperPainter::placement(QSizeF size)
{
    const double s = std::min(std::abs(size.width()), std::abs(size.height()));
    const double a = 5 * s;
    return {QPointF(size.width() / 2 - 0.5 * a, size.height() / 2 - 0.062 * a), a};
}

void TreeTopperPainter::paint(QPainter &p, QSizeF size) const
{
    if (m_topper == TreeTopper::none)
        return;
    const Placement place = placement(size);
    p.save();
    p.translate(place.offset);
    // The branch colour has no effect, since paintTopper reads only the topper. The square size
    // makes the 0.062 of the height agree with placement.
    TreeCrownPainter(TreeBranches::green, m_topper).paintTopper(p, QSizeF(place.treeWidth, place.treeWidth));
    p.restore();
}

} // namespace velmina
