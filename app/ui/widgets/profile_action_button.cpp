/*
 * Paints a rounded button with an icon above its label and derives its height from the user's text
 * scale. The constructor settles the text, the action and the enabled state. Painting asks
 * iconColor and labelColor each time, and these read isEnabled, so a change of state needs no more
 * than a repaint.
 */
#include "ui/widgets/profile_action_button.h"

#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <cmath>

namespace velmina {

// The limits take effect below about 17.1 px and above about 40.4 px: 14 gives 76.6 and so 84, 20
// gives 91, and 28 gives 110.
int ProfileActionButton::heightFor(double scaled14)
{
    return static_cast<int>(std::round(std::clamp(scaled14 * 2.4 + 43, 84.0, 140.0)));
}

ProfileActionButton::ProfileActionButton(VelminaIcon icon, QString label, std::function<void()> onTap, QColor color,
                                         QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(std::move(icon))
    , m_color(std::move(color))
{
    setText(label);
    setAccessibleName(label);
    setToolTip(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Read before the callback is moved into the connection below, after which it could no longer
    // be tested.
    setEnabled(static_cast<bool>(onTap));
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
}

QColor ProfileActionButton::iconColor() const
{
    return isEnabled() ? m_color : VelminaColors::of(this).mutedText();
}

QColor ProfileActionButton::labelColor() const
{
    const VelminaColors &c = VelminaColors::of(this);
    return isEnabled() ? c.textMain : c.mutedText();
}

QFont ProfileActionButton::labelFont() const
{
    TextStyle style = themeOf(this).textTheme.bodyMedium;
    style.size = 14;
    style.weight = 600;
    return style.font(textScaleOf(this));
}

QSize ProfileActionButton::sizeHint() const { return {72, heightFor(textScalerOf(this).scale(14))}; }

QSize ProfileActionButton::minimumSizeHint() const { return {40, sizeHint().height()}; }

void ProfileActionButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

void ProfileActionButton::paintEvent(QPaintEvent *)
{
    const VelminaColors &c = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 24, 24);
    painter.fillPath(shape, c.surface);
    if (isDown()) {
        QColor splash = m_color;
        splash.setAlphaF(0.12);
        painter.fillPath(shape, splash);
    }
    // From here on the icon and the text are cut at the rounded edge too.
    painter.setClipPath(shape);

    // Up to two lines of the label, the second elided.
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    // Leaves 6 px free on each side, matching the x of drawText below. The floor of 1 keeps a very
    // narrow button from giving a zero or negative line width.
    const double width = std::max(1.0, rect().width() - 12.0);
    QStringList lines;
    {
        QTextLayout layout(text(), font);
        layout.beginLayout();
        // Only the first break is taken from the layout; all the text after it goes into the
        // second line. When "Mute notifications" breaks after the space, the first line holds 5
        // characters, rest is 5 and "notifications" follows. trimmed() drops the space at the
        // break.
        QTextLine line = layout.createLine();
        if (line.isValid()) {
            line.setLineWidth(width);
            // A word wider than the button is cut, as the second line is.
            lines.push_back(metrics.elidedText(text().mid(line.textStart(), line.textLength()).trimmed(), Qt::ElideRight, width));
            const int rest = line.textStart() + line.textLength();
            if (rest < text().size())
                lines.push_back(metrics.elidedText(text().mid(rest).trimmed(), Qt::ElideRight, width));
        }
        layout.endLayout();
    }
    const double iconSize = 22;
    // Icon, gap and lines are centred as one block: with two 17 px lines the block is 61 px, so in
    // a height of 84 it starts at 11.5.
    const double block = iconSize + 5 + lines.size() * metrics.height();
    double y = (height() - block) / 2;
    VelminaIcons::paint(painter, QRectF((rect().width() - iconSize) / 2.0, y, iconSize, iconSize), m_icon, iconColor());
    y += iconSize + 5;
    painter.setFont(font);
    painter.setPen(labelColor());
    for (const QString &line : lines) {
        painter.drawText(QRectF(6, y, width, metrics.height()), Qt::AlignHCenter | Qt::AlignVCenter, line);
        y += metrics.height();
    }
}

} // namespace velmina
