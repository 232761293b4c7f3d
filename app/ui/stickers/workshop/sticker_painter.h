#pragma once

// What the sticker image editor shows and saves: the picture moved, zoomed
// and turned in a 512-unit frame, its eraser strokes (in picture space, so
// they stay on the picture as it moves), and the caption over both. The same
// painting serves the canvas on screen and the saved PNG.

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainterPath>

class QPainter;

namespace velmina {

struct EraseStroke {
    QList<QPointF> points; // picture space
    double width = 32;
};

struct StickerScene {
    QImage image; // premultiplied; none until the picture decodes
    QPointF offset{};
    double scale = 1.0;
    double rotation = 0.0; // radians
    QString caption{};
    QColor textColor = Qt::white;
    QPointF textOffset{};
    double textSize = 42.0;
    QList<EraseStroke> eraseStrokes{};
};

inline constexpr double kCaptionMaxWidth = 460;
inline constexpr int kCaptionMaxLines = 3;
inline constexpr double kCaptionBottomGap = 20;
inline constexpr int kCheckerSquare = 12;
inline constexpr QRgb kCheckerDark = 0xFFE6E8EA;

// The picture's rectangle in picture space: contained in the frame around
// the origin.
QRectF stickerPictureRect(const QImage &image);
// v turned by `angle` radians (clockwise on screen, y pointing down).
QPointF rotatedBy(QPointF v, double angle);
QPointF frameToPicture(const StickerScene &scene, QPointF frame);
QPointF pictureToFrame(const StickerScene &scene, QPointF picture);

// The eraser strokes' outlines in picture space, kept from one frame to the
// next by whoever paints them again and again (the canvas): outlining a
// wide round stroke costs most of a frame, and a pan or a zoom changes no
// outline, so only a stroke that changed is outlined again.
class EraseOutlines {
public:
    const QPainterPath &of(qsizetype index, const EraseStroke &stroke);
    // Forgets the strokes from `count` on (an undone or cleared stroke).
    void keepFirst(qsizetype count);

private:
    struct Entry {
        QList<QPointF> points;
        double width = 0;
        QPainterPath outline;
        bool simple = false;
    };
    QList<Entry> m_entries;
};

// What a stroke clears, as a path to fill: the round-capped, round-joined
// band along its points, or a disc for a single point.
QPainterPath eraseOutline(const EraseStroke &stroke);

// Paints the scene into a square of `targetWidth` from the painter's origin;
// `outlines`, when given, keeps the strokes' outlines between calls.
void paintSticker(QPainter &painter, const StickerScene &scene, double targetWidth, EraseOutlines *outlines = nullptr);
// The saved sticker: 512 × 512 pixels, premultiplied.
QImage renderSticker(const StickerScene &scene);
// The transparency grid behind the canvas, in screen units; never saved.
void paintChecker(QPainter &painter, const QRectF &area);

} // namespace velmina
