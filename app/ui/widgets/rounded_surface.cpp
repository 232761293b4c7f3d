#include "ui/widgets/rounded_surface.h"

#include "theme/velmina_colors.h"

#include <QtGui/QPainter>

namespace velmina {

RoundedSurface::RoundedSurface(double radius, QWidget *parent) : QWidget(parent), m_radius(radius) {}

void RoundedSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(VelminaColors::of(this).surface);
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

} // namespace velmina
