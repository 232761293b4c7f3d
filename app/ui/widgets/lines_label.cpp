#include "ui/widgets/lines_label.h"

#include "ui/widgets/one_line_text.h"

#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <algorithm>

namespace velmina {

LinesLabel::LinesLabel(const QString &text, int lines, Breaks breaks, QWidget *parent)
    : QLabel(text, parent)
    , m_lines(std::max(1, lines))
    , m_breaks(breaks)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // However long the text, it never asks for more width than a word.
    setMinimumWidth(80);
}

QStringList LinesLabel::shownLines(int width) const
{
    if (m_laid.width != width || m_laid.font != font() || m_laid.text != text())
        m_laid = Laid{width, text(), font(), layOut(width)};
    return m_laid.lines;
}

QStringList LinesLabel::layOut(int width) const
{
    QStringList shown;
    if (text().isEmpty() || width <= 0)
        return shown;
    // A kept break is one more of a line's characters.
    const QString shownText = shownHead(text(), qsizetype(m_lines) * (width + 1) + 1);
    QStringList paragraphs;
    if (m_breaks == Breaks::Kept) {
        paragraphs = shownText.split(u'\n');
    } else {
        QString all = shownText;
        all.replace(u'\n', u' ');
        paragraphs << all;
    }
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (qsizetype p = 0; p < paragraphs.size() && shown.size() < m_lines; ++p) {
        const QString &paragraph = paragraphs[p];
        const bool laterParagraphs = p + 1 < paragraphs.size();
        QTextLayout layout(paragraph, font());
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (!line.isValid())
            shown << QString(); // an empty paragraph is an empty line
        for (; line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            const qsizetype end = line.textStart() + line.textLength();
            if (shown.size() == m_lines - 1 && (end < paragraph.size() || laterParagraphs)) {
                // The last line it may show, with more after it: what is
                // left, cut to the width with an ellipsis.
                QString rest = paragraph.mid(line.textStart());
                if (laterParagraphs)
                    rest += u' ' + QStringList(paragraphs.mid(p + 1)).join(u' ');
                shown << fontMetrics().elidedText(rest, Qt::ElideRight, width);
                break;
            }
            shown << paragraph.mid(line.textStart(), line.textLength());
            if (shown.size() == m_lines)
                break;
        }
        layout.endLayout();
    }
    return shown;
}

int LinesLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const int lines = int(shownLines(width - margins.left() - margins.right()).size());
    return std::max(1, lines) * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
}

QSize LinesLabel::sizeHint() const
{
    // A long text asks for a usual line's width, not its whole length: the
    // page's width decides where it wraps.
    const int widest = std::max(minimumWidth(), fontMetrics().averageCharWidth() * 40);
    const int width = std::clamp(fontMetrics().horizontalAdvance(text().left(widest + 1)) + 1, minimumWidth(), widest);
    return {width, heightForWidth(width)};
}

QSize LinesLabel::minimumSizeHint() const
{
    // As a wrapped label's: its narrowest width, and the lines it takes
    // where nothing wraps. At its narrowest it would wrap into all its
    // lines, and a column of such labels would ask, as its least, for far
    // more than it shows at its real width (which heightForWidth gives).
    return {minimumWidth(), heightForWidth(QWIDGETSIZE_MAX)};
}

void LinesLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QRect box = contentsRect();
    const int step = fontMetrics().lineSpacing();
    int y = box.top();
    for (const QString &line : shownLines(box.width())) {
        painter.drawText(QRect(box.left(), y, box.width(), step), Qt::AlignLeft | Qt::AlignTop, line);
        y += step;
    }
}

} // namespace velmina
