/*
 * Reads a checklist from JSON into rows, fonts and rectangles, and paints it from that stored
 * layout. Layout works downwards from (0, 0): a header with icon, caption, title and count, then
 * one box and label per item. The result is translated into place before painting. Rows awaiting
 * an answer are not part of the layout; they come in at paint time as a set of row indexes.
 */
#include "ui/bubbles/checklist_view.h"

#include "l10n/tr.h"
#include "theme/color_utils.h"
#include "theme/text_lines.h"
#include "ui/bubbles/bubble_facts.h"
#include "theme/velmina_icons.h"
#include "ui/bubbles/poll_view.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

VelminaIcon checklistGlyph() { return {0xE6B1, IconFamily::materialRounded}; }
VelminaIcon checklistTick() { return {0xE5CA, IconFamily::materialRounded}; }

} // namespace

// Rows hold block coordinates, not offsets from their parent, so each row's three rectangles must
// move along with the header's.
void ChecklistBlockLayout::translate(QPointF by)
{
    for (QRectF *r : {&rect, &iconBox, &caption, &titleRect, &count})
        r->translate(by);
    for (ChecklistItemRow &item : items)
        for (QRectF *r : {&item.rect, &item.box, &item.label})
            r->translate(by);
}

// Tolerates malformed input: a missing or blank title gets the default one, and missing items give
// a header with "0/0".
ChecklistBlockLayout layoutChecklistBlock(const Json &value, double maxWidth, const QFont &base, double scale)
{
    ChecklistBlockLayout out;
    const Json checklist = asJsonMap(&value);
    const Json *title = field(checklist, "title");
    out.title = title && title->is_string() ? toQString(title->get<std::string>()).trimmed() : QString();
    if (out.title.isEmpty())
        out.title = l10n::tr(QStringLiteral("Список"));
    const Json *items = field(checklist, "items");
    if (items && items->is_array())
        for (const Json &entry : *items) {
            // Entries that aren't objects get no row and don't count in the total.
            if (!entry.is_object())
                continue;
            ChecklistItemRow row;
            const Json *text = field(entry, "text");
            // An entry without a usable text keeps its row with an empty label, and still counts.
            row.text = text && text->is_string() ? toQString(text->get<std::string>()) : QString();
            row.checked = readFlag(entry, {"checked"});
            out.checkedCount += row.checked ? 1 : 0;
            out.items.push_back(std::move(row));
        }
    // The fonts are kept in the layout so that painting uses the very ones the lines were measured
    // with.
    out.captionFont = pixelFont(base, 10 * scale, QFont::DemiBold);
    out.captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    out.titleFont = pixelFont(base, 15 * scale, QFont::DemiBold);
    out.countFont = pixelFont(base, 12 * scale, QFont::Bold);
    out.itemFont = pixelFont(base, 14 * scale, QFont::Normal);

    // The lower bound wins over the caller's limit: a maxWidth of 100 still gives a block 140
    // wide.
    const double width = std::max(140.0, std::min(ChecklistBlockLayout::kMaxWidth, maxWidth));
    out.iconBox = QRectF(0, 0, 30, 30);
    const QFontMetricsF count(out.countFont);
    // Painting builds this string again, so both formats must stay the same or the count may not
    // fit its reserved width.
    const QString countText = QStringLiteral("%1/%2").arg(out.checkedCount).arg(out.items.size());
    const double countWidth = std::ceil(count.horizontalAdvance(countText)) + 2;
    const double textLeft = out.iconBox.right() + 10;
    // The title gets what the icon and count leave: at width 280 with a count 30 wide, 280 - 40 -
    // 30 - 8 = 202.
    const double textWidth = std::max(1.0, width - textLeft - countWidth - 8);
    const double captionHeight = std::ceil(QFontMetricsF(out.captionFont).height());
    out.caption = QRectF(textLeft, 0, textWidth, captionHeight);
    out.titleLines = wrappedLines(out.title, out.titleFont, textWidth, 4);
    const double titleLine = std::ceil(QFontMetricsF(out.titleFont).height());
    out.titleRect = QRectF(textLeft, captionHeight, textWidth, titleLine * std::max<qsizetype>(1, out.titleLines.size()));
    out.count = QRectF(width - countWidth, 0, countWidth, 30);
    double y = std::max(out.iconBox.bottom(), out.titleRect.bottom()) + 10;

    const QFontMetricsF itemMetrics(out.itemFont);
    // The looser line height is stored only through the label's height; painting recovers it by
    // dividing by the number of lines.
    const double itemLine = std::ceil(itemMetrics.height() * 1.3);
    for (std::size_t i = 0; i < out.items.size(); ++i) {
        ChecklistItemRow &row = out.items[i];
        const double labelLeft = 10 + ChecklistBlockLayout::kBox + 10;
        const double labelWidth = std::max(1.0, width - labelLeft - 10);
        row.lines = wrappedLines(row.text, out.itemFont, labelWidth, 6);
        const double textHeight = itemLine * std::max<qsizetype>(1, row.lines.size());
        // The taller of box and text sets the height, with 8 above and below, and the other is
        // centred against it. Text 60 high beside a lower box makes a row of 76, with the label 8
        // below its top.
        const double height = std::max(ChecklistBlockLayout::kBox, textHeight) + 16;
        row.rect = QRectF(0, y, width, height);
        row.box = QRectF(10, y + (height - ChecklistBlockLayout::kBox) / 2, ChecklistBlockLayout::kBox,
                         ChecklistBlockLayout::kBox);
        row.label = QRectF(labelLeft, y + (height - textHeight) / 2, labelWidth, textHeight);
        // The gap goes only between rows, so the block ends at the last row's bottom edge.
        y += height + (i + 1 < out.items.size() ? ChecklistBlockLayout::kItemGap : 0);
    }
    out.rect = QRectF(0, 0, width, y);
    return out;
}

// `pending` holds indexes into `items`; `bubble` must be the colour actually behind the block,
// since the accent's contrast is judged against it.
void paintChecklistBlock(QPainter &painter, const ChecklistBlockLayout &list, const QSet<int> &pending,
                         const VelminaColors &c, bool isMine, const QColor &bubble)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor main = isMine ? c.textMsgOut : c.incomingText();
    const QColor second = isMine ? withOpacity(c.textMsgOut, 0.72) : c.textSec;
    // The accent as it reads on the bubble; a tick on it is cut out in the bubble's colour.
    const QColor accent = ensureContrastOn(c.accent, bubble);

    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(accent, 0.14));
    painter.drawRoundedRect(list.iconBox, 9, 9);
    VelminaIcons::paint(painter, list.iconBox.adjusted(6, 6, -6, -6), checklistGlyph(), accent);
    painter.setFont(list.captionFont);
    painter.setPen(second);
    painter.drawText(list.caption, Qt::AlignLeft | Qt::AlignVCenter, l10n::tr(QStringLiteral("Список")));
    painter.setFont(list.titleFont);
    painter.setPen(main);
    // The check avoids dividing by zero. A title 40 high with two lines gives 20 for each.
    const double titleLine = list.titleLines.isEmpty() ? 0 : list.titleRect.height() / list.titleLines.size();
    for (int i = 0; i < list.titleLines.size(); ++i)
        painter.drawText(QRectF(list.titleRect.left(), list.titleRect.top() + i * titleLine, list.titleRect.width(), titleLine),
                         Qt::AlignLeft | Qt::AlignVCenter, list.titleLines[i]);
    painter.setFont(list.countFont);
    painter.setPen(main);
    painter.drawText(list.count, Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("%1/%2").arg(list.checkedCount).arg(list.items.size()));

    for (std::size_t i = 0; i < list.items.size(); ++i) {
        const ChecklistItemRow &row = list.items[i];
        painter.setPen(QPen(withOpacity(accent, 0.20), 0.8));
        painter.setBrush(withOpacity(accent, 0.07));
        // Inset by half the 0.8 pen, so the outline stays inside the row's rectangle; the box
        // below does the same with 0.75 for its 1.5 pen.
        painter.drawRoundedRect(row.rect.adjusted(0.4, 0.4, -0.4, -0.4), 13, 13);
        const bool waiting = pending.contains(static_cast<int>(i));
        painter.setPen(QPen(row.checked ? accent : second, 1.5));
        painter.setBrush(row.checked ? accent : QColor(Qt::transparent));
        painter.drawRoundedRect(row.box.adjusted(0.75, 0.75, -0.75, -0.75), 7, 7);
        // A checked box is filled with the accent, so its mark takes the bubble's colour; an empty
        // box shows the bubble, so the mark takes the accent.
        const QColor onBox = row.checked ? (bubble) : accent;
        // Waiting takes precedence over the tick, while the box's fill still shows the checked
        // state.
        if (waiting) {
            // A still ring: three quarters of a circle.
            painter.setPen(QPen(onBox, 2, Qt::SolidLine, Qt::RoundCap));
            painter.setBrush(Qt::NoBrush);
            // Qt counts arcs in sixteenths of a degree, anticlockwise when positive: this starts
            // at twelve o'clock and runs 270 degrees clockwise to nine.
            painter.drawArc(row.box.adjusted(5, 5, -5, -5), 90 * 16, -270 * 16);
        } else if (row.checked) {
            VelminaIcons::paint(painter, row.box.adjusted(3, 3, -3, -3), checklistTick(), onBox);
        }
        // A copy for each row, so one item's strike-out doesn't carry over to the next.
        QFont font = list.itemFont;
        font.setStrikeOut(row.checked);
        painter.setFont(font);
        painter.setPen(row.checked ? withOpacity(main, 0.55) : main);
        const double line = row.lines.isEmpty() ? 0 : row.label.height() / row.lines.size();
        for (int l = 0; l < row.lines.size(); ++l)
            painter.drawText(QRectF(row.label.left(), row.label.top() + l * line, row.label.width(), line),
                             Qt::AlignLeft | Qt::AlignVCenter, row.lines[l]);
    }
    painter.restore();
}

} // namespace velmina
