#include "ui/widgets/initials_avatar_cache.h"

#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>
#include <memory>

namespace velmina {

namespace {

bool whole(double value)
{
    return std::abs(value - std::round(value)) < 1e-6;
}

} // namespace

InitialsAvatarCache::InitialsAvatarCache(qsizetype bytes) : m_pictures(std::max<qsizetype>(1, bytes)) {}

bool InitialsAvatarCache::paint(QPainter &painter, const QRectF &square, const InitialsAvatarFace &face,
                                const std::function<void(QPainter &, const QRectF &)> &draw)
{
    return paintKept(m_pictures, painter, square, face, draw);
}

bool InitialsAvatarCache::paint(QPainter &painter, const QRectF &square, const AvatarMarkFace &face,
                                const std::function<void(QPainter &, const QRectF &)> &draw)
{
    return paintKept(m_marks, painter, square, face, draw);
}

template <typename Face>
bool InitialsAvatarCache::paintKept(QCache<Key<Face>, QImage> &pictures, QPainter &painter, const QRectF &square,
                                    const Face &face, const std::function<void(QPainter &, const QRectF &)> &draw)
{
    // A picture stands in for the drawing only pixel for pixel: translated
    // and scaled alike on both axes, onto whole device pixels, blended as
    // one opaque layer.
    const QTransform transform = painter.deviceTransform();
    const double ratio = transform.m11();
    if (transform.type() > QTransform::TxScale || ratio <= 0 || transform.m22() != ratio ||
        painter.opacity() != 1.0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QRectF device = transform.mapRect(square);
    if (!whole(device.left()) || !whole(device.top()) || !whole(device.width()) || !whole(device.height()) ||
        device.isEmpty())
        return false;
    const Key<Face> full{face, static_cast<int>(std::lround(device.width())), static_cast<int>(std::lround(device.height())),
                   ratio};
    const QImage *picture = pictures.object(full);
    if (!picture) {
        auto image = std::make_unique<QImage>(full.width, full.height, QImage::Format_ARGB32_Premultiplied);
        image->setDevicePixelRatio(ratio);
        image->fill(Qt::transparent);
        {
            QPainter into(image.get());
            draw(into, QRectF(QPointF(0, 0), square.size()));
        }
        ++m_drawn;
        // One larger than the whole cache is painted once and not kept.
        const qsizetype bytes = image->sizeInBytes();
        if (bytes > pictures.maxCost()) {
            painter.drawImage(square.topLeft(), *image);
            return true;
        }
        picture = image.get();
        pictures.insert(full, image.release(), bytes);
    }
    painter.drawImage(square.topLeft(), *picture);
    return true;
}

} // namespace velmina
