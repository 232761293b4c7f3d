/*
 * Paints and drives an on/off switch whose value belongs to its owner, a settings row built around
 * that switch, and a tappable list card. Input ends in toggle(), which only hands the opposite
 * value to the callback; the owner answers with setValue(), and animateTo() then moves m_position,
 * the one number the thumb and the colours are painted from. The row leaves its inner switch
 * without focus or mouse input and forwards its own events to it, so one tap asks once. It also
 * moves its controls between two grid cells as width and text scale change. The card keeps no
 * value and turns press, key and context-menu events into two optional callbacks.
 */
#include "ui/widgets/velmina_switch.h"

#include "ui/widgets/switch_face.h"

#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/layout/screen_utils.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <chrono>

namespace velmina {

namespace {

// Thumb plus padding on both sides fills the track's height, 22 + 2 * 3 = 28, so the gap around
// the thumb is the same above, below and at the ends.
constexpr double kTrackWidth = 44;
constexpr double kTrackHeight = 28;
constexpr double kThumb = 22;
constexpr double kTrackPadding = 3;

bool isActivateKey(int key)
{
    // Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter, so both are
    // needed.
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

VelminaSwitch::VelminaSwitch(bool value, OnChanged onChanged, const QString &semanticLabel, QWidget *parent)
    : QWidget(parent)
    , m_value(value)
    , m_position(value ? 1 : 0)
{
    setObjectName(QStringLiteral("velmina_switch_control"));
    setAccessibleName(semanticLabel);
    setFixedSize(sizeHint());
    // Comes through the setter so that the focus policy and cursor match the callback from the
    // start.
    setOnChanged(std::move(onChanged));
}

void VelminaSwitch::setOnChanged(OnChanged onChanged)
{
    m_onChanged = std::move(onChanged);
    const bool enabled = isInteractive();
    // Each call overwrites the focus policy and the cursor, including values set on the switch
    // from outside.
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void VelminaSwitch::setValue(bool value)
{
    // m_value is the target, not what is drawn, so repeating the same value during an animation
    // doesn't restart it.
    if (value == m_value)
        return;
    m_value = value;
    animateTo(value ? 1 : 0);
}

QRectF VelminaSwitch::trackRect() const
{
    // Centres the track in the widget: at 48 × 44 it starts at x = 2, y = 8.
    return {(width() - kTrackWidth) / 2, (height() - kTrackHeight) / 2, kTrackWidth, kTrackHeight};
}

// Leaves m_value alone: with false it asks for true, and asks for true again until the owner calls
// setValue(). If the owner refuses, the thumb simply stays put.
void VelminaSwitch::toggle()
{
    if (m_onChanged)
        m_onChanged(!m_value);
}

void VelminaSwitch::animateTo(double target)
{
    // Two animations must not write m_position at once. Stopping the old one also deletes it, and
    // the QPointer then clears itself.
    if (m_animation)
        m_animation->stop();
    const Duration duration = reducedMotionDuration(this, std::chrono::milliseconds(160));
    // The cast drops fractions, so anything under a millisecond counts as 0 and takes the jump
    // below.
    const int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
    // A switch that isn't on screen takes its end position at once, so it doesn't slide when it is
    // first shown.
    if (ms <= 0 || !isVisible()) {
        m_position = target;
        update();
        return;
    }
    auto *animation = new QVariantAnimation(this);
    // Starts from where the thumb is now, so a change of value halfway doesn't jump: turned off at
    // 0.6, it runs from 0.6 to 0.
    animation->setStartValue(m_position);
    animation->setEndValue(target);
    animation->setDuration(ms);
    animation->setEasingCurve(QEasingCurve::OutQuint);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_position = v.toDouble();
        update();
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void paintVelminaSwitch(QPainter &p, const QRectF &track, double position, const SwitchLook &look)
{
    // Blends each channel, alpha included, in a straight line: t = 0 gives a, t = 1 gives b.
    const auto mix = [](const QColor &a, const QColor &b, double t) {
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                                a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
    };
    // Pen, brush and hints go back to the caller's on restore, while an opacity the caller has set
    // still applies to what is drawn here.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(mix(look.trackOff, look.trackOn, position));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The way the thumb's left edge can go. With a 44 wide track, padding 3 and thumb 22 it is 16,
    // so the edge runs from 3 to 19 and the thumb ends 3 short of the right side.
    const double travel = track.width() - 2 * look.padding - look.thumb;
    const QRectF thumb(track.left() + look.padding + travel * position, track.top() + (track.height() - look.thumb) / 2,
                       look.thumb, look.thumb);
    p.setPen(look.thumbBorder.isValid() ? QPen(look.thumbBorder, 0.7) : QPen(Qt::NoPen));
    p.setBrush(mix(look.thumbOff, look.thumbOn, position));
    p.drawEllipse(thumb);
    p.restore();
}

void VelminaSwitch::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Must be set before the painting below, since it multiplies every alpha: with an opaque muted
    // colour, the off track of a disabled switch ends at 0.45 * 0.45, about 0.2.
    p.setOpacity(isInteractive() ? 1.0 : 0.45);
    const QRectF track = trackRect();
    QColor off = colors.mutedText();
    off.setAlphaF(off.alphaF() * 0.45);
    paintVelminaSwitch(p, track, m_position,
                       {.trackOff = off, .trackOn = colors.accent, .thumbOff = colors.raised(),
                        .thumbOn = colors.onPrimary(), .thumbBorder = colors.border, .padding = kTrackPadding,
                        .thumb = kThumb});
    if (hasFocus()) {
        QColor ring = colors.accent;
        ring.setAlphaF(0.5);
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        // Growing the track by 2 on each side makes it 32 high, and the radius 14 + 2 = 16 keeps
        // the ring's ends fully round.
        p.drawRoundedRect(track.adjusted(-2, -2, 2, 2), kTrackHeight / 2 + 2, kTrackHeight / 2 + 2);
    }
}

void VelminaSwitch::mousePressEvent(QMouseEvent *event)
{
    // The whole 48 × 44 area answers, not only the track.
    m_pressed = event->button() == Qt::LeftButton && isInteractive();
    event->accept();
}

void VelminaSwitch::mouseReleaseEvent(QMouseEvent *event)
{
    // Clears the flag whatever happens next, so a press that ends outside the widget is cancelled
    // and can't count towards a later release.
    const bool wasPressed = std::exchange(m_pressed, false);
    event->accept();
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        toggle();
}

void VelminaSwitch::keyPressEvent(QKeyEvent *event)
{
    if (isActivateKey(event->key()) && isInteractive()) {
        event->accept();
        toggle();
        return;
    }
    // Other keys, and activation keys on a disabled switch, go to the base class, which lets them
    // travel on to the parent.
    QWidget::keyPressEvent(event);
}

// ---- switch row --------------------------------------------------------------

VelminaSwitchListTile::VelminaSwitchListTile(const QString &title, bool value, VelminaSwitch::OnChanged onChanged,
                                             const QString &subtitle, SemanticSettingsIcon *leading, QWidget *parent)
    : QWidget(parent)
{
    // Read before onChanged is moved into the switch further down; after the move it would no
    // longer tell.
    const bool enabled = static_cast<bool>(onChanged);
    setAccessibleName(title);
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setEnabled(true);
    auto *row = new QGridLayout(this);
    row->setContentsMargins(16, 4, 16, 4);
    row->setHorizontalSpacing(16);
    row->setVerticalSpacing(4);
    if (leading)
        row->addWidget(leading, 0, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = plainLabel(title, this);
    titleLabel->setWordWrap(true);
    applyTextStyle(titleLabel, [](const QWidget *w) {
        // A row that takes no input says so in its title.
        const VelminaColors &c = VelminaColors::of(w);
        return themeOf(w).textTheme.bodyLarge.withColor(w->isEnabled() ? c.textMain : c.textSec);
    });
    texts->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto *sub = plainLabel(subtitle, this);
        // Stays null for a row built without a subtitle, and setSubtitle() then does nothing.
        m_subtitle = sub;
        sub->setWordWrap(true);
        applyTextStyle(sub, [](const QWidget *w) {
            return themeOf(w).textTheme.bodyMedium.withColor(VelminaColors::of(w).textSec);
        });
        texts->addWidget(sub);
    }
    row->addLayout(texts, 0, 1);
    row->setColumnStretch(1, 1);
    // The switch and what stands before it: beside the texts, or on a line
    // of their own under them (stackWhenNarrow).
    // (A layout, not a widget: the switch and its neighbours stay the row's
    // own children.)
    m_controls = new QHBoxLayout;
    m_controls->setContentsMargins(0, 0, 0, 0);
    m_controls->setSpacing(16);
    // The switch's constructor picks its own focus policy from the callback, so NoFocus has to be
    // set after it.
    m_switch = new VelminaSwitch(value, std::move(onChanged), QString(), this);
    // The row speaks and answers for the switch: one node, one toggle.
    m_switch->setFocusPolicy(Qt::NoFocus);
    m_switch->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_controls->addWidget(m_switch, 0, Qt::AlignVCenter);
    row->addLayout(m_controls, 0, 2, Qt::AlignVCenter);
    setMinimumHeight(56);
}

void VelminaSwitchListTile::setSubtitle(const QString &subtitle)
{
    if (m_subtitle)
        m_subtitle->setText(subtitle);
}

void VelminaSwitchListTile::addBeforeSwitch(QWidget *widget)
{
    // Inserting at the switch's own index keeps the order of calls: adding A and then B gives A,
    // B, switch.
    m_controls->insertWidget(m_controls->indexOf(m_switch), widget, 0, Qt::AlignVCenter);
}

QRect VelminaSwitchListTile::controlsRect() const { return m_controls->geometry(); }

void VelminaSwitchListTile::setStackWhenNarrow(bool on)
{
    m_stackWhenNarrow = on;
    placeControls();
}

void VelminaSwitchListTile::placeControls()
{
    // Narrow and with text drawn large, the texts keep the row's width and
    // wrap; the controls go under them at the end.
    const bool stack = m_stackWhenNarrow && width() < kStackBelowWidth && textScaleOf(this) * 16 > 20;
    // Runs on every resize, show and reparenting, so the layout is touched only when the answer
    // changes. At width 300 a text scale of 1.3 gives 20.8 and stacks; 1.25 gives exactly 20 and
    // doesn't, nor does a width of 320.
    if (stack == m_stacked)
        return;
    m_stacked = stack;
    // The cast relies on the grid the constructor installed; giving the row another kind of layout
    // would break it.
    auto *row = static_cast<QGridLayout *>(layout());
    // Detaches the controls without deleting them. It has to come first, because a layout can't be
    // added while it still has a parent layout.
    row->removeItem(m_controls);
    if (stack)
        row->addLayout(m_controls, 1, 1, Qt::AlignRight | Qt::AlignVCenter);
    else
        row->addLayout(m_controls, 0, 2, Qt::AlignVCenter);
}

void VelminaSwitchListTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeControls();
}

bool VelminaSwitchListTile::event(QEvent *event)
{
    // The text scale lives on the window: it is known once the row is in it.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
        placeControls();
    return QWidget::event(event);
}

void VelminaSwitchListTile::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Needs no check for a callback, since toggle() does nothing without one.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_switch->toggle();
}

void VelminaSwitchListTile::keyPressEvent(QKeyEvent *event)
{
    // Checked here so that a row without a callback leaves the key to its parent instead of
    // swallowing it.
    if (isActivateKey(event->key()) && m_switch->isInteractive()) {
        event->accept();
        m_switch->toggle();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VelminaSwitchListTile::paintEvent(QPaintEvent *)
{
    if (!hasFocus())
        return;
    QPainter p(this);
    QColor focus = VelminaColors::of(this).accent;
    focus.setAlphaF(0.08);
    p.fillRect(rect(), focus);
}

// ---- list card ---------------------------------------------------------------

VelminaListCard::VelminaListCard(QWidget *child, std::function<void()> onTap, QMargins padding,
                                 std::function<void()> onLongPress, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
    , m_onLongPress(std::move(onLongPress))
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(padding);
    // The layout makes the child a child widget of the card, which then deletes it along with
    // itself.
    box->addWidget(child);
    if (m_onTap) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
}

void VelminaListCard::paintEvent(QPaintEvent *)
{
    if (!m_pressed && !hasFocus())
        return;
    QPainter p(this);
    QColor highlight = VelminaColors::of(this).accent;
    // Pressed wins when the card is both pressed and focused, so after a click the tint goes from
    // 0.06 to the focus tint of 0.08.
    highlight.setAlphaF(m_pressed ? 0.06 : 0.08);
    p.fillRect(rect(), highlight);
}

void VelminaListCard::mousePressEvent(QMouseEvent *event)
{
    // Without a tap action, or for another button, the base class lets the press pass to the
    // widget behind.
    if (event->button() != Qt::LeftButton || !m_onTap)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    update();
}

void VelminaListCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The press is cleared and a repaint asked for before the callback runs, so the pressed look
    // doesn't depend on what the callback does.
    const bool wasPressed = std::exchange(m_pressed, false);
    update();
    if (wasPressed && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void VelminaListCard::contextMenuEvent(QContextMenuEvent *event)
{
    // On a desktop the secondary click stands in for the long press.
    if (!m_onLongPress)
        return QWidget::contextMenuEvent(event);
    // Keeps the event from also opening a menu of an enclosing widget.
    event->accept();
    m_onLongPress();
}

void VelminaListCard::keyPressEvent(QKeyEvent *event)
{
    if (isActivateKey(event->key()) && m_onTap) {
        event->accept();
        m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace velmina
