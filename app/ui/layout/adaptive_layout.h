#pragma once

#include <QtCore/QMarginsF>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtCore/QVariantAnimation>
#include <QtWidgets/QWidget>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>



namespace velmina {

class Navigator;

// The space offered to a view: minimum and maximum extents; a maximum may
// be unbounded (infinity).
struct BoxConstraints {
    double minWidth = 0;
    double maxWidth = std::numeric_limits<double>::infinity();
    double minHeight = 0;
    double maxHeight = std::numeric_limits<double>::infinity();

    static BoxConstraints tight(double width, double height) { return {width, width, height, height}; }
};

// How the main window is laid out at its size. Every view that depends on
// the window's class asks this one decision instead of comparing sizes.
struct AdaptiveLayoutDecision {
    bool large = false;    // at least 600 wide and 500 high
    bool showRail = false; // a navigation rail at the left edge
    bool split = false;    // list and detail side by side
    double railWidth = 0;  // 72 with the rail
    double listWidth = 320; // the list pane in a split layout, 320..380

    bool operator==(const AdaptiveLayoutDecision &) const = default;
};

inline constexpr double kNavigationRailWidth = 72;

AdaptiveLayoutDecision resolveAdaptiveLayout(const BoxConstraints &constraints, const QMarginsF &padding = {});

// Whether the shell draws its bottom navigation and whether that bar floats.
// Attached to the root of the subtree it describes.
class AdaptiveNavigationScope : public QObject {
    Q_OBJECT
public:
    AdaptiveNavigationScope(QWidget *host, bool showsBottomNavigation, bool floating);
    // True without a scope.
    static bool showsBottomNavigationOf(const QWidget *widget);
    // False without a scope.
    static bool floatingOf(const QWidget *widget);
    void set(bool showsBottomNavigation, bool floating);

Q_SIGNALS:
    void changed();

private:
    bool m_shows;
    bool m_floating;
};

// Whether the pane that holds a view is the one on screen.
class PaneVisibilityScope : public QObject {
    Q_OBJECT
public:
    PaneVisibilityScope(QWidget *host, bool visible);
    // True outside any pane.
    static bool visibleOf(const QWidget *widget);
    bool visible() const { return m_visible; }
    void setVisible(bool visible);

Q_SIGNALS:
    void changed(bool visible);

private:
    bool m_visible;
};

// Tells a view each time it comes into view in its pane: the first display
// and every return, whether the view was shown again or its pane turned
// visible; `entered` runs after the frame. It watches the view's own show,
// hide and parent changes.
class PaneEntryWatch : public QObject {
public:
    PaneEntryWatch(QWidget *view, std::function<void()> entered);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void read();

    QWidget *m_view;
    std::function<void()> m_entered;
    QPointer<PaneVisibilityScope> m_scope;
    bool m_visible = false;
};

// One open detail pane: views inside it intercept the back action through
// handlers they add while they need it.
class DetailPaneController : public QObject {
    Q_OBJECT
public:
    using BackHandler = std::function<bool()>;
    using HandlerId = quint64;

    explicit DetailPaneController(QObject *parent = nullptr);

    // The entrance animation while the pane covers the list (compact
    // layouts), else null.
    QVariantAnimation *entrance() const { return m_entrance; }
    void setEntrance(QVariantAnimation *animation) { m_entrance = animation; }

    HandlerId addBackHandler(BackHandler handler);
    void removeBackHandler(HandlerId id);
    int backHandlerCount() const { return static_cast<int>(m_handlers.size()); }

    // Asks the handlers newest first; true at the first that consumed it.
    // A handler may add or remove handlers while it runs.
    bool handleBack();

private:
    QPointer<QVariantAnimation> m_entrance;
    std::vector<std::pair<HandlerId, BackHandler>> m_handlers;
    HandlerId m_nextId = 1;
};

// Finds the controller of the detail pane that holds a view.
class DetailPaneScope : public QObject {
    Q_OBJECT
public:
    DetailPaneScope(QWidget *host, DetailPaneController *controller);
    static DetailPaneController *controllerOf(const QWidget *widget);
    void setController(DetailPaneController *controller);

Q_SIGNALS:
    void changed();

private:
    QPointer<DetailPaneController> m_controller;
};

// A pane that stays alive while hidden: its child keeps its state but gets
// no geometry, paint or input, and is laid out once at the current size
// when shown again.
class RetainedPane : public QWidget {
    Q_OBJECT
public:
    explicit RetainedPane(QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }
    bool isOffstage() const { return m_offstage; }
    void setOffstage(bool offstage);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutChild();
    QPointer<QWidget> m_child;
    bool m_offstage = false;
};

// The height of the bottom navigation bar at the window's text scale.
double bottomNavBarHeight(const QWidget *context);

// What scrollable content at the bottom of a tab leaves free for the bottom
// navigation bar.
double floatingNavBarInset(const QWidget *context, double bottomPadding = 0);

// Where a page opened "in the right panel" starts on a large window: the
// padding, the rail and the list stay visible to its left.
std::optional<double> rightPanelLeftEdge(QSizeF windowSize, const QMarginsF &padding);

// The outermost navigator above the widget (the window's own), or null.
Navigator *rootNavigatorOf(const QWidget *context);

// Opens a secondary page: on a large window as a panel over the detail area
// of the root navigator (the list stays drawn, dimmed, at the left); else
// as an ordinary page of the nearest navigator. Completes with the page's
// result, or absent when closed without one.
QCoro::Task<std::optional<QVariant>> openInRightPanel(const QWidget *context, QWidget *page,
                                                      QMarginsF padding = {});

} // namespace velmina
