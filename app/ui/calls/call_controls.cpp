/*
 * Draws the buttons, status pieces and backdrop of a call and lays labelled controls out in rows.
 * Callers push looks in through setters, while the time label and the voice avatar pull their
 * values from AppState whenever it signals a change. The two round icon buttons share one scheme:
 * a new look or enabled state goes through retarget(), which keeps old and new colours, and
 * paintEvent() mixes them by the progress of a ClockTween from setClock(). The size hints repeat
 * the margins and gaps used in painting, so both have to change together.
 */
#include "ui/calls/call_controls.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/calls/calls_state.h"
#include "theme/color_utils.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/glass/clock_tween.h"
#include "ui/glass/motion_loop.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/winter/art/winter_art.h"
#include "ui/winter/winter_header_garland.h"
#include "ui/winter/winter_theme_scope.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmina {

namespace {

double easeInOutQuart(double t)
{
    // Both halves meet at 0.5, so the curve has no jump: t = 0.25 gives 8 / 256, about 0.03, and t
    // = 0.75 gives about 0.97.
    return t < 0.5 ? 8 * t * t * t * t : 1 - std::pow(-2 * t + 2, 4) / 2;
}

// Multiplies the alpha the colour already has instead of replacing it, so 0.5 on a half
// transparent colour leaves 0.25. A factor outside 0 to 1 is clamped first.
QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0) * colour.alphaF()));
    return colour;
}

QColor mixColours(const QColor &from, const QColor &to, double t)
{
    // An invalid start colour means that nothing has been shown yet. Returning the target makes a
    // button's first look appear at once instead of fading in from black.
    if (!from.isValid())
        return to;
    const auto mix = [t](float a, float b) { return a + (b - a) * static_cast<float>(t); };
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

constexpr Duration kButtonColourMotion = std::chrono::milliseconds(160);

QFont callFont(const QWidget *widget, double px, int weight)
{
    QFont font = widget->font();
    // The text scale is applied before rounding, so 13 px at a scale of 1.5 gives 19.5 and then
    // 20. The floor of 1 is there because Qt rejects pixel sizes of zero or less.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(px * textScaleOf(widget)))));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

} // namespace

bool callShowsDuration(CallPhase phase)
{
    // A minimised call is still running, so it keeps its time; in other phases CallTimeText falls
    // back to the status text.
    return phase == CallPhase::connected || phase == CallPhase::minimized;
}

// ---- rows

double callControlDefaultItemWidth(double textScale)
{
    return 112 * textScale;
}

// Finds how many columns fit, then spreads the children evenly over the rows that needs. With a
// gap of 8, a width of 360 and items of 112, there is room for floor(368 / 120) = 3 columns. Four
// children then take 2 rows of 2, not 3 and 1, and the items grow to (360 - 8) / 2 = 176.
CallControlsRows callControlsRows(int children, double available, double itemWidth)
{
    CallControlsRows rows;
    // Leaves the result at its defaults, which also keeps rows.rows from being a zero divisor
    // below. Callers recognise this case by rows == 0.
    if (children <= 0)
        return rows;
    const double gap = kCallControlsGap;
    // The extra gap in the numerator stands for the one the last column does not need. At least
    // one column is kept even if an item is wider than the space; the item then shrinks to the
    // available width.
    rows.columns = std::max(1, static_cast<int>(std::floor((available + gap) / (itemWidth + gap))));
    rows.rows = (children + rows.columns - 1) / rows.columns;
    // Rounding up here never exceeds the columns that fit, because the row count was itself
    // rounded up from them.
    rows.perRow = (children + rows.rows - 1) / rows.rows;
    rows.itemWidth = (available - (rows.perRow - 1) * gap) / rows.perRow;
    return rows;
}

VelminaCallControlsLayout::VelminaCallControlsLayout(std::optional<double> itemWidth, QWidget *parent)
    : QWidget(parent)
    , m_itemWidth(itemWidth)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask heightForWidth(), and wrapped rows would not
    // get their extra height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void VelminaCallControlsLayout::addControl(QWidget *control)
{
    control->setParent(this);
    m_controls.emplace_back(control);
    // setParent() hides a widget, even one that was visible before, so it has to be shown again.
    control->show();
    updateGeometry();
    place();
}

CallControlsRows VelminaCallControlsLayout::rowsFor(double width) const
{
    // The default width grows with the text, so larger text leads to fewer columns: 112 at a scale
    // of 1 becomes 168 at 1.5. A width given to the constructor is used as it is, without scaling.
    const double item = m_itemWidth.value_or(callControlDefaultItemWidth(textScaleOf(this)));
    return callControlsRows(static_cast<int>(m_controls.size()), width, item);
}

int VelminaCallControlsLayout::rowHeight() const
{
    int height = 0;
    // The tallest control sets the height for every row. Entries are guarded pointers, so a
    // control destroyed elsewhere reads as null and is skipped here.
    for (const QPointer<QWidget> &control : m_controls)
        if (control)
            height = std::max(height, control->sizeHint().height());
    return height;
}

QSize VelminaCallControlsLayout::sizeHint() const
{
    if (m_controls.empty())
        return {0, 0};
    const double item = m_itemWidth.value_or(callControlDefaultItemWidth(textScaleOf(this)));
    const int n = static_cast<int>(m_controls.size());
    // Asks for room for a single row. Rounding up matters: a width cut down by a fraction of a
    // pixel would make callControlsRows() fit one column less and wrap.
    const int width = static_cast<int>(std::ceil(n * item + (n - 1) * kCallControlsGap));
    return {width, heightForWidth(width)};
}

int VelminaCallControlsLayout::heightForWidth(int width) const
{
    const CallControlsRows rows = rowsFor(width);
    if (rows.rows == 0)
        return 0;
    return rows.rows * rowHeight() + static_cast<int>((rows.rows - 1) * kCallControlsGap);
}

void VelminaCallControlsLayout::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void VelminaCallControlsLayout::place()
{
    const CallControlsRows rows = rowsFor(width());
    if (rows.rows == 0)
        return;
    const int height = rowHeight();
    const int n = static_cast<int>(m_controls.size());
    for (int i = 0; i < n; ++i) {
        // A destroyed control still counts in n and keeps its slot, so the others do not move up
        // to fill the gap.
        QWidget *control = m_controls[static_cast<std::size_t>(i)];
        if (!control)
            continue;
        const int row = i / rows.perRow;
        const int column = i % rows.perRow;
        // The last row may be short and is centred by its own width. Seven controls at four per
        // row give min(4, 7 - 4) = 3 in the second row, whose left edge moves in by half an item
        // and half a gap.
        const int inRow = std::min(rows.perRow, n - row * rows.perRow);
        const double rowWidth = inRow * rows.itemWidth + (inRow - 1) * kCallControlsGap;
        const double left = (width() - rowWidth) / 2 + column * (rows.itemWidth + kCallControlsGap);
        control->setGeometry(QRectF(left, row * (height + kCallControlsGap), rows.itemWidth, height).toRect());
    }
}

// ---- the labelled control

VelminaCallControl::VelminaCallControl(VelminaIcon icon, const QString &label, bool active, bool danger, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_active(active)
    , m_danger(danger)
{
    setText(label);
    setToolTip(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    // A danger control is a plain push action with no on or off state. The others are checkable,
    // so that accessibility tools can report the state.
    if (!danger) {
        setCheckable(true);
        setChecked(active);
    }
}

void VelminaCallControl::setActive(bool on)
{
    // Painting goes by m_active, not by isChecked(). A click toggles the checked state by itself,
    // but the colour waits until the owner calls setActive() with the real state, which also
    // brings the checked state back in line.
    m_active = on;
    if (!m_danger)
        setChecked(on);
    update();
}

bool VelminaCallControl::rowForm() const
{
    // With linear scaling this is reached at a text scale of 1.5. From there the label stands
    // beside the icon instead of below it; sizeHint() and paintEvent() both ask here so that they
    // agree on the form.
    return textScalerOf(this).scale(13) >= 19.5;
}

QColor VelminaCallControl::colour() const
{
    const VelminaColors &colors = VelminaColors::of(this);
    // Danger wins over active, so a danger control looks the same whatever setActive() was given.
    return m_danger ? colors.danger() : m_active ? colors.accent : colors.textSec;
}

QSize VelminaCallControl::sizeHint() const
{
    const QFontMetrics metrics(callFont(this, 13, 500));
    // Leaves room for a taller line than the font reports: a height of 18 becomes 20.25 and is
    // rounded up to 21. The stacked form is then 8 + 44 + 4 + 21 = 77 high, the row form 8 + 44 =
    // 52.
    const int line = static_cast<int>(std::ceil(metrics.height() * 1.35 / 1.2));
    if (rowForm())
        return {8 + 44 + 8 + metrics.horizontalAdvance(text()), 8 + std::max(44, line)};
    return {8 + std::max(44, metrics.horizontalAdvance(text())), 8 + 44 + 4 + line};
}

void VelminaCallControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor c = colour();
    if (underMouse() || hasFocus()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(c, 0.08));
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
    }
    // The 4 px on each side are the 8 in sizeHint(). The layout may hand out cells narrower than
    // the hint, which is why the label is elided to the space left.
    const QRectF inner = QRectF(rect()).adjusted(4, 4, -4, -4);
    painter.setFont(callFont(this, 13, 500));
    painter.setPen(c);
    if (rowForm()) {
        const QRectF box(inner.left(), inner.center().y() - 22, 44, 44);
        VelminaIcons::paint(painter, QRectF(box.center() - QPointF(12, 12), QSizeF(24, 24)), m_icon, c);
        painter.drawText(QRectF(box.right() + 8, inner.top(), inner.right() - box.right() - 8, inner.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, painter.fontMetrics().elidedText(text(), Qt::ElideRight,
                                                                                            static_cast<int>(inner.right() - box.right() - 8)));
    } else {
        const QRectF box(inner.center().x() - 22, inner.top(), 44, 44);
        VelminaIcons::paint(painter, QRectF(box.center() - QPointF(12, 12), QSizeF(24, 24)), m_icon, c);
        painter.drawText(QRectF(inner.left(), box.bottom() + 4, inner.width(), inner.bottom() - box.bottom() - 4),
                         Qt::AlignHCenter | Qt::AlignTop,
                         painter.fontMetrics().elidedText(text(), Qt::ElideRight, static_cast<int>(inner.width())));
    }
}

// ---- answer and decline

CallActionButton::CallActionButton(VelminaIcon icon, QColor colour, const QString &label, bool pulse, Clock &clock,
                                   PerformanceSettings *performance, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_colour(colour)
    , m_pulse(pulse)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    // The loop exists only for a pulsing button, so other methods have to test m_loop before using
    // it.
    if (pulse) {
        m_loop = new MotionLoop(this, clock, performance, std::chrono::seconds(1));
        m_loop->setReverse(true);
        connect(m_loop, &MotionLoop::valueChanged, this, qOverload<>(&QWidget::update));
    }
}

void CallActionButton::setColours(QColor colour, QColor labelColour)
{
    // The icon's colour is not passed in: paintEvent() derives it from this fill. An invalid label
    // colour falls back to the theme's main text colour.
    m_colour = colour;
    m_labelColour = labelColour;
    update();
}

double CallActionButton::scale() const
{
    // A disabled button is drawn at its plain size at once, wherever the loop stood.
    if (!m_loop || !isEnabled())
        return 1.0;
    // The circle grows by at most a tenth for loop values from 0 to 1. Half way the easing gives
    // 0.5, so the scale is 1.05 and the radius of 32 becomes 33.6.
    return 1.0 + 0.1 * easeInOutQuart(m_loop->value());
}

bool CallActionButton::rowForm() const
{
    return textScalerOf(this).scale(14) >= 21;
}

QRectF CallActionButton::circleRect() const
{
    if (rowForm())
        return {0, (height() - 64) / 2.0, 64, 64};
    return {(width() - 64) / 2.0, 0, 64, 64};
}

QSize CallActionButton::sizeHint() const
{
    const QFontMetrics metrics(callFont(this, 14, 400));
    const int line = static_cast<int>(std::ceil(metrics.height() * 1.4 / 1.2));
    if (rowForm())
        return {64 + 12 + metrics.horizontalAdvance(text()), 64};
    return {std::max(64, metrics.horizontalAdvance(text())), 64 + 12 + line};
}

void CallActionButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && m_loop)
        m_loop->setEnabled(isEnabled());
}

void CallActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before save(), so the restore() further down keeps it and the label is dimmed along with
    // the circle.
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    const QRectF circle = circleRect();
    const double s = scale();
    painter.save();
    // Moving the origin to the circle's centre makes it grow evenly to all sides. The restore()
    // before the text keeps the label from pulsing too.
    painter.translate(circle.center());
    painter.scale(s, s);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_colour);
    painter.drawEllipse(QPointF(), 32, 32);
    VelminaIcons::paint(painter, QRectF(-14, -14, 28, 28), m_icon, readableTextOn(m_colour));
    painter.restore();
    painter.setFont(callFont(this, 14, 400));
    painter.setPen(m_labelColour.isValid() ? m_labelColour : VelminaColors::of(this).textMain);
    if (rowForm())
        painter.drawText(QRectF(circle.right() + 12, 0, width() - circle.right() - 12, height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
    else
        painter.drawText(QRectF(0, circle.bottom() + 12, width(), height() - circle.bottom() - 12),
                         Qt::AlignHCenter | Qt::AlignTop, text());
}

// ---- the control bar's button

CallControlButton::CallControlButton(const QString &label, VelminaIcon icon, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
{
    setAccessibleName(label);
    setToolTip(label);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(56, 56);
}

void CallControlButton::setLook(const QString &label, VelminaIcon icon, bool active, bool danger, bool compact)
{
    setAccessibleName(label);
    setToolTip(label);
    m_icon = icon;
    m_active = active;
    m_danger = danger;
    m_compact = compact;
    // The face is drawn 4 px smaller than the button, 44 or 52 across, which leaves 2 px around it
    // for the outline.
    setFixedSize(compact ? QSize(48, 48) : QSize(56, 56));
    // Has to come after the fields are set, since fill() and iconColour() read them to find the
    // new target.
    retarget();
}

void CallControlButton::setClock(Clock &clock)
{
    // Starts at 1.0, the end of a fade, so the button rests in its current colours. A button that
    // never gets a clock also counts as being at 1.0 and changes colour without a fade.
    m_motion = new ClockTween(clock, 1.0, QEasingCurve::InOutCubic, this);
    connect(m_motion, &ClockTween::valueChanged, this, qOverload<>(&QWidget::update));
}

void CallControlButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        retarget();
}

// Starts a fade to the colours of the present state from whatever is on screen, so a change during
// a running fade does not jump. Turning back half way between white and black, for example, starts
// from the grey in between.
void CallControlButton::retarget()
{
    const QColor fillNow = fill();
    const QColor iconNow = iconColour();
    // With the targets unchanged a running fade goes on undisturbed; repeated calls with the same
    // look would otherwise restart it.
    if (fillNow == m_toFill && iconNow == m_toIcon)
        return;
    const double t = m_motion ? m_motion->value() : 1.0;
    // The order matters: the shown mix needs the old targets and the old progress, so it is taken
    // before the targets are replaced and the tween is rewound.
    m_fromFill = mixColours(m_fromFill, m_toFill, t);
    m_fromIcon = mixColours(m_fromIcon, m_toIcon, t);
    m_toFill = fillNow;
    m_toIcon = iconNow;
    if (m_motion) {
        // From where it stands now to the new colours.
        m_motion->animateTo(0.0, Duration::zero());
        m_motion->animateTo(1.0, reducedMotionDuration(this, kButtonColourMotion));
    }
    update();
}

QColor CallControlButton::fill() const
{
    const VelminaColors &colors = VelminaColors::of(this);
    // Disabled comes before danger, and danger before active. iconColour() tests in the same
    // order; if the two differed, an icon could land on a fill it was not chosen for.
    if (!isEnabled())
        return colors.input();
    if (m_danger)
        return colors.danger();
    return m_active ? colors.accent : colors.surface;
}

QColor CallControlButton::iconColour() const
{
    const VelminaColors &colors = VelminaColors::of(this);
    if (!isEnabled())
        return withAlpha(colors.textSec, 0.45);
    if (m_danger)
        return themeOf(this).scheme.onError;
    return m_active ? colors.onPrimary() : colors.textMain;
}

QSize CallControlButton::sizeHint() const
{
    return m_compact ? QSize(48, 48) : QSize(56, 56);
}

void paintCallControlFace(QPainter &painter, const QRectF &circle, const QColor &fill, std::optional<QColor> edge,
                          const VelminaIcon &icon, double iconSize, const QColor &ink)
{
    // Saving and restoring leaves the caller's pen, brush and render hints as they were. With no
    // edge colour the circle has no outline.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(edge ? QPen(*edge, 1) : QPen(Qt::NoPen));
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    VelminaIcons::paint(painter, QRectF(circle.center() - QPointF(iconSize / 2, iconSize / 2), QSizeF(iconSize, iconSize)),
                        icon, ink);
    painter.restore();
}

void CallControlButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double diameter = m_compact ? 44 : 52;
    const QRectF circle(QPointF(width() / 2.0 - diameter / 2, height() / 2.0 - diameter / 2), QSizeF(diameter, diameter));
    std::optional<QColor> edge;
    // Just the enabled danger button goes without an outline; once disabled it takes the neutral
    // fill and gets the outline back.
    if (!m_danger || !isEnabled())
        edge = withAlpha(VelminaColors::of(this).border, 0.18);
    const double t = m_motion ? m_motion->value() : 1.0;
    // The target is asked for afresh instead of read from m_toFill, so a repaint after a theme
    // change shows the new colours even if retarget() has not run.
    paintCallControlFace(painter, circle, mixColours(m_fromFill, fill(), t), edge, m_icon, m_compact ? 22 : 26,
                         mixColours(m_fromIcon, iconColour(), t));
}

// ---- the bubble's button

MiniCallControlButton::MiniCallControlButton(const QString &label, QWidget *parent)
    : QAbstractButton(parent)
{
    setAccessibleName(label);
    setToolTip(label);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(36, 36);
}

void MiniCallControlButton::setLook(VelminaIcon icon, QColor iconColour, std::optional<QColor> background)
{
    m_icon = icon;
    m_iconColour = iconColour;
    m_background = background;
    retarget();
}

void MiniCallControlButton::setClock(Clock &clock)
{
    m_motion = new ClockTween(clock, 1.0, QEasingCurve::InOutCubic, this);
    connect(m_motion, &ClockTween::valueChanged, this, qOverload<>(&QWidget::update));
}

void MiniCallControlButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        retarget();
}

QColor MiniCallControlButton::shownIconColour() const
{
    // Disabling replaces the colour given to setLook() instead of dimming it, and enabling brings
    // it back, as m_iconColour is left untouched.
    return isEnabled() ? m_iconColour : withAlpha(VelminaColors::of(this).textSec, 0.45);
}

void MiniCallControlButton::retarget()
{
    const QColor fillNow = fill();
    const QColor iconNow = shownIconColour();
    if (fillNow == m_toFill && iconNow == m_toIcon)
        return;
    // Same order as in CallControlButton::retarget(): read the progress, freeze the mix on screen,
    // and only then set new targets and rewind.
    const double t = m_motion ? m_motion->value() : 1.0;
    m_fromFill = mixColours(m_fromFill, m_toFill, t);
    m_fromIcon = mixColours(m_fromIcon, m_toIcon, t);
    m_toFill = fillNow;
    m_toIcon = iconNow;
    if (m_motion) {
        m_motion->animateTo(0.0, Duration::zero());
        m_motion->animateTo(1.0, reducedMotionDuration(this, kButtonColourMotion));
    }
    update();
}

QColor MiniCallControlButton::fill() const
{
    if (!isEnabled())
        return withAlpha(VelminaColors::of(this).surface, 0.2);
    // Transparent is a valid colour, unlike a default QColor, so mixColours() can fade a
    // background in from it as well as out to it.
    return m_background.value_or(QColor(Qt::transparent));
}

void MiniCallControlButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double t = m_motion ? m_motion->value() : 1.0;
    painter.setBrush(mixColours(m_fromFill, fill(), t));
    painter.drawEllipse(QRectF(2, 2, 32, 32));
    const QColor colour = mixColours(m_fromIcon, shownIconColour(), t);
    // Inside a filled circle the icon is smaller, 16 instead of 20. Subtracting half the size from
    // 18, the middle of the 36 px button, keeps it centred.
    const double size = m_background ? 16 : 20;
    VelminaIcons::paint(painter, QRectF(18 - size / 2, 18 - size / 2, size, size), m_icon, colour);
}

// ---- the minimise button

GlassIconButton::GlassIconButton(VelminaIcon icon, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
{
    const QString tip = l10n::tr(QStringLiteral("Свернуть звонок"));
    setToolTip(tip);
    setAccessibleName(tip);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(44, 44);
}

void GlassIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &colors = VelminaColors::of(this);
    painter.setPen(QPen(withAlpha(colors.border, 0.4), 1));
    painter.setBrush(colors.surface);
    // The half pixel inset puts the 1 px outline fully inside the widget; on the bare rectangle
    // half of its width would be cut off.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    VelminaIcons::paint(painter, QRectF(11, 11, 22, 22), m_icon, colors.textMain);
}

// ---- the running time

CallTimeText::CallTimeText(AppState &state, QString prefix, QWidget *parent)
    : QLabel(parent)
    , m_state(state)
    , m_prefix(std::move(prefix))
{
    connect(&state, &AppState::changed, this, &CallTimeText::sync);
    // Fills the label at once instead of waiting for the next state change. The signal sent from
    // here comes before a caller can connect, so the first value has to be read from the label.
    sync();
}

void CallTimeText::sync()
{
    const CallsState &calls = m_state.calls();
    const QString value = callShowsDuration(calls.callPhase()) ? calls.callDurationText() : calls.callStatusText();
    // State changes that leave the value alone cause no new text and no signal. The test for empty
    // text lets the first run through even when the value equals the initial m_value, so that the
    // prefix gets shown.
    if (value == m_value && !text().isEmpty())
        return;
    m_value = value;
    ++m_changes;
    setText(m_prefix + value);
    Q_EMIT valueChanged();
}

// ---- quality

QString callQualityWord(int level)
{
    // Levels outside 0 to 3 are clamped: 7 reads as 3, while -1 reads as 0, the word for a quality
    // still being determined.
    switch (std::clamp(level, 0, 3)) {
    case 3: return l10n::tr(QStringLiteral("хорошее"));
    case 2: return l10n::tr(QStringLiteral("среднее"));
    case 1: return l10n::tr(QStringLiteral("слабое"));
    default: return l10n::tr(QStringLiteral("определяется"));
    }
}

QString callQualitySuffix(std::optional<int> roundTripMs)
{
    // No measurement gives no suffix, but a measured 0 is still shown. A value of 45 is appended
    // with a separating dot and the unit.
    if (!roundTripMs)
        return {};
    return QStringLiteral(" · ") + QString::number(*roundTripMs) + l10n::tr(QStringLiteral(" мс"));
}

int callQualityBarsLit(int level)
{
    return std::clamp(level, 0, 3);
}

CallQualityBars::CallQualityBars(bool compact, QWidget *parent)
    : QWidget(parent)
    , m_compact(compact)
{
    // Depends on m_compact, which the initialiser list has already set. paintEvent() derives the
    // spacing from this width.
    setFixedSize(sizeHint());
    setQuality(0, std::nullopt);
}

QSize CallQualityBars::sizeHint() const
{
    return m_compact ? QSize(16, 11) : QSize(19, 13);
}

void CallQualityBars::setQuality(int level, std::optional<int> roundTripMs)
{
    // The level is stored unclamped; the word is clamped by callQualityWord(). The round trip time
    // goes into the tooltip but is left out of the accessible name.
    m_level = level;
    m_roundTripMs = roundTripMs;
    const QString word = callQualityWord(level);
    setToolTip(l10n::trFormat(QStringLiteral("Качество связи: {0}{1}"), {word, callQualitySuffix(roundTripMs)}));
    setAccessibleName(l10n::trFormat(QStringLiteral("Качество связи: {0}"), {word}));
    update();
}

QColor CallQualityBars::colour() const
{
    const VelminaColors &colors = VelminaColors::of(this);
    switch (lit()) {
    case 3: return colors.success();
    case 2:
    case 1: return colors.danger();
    // With no bar lit this colour is used only through the 0.22 factor in paintEvent(), so on an
    // opaque theme colour the bars have an alpha of about 0.38 * 0.22 = 0.08.
    default: return withAlpha(themeOf(this).scheme.onSurface, 0.38);
    }
}

void CallQualityBars::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double barWidth = m_compact ? 3.5 : 4;
    const double base = m_compact ? 4 : 5;
    const QColor c = colour();
    // The two gaps share what three bars leave over. At the full width of 19 that is (19 - 12) / 2
    // = 3.5, which puts the bars at 0, 7.5 and 15 with heights of 5, 8 and 11, standing on the
    // lower edge.
    const double spacing = (width() - 3 * barWidth) / 2;
    for (int i = 0; i < 3; ++i) {
        const double h = base + 3 * i;
        painter.setBrush(i < lit() ? c : withAlpha(c, 0.22));
        painter.drawRoundedRect(QRectF(i * (barWidth + spacing), height() - h, barWidth, h), barWidth / 2, barWidth / 2);
    }
}

// ---- the waves

double callWavesIntensity(double level)
{
    // Quiet levels are raised strongly: 0.02 already gives 0.3, and from about 0.067 on the waves
    // have their full strength.
    return std::clamp(level * 15, 0.0, 1.0);
}

bool callWavesDrawn(double level)
{
    // The same threshold as the early return in paintCallWaves(). Keep them equal, or the loop
    // would run with nothing to draw, or waves would be drawn standing still.
    return callWavesIntensity(level) > 0.01;
}

void paintCallWaves(QPainter &painter, QPointF centre, double t, double level, const QColor &colour)
{
    const double a = callWavesIntensity(level);
    if (a <= 0.01)
        return;
    const double phi = 2 * std::numbers::pi * t;
    // The weights add up to 1 and each bracket lies between 0 and 1, so w stays between 0 and a.
    // The factors 3, 7 and 11 are whole numbers, so t = 1 joins t = 0 without a jump. At t = 0 and
    // full strength w is about 0.74.
    const double w = a * (0.4 * (0.5 + 0.5 * std::sin(3 * phi)) + 0.3 * (0.5 + 0.5 * std::sin(7 * phi + 1.2)) +
                          0.3 * (0.5 + 0.5 * std::sin(11 * phi + 2.4)));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 1; i <= 3; ++i) {
        // The rings start from 72, the avatar's radius, and so come out from behind it. With w =
        // 0.74 they reach about 90, 107 and 125; the largest possible radius is 72 + 24 * 3 = 144,
        // and a smaller widget clips it.
        const double r = 72 + 24 * w * i;
        const double opacity = std::clamp(0.35 * w / i, 0.0, 1.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(colour, opacity));
        painter.drawEllipse(centre, r, r);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withAlpha(colour, std::clamp(opacity * 1.5, 0.0, 1.0)), 1.5));
        painter.drawEllipse(centre, r, r);
    }
    painter.restore();
}

VoiceWavesAvatar::VoiceWavesAvatar(AppState &state, Clock &clock, PerformanceSettings *performance,
                                   PictureSource *pictures, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_avatar(new InitialsAvatar(QString(), 72, this))
    , m_loop(new MotionLoop(this, clock, performance, std::chrono::milliseconds(2500)))
{
    m_avatar->setPictureSource(pictures);
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Lets clicks on the avatar and its waves pass to the widget below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_loop, &MotionLoop::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&state, &AppState::changed, this, &VoiceWavesAvatar::sync);
    sync();
}

void VoiceWavesAvatar::setPerson(const QString &name, const std::optional<QString> &avatarUrl, QColor colour)
{
    m_avatar->setName(name);
    m_avatar->setImageUrl(avatarUrl);
    m_colour = colour;
    update();
}

bool VoiceWavesAvatar::animating() const
{
    return m_loop->isRunning();
}

void VoiceWavesAvatar::sync()
{
    const double level = m_state.calls().callAudioLevel();
    // Set before the early return, so that the first sync puts the loop into the right state even
    // if the level equals the initial m_level. In silence the loop is switched off and causes no
    // repaints.
    m_loop->setEnabled(callWavesDrawn(level));
    if (level == m_level)
        return;
    m_level = level;
    update();
}

void VoiceWavesAvatar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Subtracting the radius of 72 centres the avatar, so that it sits in the middle of the waves.
    m_avatar->move(width() / 2 - 72, height() / 2 - 72);
}

void VoiceWavesAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCallWaves(painter, QRectF(rect()).center(), m_loop->value(), m_level, m_colour);
}

// ---- protection

CallProtectionPanel::CallProtectionPanel(std::function<void()> close, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("call-protection-panel"));
    // The labels, icon and button take their colours and fonts from the parent once, here, whereas
    // paintEvent() reads the theme at each repaint.
    const VelminaColors &colors = VelminaColors::of(parent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    // The inner layout and the widgets are made without a parent; they become children of the
    // panel once they join the layout set on it, which then owns them.
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *icon = new QLabel;
    icon->setPixmap(VelminaIcons::pixmap(call_glyphs::protection(), 22, colors.success(), devicePixelRatioF()));
    row->addWidget(icon);
    auto *title = new QLabel(l10n::tr(QStringLiteral("Без эха")));
    title->setFont(displayTitleStyle(parent).font(textScaleOf(parent)));
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, colors.textMain);
    title->setPalette(titlePalette);
    row->addWidget(title, 1);
    column->addLayout(row);
    column->addSpacing(16);
    auto *text = new QLabel(l10n::tr(QStringLiteral(
        "Без эха. Передача звонка защищена современными протоколами шифрования и безопасным соединением.")));
    text->setWordWrap(true);
    text->setFont(callFont(parent, 14, 400));
    QPalette textPalette = text->palette();
    textPalette.setColor(QPalette::WindowText, colors.textSec);
    text->setPalette(textPalette);
    column->addWidget(text);
    column->addSpacing(20);
    auto *button = new QPushButton(l10n::tr(QStringLiteral("Понятно")));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(callFont(parent, 16, 500));
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 6px 8px; background: transparent; }")
                              .arg(colors.success().name()));
    connect(button, &QPushButton::clicked, this, [close = std::move(close)] {
        // An empty callback is allowed and makes the button do nothing. The panel does not hide
        // itself: closing is up to the owner.
        if (close)
            close();
    });
    m_close = button;
    column->addWidget(button, 0, Qt::AlignRight);
}

void CallProtectionPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &colors = VelminaColors::of(this);
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(colors.surface);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}

WinterCallBackdrop::WinterCallBackdrop(bool videoShown, QWidget *parent)
    : QWidget(parent)
    , m_videoShown(videoShown)
    , m_garland(new WinterHeaderGarland(26, false, true, this))
{
    setObjectName(QStringLiteral("WinterCallBackdrop"));
    // Pure decoration: clicks go through to the widget below and the keyboard focus skips it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());
    WinterThemeScope::follow(this, [this] { refresh(); });
}

void WinterCallBackdrop::setVideoShown(bool shown)
{
    if (shown == m_videoShown)
        return;
    // Stops the wallpaper and the snow from being painted over or behind a video. The garland
    // stays, since its visibility depends on the theme alone.
    m_videoShown = shown;
    update();
}

void WinterCallBackdrop::refresh()
{
    const WinterThemePreferences *prefs = WinterThemeScope::of(this);
    // Needs a preferences object, an active winter theme and its switch for calls. If one is
    // missing, the garland is hidden and paintEvent() draws nothing.
    m_active = prefs && prefs->active() && prefs->option(WinterSwitch::calls);
    m_garland->setVisible(m_active);
    placeGarland();
    update();
}

void WinterCallBackdrop::placeGarland()
{
    // Across the top, 2 px below it (the desktop has no safe area).
    m_garland->setGeometry(0, 2, width(), static_cast<int>(std::ceil(m_garland->garlandHeight())));
}

void WinterCallBackdrop::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeGarland();
}

void WinterCallBackdrop::paintEvent(QPaintEvent *)
{
    if (!m_active || m_videoShown)
        return;
    QPainter painter(this);
    paintWinterWallpaperStill(painter, this, QSizeF(size()));
    const VelminaTheme &theme = themeOf(this);
    // In a view lower than the drift it takes the full height, so the shift below becomes 0
    // instead of negative.
    const double drift = std::min<double>(kDriftHeight, height());
    // Moves the origin after the wallpaper is painted, so the drift lies on top of it along the
    // lower edge.
    painter.translate(0, height() - drift);
    paintSnowDrift(painter, QSizeF(width(), drift), theme.dark ? QColor(Qt::white) : theme.colors.accent);
}

} // namespace velmina
