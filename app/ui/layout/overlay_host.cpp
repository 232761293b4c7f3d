/*
 * Puts modal layers (sheets, dialogs, menus, popups) and a queue of short messages over a root
 * widget. Each show call fills in a layer's settings, adds the layer to the host's list, opens it
 * and returns a task that waits on the layer's result. Inside a layer, one progress number from 0
 * to 1 drives the panel's place, the barrier's strength and the progress signal. `dismiss` may ask
 * the content first, while `close` does not ask: it completes the result, then plays the exit, and
 * the layer leaves the list when that ends. Messages run apart from layers, one bar at a time on a
 * timer.
 */
#include "ui/layout/overlay_host.h"

#include "theme/attached.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/layout/adaptive_modal_frame.h"
#include "ui/layout/countdown_ring.h"
#include "ui/layout/layer_dismiss_guard.h"
#include "ui/layout/menu_layout.h"
#include "ui/layout/snack_face.h"
#include "utils/async.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace velmina {

namespace {

// Whether the layer may go now: a content holding what the person typed is
// asked first (`LayerDismissGuard`), once at a time; while its question is
// out, another way out waits for that answer instead of asking again.
QCoro::Task<bool> mayGo(QPointer<OverlayLayer> layer)
{
    // A null layer gives a null guard, so the return below answers false for it and true for a
    // live layer that has no guard and is not closing.
    QPointer<LayerDismissGuard> guard = layer ? LayerDismissGuard::in(layer->content()) : nullptr;
    if (!guard)
        co_return layer && !layer->isClosing();
    if (guard->asking())
        co_return false;
    guard->setAsking(true);
    auto asking = guard->mayDismiss();
    const bool may = co_await std::move(asking);
    // The wait can outlive both the content and the layer, so each pointer is tested again. An
    // answer of true still counts for nothing if the layer began closing in the meantime.
    if (guard)
        guard->setAsking(false);
    co_return may && layer && !layer->isClosing();
}

// Takes the weak pointer by value, so that the coroutine holds its own copy and can tell when the
// layer was deleted during the question.
QCoro::Task<> dismissAsked(QPointer<OverlayLayer> layer)
{
    auto asking = mayGo(layer);
    if (co_await std::move(asking) && layer)
        layer->close();
}

constexpr int kDialogMargin = 24;
// A menu unfolds a little slower than it folds away.
constexpr Duration kMenuForward = std::chrono::milliseconds(260);
constexpr Duration kMenuReverse = std::chrono::milliseconds(170);
constexpr int kHandleArea = 22;

int toMillis(Duration d)
{
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// Gives a strip one pixel high along the view's bottom, in root coordinates. A view of 200x40 at
// (10, 100) gives left = (10, 140) and the strip (10, 139, 200, 1), whose bottom() + 1 is 140, the
// first row below the view. The root must be an ancestor of the view, as mapTo requires.
std::optional<QRect> bottomEdgeIn(const QWidget *view, const QWidget *root)
{
    if (!view || !root || !view->isVisible() || view->width() <= 0)
        return std::nullopt;
    const QPoint left = view->mapTo(root, QPoint(0, view->height()));
    return QRect(left.x(), left.y() - 1, view->width(), 1);
}

// The sheet's surface: rounded top corners, an optional drag handle, the
// caller's content below it. Dragged down far enough it dismisses.
class SheetPanel : public QWidget {
public:
    // No background: the theme's sheet colour, as the theme stands at each
    // paint (a theme switched while the sheet is open repaints it).
    SheetPanel(QWidget *child, std::optional<QColor> background, double radius, bool dragHandle)
        : m_child(child)
        , m_background(std::move(background))
        , m_radius(radius)
        , m_handle(dragHandle)
    {
        child->setParent(this);
        // Mouse events that neither the content nor the panel takes stop here instead of
        // travelling on to the frame and the layer.
        setAttribute(Qt::WA_NoMousePropagation);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // A content whose height depends on its width is asked for this width; otherwise its size
        // hint decides. The handle strip comes on top: a body of 300 with a handle makes 322.
        const int body = m_child->hasHeightForWidth() ? m_child->heightForWidth(width) : m_child->sizeHint().height();
        return top() + body;
    }
    QSize sizeHint() const override { return {m_child->sizeHint().width(), heightForWidth(m_child->sizeHint().width())}; }

protected:
    void resizeEvent(QResizeEvent *) override { m_child->setGeometry(0, top(), width(), height() - top()); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF r = rect();
        // The radius is capped at half the height, so the corners still fit a very low panel: a
        // radius of 28 on a height of 40 is drawn as 20.
        const double rad = std::min(m_radius, r.height() / 2);
        path.moveTo(r.left(), r.bottom() + 1);
        path.lineTo(r.left(), r.top() + rad);
        path.arcTo(QRectF(r.left(), r.top(), 2 * rad, 2 * rad), 180, -90);
        path.lineTo(r.right() + 1 - rad, r.top());
        path.arcTo(QRectF(r.right() + 1 - 2 * rad, r.top(), 2 * rad, 2 * rad), 90, -90);
        path.lineTo(r.right() + 1, r.bottom() + 1);
        path.closeSubpath();
        p.fillPath(path, m_background.value_or(themeOf(this).components.bottomSheet.background));
        if (m_handle) {
            p.setPen(Qt::NoPen);
            p.setBrush(themeOf(this).components.bottomSheet.dragHandle);
            // The bar is 4 high and starts at 9, which leaves 9 above and below it in the 22 of
            // kHandleArea. A change to one needs a change to the other.
            p.drawRoundedRect(QRectF((width() - 32) / 2.0, 9, 32, 4), 2, 2);
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // Global coordinates, because the panel itself can move under the pointer during the drag
        // and would carry local ones along.
        m_pressY = event->globalPosition().y();
        if (auto *frame = qobject_cast<AdaptiveModalFrame *>(parentWidget()))
            frame->beginHeightDrag();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        auto *frame = qobject_cast<AdaptiveModalFrame *>(parentWidget());
        if (m_pressY && frame)
            frame->dragHeight(event->globalPosition().y() - *m_pressY);
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        auto *frame = qobject_cast<AdaptiveModalFrame *>(parentWidget());
        if (!m_pressY || !frame)
            return;
        m_pressY.reset();
        // The frame decides whether the drag went far enough. The layer is then dismissed rather
        // than closed, so a guard in the content is still asked.
        if (frame->endHeightDrag())
            if (OverlayLayer *layer = OverlayLayer::enclosing(this))
                layer->dismiss();
    }

private:
    int top() const { return m_handle ? kHandleArea : 0; }

    QWidget *m_child;
    std::optional<QColor> m_background;
    double m_radius;
    bool m_handle;
    std::optional<double> m_pressY;
};

} // namespace

// ---- OverlayLayer ----------------------------------------------------------

namespace {

// The first field of the content a person can type into, in the order the
// content was built.
QWidget *firstTextField(const QWidget *content, const QWidget *layer)
{
    for (QWidget *w : content->findChildren<QWidget *>()) {
        // Visibility is judged relative to the layer, so a field on a hidden tab or page of the
        // content is passed over. The bit test accepts every policy that includes Tab and leaves
        // out fields that take focus by click alone.
        if (!w->isEnabled() || !w->isVisibleTo(layer) || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (auto *line = qobject_cast<QLineEdit *>(w); line && !line->isReadOnly())
            return w;
        if (auto *text = qobject_cast<QTextEdit *>(w); text && !text->isReadOnly())
            return w;
        if (auto *plain = qobject_cast<QPlainTextEdit *>(w); plain && !plain->isReadOnly())
            return w;
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(w); spin && !spin->isReadOnly())
            return w;
    }
    return nullptr;
}

} // namespace

// The layer becomes the content's parent and so its owner. A layer of kind sheet must be given an
// AdaptiveModalFrame as content, since layoutPanel uses m_frame for sheets without a check.
OverlayLayer::OverlayLayer(Kind kind, QWidget *content, Settings settings, QWidget *root)
    : QWidget(root)
    , m_kind(kind)
    , m_content(content)
    , m_settings(std::move(settings))
{
    setFocusPolicy(Qt::StrongFocus);
    content->setParent(this);
    if (auto *frame = qobject_cast<AdaptiveModalFrame *>(content))
        m_frame = frame;
    setGeometry(root->rect());
    // The anchor moves when it or any view that holds it moves or resizes.
    for (QWidget *w = m_settings.anchorView; w && w != root; w = w->parentWidget())
        w->installEventFilter(this);
}

bool OverlayLayer::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // A menu on its way out stays where it is. The event itself is not consumed and goes on to
        // the watched view.
        if (m_kind == Kind::menu && !m_closing)
            layoutPanel();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// With no view, or one that is hidden or has no width, the last anchor stays in force. The
// rectangle passed to showMenu is thus the fallback.
void OverlayLayer::followAnchorView()
{
    if (const std::optional<QRect> edge = bottomEdgeIn(m_settings.anchorView, parentWidget()))
        m_settings.anchor = *edge;
}

// The search starts at the widget itself, so a layer counts as enclosed by itself. The focus rule
// in OverlayHost relies on this when the layer holds the focus.
OverlayLayer *OverlayLayer::enclosing(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *layer = qobject_cast<OverlayLayer *>(const_cast<QWidget *>(w)))
            return layer;
    }
    return nullptr;
}

// A sheet's frame spans the whole layer, so its child is the real panel, moved from frame to layer
// coordinates. With the frame slid down to y = 120, a child at (100, 300) is reported at (100,
// 420). Using the frame's own rectangle would make presses beside the panel count as inside.
QRect OverlayLayer::panelRect() const
{
    if (m_frame)
        return m_frame->child()->geometry().translated(m_frame->pos());
    return m_content->geometry();
}

// Places the content for the current size and progress, and runs again on every animation step,
// resize and anchor change, so it must give the same result when repeated. Menus and popups ignore
// the progress here; whoever draws their unfolding has to follow progressChanged.
void OverlayLayer::layoutPanel()
{
    const QRect area = rect();
    const double hidden = 1.0 - m_progress;
    switch (m_kind) {
    case Kind::sheet: {
        // Unless the sheet is scroll controlled, it gets at most nine sixteenths of the height:
        // 800 gives 450. The limit and the geometry are set before the panel's height is read,
        // because the slide distance below depends on that height.
        m_frame->setMaxChildHeight(m_settings.scrollControlled ? area.height() : area.height() * 9 / 16);
        m_frame->setGeometry(area);
        const int panelHeight = m_frame->child()->height();
        // Moves the whole frame down by the hidden share of the panel: at progress 0.75 a panel of
        // 400 stands 100 too low, and at 0 it is entirely below the edge.
        m_frame->move(0, static_cast<int>(std::lround(hidden * panelHeight)));
        break;
    }
    case Kind::dialog: {
        const QRect room = area.adjusted(kDialogMargin, kDialogMargin, -kDialogMargin, -kDialogMargin);
        // The larger of hint and minimum width, but never more than the room. In an area 360 wide
        // the room is 312, so a content that wants 400 gets 312, and its height is then worked out
        // for that width.
        const int w = std::min(room.width(), std::max(m_content->sizeHint().width(), m_content->minimumWidth()));
        int h = m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : m_content->sizeHint().height();
        h = std::min(h, room.height());
        QRect r(0, 0, w, h);
        if (m_settings.enterScale < 1.0) {
            // Grows about its centre (past 1 for a moment on the way in).
            const double scale = m_settings.enterScale + (1.0 - m_settings.enterScale) * m_progress;
            // The content is really resized, not painted smaller, so it lays itself out at every
            // step. With enterScale 0.8 and a width of 300, progress 0.5 gives a scale of 0.9 and
            // 270; an overshoot to 1.1 gives 1.02 and 306.
            r.setSize(QSize(static_cast<int>(std::lround(w * scale)), static_cast<int>(std::lround(h * scale))));
            r.moveCenter(area.center());
            m_content->setGeometry(r);
            break;
        }
        r.moveCenter(area.center());
        // Without a scale the dialog rises into place from 24 below the centre: 12 are left at
        // progress 0.5.
        m_content->setGeometry(r.translated(0, static_cast<int>(std::lround(hidden * 24))));
        break;
    }
    case Kind::menu: {
        // The menu starts at the anchor's bottom edge; one that does not fit
        // below moves up, and one anchored in the right half lines up with
        // the anchor's right edge.
        followAnchorView();
        const QRect &anchor = m_settings.anchor;
        // QRect::bottom() is the last row inside the rectangle, so one is added to start at the
        // row after it. The anchor has no height of its own here, which leaves its bottom edge as
        // the line to place the menu against.
        const MenuLayout placement{QRectF(anchor.left(), anchor.bottom() + 1, anchor.width(), 0), {}, 0};
        const QSizeF room = placement.maxMenuSize(area.size());
        const QSize hint = m_content->sizeHint();
        const QSizeF menu(std::min<double>(hint.width(), room.width()), std::min<double>(hint.height(), room.height()));
        const QPointF at = placement.position(area.size(), menu);
        m_content->setGeometry(QRectF(at, menu).toRect());
        break;
    }
    case Kind::popup:
        // The caller's function runs at every layout, so it has to be cheap and depend on the area
        // it is given. Without one the content keeps its own geometry.
        if (m_settings.place)
            m_content->setGeometry(m_settings.place(area));
        break;
    }
}

void OverlayLayer::open()
{
    show();
    raise();
    // A part of the layer that took the keyboard as it showed keeps it; else
    // a layer that opens with a text field hands it the keyboard, so what a
    // person types goes in at once; otherwise the layer holds it, so Escape
    // closes the layer instead of reaching the page beneath.
    if (!isAncestorOf(window()->focusWidget())) {
        if (QWidget *field = firstTextField(m_content, this))
            field->setFocus(Qt::OtherFocusReason);
        else
            setFocus();
    }
    layoutPanel();
    runAnimation(1.0, m_settings.forward, nullptr);
}

// The way out for a person's gesture: it closes at once when nothing guards the content, else
// waits for the guard's answer without blocking. Code that already has a value, or that must not
// be refused, calls close() directly.
void OverlayLayer::dismiss()
{
    if (m_closing)
        return;
    if (!LayerDismissGuard::in(m_content)) {
        close();
        return;
    }
    spawnDetached(dismissAsked(QPointer(this)));
}

void OverlayLayer::close(std::optional<QVariant> value)
{
    if (m_closing)
        return;
    // Set before the signal, so that handlers of closing() already see this layer as gone
    // (topLayer skips it) and a second close() from one of them returns at once.
    m_closing = true;
    Q_EMIT closing();
    m_result->complete(std::move(value));
    // From here on clicks pass through to what lies below, while the layer is still fading out.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    runAnimation(0.0, m_settings.reverse, [this] {
        hide();
        // Sent while the layer still exists, because the host uses the pointer to take it off its
        // list. Deletion waits for the event loop, since this can run inside the animation's own
        // signal or, with a zero duration, inside close().
        Q_EMIT closed();
        deleteLater();
    });
}

void OverlayLayer::runAnimation(double to, Duration duration, std::function<void()> done)
{
    // Ends the running motion first, including its completion. Closing during the entrance
    // therefore jumps to fully open and leaves from there. The new callback has to be stored after
    // this line, or it would be run right here.
    finishAnimation();
    m_afterAnimation = std::move(done);
    // Under reduced motion the duration is zero: the end state and the callback both come before
    // this call returns.
    if (duration <= Duration::zero()) {
        setProgress(to);
        finishAnimation();
        return;
    }
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(m_progress);
    animation->setEndValue(to);
    animation->setDuration(toMillis(duration));
    const bool grows = m_kind == Kind::dialog && m_settings.enterScale < 1.0;
    // Going in slows down towards the end and going out speeds up. A dialog that grows uses
    // OutBack, which passes 1 before settling, so code that reads the progress must cope with
    // values above 1.
    animation->setEasingCurve(to > m_progress ? (grows ? QEasingCurve::OutBack : QEasingCurve::OutCubic)
                                              : QEasingCurve::InCubic);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setProgress(v.toDouble()); });
    connect(animation, &QVariantAnimation::finished, this, [this, to] {
        m_progress = to;
        finishAnimation();
    });
    m_animation = animation;
    // Its first step is now, not at the animation's first tick.
    setProgress(m_progress);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Layout, barrier and listeners are updated together here, so a new progress value should come in
// through this method.
void OverlayLayer::setProgress(double progress)
{
    m_progress = progress;
    layoutPanel();
    update();
    Q_EMIT progressChanged(progress, m_closing);
}

bool OverlayLayer::isAnimating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void OverlayLayer::finishAnimation()
{
    if (m_animation) {
        QVariantAnimation *running = m_animation;
        m_animation = nullptr;
        // Cut off before it is stopped, so that nothing the animation still emits can lead back
        // into this method.
        running->disconnect(this);
        const double end = running->endValue().toDouble();
        running->stop();
        setProgress(end);
    }
    // The callback is taken out of the member before it runs, so it runs once even if it ends up
    // here again or starts another animation.
    if (auto done = std::exchange(m_afterAnimation, {}))
        done();
}

void OverlayLayer::paintEvent(QPaintEvent *)
{
    QColor barrier = m_settings.barrierColor;
    if (barrier.alpha() == 0)
        return;
    // The clamp keeps a growing dialog's overshoot from darkening the barrier past its set colour.
    // A barrier of alpha 0.5 is drawn at 0.25 halfway in and at 0.5 for a progress of 1.05.
    barrier.setAlphaF(barrier.alphaF() * std::clamp(m_progress, 0.0, 1.0));
    QPainter(this).fillRect(rect(), barrier);
}

void OverlayLayer::mousePressEvent(QMouseEvent *event)
{
    // Accepted even when nothing is dismissed, so that a press on the barrier does not reach the
    // page beneath.
    event->accept();
    if (!panelRect().contains(event->position().toPoint()) && m_settings.barrierDismissible)
        dismiss();
}

void OverlayLayer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_settings.barrierDismissible)
            dismiss();
        // Escape stops here also when the layer may not be dismissed; otherwise it would travel up
        // to the parent and could act on the page.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OverlayLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPanel();
}

// ---- SnackBar --------------------------------------------------------------

SnackBar::SnackBar(const QString &text, std::optional<SnackAction> action, QWidget *root, Clock *clock)
    : QWidget(root)
    , m_label(new QLabel(this))
    , m_action(std::move(action))
{
    // The ring needs an action, a positive number of seconds and a clock. If one is missing the
    // bar shows without it, and the width sums below leave its room out.
    if (m_action && m_action->countdownSeconds > 0 && clock)
        m_countdown =
            new UndoCountdown(*clock, m_action->countdownSeconds, snackContentColor(root), this);
    const auto &style = themeOf(root).components.snackBar;
    // Keeps markup in a message from being interpreted: it appears as typed.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setText(text);
    m_label->setFont(style.text.font(textScalerOf(root).factor()));
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, snackContentColor(root));
    m_label->setPalette(pal);
    setAttribute(Qt::WA_NoMousePropagation);
}

QString SnackBar::text() const
{
    return m_label->text();
}

int SnackBar::actionWidth() const
{
    if (!m_action)
        return 0;
    // The 32 is 16 on either side of the label; paintSnackBarFace draws the text 16 in from the
    // right. A label 50 wide makes an action of 82.
    return QFontMetrics(m_label->font()).horizontalAdvance(m_action->label) + 32;
}

namespace {
// The ring sits 10 after the text and 2 before the action's button, whose
// label has a padding of 10; the action's rectangle holds 16 before it.
constexpr int kSnackRingGap = 2 + 10;
// Comes to the ring's size plus 6. The 16 is taken off because the ring reaches into the empty
// space before the label: it ends 12 before the text, which is 4 inside the action's rectangle.
constexpr int kSnackRingRoom = 10 + CountdownRing::kSize + kSnackRingGap - 16;
} // namespace

QRect SnackBar::actionRect() const
{
    if (!m_action)
        return {};
    return QRect(width() - actionWidth(), 0, actionWidth(), height());
}

int SnackBar::heightForWidth(int width) const
{
    // The same sum as in resizeEvent, and the two must stay equal, or the label would wrap at
    // another width than the one its height was measured for. With no action, a bar of 400 leaves
    // 368 for the text. Two lines of 20 then give 40 + 28 = 68, while one line gives 48, the least
    // height.
    const int textWidth = std::max(1, width - 32 - actionWidth() - (m_countdown ? kSnackRingRoom : 0));
    return std::max(48, m_label->heightForWidth(textWidth) + 28);
}

void SnackBar::resizeEvent(QResizeEvent *)
{
    const int ring = m_countdown ? kSnackRingRoom : 0;
    m_label->setGeometry(16, 14, std::max(1, width() - 32 - actionWidth() - ring), height() - 28);
    if (m_countdown)
        m_countdown->move(width() - actionWidth() + 16 - kSnackRingGap - CountdownRing::kSize,
                          (height() - CountdownRing::kSize) / 2);
}

QColor snackContentColor(const QWidget *context)
{
    const QColor set = themeOf(context).components.snackBar.foreground;
    // An invalid colour means the theme set none. Text and background fall back separately, to the
    // page's body and main text colours, which turns the bar into the page's colours reversed.
    return set.isValid() ? set : VelminaColors::of(context).bgBody;
}

QColor snackBackgroundColor(const QWidget *context)
{
    const QColor set = themeOf(context).components.snackBar.background;
    return set.isValid() ? set : VelminaColors::of(context).textMain;
}

void paintSnackBarFace(QPainter &p, const QRectF &rect, const QColor &background, double radius,
                       const QString &actionLabel, const QRectF &actionRect, const QFont &actionFont,
                       const QColor &foreground)
{
    // The painter is handed back as it came. An empty label means no action, and the action's
    // rectangle is then not used.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawRoundedRect(rect, radius, radius);
    if (!actionLabel.isEmpty()) {
        p.setPen(foreground);
        QFont font = actionFont;
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.drawText(actionRect.adjusted(0, 0, -16, 0), Qt::AlignVCenter | Qt::AlignRight, actionLabel);
    }
    p.restore();
}

void SnackBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintSnackBarFace(p, QRectF(rect()), snackBackgroundColor(this), themeOf(this).components.snackBar.radius,
                      m_action ? m_action->label : QString(), QRectF(actionRect()), m_label->font(),
                      snackContentColor(this));
}

void SnackBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_action && actionRect().contains(event->position().toPoint())) {
        // Copied out before the bar is hidden, because hideSnack schedules this bar for deletion
        // and may show the next one. The callback runs last, so a message it shows lines up behind
        // that one.
        auto onPressed = m_action->onPressed;
        if (OverlayHost *host = OverlayHost::of(this))
            host->hideSnack();
        if (onPressed)
            onPressed();
    }
}

// ---- OverlayHost -----------------------------------------------------------

OverlayHost::OverlayHost(QWidget *root, Clock &clock)
    : QObject(root)
    , m_clock(clock)
{
    root->installEventFilter(this);
    // The focus stays in the top layer, as in any modal window: a focused
    // row that a sheet's rebuild hides hands the focus on along the
    // window's chain, out of the layer into the page beneath, and Escape
    // pressed then would reach the page (going back there) instead of
    // closing the layer; Tab would wander there too.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        OverlayLayer *top = topLayer();
        // Focus that leaves for nowhere or for a widget outside the root is left alone; focus on a
        // page or in a lower layer is pulled back. The setFocus call raises this signal again, and
        // it ends there because the layer encloses itself.
        if (top && now && this->root()->isAncestorOf(now) && OverlayLayer::enclosing(now) != top)
            top->setFocus(Qt::OtherFocusReason);
    });
}

OverlayHost::~OverlayHost()
{
    // Completes what is still open, so that callers waiting on a layer are not left hanging when
    // the window goes. Layers are children of the same root and may already be deleted, hence the
    // check.
    for (const QPointer<OverlayLayer> &layer : m_layers) {
        if (layer)
            layer->result()->complete(std::nullopt);
    }
}

OverlayHost *OverlayHost::of(const QWidget *widget)
{
    return nearestAttached<OverlayHost>(widget);
}

QWidget *OverlayHost::root() const
{
    // Holds because the constructor takes a widget as parent; the host must not be moved to a
    // parent that is not one.
    return static_cast<QWidget *>(parent());
}

OverlayLayer *OverlayHost::addLayer(OverlayLayer::Kind kind, QWidget *content, OverlayLayer::Settings settings)
{
    auto *layer = new OverlayLayer(kind, content, std::move(settings), root());
    // Listed before it is opened: open() moves the focus, and the focus rule would otherwise still
    // take the layer below for the top one and pull the keyboard back to it.
    m_layers.append(layer);
    connect(layer, &OverlayLayer::closed, this, [this, layer] { m_layers.removeAll(layer); });
    // Tied to the start of closing, not its end, since topLayer and isTopMost stop counting a
    // layer at that moment.
    connect(layer, &OverlayLayer::closing, this, &OverlayHost::layersChanged);
    layer->open();
    Q_EMIT layersChanged();
    return layer;
}

QCoro::Task<std::optional<QVariant>> OverlayHost::showDialog(QWidget *content, const DialogOptions &options)
{
    const VelminaTheme &theme = themeOf(root());
    OverlayLayer::Settings s;
    s.barrierDismissible = options.barrierDismissible;
    s.barrierColor = options.barrierColor.value_or(theme.components.dialog.barrier);
    s.forward = reducedMotionDuration(root(), options.forward.value_or(Motion::dialogForward));
    s.reverse = reducedMotionDuration(root(), Motion::dialogReverse);
    s.enterScale = options.enterScale;
    // This function is not a coroutine itself: the layer is open and the options have been read
    // before it returns, so the references need to live no longer than the call. The other show
    // functions work the same way.
    return RouteResult::wait(addLayer(OverlayLayer::Kind::dialog, content, s)->result());
}

QCoro::Task<std::optional<QVariant>> OverlayHost::showSheet(QWidget *content, const SheetOptions &options)
{
    const VelminaTheme &theme = themeOf(root());
    // The nesting is layer, frame, panel, content. The panel finds the frame as its direct parent
    // when dragged, so nothing may be put between those two.
    auto *panel = new SheetPanel(content, options.backgroundColor,
                                 options.topRadius.value_or(theme.components.bottomSheet.topRadius),
                                 options.showDragHandle);
    auto *frame = new AdaptiveModalFrame(panel, options.maxWidth);
    frame->setDragExtent(options.dragExtent);
    OverlayLayer::Settings s;
    s.barrierDismissible = options.isDismissible;
    s.scrollControlled = options.isScrollControlled;
    s.barrierColor = options.barrierColor.value_or(theme.components.bottomSheet.barrier);
    s.forward = reducedMotionDuration(root(), Motion::sheetForward);
    s.reverse = reducedMotionDuration(root(), Motion::sheetReverse);
    return RouteResult::wait(addLayer(OverlayLayer::Kind::sheet, frame, s)->result());
}

QCoro::Task<std::optional<QVariant>> OverlayHost::showMenu(QWidget *content, const QRect &anchor,
                                                           QWidget *anchorView)
{
    OverlayLayer::Settings s;
    s.barrierDismissible = true;
    // An invisible barrier still takes the presses outside the menu, which is how a click
    // elsewhere folds it away.
    s.barrierColor = Qt::transparent;
    s.anchor = anchor;
    s.anchorView = anchorView;
    s.forward = reducedMotionDuration(root(), kMenuForward);
    s.reverse = reducedMotionDuration(root(), kMenuReverse);
    return RouteResult::wait(addLayer(OverlayLayer::Kind::menu, content, s)->result());
}

QCoro::Task<std::optional<QVariant>> OverlayHost::showPopup(QWidget *content,
                                                            std::function<QRect(const QRect &area)> place,
                                                            const QColor &barrierColor)
{
    OverlayLayer::Settings s;
    s.barrierDismissible = true;
    s.barrierColor = barrierColor;
    s.place = std::move(place);
    s.forward = reducedMotionDuration(root(), kMenuForward);
    s.reverse = reducedMotionDuration(root(), kMenuReverse);
    return RouteResult::wait(addLayer(OverlayLayer::Kind::popup, content, s)->result());
}

std::optional<QRect> OverlayHost::bottomEdgeOf(const QWidget *view) const
{
    return bottomEdgeIn(view, root());
}

// From the bottom layer to the top one, including those still playing their exit; topLayer leaves
// the latter out.
QList<OverlayLayer *> OverlayHost::layers() const
{
    QList<OverlayLayer *> out;
    for (const QPointer<OverlayLayer> &layer : m_layers) {
        if (layer)
            out.append(layer);
    }
    return out;
}

OverlayLayer *OverlayHost::topLayer() const
{
    for (auto it = m_layers.crbegin(); it != m_layers.crend(); ++it) {
        if (*it && !(*it)->isClosing())
            return *it;
    }
    return nullptr;
}

QCoro::Task<bool> OverlayHost::dismissAll()
{
    // The host can be deleted while a guard's question is out, so the loop goes through a weak
    // pointer and ends with false in that case.
    QPointer<OverlayHost> self(this);
    while (self) {
        // Looked up afresh each round: close() marks the layer as closing, so the next one down
        // comes up, and a layer opened during a question is handled too. Layers closed before one
        // refuses stay closed.
        QPointer<OverlayLayer> top = self->topLayer();
        if (!top)
            co_return true;
        if (!top->barrierDismissible())
            co_return false;
        auto asking = mayGo(top);
        if (!co_await std::move(asking))
            co_return false;
        if (top)
            top->close();
    }
    co_return false;
}

bool OverlayHost::isTopMost(const QWidget *widget) const
{
    const OverlayLayer *top = topLayer();
    // With no open layer this is true for any widget; otherwise it holds just for widgets inside
    // the top one.
    return !top || OverlayLayer::enclosing(widget) == top;
}

void OverlayHost::showSnack(const QString &text, std::optional<SnackAction> action, std::optional<Duration> shownFor,
                            std::optional<double> bottomInset)
{
    m_snackQueue.push_back({text, std::move(action), shownFor, bottomInset});
    if (!m_snack)
        showNextSnack();
}

void OverlayHost::replaceSnack(const QString &text, std::optional<SnackAction> action, std::optional<Duration> shownFor)
{
    // What was waiting is out of date once this is said; the bar on screen
    // closes at once (it has no closing motion to run) and this one follows.
    m_snackQueue.clear();
    m_snackQueue.push_back({text, std::move(action), shownFor});
    if (m_snack)
        hideSnack();
    else
        showNextSnack();
}

void OverlayHost::hideSnack()
{
    // The timer goes with its bar, so that an early hide cannot let the old timer cut the next
    // message short.
    m_snackTimer.reset();
    if (m_snack) {
        m_snack->hide();
        // Deletion is put off because the call can come from the bar's own mouse handler. The
        // pointer is cleared at once, as showNextSnack does nothing while it is set.
        m_snack->deleteLater();
        m_snack = nullptr;
    }
    showNextSnack();
}

void OverlayHost::clearSnacks()
{
    // Emptied first, since hideSnack brings up whatever is still waiting.
    m_snackQueue.clear();
    hideSnack();
}

void OverlayHost::showNextSnack()
{
    if (m_snack || m_snackQueue.empty())
        return;
    PendingSnack next = std::move(m_snackQueue.front());
    m_snackQueue.pop_front();
    m_snack = new SnackBar(next.text, std::move(next.action), root(), &m_clock);
    m_snackBottom = next.bottomInset;
    // Placed before it is shown, with this message's own bottom inset already stored, so it does
    // not appear somewhere else first. Layers opened later raise themselves and so come to lie
    // above the bar.
    placeSnack();
    m_snack->show();
    // Above the pages, below any open dialog or sheet.
    if (const QList<OverlayLayer *> open = layers(); !open.isEmpty())
        m_snack->stackUnder(open.first());
    else
        m_snack->raise();
    m_snackTimer = m_clock.singleShot(next.shownFor.value_or(Motion::snackShown), [this] { hideSnack(); });
}

void OverlayHost::placeSnack()
{
    if (!m_snack)
        return;
    const QMarginsF inset = themeOf(root()).components.snackBar.inset;
    const int width = std::max(1, root()->width() - static_cast<int>(inset.left() + inset.right()));
    // The height follows from the width because the text wraps, so a resize of the root has to
    // come through here. In a root of 400x800 with insets of 16 and a one-line bar of 48, the bar
    // is 368 wide and starts at y = 736.
    const int height = m_snack->heightForWidth(width);
    const int bottom = static_cast<int>(std::lround(m_snackBottom.value_or(inset.bottom())));
    m_snack->setGeometry(static_cast<int>(inset.left()), root()->height() - bottom - height, width, height);
}

bool OverlayHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == root() && event->type() == QEvent::Resize) {
        // Layers are plain children without a layout, so they are fitted to the root by hand; each
        // one's resize event then places its panel anew.
        for (OverlayLayer *layer : layers())
            layer->setGeometry(root()->rect());
        placeSnack();
    }
    return QObject::eventFilter(watched, event);
}

QCoro::Task<std::optional<QVariant>> showAdaptiveModalSheet(const QWidget *context, QWidget *content,
                                                            const SheetOptions &options)
{
    OverlayHost *host = OverlayHost::of(context);
    if (!host) {
        // The content is taken over in either case: by the sheet when there is a host, else
        // deleted here. The caller then gets a result that is already complete and has no value,
        // just as after a sheet dismissed without one, and must not use the content again.
        delete content;
        return RouteResult::wait([] {
            auto r = std::make_shared<RouteResult>();
            r->complete(std::nullopt);
            return r;
        }());
    }
    return host->showSheet(content, options);
}

} // namespace velmina
