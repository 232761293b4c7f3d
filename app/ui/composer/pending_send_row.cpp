/*
 * Lays out a bubble with a word-wrapping label and a small close button, pushed to the end of the
 * row. It keeps no timer and sends nothing itself: a click on the button is only passed on as
 * cancelRequested. Colours are read from the theme, by the bubble at each paint and by the label
 * and the button in callbacks.
 */
#include "ui/composer/pending_send_row.h"

#include "l10n/tr.h"
#include "models/message_markup.h"
#include "theme/composer_metrics.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/composer/composer_glyphs.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

namespace velmina {

namespace {

// The own bubble's colour, faded while the message waits.
class PendingBubble : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = VelminaColors::of(this).msgOut;
        // The theme's own alpha is scaled, not replaced: a bubble colour with alpha 0.8 is painted
        // with 0.56.
        fill.setAlphaF(fill.alphaF() * 0.7);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 18, 18);
    }
};

} // namespace

PendingSendRow::PendingSendRow(const QString &text, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pending-send-bubble"));
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(composer_metrics::kPendingRowPadding);
    line->setSpacing(0);
    auto *bubble = new PendingBubble;
    auto *inside = new QHBoxLayout(bubble);
    inside->setContentsMargins(composer_metrics::kPendingBubblePadding);
    inside->setSpacing(4);
    auto *label = plainLabel(MessageMarkup::maskSpoilers(text));
    label->setObjectName(QStringLiteral("pending-send-text"));
    label->setWordWrap(true);
    applyTextStyle(label, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(15);
        style.color = VelminaColors::of(w).textMsgOut;
        return style;
    });
    QToolButton *undo =
        makeIconButton(composer_glyphs::close(), 16, QColor(), l10n::tr(QStringLiteral("Отменить")), 28);
    undo->setObjectName(QStringLiteral("pending-send-cancel"));
    undo->setAccessibleName(l10n::tr(QStringLiteral("Отменить")));
    // The button was made with an invalid colour, so its icon is drawn here, in the bubble's text
    // colour and at the widget's pixel ratio.
    whenThemed(undo, [](QWidget *w) {
        static_cast<QToolButton *>(w)->setIcon(VelminaIcons::pixmap(
            composer_glyphs::close(), 16, VelminaColors::of(w).textMsgOut, w->devicePixelRatioF()));
    });
    connect(undo, &QToolButton::clicked, this, &PendingSendRow::cancelRequested);
    inside->addWidget(label, 1);
    inside->addWidget(undo, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, so the bubble, with stretch 0, keeps to the end of the
    // row.
    line->addStretch(1);
    line->addWidget(bubble, 0);
}

} // namespace velmina
