/*
 * Builds a centred column of spinner, brand, title, message and button over the page background,
 * leaving out the optional parts that were not asked for. The whole layout is made in the
 * constructor, and the name is what the screen keeps from its options. The free function pushes
 * the winter settings page and falls back to such a screen when no scope builds one.
 */
#include "ui/widgets/placeholder_screen.h"

#include "ui/winter/winter_theme_scope.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/widgets/page_background.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

PlaceholderScreen::PlaceholderScreen(Options options, QWidget *parent)
    : NavigatorPage(parent)
    , m_name(options.name)
{
    setObjectName(options.name);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *background = new PageBackground(this);
    outer->addWidget(background);
    auto *fill = new QVBoxLayout(background);
    fill->setContentsMargins(0, 0, 0, 0);

    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (options.busy) {
        column->addWidget(new VelminaSpinner(32, 2.5), 0, Qt::AlignHCenter);
        column->addSpacing(20);
    }
    auto *brand = centredLabel(l10n::tr(QStringLiteral("Velmina")), [](const QWidget *w) {
        TextStyle style = displayTitleStyle(w, VelminaColors::of(w).textMain).withSize(30);
        return style;
    });
    brand->setObjectName(QStringLiteral("brand"));
    column->addWidget(brand);
    column->addSpacing(14);
    auto *title = centredLabel(options.title, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.titleMedium.withSize(17).withWeight(600);
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    title->setObjectName(QStringLiteral("title"));
    column->addWidget(title);
    if (!options.message.isEmpty()) {
        column->addSpacing(8);
        auto *message = centredLabel(options.message, pageMessageStyle);
        message->setObjectName(QStringLiteral("message"));
        column->addWidget(message);
    }
    // The options were taken by value, so the callback can be moved out. A given action wins over
    // withBack, and a label without an action makes no button.
    std::function<void()> action = std::move(options.onAction);
    QString actionLabel = options.actionLabel;
    if (!action && options.withBack) {
        actionLabel = l10n::tr(QStringLiteral("Назад"));
        // The navigator is looked up on the tap and not here: a page is built before it is pushed,
        // so there may be none above it yet.
        action = [this] {
            if (Navigator *navigator = Navigator::of(this))
                navigator->pop();
        };
    }
    if (action) {
        column->addSpacing(24);
        auto *button = new VelminaFilledButton(actionLabel, std::move(action));
        button->setObjectName(QStringLiteral("action"));
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    fill->addWidget(new VelminaStatusLayout(block, 440, {24, 24, 24, 24}));
}

void pushWinterSettingsScreen(const QWidget *from)
{
    Navigator *navigator = Navigator::of(from);
    // Checked before a page is built: the placeholder made below has no parent until it is pushed,
    // so giving up later would leak it.
    if (!navigator)
        return;
    const WinterThemeScope *scope = WinterThemeScope::nearest(from);
    // A missing scope and a scope that returns no page both end at the placeholder.
    QWidget *page = scope ? scope->buildSettings() : nullptr;
    if (!page)
        page = new PlaceholderScreen({.name = QStringLiteral("WinterSettingsScreen"),
                                      .title = l10n::tr(QStringLiteral("Настроить зиму")),
                                      .withBack = true});
    // The caller does not wait for the push, and its result is dropped.
    spawnDetached(withoutResult(navigator->push(page)));
}

} // namespace velmina
