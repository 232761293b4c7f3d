/*
 * Shows an icon and a wrapping text on an accent-tinted panel that paintEvent() draws behind the
 * child widgets. The panel is sized from the widget's own rectangle, so it follows whatever height
 * the layout gives to a longer text.
 */
#include "ui/composer/slow_mode_notice.h"

#include "theme/composer_metrics.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/composer/composer_glyphs.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

namespace velmina {

SlowModeNotice::SlowModeNotice(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("slow-mode-notice"));
    auto *notice = new QHBoxLayout(this);
    notice->setContentsMargins(composer_metrics::kNoticePadding);
    notice->setSpacing(10);
    auto *icon = themedIconLabel(composer_glyphs::slowMode(), 20,
                                 [](const QWidget *w) { return VelminaColors::of(w).accent; });
    m_text = plainLabel(QString());
    m_text->setObjectName(QStringLiteral("slow-mode-text"));
    m_text->setWordWrap(true);
    applyTextStyle(m_text, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(13).withWeight(600);
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    notice->addWidget(icon, 0, Qt::AlignVCenter);
    notice->addWidget(m_text, 1);
}

void SlowModeNotice::setText(const QString &text) { m_text->setText(text); }

QString SlowModeNotice::text() const { return m_text->text(); }

void SlowModeNotice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = VelminaColors::of(this).accent;
    QColor fill = accent;
    fill.setAlphaF(0.10);
    QColor border = accent;
    border.setAlphaF(0.22);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // The extra 0.5 centres the 1-pixel pen on a pixel, so straight edges stay sharp under
    // antialiasing. The bottom inset of 6.5 leaves 6 pixels free below the border: in a widget 50
    // high the lower line is centred at 43.5 and covers 43 to 44.
    const double side = composer_metrics::kNoticeSideMargin + 0.5;
    painter.drawRoundedRect(QRectF(rect()).adjusted(side, 0.5, -side, -6.5), 12, 12);
}

} // namespace velmina
