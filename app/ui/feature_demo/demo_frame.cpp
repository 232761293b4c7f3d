/*
 * Looks up, merges and paints the items of a demonstration view. Items keep their list order
 * throughout, so a later item is painted over an earlier one.
 */
#include "ui/feature_demo/demo_frame.h"

#include <QtGui/QPainter>
#include <algorithm>

namespace velmina {

const DemoItem *DemoView::find(const QString &role) const
{
    for (const DemoItem &item : items)
        if (item.role == role)
            return &item;
    return nullptr;
}

// The pointers lead into this view's own list, so they hold only while that list is left
// unchanged.
QList<const DemoItem *> DemoView::all(const QString &role) const
{
    QList<const DemoItem *> found;
    for (const DemoItem &item : items)
        if (item.role == role)
            found.push_back(&item);
    return found;
}

void DemoView::appendTo(DemoView &into, QPointF offset) const
{
    const QTransform move = QTransform::fromTranslate(offset.x(), offset.y());
    for (DemoItem item : items) {
        // The item's own transform is applied first, then the shift.
        item.transform = item.transform * move;
        into.items.push_back(std::move(item));
    }
}

void paintDemoFrame(QPainter &painter, const DemoFrame &frame, const QRectF &target)
{
    if (frame.size.isEmpty())
        return;
    const double scale = std::min(target.width() / frame.size.width(), target.height() / frame.size.height());
    // Centres the scaled frame: a 340 x 300 frame in a 680 x 300 target gets scale 1 and starts
    // 170 px from the left.
    const QPointF origin = target.center() - QPointF(frame.size.width(), frame.size.height()) * scale / 2;
    const QTransform base = QTransform::fromScale(scale, scale) * QTransform::fromTranslate(origin.x(), origin.y());
    const double outer = painter.opacity();
    for (const DemoItem &item : frame.items) {
        if (!item.paint || item.opacity <= 0)
            continue;
        painter.save();
        painter.setTransform(item.transform * base * painter.transform());
        painter.setOpacity(outer * std::min(1.0, item.opacity));
        item.paint(painter, item.rect);
        painter.restore();
    }
}

} // namespace velmina
