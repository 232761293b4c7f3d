/*
 * Builds a glass pill holding an arrow and a count badge, and reports taps through a callback. The
 * count comes from outside through setCount, which also refits the pill to its content. The pill
 * scrolls nothing itself: a left click released inside it just runs the callback.
 */
#include "ui/chat/scroll_to_bottom_button.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/chats/chat_list_rules.h"
#include "ui/composer/composer_glyphs.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

namespace velmina {

ScrollToBottomButton::ScrollToBottomButton(std::function<void()> onTap)
    : VelminaGlassSurface(GlassSurfaceOptions{.borderRadius = CornerRadii::all(18), .interactive = true})
    , m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("scroll-to-bottom"));
    setAccessibleName(l10n::tr(QStringLiteral("К последним сообщениям")));
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(4);
    auto *arrow = themedIconLabel(composer_glyphs::scrollDown(), 22,
                                  [](const QWidget *w) { return VelminaColors::of(w).accent; });
    m_badge = plainLabel(QString());
    m_badge->setObjectName(QStringLiteral("scroll-to-bottom-badge"));
    m_badge->setContentsMargins(8, 2, 8, 2);
    whenThemed(m_badge, [](QWidget *w) {
        const VelminaColors &colors = VelminaColors::of(w);
        TextStyle style = themeOf(w).textTheme.labelSmall.withSize(12).withWeight(800);
        style.color = colors.onPrimary();
        setTextStyle(static_cast<QLabel *>(w), style);
        w->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;").arg(colors.accent.name()));
    });
    // Hidden explicitly, so showing the pill does not bring the badge up with it; until setCount
    // gets a positive number only the arrow shows.
    m_badge->hide();
    row->addWidget(arrow);
    row->addWidget(m_badge);
}

void ScrollToBottomButton::setCount(int count)
{
    m_badge->setText(count > 0 ? unreadBadgeText(count) : QString());
    m_badge->setVisible(count > 0);
    // The badge's text and visibility change the size hint, so the pill is resized after both.
    adjustSize();
}

void ScrollToBottomButton::mouseReleaseEvent(QMouseEvent *event)
{
    VelminaGlassSurface::mouseReleaseEvent(event);
    // A press dragged off the pill and released outside is no tap, and an empty callback is
    // skipped.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

} // namespace velmina
