#pragma once

// The eight bubble shapes the user picks from, and the one way every view
// that draws a bubble (the chat, the pending-send bubble, the settings
// previews) turns a shape, a side and the grouping into corners, a border,
// a fill and a tail, so that a style looks the same everywhere.

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QPainterPath>
#include <optional>
#include <vector>

namespace velmina {

enum class MessageBubbleSide { leading, trailing };

struct BubbleCorners {
    double topLeft = 0;
    double topRight = 0;
    double bottomLeft = 0;
    double bottomRight = 0;

    static BubbleCorners uniform(double radius) { return {radius, radius, radius, radius}; }
    friend bool operator==(const BubbleCorners &, const BubbleCorners &) = default;
};

struct BubbleBorder {
    QColor color;
    double width = 1;
};

struct MessageBubbleStyle {
    enum class Id { tailed, rounded, classic, compact, outline, asymmetry, ribbon, card };

    Id id = Id::tailed;
    QString key;   // the stored id
    QString label; // the settings name, before tr
    double radius = 20;
    double groupedRadius = 5;
    double uniformRadius = 18;
    std::optional<double> senderSideRadius{};
    double extraVerticalPadding = 0;

    // Every style in settings order.
    static const QList<MessageBubbleStyle> &all();
    // The style stored under the id; tailed for anything else.
    static const MessageBubbleStyle &fromId(const std::optional<QString> &id);
    static const MessageBubbleStyle &of(Id id);

    BubbleCorners radiusFor(bool isTrailing, bool previous = false, bool next = false) const;
    // A 1 px border at 42 % for the outline style only.
    std::optional<BubbleBorder> borderFor(const QColor &color) const;
    // The outline style's pale fill (24 % of the colour over the background).
    QColor fillFor(const QColor &color, const QColor &background) const;
    // Where in the settings order the style sits (tailed is 0).
    int position() const { return static_cast<int>(id); }
};

// A rounded rectangle with four radii (each clamped to half the shorter side).
QPainterPath roundedBubblePath(const QRectF &rect, const BubbleCorners &corners);

// The small tail at the bubble's bottom corner on the sender's side: it
// reaches 6 beyond the outer edge and 12 up the side.
QPainterPath bubbleTailPath(const QRectF &bubble, bool isTrailing);

// The outlines a laid-out row fills, built on its first paint and kept with
// its layout: a repaint (a scroll, a tick) reuses them instead of building
// each rounded outline again. A row whose boxes changed builds anew.
class KeptShapes {
public:
    QPainterPath rounded(const QRectF &rect, const BubbleCorners &corners);
    QPainterPath tail(const QRectF &bubble, bool isTrailing);

private:
    struct Entry {
        QRectF rect;
        BubbleCorners corners;
        int tail = 0; // 0: a rounded box; 1 leading, 2 trailing: a tail
        QPainterPath path;
    };
    QPainterPath kept(const QRectF &rect, const BubbleCorners &corners, int tail);
    std::vector<Entry> m_entries;
};
// The rounded outline from `kept` when there is one, else built now.
QPainterPath roundedBubblePath(KeptShapes *kept, const QRectF &rect, const BubbleCorners &corners);

} // namespace velmina
