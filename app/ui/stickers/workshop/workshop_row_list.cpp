/*
 * Lays out, paints and handles input for a column of equal-height rows held in one widget, with no
 * child widgets for the rows. The rect methods are the one source of geometry: painting, mouse
 * hits, tooltips and accessibility all ask them, so a layout change belongs there. A press on a
 * handle sets m_dragFrom, which switches painting and mouse moves into drag mode until the release
 * clears it. The list never reorders m_rows itself; it emits moved or actionPressed, and the owner
 * answers with setRows.
 */
#include "ui/stickers/workshop/workshop_row_list.h"

#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/media_settings.h"

#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QToolTip>

#include <algorithm>
#include <cmath>

namespace velmina {
WorkshopRowList::WorkshopRowList(Action action, bool reorderable, QWidget *parent)
    : QWidget(parent)
    , m_action(std::move(action))
    , m_reorderable(reorderable)
{
    installPaintedItemsAccessibility();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Without tracking, move events would arrive only while a button is held, and the cursor could
    // not change on hover.
    setMouseTracking(true);
}

void WorkshopRowList::setLeading(int rowHeight, LeadingPainter paint)
{
    // The height must be above zero, because rowAt and dropIndex divide by it.
    m_rowHeight = rowHeight;
    m_leading = std::move(paint);
    updateGeometry();
    update();
}

void WorkshopRowList::setInset(int inset)
{
    // The size hints do not depend on the inset, so a repaint is enough here and no new layout is
    // asked for.
    m_inset = inset;
    update();
}

QRectF WorkshopRowList::leadingSquare(const QRect &rect) const
{
    // A 64 px row gives a 56 px square with 4 px free above and below.
    const double side = rect.height() - 8;
    return {double(m_inset), rect.top() + 4.0, side, side};
}

void WorkshopRowList::setRows(QList<WorkshopRow> rows)
{
    m_rows = std::move(rows);
    // Both values are indexes into the old rows. Kept, they could point past the end or at another
    // row, so a drag or a press in progress ends here without a signal.
    m_dragFrom.reset();
    m_pressedAction.reset();
    updateGeometry();
    update();
}

void WorkshopRowList::setActionEnabled(bool enabled)
{
    m_actionEnabled = enabled;
    update();
}

void WorkshopRowList::setReorderEnabled(bool enabled)
{
    m_reorderEnabled = enabled;
    // A drag under way is dropped without emitting moved, and the row is painted back in its
    // place.
    if (!enabled)
        m_dragFrom.reset();
    update();
}

QRect WorkshopRowList::rowRect(int index) const
{
    if (index < 0 || index >= m_rows.size())
        return {};
    return {0, index * m_rowHeight, width(), m_rowHeight};
}

QRect WorkshopRowList::handleRect(int index) const
{
    if (!m_reorderable || index < 0 || index >= m_rows.size())
        return {};
    const QRect row = rowRect(index);
    // QRect::right() is the last pixel inside, hence the + 1. With width 320 and inset 16 the
    // handle starts at 319 - 8 - 44 + 1 = 268 and covers 268 to 311, leaving half the inset free.
    return {row.right() - m_inset / 2 - kButtonSide + 1, row.center().y() - kButtonSide / 2, kButtonSide, kButtonSide};
}

QRect WorkshopRowList::actionRect(int index) const
{
    if (index < 0 || index >= m_rows.size())
        return {};
    const QRect row = rowRect(index);
    // The button ends where the handle begins, or takes the handle's place when there is none.
    // With width 320 and inset 16 it starts at 224 in a reorderable list and at 268 otherwise.
    const int right = m_reorderable ? handleRect(index).left() : row.right() - m_inset / 2 + 1;
    return {right - kButtonSide, row.center().y() - kButtonSide / 2, kButtonSide, kButtonSide};
}

QSize WorkshopRowList::sizeHint() const { return {320, int(m_rows.size()) * m_rowHeight}; }
QSize WorkshopRowList::minimumSizeHint() const { return {200, int(m_rows.size()) * m_rowHeight}; }

int WorkshopRowList::rowAt(int y) const
{
    const int index = y / m_rowHeight;
    // The sign of y needs its own test: integer division rounds toward zero, so y = -10 would
    // otherwise give row 0.
    return y >= 0 && index < m_rows.size() ? index : -1;
}

int WorkshopRowList::dropIndex(int y) const
{
    // The slot among the other rows that the lifted row's centre is over,
    // given back counted before the row leaves its place.
    const double centre = y - m_grabOffset + m_rowHeight / 2.0;
    const int slot = std::clamp(int(std::floor(centre / m_rowHeight + 0.5)), 0, int(m_rows.size()) - 1);
    // Slots up to the row's old place keep their number, later ones gain one for the row still
    // standing in the list: from row 1, slot 2 becomes 3. m_dragFrom is read unchecked, so call
    // this only during a drag.
    return slot <= *m_dragFrom ? slot : slot + 1;
}

// Here rect is where the row is drawn, which during a drag differs from rowRect(index). Everything
// inside the row has to be placed relative to rect.
void WorkshopRowList::paintRow(QPainter &painter, int index, const QRect &rect, bool lifted) const
{
    const VelminaColors &colors = VelminaColors::of(this);
    const VelminaTheme &theme = themeOf(this);
    const double scale = textScaleOf(this);
    if (lifted) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.raised());
        painter.drawRoundedRect(QRectF(rect).adjusted(4, 2, -4, -2), 14, 14);
    }
    const WorkshopRow &row = m_rows[index];
    // actionRect answers for the row's resting place, so it is shifted by the distance between
    // that place and rect. The handle below gets the same shift.
    const QRect action = actionRect(index).translated(0, rect.top() - rowRect(index).top());
    const int textRight = action.left() - 8;
    int textLeft = m_inset;
    if (m_leading) {
        const QRectF square = leadingSquare(rect);
        painter.save();
        m_leading(painter, index, square);
        painter.restore();
        textLeft = int(std::ceil(square.right())) + 12;
    }
    // The two lines keep the plain row's block, at the middle of a taller row.
    constexpr int textBlock = kRowHeight - 20;
    // The block is 44 px high: it starts at 10 in a 64 px row and at 26 in a 96 px row. The width
    // is held at zero when the list is too narrow to leave room for text.
    const QRect text(textLeft, rect.center().y() + 1 - textBlock / 2, std::max(0, textRight - textLeft), textBlock);

    QFont titleFont = theme.textTheme.bodyMedium.withSize(16).withWeight(600).font(scale);
    QFont subtitleFont = theme.textTheme.bodyMedium.withSize(13).withWeight(400).font(scale);
    const QFontMetrics titleMetrics(titleFont), subtitleMetrics(subtitleFont);
    painter.setFont(titleFont);
    painter.setPen(colors.textMain);
    painter.drawText(QRect(text.left(), text.top(), text.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(row.title, Qt::ElideRight, text.width()));
    painter.setFont(subtitleFont);
    painter.setPen(colors.textSec);
    // The title hangs from the top of the block and this line stands on its bottom, so a larger
    // text scale brings them closer together and leaves the row height unchanged.
    painter.drawText(QRect(text.left(), text.bottom() - subtitleMetrics.height() + 1, text.width(), subtitleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, subtitleMetrics.elidedText(row.subtitle, Qt::ElideRight, text.width()));

    QColor actionColour = colors.textSec;
    if (!m_actionEnabled)
        actionColour.setAlphaF(0.38);
    VelminaIcons::paint(painter, QRectF(action.center() - QPointF(11, 11), QSizeF(22, 22)), m_action.icon, actionColour);

    if (m_reorderable) {
        // Three short bars: the handle a row is dragged by.
        const QRect handle = handleRect(index).translated(0, rect.top() - rowRect(index).top());
        QColor handleColour = colors.textSec;
        if (!m_reorderEnabled)
            handleColour.setAlphaF(0.38);
        painter.setPen(QPen(handleColour, 2, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = QRectF(handle).center();
        for (int bar = -1; bar <= 1; ++bar)
            painter.drawLine(QPointF(c.x() - 8, c.y() + bar * 6), QPointF(c.x() + 8, c.y() + bar * 6));
    }
}

void WorkshopRowList::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    if (!m_dragFrom) {
        for (int i = 0; i < m_rows.size(); ++i)
            paintRow(painter, i, rowRect(i), false);
        return;
    }
    // The others close up around the slot the lifted row would take.
    const int to = dropIndex(m_dragY);
    // Undoes the shift made by dropIndex to get the gap's place among the rows as shown.
    const int slot = to <= *m_dragFrom ? to : to - 1;
    int shown = 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (i == *m_dragFrom)
            continue;
        // Rows before the gap keep their running number and later ones move down by one. With four
        // rows, row 1 lifted and slot 2, rows 0, 2 and 3 take places 0, 1 and 3.
        const int place = shown < slot ? shown : shown + 1;
        paintRow(painter, i, QRect(0, place * m_rowHeight, width(), m_rowHeight), false);
        ++shown;
    }
    // Only the drawing is held inside the widget; m_dragY keeps the raw pointer position. The
    // inner max keeps the upper bound of the clamp from falling below zero in a widget shorter
    // than a row.
    const int top = std::clamp(m_dragY - m_grabOffset, 0, std::max(0, height() - m_rowHeight));
    // Painted last so that the lifted row lies over the others.
    paintRow(painter, *m_dragFrom, QRect(0, top, width(), m_rowHeight), true);
}

void WorkshopRowList::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    const int index = rowAt(at.y());
    if (index < 0)
        return;
    if (m_reorderable && m_reorderEnabled && handleRect(index).contains(at)) {
        m_dragFrom = index;
        // Remembers where inside the row it was grabbed, so the row does not jump to the pointer
        // when the drag starts.
        m_grabOffset = at.y() - rowRect(index).top();
        m_dragY = at.y();
        update();
        return;
    }
    // Nothing is emitted yet: the button fires on release, and only if the pointer is still over
    // it.
    if (m_actionEnabled && actionRect(index).contains(at))
        m_pressedAction = index;
}

void WorkshopRowList::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (m_dragFrom) {
        m_dragY = at.y();
        update();
        return;
    }
    const int index = rowAt(at.y());
    const bool overControl = index >= 0
                             && ((m_actionEnabled && actionRect(index).contains(at))
                                 || (m_reorderable && m_reorderEnabled && handleRect(index).contains(at)));
    setCursor(overControl ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void WorkshopRowList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    if (m_dragFrom) {
        const int from = *m_dragFrom;
        // Must be worked out before m_dragFrom is reset, since dropIndex reads it. The reset in
        // turn comes before the signal, so a slot that calls setRows finds no drag in progress.
        const int to = dropIndex(at.y());
        m_dragFrom.reset();
        update();
        if (to != from && to != from + 1)
            Q_EMIT moved(from, to);
        return;
    }
    // The remembered press is cleared whether or not it fires, so a release elsewhere cancels it.
    const std::optional<int> pressed = std::exchange(m_pressedAction, std::nullopt);
    if (pressed && m_actionEnabled && actionRect(*pressed).contains(at))
        Q_EMIT actionPressed(*pressed);
}

QString WorkshopRowList::itemName(int index) const
{
    if (index < 0 || index >= m_rows.size())
        return {};
    const WorkshopRow &row = m_rows[index];
    return row.subtitle.isEmpty() ? row.title : row.title + QStringLiteral(", ") + row.subtitle;
}

QString WorkshopRowList::itemKey(int index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows[index].key : QString();
}

std::vector<PaintedItems::ItemPart> WorkshopRowList::itemParts(int index) const
{
    if (index < 0 || index >= m_rows.size())
        return {};
    // The row's single part is its button, and its position 0 is the number pressItemPart expects.
    return {ItemPart{m_action.tooltip, actionRect(index)}};
}

void WorkshopRowList::pressItemPart(int index, int part)
{
    // This path bypasses the mouse handlers, so it repeats their enabled check, tests the index
    // and ignores presses while a row is lifted.
    if (part == 0 && m_actionEnabled && !m_dragFrom && index >= 0 && index < m_rows.size())
        Q_EMIT actionPressed(index);
}

bool WorkshopRowList::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = rowAt(help->pos().y());
        // Passing the button's rect lets Qt hide the tip once the pointer leaves that button, even
        // within the same row.
        if (index >= 0 && actionRect(index).contains(help->pos()))
            QToolTip::showText(help->globalPos(), m_action.tooltip, this, actionRect(index));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

} // namespace velmina
