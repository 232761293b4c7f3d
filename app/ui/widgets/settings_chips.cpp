/*
 * Draws a checkable chip sized to its label and lays widgets out in lines that wrap. One placement
 * routine serves both measuring and moving: the height query runs it without touching the chips,
 * the resize handler runs it with the real width. The height a wrap asks for therefore matches the
 * lines it then lays out at that width.
 */
#include "ui/widgets/settings_chips.h"

#include "theme/velmina_colors.h"

#include <QtGui/QPainter>
#include <algorithm>

namespace velmina {

SettingsChip::SettingsChip(const QString &label, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SettingsChip::sizeHint() const
{
    QFont f = font();
    f.setPixelSize(14);
    // 28 leaves 14 on each side of the label: a text 60 wide gives a chip of 88 × 34.
    return {QFontMetrics(f).horizontalAdvance(text()) + 28, 34};
}

void SettingsChip::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so that the outline 1 wide lies wholly inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = isChecked() ? colors.accent : colors.subtle();
    if (isChecked())
        fill.setAlphaF(0.18);
    painter.setPen(QPen(isChecked() ? colors.accent : colors.border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 10, 10);
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
    painter.setFont(f);
    painter.setPen(isChecked() ? colors.accent : colors.textMain);
    painter.drawText(box, Qt::AlignCenter, text());
}

void ChipWrap::add(QWidget *chip)
{
    chip->setParent(this);
    m_chips.append(chip);
    // A chip added to a wrap already shown shows too.
    chip->show();
    updateGeometry();
}

void ChipWrap::resizeEvent(QResizeEvent *) { place(width(), true); }

int ChipWrap::place(int width, bool move) const
{
    int x = 0;
    int y = 0;
    int line = 0;
    for (QWidget *chip : m_chips) {
        const QSize size = chip->sizeHint();
        const int w = std::min(size.width(), std::max(1, width));
        // Without x > 0 a chip wider than the line would leave an empty line above itself. At
        // width 200, chips of 90, 90 and 60 start at 0, 98 and, since 196 + 60 is too much, at 0
        // again with y = 34 + 8 = 42.
        if (x > 0 && x + w > width) {
            x = 0;
            y += line + 8;
            line = 0;
        }
        if (move)
            chip->setGeometry(x, y, w, size.height());
        x += w + 8;
        line = std::max(line, size.height());
    }
    return y + line;
}

} // namespace velmina
