/*
 * Turns a stored style id into a bubble's corner radii, border, fill and outline paths. A style is
 * looked up in one static table, asked for its corners by side and neighbours, and those corners
 * go into a path builder, directly or through KeptShapes, which remembers the paths it has built.
 * The tail is a separate path, placed at a bottom corner of the bubble.
 */
#include "ui/bubbles/message_bubble_style.h"

#include "ui/bubbles/chat_bubble_style.h"

#include "theme/color_utils.h"

#include <QtGui/QPainter>
#include <QtGui/QTransform>
#include <algorithm>

namespace velmina {

const QList<MessageBubbleStyle> &MessageBubbleStyle::all()
{
    using S = MessageBubbleStyle;
    // The rows must stay in the order of the Id enum, because of() uses the enum value as an
    // index. Asymmetry alone sets a sender-side radius, and card alone adds vertical padding.
    static const QList<S> styles{
        {S::Id::tailed, QStringLiteral("tailed"), QStringLiteral("С хвостиком"), 20, 5, 18, std::nullopt, 0},
        {S::Id::rounded, QStringLiteral("rounded"), QStringLiteral("Круглые"), 24, 9, 20, std::nullopt, 0},
        {S::Id::classic, QStringLiteral("classic"), QStringLiteral("Классика"), 17, 7, 15, std::nullopt, 0},
        {S::Id::compact, QStringLiteral("compact"), QStringLiteral("Компактно"), 11, 4, 10, std::nullopt, 0},
        {S::Id::outline, QStringLiteral("outline"), QStringLiteral("Контур"), 19, 6, 16, std::nullopt, 0},
        {S::Id::asymmetry, QStringLiteral("asymmetry"), QStringLiteral("Асимметрия"), 26, 5, 20, 12.0, 0},
        {S::Id::ribbon, QStringLiteral("ribbon"), QStringLiteral("Лента"), 12, 2, 12, std::nullopt, 0},
        {S::Id::card, QStringLiteral("card"), QStringLiteral("Карточки"), 16, 6, 16, std::nullopt, 3},
    };
    return styles;
}

const MessageBubbleStyle &MessageBubbleStyle::of(Id id) { return all()[static_cast<int>(id)]; }

QString chatBubbleStyleId(const QString &accountStyle)
{
    // An account's "rounded" is shown as the tailed style; other ids pass through unchanged, and
    // fromId() later turns unknown ones into tailed.
    return accountStyle == QLatin1String("rounded") ? QStringLiteral("tailed") : accountStyle;
}

void paintBubbleShape(QPainter &painter, const QRectF &rect, const BubbleCorners &corners, const QColor &fill,
                      const std::optional<BubbleBorder> &border)
{
    const QPainterPath path = roundedBubblePath(rect, corners);
    painter.fillPath(path, fill);
    if (border) {
        // The stroke is centred on the outline, so half of the border's width falls outside
        // `rect`. The painter's pen and brush stay changed afterwards.
        painter.setPen(QPen(border->color, border->width));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
}

const MessageBubbleStyle &MessageBubbleStyle::fromId(const std::optional<QString> &id)
{
    if (id) {
        for (const MessageBubbleStyle &style : all())
            if (style.key == *id)
                return style;
    }
    return all().front();
}

BubbleCorners MessageBubbleStyle::radiusFor(bool isTrailing, bool previous, bool next) const
{
    const double s = senderSideRadius.value_or(radius);
    // Corners on the sender's side shrink where a neighbour follows or precedes; the other side
    // keeps the full radius. A trailing tailed bubble on its own gets 20, 20, 20 and 4 (top left,
    // top right, bottom left, bottom right); with a next one the 4 becomes 5. A lone trailing
    // asymmetry bubble gets 26, 12, 26, 12.
    const double tail = (id == Id::tailed && !next) ? 4 : (next ? groupedRadius : s);
    const double senderTop = previous ? groupedRadius : s;
    if (isTrailing)
        return {radius, senderTop, radius, tail};
    return {senderTop, radius, tail, radius};
}

std::optional<BubbleBorder> MessageBubbleStyle::borderFor(const QColor &color) const
{
    if (id != Id::outline)
        return std::nullopt;
    return BubbleBorder{withOpacity(color, 0.42), 1};
}

QColor MessageBubbleStyle::fillFor(const QColor &color, const QColor &background) const
{
    if (id != Id::outline)
        return color;
    return lerpColor(background, color, 0.24);
}

QPainterPath roundedBubblePath(const QRectF &r, const BubbleCorners &c)
{
    const double limit = std::min(r.width(), r.height()) / 2;
    // In a 100 × 30 box a radius of 20 becomes 15, so opposite arcs meet without crossing. The
    // inner max keeps the upper bound from dropping below 0 for a box of negative size, which
    // std::clamp does not allow.
    const auto clampR = [limit](double v) { return std::clamp(v, 0.0, std::max(0.0, limit)); };
    const double tl = clampR(c.topLeft), tr = clampR(c.topRight), bl = clampR(c.bottomLeft),
                 br = clampR(c.bottomRight);
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    // Qt measures angles counter-clockwise from three o'clock, so the clockwise outline needs a
    // sweep of -90 at each corner.
    path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

QPainterPath bubbleTailPath(const QRectF &bubble, bool isTrailing)
{
    QPainterPath tail;
    // Drawn for the trailing side around the bubble's bottom corner as origin, with y growing
    // downwards: the tip lies at (6, 0).
    tail.moveTo(-5, 0);
    tail.lineTo(-1, -12);
    tail.quadTo(0, -3, 6, 0);
    tail.quadTo(2, 1, -5, 0);
    tail.closeSubpath();
    QTransform place;
    if (isTrailing) {
        place.translate(bubble.right(), bubble.bottom());
    } else {
        place.translate(bubble.left(), bubble.bottom());
        // QTransform applies the later call first: the tail is mirrored about the origin and then
        // moved, so its tip ends 6 left of the bubble.
        place.scale(-1, 1);
    }
    return place.map(tail);
}

QPainterPath KeptShapes::kept(const QRectF &rect, const BubbleCorners &corners, int tail)
{
    // `tail` is part of the key because a tail is stored with zero corners and would otherwise be
    // mistaken for a square box of the same rectangle.
    for (const Entry &entry : m_entries)
        if (entry.tail == tail && entry.rect == rect && entry.corners == corners)
            return entry.path;
    // A row has a few outlines; one whose boxes keep moving starts over.
    if (m_entries.size() >= 16)
        m_entries.clear();
    QPainterPath path = tail ? bubbleTailPath(rect, tail == 2) : roundedBubblePath(rect, corners);
    m_entries.push_back({rect, corners, tail, path});
    return path;
}

QPainterPath KeptShapes::rounded(const QRectF &rect, const BubbleCorners &corners) { return kept(rect, corners, 0); }

QPainterPath KeptShapes::tail(const QRectF &bubble, bool isTrailing) { return kept(bubble, {}, isTrailing ? 2 : 1); }

QPainterPath roundedBubblePath(KeptShapes *kept, const QRectF &rect, const BubbleCorners &corners)
{
    return kept ? kept->rounded(rect, corners) : roundedBubblePath(rect, corners);
}

} // namespace velmina
