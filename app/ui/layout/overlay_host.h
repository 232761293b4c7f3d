#pragma once

#include "ui/layout/adaptive_modal_frame.h"
#include "ui/layout/route_result.h"
#include "utils/clock.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>
#include <deque>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QVariantAnimation;

namespace velmina {

class CountdownRing;


struct DialogOptions {
    bool barrierDismissible = true;
    std::optional<QColor> barrierColor{}; // the theme's dialog barrier when absent
    // The entrance: its length (the theme's when absent) and the scale the
    // dialog grows from, with a slight overshoot, when below 1.
    std::optional<Duration> forward{};
    double enterScale = 1.0;
};

struct SheetOptions {
    std::optional<QColor> backgroundColor{}; // the theme's sheet colour when absent
    std::optional<QColor> barrierColor{};
    bool isScrollControlled = false; // else at most 9/16 of the window's height
    double maxWidth = 640;
    std::optional<double> topRadius{}; // the theme's 24 when absent
    bool showDragHandle = false;
    bool useSafeArea = false;
    // False: neither a press outside nor Escape closes it.
    bool isDismissible = true;
    // None: as tall as its content. Else the share of the window it starts
    // at and how far a drag of its top edge (or of a content that hands its
    // vertical drags on, `AdaptiveModalFrame::dragHeight`) may take it.
    std::optional<SheetDragExtent> dragExtent{};
};

// One layer above the page: a barrier over the whole window and a panel
// (a dialog, a sheet or a menu). A press on the barrier dismisses the layer
// when it allows that; Escape does the same.
class OverlayLayer : public QWidget {
    Q_OBJECT
public:
    enum class Kind { dialog, sheet, menu, popup };

    struct Settings {
        bool barrierDismissible = true;
        QColor barrierColor;
        Duration forward{};
        Duration reverse{};
        QRect anchor; // menus: the rectangle they open below
        // Menus: the view they open under; the menu follows it while it is
        // shown, and keeps its last place once it is gone.
        QPointer<QWidget> anchorView;
        bool scrollControlled = false; // sheets: may take the full height
        double enterScale = 1.0;       // dialogs: grow from this scale instead of rising
        // Popups: their rectangle in a layer of that rectangle, asked at
        // every layout.
        std::function<QRect(const QRect &area)> place{};
    };

    OverlayLayer(Kind kind, QWidget *content, Settings settings, QWidget *root);

    Kind kind() const { return m_kind; }
    QWidget *content() const { return m_content; }
    bool barrierDismissible() const { return m_settings.barrierDismissible; }
    const Settings &settings() const { return m_settings; }
    bool isClosing() const { return m_closing; }
    // The panel's rectangle; everything else is barrier.
    QRect panelRect() const;
    std::shared_ptr<RouteResult> result() const { return m_result; }

    // 0 hidden .. 1 fully shown, as the opening or closing animation runs.
    double progress() const { return m_progress; }

    // Closes with the value (absent: dismissed); the awaiting side hears it
    // at once, the layer leaves after its closing animation.
    void close(std::optional<QVariant> value = std::nullopt);
    // As a press outside, Escape or a drag down (whoever calls it has seen
    // that the layer may be dismissed so): it closes once its content's
    // guard (LayerDismissGuard) lets it.
    void dismiss();
    void finishAnimation();
    bool isAnimating() const;

    // The layer that holds the widget, or null.
    static OverlayLayer *enclosing(const QWidget *widget);
    // Places the panel again, for a content whose size changed while shown
    // (a dialog that moves on to its next step).
    void relayout() { layoutPanel(); }

    void open();

Q_SIGNALS:
    // Closing has begun: the layer no longer counts as open.
    void closing();
    void closed();
    // Each step of the opening or closing animation (a content such as a
    // menu unfolds with it).
    void progressChanged(double progress, bool closing);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutPanel();
    void followAnchorView();
    void setProgress(double progress);
    void runAnimation(double to, Duration duration, std::function<void()> done);

    Kind m_kind;
    QWidget *m_content;
    AdaptiveModalFrame *m_frame = nullptr;
    Settings m_settings;
    std::shared_ptr<RouteResult> m_result = std::make_shared<RouteResult>();
    double m_progress = 0; // 0 hidden, 1 fully shown
    bool m_closing = false;
    QPointer<QVariantAnimation> m_animation;
    std::function<void()> m_afterAnimation;
};

struct SnackAction {
    QString label;
    std::function<void()> onPressed;
    // Seconds the ring beside the action counts down (0: no ring).
    int countdownSeconds = 0;
};

// A floating snack bar at the bottom of the window.
class SnackBar : public QWidget {
    Q_OBJECT
public:
    SnackBar(const QString &text, std::optional<SnackAction> action, QWidget *root, Clock *clock = nullptr);

    QString text() const;
    QRect actionRect() const;
    // The ring counting the action's window down; none without one.
    CountdownRing *countdown() const { return m_countdown; }
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int actionWidth() const;

    QLabel *m_label;
    std::optional<SnackAction> m_action;
    CountdownRing *m_countdown = nullptr;
};

// Dialogs, sheets, menus and snack bars as layers inside the window: never
// a top-level window, never a nested event loop. Attached to the root
// widget, whose whole area the layers cover.
class OverlayHost : public QObject {
    Q_OBJECT
public:
    OverlayHost(QWidget *root, Clock &clock);
    ~OverlayHost() override;

    static OverlayHost *of(const QWidget *widget);
    QWidget *root() const;

    // Each completes with the value the layer is closed with, or absent.
    QCoro::Task<std::optional<QVariant>> showDialog(QWidget *content, const DialogOptions &options = {});
    QCoro::Task<std::optional<QVariant>> showSheet(QWidget *content, const SheetOptions &options = {});
    // A menu under the anchor (root coordinates), on a clear barrier; with
    // an anchor view it follows that view's bottom edge while it moves.
    QCoro::Task<std::optional<QVariant>> showMenu(QWidget *content, const QRect &anchor,
                                                  QWidget *anchorView = nullptr);
    // A panel that places itself (against a press point, say) over a
    // barrier of that colour.
    QCoro::Task<std::optional<QVariant>> showPopup(QWidget *content, std::function<QRect(const QRect &area)> place,
                                                   const QColor &barrierColor);
    // The last pixel row of the view in the root's coordinates (a menu
    // opens right below it); absent while the view is hidden or empty.
    std::optional<QRect> bottomEdgeOf(const QWidget *view) const;

    // The layers, bottom first, closing ones included.
    QList<OverlayLayer *> layers() const;
    // The topmost layer that is not closing.
    OverlayLayer *topLayer() const;
    bool hasModalLayer() const { return topLayer() != nullptr; }
    // Every layer dismissed from the top, each as a press outside would
    // (its guard asked); false at the first that stays, which then stays on
    // top. Before a way out that takes away what the layers stand over.
    QCoro::Task<bool> dismissAll();
    // Whether nothing open covers the widget: no layer at all, or the widget
    // is inside the topmost one.
    bool isTopMost(const QWidget *widget) const;

    // Shows the snack bar after the ones already waiting, for the theme's
    // time unless given.
    // `bottomInset` keeps it that far above the window's bottom instead of
    // the theme's inset (a page's composer below it).
    void showSnack(const QString &text, std::optional<SnackAction> action = std::nullopt,
                   std::optional<Duration> shownFor = std::nullopt, std::optional<double> bottomInset = std::nullopt);
    // Drops the waiting snack bars, hides the one shown now and shows this
    // one at once.
    void replaceSnack(const QString &text, std::optional<SnackAction> action = std::nullopt,
                      std::optional<Duration> shownFor = std::nullopt);
    void hideSnack();
    // Drops the waiting snack bars and hides the one shown now.
    void clearSnacks();
    SnackBar *currentSnack() const { return m_snack; }
    Clock &clock() const { return m_clock; }

Q_SIGNALS:
    // A layer opened or began to close.
    void layersChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    OverlayLayer *addLayer(OverlayLayer::Kind kind, QWidget *content, OverlayLayer::Settings settings);
    void showNextSnack();
    void placeSnack();

    Clock &m_clock;
    QList<QPointer<OverlayLayer>> m_layers;
    struct PendingSnack {
        QString text;
        std::optional<SnackAction> action;
        std::optional<Duration> shownFor{};
        std::optional<double> bottomInset{};
    };
    std::optional<double> m_snackBottom;
    std::deque<PendingSnack> m_snackQueue;
    QPointer<SnackBar> m_snack;
    Timer m_snackTimer;
};

// Opens a sheet through the widget's overlay host: at most maxWidth wide and
// centred, opening in 220 ms and closing in 160 ms (none under reduced
// motion). Absent when dismissed, or when no host is above the widget.
QCoro::Task<std::optional<QVariant>> showAdaptiveModalSheet(const QWidget *context, QWidget *content,
                                                            const SheetOptions &options = {});

} // namespace velmina
