/*
 * Paints the player's symbols as vector shapes and puts one of them on a button. Nearly all
 * positions are fractions of the square's width, so one set of numbers serves every size. The
 * painting function restores the painter it was given, so callers can go on with their own pen and
 * brush. The button's setters store a value and ask for a repaint. Its paintEvent() calls the
 * colour pickers anew each time, so a changed theme shows with the next repaint.
 */
#include "ui/playback/playback_glyphs.h"

#include "theme/velmina_colors.h"

#include <QtGui/QFocusEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace velmina {

namespace {

// The vertical side is the base and the tip lies halfway down the opposite side; the flag chooses
// which way it points.
QPainterPath triangle(const QRectF &r, bool right)
{
    QPainterPath path;
    if (right) {
        path.moveTo(r.left(), r.top());
        path.lineTo(r.right(), r.center().y());
        path.lineTo(r.left(), r.bottom());
    } else {
        path.moveTo(r.right(), r.top());
        path.lineTo(r.left(), r.center().y());
        path.lineTo(r.right(), r.bottom());
    }
    path.closeSubpath();
    return path;
}

QPainterPath heartPath(const QRectF &r)
{
    QPainterPath path;
    const double w = r.width();
    const double h = r.height();
    // One curve climbs from the bottom point to the notch at a quarter of the height, and the
    // second, its mirror image, comes back down. The path thus ends where it began and serves both
    // the outlined and the filled heart.
    path.moveTo(r.left() + w / 2, r.top() + h * 0.92);
    path.cubicTo(r.left() - w * 0.05, r.top() + h * 0.55, r.left() + w * 0.05, r.top() - h * 0.05,
                 r.left() + w / 2, r.top() + h * 0.25);
    path.cubicTo(r.right() - w * 0.05, r.top() - h * 0.05, r.right() + w * 0.05, r.top() + h * 0.55,
                 r.left() + w / 2, r.top() + h * 0.92);
    return path;
}

void stepArrow(QPainter &painter, const QRectF &r, bool forward, const QColor &colour)
{
    QPen pen(colour, std::max(1.5, r.width() / 12), Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF arc = r.adjusted(r.width() * 0.08, r.height() * 0.12, -r.width() * 0.08, -r.height() * 0.04);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Forward
    // runs from 60° to 340°, leaving its gap of 80° on the right; back starts at 120° and runs
    // clockwise, with its gap on the left.
    painter.drawArc(arc, forward ? 60 * 16 : 120 * 16, forward ? 280 * 16 : -280 * 16);
    // The arc's starting point worked out by hand: cos 60° / 2 is 0.25 of the width from the
    // centre, and (1 - sin 60°) / 2 is about 0.07 of the height from the top. It is the middle of
    // the arrowhead's base; the point itself lies s further on.
    const QPointF tip = forward ? QPointF(arc.center().x() + arc.width() * 0.25, arc.top() + arc.height() * 0.07)
                                : QPointF(arc.center().x() - arc.width() * 0.25, arc.top() + arc.height() * 0.07);
    const double s = r.width() * 0.16;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    QPainterPath head;
    head.moveTo(tip + QPointF(forward ? s : -s, 0));
    head.lineTo(tip + QPointF(0, -s));
    head.lineTo(tip + QPointF(0, s));
    head.closeSubpath();
    painter.drawPath(head);
    QFont font = painter.font();
    // The floor keeps the number from vanishing and the pixel size above zero: a 16 px square
    // would give 5 and gets 6.
    font.setPixelSize(std::max(6, int(r.height() * 0.34)));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(arc, Qt::AlignCenter, QStringLiteral("15"));
}

} // namespace

void paintPlaybackGlyph(QPainter &painter, const QRectF &square, PlaybackGlyph glyph, const QColor &colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = square;
    const double w = r.width();
    // Filled without an outline is the starting state for each case; the outlined symbols swap it
    // for the pen below, which is at least 1.5 wide (a 16 px square would give 1.45).
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const QPen line(colour, std::max(1.5, w / 11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (glyph) {
    case PlaybackGlyph::play:
        painter.drawPath(triangle(r.adjusted(w * 0.28, w * 0.2, -w * 0.18, -w * 0.2), true));
        break;
    case PlaybackGlyph::pause:
        painter.drawRoundedRect(QRectF(r.left() + w * 0.25, r.top() + w * 0.2, w * 0.17, w * 0.6), w * 0.04, w * 0.04);
        painter.drawRoundedRect(QRectF(r.left() + w * 0.58, r.top() + w * 0.2, w * 0.17, w * 0.6), w * 0.04, w * 0.04);
        break;
    case PlaybackGlyph::previous:
        painter.drawRect(QRectF(r.left() + w * 0.2, r.top() + w * 0.22, w * 0.1, w * 0.56));
        painter.drawPath(triangle(r.adjusted(w * 0.32, w * 0.22, -w * 0.2, -w * 0.22), false));
        break;
    case PlaybackGlyph::next:
        painter.drawRect(QRectF(r.right() - w * 0.3, r.top() + w * 0.22, w * 0.1, w * 0.56));
        painter.drawPath(triangle(r.adjusted(w * 0.2, w * 0.22, -w * 0.32, -w * 0.22), true));
        break;
    case PlaybackGlyph::back15:
        stepArrow(painter, r, false, colour);
        break;
    case PlaybackGlyph::forward15:
        stepArrow(painter, r, true, colour);
        break;
    case PlaybackGlyph::heart:
        painter.setBrush(Qt::NoBrush);
        painter.setPen(line);
        painter.drawPath(heartPath(r.adjusted(w * 0.14, w * 0.18, -w * 0.14, -w * 0.12)));
        break;
    case PlaybackGlyph::heartFilled:
        painter.drawPath(heartPath(r.adjusted(w * 0.14, w * 0.18, -w * 0.14, -w * 0.12)));
        break;
    case PlaybackGlyph::stop:
        painter.drawRoundedRect(r.adjusted(w * 0.26, w * 0.26, -w * 0.26, -w * 0.26), w * 0.08, w * 0.08);
        break;
    case PlaybackGlyph::collapse:
        painter.setBrush(Qt::NoBrush);
        painter.setPen(line);
        painter.drawPolyline(QPolygonF({QPointF(r.left() + w * 0.25, r.top() + w * 0.38),
                                        QPointF(r.center().x(), r.top() + w * 0.62),
                                        QPointF(r.right() - w * 0.25, r.top() + w * 0.38)}));
        break;
    case PlaybackGlyph::close:
        painter.setBrush(Qt::NoBrush);
        painter.setPen(line);
        painter.drawLine(QPointF(r.left() + w * 0.28, r.top() + w * 0.28), QPointF(r.right() - w * 0.28, r.bottom() - w * 0.28));
        painter.drawLine(QPointF(r.right() - w * 0.28, r.top() + w * 0.28), QPointF(r.left() + w * 0.28, r.bottom() - w * 0.28));
        break;
    case PlaybackGlyph::mic: {
        // The corner radius is half the width of the capsule, so its ends are half circles.
        painter.drawRoundedRect(QRectF(r.center().x() - w * 0.13, r.top() + w * 0.12, w * 0.26, w * 0.46), w * 0.13, w * 0.13);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(line);
        // From 200° over 140° is the lower part of the ellipse, the holder under the capsule.
        painter.drawArc(QRectF(r.center().x() - w * 0.25, r.top() + w * 0.22, w * 0.5, w * 0.46), 200 * 16, 140 * 16);
        painter.drawLine(QPointF(r.center().x(), r.top() + w * 0.7), QPointF(r.center().x(), r.top() + w * 0.86));
        break;
    }
    case PlaybackGlyph::music: {
        painter.drawEllipse(QRectF(r.left() + w * 0.2, r.top() + w * 0.6, w * 0.24, w * 0.2));
        painter.drawEllipse(QRectF(r.left() + w * 0.56, r.top() + w * 0.52, w * 0.24, w * 0.2));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(line);
        painter.drawPolyline(QPolygonF({QPointF(r.left() + w * 0.42, r.top() + w * 0.7),
                                        QPointF(r.left() + w * 0.42, r.top() + w * 0.22),
                                        QPointF(r.left() + w * 0.78, r.top() + w * 0.15),
                                        QPointF(r.left() + w * 0.78, r.top() + w * 0.62)}));
        break;
    }
    case PlaybackGlyph::chat: {
        QPainterPath bubble;
        bubble.addRoundedRect(r.adjusted(w * 0.14, w * 0.18, -w * 0.14, -w * 0.3), w * 0.16, w * 0.16);
        QPainterPath tail;
        tail.moveTo(r.left() + w * 0.3, r.bottom() - w * 0.32);
        tail.lineTo(r.left() + w * 0.24, r.bottom() - w * 0.14);
        tail.lineTo(r.left() + w * 0.48, r.bottom() - w * 0.32);
        tail.closeSubpath();
        // The tail reaches slightly into the bubble. Joined into one path, the overlap is painted
        // once and does not show darker when the colour or the painter is translucent.
        painter.drawPath(bubble.united(tail));
        break;
    }
    }
    painter.restore();
}

PlaybackGlyphButton::PlaybackGlyphButton(PlaybackGlyph glyph, int side, int glyphSize, QWidget *parent)
    : QAbstractButton(parent), m_glyph(glyph), m_side(side), m_glyphSize(glyphSize)
{
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    // The button is reached with Tab, while a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

void PlaybackGlyphButton::setGlyph(PlaybackGlyph glyph)
{
    // Owners may set the glyph on each change of playback; an unchanged one costs no repaint.
    if (glyph == m_glyph)
        return;
    m_glyph = glyph;
    update();
}

void PlaybackGlyphButton::setColourPicker(std::function<QColor(const QWidget *)> pick)
{
    m_colour = std::move(pick);
    update();
}

void PlaybackGlyphButton::setDiscPicker(std::function<QColor(const QWidget *)> pick)
{
    m_disc = std::move(pick);
    update();
}

void PlaybackGlyphButton::setRestOpacity(double opacity)
{
    m_restOpacity = opacity;
    update();
}

void PlaybackGlyphButton::setScale(double scale)
{
    m_scale = scale;
    update();
}

void PlaybackGlyphButton::focusInEvent(QFocusEvent *event)
{
    // Focus that comes by a click, from code or with the window's activation leaves the ring off.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void PlaybackGlyphButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The disabled opacity replaces the rest opacity and is not multiplied with it.
    painter.setOpacity(isEnabled() ? m_restOpacity : 0.28);
    const QPointF centre = QRectF(rect()).center();
    // Moving the centre to the origin and back makes the scale grow or shrink the button around
    // its middle instead of its top left corner.
    painter.translate(centre);
    painter.scale(m_scale, m_scale);
    painter.translate(-centre);
    if (m_disc) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_disc(this));
        // The half pixel on each side keeps the smoothed edge of the disc inside the widget.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    const QColor colour = m_colour ? m_colour(this) : VelminaColors::of(this).textSec;
    const QRectF square(centre.x() - m_glyphSize / 2.0, centre.y() - m_glyphSize / 2.0, m_glyphSize, m_glyphSize);
    paintPlaybackGlyph(painter, square, m_glyph, colour);
    if (hasFocus() && m_keyboardFocus) {
        // Set outright, so the ring has the same strength whatever the button's rest opacity is.
        painter.setOpacity(0.5);
        painter.setPen(QPen(VelminaColors::of(this).accent, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

} // namespace velmina
