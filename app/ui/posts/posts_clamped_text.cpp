/*
 * Draws a text cut to a number of lines, with one routine for both measuring and painting.
 * laidOut() breaks the text at a width, linesAt() turns the result into the fixed height, and
 * paintEvent() draws the same strings, so height and content agree. The font is set before the
 * first measurement because all of them depend on it.
 */
#include "ui/posts/posts_clamped_text.h"

#include "theme/velmina_colors.h"

#include <QtGui/QPainter>
#include <QtGui/QTextLayout>

#include <algorithm>

namespace velmina {

PostsClampedText::PostsClampedText(QString text, int lines, double size, int weight, bool secondary, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_lines(std::max(1, lines))
    , m_secondary(secondary)
{
    QFont shown = font();
    shown.setPixelSize(static_cast<int>(size));
    shown.setWeight(static_cast<QFont::Weight>(weight));
    setFont(shown);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The width is left to the layout, however long the text is; the height then follows from that
    // width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(fontMetrics().lineSpacing() * linesAt(std::max(1, width())));
}

void PostsClampedText::resizeEvent(QResizeEvent *)
{
    // A new height brings another resize event, but at the same width the count is the same, so
    // the resizing settles.
    setFixedHeight(fontMetrics().lineSpacing() * linesAt(width()));
}

void PostsClampedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The theme's colours: inside a button the palette's window text is the
    // light theme's, unreadable on a dark card.
    const VelminaColors &colors = VelminaColors::of(this);
    // Disabled (a busy entry): muted, as the app's disabled texts are.
    painter.setPen(!isEnabled() ? colors.mutedText() : m_secondary ? colors.textSec : colors.textMain);
    const QFontMetrics metrics = fontMetrics();
    const QStringList shown = laidOut(width());
    // drawText() takes the baseline, hence the ascent: with a line spacing of 16 and an ascent of
    // 12 the lines stand at y = 12, 28, 44.
    for (int i = 0; i < shown.size(); ++i)
        painter.drawText(QPoint(0, i * metrics.lineSpacing() + metrics.ascent()), shown[i]);
}

int PostsClampedText::linesAt(int width) const
{
    // At least one line is counted, so an empty text keeps the height of a line.
    return std::max<qsizetype>(1, laidOut(width).size());
}

QStringList PostsClampedText::laidOut(int width) const
{
    QStringList out;
    QString flat = m_text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, font());
    layout.beginLayout();
    while (out.size() < m_lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(1, width));
        const int start = line.textStart();
        // The last allowed line gets the whole rest of the text, not just the part that fits, so
        // elidedText() adds the ellipsis only when something is cut. With two lines allowed and a
        // text that breaks into three, the second and third are elided together.
        if (out.size() == m_lines - 1) {
            out << fontMetrics().elidedText(flat.mid(start), Qt::ElideRight, std::max(1, width));
            break;
        }
        out << flat.mid(start, line.textLength());
    }
    layout.endLayout();
    return out;
}

} // namespace velmina
