#pragma once

// A post's text on its card, painted by the card's surface rather than
// shown by a text view: a feed page makes a dozen cards at once, and a text
// view per card (its viewport, scroll bars, polish and control) cost more to
// make than its text costs to lay out and paint. The text is laid out once
// a width, and the same as the text view lays it out (one document, built
// by the same code). Links, hashtags and mentions are hit-tested; a press
// and drag selects across lines, and the selection copies as plain text
// (the copy keys, or the menu of the text).

#include "ui/posts/post_card_parts.h"
#include "ui/posts/post_rich_text.h"

#include <QtGui/QTextDocument>
#include <memory>
#include <optional>

namespace velmina {

class PostCardText final : public PostCardPart {
public:
    // `expanded`: a card built again for the same post keeps its state.
    PostCardText(QWidget *surface, QString text, bool alwaysExpanded, PostTextActions actions, bool expanded);
    ~PostCardText() override;

    // Whether the card shows a preview of 6 lines and 360 characters with
    // "…" (while collapsed) and a control that shows the whole.
    bool collapsible() const { return m_collapsible; }
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // Expanded, a long text shows a step at a time, the next step laid out
    // below the ones shown: no tap lays out a text of any length at once.
    static constexpr qsizetype kShownStep = 20000;
    bool hasMore() const;
    void showMore();
    // What the card shows: the preview and "…", or the whole text.
    QString shownText() const;
    const QTextDocument &document() const;

    // Whether the text ends the card's body, right above the rule. A line
    // taller than its font (the line height of 1.5) has all its extra room
    // below it, which the last line would leave blank under the text on top
    // of the rule's own spacing: a text that ends the body ends at its last
    // line's text (and the last block's own margin) instead. Above another
    // part of the body the room stays, as the body's spacing counts on it.
    void setEndsBody(bool endsBody) { m_endsBody = endsBody; }

    // The tap under a point of the surface: "link:", "hashtag:" or
    // "mention:" and its target; empty when there is none.
    QString tapAt(const QPoint &point) const;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override { return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX}; }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void restyle() override;

    void paint(QPainter &painter) const override;
    bool mousePress(const QMouseEvent &event) override;
    void mouseMove(const QMouseEvent &event) override;
    void mouseRelease(const QMouseEvent &event) override;
    std::optional<Qt::CursorShape> cursorAt(const QPoint &point) const override;
    bool selectable() const override { return true; }
    QString selectedText() const override;
    void selectAll() override;

private:
    // The document built in the surface's look, laid out at the width.
    QTextDocument &laidOut(int width) const;
    int positionAt(const QPoint &point) const;
    void repaint() const;

    QString m_text;
    // While expanded: where the shown part of the text ends.
    qsizetype m_shownUpTo = 0;
    bool m_collapsible;
    bool m_expanded;
    bool m_endsBody = false;
    PostTextActions m_actions;
    mutable std::unique_ptr<QTextDocument> m_document;
    mutable std::optional<PostTextLook> m_look;
    // The selection's ends, as document positions; equal: none.
    int m_anchor = 0;
    int m_position = 0;
    std::optional<QPoint> m_pressedAt;
};

} // namespace velmina
