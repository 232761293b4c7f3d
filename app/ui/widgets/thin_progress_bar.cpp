/*
 * Draws a value as a filled line over a fainter track and mirrors it in the "progress" property,
 * which the constructor and the setter keep equal to the stored value.
 */
#include "ui/widgets/thin_progress_bar.h"

#include "theme/velmina_colors.h"

#include <QtGui/QPainter>
#include <algorithm>

namespace velmina {

ThinProgressBar::ThinProgressBar(double value, double radius, QWidget *parent)
    : QWidget(parent)
    , m_value(value)
    , m_radius(radius)
{
    setFixedHeight(3);
    setProperty("progress", value);
}

void ThinProgressBar::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    setProperty("progress", value);
    update();
}

void ThinProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &colors = VelminaColors::of(this);
    QColor track = colors.accent;
    track.setAlphaF(0.18f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    // Only the drawing is clamped: at width 200 a value of 0.25 fills 50 and 1.7 fills 200, while
    // value() still gives 1.7.
    const double filled = width() * std::clamp(m_value, 0.0, 1.0);
    if (filled <= 0)
        return;
    painter.setBrush(colors.accent);
    painter.drawRoundedRect(QRectF(0, 0, filled, height()), m_radius, m_radius);
}

} // namespace velmina
