#pragma once

// The rows of a chat list as one painted view: each row the same height for
// the account's density, only the rows in view are worked out and painted,
// and a press is hit-tested by its position. The view stands in a scroll
// area (under the list's sections), which decides what is in view. The
// keyboard walks the rows (arrows, Home, End, Enter) and assistive
// technology reads them as a list.

#include "ui/chats/chat_row_painter.h"
#include "ui/widgets/painted_items_accessibility.h"

#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace velmina {

class ChatRowsView : public QWidget, public PaintedItems {
    Q_OBJECT
public:
    using RowValues = std::function<ChatRowValues(const ChatPtr &)>;
    explicit ChatRowsView(RowValues values, QWidget *parent = nullptr);

    void setRows(std::vector<ChatPtr> rows);
    const std::vector<ChatPtr> &rows() const { return m_rows; }
    void setOptions(ChatRowOptions options);
    const ChatRowOptions &options() const { return m_options; }
    void setOnTap(std::function<void(const ChatPtr &)> onTap) { m_onTap = std::move(onTap); }

    double rowHeight() const { return m_rowHeight; }
    // The chat ids of the rows in view, top to bottom.
    QStringList visibleRowKeys() const;
    // A row's place in this view; empty when the chat has no row.
    QRect rowRect(const QString &chatId) const;
    // The values the row of that chat shows now.
    ChatRowValues valuesOf(const QString &chatId) const;
    // How many rows the last paint drew.
    int paintedRows() const { return m_painted; }

    // Paints the rows that meet `area` (view coordinates) with the painter.
    void paintRows(QPainter &painter, const QRect &area);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The row the keyboard is on, or -1.
    int currentRow() const { return m_current; }
    // What a row reads out: the title, the draft or last message, the time
    // and the unread count.
    QString rowAccessibleText(int index) const;

    int itemCount() const override { return static_cast<int>(m_rows.size()); }
    QString itemName(int index) const override { return rowAccessibleText(index); }
    QRect itemRect(int index) const override;
    int currentItem() const override { return m_current; }
    void pressItem(int index) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    int rowAt(const QPoint &pos) const;
    void setCurrent(int index);
    void updateRow(int index);
    void refreshMetrics();
    // The painter for the theme, text scale and options now; its fonts are
    // resolved once, not on every frame.
    const ChatRowPainter &rowPainter();
    std::pair<int, int> rowsIn(const QRect &area) const;

    RowValues m_values;
    std::vector<ChatPtr> m_rows;
    ChatRowOptions m_options;
    std::function<void(const ChatPtr &)> m_onTap;
    struct PainterKey {
        const void *theme = nullptr;
        QRgb accent = 0, background = 0;
        double scale = 0;
        ChatRowOptions options;
        bool operator==(const PainterKey &o) const
        {
            return theme == o.theme && accent == o.accent && background == o.background && scale == o.scale &&
                   options.density == o.options.density && options.previewLines == o.options.previewLines &&
                   options.avatars == o.options.avatars;
        }
    };
    PainterKey m_painterKey;
    std::unique_ptr<ChatRowPainter> m_painter;
    double m_rowHeight = 76;
    int m_pressed = -1;
    int m_hovered = -1;
    int m_current = -1;
    int m_painted = 0;
};

} // namespace velmina
