/*
 * Builds the frame of a settings page once and its scrolling content as often as needed.
 * makeSettingsPage returns the scroll area, and the page passes it to fillSettingsColumn whenever
 * its content changes, then adds rows to the layout it gets back. That layout belongs to the
 * widget inside the scroll area, so pointers to it or its rows must not be kept past the next
 * call.
 */
#include "ui/settings/settings_rows.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

QLabel *settingsLabel(const QString &text, double size, int weight, bool secondary, bool wrap)
{
    return bodyTextLabel(text, size, weight, secondary, wrap);
}

QScrollArea *makeSettingsPage(NavigatorPage *page, const QString &title, const QString &backName,
                              QList<QWidget *> actions, QWidget *above, QWidget *below)
{
    auto *back = makePageBackButton(page, backName);
    auto *bar = GlassAppBar::withTitle(title, actions, back);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    QWidget *body = scroll;
    // The extra wrapper exists only when something sits above or below; otherwise the scroll area
    // itself is the body.
    if (above || below) {
        body = new QWidget;
        auto *stack = new QVBoxLayout(body);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        if (above)
            stack->addWidget(above);
        stack->addWidget(scroll, 1);
        if (below)
            stack->addWidget(below);
    }
    outer->addWidget(new VelminaPageScaffold(bar, body));
    return scroll;
}

QVBoxLayout *fillSettingsColumn(QScrollArea *scroll, const QString &name)
{
    const int at = scroll->verticalScrollBar()->value();
    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    body->setObjectName(name);
    body->setMaximumWidth(720);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(12);
    // The 1 : 1000 : 1 stretch gives the body nearly all the width until it reaches 720; the sides
    // then share the rest, 140 each at 1000 wide.
    centre->addStretch(1);
    centre->addWidget(body, 1000);
    centre->addStretch(1);
    // takeWidget hands ownership back, so the old column must be deleted here; deferring that lets
    // a handler of one of its widgets finish.
    if (QWidget *old = scroll->takeWidget())
        old->deleteLater();
    scroll->setWidget(holder);
    scroll->verticalScrollBar()->setValue(at);
    return column;
}

} // namespace velmina
