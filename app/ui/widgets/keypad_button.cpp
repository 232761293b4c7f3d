#include "ui/widgets/keypad_button.h"

#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"

#include <QtGui/QPainter>

namespace velmina {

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
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = colors.surface;
    if (isDown())
        fill = fill.darker(colors.bgBody.lightness() < 128 ? 80 : 112);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    if (m_icon) {
        const double size = 22;
        VelminaIcons::paint(painter, QRectF((width() - size) / 2, (height() - size) / 2, size, size), *m_icon,
                            colors.textMain);
        return;
    }
    TextStyle style = themeOf(this).textTheme.bodyMedium.withSize(m_side * 28.0 / 72.0);
    painter.setFont(style.font());
    painter.setPen(colors.textMain);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace velmina
