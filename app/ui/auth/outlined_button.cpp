#include "ui/auth/outlined_button.h"

#include "theme/media_settings.h"
#include "theme/theme_scope.h"

#include <QtGui/QPainter>

namespace velmina {

OutlinedPillButton::OutlinedPillButton(const QString &label, std::optional<VelminaIcon> icon, Look look,
                                       QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(std::move(icon))
    , m_look(std::move(look))
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(m_look.minHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QFont OutlinedPillButton::labelFont() const
{
    QFont font = themeOf(this).bodyFont(textScaleOf(this));
    font.setPixelSize(std::max(1, qRound(m_look.fontSize * textScaleOf(this))));
    font.setWeight(QFont::Weight(m_look.weight));
    return font;
}

QSize OutlinedPillButton::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    const int iconWidth = m_icon ? m_look.iconSize + 8 : 0;
    return {metrics.horizontalAdvance(text()) + iconWidth + 48, std::max(m_look.minHeight, metrics.height() + 20)};
}

void OutlinedPillButton::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = m_look.fill ? m_look.fill(colors) : QColor(Qt::transparent);
    if (isDown()) {
        QColor pressed = m_look.foreground(colors);
        pressed.setAlphaF(0.08f);
        p.setBrush(fill);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        fill = pressed;
    }
    p.setBrush(fill);
    p.setPen(QPen(m_look.outline(colors), hasFocus() ? 2 : 1));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const QColor ink = m_look.foreground(colors);
    const QFont font = labelFont();
    const QFontMetrics metrics(font);
    const int iconWidth = m_icon ? m_look.iconSize + 8 : 0;
    const int available = std::max(0, width() - 24 - iconWidth);
    const QString label = metrics.elidedText(text(), Qt::ElideRight, available);
    const int contentWidth = metrics.horizontalAdvance(label) + iconWidth;
    int x = (width() - contentWidth) / 2;
    if (m_icon) {
        p.drawPixmap(x, (height() - m_look.iconSize) / 2,
                     VelminaIcons::pixmap(*m_icon, m_look.iconSize, ink, devicePixelRatioF()));
        x += iconWidth;
    }
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
}

} // namespace velmina
