#pragma once

// The small drawing words the tree's painters share.

#include <QtGui/QBrush>
#include <QtGui/QColor>
#include <QtGui/QPainter>
#include <QtGui/QRadialGradient>
#include <cmath>
#include <numbers>

namespace velmina {

inline constexpr double kTreePi = std::numbers::pi;

inline QColor treeRgb(QRgb value) { return QColor::fromRgba(value); }
inline double treeFrac(double x) { return x - std::floor(x); }

inline void treeFill(QPainter &painter, const QBrush &brush)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
}

// A disc's radial fill from the colour at its centre to the same colour,
// transparent, at the radius.
inline QBrush treeGlow(QPointF centre, double radius, QRgb from)
{
    QRadialGradient gradient(centre, radius);
    gradient.setColorAt(0, treeRgb(from));
    gradient.setColorAt(1, treeRgb(from & 0x00FFFFFF));
    return gradient;
}

} // namespace velmina
