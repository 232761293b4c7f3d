#pragma once

// What the story viewer draws over a story, apart from the viewer itself:
// the row of progress segments and the caption's lines. The learning
// scenes draw their mock viewer with the same pieces at their own sizes.

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <memory>
#include <vector>

class QPainter;
class QTextLayout;

namespace velmina {

struct StorySegmentsLook {
    double height = 2;
    double margin = 2; // at each side of a segment
    double radius = 2;
    QColor track = QColor(255, 255, 255, 102);
    QColor fill = Qt::white;
};

// One segment a story, side by side across `row` from its top, each filled
// from the left by its share (0..1).
void paintStorySegments(QPainter &p, const QRectF &row, const std::vector<double> &shares,
                        const StorySegmentsLook &look = {});

// A caption wrapped to a width, broken at words (or anywhere in a word
// too long for the line), each line `pitch` high with its text centred in it.
class StoryCaptionLines {
public:
    StoryCaptionLines(const QString &text, const QFont &font, double width, double pitch);
    ~StoryCaptionLines();
    StoryCaptionLines(const StoryCaptionLines &) = delete;
    StoryCaptionLines &operator=(const StoryCaptionLines &) = delete;

    double height() const { return m_height; }
    // In the painter's pen, the first line's top at `topLeft`; only the
    // lines within the painter's clip.
    void draw(QPainter &p, QPointF topLeft) const;

private:
    std::unique_ptr<QTextLayout> m_layout;
    double m_height = 0;
    double m_pitch = 0;
};

// The caption laid out once and kept while its text, font and width stay:
// a long one costs its layout once, not at every repaint.
class KeptStoryCaption {
public:
    const StoryCaptionLines &lines(const QString &text, const QFont &font, double width, double pitch);

private:
    QString m_text;
    QFont m_font;
    double m_width = -1;
    double m_pitch = -1;
    std::unique_ptr<StoryCaptionLines> m_lines;
};

} // namespace velmina
