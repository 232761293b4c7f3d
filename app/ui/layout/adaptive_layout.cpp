/*
 * Works out how the window is divided at its size and carries that decision, pane visibility and
 * back handling to the widgets below. resolveAdaptiveLayout holds the size thresholds, and the
 * right panel's left edge is derived from it, so the two stay in step. The scope objects hang on a
 * host widget, and a static lookup takes the nearest one from any widget inside it, falling back
 * to a default when there is none. Their setters store the new state before signalling, because
 * listeners such as PaneEntryWatch read it back through that lookup. openInRightPanel chooses
 * between a dimming panel on the outermost navigator and a plain push on the nearest.
 */
#include "ui/layout/adaptive_layout.h"

#include "theme/attached.h"
#include "theme/media_settings.h"
#include "ui/layout/navigator.h"
#include "utils/async.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QHBoxLayout>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

// An unbounded maximum cannot be laid out against, so the minimum stands in for it.
double usable(double min, double max)
{
    return std::isfinite(max) ? max : min;
}

} // namespace

// Thresholds apply to what is left after the padding, which is floored at 0. Because the rail is
// tested against a higher bar once the layout splits, it does not simply appear as the window
// widens: with enough height it shows from 632 (632 - 72 = 560), is gone from 800 (800 - 72 =
// 728), and returns at 872.
AdaptiveLayoutDecision resolveAdaptiveLayout(const BoxConstraints &constraints, const QMarginsF &padding)
{
    const double width = std::max(0.0, usable(constraints.minWidth, constraints.maxWidth) - padding.left() - padding.right());
    const double height = std::max(0.0, usable(constraints.minHeight, constraints.maxHeight) - padding.top() - padding.bottom());
    AdaptiveLayoutDecision d;
    d.large = width >= 600 && height >= 500;
    d.split = d.large && width >= 800;
    // The rail needs room beside the panes it serves: 800 beside a split
    // layout, 560 beside a single pane.
    d.showRail = d.large && width - kNavigationRailWidth >= (d.split ? 800 : 560);
    d.railWidth = d.showRail ? kNavigationRailWidth : 0;
    // The share is taken after the rail: 1200 wide gives 0.3 * 1128 = 338.4. A value is set even
    // when there is no split, since rightPanelLeftEdge uses it for every large window.
    d.listWidth = std::clamp(0.3 * std::max(0.0, width - d.railWidth), 320.0, 380.0);
    return d;
}

AdaptiveNavigationScope::AdaptiveNavigationScope(QWidget *host, bool showsBottomNavigation, bool floating)
    : QObject(host)
    , m_shows(showsBottomNavigation)
    , m_floating(floating)
{
}

bool AdaptiveNavigationScope::showsBottomNavigationOf(const QWidget *widget)
{
    auto *scope = nearestAttached<AdaptiveNavigationScope>(widget);
    return scope ? scope->m_shows : true;
}

bool AdaptiveNavigationScope::floatingOf(const QWidget *widget)
{
    auto *scope = nearestAttached<AdaptiveNavigationScope>(widget);
    return scope ? scope->m_floating : false;
}

void AdaptiveNavigationScope::set(bool showsBottomNavigation, bool floating)
{
    if (showsBottomNavigation == m_shows && floating == m_floating)
        return;
    // Both values are stored before the one signal, so a listener never sees a half-updated pair.
    m_shows = showsBottomNavigation;
    m_floating = floating;
    Q_EMIT changed();
}

PaneVisibilityScope::PaneVisibilityScope(QWidget *host, bool visible)
    : QObject(host)
    , m_visible(visible)
{
}

bool PaneVisibilityScope::visibleOf(const QWidget *widget)
{
    auto *scope = nearestAttached<PaneVisibilityScope>(widget);
    return scope ? scope->m_visible : true;
}

void PaneVisibilityScope::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    Q_EMIT changed(visible);
}

// The view is the parent, so the watch goes with it and the plain m_view pointer stays valid for
// the watch's lifetime.
PaneEntryWatch::PaneEntryWatch(QWidget *view, std::function<void()> entered)
    : QObject(view)
    , m_view(view)
    , m_entered(std::move(entered))
{
    view->installEventFilter(this);
}

bool PaneEntryWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view)
        return false;
    const QEvent::Type type = event->type();
    // A view can be moved to another pane, so the scope is looked up again on reparenting and on
    // show. Comparing with m_scope keeps a repeated show from connecting twice.
    if (type == QEvent::ParentChange || type == QEvent::Show)
        if (auto *pane = nearestAttached<PaneVisibilityScope>(m_view); pane && pane != m_scope) {
            // Without this, the former pane's changes would still trigger read().
            if (m_scope)
                disconnect(m_scope, nullptr, this, nullptr);
            m_scope = pane;
            connect(pane, &PaneVisibilityScope::changed, this, [this] { read(); });
        }
    if (type == QEvent::Show || type == QEvent::Hide)
        read();
    // The event is only observed; the view still receives it.
    return false;
}

void PaneEntryWatch::read()
{
    const bool visible = m_view->isVisible() && PaneVisibilityScope::visibleOf(m_view);
    // Only the step from hidden to visible counts, so a show inside a hidden pane reports nothing
    // until that pane turns visible. The zero timer defers the call to the event loop, and having
    // this as its context drops it if the watch is destroyed first.
    if (visible && !m_visible)
        QTimer::singleShot(0, this, [this] { m_entered(); });
    m_visible = visible;
}

DetailPaneController::DetailPaneController(QObject *parent)
    : QObject(parent)
{
}

DetailPaneController::HandlerId DetailPaneController::addBackHandler(BackHandler handler)
{
    // Ids count up and are not reused after a removal, so removing an old id cannot hit a newer
    // handler.
    const HandlerId id = m_nextId++;
    m_handlers.emplace_back(id, std::move(handler));
    return id;
}

void DetailPaneController::removeBackHandler(HandlerId id)
{
    std::erase_if(m_handlers, [id](const auto &entry) { return entry.first == id; });
}

bool DetailPaneController::handleBack()
{
    // A copy: a handler may change the list while it runs.
    const auto handlers = m_handlers;
    // The walk uses the copy: a handler added meanwhile is first asked at the next back action,
    // and one removed meanwhile is still asked if its turn comes.
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
        if (it->second && it->second())
            return true;
    }
    return false;
}

DetailPaneScope::DetailPaneScope(QWidget *host, DetailPaneController *controller)
    : QObject(host)
    , m_controller(controller)
{
}

DetailPaneController *DetailPaneScope::controllerOf(const QWidget *widget)
{
    auto *scope = nearestAttached<DetailPaneScope>(widget);
    // The nearest scope decides even if its controller is gone: the result is then null, with no
    // search further out.
    return scope ? scope->m_controller.data() : nullptr;
}

void DetailPaneScope::setController(DetailPaneController *controller)
{
    if (controller == m_controller)
        return;
    m_controller = controller;
    Q_EMIT changed();
}

RetainedPane::RetainedPane(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
{
    child->setParent(this);
    child->setGeometry(rect());
}

void RetainedPane::setOffstage(bool offstage)
{
    if (offstage == m_offstage)
        return;
    m_offstage = offstage;
    // The pane itself stays in its stack (its place and size are kept), but
    // an offstage pane must not take presses meant for the page shown under
    // it: the shell's tab panes all stand over one another.
    setAttribute(Qt::WA_TransparentForMouseEvents, offstage);
    if (!m_child)
        return;
    if (offstage) {
        // Hidden: no paint and no input; its state stays as it is.
        m_child->hide();
    } else {
        // Resizes were skipped while offstage, so the child takes the current size before it is
        // shown.
        layoutChild();
        m_child->show();
    }
}

QSize RetainedPane::sizeHint() const
{
    return m_offstage || !m_child ? QSize(0, 0) : m_child->sizeHint();
}

void RetainedPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A hidden pane costs no layout work while the window is resized.
    if (!m_offstage)
        layoutChild();
}

void RetainedPane::layoutChild()
{
    if (m_child && m_child->geometry() != rect())
        m_child->setGeometry(rect());
}

double bottomNavBarHeight(const QWidget *context)
{
    const double s = textScalerOf(context).scale(12);
    // The bar grows only when the scaled size exceeds 12: a result of 18 gives 19.8 - 13.2 = 6.6,
    // so 60.6 high, while smaller text keeps 54.
    return 54 + std::max(0.0, 1.1 * s - 13.2);
}

double floatingNavBarInset(const QWidget *context, double bottomPadding)
{
    // With no bar the inset is 0, and bottomPadding is dropped too.
    if (!AdaptiveNavigationScope::showsBottomNavigationOf(context))
        return 0;
    const double floatGap = AdaptiveNavigationScope::floatingOf(context) ? 3 : 0;
    return bottomNavBarHeight(context) + floatGap + bottomPadding;
}

std::optional<double> rightPanelLeftEdge(QSizeF windowSize, const QMarginsF &padding)
{
    const AdaptiveLayoutDecision d =
        resolveAdaptiveLayout(BoxConstraints::tight(windowSize.width(), windowSize.height()), padding);
    if (!d.large)
        return std::nullopt;
    // For an unpadded 1200 by 800 window this is 72 + 338.4 + 1 = 411.4. Only a large window is
    // required, not a split one: 700 by 600 gives 72 + 320 + 1 = 393.
    return padding.left() + d.railWidth + d.listWidth + 1;
}

namespace {

// The panel route's page: a dimmed strip over the list at the left, then
// the page. A press on the strip closes the panel.
class RightPanelPage : public QWidget {
public:
    RightPanelPage(QWidget *page, QMarginsF padding)
        : m_page(page)
        , m_padding(padding)
    {
        page->setParent(this);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    // Computed from the current size each time, so the strip follows resizing. Once the window is
    // no longer large the edge becomes 0 and the page fills the whole width.
    double leftEdge() const { return rightPanelLeftEdge(size(), m_padding).value_or(0); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const int left = static_cast<int>(std::lround(leftEdge()));
        m_page->setGeometry(left, 0, std::max(0, width() - left), height());
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRectF(0, 0, leftEdge(), height()), QColor(0, 0, 0, qRound(0.32 * 255)));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // The navigator is handed to the coroutine below as a parameter, not a capture: the
        // temporary lambda is gone after the first suspension, while parameters live in the
        // coroutine's frame. The top() check leaves the press without effect when another page
        // lies above the panel.
        event->accept();
        // The panel's page is asked as the way back asks it.
        if (auto *navigator = Navigator::of(this); navigator && navigator->top() == this)
            spawnDetached([](Navigator *n) -> QCoro::Task<> { (void)co_await n->maybePop(); }(navigator));
    }

private:
    QWidget *m_page;
    QMarginsF m_padding;
};

// Each navigator found higher up replaces the previous one, so the last match wins. The context
// itself counts only when no ancestor is a navigator; a null context gives null.
Navigator *outermostNavigator(const QWidget *context)
{
    Navigator *root = nullptr;
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *n = qobject_cast<Navigator *>(const_cast<QWidget *>(w)); n && w != context)
            root = n;
    }
    if (!root)
        root = qobject_cast<Navigator *>(const_cast<QWidget *>(context));
    return root;
}

} // namespace

Navigator *rootNavigatorOf(const QWidget *context) { return outermostNavigator(context); }

// Takes over the page: it goes to a navigator or, when none is found, is deleted, so the caller
// must not use it after an empty result.
QCoro::Task<std::optional<QVariant>> openInRightPanel(const QWidget *context, QWidget *page, QMarginsF padding)
{
    const QWidget *window = context ? context->window() : nullptr;
    // Without a context the size is invalid, which resolves to a width and height of 0 and so
    // rules out the panel.
    const QSizeF size = window ? QSizeF(window->size()) : QSizeF();
    if (rightPanelLeftEdge(size, padding)) {
        if (Navigator *root = outermostNavigator(context)) {
            auto *panel = new RightPanelPage(page, padding);
            Navigator::setTranslucentPage(panel);
            auto pushed = root->push(panel);
            co_return co_await std::move(pushed);
        }
    }
    if (Navigator *nearest = Navigator::of(context)) {
        auto pushed = nearest->push(page);
        co_return co_await std::move(pushed);
    }
    delete page;
    co_return std::nullopt;
}

} // namespace velmina
