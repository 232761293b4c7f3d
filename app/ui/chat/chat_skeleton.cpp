/*
 * Paints placeholder message rows, with no state but the flag for outgoing ones. layout() works
 * out the geometry from its arguments alone, and paintEvent() calls it afresh each time, so a
 * resize needs no cache to be cleared.
 */
#include "ui/chat/chat_skeleton.h"

#include "theme/velmina_colors.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

namespace velmina {
namespace {

constexpr double kPadX = 16;
constexpr double kPadY = 20;
constexpr double kRowGap = 12;
constexpr double kAvatar = 32;
constexpr double kAvatarGap = 8;
constexpr double kRadius = 16;

// A rounded bubble with one square bottom corner: where its tail would be.
QPainterPath bubblePath(const QRectF &r, bool outgoing)
{
    QPainterPath path;
    path.addRoundedRect(r, kRadius, kRadius);
    const QRectF corner = outgoing ? QRectF(r.left(), r.bottom() - kRadius, kRadius, kRadius)
                                   : QRectF(r.right() - kRadius, r.bottom() - kRadius, kRadius, kRadius);
    // United into one outline: a rectangle merely added to the same path would leave the overlap
    // unfilled under the default odd-even rule.
    QPainterPath square;
    square.addRect(corner);
    return path.united(square);
}

} // namespace

ChatSkeleton::ChatSkeleton(bool showOutgoing, QWidget *parent)
    : QWidget(parent)
    , m_showOutgoing(showOutgoing)
{
    setObjectName(QStringLiteral("chat-skeleton"));
    // Mouse events pass through to what lies behind the skeleton.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChatSkeleton::setShowOutgoing(bool showOutgoing)
{
    if (m_showOutgoing == showOutgoing)
        return;
    m_showOutgoing = showOutgoing;
    update();
}

std::vector<ChatSkeleton::Row> ChatSkeleton::layout(double width, bool showOutgoing)
{
    std::vector<Row> rows;
    rows.reserve(kRows);
    double y = kPadY;
    for (int i = 0; i < kRows; ++i) {
        Row row;
        // Rows 0, 3, 6 and so on are outgoing when allowed. They get no avatar rectangle, so test
        // `outgoing` before using it.
        row.outgoing = showOutgoing && i % 3 == 0;
        const double height = i % 2 == 0 ? 40 : 60;
        const double lineHeight = std::max(height, row.outgoing ? 0.0 : kAvatar);
        // A narrow pane must not push a bubble past its edge.
        const double room = std::max(0.0, width - 2 * kPadX - (row.outgoing ? 0 : kAvatar + kAvatarGap));
        // Widths cycle through 40 to 80 percent of the pane. At width 300, row 4 wants 240, but an
        // incoming row has room for 300 - 32 - 40 = 228 and gets that.
        const double bubbleWidth = std::min(room, width * (0.4 + 0.1 * (i % 5)));
        if (row.outgoing) {
            row.bubble = QRectF(width - kPadX - bubbleWidth, y + (lineHeight - height) / 2, bubbleWidth, height);
        } else {
            row.avatar = QRectF(kPadX, y + (lineHeight - kAvatar) / 2, kAvatar, kAvatar);
            row.bubble = QRectF(kPadX + kAvatar + kAvatarGap, y + (lineHeight - height) / 2, bubbleWidth, height);
        }
        rows.push_back(row);
        // The first rows start at y 20, 72 (20 + 40 + 12) and 144 (72 + 60 + 12).
        y += lineHeight + kRowGap;
    }
    return rows;
}

void ChatSkeleton::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const Row &row : layout(width(), m_showOutgoing)) {
        // Rows run strictly downwards, so once one starts below the widget the rest do too.
        if (row.bubble.top() > height())
            break;
        if (!row.outgoing) {
            painter.setBrush(colors.input());
            painter.drawEllipse(row.avatar);
        }
        painter.setBrush(row.outgoing ? colors.msgOut : colors.msgIn);
        painter.drawPath(bubblePath(row.bubble, row.outgoing));
    }
}

} // namespace velmina
