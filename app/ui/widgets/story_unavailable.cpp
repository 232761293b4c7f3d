/*
 * Builds a page of one centred block with a close button and paints the theme's body colour behind
 * it. The button looks up its navigator at the moment of the press and asks it to go back in a
 * detached task.
 */
#include "ui/widgets/story_unavailable.h"

#include "l10n/tr.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "utils/async.h"

#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

StoryUnavailable::StoryUnavailable(QWidget *parent)
    : NavigatorPage(parent)
{
    setObjectName(QStringLiteral("StoryUnavailable"));
    auto *close = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Закрыть")), .onPressed = [this] {
                                               Navigator *navigator = Navigator::of(this);
                                               // The inner lambda takes the navigator as a
                                               // parameter and captures nothing: a coroutine keeps
                                               // its parameters in its own frame, while captures
                                               // would go with the temporary lambda as soon as this
                                               // statement ends.
                                               if (navigator && navigator->depth() > 1)
                                                   spawnDetached([](Navigator *n) -> QCoro::Task<> {
                                                       (void)co_await n->maybePop();
                                                   }(navigator));
                                           }});
    close->setObjectName(QStringLiteral("story-unavailable-close"));
    m_close = close;
    auto *block = new VelminaEmptyState(hugeIcon(0xF4C0), l10n::tr(QStringLiteral("История больше недоступна")), {},
                                        close, 48);
    block->setMaximumWidth(420);
    auto *status = new VelminaStatusLayout(block, 420, QMargins(24, 24, 24, 24));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(status);
}

void StoryUnavailable::paintEvent(QPaintEvent *)
{
    // The colour is read at each paint, so a repaint after a theme change shows the new one.
    QPainter(this).fillRect(rect(), VelminaColors::of(this).bgBody);
}

} // namespace velmina
