#pragma once

// Small helpers the kit's blocks share across their files.

#include "ui/feature_demo/demo_frame.h"

#include <QtGui/QColor>
#include <QtGui/QPainter>
#include <functional>

namespace velmina::demo_parts {

// The colour at `alpha` of its own opacity.
inline QColor faded(QColor c, double alpha)
{
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

// Room in a row or a column, drawing nothing.
inline DemoView spacer(double width, double height) { return {{width, height}, {}}; }

inline DemoItem painted(QRectF rect, const QString &role, std::function<void(QPainter &, const QRectF &)> paint)
{
    DemoItem item;
    item.rect = rect;
    item.role = role;
    item.paint = std::move(paint);
    return item;
}

// A soft shadow under a rounded shape: a few widening, fading copies.
inline DemoItem shadow(QRectF rect, double radius, QColor color, QPointF offset, double blur, bool topOnly = false)
{
    DemoItem item;
    item.rect = rect;
    item.role = QStringLiteral("shadow");
    item.paint = [radius, color, offset, blur, topOnly](QPainter &p, const QRectF &r) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        constexpr int steps = 5;
        for (int i = steps; i >= 1; --i) {
            const double grow = blur / 2 * i / steps;
            QColor c = color;
            c.setAlphaF(float(color.alphaF() / steps));
            p.setBrush(c);
            QRectF shape = r.translated(offset).adjusted(-grow, -grow, grow, topOnly ? 0 : grow);
            p.drawRoundedRect(shape, radius + grow, radius + grow);
        }
    };
    return item;
}

} // namespace velmina::demo_parts
