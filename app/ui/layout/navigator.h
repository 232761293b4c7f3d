#pragma once

#include "ui/layout/route_result.h"
#include "utils/async.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtCore/QEasingCurve>
#include <QtCore/QVariant>
#include <QtWidgets/QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QVariantAnimation;

namespace velmina {

// A page that can refuse a pop the user asked for (back, Escape) and that
// knows when it has begun to close.
class NavigatorPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Asked before a pop that may be refused; false keeps the page.
    virtual QCoro::Task<bool> willPop() { co_return true; }

    bool isClosing() const { return m_closing; }
    // Set when the page leaves the stack; pages may set it earlier when
    // they begin to close on their own, so a second close does nothing.
    void markClosing() { m_closing = true; }

private:
    bool m_closing = false;
};

// The stack of pages inside the window. Every push can be awaited for the
// value the page is popped with (absent when it is popped without one).
// Changes slide horizontally over the theme's page durations; under reduced
// motion they are immediate.
class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // A translucent page leaves the page below it drawn (it paints its own
    // barrier); set before pushing it.
    static void setTranslucentPage(QWidget *page, bool translucent = true);
    static bool isTranslucentPage(const QWidget *page);

    // A page's own slide, in place of the theme's page durations: how long
    // it takes to come in and to go, the curve of both (going runs it
    // backwards, so it eases out either way), and how far it drifts left
    // while another page covers it (a fraction of the width). Reduced
    // motion still makes it immediate. Set before pushing the page.
    struct PageTransition {
        std::chrono::milliseconds forward{0};
        std::chrono::milliseconds reverse{0};
        QEasingCurve::Type curve = QEasingCurve::OutCubic;
        double coveredDrift = 0.25;
    };
    static void setPageTransition(QWidget *page, PageTransition transition);
    static std::optional<PageTransition> pageTransition(const QWidget *page);

    // The nearest navigator above the widget.
    static Navigator *of(const QWidget *widget);
    // Whether the widget stands on a page that an opaque page above it
    // covers, in its navigator or in one that holds it. Such a page is
    // hidden, and what moves on it rests until it shows again: a covered
    // page is marked before it hides and unmarked before it shows, so that
    // a view asks this in its hide and show events.
    static bool isCovered(const QWidget *widget);

    // Shows the page on top; the first page shows without a transition.
    QCoro::Task<std::optional<QVariant>> push(QWidget *page, const QString &routeName = {});
    // Puts the page in place of the top one, which completes with `result`.
    QCoro::Task<std::optional<QVariant>> replace(QWidget *page, const QString &routeName = {},
                                                 std::optional<QVariant> result = std::nullopt);
    // Pops the top page whatever it thinks; false when it is the only one.
    bool pop(std::optional<QVariant> result = std::nullopt);
    // A pop the top page may refuse (NavigatorPage::willPop); true if popped.
    QCoro::Task<bool> maybePop(std::optional<QVariant> result = std::nullopt);
    // Pops down to the first page, asking each page from the top as
    // maybePop does; one that refuses stays on top. True when only the first
    // page is left.
    QCoro::Task<bool> maybePopToFirst();
    // Whether the route's page may go, answered by its guard (guardOf):
    // every way out asks through this. True when nobody guards it.
    static QCoro::Task<bool> mayGo(QWidget *routePage);
    // Whether everything open in the view may go at once, as before the
    // account changes under it or the app quits: the layers over it from the
    // top (OverlayHost::dismissAll closes those that may go), then every
    // page above the first of each navigator in it, from the top. Pages are
    // asked, not popped: whoever asked takes the view away; the page that
    // holds `asker` (the one taking it away) is not asked. False at the
    // first that stays.
    static QCoro::Task<bool> mayAllGo(QWidget *view, const QWidget *asker = nullptr);
    // The pages part of mayAllGo alone: what goes is a pane inside the
    // window, under no layer of its own.
    static QCoro::Task<bool> mayPagesGo(QWidget *view, const QWidget *asker = nullptr);
    // Who answers whether a route's page may go: the page itself when it is
    // a NavigatorPage, else the NavigatorPage it wraps (the nearest one
    // inside it that no navigator of its own holds), so that a wrapper (an
    // account scope, a side panel) passes the question on. Null: nobody
    // asks, the page always goes.
    static NavigatorPage *guardOf(QWidget *routePage);
    // Pops the page that holds the widget if it is the top one of its
    // navigator and not the only one; true if it did.
    static bool popPageOf(const QWidget *widget);
    // A page whose subject has ended (a call, a broadcast) closes: it is
    // popped on the next turn of the event loop if it is on top then, and
    // looked at once more after kEndedPageRetry in case another page lay
    // over it. A page that has begun closing is left alone. The second look
    // lives in `retry`, which the page holds, so it goes with the page.
    static constexpr Duration kEndedPageRetry = std::chrono::milliseconds(250);
    static void popWhenEnded(NavigatorPage *page, Clock &clock, Timer &retry);
    // Takes the page's route out of the stack wherever it stands, as when
    // its subject has gone: its push ends without a result and the pages
    // above it stay. False when the page is not on the stack (it may be
    // leaving it already) or is the only one.
    bool remove(QWidget *page);
    // Pops until the top page has the route name, or only the first is left.
    void popUntil(const QString &routeName);
    void popToFirst();

    int depth() const { return static_cast<int>(m_routes.size()); }
    QWidget *top() const;
    QString topRouteName() const;
    QWidget *pageAt(int index) const;
    // The page of the stack that holds the widget, or null.
    QWidget *routePageOf(const QWidget *widget) const;
    // Whether the widget's page is still on the stack: a popped page stays a
    // child until its slide has ended, so routePageOf alone cannot tell.
    bool holdsPageOf(const QWidget *widget) const;
    // Whether the widget's page is the top one here and in every navigator
    // that holds this one, with no dialog, sheet or menu over the window.
    // Timers that poll for a page run only while this holds.
    bool isTopMost(const QWidget *widget) const;

    bool isTransitioning() const;
    // Jumps to the end of a running transition.
    void finishTransition();

Q_SIGNALS:
    void stackChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Route {
        QPointer<QWidget> page;
        QString name;
        std::shared_ptr<RouteResult> result;
    };

    std::shared_ptr<RouteResult> pushRoute(QWidget *page, const QString &name, bool replacing,
                                           std::optional<QVariant> replacedResult);
    void popRoutes(int keep, std::optional<QVariant> topResult);
    // Shows every page not covered by an opaque one above it; with
    // hideCovered, hides the covered ones.
    void showUncoveredPages(bool hideCovered);
    void animate(QWidget *incoming, QWidget *outgoing, bool forward, std::vector<QPointer<QWidget>> discard);
    static void retire(Route &route, std::optional<QVariant> result);
    static void setCovered(QWidget *page, bool covered);

    std::vector<Route> m_routes;
    QPointer<QVariantAnimation> m_transition;
    std::function<void()> m_endTransition;
};

} // namespace velmina
