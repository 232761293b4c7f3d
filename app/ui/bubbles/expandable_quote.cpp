/*
 * Lays out a reply's quoted text once, in the constructor, and fixes there how many lines show,
 * where the fold label sits and how large the block is; draw() then only paints that result. An
 * instance does not change its fold: toggle() flips the flag in the row's state, and a new quote
 * has to be built from expandedFor() to show it.
 */
#include "ui/bubbles/expandable_quote.h"

#include "l10n/tr.h"
#include "ui/bubbles/bubble_layouter.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <cmath>

namespace velmina {

// All lines are laid out even when folded, as their count decides whether there is anything to
// unfold.
ExpandableQuote::ExpandableQuote(const QString &text, const QFont &font, double width, bool expanded)
    : m_text(text), m_font(font), m_layout(text, font), m_expanded(expanded)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout.setTextOption(option);
    const QFontMetricsF metrics(font);
    m_lineHeight = metrics.lineSpacing();
    m_layout.beginLayout();
    int lines = 0;
    double widest = 0;
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        // A zero or negative width is raised to 1, so the layout still has room to advance.
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, lines * m_lineHeight));
        widest = std::max(widest, line.naturalTextWidth());
        ++lines;
    }
    m_layout.endLayout();
    // Has to be set before toggleLabel() is called below, which returns an empty text without it.
    m_overflows = lines > kFoldedLines;
    m_shown = m_expanded ? lines : std::min(lines, kFoldedLines);
    double height = m_shown * m_lineHeight;
    if (m_overflows) {
        QFont bold = font;
        bold.setWeight(QFont::DemiBold);
        const QFontMetricsF boldMetrics(bold);
        // With 18 px lines and an 18 px label, a folded quote has text to 36, the label from 40 to
        // 58 and a height of 62.
        m_toggle = QRectF(0, height + 4, boldMetrics.horizontalAdvance(toggleLabel()), boldMetrics.height());
        height = m_toggle.bottom() + 4;
        widest = std::max(widest, m_toggle.width());
    }
    // The width is capped at the one given, even when the label is wider.
    m_size = QSizeF(std::ceil(std::min(widest, std::max(1.0, width))), std::ceil(height));
}

// Not a mere read: a text other than the remembered one is stored and the flag cleared.
bool ExpandableQuote::expandedFor(BubbleRowState &state, const QString &text)
{
    if (state.quoteText != text) {
        state.quoteText = text;
        state.quoteUnfolded = false;
    }
    return state.quoteUnfolded;
}

void ExpandableQuote::toggle(BubbleRowState &state, const QString &text)
{
    // Goes through expandedFor() so that a flag left by an earlier text is dropped first: the
    // first toggle on a new text unfolds it.
    state.quoteUnfolded = !expandedFor(state, text);
}

QString ExpandableQuote::toggleLabel() const
{
    if (!m_overflows)
        return {};
    return l10n::tr(m_expanded ? QStringLiteral("Свернуть цитату") : QStringLiteral("Развернуть цитату"));
}

void ExpandableQuote::draw(QPainter &painter, QPointF origin, const QColor &color) const
{
    painter.save();
    painter.setPen(color);
    painter.setFont(m_font);
    const QFontMetricsF metrics(m_font);
    for (int i = 0; i < m_shown; ++i) {
        const QTextLine line = m_layout.lineAt(i);
        // Only a folded quote that overflows is cut, and only in its last shown line.
        const bool cut = !m_expanded && m_overflows && i == m_shown - 1;
        if (!cut) {
            line.draw(&painter, origin);
            continue;
        }
        // The last folded line ends in an ellipsis over the rest of the text.
        const QString rest = m_text.mid(line.textStart()).simplified();
        // Drawn by hand at the baseline the layout gave this line, so it lines up with the one
        // drawn above it.
        painter.drawText(origin + QPointF(0, line.y() + line.ascent()),
                         metrics.elidedText(rest, Qt::ElideRight, line.width()));
    }
    if (m_overflows) {
        QFont bold = m_font;
        bold.setWeight(QFont::DemiBold);
        painter.setFont(bold);
        painter.drawText(m_toggle.translated(origin), Qt::AlignLeft | Qt::AlignVCenter, toggleLabel());
    }
    painter.restore();
}

} // namespace velmina
