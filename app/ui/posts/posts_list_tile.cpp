/*
 * Builds the shared parts of the posts list pages: the frame with its scrolling column, the retry,
 * loading and empty rows, the delete question, and the card for one entry. A page keeps the column
 * that makePostsListPage returns, notes how many rows it holds, and on a change clears from that
 * index and adds its rows again. The card paints its own background and handles mouse and keys
 * itself, with tapEnabled() gating all of its input.
 */
#include "ui/posts/posts_list_tile.h"

#include "theme/velmina_colors.h"
#include "l10n/tr.h"
#include "ui/posts/posts_clamped_text.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/posts/posts_design.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/tab_pull_refresh.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace velmina {

VelminaAlertDialog *makePostsDeleteDialog(const QString &title, const QString &message, const QString &namePrefix)
{
    // The buttons close the dialog they stand in, made after them.
    const auto shown = std::make_shared<QPointer<QWidget>>();
    // The actions must exist before the dialog that takes them, so the lambdas share a pointer
    // that is filled in once the dialog is made. As a QPointer it turns null when the dialog is
    // destroyed, and a late press then does nothing.
    const auto close = [shown](bool answer) {
        if (*shown)
            closeEnclosingLayer(*shown, answer);
    };
    auto *cancel = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Отмена")), .onPressed = [close] { close(false); }});
    cancel->setObjectName(namePrefix + QStringLiteral("-cancel"));
    auto *confirm = new VelminaFilledButton(l10n::tr(QStringLiteral("Удалить")), [close] { close(true); });
    confirm->setObjectName(namePrefix + QStringLiteral("-confirm"));
    auto *dialog = new VelminaAlertDialog({.title = title, .message = message, .actions = {cancel, confirm}});
    *shown = dialog;
    return dialog;
}

QVBoxLayout *makePostsListPage(QWidget *page, const QString &title, const QString &explanation, const QString &prefix,
                               std::function<void()> refresh)
{
    GlassAppBar *bar = makeSecondaryScreenAppBar(title, {}, makePageBackButton(page), page);
    auto *list = new QWidget;
    list->setAutoFillBackground(false);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(16, 12, 16, 16);
    rows->setSpacing(10);
    QLabel *explain = bodyTextLabel(explanation, 14, 400, true, true);
    explain->setObjectName(prefix + QStringLiteral("-explain"));
    // The explanation is the sole row when the column is returned, so the caller's own rows start
    // at index 1.
    rows->addWidget(explain);
    QScrollArea *scroll = makePageScrollArea(prefix + QStringLiteral("-list"));
    // The rows in the posts pages' column, their margins around it.
    scroll->setWidget(centredColumnHolder(list, kPostsColumnWidth + 32));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new VelminaPageScaffold(bar, scroll));
    // The task ends as soon as `refresh` returns; it does not wait for a load that `refresh` has
    // merely started.
    new TabPullRefresh(*page, *scroll, *bar, prefix + QStringLiteral("-refreshing"), [refresh = std::move(refresh)]() -> QCoro::Task<> {
        refresh();
        co_return;
    });
    return rows;
}

void clearPostsRowsFrom(QVBoxLayout *rows, int from)
{
    // takeAt moves the later items down, so the index stays the same: with 4 items and `from` 1,
    // index 1 is taken three times and one item remains.
    while (rows->count() > from) {
        QLayoutItem *item = rows->takeAt(from);
        if (QWidget *widget = item->widget()) {
            // A rebuild can be started by a click on a button in these very rows, so the widget
            // must outlive the current event. Hiding it keeps it from showing beside the new rows
            // until the event loop deletes it.
            widget->hide();
            widget->deleteLater();
        }
        // The layout no longer owns an item it has given up. A stretch has no widget, so deleting
        // the item is all it needs.
        delete item;
    }
}

void addPostsListRetry(QVBoxLayout *rows, const std::optional<QString> &error, std::function<void()> retry,
                       const QString &prefix)
{
    if (!error)
        return;
    QPushButton *button = makePostsTextButton(l10n::trFormat(QStringLiteral("{0} · Повторить"), {*error}), std::move(retry));
    button->setObjectName(prefix + QStringLiteral("-retry"));
    rows->addWidget(button, 0, Qt::AlignHCenter);
}

void addPostsListEnd(QVBoxLayout *rows, bool loading, bool emptyShown, const QString &emptyText, const QString &prefix)
{
    // A running load wins over the empty text, so a first load does not claim that nothing is
    // there. With both flags false no row is added.
    if (loading) {
        auto *ring = new VelminaSpinner(28, 2.5);
        ring->setObjectName(prefix + QStringLiteral("-loading"));
        rows->addWidget(ring, 0, Qt::AlignHCenter);
    } else if (emptyShown) {
        QLabel *empty = bodyTextLabel(emptyText, 15, 400, true, true);
        empty->setObjectName(prefix + QStringLiteral("-empty"));
        empty->setAlignment(Qt::AlignCenter);
        rows->addWidget(empty);
    }
}

PostsListTile::PostsListTile(QWidget *leading, const QString &title, const QString &subtitle, QAbstractButton *trailing,
                             std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
    , m_title(new PostsClampedText(title, 2, 15, 600))
    , m_subtitle(new PostsClampedText(subtitle, 2, 13, 400, true))
    , m_trailing(trailing)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 6, 10);
    row->setSpacing(14);
    // The card takes the tap, wherever it lands but on the button.
    leading->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(leading, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    row->addWidget(trailing, 0, Qt::AlignVCenter);
    // Runs last, since it works on the two text widgets and sets the cursor and focus policy from
    // whether an action was given.
    setTapEnabled(true);
}

void PostsListTile::setTapEnabled(bool enabled)
{
    m_tapEnabled = enabled;
    // Drops a press in progress, so a button released after the tap was turned off and on again
    // does not run the action.
    m_pressed = false;
    // A card without an action keeps its texts enabled: it is plain content, not a busy entry.
    if (m_onTap) {
        m_title->setEnabled(enabled);
        m_subtitle->setEnabled(enabled);
    }
    setCursor(tapEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(tapEnabled() ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

void PostsListTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 16, 16);
    const VelminaColors &colors = VelminaColors::of(this);
    painter.fillPath(card, colors.raised());
    if (m_pressed || (hasFocus() && tapEnabled())) {
        QColor highlight = colors.accent;
        // A press takes precedence over focus, so a focused card that is pressed is tinted at
        // 0.06, not 0.08.
        highlight.setAlphaF(m_pressed ? 0.06 : 0.08);
        painter.fillPath(card, highlight);
    }
}

void PostsListTile::mousePressEvent(QMouseEvent *event)
{
    // The base class ignores the event, which lets it travel on to the parent widget.
    if (event->button() != Qt::LeftButton || !tapEnabled())
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    update();
}

void PostsListTile::mouseReleaseEvent(QMouseEvent *event)
{
    // The flag is cleared before the action runs, and nothing touches the tile after m_onTap,
    // because the action may take the tile away. A release outside the card cancels the tap.
    const bool wasPressed = std::exchange(m_pressed, false);
    update();
    if (wasPressed && tapEnabled() && rect().contains(event->position().toPoint()))
        m_onTap();
}

void PostsListTile::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (tapEnabled() && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        // Accepted before the action for the same reason: the handler returns straight after it.
        event->accept();
        m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace velmina
