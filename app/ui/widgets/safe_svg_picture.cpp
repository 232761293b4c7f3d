#include "ui/widgets/safe_svg_picture.h"

#include "utils/safe_svg.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

namespace velmina {

void SafeSvgPicture::setSvg(const QString &svg)
{
    if (svg == m_source)
        return;
    m_source = svg;
    m_renderer.load(svgWithoutExternalReferences(svg));
    update();
}

void SafeSvgPicture::paintFitted(QPainter &painter, const QRectF &inner)
{
    QSizeF size = m_renderer.defaultSize();
    if (size.isEmpty())
        size = inner.size();
    size.scale(inner.size(), Qt::KeepAspectRatio);
    const qreal ratio = devicePixelRatioF();
    QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter own(&image);
        own.setRenderHint(QPainter::Antialiasing);
        m_renderer.render(&own);
    }
    image.setDevicePixelRatio(ratio);
    painter.drawImage(QRectF(inner.center() - QPointF(size.width() / 2, size.height() / 2), size), image);
}

} // namespace velmina
