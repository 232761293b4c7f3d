#pragma once

// What the demonstrations draw that no real piece of the app draws: the
// finger pointer and the landscape that stands in for a photo.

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

} // namespace velmina
