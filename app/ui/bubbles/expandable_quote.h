#pragma once

// The quoted text of a reply: two lines and an ellipsis while folded, all
// of it unfolded, with "Развернуть цитату" / "Свернуть цитату" under it
// only when the text is longer than two lines. Painted inside the bubble;
// whether it is unfolded is the row's state, and a new text folds it again.

#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QTextLayout>
#include <memory>

class QPainter;

namespace velmina {

struct BubbleRowState;

class ExpandableQuote {
public:
    static constexpr int kFoldedLines = 2;
    ExpandableQuote(const QString &text, const QFont &font, double width, bool expanded);

    // The row's unfolded flag for this text; a different text folds again.
    static bool expandedFor(BubbleRowState &state, const QString &text);
    static void toggle(BubbleRowState &state, const QString &text);

    bool overflows() const { return m_overflows; }
    int shownLines() const { return m_shown; }
    // "Развернуть цитату", "Свернуть цитату", or empty when it fits.
    QString toggleLabel() const;
    QRectF toggleRect() const { return m_toggle; }
    QSizeF size() const { return m_size; }
    void draw(QPainter &painter, QPointF origin, const QColor &color) const;

private:
    QString m_text;
    QFont m_font;
    QTextLayout m_layout;
    bool m_expanded;
    bool m_overflows = false;
    int m_shown = 0;
    QRectF m_toggle;
    QSizeF m_size;
    double m_lineHeight = 0;
};

} // namespace velmina
