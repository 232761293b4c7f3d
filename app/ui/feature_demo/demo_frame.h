#pragma once

// One frame of a demonstration: the placed pieces a scene builds for a
// moment of its loop, in the logical pixels of the 340 x 300 stage. Scenes
// return frames instead of painting, so a test can read any moment without
// a window and the player paints whatever it is handed.

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QTransform>
#include <functional>

class QPainter;

namespace velmina {

inline constexpr QSizeF kDemoStage{340, 300};

struct DemoItem {
    // Where the piece is drawn, before its transform.
    QRectF rect;
    QTransform transform;
    double opacity = 1;
    // What the piece is, for tests and probes: "finger", "sheet", "toggle"…
    QString role;
    // The text it shows, when it shows one.
    QString text;
    // Draws the piece into `rect`; the painter already carries the
    // transform and the opacity.
    std::function<void(QPainter &, const QRectF &)> paint;
    // A number the piece was drawn with (a switch's state, a press…).
    double value = 0;
};

// A laid-out piece: its size and its items, measured from its top left.
struct DemoView {
    QSizeF size;
    QList<DemoItem> items;

    bool isEmpty() const { return items.isEmpty(); }
    // The first item of the role, or null.
    const DemoItem *find(const QString &role) const;
    QList<const DemoItem *> all(const QString &role) const;
    // The item's rect as it lands on the frame (its transform applied).
    static QRectF placed(const DemoItem &item) { return item.transform.mapRect(item.rect); }

    // This view moved by `offset` and drawn on top of `into`.
    void appendTo(DemoView &into, QPointF offset = {}) const;
};

using DemoFrame = DemoView;

// Paints the frame scaled to fit `target`, keeping its aspect.
void paintDemoFrame(QPainter &painter, const DemoFrame &frame, const QRectF &target);

} // namespace velmina
