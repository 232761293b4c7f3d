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
    column->addWidget(new VelminaStatusLayout(block, 360, {24, 24, 24, 24}), 1);
    return page;
}

QWidget *makeMenuTab(const MenuTabShortcuts &shortcuts)
{
    auto *page = new PageBackground;
    page->setObjectName(QStringLiteral("MenuTab"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new VelminaTabHeader(l10n::tr(QStringLiteral("Меню")), 60));
    auto *block = new QWidget;
    auto *inner = new QVBoxLayout(block);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(12);
    inner->addWidget(centredLabel(l10n::tr(QStringLiteral("Профиль и настройки появятся здесь.")),
                                  [](const QWidget *w) {
                                      TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(14);
                                      style.color = VelminaColors::of(w).textSec;
                                      return style;
                                  }));
    const std::pair<QString, std::function<void()>> entries[] = {
        {QStringLiteral("menu-open-posts"), shortcuts.onOpenPosts},
        {QStringLiteral("menu-open-calls"), shortcuts.onOpenCalls},
        {QStringLiteral("menu-open-contacts"), shortcuts.onOpenContacts},
    };
    const QString labels[] = {l10n::tr(QStringLiteral("Посты")), l10n::tr(QStringLiteral("Звонки")),
                              l10n::tr(QStringLiteral("Контакты"))};
    for (int i = 0; i < 3; ++i) {
        if (!entries[i].second)
            continue;
        auto *button = new VelminaFilledButton(labels[i], entries[i].second);
        button->setObjectName(entries[i].first);
        inner->addWidget(button, 0, Qt::AlignHCenter);
    }
    column->addWidget(new VelminaStatusLayout(block, 360, {24, 24, 24, 24}), 1);
    return page;
}

} // namespace velmina
