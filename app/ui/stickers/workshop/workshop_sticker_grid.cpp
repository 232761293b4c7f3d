/*
 * Shows a pack's stickers as square cells in a fixed number of columns, painted in one widget
 * whose height follows from its width. cellSide sets the scale for the height, the cell rects and
 * the picture size, so layout, painting and clicks agree. A mouse release on a cell and a press
 * through accessibility both end in the same callback; without a callback the grid only displays.
 */
#include "ui/stickers/workshop/workshop_sticker_grid.h"

#include "l10n/tr.h"
#include "theme/velmina_colors.h"
#include "ui/widgets/picture_source.h"
#include "ui/stickers/workshop/workshop_page_parts.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace velmina {

WorkshopStickerGrid::WorkshopStickerGrid(PictureSource *pictures, QString apiOrigin,
                                         std::function<void(const WorkshopSticker &)> onTap, QWidget *parent)
    : QWidget(parent)
    , m_pictures(pictures)
    , m_apiOrigin(std::move(apiOrigin))
    , m_onTap(std::move(onTap))
{
    installPaintedItemsAccessibility();
    setObjectName(QStringLiteral("workshop_sticker_grid"));
    setAccessibleName(l10n::tr(QStringLiteral("Стикеры набора")));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth, without which the rows could be cut off or leave a gap
    // when the width changes.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
    // Repaints the grid whenever the source reports a change, so a picture that arrives later
    // appears without further calls. The source may be null, and then there is nothing to connect.
    if (m_pictures)
        connect(m_pictures, &PictureSource::changed, this, qOverload<>(&QWidget::update));
}

void WorkshopStickerGrid::setStickers(QList<WorkshopSticker> stickers)
{
    m_stickers = std::move(stickers);
    // The number of rows may have changed, and with it the height the layout has to give.
    updateGeometry();
    update();
}

// The gaps lie only between columns, one fewer than the columns. The floor of 1 keeps the side
// positive in a widget narrower than its gaps.
double WorkshopStickerGrid::cellSide(int width) const { return std::max(1.0, (width - (kColumns - 1) * kGap) / double(kColumns)); }

QRect WorkshopStickerGrid::cellRect(int index) const
{
    if (index < 0 || index >= m_stickers.size())
        return {};
    const double side = cellSide(width());
    const int column = index % kColumns, row = index / kColumns;
    // Rounds outward to whole pixels, so the rect covers the entire fractional cell.
    return QRectF(column * (side + kGap), row * (side + kGap), side, side).toAlignedRect();
}

int WorkshopStickerGrid::heightForWidth(int width) const
{
    // Rounds up to count a part-filled last row: with, say, 4 columns, 9 stickers give (9 + 3) / 4
    // = 3 rows.
    const qsizetype rows = (m_stickers.size() + kColumns - 1) / kColumns;
    // No stickers need their own answer, since zero rows would count minus one gap and give a
    // negative height.
    return rows ? int(std::ceil(rows * cellSide(width) + (rows - 1) * kGap)) : 0;
}

QSize WorkshopStickerGrid::sizeHint() const
{
    // Asks for at least the width at which each cell holds a picture of full size, even while the
    // widget itself is still narrower.
    const int width = std::max(this->width(), kColumns * int(kImageSize) + (kColumns - 1) * kGap);
    return {width, heightForWidth(width)};
}

void WorkshopStickerGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // Pictures shrink with narrow cells but never grow past kImageSize; in wider cells they stay
    // centred with room around them.
    const double image = std::min(kImageSize, cellSide(width()));
    for (int i = 0; i < m_stickers.size(); ++i) {
        const QRectF cell = cellRect(i);
        const QRectF square(cell.center() - QPointF(image / 2, image / 2), QSizeF(image, image));
        paintWorkshopSticker(painter, square, m_pictures, m_apiOrigin + m_stickers[i].url, this);
    }
}

QString WorkshopStickerGrid::itemName(int index) const
{
    if (index < 0 || index >= m_stickers.size())
        return {};
    const QString &label = m_stickers[index].label;
    // A sticker without a label is named by its place, counted from 1.
    return label.isEmpty() ? l10n::trFormat(QStringLiteral("Стикер {0}"), {index + 1}) : label;
}

QString WorkshopStickerGrid::itemKey(int index) const
{
    return index >= 0 && index < m_stickers.size() ? m_stickers[index].id : QString();
}

void WorkshopStickerGrid::pressItem(int index)
{
    if (m_onTap && index >= 0 && index < m_stickers.size())
        m_onTap(m_stickers[index]);
}

void WorkshopStickerGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_onTap || event->button() != Qt::LeftButton)
        return;
    // Testing each cell, instead of dividing the position, makes a release in a gap or in the
    // empty end of the last row do nothing.
    for (int i = 0; i < m_stickers.size(); ++i)
        if (cellRect(i).contains(event->position().toPoint())) {
            m_onTap(m_stickers[i]);
            return;
        }
}

} // namespace velmina
