/*
 * Draws small pictures straight onto a caller's QPainter, sized and placed by the rectangle passed
 * in. No function keeps anything between calls, so the same arguments give the same picture, and
 * animation comes from the caller changing press, ripple or progress. The map and the snow save
 * and restore the painter. The finger and the landscape leave their pen, brush and antialiasing
 * hint set, so a caller that needs its own state has to save it around them.
 */
#include "ui/feature_demo/demo_painters.h"

#include "ui/composer/video_circle_recording_preview.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRadialGradient>
#include <algorithm>
#include <cmath>
#include <random>

namespace velmina {

namespace {

// Mixes each colour channel linearly, so t = 0 gives `from` and t = 1 gives `to`. The alphas of
// both inputs are dropped and `opacity` takes their place. t is not clamped, so callers keep it
// within 0..1.
QColor blend(const QColor &from, const QColor &to, double t, double opacity)
{
    QColor c = QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                                float(from.greenF() + (to.greenF() - from.greenF()) * t),
                                float(from.blueF() + (to.blueF() - from.blueF()) * t));
    c.setAlphaF(float(opacity));
    return c;
}

QColor atOpacity(QColor c, double opacity)
{
    c.setAlphaF(float(opacity));
    return c;
}

} // namespace

// Uses only the centre of `box`; the radii are fixed units, so any scaling has to come from the
// painter. The order matters: ripple, shadow, tip and outline each cover part of what came before.
// A full press shrinks the tip's radius from 17 to 13.
void paintDemoFinger(QPainter &painter, const QRectF &box, double press, double ripple, const QColor &color, bool dark)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = box.center();
    const double rho = 17 - 4 * press;
    if (ripple > 0) {
        // Cubic ease-out: the ring shoots out and then slows while its opacity falls evenly. At
        // ripple 0.5, e is 1 - 0.125 = 0.875, the radius 32.25 and the fill's opacity 0.13. The
        // largest radius is 35, which just fits a box 72 wide.
        const double e = 1 - std::pow(1 - std::clamp(ripple, 0.0, 1.0), 3);
        const double radius = 13 + 22 * e;
        painter.setPen(Qt::NoPen);
        painter.setBrush(atOpacity(color, 0.26 * (1 - ripple)));
        painter.drawEllipse(c, radius, radius);
        const double stroke = 2 * (1 - ripple);
        // Qt takes a pen of width 0 as a one-pixel cosmetic line, not as no line, so the rim is
        // skipped once its width has run out.
        if (stroke > 0) {
            painter.setPen(QPen(atOpacity(color, 0.7 * (1 - ripple)), stroke));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(c, radius, radius);
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, float(0.16 + 0.06 * press)));
    painter.drawEllipse(c + QPointF(0, 2.5), rho + 2, rho + 2);
    QRadialGradient tip(c, rho);
    tip.setColorAt(0, blend(Qt::white, color, 0.35 * press, 0.92));
    tip.setColorAt(1, blend(Qt::white, color, 0.18 + 0.4 * press, 0.62));
    painter.setBrush(tip);
    painter.drawEllipse(c, rho, rho);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(dark ? QColor::fromRgba(0xCCFFFFFF) : atOpacity(color, 0.55), 1.6));
    painter.drawEllipse(c, rho, rho);
}

void paintDemoLandscape(QPainter &painter, const QRectF &box)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = box.width(), h = box.height();
    QLinearGradient sky(box.topLeft(), box.bottomLeft());
    sky.setColorAt(0, QColor::fromRgba(0xFF8FC3EE));
    sky.setColorAt(1, QColor::fromRgba(0xFFF8DDBB));
    painter.fillRect(box, sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(0xFFFFF1C2));
    // Taking the shorter side keeps the sun a circle in any box: at 200 x 100 its radius is 13 and
    // its centre lies at (144, 30).
    const double sun = 0.13 * std::min(w, h);
    painter.drawEllipse(box.topLeft() + QPointF(0.72 * w, 0.3 * h), sun, sun);
    struct Hill {
        double level;
        QRgb color;
        double phase;
    };
    // Painted from far to near, each hill covering the foot of the one behind. `level` is the
    // lowest the ridge gets, as a share of the height, and the sine lifts it by up to 0.1: the
    // first ridge runs between 0.62 and 0.52 of the height. The phases keep the humps from lining
    // up.
    for (const Hill &hill : {Hill{0.62, 0xFF6E93AE, 0.0}, Hill{0.74, 0xFF4C7A86, 1.6}, Hill{0.86, 0xFF335E5C, 3.1}}) {
        QPainterPath path(box.topLeft() + QPointF(0, h));
        for (int j = 0; j <= 20; ++j)
            path.lineTo(box.topLeft() + QPointF(w * j / 20, (hill.level - 0.1 * std::abs(std::sin(0.5 * j + hill.phase))) * h));
        path.lineTo(box.topLeft() + QPointF(w, h));
        path.closeSubpath();
        painter.setBrush(QColor::fromRgba(hill.color));
        painter.drawPath(path);
    }
}

void paintDemoMap(QPainter &painter, const QRectF &box, QPointF pin, const QColor &pinColor)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The clip is set before the translation because `box` is in the caller's coordinates; after
    // it, everything is measured from the box's corner.
    painter.setClipRect(box, Qt::IntersectClip);
    painter.translate(box.topLeft());
    const double w = box.width(), h = box.height();
    painter.fillRect(QRectF(0, 0, w, h), QColor::fromRgba(0xFFE9EDE4));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(0xFFDCE2D6));
    // Blocks keep a fixed size whatever the box, 50 x 40 on a 62 x 52 grid, leaving streets 12
    // wide. Each row slides 9 further right, so the column at -1 is needed to fill the left edge
    // of the lower rows.
    for (int i = -1; i <= 7; ++i)
        for (int j = -1; j <= 4; ++j)
            painter.drawRoundedRect(QRectF(62 * i + 9 * j, 52 * j + 6, 50, 40), 6, 6);
    painter.setBrush(QColor::fromRgba(0xFFBFDDB4));
    painter.drawEllipse(QPointF(0.6 * w, 0.55 * h), 0.21 * w, 0.3 * h);
    QPainterPath river(QPointF(0, 0.85 * h));
    river.cubicTo(QPointF(0.3 * w, 0.6 * h), QPointF(0.5 * w, 1.05 * h), QPointF(w, 0.75 * h));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgba(0xFFA9CBEA), 13));
    painter.drawPath(river);
    const QPointF p(w * pin.x(), h * pin.y());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(0x44000000));
    painter.drawEllipse(p, 8, 3);
    // The pin's tip is the exact point asked for, and the body rises 38 above it, so a pin near
    // the top edge is cut by the clip.
    QPainterPath body(p);
    body.cubicTo(p + QPointF(-18, -18), p + QPointF(-13, -38), p + QPointF(0, -38));
    body.cubicTo(p + QPointF(13, -38), p + QPointF(18, -18), p);
    body.closeSubpath();
    painter.setBrush(pinColor);
    painter.drawPath(body);
    painter.setBrush(Qt::white);
    painter.drawEllipse(p + QPointF(0, -24), 5, 5);
    painter.restore();
}

void paintDemoNoteRing(QPainter &painter, const QRectF &box, double progress, const QColor &color)
{
    // The recorder insets its circle by half its stroke (2); the mock's
    // ring sits 2.4 in.
    const VideoCircleTimerPainter ring{
        .progress = progress, .strokeWidth = 4, .trackColor = atOpacity(color, 0.22), .progressColor = color};
    ring.paint(painter, box.adjusted(0.4, 0.4, -0.4, -0.4));
}

void paintDemoSnow(QPainter &painter, const QRectF &box)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = box.width(), h = box.height();
    QLinearGradient sky(box.topLeft(), box.bottomLeft());
    sky.setColorAt(0, QColor::fromRgba(0xFF1C2C4A));
    sky.setColorAt(1, QColor::fromRgba(0xFF587AA8));
    painter.fillRect(box, sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(0xFFDDEBF7));
    painter.drawEllipse(box.topLeft() + QPointF(0.5 * w, 1.02 * h), 0.65 * w, 0.35 * h);
    // The same seed on every paint: the flakes never move.
    std::mt19937 random(4);
    // Four numbers are drawn per flake, in the order x, y, radius, opacity. Adding, removing or
    // reordering a draw moves every flake after it. Positions are shares of the box, so a resize
    // stretches the field without reshuffling it.
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 60; ++i) {
        const double x = unit(random) * w, y = unit(random) * h;
        const double radius = 0.8 + 1.8 * unit(random);
        painter.setBrush(atOpacity(Qt::white, 0.4 + 0.5 * unit(random)));
        painter.drawEllipse(box.topLeft() + QPointF(x, y), radius, radius);
    }
    painter.restore();
}

} // namespace velmina
