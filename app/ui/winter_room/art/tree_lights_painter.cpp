/*
 * Works out the geometry and brightness of the tree's lights for one moment, then draws them.
 * treeLightsShape hangs each wire inside the crown's outline and asks bulbGlow for the level of
 * every bulb. paint reads the time from the beat, takes that shape and draws the wires before the
 * bulbs, so the bulbs lie on top.
 */
#include "ui/winter_room/art/tree_lights_painter.h"

#include "ui/winter/art/winter_art.h"
#include "ui/winter_room/art/tree_art_kit.h"
#include "ui/winter/winter_clock.h"
#include "ui/winter_room/art/tree_crown_painter.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cmath>

namespace velmina {

namespace {

double bulbGlow(WinterGarlandMotion motion, std::optional<double> time, int row, int j, double u)
{
    if (!time)
        return 1;
    const double t = *time;
    switch (motion) {
    case WinterGarlandMotion::twinkle:
        // The level runs from 0.3 to 1; j % 4 gives four speeds, 1.4 to 2.6, so neighbouring bulbs
        // drift out of step.
        return 0.3 + 0.7 * (0.5 + 0.5 * std::sin((1.4 + 0.4 * (j % 4)) * t + 1.9 * j));
    case WinterGarlandMotion::wave: {
        // The row and u terms delay the crest down the tree and along each wire.
        const double s = 0.5 + 0.5 * std::sin(2.4 * t - 1.1 * row - 2 * u);
        return 0.25 + 0.75 * s * s;
    }
    case WinterGarlandMotion::steady:
        break;
    }
    return 1;
}

} // namespace

TreeLightsShape treeLightsShape(QSizeF box, WinterGarlandMotion motion, std::optional<double> time)
{
    const double W = box.width(), H = box.height();
    TreeLightsShape shape;
    shape.radius = 0.0105 * W;
    int j = 0;
    for (int i = 0; i < 6; ++i) {
        const double y = 0.23 + 0.112 * i;
        const double q = 0.86 * crownHalfWidth(y);
        // At i = 0, y is 0.23, the crown's half width 0.0962 and q about 0.083, so the wire ends
        // just inside the outline.
        const TreeLightWire wire{QPointF((0.5 - q) * W, (y - 0.012) * H), QPointF(0.5 * W, (y + 0.088) * H),
                                 QPointF((0.5 + q) * W, (y + 0.026) * H)};
        shape.wires.push_back(wire);
        const int m = i + 4;
        for (int k = 0; k < m; ++k, ++j) {
            // The half step keeps bulbs off the wire's ends: with m = 4, u starts at 0.125.
            const double u = (k + 0.5) / m;
            const QPointF on = (1 - u) * (1 - u) * wire.from + 2 * (1 - u) * u * wire.control + u * u * wire.to;
            shape.bulbs.push_back({on + QPointF(0, 4), i, j, bulbGlow(motion, time, i, j, u)});
        }
    }
    return shape;
}

void TreeLightsPainter::paint(QPainter &p, QSizeF size) const
{
    const std::optional<double> time = m_beat ? std::optional(m_beat->value()) : std::nullopt;
    const TreeLightsShape shape = treeLightsShape(size, m_motion, time);
    const QList<QRgb> colours = winterBulbColors(m_palette);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(winterPen(QColor::fromRgba(0x8812291F), 1.2));
    for (const TreeLightWire &wire : shape.wires) {
        QPainterPath path(wire.from);
        path.quadTo(wire.control, wire.to);
        p.drawPath(path);
    }
    for (const TreeLightBulb &bulb : shape.bulbs)
        drawGarlandBulb(p, bulb.centre, QColor::fromRgb(colours.at(bulb.colour % colours.size())), shape.radius,
                        bulb.glow);
    p.restore();
}

} // namespace velmina
