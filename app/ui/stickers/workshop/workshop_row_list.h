#pragma once

// Rows painted in one view: a title with a line under it, one icon button
// at the end of each row and, where the list may be reordered, a handle
// that drags its row to another place. Only the handle starts a drag, so a
// scroll or a press on the row's text moves nothing. A row may lead with a
// picture of its own, painted by the owner of the list.

#include "theme/velmina_icons.h"
#include "ui/widgets/painted_items_accessibility.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

namespace velmina {

struct WorkshopRow {
    QString key;
    QString title;
    QString subtitle;
};

class WorkshopRowList : public QWidget, public PaintedItems {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64;
    static constexpr int kButtonSide = 44;

    struct Action {
        VelminaIcon icon;
        QString tooltip;
    };

    WorkshopRowList(Action action, bool reorderable, QWidget *parent = nullptr);

    void setRows(QList<WorkshopRow> rows);
    const QList<WorkshopRow> &rows() const { return m_rows; }
    // Every row's button; a disabled one is drawn faint and hears no press.
    void setActionEnabled(bool enabled);
    bool actionEnabled() const { return m_actionEnabled; }
    // While off, the handles are drawn faint and start no drag.
    void setReorderEnabled(bool enabled);
    // Taller rows that open with a square picture `paint` draws for the
    // row at that index; the square is the row's height less a margin.
    using LeadingPainter = std::function<void(QPainter &, int index, const QRectF &square)>;
    void setLeading(int rowHeight, LeadingPainter paint);
    int rowHeight() const { return m_rowHeight; }
    // The room at the row's two ends: a list that already sits inside a
    // column's margins takes none, so its rows line up with the fields.
    void setInset(int inset);

    QRect rowRect(int index) const;
    QRect actionRect(int index) const;
    QRect handleRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // A screen reader reads each row by its title and line and presses its
    // button; the handle is for the mouse alone.
    int itemCount() const override { return int(m_rows.size()); }
    QString itemName(int index) const override;
    QRect itemRect(int index) const override { return rowRect(index); }
    QString itemKey(int index) const override;
    bool itemsPressable() const override { return false; }
    std::vector<ItemPart> itemParts(int index) const override;
    void pressItemPart(int index, int part) override;

Q_SIGNALS:
    void actionPressed(int index);
    // `to` is counted before the row is taken out: one past the end puts it
    // last, and `to == from` or `from + 1` leaves it where it was.
    void moved(int from, int to);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    int rowAt(int y) const;
    int dropIndex(int y) const;
    void paintRow(QPainter &painter, int index, const QRect &rect, bool lifted) const;
    QRectF leadingSquare(const QRect &rect) const;

    Action m_action;
    bool m_reorderable;
    bool m_actionEnabled = true;
    bool m_reorderEnabled = true;
    int m_rowHeight = kRowHeight;
    int m_inset = 16;
    LeadingPainter m_leading;
    QList<WorkshopRow> m_rows;
    std::optional<int> m_dragFrom;
    int m_dragY = 0;
    int m_grabOffset = 0;
    std::optional<int> m_pressedAction;
};

} // namespace velmina
