/*
 * Holds the body clip, the header's glass and the closed-history notice of a chat page. The clip
 * reacts to a new top line and to a resize, and both go through one step that turns the shown
 * rectangle into a widget mask. The glass and the notice are built once in their constructors; the
 * glass can take a new tint later.
 */
#include "ui/chat/chat_frame.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velmina {

ChatBodyClip::ChatBodyClip(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("chat-body-clip"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(child);
}

void ChatBodyClip::setTop(double top)
{
    // An exact comparison is enough, as it merely spares work; applyClip compares the rounded
    // rectangle again.
    if (top == m_top)
        return;
    m_top = top;
    applyClip();
}

QRect ChatBodyClip::shownRect() const
{
    // With a height of 600, a top of 56.4 gives a rectangle from 56 down, 544 high; a top of 700
    // is held at 600 and leaves a height of 0.
    const int from = int(std::lround(std::clamp(m_top, 0.0, double(height()))));
    return QRect(0, from, width(), height() - from);
}

void ChatBodyClip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyClip();
}

void ChatBodyClip::applyClip()
{
    // A mask on the container clips the child's painting and its input alike.
    const QRect shown = shownRect();
    // Small moves of the line that round to the same rectangle leave the mask alone.
    if (shown == m_applied)
        return;
    m_applied = shown;
    // With nothing to hide, the mask is removed rather than set to the full rectangle.
    if (shown == rect())
        clearMask();
    else
        // An empty mask would mean none: everything clipped is a region
        // that lies outside the widget.
        setMask(shown.isEmpty() ? QRegion(-1, -1, 1, 1) : QRegion(shown));
}

ChatHeaderSurface::ChatHeaderSurface(double topInset, QWidget *content, std::optional<QColor> tint, QWidget *parent)
    : VelminaGlassSurface(GlassSurfaceOptions{.borderRadius = CornerRadii::all(0), .color = tint}, parent)
{
    setObjectName(QStringLiteral("chat-header-attached-surface"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, int(std::lround(topInset)), 0, 0);
    box->setSpacing(0);
    box->addWidget(content);
}

void ChatHeaderSurface::setTint(std::optional<QColor> tint)
{
    // Starts from the current options, so the corner radius and the rest stay as they were and the
    // tint alone changes.
    GlassSurfaceOptions next = options();
    if (next.color == tint)
        return;
    next.color = tint;
    setOptions(next);
}

RestrictedChatHistory::RestrictedChatHistory(bool isChannel, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-restricted-history"));
    // The lock and both texts sit in one block, so that the status layout below gets them as a
    // single widget.
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *lock = themedIconLabel(iconly(0xE939), 36, [](const QWidget *w) { return VelminaColors::of(w).accent; });
    lock->setAlignment(Qt::AlignCenter);
    column->addWidget(lock, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto *title = centredLabel(isChannel ? l10n::tr(QStringLiteral("Закрытый канал"))
                                         : l10n::tr(QStringLiteral("Закрытая группа")),
                               [](const QWidget *w) {
                                   TextStyle style = themeOf(w).textTheme.titleMedium.withSize(20).withWeight(600);
                                   style.color = VelminaColors::of(w).textMain;
                                   return style;
                               });
    title->setObjectName(QStringLiteral("chat-restricted-title"));
    column->addWidget(title);
    column->addSpacing(8);
    auto *text = centredLabel(l10n::tr(QStringLiteral("История и новые публикации доступны только участникам. "
                                                      "Подайте заявку и дождитесь одобрения администратора.")),
                              [](const QWidget *w) {
                                  TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(15);
                                  style.lineHeight = 1.4;
                                  style.color = VelminaColors::of(w).textSec;
                                  return style;
                              });
    column->addWidget(text);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(new VelminaStatusLayout(block));
}

} // namespace velmina
