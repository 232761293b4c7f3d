/*
 * Chooses between one and two lines by measuring single words, then lets the widget use that same
 * layout for both its height and its painting. The lines are worked out again on each call from
 * the current text, font and width, so nothing cached can go stale.
 */
#include "ui/bubbles/word_safe_text.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <cmath>

namespace velmina {

int wordSafeLineLimit(const QString &text, const QFont &font, double width)
{
    if (!std::isfinite(width))
        return 2;
    static const QRegularExpression kBlanks(QStringLiteral("\\s+"));
    const QFontMetricsF metrics(font);
    for (const QString &word : text.split(kBlanks, Qt::SkipEmptyParts))
        if (metrics.horizontalAdvance(word) > width)
            return 1;
    return 2;
}

QStringList wordSafeLines(const QString &text, const QFont &font, double width)
{
    const int limit = wordSafeLineLimit(text, font, width);
    const QFontMetricsF metrics(font);
    // Text without a width bound stays on one line although its limit is 2; the huge number gives
    // the elision a finite width.
    if (limit == 1 || !std::isfinite(width))
        return {metrics.elidedText(text, Qt::ElideRight, std::isfinite(width) ? width : 1e7)};
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == limit - 1) {
            // The last allowed line takes the rest, cut at the end.
            lines << metrics.elidedText(text.mid(line.textStart()).trimmed(), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

WordSafeText::WordSafeText(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void WordSafeText::setText(const QString &text)
{
    m_text = text;
    // The hints depend on the text, so the layout has to ask for them again.
    updateGeometry();
    update();
}

QStringList WordSafeText::shownLines() const { return wordSafeLines(m_text, font(), width()); }

QSize WordSafeText::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(m_text))), static_cast<int>(std::ceil(metrics.height())));
}

// Zero width lets a layout squeeze the label below its full one-line hint, where wrapping and
// elision take over.
QSize WordSafeText::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

int WordSafeText::heightForWidth(int width) const
{
    const QFontMetricsF metrics(font());
    return static_cast<int>(std::ceil(metrics.lineSpacing() * wordSafeLines(m_text, font(), width).size()));
}

void WordSafeText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetricsF metrics(font());
    // Text is drawn from its baseline, so the first line starts one ascent below the top.
    double y = metrics.ascent();
    for (const QString &line : shownLines()) {
        painter.drawText(QPointF(0, y), line);
        y += metrics.lineSpacing();
    }
}

} // namespace velmina
