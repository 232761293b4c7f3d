/*
 * Builds the widgets of a record's edit page in one call and hands back pointers to the parts its
 * caller drives: which view of the stack shows, the ring, the retry, the scroll area and the save
 * button. The widgets belong to the page through Qt's parents, so PostsFormPage owns nothing and
 * its pointers last no longer than the page.
 */
#include "ui/posts/posts_form_page.h"

#include "l10n/tr.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/posts_design.h"
#include "ui/layout/navigator.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

PostsFormPage buildPostsFormPage(NavigatorPage *page, const QString &title, const QString &name, QWidget *form,
                                 std::function<void()> retry, std::function<void()> save)
{
    PostsFormPage parts;
    parts.stack = new QStackedWidget;

    auto *waiting = new QWidget;
    auto *centre = new QVBoxLayout(waiting);
    centre->addStretch(1);
    parts.spinner = new VelminaSpinner(32, 2.5, waiting);
    centre->addWidget(parts.spinner, 0, Qt::AlignHCenter);
    // Made without a text; the caller sets one when it has something to show.
    parts.retry = makePostsTextButton(QString(), std::move(retry), waiting);
    parts.retry->setObjectName(name + QStringLiteral("-retry"));
    centre->addWidget(parts.retry, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    // Added first, so the waiting view has index 0 and is the one shown at the start; the form
    // gets index 1.
    parts.stack->addWidget(waiting);

    parts.scroll = new QScrollArea;
    parts.scroll->setWidgetResizable(true);
    parts.scroll->setFrameShape(QFrame::NoFrame);
    parts.scroll->setWidget(new VelminaContentFrame(form));
    // Both fills are turned off after setWidget(), which turns the content's own fill on; done
    // earlier, the content would paint over the page's background.
    parts.scroll->viewport()->setAutoFillBackground(false);
    parts.scroll->widget()->setAutoFillBackground(false);
    parts.stack->addWidget(parts.scroll);

    // As wide as the panels' column.
    auto *saveColumn = new QWidget;
    auto *bar = new QVBoxLayout(saveColumn);
    bar->setContentsMargins(12, 8, 12, 12);
    parts.save = new VelminaFilledButton(l10n::tr(QStringLiteral("Сохранить")), std::move(save),
                                         postSymbolIcon(PostSymbol::check));
    parts.save->setObjectName(name + QStringLiteral("-save"));
    parts.save->setMetrics({.minHeight = 46});
    parts.save->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bar->addWidget(parts.save);
    // Passed to the scaffold beside the stack, not inside it, so switching views does not hide it:
    // the caller does that through saveBar.
    parts.saveBar = new VelminaContentFrame(saveColumn);

    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new VelminaPageScaffold(
        makeSecondaryScreenAppBar(title, {}, makePageBackButton(page), page), parts.stack, parts.saveBar));
    return parts;
}

} // namespace velmina
