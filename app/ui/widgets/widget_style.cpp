#include "ui/widgets/widget_style.h"

#include "theme/media_settings.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

namespace velmina {

void applyTextStyle(QLabel *label, const TextStyle &style)
{
    label->setFont(style.font(textScalerOf(label).factor()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    palette.setColor(QPalette::Text, style.color);
    label->setPalette(palette);
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QToolButton *makeIconButton(const VelminaIcon &icon, int iconSize, const QColor &color, const QString &tooltip,
                            int minSide, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(QIcon(VelminaIcons::pixmap(icon, iconSize, color, button->devicePixelRatioF())));
    button->setIconSize({iconSize, iconSize});
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setMinimumSize(minSide, minSide);
    return button;
}

} // namespace velmina
