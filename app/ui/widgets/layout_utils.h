#pragma once

#include "theme/velmina_theme.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QAbstractScrollArea;
class QLayout;
class QVariantAnimation;
class QWheelEvent;

namespace velmina {

// What a mouse wheel turn does to a horizontal list: the new offset, or
// none when the event should stay free for an outer area (Shift held, a
// sideways or empty turn, no room to scroll, or already at that end).
// Wheel deltas are positive away from the user (up); down moves forward.
std::optional<int> wheelToHorizontalOffset(int deltaX, int deltaY, bool shift, int value, int minimum, int maximum,
                                           int step);

// Applies a wheel event to a horizontal list: true when the event was used
// or must go on to the area around the list (it is then ignored).
bool applyWheelToHorizontal(QAbstractScrollArea *area, QWheelEvent *wheel);

// Whether the area scrolls sideways only: a single-row list flowing left to
// right, or an area whose vertical scroll bar is switched off.
bool isHorizontalScrollArea(const QAbstractScrollArea *area);

// Lets the vertical wheel scroll a horizontal list. At either end the
// event is ignored, so the area around the list scrolls instead.
class WheelToHorizontal : public QObject {
    Q_OBJECT
public:
    explicit WheelToHorizontal(QAbstractScrollArea *area);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QAbstractScrollArea> m_area;
};

// Keeps a vertical wheel turn over a control that the wheel would move (a
// slider, a sideways strip) for the page around it unless the control, or
// something inside it, has the keyboard focus: a page scrolled past it is
// never changed by the turn. `watched` is where the wheel lands (a scroll
// area's viewport), `owner` the control whose focus counts.
class WheelOnlyWhenFocused : public QObject {
    Q_OBJECT
public:
    explicit WheelOnlyWhenFocused(QWidget *owner, QWidget *watched = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_owner;
};

// Reports a widget's height after it changes, at most once per turn of the
// event loop and never during layout: the latest height, and nothing when
// it did not change.
class LayoutHeightReporter : public QObject {
    Q_OBJECT
public:
    LayoutHeightReporter(QWidget *watched, std::function<void(double)> onHeight);
    void setOnHeight(std::function<void(double)> onHeight) { m_onHeight = std::move(onHeight); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void report();
    QPointer<QWidget> m_watched;
    std::function<void(double)> m_onHeight;
    std::optional<double> m_reported;
    std::optional<double> m_measured;
    bool m_pending = false;
};

// The application's scroll behaviour on the desktop: a plain mouse wheel
// scrolls every horizontal list of the root's window (see WheelToHorizontal).
// Attached to the root widget.
class DesktopScrollBehavior : public QObject {
    Q_OBJECT
public:
    explicit DesktopScrollBehavior(QWidget *root);
    ~DesktopScrollBehavior() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_root;
};

// The system bars' style of the app: the status bar follows the sidebar and
// the navigation bar the page background. A desktop window has no system
// bars, so the style is only worked out, never applied. Attached to the root.
class VelminaSystemChrome : public QObject {
    Q_OBJECT
public:
    explicit VelminaSystemChrome(QWidget *root);
    SystemBarStyle style() const;

private:
    QWidget *m_root;
};

// Builds its one child from its size, again when the size changes or a
// rebuild is asked for. A rebuild asked for while it lays out (a child
// reacting to its new size) is honoured by one more layout afterwards
// instead of being lost. It asks for no size of its own.
class StableLayoutBuilder : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(StableLayoutBuilder *self, QSize constraints)>;
    explicit StableLayoutBuilder(Builder builder, QWidget *parent = nullptr);

    void markNeedsBuild();
    QWidget *child() const { return m_child; }
    bool inLayout() const { return m_inLayout; }
    bool followUpPending() const { return m_followUpPending; }

    QSize sizeHint() const override { return {0, 0}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void performLayout();

    Builder m_builder;
    QPointer<QWidget> m_child;
    std::optional<QSize> m_builtFor;
    bool m_needsBuild = true;
    bool m_inLayout = false;
    bool m_followUpPending = false;
};

// A box that follows its child's preferred size, animating each change.
struct AnimatedSizeOptions {
    std::chrono::milliseconds duration{250};
    QEasingCurve curve = QEasingCurve::OutCubic;
    Qt::Alignment alignment = Qt::AlignHCenter | Qt::AlignTop;
};

class VelminaAnimatedSize : public QWidget {
    Q_OBJECT
public:
    VelminaAnimatedSize(QWidget *child, AnimatedSizeOptions options, QWidget *parent = nullptr);
    // The child itself when the duration is zero (nothing ever animates),
    // else the child in an animated box.
    static QWidget *wrap(QWidget *child, AnimatedSizeOptions options);

    QSize sizeHint() const override { return m_current; }
    QSize minimumSizeHint() const override { return m_current; }
    bool animating() const;
    void finishAnimation();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void follow();
    void placeChild();

    QWidget *m_child;
    AnimatedSizeOptions m_options;
    QSize m_current;
    QSize m_target;
    QPointer<QVariantAnimation> m_animation;
};

// A box that shows its child at a share of the child's height: revealing
// and hiding run over a duration (none under reduced motion), the child
// keeping its own height, clipped and held at the top or the bottom edge.
// Fully hidden, the box itself is hidden, so its layout gives it no space.
class HeightReveal : public QWidget {
    Q_OBJECT
public:
    enum class Anchor { top, bottom };
    HeightReveal(QWidget *child, Anchor anchor, QWidget *parent = nullptr);

    // The state shown at once, without motion.
    void setRevealedNow(bool revealed);
    // Moves from the share shown now to the state asked for.
    void setRevealed(bool revealed, std::chrono::milliseconds duration, QEasingCurve curve);
    bool revealed() const { return m_target > 0; }
    double progress() const { return m_progress; }
    bool animating() const;
    void finishAnimation();
    QWidget *child() const { return m_child; }

    QSize sizeHint() const override;
    // It folds only its height: it is as narrow as its child can be.
    QSize minimumSizeHint() const override { return {m_child->minimumSizeHint().width(), sizeHint().height()}; }
    bool hasHeightForWidth() const override { return m_child->hasHeightForWidth(); }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    // The motion ended (or was skipped): revealed() is what shows now.
    void settled();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setProgress(double progress);
    void setShown(bool shown);
    void stopAnimation();
    void placeChild();
    // The child's own height at the box's width.
    int fullHeight() const;

    QWidget *m_child;
    Anchor m_anchor;
    double m_progress = 1.0;
    double m_target = 1.0;
    QPointer<QVariantAnimation> m_animation;
};

// Empties a layout that is about to be filled again. Its widgets leave the
// view at once and are deleted later, since a press on one of them may be
// what rebuilds it; a nested layout is emptied the same way. With markGone
// each widget and its children carry "gone" until they are deleted, for
// lookups by name that run before then.
enum class LayoutClear { hide, markGone };
void clearLayoutLater(QLayout *layout, LayoutClear how = LayoutClear::hide);

// A page's vertical scroll area: no frame, no sideways bar, and the page's
// own background showing through it.
QScrollArea *makePageScrollArea(const QString &objectName = {});

// A holder that centres `body`, at most `maxWidth` wide, as a wide window's
// page column; the holder paints no background of its own.
QWidget *centredColumnHolder(QWidget *body, int maxWidth = 720);

// The empty chat's greeting: inset 12 px at the sides and by the top inset,
// centred in the available height, scrolling when taller than it.
class EmptyChatGreetingViewport : public QScrollArea {
    Q_OBJECT
public:
    EmptyChatGreetingViewport(QWidget *column, int topInset, QWidget *parent = nullptr);
};

} // namespace velmina
