/*
 * Settles which sign stands beside an own message and paints it. The pending and failed flags give
 * a status; for an ordinary mark the account's shape text is normalised and, with the read flag,
 * picks the icon and how often it is drawn. Nothing is kept between calls, so a repaint needs the
 * same inputs again.
 */
#include "ui/bubbles/message_delivery_mark.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QPainter>

namespace velmina {

QString normalizeCheckShape(const QString &shape)
{
    const QString value = shape.trimmed().toLower();
    if (value == QLatin1String("circle") || value == QLatin1String("square"))
        return value;
    return QStringLiteral("check");
}

std::optional<QColor> parseCheckColor(const QString &text)
{
    QString value = text.trimmed();
    // One "#" is dropped; a second one fails the pattern below.
    if (value.startsWith(QLatin1Char('#')))
        value = value.mid(1);
    static const QRegularExpression hex(QStringLiteral("^(?:[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$"));
    if (!hex.match(value).hasMatch())
        return std::nullopt;
    // The pattern has already limited the text to hex digits that fit 32 bits, so the conversion
    // needs no check. "FF0000" gives an opaque red, "80FF0000" the same red at about half opacity.
    const quint32 number = value.toUInt(nullptr, 16);
    if (value.size() == 6)
        return QColor::fromRgb(number | 0xFF000000u);
    return QColor::fromRgba(number);
}

DeliveryStatus outgoingDeliveryStatus(bool pending, bool failed)
{
    if (failed)
        return DeliveryStatus::failed;
    return pending ? DeliveryStatus::pending : DeliveryStatus::mark;
}

DeliveryMarkGlyphs deliveryMarkGlyphs(bool read, const QString &shape)
{
    const QString normal = normalizeCheckShape(shape);
    // The doubled check is a single glyph of its own, so it counts as 1 and is painted at full
    // size.
    if (normal == QLatin1String("check"))
        return {read ? deliveryIcons::doubleCheck() : deliveryIcons::check(), 1};
    const VelminaIcon icon = normal == QLatin1String("circle") ? deliveryIcons::checkCircle() : deliveryIcons::squareMark();
    return {icon, read ? 2 : 1};
}

void paintMessageDeliveryMark(QPainter &painter, QPointF topLeft, bool read, const QString &shape,
                              const QColor &color, double size)
{
    const DeliveryMarkGlyphs glyphs = deliveryMarkGlyphs(read, shape);
    if (glyphs.count == 1) {
        VelminaIcons::paint(painter, QRectF(topLeft, QSizeF(size, size)), glyphs.icon, color);
        return;
    }
    // Two smaller glyphs, vertically centred at the start, the second moved
    // towards the end so they overlap like a double check.
    const double side = 0.62 * size;
    // For a size of 14 each glyph is 8.68 wide and starts 2.66 down; the second starts 5.04 along
    // and ends at 13.72, still inside the square.
    const double top = topLeft.y() + (size - side) / 2;
    VelminaIcons::paint(painter, QRectF(topLeft.x(), top, side, side), glyphs.icon, color);
    VelminaIcons::paint(painter, QRectF(topLeft.x() + 0.36 * size, top, side, side), glyphs.icon, color);
}

void paintOutgoingDeliveryStatus(QPainter &painter, QPointF topLeft, DeliveryStatus status, bool read,
                                 const QString &shape, const QColor &color, const QColor &errorColor)
{
    constexpr double kBox = 14;
    switch (status) {
    case DeliveryStatus::failed:
        VelminaIcons::paint(painter, QRectF(topLeft, QSizeF(kBox, kBox)), deliveryIcons::errorOutline(), errorColor);
        return;
    case DeliveryStatus::pending: {
        // A painted row does not animate: the spinner is shown as its arc.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // The 8.5 box is centred in the 14 one; with half of the 1.5 pen outside it, the ring
        // spans 2 to 12.
        const QRectF arc(topLeft + QPointF(2.75, 2.75), QSizeF(8.5, 8.5));
        // drawArc counts in sixteenths of a degree: from twelve o'clock clockwise through 270°,
        // ending at nine o'clock.
        painter.drawArc(arc, 90 * 16, -270 * 16);
        painter.restore();
        return;
    }
    case DeliveryStatus::mark:
        paintMessageDeliveryMark(painter, topLeft, read, shape, color, kBox);
        return;
    }
}

} // namespace velmina
