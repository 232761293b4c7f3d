#include "ui/shell/shell_tabs.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/widgets/page_background.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

// ---- placeholders ---------------------------------------------------------------

QWidget *makeTabPlaceholder(const QString &name, const QString &title, const QString &message)
{
    auto *page = new PageBackground;
    page->setObjectName(name);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new VelminaTabHeader(title, 60));
    auto *block = new QWidget;
    auto *inner = new QVBoxLayout(block);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(centredLabel(message, pageMessageStyle));
    // The stretch of 1 hands the message block the height left under the header; without it the
    // header would share the spare room.
    column->addWidget(new VelminaStatusLayout(block, 360, {24, 24, 24, 24}), 1);
    return page;
}

} // namespace velmina
