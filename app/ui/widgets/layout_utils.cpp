#include "ui/widgets/layout_utils.h"

#include "theme/media_settings.h"
#include "theme/velmina_colors.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velmina {

std::optional<int> wheelToHorizontalOffset(int deltaX, int deltaY, bool shift, int value, int minimum, int maximum,
                                           int step)
{
    if (deltaX != 0 || deltaY == 0 || shift || maximum <= minimum)
        return std::nullopt;
    // Turning the wheel towards the user (negative delta) moves forward.
    const bool forward = deltaY < 0;
    if (forward ? value >= maximum : value <= minimum)
        return std::nullopt;
    // 120 units are one notch of the wheel.
    const int move = static_cast<int>(static_cast<long long>(-deltaY) * step / 120);
    return std::clamp(value + (move == 0 ? (forward ? 1 : -1) : move), minimum, maximum);
}

WheelToHorizontal::WheelToHorizontal(QAbstractScrollArea *area)
    : QObject(area)
    , m_area(area)
{
    area->viewport()->installEventFilter(this);
}

bool applyWheelToHorizontal(QAbstractScrollArea *area, QWheelEvent *wheel)
{
    QScrollBar *bar = area->horizontalScrollBar();
    const bool shift = wheel->modifiers().testFlag(Qt::ShiftModifier);
    const std::optional<int> offset =
        wheelToHorizontalOffset(wheel->angleDelta().x(), wheel->angleDelta().y(), shift, bar->value(),
                                bar->minimum(), bar->maximum(), bar->singleStep() * 3);
    if (!offset) {
        // Not ours: a vertical turn at the end goes to the outer area.
        if (wheel->angleDelta().x() == 0 && !shift) {
            wheel->ignore();
            return true;
        }
        return false;
    }
    bar->setValue(*offset);
    wheel->accept();
    return true;
}

bool isHorizontalScrollArea(const QAbstractScrollArea *area)
{
    if (auto *list = qobject_cast<const QListView *>(area))
        return list->flow() == QListView::LeftToRight && !list->isWrapping();
    return area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
        && area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
}

bool WheelToHorizontal::eventFilter(QObject *, QEvent *event)
{
    if (event->type() != QEvent::Wheel || !m_area)
        return false;
    return applyWheelToHorizontal(m_area, static_cast<QWheelEvent *>(event));
}

WheelOnlyWhenFocused::WheelOnlyWhenFocused(QWidget *owner, QWidget *watched)
    : QObject(owner)
    , m_owner(owner)
{
    // Nor does a turn give it the focus on its way past.
    if ((owner->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
        owner->setFocusPolicy(Qt::StrongFocus);
    (watched ? watched : owner)->installEventFilter(this);
}

bool WheelOnlyWhenFocused::eventFilter(QObject *, QEvent *event)
{
    if (event->type() != QEvent::Wheel || !m_owner)
        return false;
    auto *wheel = static_cast<QWheelEvent *>(event);
    // A sideways turn (a touchpad's, Shift held) is the control's own.
    if (wheel->angleDelta().y() == 0 || wheel->modifiers().testFlag(Qt::ShiftModifier))
        return false;
    // The window's own focus, kept while another window is active: a wheel
    // turned over a window in the background still goes where it points,
    // and the strip focused there is still the one the person chose.
    const QWidget *focus = m_owner->window()->focusWidget();
    if (focus && (focus == m_owner || m_owner->isAncestorOf(focus)))
        return false;
    // Ignored, the turn goes on to the page that holds the control.
    wheel->ignore();
    return true;
}

LayoutHeightReporter::LayoutHeightReporter(QWidget *watched, std::function<void(double)> onHeight)
    : QObject(watched)
    , m_watched(watched)
    , m_onHeight(std::move(onHeight))
{
    watched->installEventFilter(this);
    if (watched->isVisible()) {
        m_measured = watched->height();
        m_pending = true;
        QTimer::singleShot(0, this, [this] { report(); });
    }
}

bool LayoutHeightReporter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watched && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        m_measured = m_watched->height();
        if (!m_pending && m_measured != m_reported) {
            m_pending = true;
            QTimer::singleShot(0, this, [this] { report(); });
        }
    }
    return false;
}

void LayoutHeightReporter::report()
{
    m_pending = false;
    if (!m_watched || !m_measured || m_measured == m_reported)
        return;
    m_reported = m_measured;
    if (m_onHeight)
        m_onHeight(*m_reported);
}

// ---- desktop scrolling -------------------------------------------------------

DesktopScrollBehavior::DesktopScrollBehavior(QWidget *root)
    : QObject(root)
    , m_root(root)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

DesktopScrollBehavior::~DesktopScrollBehavior()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool DesktopScrollBehavior::eventFilter(QObject *watched, QEvent *event)
{
    // The wheel reaches a scroll area through its viewport first; a turn
    // handed on to the widgets around it is not a list's any more.
    if (event->type() != QEvent::Wheel || !watched->isWidgetType())
        return false;
    auto *viewport = static_cast<QWidget *>(watched);
    auto *area = qobject_cast<QAbstractScrollArea *>(viewport->parentWidget());
    if (!area || area->viewport() != viewport || viewport->window() != m_root->window()
        || !isHorizontalScrollArea(area))
        return false;
    return applyWheelToHorizontal(area, static_cast<QWheelEvent *>(event));
}

// ---- system chrome ---------------------------------------------------------

VelminaSystemChrome::VelminaSystemChrome(QWidget *root)
    : QObject(root)
    , m_root(root)
{
}

SystemBarStyle VelminaSystemChrome::style() const
{
    const VelminaColors &colors = VelminaColors::of(m_root);
    return overlayStyleFor(colors.sidebar(), colors.bgBody);
}

// ---- stable layout builder -------------------------------------------------

StableLayoutBuilder::StableLayoutBuilder(Builder builder, QWidget *parent)
    : QWidget(parent)
    , m_builder(std::move(builder))
{
    // Without a child it takes all the room it is given.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void StableLayoutBuilder::markNeedsBuild()
{
    if (m_inLayout && !m_followUpPending) {
        // Asked during its own layout: the layout running now has already
        // built, so one more runs once this turn of the event loop is done.
        m_followUpPending = true;
        QTimer::singleShot(0, this, [this] {
            m_followUpPending = false;
            performLayout();
        });
    }
    m_needsBuild = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

bool StableLayoutBuilder::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest && m_needsBuild && !m_inLayout)
        performLayout();
    return QWidget::event(event);
}

void StableLayoutBuilder::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    performLayout();
}

void StableLayoutBuilder::performLayout()
{
    if (m_inLayout)
        return;
    m_inLayout = true;
    const auto done = qScopeGuard([this] { m_inLayout = false; }); // also when the builder throws
    if ((m_needsBuild || m_builtFor != size()) && m_builder) {
        m_needsBuild = false;
        m_builtFor = size();
        QWidget *next = m_builder(this, size());
        if (next != m_child) {
            delete m_child;
            m_child = next;
            if (next) {
                next->setParent(this);
                next->show();
            }
        }
    }
    if (m_child)
        m_child->setGeometry(rect());
}

// ---- animated size -----------------------------------------------------------

VelminaAnimatedSize::VelminaAnimatedSize(QWidget *child, AnimatedSizeOptions options, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_options(std::move(options))
{
    child->setParent(this);
    m_current = m_target = child->sizeHint();
    placeChild();
}

QWidget *VelminaAnimatedSize::wrap(QWidget *child, AnimatedSizeOptions options)
{
    if (options.duration <= std::chrono::milliseconds::zero())
        return child;
    return new VelminaAnimatedSize(child, std::move(options));
}

bool VelminaAnimatedSize::animating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void VelminaAnimatedSize::finishAnimation()
{
    if (m_animation) {
        m_animation->stop();
        m_animation->deleteLater();
    }
    m_current = m_target;
    updateGeometry();
    placeChild();
}

bool VelminaAnimatedSize::event(QEvent *event)
{
    // A child whose preferred size changed asks its parent for a layout.
    if (event->type() == QEvent::LayoutRequest)
        follow();
    return QWidget::event(event);
}

void VelminaAnimatedSize::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChild();
}

void VelminaAnimatedSize::follow()
{
    const QSize target = m_child->sizeHint();
    if (target == m_target)
        return;
    m_target = target;
    if (m_animation) {
        m_animation->stop();
        m_animation->deleteLater();
    }
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(m_current);
    animation->setEndValue(target);
    animation->setDuration(int(m_options.duration.count()));
    animation->setEasingCurve(m_options.curve);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_current = value.toSize();
        updateGeometry();
        placeChild();
    });
    connect(animation, &QVariantAnimation::finished, this, [this] { finishAnimation(); });
    m_animation = animation;
    animation->start();
}

void VelminaAnimatedSize::placeChild()
{
    // The child keeps its own size while the box grows or shrinks around
    // it (what lies outside the box is clipped); a box stretched wider by
    // its layout gives the child the whole width.
    const QSize size(std::max(width(), m_target.width()), std::max(m_target.height(), 0));
    m_child->setGeometry(QStyle::alignedRect(layoutDirection(), m_options.alignment, size, rect()));
}

// ---- empty chat greeting -------------------------------------------------------

EmptyChatGreetingViewport::EmptyChatGreetingViewport(QWidget *column, int topInset, QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true); // the box is at least as tall as the viewport
    viewport()->setAutoFillBackground(false);
    auto *box = new QWidget;
    auto *centred = new QVBoxLayout(box);
    centred->setContentsMargins(12, topInset, 12, 0);
    centred->addStretch(1);
    centred->addWidget(column);
    centred->addStretch(1);
    setWidget(box);
    box->setAutoFillBackground(false); // after setWidget, which turns it on
}

void clearLayoutLater(QLayout *layout, LayoutClear how)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            if (how == LayoutClear::markGone) {
                w->setProperty("gone", true);
                for (QWidget *child : w->findChildren<QWidget *>())
                    child->setProperty("gone", true);
            }
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearLayoutLater(inner, how);
        }
        delete item;
    }
}

QScrollArea *makePageScrollArea(const QString &objectName)
{
    auto *scroll = new QScrollArea;
    if (!objectName.isEmpty())
        scroll->setObjectName(objectName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

QWidget *centredColumnHolder(QWidget *body, int maxWidth)
{
    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    body->setMaximumWidth(maxWidth);
    centre->addStretch(1);
    centre->addWidget(body, 1000);
    centre->addStretch(1);
    return holder;
}

// ---- height reveal -----------------------------------------------------------

HeightReveal::HeightReveal(QWidget *child, Anchor anchor, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_anchor(anchor)
{
    child->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    placeChild();
}

int HeightReveal::fullHeight() const
{
    const int w = width();
    return m_child->hasHeightForWidth() && w > 0 ? m_child->heightForWidth(w) : m_child->sizeHint().height();
}

int HeightReveal::heightForWidth(int width) const
{
    return int(std::ceil(m_child->heightForWidth(width) * m_progress));
}

QSize HeightReveal::sizeHint() const
{
    return {m_child->sizeHint().width(), int(std::ceil(fullHeight() * m_progress))};
}

bool HeightReveal::animating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void HeightReveal::stopAnimation()
{
    if (!m_animation)
        return;
    QVariantAnimation *running = m_animation;
    m_animation = nullptr;
    running->disconnect(this);
    running->stop();
    running->deleteLater();
}

void HeightReveal::setRevealedNow(bool revealed)
{
    stopAnimation();
    m_target = revealed ? 1.0 : 0.0;
    setProgress(m_target);
    Q_EMIT settled();
}

void HeightReveal::setRevealed(bool revealed, std::chrono::milliseconds duration, QEasingCurve curve)
{
    const double target = revealed ? 1.0 : 0.0;
    if (target == m_target && (animating() || m_progress == target))
        return;
    const auto wanted = std::chrono::duration_cast<std::chrono::milliseconds>(reducedMotionDuration(this, duration));
    if (wanted.count() <= 0) {
        setRevealedNow(revealed);
        return;
    }
    stopAnimation();
    m_target = target;
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(m_progress);
    animation->setEndValue(target);
    // A reversal part of the way takes its share of the time.
    animation->setDuration(std::max(1, int(std::lround(double(wanted.count()) * std::abs(target - m_progress)))));
    animation->setEasingCurve(curve);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setProgress(v.toDouble()); });
    connect(animation, &QVariantAnimation::finished, this, [this] {
        setProgress(m_target);
        Q_EMIT settled();
    });
    m_animation = animation;
    if (revealed)
        setShown(true);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void HeightReveal::finishAnimation()
{
    stopAnimation();
    setProgress(m_target);
    Q_EMIT settled();
}

void HeightReveal::setProgress(double progress)
{
    m_progress = std::clamp(progress, 0.0, 1.0);
    // Hidden only once the motion has ended there, so a layout gives the
    // box no room (not even its spacing).
    setShown(m_progress > 0 || animating());
    updateGeometry();
    placeChild();
}

void HeightReveal::setShown(bool shown)
{
    if (parentWidget()) {
        setVisible(shown);
        return;
    }
    // Not yet in a window: shown now, the box would open a window of its
    // own and take the main window's activation (and its focus) away. It is
    // shown with the layout it goes into, unless it was hidden.
    if (!shown)
        hide();
    else
        setAttribute(Qt::WA_WState_ExplicitShowHide, false);
}

bool HeightReveal::event(QEvent *event)
{
    // The child's own height changed (its text, its chips wrapping).
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeChild();
    }
    return QWidget::event(event);
}

void HeightReveal::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChild();
}

void HeightReveal::placeChild()
{
    const int full = fullHeight();
    const int top = m_anchor == Anchor::bottom ? height() - full : 0;
    m_child->setGeometry(0, top, width(), full);
}

} // namespace velmina
