/*
 * Turns a sticker scene into pixels, both for the live canvas and for the saved image.
 * paintSticker draws the picture and its eraser strokes into a separate layer, lays that layer on
 * the target, then strokes and fills the caption on top; renderSticker runs the same steps on an
 * image of frame size. All drawing is done in frame units and scaled to the target width, so the
 * result has the same proportions at any size. The point conversions must mirror the transform
 * used for painting, or strokes would land beside the spot that was touched.
 */
#include "ui/stickers/workshop/sticker_painter.h"

#include "ui/stickers/workshop/sticker_background.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPainterPathStroker>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <cmath>

namespace velmina {
namespace {

// Kept as a double so that dividing it by an image's whole-number size doesn't truncate.
constexpr double kFrame = kStickerFrame;
constexpr double kHalf = kFrame / 2;
constexpr double kOutlineWidth = 7;
constexpr QRgb kOutlineOnWhite = 0xFF4B352C;

// The caption's lines, centred within their widest, as one path whose
// top-left is the origin; `size` is the block's laid-out size.
QPainterPath captionPath(const QString &text, double textSize, QSizeF &size)
{
    QFont font;
    font.setWeight(QFont::Bold);
    // QFont takes only pixel sizes above zero, so a tiny text size ends at 1.
    font.setPixelSize(std::max(1, int(std::lround(textSize))));
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> lines;
    double y = 0;
    double widest = 0;
    // Text that doesn't fit in kCaptionMaxLines lines is left out of the path; an invalid line
    // means the text ran out earlier.
    while (lines.size() < kCaptionMaxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(kCaptionMaxWidth);
        line.setPosition({0, y});
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
        lines.append(line);
    }
    layout.endLayout();
    size = {widest, y};
    QPainterPath path;
    const QFontMetricsF metrics(font);
    for (const QTextLine &line : lines) {
        // A wrapped line can end in the space it broke at; trimming keeps that space from pushing
        // the line off centre.
        const QString piece = text.mid(line.textStart(), line.textLength()).trimmed();
        const double left = (widest - metrics.horizontalAdvance(piece)) / 2;
        // addText places text by its baseline, hence the ascent added to the line's top.
        path.addText(QPointF(left, line.y() + line.ascent()), font, piece);
    }
    return path;
}

} // namespace

QPointF rotatedBy(QPointF v, double angle)
{
    // With y pointing down, a quarter turn takes (1, 0) to (0, 1): right becomes down.
    const double c = std::cos(angle), s = std::sin(angle);
    return {v.x() * c - v.y() * s, v.x() * s + v.y() * c};
}

QRectF stickerPictureRect(const QImage &image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    // The smaller ratio makes the longer side fill the frame, and small pictures are enlarged too.
    // A 1024 × 512 image gets fit 0.5 and the rectangle (-256, -128, 512, 256).
    const double fit = std::min(kFrame / image.width(), kFrame / image.height());
    const double w = image.width() * fit, h = image.height() * fit;
    return {-w / 2, -h / 2, w, h};
}

QPointF frameToPicture(const StickerScene &scene, QPointF frame)
{
    // Undoes pictureToFrame step by step in reverse, so the scale must not be zero. With offset
    // (10, 0), scale 2 and no rotation, frame point (286, 256) becomes (20, 0) and then (10, 0).
    return rotatedBy(frame - QPointF(kHalf, kHalf) - scene.offset, -scene.rotation) / scene.scale;
}

QPointF pictureToFrame(const StickerScene &scene, QPointF picture)
{
    return QPointF(kHalf, kHalf) + scene.offset + rotatedBy(picture * scene.scale, scene.rotation);
}

QPainterPath eraseOutline(const EraseStroke &stroke)
{
    QPainterPath outline;
    if (stroke.points.isEmpty())
        return outline;
    // A single point makes no line for the stroker to widen, so a tap gets its disc here.
    if (stroke.points.size() == 1) {
        outline.addEllipse(stroke.points.front(), stroke.width / 2, stroke.width / 2);
        return outline;
    }
    QPainterPath line(stroke.points.front());
    for (qsizetype i = 1; i < stroke.points.size(); ++i)
        line.lineTo(stroke.points[i]);
    QPainterPathStroker stroker;
    stroker.setWidth(stroke.width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath band = stroker.createStroke(line);
    // Under the odd-even rule, places where the band crosses itself would become holes; winding
    // fill keeps them erased.
    band.setFillRule(Qt::WindingFill);
    return band;
}

const QPainterPath &EraseOutlines::of(qsizetype index, const EraseStroke &stroke)
{
    if (m_entries.size() <= index)
        m_entries.resize(index + 1);
    Entry &entry = m_entries[index];
    // A new or changed stroke is outlined here, the next call with the same stroke simplifies the
    // outline, and later calls return it as stored. The returned reference holds only until the
    // entry list is resized.
    if (entry.width != stroke.width || entry.points != stroke.points) {
        entry.points = stroke.points;
        entry.width = stroke.width;
        entry.outline = eraseOutline(stroke);
        entry.simple = false;
    } else if (!entry.simple) {
        // The band overlaps itself at every join, which makes each fill slow;
        // made simple once the stroke stopped growing, it fills in a
        // fraction of the time on every frame after. A growing stroke is
        // not simplified frame after frame.
        entry.outline = entry.outline.simplified();
        entry.simple = true;
    }
    return entry.outline;
}

void EraseOutlines::keepFirst(qsizetype count)
{
    if (m_entries.size() > count)
        m_entries.resize(count);
}

void paintSticker(QPainter &painter, const StickerScene &scene, double targetWidth, EraseOutlines *outlines)
{
    const double unit = targetWidth / kFrame;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The layer is sized in device pixels to stay sharp: a width of 300 at ratio 1.5 gives 450
    // pixels, while drawing below still uses logical units.
    const int side = std::max(1, int(std::ceil(targetWidth * ratio)));
    // The picture and its eraser strokes go into a layer of their own, so
    // clearing removes picture pixels only, never the caption or what lies
    // under the canvas.
    QImage layer(side, side, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    if (!scene.image.isNull()) {
        QPainter into(&layer);
        into.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        into.scale(unit, unit);
        // Set before the picture's own transform, so the clip stays with the frame and not with
        // the moved picture.
        into.setClipRect(QRectF(0, 0, kFrame, kFrame));
        // Move, turn, scale, in the order that matches pictureToFrame; the strokes drawn further
        // down pass through the same transform.
        into.translate(kHalf + scene.offset.x(), kHalf + scene.offset.y());
        into.rotate(scene.rotation * 180.0 / M_PI);
        into.scale(scene.scale, scene.scale);
        into.drawImage(stickerPictureRect(scene.image), scene.image);
        // Clear mode ignores the colour, but a brush is still needed for the path to be filled at
        // all.
        into.setCompositionMode(QPainter::CompositionMode_Clear);
        into.setPen(Qt::NoPen);
        into.setBrush(Qt::black);
        for (qsizetype i = 0; i < scene.eraseStrokes.size(); ++i) {
            const EraseStroke &stroke = scene.eraseStrokes[i];
            if (outlines)
                into.drawPath(outlines->of(i, stroke));
            else
                into.drawPath(eraseOutline(stroke));
        }
    }
    if (outlines)
        outlines->keepFirst(scene.eraseStrokes.size());
    painter.save();
    painter.drawImage(QRectF(0, 0, targetWidth, targetWidth), layer);
    if (!scene.caption.isEmpty()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(unit, unit);
        painter.setClipRect(QRectF(0, 0, kFrame, kFrame));
        QSizeF size;
        const QPainterPath path = captionPath(scene.caption, scene.textSize, size);
        // Centres the block and puts its bottom kCaptionBottomGap above the frame's edge before
        // the user's offset. A 200 × 50 block starts at (156, 442).
        painter.translate((kFrame - size.width()) / 2 + scene.textOffset.x(),
                          kFrame - kCaptionBottomGap - size.height() + scene.textOffset.y());
        const QColor outline = scene.textColor == QColor(Qt::white) ? QColor::fromRgb(kOutlineOnWhite) : QColor(Qt::white);
        // Stroked first, so the fill covers the inner half of the pen and 3.5 units of outline
        // remain around the letters.
        painter.strokePath(path, QPen(outline, kOutlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.fillPath(path, scene.textColor);
    }
    painter.restore();
}

QImage renderSticker(const StickerScene &scene)
{
    QImage out(kStickerFrame, kStickerFrame, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    paintSticker(painter, scene, kFrame);
    painter.end();
    return out;
}

void paintChecker(QPainter &painter, const QRectF &area)
{
    painter.save();
    painter.fillRect(area, Qt::white);
    const QColor dark = QColor::fromRgb(kCheckerDark);
    // Odd rows start one square later, which gives the checker pattern; squares at the right and
    // bottom edges are cut to the area.
    for (int row = 0; row * kCheckerSquare < area.height(); ++row)
        for (int column = row % 2; column * kCheckerSquare < area.width(); column += 2)
            painter.fillRect(QRectF(area.left() + column * kCheckerSquare, area.top() + row * kCheckerSquare,
                                    kCheckerSquare, kCheckerSquare)
                                 .intersected(area),
                             dark);
    painter.restore();
}

} // namespace velmina
