#pragma once

// The snow cap a message bubble wears on its top edge while the winter look
// and its caps are on: each message its own cap (a variety from its id),
// at the left end of a bubble on the left and the right end of one on the
// right.

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <optional>

class QPainter;
class QWidget;

namespace velmina {

struct WinterBubbleCap {
    int seed = 0;
    bool dark = false;
    bool mirror = false; // a bubble on the right
    double radius = 0;   // the corner the cap lies on

    // How far the snow stands above the box's top edge at most: a line drawn
    // right above a capped bubble (a comment's author) keeps this clear.
    static constexpr double kRise = 6;

    // 0..1023, the same for an id on every run and machine.
    static int seedOf(const QString &messageId);
    // Paints over the bubble's box (a box narrower than 56 px gets none).
    void paint(QPainter &painter, const QRectF &bubble) const;
    friend bool operator==(const WinterBubbleCap &, const WinterBubbleCap &) = default;
};

// Whether bubbles under the widget wear caps now: the look active (or
// `preview`) and its snow caps on.
bool winterSnowCapsShown(const QWidget *widget, bool preview = false);

} // namespace velmina
