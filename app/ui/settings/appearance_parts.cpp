/*
 * Makes the shared pieces of the settings pages: title and note labels, glass cards and a painted
 * chip that can be checked. The chip measures itself in sizeHint() and draws itself in
 * paintEvent(). The two must agree on paddings, since the size policy is fixed and a layout gives
 * the chip just what it asks for.
 */
#include "ui/settings/appearance_parts.h"

#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/glass/glass_surface.h"
#include "ui/settings/settings_rows.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

QWidget *appearanceCard(QWidget *content) { return new VelminaGlassCard(content, 20, QMargins(4, 4, 4, 4)); }

QLabel *appearanceTitle(const QString &text)
{
    QLabel *label = settingsLabel(text, 13, 700, true, true);
    label->setContentsMargins(4, 8, 0, 0);
    label->setAccessibleDescription(QStringLiteral("header"));
    return label;
}

QLabel *appearanceNote(const QString &text)
{
    QLabel *label = settingsLabel(text, 13, QFont::Normal, true, true);
    label->setContentsMargins(4, 0, 4, 0);
    return label;
}

// The layout takes the rows as children of the box, in list order and without gaps; an empty list
// gives an empty card.
QWidget *appearanceRowsCard(const QList<QWidget *> &rows)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QWidget *row : rows)
        column->addWidget(row);
    return appearanceCard(box);
}

AppearanceChip::AppearanceChip(const QString &label, QWidget *parent) : QAbstractButton(parent)
{
    setText(label);
    setAccessibleName(label);
    // A click toggles the chip before clicked is emitted, so an owner that shows a stored value
    // has to set the check itself.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void AppearanceChip::setMark(const QColor &color)
{
    m_mark = color;
    updateGeometry();
    update();
}

void AppearanceChip::setSign(const QString &sign)
{
    m_sign = sign;
    updateGeometry();
    update();
}

// 32 is the padding of both sides, and a mark adds the 20 by which paintEvent() moves the label. A
// label 40 wide needs 72, or 92 with a mark.
QSize AppearanceChip::sizeHint() const
{
    QFont f = font();
    f.setPixelSize(14);
    const int sign = m_sign.isEmpty() ? 0 : QFontMetrics(f).horizontalAdvance(m_sign) + 8;
    return {QFontMetrics(f).horizontalAdvance(text()) + 32 + (m_mark.isValid() ? 20 : 0) + sign, 34};
}

void AppearanceChip::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.5);
    // Half a pixel inwards puts the one-pixel outline whole on the edge pixels instead of across
    // the border.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = isChecked() ? colors.accent : colors.subtle();
    if (isChecked())
        fill.setAlphaF(0.18);
    painter.setPen(QPen(isChecked() ? colors.accent : colors.border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 10, 10);
    QRectF label = box;
    if (m_mark.isValid()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_mark);
        painter.drawEllipse(QRectF(box.left() + 12, box.center().y() - 7, 14, 14));
        label.setLeft(box.left() + 20);
    }
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
    painter.setFont(f);
    painter.setPen(isChecked() ? colors.accent : colors.textMain);
    if (!m_sign.isEmpty()) {
        const int signWidth = QFontMetrics(f).horizontalAdvance(m_sign) + 8;
        QRectF signBox = label;
        signBox.setLeft(label.right() - 12 - signWidth);
        // The label may run 6 into the sign's box, whose width already holds 8 of spare room.
        label.setRight(signBox.left() + 6);
        painter.save();
        painter.setPen(colors.textSec);
        painter.drawText(signBox, Qt::AlignCenter, m_sign);
        painter.restore();
    }
    painter.drawText(label, Qt::AlignCenter, text());
}

} // namespace velmina
