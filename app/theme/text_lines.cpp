/*
 * Makes pixel-sized fonts and breaks text into plain strings with QTextLayout, for code that draws
 * each line itself.
 */
#include "theme/text_lines.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QTextLayout>
#include <QtGui/QTextOption>
#include <algorithm>
#include <cmath>

namespace velmina {

QFont pixelFont(const QFont &base, double px, QFont::Weight weight)
{
    QFont font = base;
    // QFont rejects pixel sizes below 1, so a px of 0.3, which rounds to 0, becomes 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(px))));
    font.setWeight(weight);
    return font;
}

QStringList wrappedLines(const QString &text, const QFont &font, double width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || maxLines < 1 || width <= 0)
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides how many characters the line holds, so it must be set before
        // textLength is read.
        line.setLineWidth(width);
        // With maxLines 3 this is true on the third pass, when two lines are stored; with 1 it is
        // true at once.
        if (lines.size() == maxLines - 1) {
            // The last allowed line takes the rest, elided.
            const QString rest = text.mid(line.textStart()).simplified();
            lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace velmina
