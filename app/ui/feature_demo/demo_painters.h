#pragma once

// What the demonstrations draw that no real piece of the app draws: the
// finger pointer, the landscape that stands in for a photo, a city map, a
// snowy night; and the round video note's ring, which is the recorder's.

#include <QtCore/QPointF>
#include <QtGui/QColor>

class QPainter;
class QRectF;

namespace velmina {

// In a 72 x 72 box centred on the fingertip: the ripple of a tap, the
// shadow, the tip (smaller and tinted while pressed) and its outline.
void paintDemoFinger(QPainter &painter, const QRectF &box, double press, double ripple, const QColor &color,
                     bool dark);
// A sky, a sun and three hills, all in shares of the box.
void paintDemoLandscape(QPainter &painter, const QRectF &box);
// Skewed blocks, a park, a river and a pin at `pin` (shares of the box).
void paintDemoMap(QPainter &painter, const QRectF &box, QPointF pin, const QColor &pinColor);
// The recorder's timer ring, inset 2.4: a faint track and the arc so far.
void paintDemoNoteRing(QPainter &painter, const QRectF &box, double progress, const QColor &color);
// A night sky, a drift and 60 flakes that stand still from frame to frame.
void paintDemoSnow(QPainter &painter, const QRectF &box);

} // namespace velmina
