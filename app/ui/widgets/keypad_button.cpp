#include "ui/widgets/keypad_button.h"

#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"

#include <QtGui/QPainter>
#include <algorithm>

namespace velmina {

void paintKeypadFace(QPainter &painter, const QRectF &r, const QString &label, const std::optional<VelminaIcon> &icon,
                     const QColor &fill, const QColor &ink, const QFont &font)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const QRectF face = r.adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = std::min(face.width(), face.height()) / 2;
    painter.drawRoundedRect(face, radius, radius);
    if (icon) {
        constexpr double size = 22;
        VelminaIcons::paint(painter, QRectF(r.center().x() - size / 2, r.center().y() - size / 2, size, size), *icon, ink);
    } else {
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(r, Qt::AlignCenter, label);
    }
    painter.restore();
}

KeypadButton::KeypadButton(QString label, std::optional<VelminaIcon> icon, int side, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_side(side)
{
    setText(label);
    setFixedSize(side, side);
    // The keys answer the pointer; the keyboard reaches the screen instead.
    setFocusPolicy(Qt::NoFocus);
    if (isSlot()) {
        setEnabled(false);
        setAccessibleName(QString());
    } else {
        setCursor(Qt::PointingHandCursor);
        if (!label.isEmpty())
            setAccessibleName(label);
    }
}

void KeypadButton::paintEvent(QPaintEvent *)
{
    if (isSlot())
        return;
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter painter(this);
    QColor fill = colors.surface;
    if (isDown())
        fill = fill.darker(colors.bgBody.lightness() < 128 ? 80 : 112);
    const TextStyle style = themeOf(this).textTheme.bodyMedium.withSize(m_side * 28.0 / 72.0);
    paintKeypadFace(painter, QRectF(rect()), text(), m_icon, fill, colors.textMain, style.font());
}

} // namespace velmina
