#pragma once

// Where an own message stands on its way to the peer, drawn beside its
// time: a spinner while it is being sent, an error sign when it failed, a
// check when delivered and a doubled one when read, in the shape and colour
// the account chose.

#include "theme/velmina_icons.h"

#include <QtCore/QString>
#include <QtGui/QColor>
#include <optional>

class QPainter;

namespace velmina {

// "check", "circle" or "square" by the trimmed lower-case value; "check"
// for anything else.
QString normalizeCheckShape(const QString &shape);
// Six or eight hex digits with an optional "#" (eight: alpha first);
// "auto" and anything else give none.
std::optional<QColor> parseCheckColor(const QString &text);

enum class DeliveryStatus { failed, pending, mark };
// A failed send shows its error even while it is still a pending echo.
DeliveryStatus outgoingDeliveryStatus(bool pending, bool failed);

namespace deliveryIcons {
inline VelminaIcon check() { return hugeIcon(0xF2D4); }
inline VelminaIcon doubleCheck() { return hugeIcon(0xF2D6); }
inline VelminaIcon checkCircle() { return hugeIcon(0xF2D8); }
inline VelminaIcon squareMark() { return hugeIcon(0xF2DA); }
inline VelminaIcon errorOutline() { return hugeIcon(0xF34C); }
} // namespace deliveryIcons

// The glyphs a mark draws: one for a single mark and for the read "check",
// two overlapping ones for a read "circle" or "square".
struct DeliveryMarkGlyphs {
    VelminaIcon icon;
    int count = 1;
};
DeliveryMarkGlyphs deliveryMarkGlyphs(bool read, const QString &shape);

// The mark in a size × size square at `topLeft`.
void paintMessageDeliveryMark(QPainter &painter, QPointF topLeft, bool read, const QString &shape,
                              const QColor &color, double size = 14);
// The 14 × 14 status box: the error sign (in `errorColor`), a spinner arc,
// or the mark.
void paintOutgoingDeliveryStatus(QPainter &painter, QPointF topLeft, DeliveryStatus status, bool read,
                                 const QString &shape, const QColor &color, const QColor &errorColor);

} // namespace velmina
