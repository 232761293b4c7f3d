/*
 * Shows the newest frame of a call video by polling. While the widget is shown, a repeating timer
 * calls pullFrame(), which asks for the renderer afresh and schedules a repaint only for another
 * image; paintEvent() draws the kept frame, and hiding stops the timer.
 */
#include "ui/calls/call_video_surface.h"

#include "services/peer_connection.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace velmina {

CallVideoSurface::CallVideoSurface(std::function<VideoRenderer *()> renderer, bool mirrored, Clock &clock,
                                   double cornerRadius, QWidget *parent)
    : QWidget(parent)
    , m_renderer(std::move(renderer))
    , m_mirrored(mirrored)
    , m_clock(clock)
    , m_radius(cornerRadius)
{
    // Rounded corners leave pixels unpainted, so only a square surface may promise Qt to fill its
    // whole area.
    setAttribute(Qt::WA_OpaquePaintEvent, cornerRadius <= 0);
    pullFrame();
}

bool CallVideoSurface::pullFrame()
{
    VideoRenderer *renderer = m_renderer ? m_renderer() : nullptr;
    const QImage frame = renderer ? renderer->frame() : QImage();
    // cacheKey() tells images apart without comparing pixels. Null images share the key 0, so a
    // renderer that stays without a frame causes no repaint.
    if (frame.cacheKey() == m_frame.cacheKey())
        return false;
    m_frame = frame;
    update();
    return true;
}

void CallVideoSurface::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer = m_clock.repeating(kFrameInterval, [this] { pullFrame(); });
}

void CallVideoSurface::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.reset();
}

void CallVideoSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF area(rect());
    if (m_radius > 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(area, m_radius, m_radius);
        painter.setClipPath(clip);
    }
    painter.fillRect(area, Qt::black);
    if (m_frame.isNull())
        return;
    // Cover: the frame's shorter side fills the widget, the rest is cut.
    const QSizeF frame = m_frame.size();
    // A 640x480 frame in a 320x320 widget gives max(0.5, 0.667): it is drawn about 427x320 and
    // loses some 53 pixels on either side.
    const double scale = std::max(area.width() / frame.width(), area.height() / frame.height());
    const QSizeF drawn = frame * scale;
    QRectF target(area.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (m_mirrored) {
        painter.translate(area.width(), 0);
        painter.scale(-1, 1);
        target.moveLeft(area.width() - target.right());
    }
    painter.drawImage(target, m_frame);
}

} // namespace velmina
