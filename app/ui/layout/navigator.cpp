/*
 * Keeps a stack of full-size pages, each with a result its opener can wait for. A stack change
 * first ends the running transition, then edits m_routes and completes the results of leaving
 * routes; the slide follows, so the stack is already new while widgets still move. Pages popped or
 * replaced are hidden and deleted by m_endTransition, which finishTransition runs. The maybePop
 * methods ask a page's guard first, while pop, popUntil, popToFirst and remove do not. Per-page
 * settings live in dynamic properties on the page widgets.
 */
#include "ui/layout/navigator.h"

#include "theme/media_settings.h"
#include "theme/velmina_theme.h"
#include "ui/layout/overlay_host.h"
#include "utils/async.h"

#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <algorithm>
#include <chrono>

namespace velmina {

Navigator::Navigator(QWidget *parent)
    : QWidget(parent)
{
}

Navigator::~Navigator()
{
    // m_endTransition is not run here: pages waiting to be discarded are still children of this
    // widget and are deleted with it.
    if (m_transition)
        m_transition->stop();
    // Whoever still waits for a page hears that it was dismissed.
    for (Route &route : m_routes)
        route.result->complete(std::nullopt);
}

void Navigator::setTranslucentPage(QWidget *page, bool translucent)
{
    page->setProperty("velminaTranslucentPage", translucent);
}

bool Navigator::isTranslucentPage(const QWidget *page)
{
    return page && page->property("velminaTranslucentPage").toBool();
}

void Navigator::setPageTransition(QWidget *page, PageTransition transition)
{
    page->setProperty("velminaPageForwardMs", qint64(transition.forward.count()));
    page->setProperty("velminaPageReverseMs", qint64(transition.reverse.count()));
    page->setProperty("velminaPageCurve", int(transition.curve));
    page->setProperty("velminaPageDrift", transition.coveredDrift);
}

std::optional<Navigator::PageTransition> Navigator::pageTransition(const QWidget *page)
{
    // setPageTransition writes all four properties together, so the curve alone tells whether a
    // page has its own transition.
    if (!page || !page->property("velminaPageCurve").isValid())
        return std::nullopt;
    return PageTransition{std::chrono::milliseconds(page->property("velminaPageForwardMs").toLongLong()),
                          std::chrono::milliseconds(page->property("velminaPageReverseMs").toLongLong()),
                          QEasingCurve::Type(page->property("velminaPageCurve").toInt()),
                          page->property("velminaPageDrift").toDouble()};
}

void Navigator::setCovered(QWidget *page, bool covered)
{
    page->setProperty("velminaCoveredPage", covered);
}

bool Navigator::isCovered(const QWidget *widget)
{
    // The flag counts just on direct children of a navigator. The walk goes on past the first one,
    // so a page in a nested navigator is also covered when the outer page that holds it is.
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (qobject_cast<const Navigator *>(w->parentWidget()) && w->property("velminaCoveredPage").toBool())
            return true;
    return false;
}

Navigator *Navigator::of(const QWidget *widget)
{
    // Starts at the parent, so a navigator passed in yields the one around it; isTopMost steps
    // outward this way.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w))
            return navigator;
    }
    return nullptr;
}

QWidget *Navigator::top() const
{
    return m_routes.empty() ? nullptr : m_routes.back().page.data();
}

QString Navigator::topRouteName() const
{
    return m_routes.empty() ? QString() : m_routes.back().name;
}

QWidget *Navigator::pageAt(int index) const
{
    return index >= 0 && index < depth() ? m_routes[static_cast<size_t>(index)].page.data() : nullptr;
}

QWidget *Navigator::routePageOf(const QWidget *widget) const
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->parentWidget() == this)
            return const_cast<QWidget *>(w);
    }
    return nullptr;
}

bool Navigator::holdsPageOf(const QWidget *widget) const
{
    const QWidget *page = routePageOf(widget);
    // A popped page stays a child of the navigator until its slide ends, so being a child is not
    // enough; it must also be in m_routes.
    return page && std::any_of(m_routes.begin(), m_routes.end(), [page](const Route &route) { return route.page == page; });
}

bool Navigator::isTopMost(const QWidget *widget) const
{
    const QWidget *inner = widget;
    // The widget must be in the top page here, this navigator in the top page of the one around
    // it, and so on outward. An overlay host, if there is one, then has the last word.
    for (const Navigator *navigator = this; navigator; navigator = Navigator::of(navigator)) {
        const QWidget *page = navigator->routePageOf(inner);
        if (!page || page != navigator->top())
            return false;
        inner = navigator;
    }
    const OverlayHost *host = OverlayHost::of(widget);
    return !host || host->isTopMost(widget);
}

QCoro::Task<std::optional<QVariant>> Navigator::push(QWidget *page, const QString &routeName)
{
    // pushRoute runs before the wait begins, so the page is on the stack when push returns, even
    // if the task is never awaited.
    return RouteResult::wait(pushRoute(page, routeName, false, std::nullopt));
}

QCoro::Task<std::optional<QVariant>> Navigator::replace(QWidget *page, const QString &routeName,
                                                        std::optional<QVariant> result)
{
    return RouteResult::wait(pushRoute(page, routeName, true, std::move(result)));
}

std::shared_ptr<RouteResult> Navigator::pushRoute(QWidget *page, const QString &name, bool replacing,
                                                  std::optional<QVariant> replacedResult)
{
    // Ending the old slide may hide, delete and raise pages, so it has to happen before the new
    // page comes in.
    finishTransition();
    page->setParent(this);
    page->setGeometry(rect());
    // Read before the replaced route is taken off, so that page still serves as the lower one in
    // the slide; discard then removes it at the end.
    QWidget *outgoing = top();
    std::vector<QPointer<QWidget>> discard;
    if (replacing && !m_routes.empty()) {
        retire(m_routes.back(), std::move(replacedResult));
        discard.push_back(m_routes.back().page);
        m_routes.pop_back();
    }
    auto result = std::make_shared<RouteResult>();
    m_routes.push_back({page, name, result});
    page->show();
    page->raise();
    // The first page has nothing to slide over and is simply shown.
    if (outgoing)
        animate(page, outgoing, true, std::move(discard));
    Q_EMIT stackChanged();
    return result;
}

bool Navigator::pop(std::optional<QVariant> result)
{
    // The first page is never popped.
    if (m_routes.size() <= 1)
        return false;
    popRoutes(depth() - 1, std::move(result));
    return true;
}

QCoro::Task<bool> Navigator::maybePop(std::optional<QVariant> result)
{
    if (m_routes.size() <= 1)
        co_return false;
    // The navigator or the page may be deleted while the answer is awaited, so what follows the
    // await goes through these guarded pointers and not through this.
    QPointer<Navigator> self(this);
    QPointer<QWidget> page = top();
    auto asking = mayGo(page);
    const bool allowed = co_await std::move(asking);
    // The stack may have changed while the page was asking.
    if (!allowed || !self || !page || self->top() != page)
        co_return false;
    co_return self->pop(std::move(result));
}

// Asks from the top down and pops after each yes, so a refusal leaves that page and those under
// it, with the ones above already gone. In a stack of four, a yes and then a no end at depth three
// with false.
QCoro::Task<bool> Navigator::maybePopToFirst()
{
    QPointer<Navigator> self(this);
    while (self && self->depth() > 1) {
        QPointer<QWidget> page = self->top();
        const int depth = self->depth();
        auto asking = mayGo(page);
        const bool allowed = co_await std::move(asking);
        if (!self)
            co_return false;
        // Whatever changed the stack meanwhile decided on its own.
        if (!allowed || !page || self->top() != page || self->depth() != depth)
            co_return self->depth() <= 1;
        self->popRoutes(depth - 1, std::nullopt);
    }
    co_return true;
}

QCoro::Task<bool> Navigator::mayGo(QWidget *routePage)
{
    QPointer<NavigatorPage> asking = guardOf(routePage);
    if (!asking)
        co_return true;
    co_return co_await asking->willPop();
}

// Overlays are dealt with before the pages, and the first no ends the round. The pages are just
// asked here; nothing pops them.
QCoro::Task<bool> Navigator::mayAllGo(QWidget *view, const QWidget *asker)
{
    if (!view)
        co_return true;
    QPointer<QWidget> guarded(view);
    // The host the view is in, or the ones inside it when it is the window.
    QList<OverlayHost *> found = view->findChildren<OverlayHost *>();
    if (OverlayHost *around = OverlayHost::of(view); around && !found.contains(around))
        found.prepend(around);
    // Guarded copies, since a host may be deleted while an earlier one is awaited.
    std::vector<QPointer<OverlayHost>> hosts(found.begin(), found.end());
    for (const QPointer<OverlayHost> &host : hosts) {
        if (!host)
            continue;
        auto dismissing = host->dismissAll();
        // A view deleted in the meantime counts as a no.
        if (!co_await std::move(dismissing) || !guarded)
            co_return false;
    }
    auto asking = mayPagesGo(guarded, asker);
    co_return co_await std::move(asking);
}

QCoro::Task<bool> Navigator::mayPagesGo(QWidget *view, const QWidget *asker)
{
    QPointer<QWidget> guarded(view);
    if (!guarded)
        co_return true;
    // The pages of the innermost navigators first: they stand over the
    // pages that hold them.
    QList<Navigator *> navigators = guarded->findChildren<Navigator *>();
    if (auto *own = qobject_cast<Navigator *>(guarded.data()))
        navigators.prepend(own);
    std::vector<QPointer<QWidget>> pages;
    // A navigator comes before those nested in it, hence the walk from the end of the list. Index
    // 0 is left out because a first page cannot be popped, and so is a page that is or holds the
    // asker.
    for (auto navigator = navigators.crbegin(); navigator != navigators.crend(); ++navigator)
        for (int i = (*navigator)->depth() - 1; i >= 1; --i)
            if (QWidget *page = (*navigator)->pageAt(i); page && !(asker && page->isAncestorOf(asker)) && page != asker)
                pages.emplace_back(page);
    for (const QPointer<QWidget> &page : pages) {
        if (!page)
            continue;
        auto asking = mayGo(page);
        if (!co_await std::move(asking))
            co_return false;
    }
    co_return true;
}

NavigatorPage *Navigator::guardOf(QWidget *routePage)
{
    if (!routePage)
        return nullptr;
    if (auto *own = qobject_cast<NavigatorPage *>(routePage))
        return own;
    // Breadth first, so the outermost wrapped page answers; a navigator
    // inside the wrapper holds pages of its own stack, not this route's.
    std::vector<QWidget *> level{routePage};
    while (!level.empty()) {
        std::vector<QWidget *> next;
        for (QWidget *widget : level) {
            for (QObject *child : widget->children()) {
                auto *inner = qobject_cast<QWidget *>(child);
                if (!inner || qobject_cast<Navigator *>(inner))
                    continue;
                if (auto *page = qobject_cast<NavigatorPage *>(inner))
                    return page;
                next.push_back(inner);
            }
        }
        level = std::move(next);
    }
    return nullptr;
}

// Pops without asking the page's guard, and only if the widget's page is on top of its innermost
// navigator. Otherwise nothing changes and the answer is false.
bool Navigator::popPageOf(const QWidget *widget)
{
    Navigator *navigator = Navigator::of(widget);
    if (!navigator || navigator->depth() < 2 || navigator->top() != navigator->routePageOf(widget))
        return false;
    return navigator->pop();
}

// clock and retry are kept by reference and must still exist when the queued call runs. That call
// is tied to page and is dropped if the page is deleted first.
void Navigator::popWhenEnded(NavigatorPage *page, Clock &clock, Timer &retry)
{
    // Not at once: the page learns of the end in the middle of its own
    // rebuild, which finishes before the page goes.
    QTimer::singleShot(0, page, [page, &clock, &retry] {
        if (page->isClosing())
            return;
        popPageOf(page);
        // The first try does nothing while another page lies on top, so one more follows. If the
        // first one worked, the closing check makes the second do nothing.
        retry = clock.singleShot(kEndedPageRetry, [page = QPointer<NavigatorPage>(page)] {
            if (page && !page->isClosing())
                popPageOf(page);
        });
    });
}

bool Navigator::remove(QWidget *page)
{
    const auto route = std::find_if(m_routes.begin(), m_routes.end(), [page](const Route &r) { return r.page == page; });
    if (route == m_routes.end() || m_routes.size() <= 1)
        return false;
    // The top page leaves with a slide like any pop; a page further down is taken out without one.
    if (std::next(route) == m_routes.end()) {
        popRoutes(depth() - 1, std::nullopt);
        return true;
    }
    finishTransition();
    retire(*route, std::nullopt);
    // Copied first, because erase invalidates route.
    QPointer<QWidget> gone = route->page;
    m_routes.erase(route);
    if (gone) {
        gone->hide();
        gone->deleteLater();
    }
    // With the removed page gone, one below it may now show through a translucent page above.
    showUncoveredPages(true);
    Q_EMIT stackChanged();
    return true;
}

void Navigator::popUntil(const QString &routeName)
{
    int keep = depth();
    // Keeps the topmost route of that name: for A, B, C, D and the name B, keep goes from 4 to 2.
    // An unknown name ends at the first page.
    while (keep > 1 && m_routes[static_cast<size_t>(keep - 1)].name != routeName)
        --keep;
    if (keep < depth())
        popRoutes(keep, std::nullopt);
}

void Navigator::popToFirst()
{
    if (depth() > 1)
        popRoutes(1, std::nullopt);
}

void Navigator::retire(Route &route, std::optional<QVariant> result)
{
    // Marked before the result goes out, so code that runs on the result finds the page already
    // marked.
    if (auto *page = qobject_cast<NavigatorPage *>(route.page.data()))
        page->markClosing();
    route.result->complete(std::move(result));
}

void Navigator::popRoutes(int keep, std::optional<QVariant> topResult)
{
    finishTransition();
    QWidget *outgoing = top();
    std::vector<QPointer<QWidget>> discard;
    bool first = true;
    while (depth() > keep) {
        Route &route = m_routes.back();
        // The result belongs to the topmost route; the others leaving in the same call complete
        // with none.
        retire(route, first ? std::move(topResult) : std::nullopt);
        first = false;
        discard.push_back(route.page);
        m_routes.pop_back();
    }
    QWidget *incoming = top();
    if (incoming) {
        // A slide may have left this page drifted to the side when it was covered, so it goes back
        // to the full area.
        incoming->setGeometry(rect());
        setCovered(incoming, false);
        incoming->show();
    }
    // A translucent page coming back shows what lies under it as it slides.
    showUncoveredPages(false);
    animate(incoming, outgoing, false, std::move(discard));
    Q_EMIT stackChanged();
}

// Without hideCovered, pages are shown but none is hidden; hiding waits for the end of the
// transition. With A and B opaque and C and D translucent, from the bottom up, D, C and B are seen
// and A is hidden.
void Navigator::showUncoveredPages(bool hideCovered)
{
    // Seen are the top page and, under each translucent one, the page
    // below it; the first opaque page covers everything under it.
    bool covered = false;
    QWidget *above = nullptr;
    for (auto route = m_routes.rbegin(); route != m_routes.rend(); ++route) {
        QWidget *page = route->page.data();
        if (!page)
            continue;
        if (!covered) {
            setCovered(page, false);
            if (page->isHidden()) {
                page->setGeometry(rect());
                page->show();
                // Earlier raises may have left the page higher in the widget order, so it is put
                // right under its upper neighbour.
                if (above)
                    page->stackUnder(above);
            }
        } else if (hideCovered && !page->isHidden()) {
            // Set before hide, so a hide handler that calls isCovered already gets true.
            setCovered(page, true);
            page->hide();
        }
        if (!isTranslucentPage(page))
            covered = true;
        above = page;
    }
}

void Navigator::animate(QWidget *incoming, QWidget *outgoing, bool forward, std::vector<QPointer<QWidget>> discard)
{
    QPointer<QWidget> in(incoming), out(outgoing);
    // Stored before the choice to slide or not, so both ways end in the same cleanup. The pages
    // are held by guarded pointers as they may be deleted during the slide.
    m_endTransition = [this, in, out, discard = std::move(discard)] {
        for (const QPointer<QWidget> &page : discard) {
            if (page) {
                page->hide();
                page->deleteLater();
            }
        }
        if (in) {
            in->move(0, 0);
            in->raise();
        }
        showUncoveredPages(true);
    };
    // The page on top slides over the one below, which drifts a quarter of
    // the width the other way (or as far as its own transition says).
    QWidget *above = forward ? in.data() : out.data();
    QWidget *below = forward ? out.data() : in.data();
    // Time and curve come from the upper page, in both directions; the drift comes from the lower
    // page's own transition.
    const std::optional<PageTransition> own = pageTransition(above);
    const Duration duration =
        own ? reducedMotionDuration(this, std::chrono::duration_cast<Duration>(forward ? own->forward : own->reverse))
            : reducedMotionDuration(this, forward ? Motion::pageForward : Motion::pageReverse);
    // With nothing to slide, the cleanup runs at once.
    if (duration <= Duration::zero() || !in || !out || width() <= 0) {
        finishTransition();
        return;
    }
    above->raise();
    const int w = width();
    const std::optional<PageTransition> covered = pageTransition(below);
    const double drift = covered ? covered->coveredDrift : 0.25;
    auto place = [=](double t) {
        // t runs from the old stack (0) to the new (1).
        const double shown = forward ? t : 1.0 - t; // how far the upper page is in
        // At width 400 and drift 0.25, a push at t = 0.25 puts the upper page at x = 300 and the
        // lower at -25; a pop at the same t has them at 100 and -75.
        above->move(static_cast<int>(std::lround((1.0 - shown) * w)), 0);
        // Under a translucent page the lower one stays in view, so it does not drift.
        if (!isTranslucentPage(above))
            below->move(static_cast<int>(std::lround(-drift * w * shown)), 0);
    };
    // Both pages take their starting places before the first animation frame.
    place(0.0);
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    if (own)
        animation->setEasingCurve(own->curve);
    else
        animation->setEasingCurve(forward ? QEasingCurve::OutCubic : QEasingCurve::InOutCubic);
    animation->setDuration(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()));
    connect(animation, &QVariantAnimation::valueChanged, above, [place, in, out](const QVariant &v) {
        // place uses plain pointers to both pages, so it must not run once either is gone.
        if (in && out)
            place(v.toDouble());
    });
    connect(animation, &QVariantAnimation::finished, this, [this] { finishTransition(); });
    m_transition = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool Navigator::isTransitioning() const
{
    return m_transition && m_transition->state() == QAbstractAnimation::Running;
}

void Navigator::finishTransition()
{
    if (m_transition) {
        QVariantAnimation *running = m_transition;
        // Cleared and disconnected before stop, so the animation cannot call back into this
        // method; stopping also lets it delete itself.
        m_transition = nullptr;
        running->disconnect(this);
        running->stop();
    }
    // Emptied before it runs, so the cleanup happens once even if it leads back here.
    if (auto end = std::exchange(m_endTransition, {}))
        end();
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The slide's positions rest on the width it started with, so a resize ends it early. Hidden
    // pages take the new size too.
    finishTransition();
    for (Route &route : m_routes) {
        if (route.page)
            route.page->setGeometry(rect());
    }
}

} // namespace velmina
