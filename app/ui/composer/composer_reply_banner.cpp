/*
 * Builds and paints the strip that shows which message is being answered. The constructor lays out
 * two labels and a cancel button, setReply fills the labels, and paintEvent draws the panel and
 * the accent bar beneath these children. Cancelling only emits cancelRequested: the strip neither
 * clears nor hides itself, so its owner has to react.
 */
#include "ui/composer/composer_reply_banner.h"

#include "l10n/tr.h"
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
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace velmina {

namespace metrics = composer_metrics;

ComposerReplyBanner::ComposerReplyBanner(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("composer-reply-banner"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(metrics::kReplyBannerPadding);
    row->setSpacing(0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = plainLabel(QString());
    m_title->setObjectName(QStringLiteral("composer-reply-title"));
    applyTextStyle(m_title, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(13).withWeight(600);
        style.color = VelminaColors::of(w).accent;
        return style;
    });
    m_preview = plainLabel(QString());
    m_preview->setObjectName(QStringLiteral("composer-reply-preview"));
    m_preview->setWordWrap(true);
    applyTextStyle(m_preview, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(14);
        style.color = VelminaColors::of(w).textSec;
        return style;
    });
    texts->addWidget(m_title);
    texts->addWidget(m_preview);
    // QColor() is an invalid colour; the icon the user sees is set by the whenThemed callback
    // below, in the theme's secondary text colour and at the button's own pixel ratio.
    QToolButton *close = makeIconButton(composer_glyphs::close(), 20, QColor(), l10n::tr(QStringLiteral("Отменить ответ")),
                                        metrics::kReplyCancelSize);
    close->setObjectName(QStringLiteral("composer-reply-cancel"));
    close->setAccessibleName(l10n::tr(QStringLiteral("Отменить ответ")));
    whenThemed(close, [](QWidget *w) {
        static_cast<QToolButton *>(w)->setIcon(
            VelminaIcons::pixmap(composer_glyphs::close(), 20, VelminaColors::of(w).textSec, w->devicePixelRatioF()));
    });
    connect(close, &QToolButton::clicked, this, &ComposerReplyBanner::cancelRequested);
    // Stretch 1 against 0 hands the spare width to the texts, while the button keeps its own.
    row->addLayout(texts, 1);
    row->addWidget(close, 0, Qt::AlignVCenter);
}

void ComposerReplyBanner::setReply(const QString &title, const std::optional<QString> &preview)
{
    m_title->setText(title.trimmed());
    const QString previewText =
        preview && !preview->trimmed().isEmpty() ? preview->trimmed() : l10n::tr(QStringLiteral("Сообщение"));
    // At most four lines, the rest elided.
    const QFontMetrics metrics(m_preview->font());
    // Only explicit line breaks count here: a message of six lines keeps four, while one long
    // paragraph passes whole and is held back by the height limit below.
    QStringList lines = previewText.split(QLatin1Char('\n'));
    if (lines.size() > 4) {
        lines = lines.mid(0, 4);
        lines.last() += QStringLiteral("…");
    }
    m_preview->setText(lines.join(QLatin1Char('\n')));
    // Word wrap can turn four lines into more on screen, so the height is capped too: a line
    // spacing of 17 gives 4 * 17 + 2 = 70 pixels.
    m_preview->setMaximumHeight(4 * metrics.lineSpacing() + 2);
}

void ComposerReplyBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &colors = VelminaColors::of(this);
    if (m_onPanel) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.subtle());
        painter.drawRoundedRect(QRectF(rect()), metrics::kReplyPanelRadius, metrics::kReplyPanelRadius);
    }
    // The accent bar at the start, at least its least height.
    const double barHeight = std::max(metrics::kReplyBarMinHeight, height() - 16.0);
    // In a banner 60 high the bar is 44 long and starts at y = 8, provided the least height is not
    // larger.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.accent);
    painter.drawRoundedRect(
        QRectF(metrics::kReplyBarStart, (height() - barHeight) / 2, metrics::kReplyBarWidth, barHeight), 2, 2);
}

} // namespace velmina
