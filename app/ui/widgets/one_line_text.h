#pragma once

// One line of plain text shaped once. Measuring a text with QFontMetricsF,
// eliding it with elidedText and handing the result to QPainter::drawText
// shapes it once for each: a painted list row does that for its title, its
// preview, its time and its unread count, and the shaping was most of its
// paint. Here the text is laid out once, measured and (when it fits) drawn
// from that layout, with the same pixels drawText gives the same text in
// the same box. Only a text that does not fit is shaped again, as the
// elided text it becomes.

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QFont>

#include <memory>

class QPainter;
class QTextLayout;

namespace velmina {

// The head of `text` that lines `room` pixels long in all could show: no
// glyph of the program's fonts is narrower than a pixel, so what lies past
// `room` characters is never seen, and a name or text of any length is
// shaped for what shows, not whole (a 5,000-character name or a
// 200,000-character caption held every repaint tens of milliseconds). Never
// ends on half of a surrogate pair: a pair the cut falls in is kept whole
// (`Keep`, so no less than `room` shows) or left out (`Drop`, so no more
// than `room` is kept); the text itself when it is no longer.
enum class PairAtCut { Keep, Drop };
QString shownHead(const QString &text, qsizetype room, PairAtCut pair = PairAtCut::Keep);

class OneLineText {
public:
    // `font` as the painter would set it (a painter's font(), or one made
    // for its device); `direction` the painter's layout direction.
    OneLineText(const QString &text, const QFont &font, Qt::LayoutDirection direction = Qt::LeftToRight);
    // `text` in the painter's current font and direction.
    OneLineText(const QString &text, const QPainter &painter);
    ~OneLineText();
    OneLineText(OneLineText &&) noexcept;
    OneLineText &operator=(OneLineText &&) noexcept;

    // The text as it stands: the given one, or what eliding left.
    const QString &text() const { return m_text; }
    // Its advance, as QFontMetricsF::horizontalAdvance gives it.
    double width() const { return m_width; }
    // Shortens it with an ellipsis to `room`, as QFontMetricsF::elidedText
    // (Qt::ElideRight) does; a text that fits stays as it was.
    void elide(double room);
    // Draws it as QPainter::drawText(box, alignment, text()) would, in the
    // painter's current pen; the painter's font and direction are the ones
    // it was made with.
    void draw(QPainter &painter, const QRectF &box, Qt::Alignment alignment) const;

private:
    void layOut();

    QString m_text;
    QFont m_font;
    Qt::LayoutDirection m_direction;
    // None where drawText itself draws: a text drawText would rewrite first
    // (tabs, breaks, length variants), one whose trailing blanks its
    // measures differ on, or right to left, where it mirrors the alignment.
    std::unique_ptr<QTextLayout> m_layout;
    double m_width = 0;
};

} // namespace velmina
