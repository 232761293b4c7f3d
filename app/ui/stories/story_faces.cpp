/*
 * Paints the progress segments of a story and wraps, centres and draws its caption. The segments
 * are drawn straight from the shares passed in, while a caption is laid out once, when its lines
 * object is built, and draw() then only picks lines from that layout. The keeper rebuilds the
 * layout when an input of it changes and otherwise hands back the one it has.
 */
#include "ui/stories/story_faces.h"

#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <algorithm>
#include <cmath>

namespace velmina {

void paintStorySegments(QPainter &p, const QRectF &row, const std::vector<double> &shares, const StorySegmentsLook &look)
{
    if (shares.empty())
        return;
    const double pitch = row.width() / double(shares.size());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (size_t i = 0; i < shares.size(); ++i) {
        // The margin is taken off both sides of each equal slot: a row 300 wide with three shares
        // and margin 2 gives tracks 96 wide at 2, 102 and 202.
        const QRectF track(row.left() + double(i) * pitch + look.margin, row.top(), pitch - 2 * look.margin, look.height);
        const double share = std::clamp(shares[i], 0.0, 1.0);
        // A full segment needs no track, since its fill covers the same rectangle.
        if (share < 1) {
            p.setBrush(look.track);
            p.drawRoundedRect(track, look.radius, look.radius);
        }
        if (share > 0) {
            p.setBrush(look.fill);
            p.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * share, track.height())), look.radius,
                              look.radius);
        }
    }
    p.restore();
}

StoryCaptionLines::StoryCaptionLines(const QString &text, const QFont &font, double width, double pitch)
    : m_layout(std::make_unique<QTextLayout>(text, font))
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(option);
    m_layout->beginLayout();
    double y = 0;
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y + (pitch - line.height()) / 2));
        y += pitch;
    }
    m_layout->endLayout();
    m_height = y;
    m_pitch = pitch;
}

StoryCaptionLines::~StoryCaptionLines() = default;

void StoryCaptionLines::draw(QPainter &p, QPointF topLeft) const
{
    // Only the lines the painter's clip shows: a long caption's thousands
    // of lines above and below the box cost nothing.
    const int count = m_layout->lineCount();
    int first = 0;
    int last = count - 1;
    if (p.hasClipping() && m_pitch > 0) {
        const QRectF shown = p.clipBoundingRect();
        first = std::max(0, int(std::floor((shown.top() - topLeft.y()) / m_pitch)));
        last = std::min(count - 1, int(std::ceil((shown.bottom() - topLeft.y()) / m_pitch)));
    }
    for (int i = first; i <= last; ++i)
        m_layout->lineAt(i).draw(&p, topLeft);
}

const StoryCaptionLines &KeptStoryCaption::lines(const QString &text, const QFont &font, double width, double pitch)
{
    // The returned reference holds until a call with other arguments replaces the object.
    if (!m_lines || width != m_width || pitch != m_pitch || font != m_font || text != m_text) {
        m_lines = std::make_unique<StoryCaptionLines>(text, font, width, pitch);
        m_text = text;
        m_font = font;
        m_width = width;
        m_pitch = pitch;
    }
    return *m_lines;
}

} // namespace velmina
