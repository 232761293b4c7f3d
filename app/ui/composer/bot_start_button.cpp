/*
 * Draws the start pill and swaps its label for an arc while busy. The owner sets the busy state
 * through setBusy and gets presses through the usual button signals.
 */
#include "ui/composer/bot_start_button.h"

#include "l10n/tr.h"
#include "theme/composer_metrics.h"
#include "theme/velmina_colors.h"

#include <QtGui/QPainter>

namespace velmina {

BotStartButton::BotStartButton(QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("bot-start"));
    setText(l10n::tr(QStringLiteral("Запустить бота")));
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(composer_metrics::kBotStartHeight);
    setMaximumWidth(composer_metrics::kBotStartMaxWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Asks for the full maximum width; in a narrower place the layout may shrink the pill.
QSize BotStartButton::sizeHint() const
{
    return {composer_metrics::kBotStartMaxWidth, composer_metrics::kBotStartHeight};
}

// Repaints only on a real change, so it may be called on every build.
void BotStartButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    update();
}

void BotStartButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &colors = VelminaColors::of(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? colors.accent.darker(110) : colors.accent);
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.setPen(QPen(colors.onPrimary(), 2, Qt::SolidLine, Qt::RoundCap));
    if (m_busy) {
        // Angles are in sixteenths of a degree: from twelve o'clock 270 degrees counter-clockwise,
        // leaving the upper right quarter open.
        painter.drawArc(QRectF(width() / 2.0 - 9, height() / 2.0 - 9, 18, 18), 90 * 16, 270 * 16);
        return;
    }
    QFont f = font();
    f.setPixelSize(15);
    f.setWeight(QFont::DemiBold);
    painter.setFont(f);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace velmina
