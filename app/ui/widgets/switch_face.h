#pragma once

// How the app's on/off switch is drawn, for the switch itself and for the
// demonstrations' mock of it.

#include <QtCore/QRectF>
#include <QtGui/QColor>

class QPainter;

namespace velmina {

// The track and thumb colours at off and on, blended by the thumb's
// position, and the thumb's inset from the track's edge.
struct SwitchLook {
    QColor trackOff, trackOn, thumbOff, thumbOn;
    QColor thumbBorder; // none when invalid
    double padding = 3;
    double thumb = 22;
};

// The track and thumb in `track` at `position` (0 off .. 1 on).
void paintVelminaSwitch(QPainter &painter, const QRectF &track, double position, const SwitchLook &look);

} // namespace velmina
