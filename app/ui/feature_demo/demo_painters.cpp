#include "ui/feature_demo/demo_painters.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRadialGradient>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

QColor blend(const QColor &from, const QColor &to, double t, double opacity)
{
    QColor c = QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                                float(from.greenF() + (to.greenF() - from.greenF()) * t),
                                float(from.blueF() + (to.blueF() - from.blueF()) * t));
    c.setAlphaF(float(opacity));
    return c;
}

QColor faded(QColor c, double opacity)
{
    c.setAlphaF(float(opacity));
    return c;
}

} // namespace

void paintDemoFinger(QPainter &painter, const QRectF &box, double press, double ripple, const QColor &color, bool dark)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = box.center();
    const double rho = 17 - 4 * press;
    if (ripple > 0) {
        const double e = 1 - std::pow(1 - std::clamp(ripple, 0.0, 1.0), 3);
        const double radius = 13 + 22 * e;
        painter.setPen(Qt::NoPen);
        painter.setBrush(faded(color, 0.26 * (1 - ripple)));
        painter.drawEllipse(c, radius, radius);
        const double stroke = 2 * (1 - ripple);
        if (stroke > 0) {
            painter.setPen(QPen(faded(color, 0.7 * (1 - ripple)), stroke));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(c, radius, radius);
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, float(0.16 + 0.06 * press)));
    painter.drawEllipse(c + QPointF(0, 2.5), rho + 2, rho + 2);
    QRadialGradient tip(c, rho);
    tip.setColorAt(0, blend(Qt::white, color, 0.35 * press, 0.92));
    tip.setColorAt(1, blend(Qt::white, color, 0.18 + 0.4 * press, 0.62));
    painter.setBrush(tip);
    painter.drawEllipse(c, rho, rho);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(dark ? QColor::fromRgba(0xCCFFFFFF) : faded(color, 0.55), 1.6));
    painter.drawEllipse(c, rho, rho);
}

void paintDemoLandscape(QPainter &painter, const QRectF &box)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = box.width(), h = box.height();
    QLinearGradient sky(box.topLeft(), box.bottomLeft());
    sky.setColorAt(0, QColor::fromRgba(0xFF8FC3EE));
    sky.setColorAt(1, QColor::fromRgba(0xFFF8DDBB));
    painter.fillRect(box, sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(0xFFFFF1C2));
    const double sun = 0.13 * std::min(w, h);
    painter.drawEllipse(box.topLeft() + QPointF(0.72 * w, 0.3 * h), sun, sun);
    struct Hill {
        double level;
        QRgb color;
        double phase;
    };
    for (const Hill &hill : {Hill{0.62, 0xFF6E93AE, 0.0}, Hill{0.74, 0xFF4C7A86, 1.6}, Hill{0.86, 0xFF335E5C, 3.1}}) {
        QPainterPath path(box.topLeft() + QPointF(0, h));
        for (int j = 0; j <= 20; ++j)
            path.lineTo(box.topLeft() + QPointF(w * j / 20, (hill.level - 0.1 * std::abs(std::sin(0.5 * j + hill.phase))) * h));
        path.lineTo(box.topLeft() + QPointF(w, h));
        path.closeSubpath();
        painter.setBrush(QColor::fromRgba(hill.color));
        painter.drawPath(path);
    }
}

} // namespace velmina
